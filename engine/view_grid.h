#pragma once

// The view's grid: lines at the multiples of a round world step, far enough apart on the surface
// to be told apart, and the axes' numbers at them. Drawn under the axes and the figure, in
// colours between the background's and the figure's, so that a redraw without clearing finds its
// own pixels and replaces them instead of stacking a grid on the last.

#include <QFont>

#include <QLine>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

class QImage;
class QPainter;
struct TScreenMapping; // screen_rounding.h

// Neighbouring lines are at least this many pixels apart.
inline constexpr double kGridMinPixels = 40;

// A step of d * 10^n world units, d being 1, 2 or 5.
struct TGridStep
{
    int Digit = 1;
    int Exponent = 0;
    // The world value of m steps, the nearest double to m * d * 10^n.
    double Multiple(int64_t m) const;
    double Value() const { return Multiple(1); }
};

// The smallest step whose lines lie at least kGridMinPixels apart at the scale.
TGridStep GridStepFor(double scale);

struct TGridStyle
{
    bool Shown = false;
    QFont Font; // the numbers'; the window's, smaller
    // The part of the area, from its top left corner, that the window's bars leave in sight, in
    // the surface's pixels: the numbers are drawn whole in it or not at all. Invalid (the
    // default): the whole area.
    QSize Visible;
};

// The grid's colours for a background and a figure colour (0xRRGGBB): the lines' nearer the
// background, the numbers' nearer the figure; neither is either of them, nor white.
struct TGridColours
{
    uint32_t Line;
    uint32_t Number;
};
TGridColours GridColoursFor(uint32_t background, uint32_t figure);

// Every pixel of the grid's colours back to the background: what an earlier grid left.
void EraseGrid(QImage &surface, const TGridColours &colours, uint32_t background);

// The grid and the numbers at the view's mapping, painted only where the surface shows the
// background, so that it lies under whatever is drawn there already.
void DrawGrid(QImage &surface, const TScreenMapping &map, const TGridStyle &style,
    const TGridColours &colours, uint32_t background);

// The grid's lines and numbers at the view's mapping over width x height pixels, for any
// painter: each line from pixel to pixel, each number with its text's baseline start. An axis's
// numbers are every step of GridStepFor, or of a larger 1, 2, 5 x 10^n, the smallest for which no
// two come closer than a digit's width; its lines keep the finer step where a whole number of them
// make one of the numbers' step, and follow the numbers where not (2 into 5). The numbers lie whole
// in the visible part (TGridStyle::Visible), at its edge when their axis is off it; a Y number that
// would come near an X number where the two axes meet is left out.
void LayOutGrid(const TScreenMapping &map, const QFont &font, int width, int height, QSize visible,
    const std::function<void(QLine)> &line,
    const std::function<void(QPoint, const QString &)> &text);
// The numbers' font: the style's, drawn in one colour.
QFont GridFont(const TGridStyle &style);
// The grid through a painter, over whatever it paints on.
void PaintGrid(QPainter &p, const TScreenMapping &map, const TGridStyle &style,
    const TGridColours &colours, int width, int height);
