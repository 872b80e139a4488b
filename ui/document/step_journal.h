#pragma once

#include "history.h"

#include <cstddef>
#include <vector>

// The transforms the history holds since the figure it shows was opened or reset, read from
// its states in place: the state of the open (or the reset) first, then the state right after
// each transform, so that a view step after a transform is passed over as undo would reach it.
// Undone transforms up to the next open or reset stay, to be redone.
struct TStepJournal
{
    std::vector<std::size_t> States; // history indices, one a row; none without a history
    std::size_t Marked = 0; // the row of the state shown, or of the latest one before it
};

TStepJournal JournalOf(const THistory &history);
