// The files opened last: most recent first, at most eight, kept in the settings where they can be
// written; each open of the window counts, an item opens as the open command does, and a file
// that no longer opens is told and leaves the list. Every store here lies in a scratch folder.

#include "form_harness.h"
#include "recent_files.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const std::string square = "count=5\n0;0\n100;0\n100;100\n0;100\n0;0\n";

std::unique_ptr<QSettings> StoreAt(const QString &file)
{
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QStringList StoredIn(const QString &file)
{
    return QSettings(file, QSettings::IniFormat)
        .value(QStringLiteral("recentFiles"))
        .toStringList();
}

// The recent-files submenu's items as they show.
QStringList Items(const TForm1 &f)
{
    QStringList items;
    for (const QAction *item : f.RecentMenu->actions())
        items << Shown(item->text());
    return items;
}

QStringList Numbered(const QStringList &paths)
{
    QStringList items;
    for (qsizetype i = 0; i < paths.size(); ++i)
        items << QStringLiteral("%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(paths[i]));
    return items;
}

// The window keeping its recent files in the harness's folder.
QString KeepInScratch(FormHarness &h)
{
    const QString store = h.dir.filePath(QStringLiteral("settings/affine2d.conf"));
    h.form->keepRecentFiles(StoreAt(store));
    return store;
}

QAction *ItemFor(const TForm1 &f, const QString &path)
{
    for (QAction *item : f.RecentMenu->actions())
        if (Shown(item->text()).endsWith(QLatin1Char(' ') + QDir::toNativeSeparators(path)))
            return item;
    return nullptr;
}

} // namespace

class TestRecentFiles : public QObject
{
    Q_OBJECT
private slots:
    void latestFirstAtMostEight();
    void storeReadAsFound_data();
    void storeReadAsFound();
    void unwritableStoreKeepsNothing();
    void everyOpenCounts();
    void itemIsTheOpenCommand();
    void fileThatNoLongerOpens_data();
    void fileThatNoLongerOpens();
    void cancelledOpenListsNothing_data();
    void cancelledOpenListsNothing();
};

void TestRecentFiles::latestFirstAtMostEight()
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("affine2d.conf"));
    QStringList paths;
    for (int i = 0; i < 10; ++i)
        paths << dir.filePath(QStringLiteral("f%1.txt").arg(i));
    {
        RecentFiles recent(StoreAt(store));
        QVERIFY(recent.paths().isEmpty());
        for (const QString &p : paths)
            recent.opened(p);
        QCOMPARE(recent.paths(),
            (QStringList {
                paths[9], paths[8], paths[7], paths[6], paths[5], paths[4], paths[3], paths[2] }));
        recent.opened(paths[5]);
        recent.opened(paths[0]); // one gone is listed again, the oldest leaves
        recent.forget(paths[8]);
        recent.forget(dir.filePath(QStringLiteral("never.txt")));
        QVERIFY(recent.kept());
    }
    const QStringList expected { paths[0], paths[5], paths[9], paths[7], paths[6], paths[4],
        paths[3] };
    QCOMPARE(StoredIn(store), expected);
    QCOMPARE(RecentFiles(StoreAt(store)).paths(), expected);

    // A path relative to the folder the program runs in is kept absolute.
    RecentFiles session;
    session.opened(QStringLiteral("relative.txt"));
    QCOMPARE(session.paths(), QStringList { QDir::current().absoluteFilePath("relative.txt") });
    QVERIFY(!session.kept());
}

void TestRecentFiles::storeReadAsFound_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("one") << QByteArray("[General]\nrecentFiles=/a.txt\n")
                         << QStringList { "/a.txt" };
    QTest::newRow("repeated and empty entries, more than eight")
        << QByteArray("[General]\nrecentFiles=/1, /2, , /1, /3, /4, /5, /6, /7, /8, /9, /10\n")
        << QStringList { "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8" };
    QTest::newRow("no list") << QByteArray("[General]\nrecentFiles=@Rect(1 2 3 4)\n")
                             << QStringList {};
    QTest::newRow("not settings") << QByteArray("\x01\x02[[[=\n\xff\xfe") << QStringList {};
}

void TestRecentFiles::storeReadAsFound()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, paths);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("affine2d.conf"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QCOMPARE(RecentFiles(StoreAt(store)).paths(), paths);
}

// Settings where a folder cannot be made (a file stands in its place, which stops root too): the
// window opens as ever, lists the file for the session, and nothing is written.
void TestRecentFiles::unwritableStoreKeepsNothing()
{
    FormHarness h;
    const QString plain = h.writeFile(QStringLiteral("plain"), "not a folder");
    const QString store = plain + QStringLiteral("/Affine2D/affine2d.conf");
    h.form->keepRecentFiles(StoreAt(store));
    h.open(square);
    const QString opened = h.form->document().state().OpenedPath;
    QCOMPARE(h.form->document().engine().Count, 5);
    QCOMPARE(h.form->recentFiles().paths(), QStringList { opened });
    QCOMPARE(Items(*h.form), Numbered({ opened }));
    QVERIFY(!h.form->recentFiles().kept());
    h.open(square);
    QCOMPARE(h.form->recentFiles().paths().size(), 2);
    QVERIFY(h.errors.isEmpty());
    QVERIFY(h.warnings.isEmpty());
    QCOMPARE(QFile(plain).size(), qint64(12));
    QVERIFY(!QFileInfo::exists(store));
}

// The dialog, the command line's file and a drop each list what they open; a cancelled dialog
// lists nothing. A path's & is shown as itself, not as a key letter.
void TestRecentFiles::everyOpenCounts()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QCOMPARE(Items(f), QStringList());
    QVERIFY(!f.RecentMenu->menuAction()->isEnabled());
    const QString store = KeepInScratch(h);

    h.open(square);
    const QString fromDialog = f.document().state().OpenedPath;
    const QString fromCommandLine = h.writeFile(QStringLiteral("line.txt"), square);
    f.openFile(fromCommandLine);
    const QString dropped = h.writeFile(QStringLiteral("a&b.txt"), square);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(dropped) });
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &drop);
    QTRY_COMPARE(f.document().state().OpenedPath, dropped);
    h.openPath(std::nullopt);

    const QStringList expected { dropped, fromCommandLine, fromDialog };
    QCOMPARE(f.recentFiles().paths(), expected);
    QCOMPARE(Items(f), Numbered(expected));
    QVERIFY(f.RecentMenu->menuAction()->isEnabled());
    QCOMPARE(StoredIn(store), expected);
    QVERIFY(h.errors.isEmpty());

    // Read again by the next window.
    FormHarness next;
    next.form->keepRecentFiles(StoreAt(store));
    QCOMPARE(Items(*next.form), Numbered(expected));
}

// An item runs the open command itself: the window after it is the one the dialog leaves.
void TestRecentFiles::itemIsTheOpenCommand()
{
    FormHarness byDialog, byItem;
    KeepInScratch(byItem);
    const QString first = byItem.writeFile(QStringLiteral("first.txt"), square);
    const QString second = byItem.writeFile(QStringLiteral("second.txt"), "2\n1;2\n3;4\n");
    for (FormHarness *h : { &byDialog, &byItem }) {
        h->openPath(first);
        h->form->Button1->click();
        h->openPath(second);
    }
    byDialog.openPath(first);
    QAction *item = ItemFor(*byItem.form, first);
    QVERIFY(item);
    item->trigger();
    QCOMPARE(WindowState(byItem).differences(WindowState(byDialog)), QString());
    QCOMPARE(byItem.form->recentFiles().paths(), (QStringList { first, second }));
    // «Сброс» brings back the figure the item opened.
    byItem.form->Button1->click();
    byItem.form->Button2->click();
    QCOMPARE(byItem.form->document().engine().Points, byItem.form->document().state().Snapshot);
    QCOMPARE(byItem.form->document().engine().Count, 5);
    QVERIFY(byItem.errors.isEmpty() && byItem.warnings.isEmpty());
}

void TestRecentFiles::fileThatNoLongerOpens_data()
{
    QTest::addColumn<QString>("change"); // what becomes of the first file
    QTest::addColumn<bool>("listed"); // whether it stays, at the top
    QTest::newRow("removed") << "remove" << false;
    QTest::newRow("a folder now") << "folder" << false;
    QTest::newRow("read in part") << "bad line" << true;
}

// Told as the open tells it, in the open's own box; a file gone or no longer a file leaves the
// list, while one that opened but read short stays, as the latest.
void TestRecentFiles::fileThatNoLongerOpens()
{
    QFETCH(QString, change);
    QFETCH(bool, listed);
    FormHarness h;
    const QString store = KeepInScratch(h);
    const QString first = h.writeFile(QStringLiteral("first.txt"), square);
    const QString second = h.writeFile(QStringLiteral("second.txt"), square);
    h.openPath(first);
    h.openPath(second);
    QVERIFY(h.warnings.isEmpty());

    QVERIFY(QFile::remove(first));
    if (change == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(first));
    else if (change == QLatin1String("bad line"))
        h.writeFile(QStringLiteral("first.txt"), "2\n1;1\nnone\n");
    // What the open command says of it, through the dialog of another window.
    FormHarness told;
    told.openPath(first);
    QCOMPARE(told.warnings.size(), 1);

    ItemFor(*h.form, first)->trigger();
    QCOMPARE(h.warnings, told.warnings);
    QCOMPARE(WindowState(h).differences(WindowState(told), kHistory), QString());
    const QStringList expected = listed ? QStringList { first, second } : QStringList { second };
    QCOMPARE(h.form->recentFiles().paths(), expected);
    QCOMPARE(Items(*h.form), Numbered(expected));
    QCOMPARE(StoredIn(store), expected);
}

void TestRecentFiles::cancelledOpenListsNothing_data()
{
    QTest::addColumn<int>("part"); // of the open's job, held until cancelled
    QTest::newRow("while the file is read") << 1;
    QTest::newRow("while the figure is drawn") << 2;
}

// «Отмена» while the file is read, or while the figure read is drawn: the open did not happen,
// and the list stays as it was.
void TestRecentFiles::cancelledOpenListsNothing()
{
    QFETCH(int, part);
    FormHarness h;
    const QString store = KeepInScratch(h);
    h.open(square);
    const QStringList before = h.form->recentFiles().paths();
    const QString other = h.writeFile(QStringLiteral("other.txt"), square);

    LoadSeams &seams = h.form->loadSeams();
    seams.showAfterMs = 0;
    std::atomic<int> parts { 0 };
    std::atomic<bool> held { false };
    seams.started = [&](const std::atomic<bool> &stop) {
        if (++parts != part)
            return;
        held = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool pressed = false;
    seams.ticked = [&](QProgressDialog &dialog) {
        if (!pressed && held && dialog.isVisible()) {
            pressed = true;
            QTest::mouseClick(dialog.findChild<QPushButton *>(), Qt::LeftButton);
        }
    };
    h.openPath(other);
    QVERIFY(pressed);
    QCOMPARE(h.form->document().state().OpenedPath, before.first());
    QCOMPARE(h.form->recentFiles().paths(), before);
    QCOMPARE(StoredIn(store), before);
}

QTEST_MAIN(TestRecentFiles)
#include "tst_recent_files.moc"
