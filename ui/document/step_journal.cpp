#include "step_journal.h"

TStepJournal JournalOf(const THistory &history)
{
    TStepJournal journal;
    if (!history.current())
        return journal;
    const std::size_t shown = history.index();
    // The oldest state stands for the open when the history no longer holds it.
    std::size_t first = shown;
    while (first > 0 && history.kindAt(first) != TStepKind::Rebuild)
        --first;
    journal.States.push_back(first);
    for (std::size_t i = first + 1; i < history.size() && history.kindAt(i) != TStepKind::Rebuild;
         ++i) {
        if (history.kindAt(i) != TStepKind::Figure)
            continue;
        if (i <= shown)
            journal.Marked = journal.States.size();
        journal.States.push_back(i);
    }
    return journal;
}
