/*
 * Works out the font size and the factor by which a 96-dpi layout grows, and applies that factor
 * to single lengths.
 */
#include "layout_scale.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

LayoutScale LayoutScale::forDensity(qreal dotsPerInch, QFont &font)
{
    // At 144 dpi, 11 * 144 / 96 = 16.5 rounds to 17 pixels; the clamp below keeps the size
    // positive, as setPixelSize requires.
    const long pixels = std::lround(referenceFontPixels * dotsPerInch / 96.0);
    font.setPixelSize(static_cast<int>(std::clamp(pixels, 1L, 1000L)));
    if (std::lround(dotsPerInch) == 96)
        return {};
    return LayoutScale(std::max(1, QFontMetrics(font).height()));
}

int LayoutScale::operator()(int v) const
{
    // Rounded half away from zero, as the layout's own integer scaling does.
    return static_cast<int>(
        std::lround(static_cast<double>(v) * m_textHeight / referenceTextHeight));
}

QSize DeviceSize(QSize logical, qreal devicePixelRatio)
{
    return (QSizeF(logical) * devicePixelRatio).toSize();
}
