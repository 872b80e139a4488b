#pragma once

#include <QRect>
#include <QSize>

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

// Places window, a top-level child of its owner, by PlaceBeside on the owner's screen: a tool
// window kept above the owner where it covers none of it, else a window of its own the owner can
// be raised over. Done again only when the owner, its screen or the window's size has changed
// since the last time, so that a window the user moved stays where they put it.
void PlaceBesideOwner(QWidget *window);
