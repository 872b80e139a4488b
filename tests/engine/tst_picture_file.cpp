#include "../failing_place.h"
#include "picture_file.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every pixel its own colour, so that a shifted, cropped or re-quantised copy shows; the size
// of the drawing area, with a screen ratio above 1 as on a scaled display.
QImage Picture()
{
    QImage picture(425, 415, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = 0xFF000000 | (random() & 0xFFFFFF);
    }
    picture.setDevicePixelRatio(2);
    return picture;
}

// The first pixel where two pictures differ, or "" when they are the same pixel for pixel.
QString FirstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("size %1x%2, not %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
        }
    }
    return {};
}

std::set<std::string> Entries(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

Q_DECLARE_METATYPE(TPlace)
Q_DECLARE_METATYPE(TSaveReason)

class TestPictureFile : public QObject
{
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void lossy();
    void failures_data();
    void failures();
};

void TestPictureFile::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "picture.png" << QByteArray("png");
    QTest::newRow("bmp") << "picture.bmp" << QByteArray("bmp");
    QTest::newRow("ppm") << "picture.ppm" << QByteArray("ppm");
    QTest::newRow("upper-case suffix") << "PICTURE.PNG" << QByteArray("png");
    QTest::newRow("suffix after another dot") << "star.v2.bmp" << QByteArray("bmp");
}

// The file holds the picture's own pixels at its device size, in the format its suffix names,
// and replaces a file that was there.
void TestPictureFile::formats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.filePath(name).toStdString());
    std::ofstream(path, std::ios::binary) << "old";
    const QImage picture = Picture();
    SavePicture(path, picture);

    QImageReader reader(QString::fromStdString(path.string()));
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    const QImage back = reader.read();
    QCOMPARE(FirstDifference(back.convertToFormat(QImage::Format_RGB32), picture), QString());
    QCOMPARE(Entries(path.parent_path()), std::set<std::string> { path.filename().string() });
}

void TestPictureFile::lossy()
{
    QTemporaryDir dir;
    for (const char *name : { "picture.jpg", "picture.jpeg" }) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        SavePicture(fs::path(path.toStdString()), Picture());
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.read().size(), QSize(425, 415));
    }
}

void TestPictureFile::failures_data()
{
    QTest::addColumn<TPlace>("place");
    QTest::addColumn<QString>("name");
    QTest::addColumn<TSaveReason>("reason");
    QTest::addColumn<QString>("details");
    // BMP: uncompressed, far larger than the small disk; a PNG of one colour fits in Qt's buffer,
    // so that nothing fails before the commit.
    QTest::newRow("target is a folder")
        << TPlace::Folder << "picture.bmp" << TSaveReason::Folder << "";
    QTest::newRow("read-only mount")
        << TPlace::ReadOnlyMount << "picture.bmp" << TSaveReason::ReadOnly << "";
    QTest::newRow("full disk") << TPlace::FullDisk << "picture.bmp" << TSaveReason::DiskFull << "";
    QTest::newRow("full disk at the commit")
        << TPlace::FullDisk << "picture.png" << TSaveReason::DiskFull << "";
    // Nothing is written under a name whose format the writer does not know.
    QTest::newRow("unknown suffix")
        << TPlace::Writable << "picture.xyz" << TSaveReason::UnknownFormat << "xyz";
    QTest::newRow("a format Qt only reads")
        << TPlace::Writable << "picture.gif" << TSaveReason::UnknownFormat << "gif";
    QTest::newRow("no suffix") << TPlace::Writable << "picture" << TSaveReason::NoFormat << "";
}

// A failed export names the file and the reason, and leaves the old file's bytes and nothing
// beside them.
void TestPictureFile::failures()
{
    QFETCH(TPlace, place);
    QFETCH(QString, name);
    QFETCH(TSaveReason, reason);
    QFETCH(QString, details);
    QTemporaryDir base;
    const TFailingPlace made(
        place, fs::path(base.path().toStdString()) / "place", name.toStdString(), "old picture");
    if (made.SkipReason)
        QSKIP(made.SkipReason);
    QImage picture = Picture();
    if (name.endsWith(QLatin1String(".png")))
        picture.fill(Qt::white);
    const std::optional<TSaveFailure> failure
        = made.Attempt([&] { SavePicture(made.Target(), picture); });
    QVERIFY(failure);
    QCOMPARE(failure->Reason, reason);
    QCOMPARE(failure->File, TSavedFile::Picture);
    QCOMPARE(failure->Path, made.Target());
    QCOMPARE(QString::fromStdString(failure->Details), details);
    QCOMPARE(made.Change(), QString());
}

QTEST_GUILESS_MAIN(TestPictureFile)
#include "tst_picture_file.moc"
