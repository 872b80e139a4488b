// The menus' keys act on the window from any field, the transform dialogs' too: the open, save,
// export and quit keys, and undo and redo of the figure, whose keys the fields' own text undo
// gives way to. Every menu and item has a key letter of its own within its menu.

#include "affine_dialogs.h"
#include "form_harness.h"
#include "matrix_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// The window shown with a small figure opened and then moved: the figure as opened and as moved,
// for undo and redo to go between.
std::pair<TRealPix, TRealPix> OpenedAndMoved(FormHarness &h)
{
    TForm1 &f = *h.form;
    f.show();
    if (!QTest::qWaitForWindowExposed(&f))
        qFatal("the window was not shown");
    h.open("2\n1;2\n3;4\n");
    const TRealPix opened = f.document().engine().Points;
    f.Button1->click();
    if (SameBits(opened, f.document().engine().Points))
        qFatal("the move changed nothing");
    return { opened, f.document().engine().Points };
}

} // namespace

class TestMenuKeys : public QObject
{
    Q_OBJECT
private slots:
    void fromEachField_data();
    void fromEachField();
    void fromTheMatrixWindow();
    void everyItemHasItsKeyLetter();
};

void TestMenuKeys::fromEachField_data()
{
    QTest::addColumn<QString>("dialog"); // none: the field is the window's own
    QTest::addColumn<QString>("field");
    for (const char *field : { "Edit1", "Edit2", "Edit3", "Edit4", "Edit9", "ComboBox2" })
        QTest::newRow(field) << QString() << QString::fromLatin1(field);
    const std::pair<const char *, const char *> dialogFields[]
        = { { "MatrixDialog", "m00" }, { "ShearDialog", "kx" }, { "RotationDialog", "angle" },
              { "ScalingDialog", "m2" }, { "ReflectionDialog", "angle" } };
    for (const auto &[dialog, field] : dialogFields)
        QTest::addRow("%s %s", dialog, field)
            << QString::fromLatin1(dialog) << QString::fromLatin1(field);
}

void TestMenuKeys::fromEachField()
{
    QFETCH(QString, dialog);
    QFETCH(QString, field);
    FormHarness h;
    TForm1 &f = *h.form;
    const auto [opened, moved] = OpenedAndMoved(h);
    QVERIFY(!SameBits(opened, moved));

    QWidget *window = &f;
    if (!dialog.isEmpty()) {
        auto *commands = f.findChild<CommandDialog *>(dialog);
        QVERIFY(commands);
        commands->open();
        window = commands;
    }
    QWidget *widget = window->findChild<QWidget *>(field);
    QVERIFY(widget);
    if (auto *list = qobject_cast<QComboBox *>(widget))
        widget = list->lineEdit();
    auto *edit = qobject_cast<QLineEdit *>(widget);
    QVERIFY(edit);
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(edit->hasFocus());
    // Typed in the field: its own undo would take this back first. The point list's text is
    // the list's to set again when undo and redo put a state back.
    QTest::keyClicks(edit, QStringLiteral("7"));
    const bool ownText = field != QLatin1String("ComboBox2");
    const auto typed = [&, text = edit->text()] { return !ownText || edit->text() == text; };

    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(SameBits(f.document().engine().Points, opened));
    QVERIFY(typed());
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(SameBits(f.document().engine().Points, moved));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(SameBits(f.document().engine().Points, moved));
    QVERIFY(typed());

    int opens = 0, saves = 0, exports = 0;
    f.AskOpenPath = [&] {
        ++opens;
        return std::optional<QString>();
    };
    f.AskSavePath = [&] {
        ++saves;
        return std::optional<QString>();
    };
    f.AskExportPath = [&] {
        ++exports;
        return std::optional<QString>();
    };
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(opens, 1);
    QCOMPARE(saves, 1);
    QCOMPARE(exports, 1);
    QVERIFY(typed());
    QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!f.isVisible());
    QVERIFY(h.errors.isEmpty());
}

// The matrix window is a window of its own beside the main one: with it active, the menus' keys
// still reach their commands.
void TestMenuKeys::fromTheMatrixWindow()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const auto [opened, moved] = OpenedAndMoved(h);
    f.MatrixAction->trigger();
    auto *matrices = f.findChild<MatrixWindow *>();
    QVERIFY(matrices && matrices->isVisible());
    matrices->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(matrices));

    QTest::keyClick(matrices, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(SameBits(f.document().engine().Points, opened));
    QTest::keyClick(matrices, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(SameBits(f.document().engine().Points, moved));
    int opens = 0;
    f.AskOpenPath = [&] {
        ++opens;
        return std::optional<QString>();
    };
    QTest::keyClick(matrices, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(opens, 1);
    QTest::keyClick(matrices, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!f.isVisible());
    QVERIFY(h.errors.isEmpty());
}

namespace {

// The items of a menu (the titles of the menu bar) without a key letter, or with one another
// item of the same menu has; a submenu's items likewise, named by their way.
void CheckLetters(const QList<QAction *> &items, const QString &way, QStringList &faults)
{
    QHash<QKeySequence, QString> taken;
    for (const QAction *item : items) {
        if (item->isSeparator())
            continue;
        const QString name = way + QStringLiteral(" / ") + item->text();
        const QKeySequence letter = QKeySequence::mnemonic(item->text());
        if (letter.isEmpty())
            faults << name + QStringLiteral(": no key letter");
        else if (taken.contains(letter))
            faults << name + QStringLiteral(": the letter of ") + taken[letter];
        else
            taken.insert(letter, name);
        if (item->menu())
            CheckLetters(item->menu()->actions(), name, faults);
    }
}

} // namespace

// The walk goes over the menu bar as it stands, with the recent files' submenu full.
void TestMenuKeys::everyItemHasItsKeyLetter()
{
    FormHarness h;
    TForm1 &f = *h.form;
    f.keepRecentFiles(std::make_unique<QSettings>(
        h.dir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat));
    for (int i = 0; i < 9; ++i)
        h.open("1\n0;0\n");
    QCOMPARE(f.RecentMenu->actions().size(), 8);
    QStringList faults;
    CheckLetters(f.menuBar()->actions(), QStringLiteral("menu bar"), faults);
    QCOMPARE(faults, QStringList());
    QCOMPARE(QKeySequence::mnemonic(f.RecentMenu->actions().last()->text()),
        QKeySequence(Qt::ALT | Qt::Key_8));
}

QTEST_MAIN(TestMenuKeys)
#include "tst_menu_keys.moc"
