/*
 * Paints one clipped segment straight into a QImage, first reducing the image to a bare canvas of
 * 32-bit pixels; an image that cannot be so reduced is skipped without an error.
 */
#include "raster.h"

#include "raster_walk.h"

#include <QImage>

#include <cstdint>

using raster_internal::Canvas;
using raster_internal::canvasOf;
using raster_internal::opaque;
using raster_internal::walk;

namespace raster_internal {

bool canvasOf(QImage &image, Canvas<uint32_t> &c)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        return false;
    }
    if (image.width() <= 0 || image.height() <= 0)
        return false;
    // bits() detaches a shared image, so it comes after the checks: a refused image is never
    // copied.
    uchar *bits = image.bits();
    if (!bits)
        return false;
    c.pixels = reinterpret_cast<uint32_t *>(bits);
    c.stride = image.bytesPerLine() / 4;
    c.width = image.width();
    c.height = image.height();
    return true;
}

} // namespace raster_internal

void DrawSegment(QImage &image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb)
{
    Canvas<uint32_t> c;
    if (canvasOf(image, c))
        walk(c, x0, y0, x1, y1, opaque(rgb));
}
