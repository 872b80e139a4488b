// The view as SVG and PDF: read back, the SVG's polyline holds the figure's exact points under one
// transform, the PDF is one page of the surface's size, and each one's rendering is the surface's
// picture within the lines' antialiasing.

#include "../test_support.h"
#include "errors.h"
#include "graph_processor.h"
#include "save_failure.h"
#include "screen_rounding.h"
#include "vector_picture.h"
#include "view_grid.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

namespace {

// Goes through Qt's own file-name encoding, so that on Unix the savers write the very file that
// Bytes and QFile::exists look up by the QString.
std::filesystem::path Local(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Empty as well when the file cannot be opened, so a picture that was never written fails the
// callers' content checks.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The SVG's polyline points and its group's transform.
struct TReadSvg
{
    // The pairs of every polyline, run together in document order; transform is the last
    // polyline's.
    TRealPix points;
    QString transform;
    QSize size;
};

TReadSvg ReadSvg(const QByteArray &bytes)
{
    TReadSvg read;
    QXmlStreamReader xml(bytes);
    QString groupTransform;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("svg"))
            read.size = QSize(a.value("width").toInt(), a.value("height").toInt());
        // The latest transform opened is kept past its group's end, and the polyline takes it when
        // it starts, so a later group cannot replace it.
        if (xml.name() == QLatin1String("g") && a.hasAttribute("transform"))
            groupTransform = a.value("transform").toString();
        if (xml.name() == QLatin1String("polyline")) {
            read.transform = groupTransform;
            const QStringList pairs = a.value("points").toString().split(
                QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            for (const QString &pair : pairs) {
                const QStringList xy = pair.split(QLatin1Char(','));
                // strtod keeps the sign of "-0" and reads subnormals such as 5e-324, which the
                // exact comparison needs.
                read.points.push_back({ std::strtod(xy.value(0).toLatin1().constData(), nullptr),
                    std::strtod(xy.value(1).toLatin1().constData(), nullptr) });
            }
        }
    }
    // Broken, cut off or empty XML gives the invalid size -1 x -1, which cannot equal the size a
    // test expects.
    if (xml.hasError())
        read.size = QSize();
    return read;
}

// The picture at path drawn again, as a reader would show it: the SVG by Qt's SVG module, the PDF
// by poppler's pdftoppm at 72 dpi, a point a pixel; pixels the SVG does not paint stay magenta. A
// null image, and why in failure, when it cannot be drawn.
QImage Rendered(const QString &path, QSize size, QString &failure)
{
    QImage rendered(size, QImage::Format_RGB32);
    // Magenta has a qGray of 127, under rendersAsTheSurface's limit of 0x90 (144), so an unpainted
    // pixel counts as dark and fails away from the figure.
    rendered.fill(Qt::magenta);
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        // The size is checked before drawing because render() stretches the document over the
        // whole image, which would hide a wrong size.
        if (!renderer.isValid() || renderer.defaultSize() != size) {
            failure = QStringLiteral("not an SVG of the surface's size");
            return {};
        }
        QPainter p(&rendered);
        renderer.render(&p);
        return rendered;
    }
    // Installed by scripts/setup_lib.sh (poppler-utils): without it the PDF would go unchecked.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        failure = QStringLiteral("pdftoppm is missing: install poppler-utils");
        return {};
    }
    // Drops ".pdf". With -singlefile pdftoppm adds no page number to the prefix, so figure.pdf
    // becomes figure.ppm beside it, in the test's temporary directory.
    const QString prefix = path.chopped(4);
    QProcess run;
    run.start(tool,
        { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), path,
            prefix });
    // waitForFinished is false on a timeout and also when the tool never started; the exit code
    // means something only after a normal exit.
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit
        || run.exitCode() != 0) {
        failure = QStringLiteral("pdftoppm failed: ")
            + QString::fromLocal8Bit(run.readAllStandardError());
        return {};
    }
    const QImage page(prefix + QStringLiteral(".ppm"));
    // At 72 dpi a 425 point page is 425 pixels wide. An unreadable .ppm loads as a null image and
    // is reported here as 0x0.
    if (page.size() != size) {
        failure = QStringLiteral("a page of %1x%2 pixels").arg(page.width()).arg(page.height());
        return {};
    }
    return page.convertToFormat(QImage::Format_RGB32);
}

// power is the exponent of two of the scale: 2 draws at 4:1, -3 at 0.125.
T2DGraphProgesor View(const TRealPix &points, int32_t ox, int32_t oy, int32_t power)
{
    T2DGraphProgesor e = EngineWith(points, ox, oy);
    e.ScalePower = power;
    return e;
}

} // namespace

class TestVectorPicture : public QObject
{
    Q_OBJECT
private slots:
    void svgKeepsTheFigureExactly();
    // Qt Test pairs the two by the _data suffix and runs rendersAsTheSurface once for each row.
    void rendersAsTheSurface_data();
    void rendersAsTheSurface();
    void svgNumbersAreTheWindows();
    void pdfIsOnePageOfTheArea();
    void bySuffix();
    void notFiniteWritesNothing();
};

void TestVectorPicture::svgKeepsTheFigureExactly()
{
    // Values that rounding would spoil: 0.1 has no exact binary form, -0.0 equals 0.0 under ==,
    // and the others reach from the smallest subnormal to the largest double. They survive only if
    // the points are written unscaled, in full precision.
    const TRealPix figure { { 0.1, -0.0 }, { 1e-300, 123456789.123 },
        { -2.5, 1.7976931348623157e308 }, { 5e-324, -7 } };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("figure.svg"));
    const T2DGraphProgesor view = View(figure, 212, -5000, -3);
    SaveSvgPicture(Local(path), view, QSize(425, 415));
    const TReadSvg read = ReadSvg(Bytes(path));
    QCOMPARE(read.size, QSize(425, 415));
    QVERIFY(SameBits(read.points, figure));
    // Scale 2^-3 with y turned upwards, and the origin moved to its pixel's centre: 212 + 0.5 and
    // -5000 + 0.5. So x = -2.5 lands at -0.3125 + 212.5 = 212.1875.
    QCOMPARE(read.transform, QStringLiteral("matrix(0.125 0 0 -0.125 212.5 -4999.5)"));
}

void TestVectorPicture::rendersAsTheSurface_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("power");
    QTest::addColumn<bool>("grid");
    // The suffix picks both the writer, in SaveViewPicture, and the way Rendered reads the file
    // back.
    QTest::newRow("SVG 1:1") << "figure.svg" << 0 << false;
    QTest::newRow("SVG 4:1") << "figure.svg" << 2 << false;
    QTest::newRow("SVG 1:4") << "figure.svg" << -2 << false;
    QTest::newRow("SVG with the grid") << "figure.svg" << 0 << true;
    QTest::newRow("PDF 1:1") << "figure.pdf" << 0 << false;
    QTest::newRow("PDF 4:1") << "figure.pdf" << 2 << false;
    QTest::newRow("PDF 1:4") << "figure.pdf" << -2 << false;
    QTest::newRow("PDF with the grid") << "figure.pdf" << 0 << true;
}

// Every ink pixel of the surface has ink nearby in the rendering, and the other way round; the
// axes are the surface's exactly. The figure has no axis of symmetry, so that a mirrored one
// shows.
void TestVectorPicture::rendersAsTheSurface()
{
    QFETCH(QString, name);
    QFETCH(int, power);
    QFETCH(bool, grid);
    // A shrinking curve of 201 points. At 4:1 its first point, x = 90, falls at column 200 + 360 =
    // 560, beyond the 425 wide surface, so the rows at that scale also cover a figure running off
    // the picture.
    TRealPix figure;
    for (int i = 0; i <= 200; ++i)
        figure.push_back(
            { 90 * std::cos(i * 0.07) * std::exp(-i / 300.0), 60 * std::sin(i * 0.11) });
    T2DGraphProgesor view = View(figure, 200, 190, power);
    view.Grid.Shown = grid;
    QImage surface(425, 415, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so this drawing has to clear first.
    view.Draw(surface, true);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(SaveViewPicture(Local(path), view, surface));
    QString failure;
    const QImage rendered = Rendered(path, surface.size(), failure);
    QVERIFY2(!rendered.isNull(), qPrintable(failure));
    // pixel() on an RGB32 image returns an alpha of 0xFF, which the stored colour must be given
    // before they can be compared.
    const QRgb back = 0xFF000000u | view.Colours.Background;
    // Lets antialiased ink count: a black line covering half of a white pixel leaves about 127,
    // under 144.
    const auto dark = [](QRgb c) { return qGray(c) < 0x90; };
    const auto nearDark = [&](const QImage &im, int x, int y) {
        // One pixel of slack each way for antialiasing. The bounds test comes first because
        // pixel() is not valid outside the image.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (im.rect().contains(x + dx, y + dy) && dark(im.pixel(x + dx, y + dy)))
                    return true;
        return false;
    };
    int ink = 0;
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            const QRgb s = surface.pixel(x, y);
            // With the grid shown only this direction and the axes are checked; the reverse checks
            // are left out.
            if (s == qRgb(0, 0, 0)) {
                ++ink;
                QVERIFY2(
                    nearDark(rendered, x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            } else if (dark(rendered.pixel(x, y)) && !grid) {
                QVERIFY2(
                    nearDark(surface, x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
            // Row 190 and column 200 are the origin given to View above; change them together.
            // Axis pixels next to ink are skipped, as the figure's soft edge may tint them.
            if (y == 190 || x == 200) {
                if (s == qRgb(255, 255, 255) && !nearDark(surface, x, y))
                    QCOMPARE(rendered.pixel(x, y), s);
            } else if (s == back && !grid) {
                QVERIFY(!dark(rendered.pixel(x, y)) || nearDark(surface, x, y));
            }
        }
    }
    // Without this a surface with no figure on it would pass the loop.
    QVERIFY(ink > 100);
}

// The numbers are the window's, at its places: with the Y axis under the window's bar, beside it.
void TestVectorPicture::svgNumbersAreTheWindows()
{
    // Column 420 lies past the visible columns 0 to 416 but still within the 425 of the picture.
    T2DGraphProgesor view = View({ { 0, 0 }, { 100, 50 } }, 420, 207, 0);
    view.Grid.Shown = true;
    view.Grid.Font.setPixelSize(9);
    view.Grid.Visible = QSize(417, 415);
    QStringList laid;
    // Laid out with the same mapping, font and visible part as the saved view; the lines are
    // ignored and the numbers kept in the order they come.
    LayOutGrid(
        view.Mapping(), GridFont(view.Grid), 425, 415, view.Grid.Visible, [](QLine) {},
        [&](QPoint at, const QString &t) {
            laid << QStringLiteral("%1 %2 %3").arg(at.x()).arg(at.y()).arg(t);
        });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("figure.svg"));
    SaveSvgPicture(Local(path), view, QSize(425, 415));
    QStringList written;
    QXmlStreamReader xml(Bytes(path));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("text")) {
            // Taken before readElementText, which moves the reader on to the closing tag.
            const auto a = xml.attributes();
            written << QStringLiteral("%1 %2 %3")
                           .arg(a.value("x"), a.value("y"), xml.readElementText());
        }
    }
    // Keeps two empty lists from passing as equal. The comparison below also fixes the order of
    // the numbers and their whole-pixel coordinates.
    QVERIFY(laid.size() > 10);
    QCOMPARE(written, laid);
}

void TestVectorPicture::pdfIsOnePageOfTheArea()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("figure.pdf"));
    T2DGraphProgesor view = View({ { 0, 0 }, { 100, 50 }, { -30, 80 } }, 212, 207, 1);
    view.Grid.Shown = true;
    SavePdfPicture(Local(path), view, QSize(425, 415));
    const QByteArray pdf = Bytes(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    // 425 x 415 pixels, a pixel a point.
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    // Latin-1 maps each byte to one character, so the binary parts of the file do not disturb the
    // search.
    const auto found = box.match(QString::fromLatin1(pdf));
    QVERIFY(found.hasMatch());
    QCOMPARE(found.captured(1).toDouble(), 425.0);
    QCOMPARE(found.captured(2).toDouble(), 415.0);
    // The character after "/Page" keeps the page tree's "/Type /Pages" out of the count.
    QCOMPARE(
        pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
}

void TestVectorPicture::bySuffix()
{
    QTemporaryDir dir;
    const T2DGraphProgesor view = View({ { 0, 0 }, { 10, 10 } }, 212, 207, 0);
    QImage surface(425, 415, QImage::Format_RGB32);
    // A flat grey that is not the view's drawing: the PNG must hold the surface's own pixels, not
    // the view drawn afresh.
    surface.fill(Qt::gray);
    SaveViewPicture(Local(dir.filePath(QStringLiteral("a.SVG"))), view, surface);
    SaveViewPicture(Local(dir.filePath(QStringLiteral("a.Pdf"))), view, surface);
    SaveViewPicture(Local(dir.filePath(QStringLiteral("a.png"))), view, surface);
    QVERIFY(Bytes(dir.filePath(QStringLiteral("a.SVG"))).startsWith("<?xml"));
    QVERIFY(Bytes(dir.filePath(QStringLiteral("a.Pdf"))).startsWith("%PDF-"));
    // Images of different formats compare unequal, so the loaded one is first brought to the
    // surface's.
    QCOMPARE(QImage(dir.filePath(QStringLiteral("a.png"))).convertToFormat(QImage::Format_RGB32),
        surface);
}

void TestVectorPicture::notFiniteWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.svg"));
    // The bad point follows a good one, so finding it only halfway through writing must not leave
    // a file either.
    const T2DGraphProgesor view = View({ { 0, 0 }, { NAN, 1 } }, 0, 0, 0);
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, SaveSvgPicture(Local(path), view, QSize(10, 10)));
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, SavePdfPicture(Local(path), view, QSize(10, 10)));
    QVERIFY(!QFile::exists(path));
    // A partial file left under another name would show here, where the check of path alone would
    // miss it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The application object made here must exist before fonts are measured or drawn. The .moc is
// included because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestVectorPicture)
#include "tst_vector_picture.moc"
