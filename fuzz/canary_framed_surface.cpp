/*
 * Fills one buffer with canaries, lays the image over its inner pixels, and later rereads every
 * pixel around the image for a change.
 */
#include "canary_framed_surface.h"

TCanaryFramedSurface::TCanaryFramedSurface()
    : Buffer(std::size_t(kStride) * (kRows + kHeight + kRows), kCanary)
    , First(reinterpret_cast<uchar *>(Buffer.data() + kRows * kStride + kPad))
    , Surface(First, kWidth, kHeight, kStride * 4, QImage::Format_RGB32)
{ }

bool TCanaryFramedSurface::CanariesIntact() const
{
    // A detached or replaced image would draw elsewhere and leave the canaries untouched, proving
    // nothing.
    if (Surface.constBits() != First || Surface.width() != kWidth || Surface.height() != kHeight)
        return false;
    for (int row = 0; row < kRows + kHeight + kRows; ++row) {
        const uint32_t *line = Buffer.data() + std::size_t(row) * kStride;
        const bool inside = row >= kRows && row < kRows + kHeight;
        for (int col = 0; col < kStride; ++col) {
            if (inside && col == kPad) {
                // Lands on the image's last column, 440; the loop's increment then reaches 441,
                // the first right-hand canary.
                col += kWidth - 1;
                continue;
            }
            if (line[col] != kCanary)
                return false;
        }
    }
    return true;
}
