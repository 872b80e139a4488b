#include "image_view.h"

#include "layout_scale.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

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

QPoint ImageView::SurfacePixel(QPoint logical, qreal devicePixelRatio)
{
    // Floored, not rounded: a logical pixel covers the device pixels from its corner on.
    return { static_cast<int>(std::floor(logical.x() * devicePixelRatio)),
        static_cast<int>(std::floor(logical.y() * devicePixelRatio)) };
}

bool ImageView::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !m_pixelText)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString text = m_pixelText(SurfacePixel(help->pos(), surface().devicePixelRatio()));
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, this);
    return true;
}
