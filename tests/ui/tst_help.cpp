// The help menu: the keys' table, which takes the menus' keys from their items, and «О программе».

#include "form_harness.h"
#include "help_about.h"
#include "help_keys.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The table's rows, keys and action, as the dialog shows them; a section's title is one text.
QList<QStringList> Rows(const QTableWidget *table)
{
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        // A cell without an item gives null and is skipped, not added as an empty text, so a
        // section's title row becomes a one-element list that the tests can compare whole.
        for (int c = 0; c < table->columnCount(); ++c)
            if (const QTableWidgetItem *item = table->item(r, c))
                row << item->text();
        rows << row;
    }
    return rows;
}

// Every item of the menus with keys, and the way to it: «Файл / Отрыть».
QList<std::pair<QString, const QAction *>> KeyedItems(const QMenu &menu, const QString &way)
{
    // Goes down through submenus, lengthening the way by one name at each level. An item that
    // opens a submenu is never listed itself, and separators drop out because they have no keys.
    // The pointers belong to the form's menus, so the list must not outlive the form.
    QList<std::pair<QString, const QAction *>> items;
    for (const QAction *item : menu.actions()) {
        const QString name = way + QStringLiteral(" / ") + Shown(item->text());
        if (item->menu())
            items << KeyedItems(*item->menu(), name);
        else if (!item->shortcuts().isEmpty())
            items << std::pair(name, item);
    }
    return items;
}

// Opens the table by the menu item, as a user would, and gives null if no dialog is visible
// afterwards. The checks run once trigger() returns, so they count on the dialog opening without a
// nested event loop.
KeysDialog *ShownKeys(TForm1 &f)
{
    f.KeysAction->trigger();
    auto *dialog = f.findChild<KeysDialog *>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

// Each test builds its own form, so a menu changed in one does not reach the next.
class TestHelp : public QObject
{
    Q_OBJECT
private slots:
    void menu();
    void keysTableListsEveryShortcut();
    void keysTableFollowsTheMenus();
    void keysTableCloses();
    void about();
};

void TestHelp::menu()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QCOMPARE(f.menuBar()->actions().last(), f.HelpMenu->menuAction());
    QCOMPARE(Shown(f.HelpMenu->title()), QStringLiteral("Справка"));
    QStringList items;
    for (const QAction *a : f.HelpMenu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : Shown(a->text()));
    QCOMPARE(items, (QStringList { "Клавиши", "-", "О программе", "О Qt" }));
    QCOMPARE(f.KeysAction->shortcut(), QKeySequence(Qt::Key_F1));
}

// Each item's every key, with the item's way through the menus, in one row; and the rows that
// are no menu's, each section under its title.
void TestHelp::keysTableListsEveryShortcut()
{
    FormHarness h;
    TForm1 &f = *h.form;
    KeysDialog *dialog = ShownKeys(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Клавиши"));
    const QList<QStringList> rows = Rows(dialog->table());

    QList<std::pair<QString, const QAction *>> keyed;
    // Counts on every entry of the menu bar having a menu, since the pointer is dereferenced.
    for (const QAction *title : f.menuBar()->actions())
        keyed << KeyedItems(*title->menu(), Shown(title->text()));
    // Without a lower bound, an empty walk over the menus would let the loop below pass with
    // nothing checked.
    QVERIFY(keyed.size() >= 12);
    for (const auto &[way, item] : keyed) {
        QStringList keys;
        for (const QKeySequence &k : item->shortcuts())
            keys << k.toString(QKeySequence::NativeText);
        // The whole row must match: an item with two keys needs both in one cell, in the order
        // shortcuts() gives them.
        QVERIFY2(rows.contains(QStringList { keys.join(QStringLiteral(" или ")), way }),
            qPrintable(way + QStringLiteral(": ") + keys.join(QLatin1Char(' '))));
    }
    QVERIFY(rows.contains(QStringList { "Ctrl+Shift+Z или Ctrl+Y", "Правка / Повторить" }));

    // The first row with these keys wins. A missing row gives an empty string, which contains none
    // of the expected words, so the check fails.
    const auto rowOf = [&](const QString &keys) {
        for (const QStringList &row : rows)
            if (row.value(0) == keys)
                return row.value(1);
        return QString();
    };
    QVERIFY(rowOf(QStringLiteral("Return или Enter")).contains(QStringLiteral("«Поворот»")));
    QVERIFY(rowOf(QStringLiteral("Right или Down или PgDown")).contains(QStringLiteral("вперёд")));
    QVERIFY(rowOf(QStringLiteral("Home")).contains(QStringLiteral("к началу")));
    QVERIFY(rowOf(QStringLiteral("Ctrl и колесо мыши")).contains(QStringLiteral("масштаб")));
    QVERIFY(rowOf(QStringLiteral("Перетаскивание левой кнопкой мыши"))
                .contains(QStringLiteral("начало координат")));
    QVERIFY(rowOf(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText))
                .contains(QStringLiteral("«Закрыть»")));
    const QStringList titles { "Поля a=, b=, M1=, M2=, f=",
        "Полосы прокрутки начала координат (шаг — один пиксель)", "Область рисования",
        "Список точек под «Поворот»", "Диалоги меню «Преобразования»", "Окно матрицы" };
    for (const QString &title : titles)
        QVERIFY2(rows.contains(QStringList { title }), qPrintable(title));
}

// A keyed item added to a menu is in the table the next time it shows, a key taken off is not.
void TestHelp::keysTableFollowsTheMenus()
{
    FormHarness h;
    TForm1 &f = *h.form;
    // The ampersand marks the mnemonic and must not appear in the table's text. Both menu changes
    // come before the dialog is opened, since the rows are read from that showing.
    QAction *added = f.ViewMenu->addAction(QStringLiteral("&Проба"));
    added->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    f.FitAction->setShortcuts({});
    const QList<QStringList> rows = Rows(ShownKeys(f)->table());
    QVERIFY(rows.contains(QStringList { "Ctrl+Alt+P", "Вид / Проба" }));
    for (const QStringList &row : rows)
        QVERIFY(!row.contains(QStringLiteral("Вид / Показать всю фигуру")));
}

void TestHelp::keysTableCloses()
{
    FormHarness h;
    TForm1 &f = *h.form;
    f.show();
    KeysDialog *dialog = ShownKeys(f);
    QVERIFY(dialog);
    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("close"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Закрыть"));
    close->click();
    QVERIFY(!dialog->isVisible());
    // The pointer from the first showing is used again below, so closing must only hide the
    // dialog, and opening it again must show the same object.
    QVERIFY(ShownKeys(f));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(h.errors.isEmpty());
}

void TestHelp::about()
{
    const QString text = AboutText();
    // The version macro has to be a string literal, as it is joined to the name at compile time.
    QVERIFY(text.contains(QStringLiteral("Affine2D " AFFINE2D_VERSION)));
    QVERIFY(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    QVERIFY(text.contains(QStringLiteral("GNU LGPL")));

    FormHarness h;
    QString title, shown;
    // The message box holds trigger() in its own event loop, so the timer must already be running
    // to read and accept it from inside. Later ticks find no box and do nothing. If none ever
    // opens, both strings stay empty and the comparisons fail.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            shown = box->text();
            box->accept();
        }
    });
    poll.start(10);
    h.form->AboutAction->trigger();
    QCOMPARE(title, QStringLiteral("О программе"));
    QCOMPARE(shown, text);
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
