#pragma once

#include <QRect>
#include <QSize>

#include <cstddef>
#include <optional>
#include <span>

class QWidget;

// Where a window that belongs to another goes: beside its owner, covering none of it.
// All rectangles are frames (decorations included) in global coordinates.
struct TPlacement
{
    QRect Frame;
    // It covers none of the owner. Otherwise no spot on the screen is clear of it, and the frame
    // is the one on the screen that covers least of the owner.
    bool Clear;
};

// Frames are this far apart.
constexpr int kPlacementGap = 8;

// To the right of the owner, else to its left (both level with its top), else below it, else
// above it (both level with its left edge): the first of them that, pulled along the owner's edge
// into the screen's available area, covers none of the owner.
TPlacement PlaceBeside(const QRect &available, const QRect &owner, const QSize &frame);

// A window that can show its content in several arrangements, frames[i] each, in order of
// preference: on the first of PlaceBeside's sides where one is clear of the owner, whole, the
// first such arrangement. Failing that, the room
// clear of the owner on its right, left, below or above, the first that shows at least half of
// an arrangement (the one it shows most of), the frame cut to the room and the rest scrolled to,
// with scrollBar pixels for the scroll bar a cut adds. Failing that too, the last arrangement
// where PlaceBeside puts it, covering some of the owner (cut to the screen if larger).
struct TFittedPlacement
{
    QRect Frame;
    bool Clear;
    std::size_t Arrangement;
};
TFittedPlacement PlaceFitting(
    const QRect &available, const QRect &owner, std::span<const QSize> frames, int scrollBar);

// Places window, a top-level child of its owner, by PlaceFitting on the owner's screen, given the
// size of its inside in each arrangement: a tool window kept above the owner where it covers none
// of it, else a window of its own the owner can be raised over. Done again only when the owner,
// its screen or the arrangements' sizes have changed since the last time, so that a window the
// user moved stays where they put it; then nothing, else the arrangement chosen.
std::optional<std::size_t> PlaceBesideOwner(
    QWidget *window, std::span<const QSize> insides, int scrollBar);
