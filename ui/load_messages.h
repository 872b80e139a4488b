#pragma once

#include "load_outcome.h"

#include <QString>

// What the window tells the user after a load that did not read the whole figure: one
// sentence a kind of outcome, in load_messages.cpp's table. fileName is shown as given.
// Empty for a complete load, which is not told.
QString LoadMessage(const TLoadOutcome &outcome, const QString &fileName);

// The quoted text of a file as the box shows it: decoded as the locale's text, characters
// that do not print replaced, and cut to kQuotedChars with an ellipsis when longer (or when the
// engine kept only its start).
constexpr int kQuotedChars = 60;
QString QuotedText(const TLoadOutcome &outcome);
