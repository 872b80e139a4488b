#include "errors.h"
#include "picture_file.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include <sys/mount.h>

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

std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Entries(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

std::string ExportMessage(const fs::path &path, const QImage &picture)
{
    try {
        SavePicture(path, picture);
    } catch (const EExportError &e) {
        return e.what();
    }
    return {};
}

} // namespace

class TestPictureFile : public QObject
{
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void lossy();
    void refused_data();
    void refused();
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

void TestPictureFile::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown suffix")
        << "picture.xyz"
        << "Не удалось сохранить рисунок «picture.xyz»: формат «xyz» не поддерживается";
    QTest::newRow("a format Qt only reads")
        << "picture.gif"
        << "Не удалось сохранить рисунок «picture.gif»: формат «gif» не поддерживается";
    QTest::newRow("no suffix") << "picture"
                               << "Не удалось сохранить рисунок «picture»: не указан формат";
}

// Nothing is written under a name whose format the writer does not know.
void TestPictureFile::refused()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.filePath(name).toStdString());
    QCOMPARE(QString::fromStdString(ExportMessage(path, Picture())), message);
    QVERIFY(Entries(path.parent_path()).empty());
}

enum class TPlace { Folder, ReadOnlyMount, FullDisk };
Q_DECLARE_METATYPE(TPlace)

void TestPictureFile::failures_data()
{
    QTest::addColumn<TPlace>("place");
    QTest::addColumn<QString>("reason");
    QTest::newRow("target is a folder") << TPlace::Folder << "это папка";
    QTest::newRow("read-only mount") << TPlace::ReadOnlyMount << "файл только для чтения";
    QTest::newRow("full disk") << TPlace::FullDisk << "диск переполнен";
}

// A failed export leaves the old file's bytes, and nothing beside them.
void TestPictureFile::failures()
{
    QFETCH(TPlace, place);
    QFETCH(QString, reason);
    QTemporaryDir base;
    const fs::path dir = fs::path(base.path().toStdString()) / "place";
    fs::create_directory(dir);
    // BMP: uncompressed, far larger than the small disk below.
    const fs::path target = dir / "picture.bmp";
    const std::string old = "old picture";

    struct TUnmount
    {
        fs::path dir;
        ~TUnmount()
        {
            if (!dir.empty())
                umount2(dir.c_str(), MNT_DETACH);
        }
    } unmount;
    if (place != TPlace::Folder) {
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a tmpfs here");
        unmount.dir = dir;
    }
    if (place == TPlace::Folder) {
        fs::create_directory(target);
    } else {
        std::ofstream(target, std::ios::binary) << old;
    }
    if (place == TPlace::ReadOnlyMount
        && mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") != 0)
        QSKIP("cannot remount the tmpfs read-only");

    QCOMPARE(QString::fromStdString(ExportMessage(target, Picture())),
        QStringLiteral("Не удалось сохранить рисунок «picture.bmp»: ") + reason);
    if (place == TPlace::Folder)
        QVERIFY(fs::is_directory(target));
    else
        QCOMPARE(ReadAll(target), old);
    QCOMPARE(Entries(dir), std::set<std::string> { "picture.bmp" });
}

QTEST_GUILESS_MAIN(TestPictureFile)
#include "tst_picture_file.moc"
