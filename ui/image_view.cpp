#include "image_view.h"

#include "layout_scale.h"

#include <QPainter>

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage &ImageView::surface()
{
    if (m_surface.isNull()) {
        const qreal ratio = devicePixelRatioF();
        m_surface = QImage(DeviceSize(size(), ratio), QImage::Format_RGB32);
        m_surface.setDevicePixelRatio(ratio);
        m_surface.fill(palette().color(QPalette::Button));
    }
    return m_surface;
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // With the surface's own ratio the painter maps it one to one onto device pixels.
    p.drawImage(0, 0, surface());
}
