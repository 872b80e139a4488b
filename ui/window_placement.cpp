#include "window_placement.h"

#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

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

// A room shows an arrangement when it shows at least this share of its area.
constexpr double kLeastShown = 0.5;

// What a room of size room shows of frame: cut to it, a cut in one direction adding a scroll bar
// across the other.
QSize Shown(const QSize &frame, const QSize &room, int scrollBar)
{
    QSize wanted = frame;
    for (int pass = 0; pass < 2; ++pass) {
        if (wanted.width() > room.width())
            wanted.setHeight(frame.height() + scrollBar);
        if (wanted.height() > room.height())
            wanted.setWidth(frame.width() + scrollBar);
    }
    return wanted.boundedTo(room);
}

double ShareShown(const QSize &frame, const QSize &shown)
{
    return double(std::min(shown.width(), frame.width())) * std::min(shown.height(), frame.height())
        / (double(frame.width()) * frame.height());
}

// Right of the owner, left, below, above; pulled into the screen.
constexpr int kSides = 4;
QRect Beside(const QRect &available, const QRect &owner, const QSize &frame, int side)
{
    const QPoint corners[kSides] = {
        { owner.right() + 1 + kPlacementGap, owner.top() },
        { owner.left() - kPlacementGap - frame.width(), owner.top() },
        { owner.left(), owner.bottom() + 1 + kPlacementGap },
        { owner.left(), owner.top() - kPlacementGap - frame.height() },
    };
    return PulledInto(available, QRect(corners[side], frame));
}

bool Fits(const QRect &available, const QSize &frame)
{
    return frame.width() <= available.width() && frame.height() <= available.height();
}

} // namespace

TPlacement PlaceBeside(const QRect &available, const QRect &owner, const QSize &frame)
{
    // A frame larger than the screen keeps its top left corner, and so its title, on it.
    if (!Fits(available, frame))
        return { QRect(available.topLeft(), frame), false };
    for (int side = 0; side < kSides; ++side) {
        const QRect pulled = Beside(available, owner, frame, side);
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

TFittedPlacement PlaceFitting(
    const QRect &available, const QRect &owner, std::span<const QSize> frames, int scrollBar)
{
    // The side comes first: a narrower arrangement on the right before a wider one below.
    for (int side = 0; side < kSides; ++side) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QRect frame = Beside(available, owner, frames[i], side);
            if (Fits(available, frames[i]) && !frame.intersects(owner))
                return { frame, true, i };
        }
    }
    // Each room with the spot PlaceBeside tries there, pulled into the room.
    const int g = kPlacementGap;
    const QRect rooms[] = {
        QRect(QPoint(owner.right() + 1 + g, available.top()), available.bottomRight()),
        QRect(available.topLeft(), QPoint(owner.left() - 1 - g, available.bottom())),
        QRect(QPoint(available.left(), owner.bottom() + 1 + g), available.bottomRight()),
        QRect(available.topLeft(), QPoint(available.right(), owner.top() - 1 - g)),
    };
    const QPoint spots[] = {
        { owner.right() + 1 + g, owner.top() },
        { available.left(), owner.top() }, // pulled right, up to the owner
        { owner.left(), owner.bottom() + 1 + g },
        { owner.left(), available.top() }, // pulled down, up to the owner
    };
    for (int r = 0; r < kSides; ++r) {
        const QRect room = rooms[r].intersected(available);
        if (room.isEmpty())
            continue;
        std::optional<std::size_t> best;
        double bestShare = kLeastShown;
        QSize bestShown;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QSize shown = Shown(frames[i], room.size(), scrollBar);
            const double share = ShareShown(frames[i], shown);
            if (share >= bestShare && (!best || share > bestShare)) {
                best = i;
                bestShare = share;
                bestShown = shown;
            }
        }
        if (!best)
            continue;
        QRect frame(spots[r], bestShown);
        if (r == 1)
            frame.moveRight(room.right());
        else if (r == 3)
            frame.moveBottom(room.bottom());
        return { PulledInto(room, frame), true, *best };
    }
    // Larger than the screen, it is cut to it as well: its corner stays on it, and it scrolls.
    const TPlacement covering = PlaceBeside(available, owner, frames.back());
    return { QRect(covering.Frame.topLeft(), Shown(frames.back(), available.size(), scrollBar)),
        covering.Clear, frames.size() - 1 };
}

std::optional<std::size_t> PlaceBesideOwner(
    QWidget *window, std::span<const QSize> insides, int scrollBar)
{
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen *screen = owner ? owner->screen() : nullptr;
    if (!screen || insides.empty())
        return std::nullopt;
    const QRect ownerFrame = owner->frameGeometry();
    const QRect available = screen->availableGeometry();
    QVariantList inputs { ownerFrame, available };
    for (const QSize &inside : insides)
        inputs << inside;
    if (window->property(kPlacedFor).toList() == inputs)
        return std::nullopt;
    window->setProperty(kPlacedFor, inputs);

    // Until the window has been shown its own frame is not known; the owner's, made by the same
    // window manager, stands in for it.
    QMargins margins = FrameMargins(window);
    if (margins.isNull())
        margins = FrameMargins(owner);
    std::vector<QSize> frames;
    for (const QSize &inside : insides)
        frames.push_back(inside.grownBy(margins));
    const TFittedPlacement placement = PlaceFitting(available, ownerFrame, frames, scrollBar);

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
    window->setGeometry(placement.Frame.marginsRemoved(margins));
    return placement.Arrangement;
}
