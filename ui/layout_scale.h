#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// How the window's layout, made for a 96-dpi display, grows on a display of another logical
// density: the font by the ratio of the density to 96, then every position and size by the
// ratio of that font's text height to the 13 pixels the layout was made for.
//
// This works in Qt's logical pixels. Qt's device pixel ratio (the screen's scale,
// QT_SCALE_FACTOR) comes on top of it, applied by Qt to the whole window; Qt 6 reports the
// logical density with that ratio already taken out (96 on a 2x screen), so the two multiply
// and neither is counted twice: device pixels per layout pixel = ratio * text height / 13.
class LayoutScale
{
public:
    static constexpr int referenceTextHeight = 13;
    static constexpr int referenceFontPixels = 11;

    LayoutScale() = default; // the layout as made: 96 dpi

    // Gives font its pixel size for a display of the given logical density and measures it.
    // At 96 dpi the layout stays exactly as made, whatever the font's own height.
    static LayoutScale forDensity(qreal dotsPerInch, QFont &font);

    int textHeight() const { return m_textHeight; }
    bool isIdentity() const { return m_textHeight == referenceTextHeight; }

    int operator()(int v) const;
    QSize operator()(QSize s) const { return { (*this)(s.width()), (*this)(s.height()) }; }
    QRect operator()(const QRect &r) const
    {
        return { (*this)(r.x()), (*this)(r.y()), (*this)(r.width()), (*this)(r.height()) };
    }

private:
    explicit LayoutScale(int textHeight)
        : m_textHeight(textHeight)
    { }

    int m_textHeight = referenceTextHeight;
};

// The size in device pixels of an area of the given logical size, rounded as Qt rounds it.
QSize DeviceSize(QSize logical, qreal devicePixelRatio);
