#include "view_grid.h"

#include "number_text.h"
#include "screen_rounding.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Powers of ten up to 10^22 are exact doubles, so that a division by one rounds m * d * 10^-n
// once, to the nearest double, whose shortest digits are then the decimal itself.
double PowerOfTen(int n)
{
    return std::pow(10.0, n);
}

uint32_t Mix(uint32_t a, uint32_t b, int partOfB)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF);
        const int cb = int((b >> shift) & 0xFF);
        out |= uint32_t((ca * (100 - partOfB) + cb * partOfB) / 100) << shift;
    }
    return out;
}

// A colour that is none of the others given, moved a step at a time towards the middle grey
// until it is not.
uint32_t Apart(uint32_t c, std::initializer_list<uint32_t> others)
{
    const uint32_t step = (c & 0x800000) ? uint32_t(-0x010101) : 0x010101;
    for (int tries = 0; tries < 8 && std::find(others.begin(), others.end(), c) != others.end();
         ++tries)
        c += step;
    return c;
}

constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

} // namespace

double TGridStep::Multiple(int64_t m) const
{
    const double units = static_cast<double>(m) * Digit;
    return Exponent >= 0 ? units * PowerOfTen(Exponent) : units / PowerOfTen(-Exponent);
}

TGridStep GridStepFor(double scale)
{
    const int from = static_cast<int>(std::floor(std::log10(kGridMinPixels / scale))) - 1;
    for (int n = from;; ++n) {
        for (int d : { 1, 2, 5 }) {
            const TGridStep step { d, n };
            if (step.Value() * scale >= kGridMinPixels)
                return step;
        }
    }
}

TGridColours GridColoursFor(uint32_t background, uint32_t figure)
{
    background &= 0xFFFFFF;
    figure &= 0xFFFFFF;
    const uint32_t line = Apart(Mix(background, figure, 18), { background, figure, kWhite });
    const uint32_t number
        = Apart(Mix(background, figure, 60), { background, figure, kWhite, line });
    return { line, number };
}

void EraseGrid(QImage &surface, const TGridColours &colours, uint32_t background)
{
    if (surface.format() != QImage::Format_RGB32 && surface.format() != QImage::Format_ARGB32)
        return;
    const uint32_t line = Opaque(colours.Line), number = Opaque(colours.Number);
    const uint32_t to = Opaque(background);
    for (int y = 0; y < surface.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(surface.scanLine(y));
        for (int x = 0; x < surface.width(); ++x) {
            if ((row[x] | 0xFF000000u) == line || (row[x] | 0xFF000000u) == number)
                row[x] = to;
        }
    }
}

void LayOutGrid(const TScreenMapping &map, const QFont &font, int width, int height,
    const std::function<void(QLine)> &line,
    const std::function<void(QPoint, const QString &)> &text)
{
    const TGridStep step = GridStepFor(map.Scale);
    const double unit = step.Value();
    const char d = DecimalSeparator();
    const auto number = [&](int64_t m) {
        return QString::fromStdString(FloatToShortestText(step.Multiple(m), d));
    };
    // The multiples whose lines fall on [0, pixels): those between the world values at the
    // edges, each placed by the mapping, as a point there would be.
    const auto multiples = [&](double a, double b, auto &&each) {
        const double lo = std::ceil(std::min(a, b) / unit);
        const double hi = std::floor(std::max(a, b) / unit);
        if (!(hi - lo < 4096)) // a view the grid cannot place; its lines would not be apart
            return;
        for (double m = lo; m <= hi; ++m)
            each(static_cast<int64_t>(m));
    };
    double x0, y0, x1, y1;
    map.FromScreen(0, 0, x0, y0);
    map.FromScreen(width - 1, height - 1, x1, y1);

    const QFontMetrics metrics(font);
    // The numbers along each axis, kept inside the area when the axis is off it.
    const int textHeight = metrics.height();
    const int axisY = static_cast<int>(
        std::clamp<int64_t>(map.OriginY, 0, std::max(0, height - textHeight - 2)));
    const int axisX = static_cast<int>(std::clamp<int64_t>(map.OriginX, 0, width));
    const int below = axisY + 1 + metrics.ascent();

    multiples(x0, x1, [&](int64_t m) {
        int32_t sx;
        if (!map.ScreenX(step.Multiple(m), sx) || sx < 0 || sx >= width)
            return;
        line(QLine(sx, 0, sx, height - 1));
        const QString shown = m != 0 ? number(m) : QString();
        // A number cut at the area's edge would read as another.
        if (m != 0 && sx + 2 + metrics.horizontalAdvance(shown) <= width)
            text(QPoint(sx + 2, below), shown);
    });
    multiples(y0, y1, [&](int64_t m) {
        int32_t sy;
        if (!map.ScreenY(step.Multiple(m), sy) || sy < 0 || sy >= height)
            return;
        line(QLine(0, sy, width - 1, sy));
        if (m == 0)
            return;
        const QString shown = number(m);
        const int room = std::max(0, width - metrics.horizontalAdvance(shown));
        text(QPoint(std::clamp(axisX + 2, 0, room), sy - 2), shown);
    });
    if (map.OriginX >= 0 && map.OriginX < width && map.OriginY >= 0 && map.OriginY < height)
        text(QPoint(axisX + 2, below), QStringLiteral("0"));
}

QFont GridFont(const TGridStyle &style)
{
    QFont font = style.Font;
    // One colour a number, so that a redraw finds its pixels again.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void PaintGrid(QPainter &p, const TScreenMapping &map, const TGridStyle &style,
    const TGridColours &colours, int width, int height)
{
    const QFont font = GridFont(style);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    const QPen linePen(QColor::fromRgb(colours.Line), 0);
    const QPen numberPen(QColor::fromRgb(colours.Number), 0);
    // Lines first, so that the numbers lie over them.
    std::vector<std::pair<QPoint, QString>> numbers;
    p.setPen(linePen);
    LayOutGrid(
        map, font, width, height, [&](QLine l) { p.drawLine(l); },
        [&](QPoint at, const QString &t) { numbers.emplace_back(at, t); });
    p.setPen(numberPen);
    for (const auto &[at, t] : numbers)
        p.drawText(at, t);
    p.restore();
}

void DrawGrid(QImage &surface, const TScreenMapping &map, const TGridStyle &style,
    const TGridColours &colours, uint32_t background)
{
    if (!style.Shown || surface.isNull()
        || (surface.format() != QImage::Format_RGB32 && surface.format() != QImage::Format_ARGB32))
        return;
    const int width = surface.width();
    const int height = surface.height();
    // The grid is painted on a layer of its own, then only where the surface is background.
    QImage layer(width, height, QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        PaintGrid(p, map, style, colours, width, height);
    }
    const uint32_t back = Opaque(background);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(surface.scanLine(y));
        const auto *over = reinterpret_cast<const uint32_t *>(layer.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if ((over[x] >> 24) == 0xFF && (row[x] | 0xFF000000u) == back)
                row[x] = over[x];
        }
    }
}
