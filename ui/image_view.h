#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// The drawing area: owns the retained surface the engine draws on and shows it at its top-left
// corner, unscaled. The surface keeps its pixels between draws.
//
// The surface has the area's size in device pixels, so that on a screen with a device pixel
// ratio above 1 one world unit is still one pixel on the screen and the figure stays sharp.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);

    // Created on first use with the widget's size in device pixels; it keeps that size and
    // ratio for the life of the window.
    QImage &surface();

    // The tooltip's text for a pixel of the surface; an empty text shows none. The area knows
    // nothing of what its pixels mean, its owner does.
    using PixelText = std::function<QString(QPoint pixel)>;
    void setPixelToolTip(PixelText text) { m_pixelText = std::move(text); }

    // The surface pixel under a point of the widget: its device pixel, counted from 0.
    static QPoint SurfacePixel(QPointF logical, qreal devicePixelRatio);

    // A drag with the left button: began once at the press, then moved with the surface pixels
    // from the press to the mouse, at each move. The area shows an open hand, a closed one while
    // dragging.
    struct DragHandlers
    {
        std::function<void()> began;
        std::function<void(QPoint total)> moved;
    };
    void setDragHandlers(DragHandlers handlers) { m_drag = std::move(handlers); }
    // The wheel turned with Ctrl held: whole notches (positive away from the user) over a
    // surface pixel. Without Ctrl the wheel goes on to the window as before.
    using WheelZoom = std::function<void(QPoint pixel, int notches)>;
    void setWheelZoom(WheelZoom zoom) { m_wheelZoom = std::move(zoom); }

    // A ring around a surface pixel, over the surface but no part of it; none for nothing.
    void setMark(std::optional<QPoint> pixel);
    const std::optional<QPoint> &mark() const { return m_mark; }
    // The ring's colour: apart from the figure's and the axes' white.
    static QColor MarkColour(QRgb figure);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QImage m_surface;
    PixelText m_pixelText;
    DragHandlers m_drag;
    WheelZoom m_wheelZoom;
    std::optional<QPoint> m_mark;
    std::optional<QPoint> m_pressedAt; // the surface pixel of the drag's press
    int m_wheelAngle = 0; // eighths of a degree short of a notch
};
