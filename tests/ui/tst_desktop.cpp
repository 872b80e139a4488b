// What the window does for the desktop around it: Qt's dialogs in Russian, the open dialog's
// filters and folders, the keys, files dropped on the window, and the world point under the
// cursor.
#include "form_harness.h"

#include "file_dialogs.h"
#include "qt_translation.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

namespace {

// Five points, the last repeating the first to close the outline. The header spells out "count=",
// where the triangle's is a bare number; the tests expect both to load, as 5 and 3 points.
const std::string square = "count=5\n0;0\n100;0\n100;100\n0;100\n0;0\n";
const std::string triangle = "3\n0;0\n10;0\n0;10\n";

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot it is named after. The tests build their own windows, so what can leak
// from one to the next is application-wide state: the installed translators and the tool tip,
// which the tests concerned clear themselves.
class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    void qtTextsInRussian();
    void menu();
    void menuKeys();
    void dialogSettings();
    void startFolder();
    void dialogGoesBackToLastFolder();
    void returnPressesButton_data();
    void returnPressesButton();
    void drop_data();
    void drop();
    void fieldsLeaveDropsToWindow();
    void surfacePixel_data();
    void surfacePixel();
    void worldPointToolTip_data();
    void worldPointToolTip();
};

void TestDesktop::qtTextsInRussian()
{
    // The suite runs under LANG=C: the translation does not wait for a Russian locale.
    QVERIFY(InstallQtTranslation(*qApp));
    // Made after the translation is installed, so the standard buttons take their texts from it.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Открыть"));
    // Without this the later tests would run with Qt's texts still translated. findChildren
    // returns a list of its own, so deleting the translators does not disturb the loop.
    for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

void TestDesktop::menu()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const QList<QAction *> items = f.N1->actions();
    // A failed QCOMPARE leaves the test, so the indexing below is not reached with a shorter list.
    QCOMPARE(items.size(), 6);
    QCOMPARE(items[0], f.N2);
    QCOMPARE(items[1], f.RecentMenu->menuAction());
    QCOMPARE(items[2], f.N4);
    QCOMPARE(items[3], f.N5);
    QVERIFY(items[4]->isSeparator());
    QCOMPARE(items[5], f.N3);
    QCOMPARE(f.N2->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(Shown(f.N4->text()), QStringLiteral("Сохранить как\u2026"));
    QCOMPARE(f.N4->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(Shown(f.N5->text()), QStringLiteral("Экспорт рисунка\u2026"));
    QCOMPARE(f.N5->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(Shown(f.N3->text()), QStringLiteral("Выход"));
    QCOMPARE(f.N3->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(f.centralWidget()->size(), QSize(670, 458));
}

// The real keys on the shown window: Ctrl+O runs the open command, Ctrl+Q closes the window.
void TestDesktop::menuKeys()
{
    FormHarness h;
    TForm1 &f = *h.form;
    int asked = 0;
    // Stands in for the open dialog, which would block the test in a modal loop. It writes the
    // file at the moment it is asked and counts the calls, so a key handled twice would show.
    f.AskOpenPath = [&] {
        ++asked;
        return std::optional<QString>(h.writeFile(QStringLiteral("keyed.txt"), triangle));
    };
    f.show();
    // Shortcuts are matched only in the active window, so the keys must wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // Sent to a text field on purpose: the shortcut has to work while the user is typing in one.
    QTest::keyClick(f.Edit1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(asked, 1);
    QCOMPARE(f.document().engine().Count, 3);
    // Comes last because it closes the window the other key needs.
    QTest::keyClick(f.Edit1, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!f.isVisible());
    QVERIFY(h.errors.isEmpty());
}

void TestDesktop::dialogSettings()
{
    FormHarness h;
    QFileDialog *d = h.form->OpenDialog1;
    QCOMPARE(d->nameFilters(),
        QStringList({ QStringLiteral("Файлы точек (*.txt)"), QStringLiteral("Все файлы (*)") }));
    QCOMPARE(d->selectedNameFilter(), QStringLiteral("Файлы точек (*.txt)"));
    // AnyFile lets a name that does not exist be accepted, in keeping with the drop row where a
    // missing file gives an empty figure.
    QCOMPARE(d->fileMode(), QFileDialog::AnyFile);
    // dialogGoesBackToLastFolder finds the name field as a child widget, which exists only in Qt's
    // own dialog.
    QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
    // No examples beside the test's executable: the current folder.
    QCOMPARE(d->directory(), QDir::current());
}

void TestDesktop::startFolder()
{
    QTemporaryDir prefix;
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    // Must run before the examples folder is made: the same call gives the current folder now and
    // the examples folder afterwards.
    QCOMPARE(StartFolder(bin), QDir::currentPath());
    // With the executable in prefix/bin, the examples are looked for in
    // prefix/share/affine2d/examples, beside bin and not inside it.
    const QString examples = prefix.filePath(QStringLiteral("share/affine2d/examples"));
    QVERIFY(QDir().mkpath(examples));
    QCOMPARE(ExamplesFolder(bin), examples);
    QCOMPARE(StartFolder(bin), examples);
}

// Through the real dialog, opened by Ctrl+O: a typed full path opens, and the next time the
// dialog starts in that file's folder; a file from elsewhere (a drop) moves it there.
void TestDesktop::dialogGoesBackToLastFolder()
{
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("figures"));
    QVERIFY(QDir().mkpath(sub));
    const QString path = sub + QStringLiteral("/square.txt");
    // The stream is a temporary, closed at the end of this statement, so the contents are on disk
    // before the dialog opens the file.
    std::ofstream(path.toStdString(), std::ios::binary) << square;

    // AskOpenPath is left as the form sets it, so that Ctrl+O reaches the real dialog.
    TForm1 form;
    QStringList warnings; // the files opened below are not there
    form.errorGuard().setWarningReporter(
        [&warnings](const QString &, const QString &message) { warnings << message; });
    QFileDialog *dialog = form.OpenDialog1;
    QString startedIn;
    // The key press below does not return until the dialog closes, so the dialog has to be driven
    // from inside its own event loop. The timer repeats, and its ticks do nothing until the dialog
    // is the active modal widget.
    auto *timer = new QTimer(&form);
    connect(timer, &QTimer::timeout, &form, [&] {
        if (QApplication::activeModalWidget() != dialog)
            return;
        timer->stop();
        // Read before the path is typed and accepted, since accepting moves the dialog to another
        // folder.
        startedIn = dialog->directory().absolutePath();
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    timer->start(20);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(startedIn, QDir::currentPath());
    QCOMPARE(form.document().engine().Count, 5);
    QCOMPARE(dialog->directory().absolutePath(), QDir(sub).absolutePath());

    // The file does not exist but its folder does, and that is enough to move the dialog.
    form.openFile(dir.filePath(QStringLiteral("elsewhere.txt")));
    QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    // A folder that is not there leaves the dialog where it was.
    form.openFile(dir.filePath(QStringLiteral("gone/x.txt")));
    QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
}

void TestDesktop::returnPressesButton_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button"); // empty: no button's command runs
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");

    QTest::newRow("Edit1") << "Edit1"
                           << "Button1"
                           << "5" << int(Qt::Key_Return);
    // Written with a decimal comma, while the Edit4 row uses a point. Both rows must change the
    // figure, so both spellings have to be read as numbers.
    QTest::newRow("Edit2 Enter") << "Edit2"
                                 << "Button1"
                                 << "-7,5" << int(Qt::Key_Enter);
    QTest::newRow("Edit3") << "Edit3"
                           << "Button5"
                           << "2" << int(Qt::Key_Return);
    QTest::newRow("Edit4 Enter") << "Edit4"
                                 << "Button5"
                                 << "0.5" << int(Qt::Key_Enter);
    QTest::newRow("Edit9") << "Edit9"
                           << "Button8"
                           << "1.2" << int(Qt::Key_Return);
    QTest::newRow("Edit9 bad") << "Edit9"
                               << "Button8"
                               << "abc" << int(Qt::Key_Return);
    // Well formed, but beyond the range of a double (about 1.8E308), so it must end in an error
    // box just as "abc" does.
    QTest::newRow("Edit2 overflow") << "Edit2"
                                    << "Button1"
                                    << "1E400" << int(Qt::Key_Return);
    QTest::newRow("point list") << "ComboBox2"
                                << ""
                                << "7,7" << int(Qt::Key_Return);
}

// Return in a field does what a click on its panel's button does, error box included; the
// other panels' commands do not run.
void TestDesktop::returnPressesButton()
{
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(int, key);

    // Two windows get the same figure and the same text; one receives the key, the other the
    // click, and they must end up alike. In the point list row the second window is left untouched
    // and serves as the unchanged reference.
    FormHarness typed;
    FormHarness clicked;
    for (FormHarness *h : { &typed, &clicked }) {
        h->open(square);
        h->form->ScrollBar1->setValue(100); // a rebuild would show as a re-centred bar
    }
    QWidget *target = typed.form->findChild<QWidget *>(field);
    QVERIFY(target);
    if (auto *list = qobject_cast<QComboBox *>(target)) {
        list->setEditText(text);
        // The key goes to the line edit inside the combo box, which is where a user's typing
        // lands.
        target = list->lineEdit();
    } else {
        qobject_cast<QLineEdit *>(target)->setText(text);
        clicked.form->findChild<QLineEdit *>(field)->setText(text);
        clicked.form->findChild<QPushButton *>(button)->click();
    }
    // Key_Return is the main key and Key_Enter the one on the keypad, which a real keyboard
    // reports with the keypad modifier.
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), mods);

    QVERIFY(
        SameBits(typed.form->document().engine().Points, clicked.form->document().engine().Points));
    QCOMPARE(typed.form->document().engine().Matrix, clicked.form->document().engine().Matrix);
    QCOMPARE(typed.errors, clicked.errors);
    QCOMPARE(typed.surface(), clicked.surface());
    QCOMPARE(typed.form->ScrollBar1->value(), 100);
    // One item for each point of the square. By default an editable combo box adds the typed text
    // as a new item on Return, which would make six here.
    QCOMPARE(typed.form->ComboBox2->count(), 5);
    // Three outcomes: no command leaves the points equal to the snapshot, unreadable text gives
    // exactly one error, and a good value must move the points. The last check keeps the
    // comparison above from passing when neither window did anything.
    if (button.isEmpty())
        QVERIFY(SameBits(
            typed.form->document().engine().Points, typed.form->document().state().Snapshot));
    else if (text == QLatin1String("abc") || text == QLatin1String("1E400"))
        QCOMPARE(typed.errors.size(), 1);
    else
        QVERIFY(!SameBits(
            typed.form->document().engine().Points, typed.form->document().state().Snapshot));
}

void TestDesktop::drop_data()
{
    QTest::addColumn<QStringList>("urls"); // "@name" is a file of the harness's folder
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("boxes");

    QTest::newRow("one file") << QStringList { "@square.txt" } << true << 5 << 0;
    QTest::newRow("several: the first")
        << QStringList { "@triangle.txt", "@square.txt" } << true << 3 << 0;
    QTest::newRow("remote before local")
        << QStringList { "https://example.org/square.txt", "@triangle.txt" } << true << 3 << 0;
    // Refused, so the two-point figure the window started with stays: the count is 2, not 0.
    QTest::newRow("remote only") << QStringList { "https://example.org/square.txt" } << false << 2
                                 << 0;
    QTest::newRow("missing file: empty figure") << QStringList { "@none.txt" } << true << 0 << 0;
    // The file is read and both points are kept, but the coordinate of 1E300 brings up one error
    // box.
    QTest::newRow("too far to draw") << QStringList { "@far.txt" } << true << 2 << 1;
}

// A synthesised drag and drop onto the window; the window starts with a two-point figure.
void TestDesktop::drop()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, accepted);
    QFETCH(int, count);
    QFETCH(int, boxes);

    FormHarness h;
    h.open("2\n1;1\n2;2\n");
    h.writeFile(QStringLiteral("square.txt"), square);
    h.writeFile(QStringLiteral("triangle.txt"), triangle);
    h.writeFile(QStringLiteral("far.txt"), "2\n1E300;0\n5;5\n");
    QList<QUrl> list;
    // "@square.txt" becomes a local URL to square.txt in the harness's folder; other entries are
    // taken as they stand.
    for (const QString &u : urls)
        list << (u.startsWith(QLatin1Char('@')) ? QUrl::fromLocalFile(h.dir.filePath(u.mid(1)))
                                                : QUrl(u));
    QMimeData data;
    data.setUrls(list);

    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.form.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.form.get(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    QTest::qWait(0); // the file opens after the drop returns
    QCoreApplication::processEvents();
    QCOMPARE(h.form->document().engine().Count, count);
    QCOMPARE(h.errors.size(), boxes);
    // An accepted file also replaces the snapshot, so its size must follow the new figure. The
    // cast is there because QCOMPARE wants both sides of one type.
    if (accepted)
        QCOMPARE(h.form->document().state().Snapshot.size(), size_t(count));
}

// A drop on a field would type the file's URL into it; the fields pass drops on to the window.
void TestDesktop::fieldsLeaveDropsToWindow()
{
    FormHarness h;
    QVERIFY(h.form->acceptDrops());
    TForm1 &f = *h.form;
    for (const QLineEdit *field :
        { f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit9, f.ComboBox2->lineEdit() })
        QVERIFY2(!field->acceptDrops(), qPrintable(field->objectName()));
}

void TestDesktop::surfacePixel_data()
{
    QTest::addColumn<QPoint>("logical");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("pixel");

    QTest::newRow("1x") << QPoint(212, 207) << 1.0 << QPoint(212, 207);
    QTest::newRow("2x") << QPoint(3, 5) << 2.0 << QPoint(6, 10);
    // 3 * 1.5 = 4.5 gives 4 and 5 * 1.5 = 7.5 gives 7; rounding to nearest would give 5 and 8, a
    // pixel too far.
    QTest::newRow("1.5x floors") << QPoint(3, 5) << 1.5 << QPoint(4, 7);
    QTest::newRow("1.25x floors") << QPoint(5, 7) << 1.25 << QPoint(6, 8);
    QTest::newRow("corner") << QPoint(0, 0) << 1.5 << QPoint(0, 0);
}

void TestDesktop::surfacePixel()
{
    QFETCH(QPoint, logical);
    QFETCH(qreal, ratio);
    QFETCH(QPoint, pixel);
    QCOMPARE(ImageView::SurfacePixel(logical, ratio), pixel);
}

void TestDesktop::worldPointToolTip_data()
{
    QTest::addColumn<int>("originX"); // the bars' positions
    QTest::addColumn<int>("originY");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("text");

    QTest::newRow("origin") << 212 << 207 << QPoint(212, 207) << "0; 0";
    QTest::newRow("top left") << 212 << 207 << QPoint(0, 0) << "-212; 207";
    // x is 312 - 212 = 100 and y is 207 - 107 = 100: world y grows upwards while widget y grows
    // downwards, so the subtraction is turned round for y.
    QTest::newRow("up right") << 212 << 207 << QPoint(312, 107) << "100; 100";
    QTest::newRow("down left") << 212 << 207 << QPoint(12, 407) << "-200; -200";
    // The point follows the bars, not the centre of the area: 10 - 10 = 0 and 400 - 0 = 400.
    QTest::newRow("origin moved") << 10 << 400 << QPoint(10, 0) << "0; 400";
}

// A help event over the drawing area shows the world point under it; the picture stays.
void TestDesktop::worldPointToolTip()
{
    QFETCH(int, originX);
    QFETCH(int, originY);
    QFETCH(QPoint, at);
    QFETCH(QString, text);

    FormHarness h;
    h.open(square);
    h.form->ScrollBar1->setValue(originX);
    h.form->ScrollBar2->setValue(originY);
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    // A deep copy, so that any later drawing on the surface cannot change the picture it is
    // compared with.
    const QImage before = h.surface().copy();
    ImageView *area = h.form->Image1;
    // A help event carries the position twice, within the widget and on the screen; both must name
    // the same spot.
    QHelpEvent help(QEvent::ToolTip, at, area->mapToGlobal(at));
    QCoreApplication::sendEvent(area, &help);
    QCOMPARE(QToolTip::text(), text);
    QCOMPARE(h.surface(), before);
    QVERIFY(SameBits(h.form->document().engine().Points, h.form->document().state().Snapshot));
    // The tool tip belongs to the application, not to this window, so it is hidden before the next
    // row reads its text.
    QToolTip::hideText();
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
