#pragma once

#include <QFont>

class QString;

// Window managers cut a title that does not fit between the frame's buttons; a window is made
// at least this wide to show its title whole.

// The font title bars use, as far as the application knows it: the platform's title font, else
// the window font.
QFont TitleFont();

// Room on the title bar for what is not the title: the icon and up to four buttons, and a margin
// each side of the text.
int FrameButtonsWidth();

// The frame width a window needs for title to show whole.
int WholeTitleWidth(const QString &title);
