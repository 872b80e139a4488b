#pragma once

#include "graph_processor.h"
#include "matrix.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

// Everything a step may change, whole. Figures are shared, read-only, between the states that
// hold the same bits, so that a step costs only the buffers it made new.
struct TWindowState
{
    std::shared_ptr<const TRealPix> Points; // the engine's figure; Count is its length
    std::shared_ptr<const TRealPix> Snapshot; // what «Сброс» brings back
    TMatrix3 Matrix {};
    TExtMatrix3 Product {};
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int Bar1 = 0;
    int Bar2 = 0;
};

// What a step may have changed, so that the buffers it kept need not be compared.
enum class TStepKind {
    OriginBar1, // only the origin and the horizontal bar
    OriginBar2, // only the origin and the vertical bar
    Figure, // the figure and the matrices; the snapshot kept
    Rebuild, // anything: the open command and the reset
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

    // The most the states may hold, figures counted once however many states share them. The
    // oldest steps go first; a state that does not fit with the one before it leaves no steps,
    // and one that does not fit alone leaves no history at all. Setting it trims at once.
    void setBudget(std::uint64_t budget);
    std::uint64_t budget() const { return m_budget; }
    std::uint64_t bytes() const { return m_bytes; }

    // Records state after a step of the given kind; what could have been redone is dropped.
    // A move of the same bar right after the last one, with nothing in between, replaces that
    // step instead, so that a run of moves undoes at once. The snapshot, never null, is kept as
    // the caller's own buffer, never copied; points are copied only when their bits are new, and
    // are the snapshot's buffer when pointsAreSnapshot says they hold its bits (the caller's
    // promise, which spares comparing them). Throws what a copy throws (std::bad_alloc), and then
    // holds no history.
    void record(TStepKind kind, const TRealPix &points,
        const std::shared_ptr<const TRealPix> &snapshot, const TMatrix3 &matrix,
        const TExtMatrix3 &product, int32_t originX, int32_t originY, int bar1, int bar2,
        bool pointsAreSnapshot = false);
    // Any command but a bar's move ends a run of moves.
    void breakRun() { m_run = false; }

    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index + 1 < m_states.size(); }
    // The state to show instead of the current one; null when there is none. The one shown
    // before stays in the history: comparing the two pointers of each figure tells the caller
    // which figures it must copy.
    const TWindowState *undo();
    const TWindowState *redo();
    // The state the window shows now; null when there is no history.
    const TWindowState *current() const;
    std::size_t steps() const { return m_states.empty() ? 0 : m_states.size() - 1; }

    // Called after every change of canUndo or canRedo (or of anything else).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    // Bytes of s's figures that the state before it does not hold, and its own.
    static std::uint64_t newBytes(const TWindowState &s, const TWindowState *before);
    void dropOldest();
    void dropNewest();
    void clear();
    void trim();
    void changed();

    std::deque<TWindowState> m_states;
    std::size_t m_index = 0;
    std::uint64_t m_budget;
    std::uint64_t m_bytes = 0;
    bool m_run = false;
    TStepKind m_runKind = TStepKind::Rebuild;
    std::function<void()> m_onChange;
};
