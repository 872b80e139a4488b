#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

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
    static QPoint SurfacePixel(QPoint logical, qreal devicePixelRatio);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_surface;
    PixelText m_pixelText;
};
