// The all-or-nothing write as the save and the export use it: when the rename that ends it fails,
// the writer says so rather than reporting the file written.
#include "../test_support.h"
#include "graph_processor.h"
#include "point_file_writer.h"
#include "save_failure.h"
#include "save_watch.h"
#include "vector_picture.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Writes the file at path, following it with watch; what the writer returns.
using TWriter = std::function<bool(const fs::path &, TSaveWatch *)>;

TRealPix Figure()
{
    return { { 0, 0 }, { 100, 50 }, { -30, 80 }, { 10, -60 } };
}

} // namespace

Q_DECLARE_METATYPE(TWriter)
Q_DECLARE_METATYPE(TSavedFile)

class TestAtomicWrite : public QObject
{
    Q_OBJECT
private slots:
    void folderMadeWhileWriting_data();
    void folderMadeWhileWriting();
};

void TestAtomicWrite::folderMadeWhileWriting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<TSavedFile>("file");
    QTest::addColumn<TWriter>("write");
    const TWriter save = [](const fs::path &path, TSaveWatch *watch) {
        return SavePointFile(path, Figure(), watch);
    };
    // The export as the window calls it, its suffix choosing the writer.
    const TWriter exported = [](const fs::path &path, TSaveWatch *watch) {
        T2DGraphProgesor view = EngineWith(Figure(), 212, 207);
        QImage surface(425, 415, QImage::Format_RGB32);
        view.Draw(surface, true);
        return SaveViewPicture(path, view, surface, watch);
    };
    QTest::newRow("point file") << "figure.txt" << TSavedFile::Figure << save;
    QTest::newRow("raster picture") << "picture.png" << TSavedFile::Picture << exported;
    QTest::newRow("SVG") << "picture.svg" << TSavedFile::Picture << exported;
    QTest::newRow("PDF") << "picture.pdf" << TSavedFile::Picture << exported;
}

// A folder takes the target's name after the checks at the start, while the bytes go to the
// temporary: the rename over it fails, and that failure is thrown, the folder left empty and
// nothing beside it.
void TestAtomicWrite::folderMadeWhileWriting()
{
    QFETCH(QString, name);
    QFETCH(TSavedFile, file);
    QFETCH(TWriter, write);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path target
        = fs::path(QFile::encodeName(dir.path()).toStdString()) / name.toStdString();
    TSaveWatch watch;
    watch.Reported = [&target](const TSaveWatch &) {
        std::error_code ignored;
        fs::create_directory(target, ignored);
    };
    std::optional<TSaveFailure> failure;
    bool written = false;
    try {
        written = write(target, &watch);
    } catch (const ESaveError &e) {
        failure = e.Failure;
    }
    QVERIFY2(fs::is_directory(target), "the writer never reported");
    QVERIFY2(failure, written ? "told written" : "told cancelled");
    QCOMPARE(failure->Reason, TSaveReason::Folder);
    QCOMPARE(failure->File, file);
    QCOMPARE(failure->Path, target);
    QVERIFY(fs::is_empty(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList { name });
}

QTEST_MAIN(TestAtomicWrite)
#include "tst_atomic_write.moc"
