/*
 * Turns a view into SVG text or a one-page PDF, with the file name's suffix choosing between these
 * and a picture of the surface's pixels. Both writers first check the points, then open a
 * TAtomicWrite and put down background, grid, axes and figure in that order, as later parts cover
 * earlier ones. They end in Commit, or in Cancel and false when the watch stops them. The SVG
 * leaves the placing of the figure to a transform, while the PDF works out each position itself.
 */
#include "vector_picture.h"

#include "atomic_write.h"
#include "errors.h"
#include "graph_processor.h"
#include "number_text.h"
#include "picture_file.h"
#include "point_file_writer.h"
#include "screen_rounding.h"
#include "view_grid.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The axes' colour, one of those GridColoursFor steers the grid's two colours away from.
constexpr uint32_t kWhite = 0xFFFFFF;

std::string Hex(uint32_t rgb)
{
    // Room for '#', six digits and the closing zero. The mask keeps it to six: 0xFF00FF00 gives
    // #00ff00.
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
    return text;
}

std::string Exact(double v)
{
    char text[kExactFloatChars];
    return std::string(text, FloatToExactChars(text, v));
}

// Runs before the file is opened, so that a NaN or an infinity stops the save with nothing begun.
// An empty figure passes.
void CheckFinite(const TRealPix &points)
{
    for (const TRealPoint &p : points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            throw EInvalidOp();
    }
}

// The pixel rows and columns of the drawing sit at whole coordinates; their middles, where a one
// pixel line is painted whole, half a pixel on.
constexpr double kMiddle = 0.5;

} // namespace

bool SaveSvgPicture(
    const std::filesystem::path &path, const T2DGraphProgesor &view, QSize size, TSaveWatch *watch)
{
    const TRealPix &points = view.Points;
    CheckFinite(points);
    TAtomicWrite file(path, TSavedFile::Picture);
    file.Open(TAtomicWrite::TBlocks::Large);

    const int width = size.width();
    const int height = size.height();
    const TScreenMapping map = view.Mapping();
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
        + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 "
        + std::to_string(width) + ' ' + std::to_string(height) + "\">\n";
    head += "<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height)
        + "\" fill=\"" + Hex(view.Colours.Background) + "\"/>\n";

    if (view.Grid.Shown) {
        const TGridColours colours = GridColoursFor(view.Colours.Background, view.Colours.Figure);
        const QFont font = GridFont(view.Grid);
        // Lines and numbers are gathered apart, since each group states its colour once and the
        // numbers have to follow the lines to lie over them.
        std::string lines = "<g stroke=\"" + Hex(colours.Line)
            + "\" stroke-width=\"1\" shape-rendering=\"crispEdges\">\n";
        // The family is escaped because a quote or an ampersand in it would break the attribute. A
        // font set in points has no pixel size (Qt gives -1), so its points are turned into pixels
        // at 96 to the inch: 9 points make 12.
        std::string numbers = "<g fill=\"" + Hex(colours.Number) + "\" font-family=\""
            + font.family().toHtmlEscaped().toStdString() + "\" font-size=\""
            + Exact(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72)
            + "px\">\n";
        LayOutGrid(
            map, font, width, height, view.Grid.Visible,
            [&](QLine l) {
                // A line ends on its last pixel's far edge.
                const bool column = l.x1() == l.x2();
                lines += "<line x1=\"" + Exact(l.x1() + (column ? kMiddle : 0)) + "\" y1=\""
                    + Exact(l.y1() + (column ? 0 : kMiddle)) + "\" x2=\""
                    + Exact(l.x2() + (column ? kMiddle : 1)) + "\" y2=\""
                    + Exact(l.y2() + (column ? 1 : kMiddle)) + "\"/>\n";
            },
            [&](QPoint at, const QString &text) {
                // SVG places a text by the start of its baseline, which is the point LayOutGrid
                // hands out.
                numbers += "<text x=\"" + std::to_string(at.x()) + "\" y=\""
                    + std::to_string(at.y()) + "\">" + text.toHtmlEscaped().toStdString()
                    + "</text>\n";
            });
        head += lines + "</g>\n" + numbers + "</g>\n";
    }

    // Used for the axes and for the figure's transform alike, so that world zero falls on the
    // middle of the axes' lines.
    const std::string ox = Exact(static_cast<double>(map.OriginX) + kMiddle);
    const std::string oy = Exact(static_cast<double>(map.OriginY) + kMiddle);
    head += "<g stroke=\"" + Hex(kWhite) + "\" stroke-width=\"1\" shape-rendering=\"crispEdges\">\n"
        + "<line x1=\"0\" y1=\"" + oy + "\" x2=\"" + std::to_string(width) + "\" y2=\"" + oy
        + "\"/>\n" + "<line x1=\"" + ox + "\" y1=\"0\" x2=\"" + ox + "\" y2=\""
        + std::to_string(height) + "\"/>\n</g>\n";
    file.Write(head.data(), head.size());

    // Fewer than two points make no line; the picture is then saved with background, grid and axes
    // alone.
    if (points.size() >= 2) {
        // World units, y up, into the surface's pixels: x * s + OriginX, OriginY - y * s. The
        // stroke is in world units too, 1 / s of them one pixel, exact for a power of two.
        const std::string s = Exact(map.Scale);
        // With scale 4 and the origin at pixel (100, 50), the world point (2, 3) lands on (108.5,
        // 38.5), and a stroke 0.25 units wide is one pixel.
        const std::string group = "<g transform=\"matrix(" + s + " 0 0 -" + s + ' ' + ox + ' ' + oy
            + ")\">\n<polyline fill=\"none\" stroke=\"" + Hex(view.Colours.Figure)
            + "\" stroke-width=\"" + Exact(1 / map.Scale)
            + "\" stroke-linejoin=\"round\" points=\"\n";
        file.Write(group.data(), group.size());
        // On false the polyline is still unclosed, so the save ends in Cancel: a partial list must
        // not replace the target.
        if (!WritePointTexts(file, points, ',', '\n', watch)) {
            file.Cancel();
            return false;
        }
        const std::string end = "\"/>\n</g>\n";
        file.Write(end.data(), end.size());
    }
    const std::string tail = "</svg>\n";
    file.Write(tail.data(), tail.size());
    file.Commit();
    return true;
}

bool SavePdfPicture(
    const std::filesystem::path &path, const T2DGraphProgesor &view, QSize size, TSaveWatch *watch)
{
    const TRealPix &points = view.Points;
    CheckFinite(points);
    TAtomicWrite file(path, TSavedFile::Picture);
    file.Open(TAtomicWrite::TBlocks::Small);

    const int width = size.width();
    const int height = size.height();
    // A pixel a point: a page's size is whole points, and so the area's is kept exactly.
    QPdfWriter writer(&file.Device());
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Affine2D"));
    QPainter p;
    if (!p.begin(&writer))
        file.Fail(TSaveReason::Described, "PDF");
    const TScreenMapping map = view.Mapping();
    p.setClipRect(0, 0, width, height);
    p.fillRect(0, 0, width, height, QColor::fromRgb(view.Colours.Background));
    if (view.Grid.Shown) {
        const TGridColours colours = GridColoursFor(view.Colours.Background, view.Colours.Figure);
        // The shift must end with the grid: ox and oy hold their half pixel already, and a second
        // would move axes and figure off their places.
        p.save();
        // The grid's lines through their pixels' middles.
        p.translate(kMiddle, kMiddle);
        PaintGrid(p, map, view.Grid, colours, width, height);
        p.restore();
    }
    const double ox = static_cast<double>(map.OriginX) + kMiddle;
    const double oy = static_cast<double>(map.OriginY) + kMiddle;
    // Flat caps end the lines exactly at the area's edges.
    p.setPen(QPen(QColor::fromRgb(kWhite), 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QLineF(0, oy, width, oy));
    p.drawLine(QLineF(ox, 0, ox, height));

    if (points.size() >= 2) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(
            QColor::fromRgb(view.Colours.Figure), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // In pieces, so that a large figure is never held twice over; each starts where the one
        // before ended.
        constexpr std::size_t kPiece = std::size_t(1) << 16;
        // A piece holds up to 65,537 points, its last being the next one's first. Of 65,538
        // points, the first piece takes 0 to 65,536 and the second 65,536 and 65,537. The
        // condition leaves no piece with a single point.
        for (std::size_t first = 0; first + 1 < points.size(); first += kPiece) {
            const std::size_t last = std::min(points.size(), first + kPiece + 1);
            QPainterPath piece;
            for (std::size_t i = first; i < last; ++i) {
                const QPointF at(points[i].X * map.Scale + ox, oy - points[i].Y * map.Scale);
                i == first ? piece.moveTo(at) : piece.lineTo(at);
            }
            p.drawPath(piece);
            // Counts the piece's lines, so that a shared point is not counted twice: 65,536 and
            // then 1 in the example above.
            if (watch && !watch->Report(last - first - 1)) {
                // The painter is ended first because it still writes through the file's device.
                p.end();
                file.Cancel();
                return false;
            }
        }
    }
    // Ending the painter writes the rest of the document, so the device's state tells about the
    // whole file only afterwards.
    if (!p.end() || file.DeviceFailed())
        file.FailOnDevice(errno);
    // Catches a cancel made since the last Report, or at any time when the figure was too short
    // for one.
    if (watch && watch->Cancelled()) {
        file.Cancel();
        return false;
    }
    file.Commit();
    return true;
}

namespace {

// The part after the last dot in lower case, so "Plot.SVG" gives "svg"; a name without a dot gives
// an empty suffix.
QString Suffix(const std::filesystem::path &path)
{
    return QFileInfo(QFile::decodeName(path.c_str())).suffix().toLower();
}

} // namespace

// Must name the same suffixes as SaveViewPicture; a new vector format has to be added to both.
bool IsVectorPicture(const std::filesystem::path &path)
{
    const QString suffix = Suffix(path);
    return suffix == QLatin1String("svg") || suffix == QLatin1String("pdf");
}

// For a vector picture only the surface's size is used, as the content is drawn afresh from view.
bool SaveViewPicture(const std::filesystem::path &path, const T2DGraphProgesor &view,
    const QImage &surface, TSaveWatch *watch)
{
    const QString suffix = Suffix(path);
    if (suffix == QLatin1String("svg"))
        return SaveSvgPicture(path, view, surface.size(), watch);
    if (suffix == QLatin1String("pdf"))
        return SavePdfPicture(path, view, surface.size(), watch);
    return SavePicture(path, surface, watch);
}
