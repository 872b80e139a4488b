/*
 * Keeps whole window states in a deque within a byte budget, m_index marking the one shown. The
 * running total m_bytes charges a state just for figures its predecessor lacks, so states leave at
 * the ends, where at most one neighbour's charge changes. Recording first drops the redoable
 * states, then frees old ones until the new state fits. Undo and redo just move the index through
 * jumpTo.
 */
#include "history.h"

#include <utility>

namespace {

std::uint64_t FigureBytes(const TRealPix &p)
{
    return p.size() * sizeof(TRealPoint);
}

} // namespace

THistory::THistory(std::uint64_t budget)
    : m_budget(budget)
{ }

std::uint64_t THistory::newBytes(const TWindowState &s, const TWindowState *before)
{
    const auto held = [before](const TRealPix &p) {
        return p.empty()
            || (before && (p.SharesWith(before->Points) || p.SharesWith(before->Snapshot)));
    };
    std::uint64_t bytes = kStateBytes;
    if (!held(s.Points))
        bytes += FigureBytes(s.Points);
    // One buffer serving as both Points and Snapshot is charged once.
    if (!s.Snapshot.SharesWith(s.Points) && !held(s.Snapshot))
        bytes += FigureBytes(s.Snapshot);
    return bytes;
}

void THistory::dropOldest()
{
    m_bytes -= newBytes(m_states[0].State, nullptr);
    // The second state loses its predecessor and takes over the charge for figures they shared: if
    // both hold one 100-byte figure, the total falls by kStateBytes alone.
    if (m_states.size() > 1)
        m_bytes += newBytes(m_states[1].State, nullptr)
            - newBytes(m_states[1].State, &m_states[0].State);
    m_states.pop_front();
    if (m_index > 0)
        --m_index;
}

void THistory::dropNewest()
{
    const std::size_t last = m_states.size() - 1;
    m_bytes -= newBytes(m_states[last].State, last ? &m_states[last - 1].State : nullptr);
    m_states.pop_back();
    // When the state shown is the one dropped, the index falls back to its predecessor.
    if (m_index >= m_states.size() && m_index > 0)
        --m_index;
}

void THistory::clear()
{
    m_states.clear();
    m_index = 0;
    m_bytes = 0;
}

void THistory::trim()
{
    // The state shown stays: the oldest go first, then what could have been redone.
    while (m_states.size() > 1 && m_bytes > m_budget) {
        if (m_index > 0)
            dropOldest();
        else
            dropNewest();
    }
    if (m_bytes > m_budget)
        clear();
}

void THistory::setBudget(std::uint64_t budget)
{
    m_budget = budget;
    trim();
    changed();
}

const TWindowState *THistory::current() const
{
    return m_states.empty() ? nullptr : &m_states[m_index].State;
}

void THistory::record(TStepKind kind, const TWindowState &state)
{
    const bool barMove
        = kind == TStepKind::OriginBar1 || kind == TStepKind::OriginBar2 || kind == TStepKind::Drag;
    const bool merge = m_run && barMove && kind == m_runKind && m_index + 1 == m_states.size();
    while (m_states.size() > m_index + 1)
        dropNewest();
    // The run's previous state gives way to the new one, so undo skips the moves in between.
    if (merge && !m_states.empty())
        dropNewest();
    m_run = false;

    // The oldest steps go until the new state fits after the one before it; one that does not
    // fit even alone leaves no history at all.
    while (m_states.size() > 1 && m_bytes + newBytes(state, current()) > m_budget)
        dropOldest();
    if (!m_states.empty() && m_bytes + newBytes(state, current()) > m_budget)
        clear();
    // Computed afresh, since after a clear there is no predecessor and the state pays for its own
    // figures in full.
    const std::uint64_t bytes = newBytes(state, current());
    if (bytes > m_budget) {
        changed();
        return;
    }
    try {
        m_states.push_back({ state, kind });
    } catch (...) {
        clear();
        changed();
        throw;
    }
    m_bytes += bytes;
    m_index = m_states.size() - 1;
    m_run = barMove;
    m_runKind = kind;
    changed();
}

const TWindowState *THistory::undo()
{
    return canUndo() ? jumpTo(m_index - 1) : nullptr;
}

const TWindowState *THistory::redo()
{
    return canRedo() ? jumpTo(m_index + 1) : nullptr;
}

const TWindowState *THistory::jumpTo(std::size_t index)
{
    if (index >= m_states.size())
        return nullptr;
    m_index = index;
    // Otherwise a bar move following a redo to the last step could replace that step.
    m_run = false;
    changed();
    return &m_states[m_index].State;
}

void THistory::changed()
{
    if (m_onChange)
        m_onChange();
}
