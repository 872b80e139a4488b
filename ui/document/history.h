#pragma once

#include "document_state.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

// What a step changed; a run of moves of one bar, or of one drag, is one step.
enum class TStepKind {
    OriginBar1, // only the origin and the horizontal bar
    OriginBar2, // only the origin and the vertical bar
    Figure, // the figure and the matrices
    Rebuild, // anything: the open command and the reset
    Drag, // only the origin and both bars, by a drag on the drawing area
    View, // the scale, the origin and both bars
};

// The window's undo history: the state before the first step it keeps and the state after
// each step, and which of them the window shows.
//
// Not QUndoStack: its limit counts commands and cannot be changed once commands are pushed,
// while ours is a number of bytes (a step may hold a copy of ten million points or nothing),
// and undo here is a whole state put back, not a command's inverse worked out.
class THistory
{
public:
    // Bytes a state costs besides its figures.
    static constexpr std::size_t kStateBytes = sizeof(TWindowState);

    explicit THistory(std::uint64_t budget);

    // The most the states may hold, figures counted once however many states share them (a
    // figure the window holds too is counted all the same: the history keeps it alive). The
    // oldest steps go first; a state that does not fit with the one before it leaves no steps,
    // and one that does not fit alone leaves no history at all. Setting it trims at once.
    void setBudget(std::uint64_t budget);
    std::uint64_t budget() const { return m_budget; }
    std::uint64_t bytes() const { return m_bytes; }

    // Records state after a step of the given kind; what could have been redone is dropped.
    // A move of the same bar right after the last one, with nothing in between, replaces that
    // step instead, so that a run of moves undoes at once. The figures are shared with the
    // caller, never copied. Throws only std::bad_alloc for the state itself, and then holds no
    // history.
    void record(TStepKind kind, const TWindowState &state);
    // Any command but a bar's move ends a run of moves.
    void breakRun() { m_run = false; }

    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index + 1 < m_states.size(); }
    // The state to show instead of the current one; null when there is none. The one shown
    // before stays in the history.
    const TWindowState *undo();
    const TWindowState *redo();
    // The state at index to show instead of the current one, as that many undos or redos would
    // leave the history; null when there is none.
    const TWindowState *jumpTo(std::size_t index);
    // The state the window shows now; null when there is no history.
    const TWindowState *current() const;
    std::size_t steps() const { return m_states.empty() ? 0 : m_states.size() - 1; }

    // The states held, the oldest first, and the one shown: read in place, never copied.
    std::size_t size() const { return m_states.size(); }
    std::size_t index() const { return m_index; }
    const TWindowState &at(std::size_t index) const { return m_states[index].State; }
    // The kind of the step that left the state at index; the oldest state's step may be gone.
    TStepKind kindAt(std::size_t index) const { return m_states[index].Kind; }

    // Called after every change of canUndo or canRedo (or of anything else).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    // Bytes of s's figures that the state before it does not hold, and its own: what s adds
    // to the history after before.
    static std::uint64_t newBytes(const TWindowState &s, const TWindowState *before);
    void dropOldest();
    void dropNewest();
    void clear();
    void trim();
    void changed();

    struct TRecorded
    {
        TWindowState State;
        TStepKind Kind;
    };

    std::deque<TRecorded> m_states;
    std::size_t m_index = 0;
    std::uint64_t m_budget;
    std::uint64_t m_bytes = 0;
    bool m_run = false;
    TStepKind m_runKind = TStepKind::Rebuild;
    std::function<void()> m_onChange;
};
