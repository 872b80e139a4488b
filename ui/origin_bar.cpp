/*
 * Filters an origin bar's key presses: a key that actionOf maps to a slider action is carried out
 * through triggerAction and goes no further, and any other key is left to the bar.
 */
#include "origin_bar.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace {

QAbstractSlider::SliderAction actionOf(int key)
{
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_PageDown:
        return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_PageUp:
        return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_Home:
        return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End:
        return QAbstractSlider::SliderToMaximum;
    default:
        return QAbstractSlider::SliderNoAction;
    }
}

} // namespace

OriginBarKeys::OriginBarKeys(QScrollBar *bar)
    : QObject(bar)
    , m_bar(bar)
{ }

void OriginBarKeys::install(QScrollBar *bar)
{
    // The bar is the filter's parent, so m_bar stays valid while the filter can be called.
    bar->installEventFilter(new OriginBarKeys(bar));
}

bool OriginBarKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_bar || event->type() != QEvent::KeyPress)
        return false;
    const auto action = actionOf(static_cast<QKeyEvent *>(event)->key());
    if (action == QAbstractSlider::SliderNoAction)
        return false;
    m_bar->triggerAction(action);
    // Taken here, or the bar's own key handling would act on it as well.
    return true;
}
