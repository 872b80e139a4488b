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

// A text's pixels: [Left, Right) x [Top, Bottom).
struct TBox
{
    int64_t Left, Top, Right, Bottom;
};

// At least gap pixels between them, across or up.
bool Spaced(const TBox &a, const TBox &b, int64_t gap)
{
    return std::max(b.Left - a.Right, a.Left - b.Right) >= gap
        || std::max(b.Top - a.Bottom, a.Top - b.Bottom) >= gap;
}

// A number of the grid: its text, where the text starts on its baseline and the pixels it
// covers.
struct TNumber
{
    QString Text;
    QPoint At;
    TBox Box;
};

// The numbers' font measured: a text's box is its advance over the font's height, and its ink
// besides, which may reach past them.
struct TTextBoxes
{
    explicit TTextBoxes(const QFont &font)
        : Metrics(font)
        , Ascent(Metrics.ascent())
        , Height(Metrics.ascent() + Metrics.descent())
        , Gap(std::max(1, Metrics.horizontalAdvance(QLatin1Char('0'))))
    { }
    TBox Box(QPoint at, const QString &text) const
    {
        const QRect ink = Metrics.boundingRect(text).translated(at);
        const int64_t left = std::min(at.x(), ink.left());
        const int64_t top = std::min(at.y() - Ascent, ink.top());
        return { left, top,
            std::max<int64_t>(int64_t { at.x() } + Metrics.horizontalAdvance(text),
                int64_t { ink.left() } + ink.width()),
            std::max<int64_t>(
                int64_t { at.y() } - Ascent + Height, int64_t { ink.top() } + ink.height()) };
    }
    // The number, when all of it lies in seen.
    void Keep(std::vector<TNumber> &to, const TBox &seen, QPoint at, QString text) const
    {
        const TBox box = Box(at, text);
        if (box.Left >= seen.Left && box.Top >= seen.Top && box.Right <= seen.Right
            && box.Bottom <= seen.Bottom)
            to.push_back({ std::move(text), at, box });
    }

    QFontMetrics Metrics;
    int Ascent, Height, Gap;
};

// The next step of the 1, 2, 5 series.
TGridStep Coarser(TGridStep s)
{
    if (s.Digit == 5)
        return { 1, s.Exponent + 1 };
    return { s.Digit == 1 ? 2 : 5, s.Exponent };
}

// The lines under numbers every numbered world units: those of step where a whole number of them
// makes one of numbered, else numbered's own (5 of 2 in one decade is not whole).
TGridStep LinesUnder(TGridStep numbered, TGridStep step)
{
    int64_t units = numbered.Digit;
    for (int e = step.Exponent; e < numbered.Exponent; ++e)
        units *= 10;
    return units % step.Digit == 0 ? step : numbered;
}

// The multiples m of step between the world values a and b (either first).
template <typename Each>
void Multiples(TGridStep step, double a, double b, Each &&each)
{
    const double unit = step.Value();
    const double lo = std::ceil(std::min(a, b) / unit);
    const double hi = std::floor(std::max(a, b) / unit);
    if (!(hi - lo < 4096)) // a view the grid cannot place; its lines would not be apart
        return;
    for (double m = lo; m <= hi; ++m)
        each(static_cast<int64_t>(m));
}

// An axis's numbers at the multiples of the fewest world units, of the 1, 2, 5 series from step
// up, for which neighbours stand gap apart: numbers that touched would read as one. at lays out
// the numbers of a step in their lines' order. The step is given back too.
template <typename Layout>
std::pair<std::vector<TNumber>, TGridStep> Spread(const Layout &at, TGridStep step, int gap)
{
    // Far sooner than this the numbers are a whole area apart, and so one at most.
    for (int tries = 0; tries < 64; ++tries, step = Coarser(step)) {
        std::vector<TNumber> numbers = at(step);
        if (std::adjacent_find(numbers.begin(), numbers.end(),
                [&](const TNumber &a, const TNumber &b) { return !Spaced(a.Box, b.Box, gap); })
            == numbers.end())
            return { std::move(numbers), step };
    }
    return { {}, step };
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

void LayOutGrid(const TScreenMapping &map, const QFont &font, int width, int height, QSize visible,
    const std::function<void(QLine)> &line,
    const std::function<void(QPoint, const QString &)> &text)
{
    const TGridStep step = GridStepFor(map.Scale);
    double x0, y0, x1, y1;
    map.FromScreen(0, 0, x0, y0);
    map.FromScreen(width - 1, height - 1, x1, y1);

    const TTextBoxes boxes(font);
    const TBox seen { 0, 0, visible.isValid() ? std::clamp(visible.width(), 0, width) : width,
        visible.isValid() ? std::clamp(visible.height(), 0, height) : height };
    const char d = DecimalSeparator();
    const auto shown = [d](double v) { return QString::fromStdString(FloatToShortestText(v, d)); };
    // The X numbers run below the X axis, right of their lines; the Y numbers above theirs, right
    // of the Y axis; each axis's at the visible part's edge when the axis is off it. Each is
    // placed by the mapping, as a point at its value would be.
    const int64_t axisY
        = std::clamp<int64_t>(map.OriginY, 0, std::max<int64_t>(0, seen.Bottom - boxes.Height - 2));
    const int below = static_cast<int>(axisY) + 1 + boxes.Ascent;
    const auto across = [&](TGridStep every) {
        std::vector<TNumber> numbers;
        Multiples(every, x0, x1, [&](int64_t m) {
            const double x = every.Multiple(m);
            int32_t sx;
            if (map.ScreenX(x, sx) && sx >= 0 && sx < seen.Right)
                boxes.Keep(numbers, seen, QPoint(sx + 2, below), shown(x));
        });
        return numbers;
    };
    const auto up = [&](TGridStep every) {
        std::vector<TNumber> numbers;
        Multiples(every, y0, y1, [&](int64_t m) {
            const double y = every.Multiple(m);
            int32_t sy;
            // The Y axis's zero is the X axis's.
            if (m == 0 || !map.ScreenY(y, sy) || sy < 0 || sy >= seen.Bottom)
                return;
            QString t = shown(y);
            const TBox from0 = boxes.Box({}, t);
            const int64_t left = std::clamp<int64_t>(
                map.OriginX + 2, -from0.Left, std::max(-from0.Left, seen.Right - from0.Right));
            boxes.Keep(numbers, seen, QPoint(static_cast<int>(left), sy - 2), std::move(t));
        });
        return numbers;
    };
    const auto [xNumbers, xStep] = Spread(across, step, boxes.Gap);
    const auto [yNumbers, yStep] = Spread(up, step, boxes.Gap);

    const TGridStep columns = LinesUnder(xStep, step);
    Multiples(columns, x0, x1, [&](int64_t m) {
        int32_t sx;
        if (map.ScreenX(columns.Multiple(m), sx) && sx >= 0 && sx < width)
            line(QLine(sx, 0, sx, height - 1));
    });
    const TGridStep rows = LinesUnder(yStep, step);
    Multiples(rows, y0, y1, [&](int64_t m) {
        int32_t sy;
        if (map.ScreenY(rows.Multiple(m), sy) && sy >= 0 && sy < height)
            line(QLine(0, sy, width - 1, sy));
    });
    for (const TNumber &n : xNumbers)
        text(n.At, n.Text);
    // Where the two meet, the X numbers stay: they hold the origin's.
    for (const TNumber &n : yNumbers) {
        if (std::all_of(xNumbers.begin(), xNumbers.end(),
                [&](const TNumber &o) { return Spaced(n.Box, o.Box, boxes.Gap); }))
            text(n.At, n.Text);
    }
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
        map, font, width, height, style.Visible, [&](QLine l) { p.drawLine(l); },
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
