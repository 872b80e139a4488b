/*
 * Paints a retained image and turns mouse and tooltip events into calls of the handlers its owner
 * has set, with positions converted to pixels of that image. The image is made at the first call
 * of surface(), so the size and ratio the widget has at that moment are the ones used. A drag
 * lasts from press to release, as long as m_pressedAt is set. The mark is drawn at paint time and
 * leaves the image's pixels alone.
 */
#include "image_view.h"

#include "layout_scale.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
    // Qt then leaves the background unpainted, so paintEvent has to fill the whole widget itself,
    // also where the surface does not reach.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

QImage &ImageView::surface()
{
    if (m_surface.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // An area of 400 by 300 at ratio 1.5 gets 600 by 450 pixels.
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
    if (m_mark) {
        // Centred on the pixel's middle, in device pixels of the surface.
        const qreal ratio = surface().devicePixelRatio();
        // At ratio 2, pixel 10 has its middle at 10.5 / 2 = 5.25 logical units.
        const QPointF centre((m_mark->x() + 0.5) / ratio, (m_mark->y() + 0.5) / ratio);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(MarkColour(palette().color(QPalette::WindowText).rgb()), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 5.0, 5.0);
    }
}

void ImageView::setMark(std::optional<QPoint> pixel)
{
    if (pixel == m_mark)
        return;
    m_mark = pixel;
    update();
}

QColor ImageView::MarkColour(QRgb figure)
{
    // Red, unless the figure is drawn in something near it.
    const QColor red(0xD0, 0x10, 0x10);
    const QColor f = QColor::fromRgb(figure);
    return f.red() > 0x80 && f.green() < 0x60 && f.blue() < 0x60 ? QColor(0x10, 0x40, 0xD0) : red;
}

// At ratio 1.5 a coordinate of 10.6 gives 15.9 and so pixel 15.
QPoint ImageView::SurfacePixel(QPointF logical, qreal devicePixelRatio)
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

void ImageView::mousePressEvent(QMouseEvent *event)
{
    // Without a moved handler no drag starts, which is why mouseMoveEvent calls it without a
    // check.
    if (event->button() != Qt::LeftButton || !m_drag.moved) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = SurfacePixel(event->position(), surface().devicePixelRatio());
    setCursor(Qt::ClosedHandCursor);
    if (m_drag.began)
        m_drag.began();
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Measured from the press rather than from the last move, so that flooring errors do not add
    // up over a long drag.
    m_drag.moved(SurfacePixel(event->position(), surface().devicePixelRatio()) - *m_pressedAt);
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressedAt.reset();
    setCursor(Qt::OpenHandCursor);
}

void ImageView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || !m_wheelZoom) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    // A notch is 120 eighths of a degree; finer wheels add up to one.
    m_wheelAngle += event->angleDelta().y();
    // The division cuts toward zero, so both directions keep their remainder: three turns of 50
    // make 150, one notch with 30 left over, and -150 leaves -30.
    const int notches = m_wheelAngle / 120;
    if (notches == 0)
        return;
    m_wheelAngle -= notches * 120;
    m_wheelZoom(SurfacePixel(event->position(), surface().devicePixelRatio()), notches);
}
