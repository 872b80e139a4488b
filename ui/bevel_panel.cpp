#include "bevel_panel.h"

#include <QPainter>

BevelPanel::BevelPanel(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void BevelPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const int r = width() - 1;
    const int b = height() - 1;
    // Each bevel: one colour on its top and left edges, the other on its bottom and right.
    auto bevel = [&](int inset, const QColor &topLeft, const QColor &bottomRight) {
        p.setPen(topLeft);
        p.drawLine(inset, inset, r - inset, inset);
        p.drawLine(inset, inset, inset, b - inset);
        p.setPen(bottomRight);
        p.drawLine(inset, b - inset, r - inset, b - inset);
        p.drawLine(r - inset, inset, r - inset, b - inset);
    };
    bevel(0, shadow, light); // lowered outer
    bevel(1, light, shadow); // raised inner
}
