#pragma once

#include "load_outcome.h"
#include "save_failure.h"

#include <QString>

#include <exception>

// The window's words for what the engine reports: one sentence a kind, in messages.cpp's
// tables.

// After a load that did not read the whole figure. fileName is shown as given. Empty for a
// complete load, which is not told.
QString LoadMessage(const TLoadOutcome &outcome, const QString &fileName);

// The quoted text of a file as the box shows it: decoded as the locale's text, characters
// that do not print replaced, and cut to kQuotedChars with an ellipsis when longer (or when the
// engine kept only its start).
constexpr int kQuotedChars = 60;
QString QuotedText(const TLoadOutcome &outcome);

// A file as the user is told of it: its name, or the whole path when that has no name part.
QString ShownFileName(const QString &path);

// A number of points with the word in its form: «1 точка», «3 точки», «5 точек».
QString PointsText(qint64 n);

// A save or an export that did not happen, with its full stop.
QString SaveMessage(const TSaveFailure &failure);

// What the error box says for an error: a failed save in the words above, any other error's own
// message; with its full stop.
QString ErrorMessage(const std::exception &error);
