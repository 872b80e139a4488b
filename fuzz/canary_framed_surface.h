#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// The drawing area's 425 x 415 surface inside a frame of canary pixels: rows above and below,
// and columns on both sides of every scan line. A pixel written outside the image lands on a
// canary, where the check finds it even when it stays inside the buffer.
class TCanaryFramedSurface
{
public:
    static constexpr int kWidth = 425;
    static constexpr int kHeight = 415;

    TCanaryFramedSurface();
    TCanaryFramedSurface(const TCanaryFramedSurface &) = delete;
    TCanaryFramedSurface &operator=(const TCanaryFramedSurface &) = delete;

    QImage &Image() { return Surface; }
    // The image still draws into our buffer, keeps its size, and no canary has changed.
    bool CanariesIntact() const;

private:
    static constexpr int kPad = 16; // canary pixels left and right of each scan line
    static constexpr int kRows = 4; // canary rows above and below
    static constexpr int kStride = kPad + kWidth + kPad;
    static constexpr uint32_t kCanary = 0x5A3C96A5; // no colour the engine draws

    std::vector<uint32_t> Buffer;
    uchar *const First; // pixel (0, 0)
    QImage Surface;
};
