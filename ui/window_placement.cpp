#include "window_placement.h"

#include <QLayout>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QRect PulledInto(const QRect &available, QRect frame)
{
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
    return frame;
}

// How much of [ownerFirst, ownerLast] a span of length from first covers.
int Covered(int first, int length, int ownerFirst, int ownerLast)
{
    return std::max(0, std::min(first + length - 1, ownerLast) - std::max(first, ownerFirst) + 1);
}

// The one of two starts of a span that covers less of the owner's; the second on a tie.
int LessCovering(int a, int b, int length, int ownerFirst, int ownerLast)
{
    return Covered(a, length, ownerFirst, ownerLast) < Covered(b, length, ownerFirst, ownerLast)
        ? a
        : b;
}

QMargins FrameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return { inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
        frame.bottom() - inner.bottom() };
}

// What a placement was made for; a show with the same inputs keeps the window where it is.
constexpr char kPlacedFor[] = "placedFor";

} // namespace

TPlacement PlaceBeside(const QRect &available, const QRect &owner, const QSize &frame)
{
    // A frame larger than the screen keeps its top left corner, and so its title, on it.
    if (frame.width() > available.width() || frame.height() > available.height())
        return { QRect(available.topLeft(), frame), false };
    const QRect spots[] = {
        QRect(QPoint(owner.right() + 1 + kPlacementGap, owner.top()), frame),
        QRect(QPoint(owner.left() - kPlacementGap - frame.width(), owner.top()), frame),
        QRect(QPoint(owner.left(), owner.bottom() + 1 + kPlacementGap), frame),
        QRect(QPoint(owner.left(), owner.top() - kPlacementGap - frame.height()), frame),
    };
    for (const QRect &spot : spots) {
        const QRect pulled = PulledInto(available, spot);
        if (!pulled.intersects(owner))
            return { pulled, true };
    }
    // The part covered is a width times a height, each least at one end of the screen: the
    // least covering spot is a corner.
    const int x = LessCovering(available.left(), available.right() + 1 - frame.width(),
        frame.width(), owner.left(), owner.right());
    const int y = LessCovering(available.top(), available.bottom() + 1 - frame.height(),
        frame.height(), owner.top(), owner.bottom());
    return { QRect(QPoint(x, y), frame), false };
}

void PlaceBesideOwner(QWidget *window)
{
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen *screen = owner ? owner->screen() : nullptr;
    if (!screen)
        return;
    if (QLayout *layout = window->layout())
        layout->activate();
    const QRect ownerFrame = owner->frameGeometry();
    const QRect available = screen->availableGeometry();
    const QVariantList inputs { ownerFrame, available, window->size() };
    if (window->property(kPlacedFor).toList() == inputs)
        return;
    window->setProperty(kPlacedFor, inputs);

    // Until the window has been shown its own frame is not known; the owner's, made by the same
    // window manager, stands in for it.
    QMargins margins = FrameMargins(window);
    if (margins.isNull())
        margins = FrameMargins(owner);
    const TPlacement placement
        = PlaceBeside(available, ownerFrame, window->size().grownBy(margins));

    const Qt::WindowType type = placement.Clear ? Qt::Tool : Qt::Window;
    if (window->windowType() != type)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | type);
    if (!placement.Clear) {
        // Not kept above the owner: a window of the owner's is, on most systems.
        window->winId();
        if (QWindow *handle = window->windowHandle())
            handle->setTransientParent(nullptr);
    }
    // The inside, not move(): before its first show the window has no frame yet, and some window
    // managers then put its inside where the frame was asked for.
    window->setGeometry(
        QRect(placement.Frame.topLeft() + QPoint(margins.left(), margins.top()), window->size()));
}
