#include "history.h"

#include "parallel_runs.h"

#include <utility>
#include <vector>

namespace {

std::uint64_t BufferBytes(const std::shared_ptr<const TRealPix> &p)
{
    return p ? p->size() * sizeof(TRealPoint) : 0;
}

bool SameFigure(const TRealPix &a, const TRealPix &b)
{
    return a.size() == b.size()
        && (a.data() == b.data() || SameBytesInRuns(a.data(), b.data(), a.size()));
}

// A buffer already kept that holds exactly the bits of figure, or null.
std::shared_ptr<const TRealPix> Kept(const TRealPix &figure,
    std::initializer_list<const std::shared_ptr<const TRealPix> *> candidates)
{
    for (const auto *c : candidates)
        if (*c && SameFigure(**c, figure))
            return *c;
    return nullptr;
}

// The deleter of the buffers the history copies itself. They are made as non-const vectors, so
// that one no one else holds any more may be filled again (OwnCopyFree).
struct TOwnCopy
{
    void operator()(const TRealPix *p) const { delete p; }
};

// A copy of figure, into room when room holds as many points (its pages are already the
// process's: no new ones to be zeroed and faulted in), else into a new buffer.
std::shared_ptr<const TRealPix> CopyOf(const TRealPix &figure, TRealPix &room)
{
    std::unique_ptr<TRealPix> copy;
    if (!room.empty() && room.size() == figure.size()) {
        CopyInRuns(figure.data(), figure.size(), room.data());
        copy = std::make_unique<TRealPix>(std::move(room));
    } else {
        copy = std::make_unique<TRealPix>(FigureCopy(figure));
    }
    return std::shared_ptr<const TRealPix>(copy.release(), TOwnCopy {});
}

// The points of a copy the history made itself that no one but buffer holds, taken out of it;
// empty for any other buffer.
TRealPix OwnCopyFree(std::shared_ptr<const TRealPix> &buffer)
{
    TRealPix points;
    if (buffer && buffer.use_count() == 1 && std::get_deleter<TOwnCopy>(buffer))
        points.swap(const_cast<TRealPix &>(*buffer)); // made non-const by CopyOf
    return points;
}

} // namespace

THistory::THistory(std::uint64_t budget)
    : m_budget(budget)
{ }

std::uint64_t THistory::newBytes(const TWindowState &s, const TWindowState *before)
{
    const auto held = [before](const std::shared_ptr<const TRealPix> &p) {
        return before && (p == before->Points || p == before->Snapshot);
    };
    std::uint64_t bytes = kStateBytes;
    if (!held(s.Points))
        bytes += BufferBytes(s.Points);
    if (s.Snapshot != s.Points && !held(s.Snapshot))
        bytes += BufferBytes(s.Snapshot);
    return bytes;
}

void THistory::dropOldest()
{
    m_bytes -= newBytes(m_states[0], nullptr);
    // The second state loses its predecessor and takes over the cost of the figures the two
    // shared; working that out needs the first state still in place.
    if (m_states.size() > 1)
        m_bytes += newBytes(m_states[1], nullptr) - newBytes(m_states[1], &m_states[0]);
    m_states.pop_front();
    if (m_index > 0)
        --m_index;
}

void THistory::dropNewest()
{
    const std::size_t last = m_states.size() - 1;
    m_bytes -= newBytes(m_states[last], last ? &m_states[last - 1] : nullptr);
    m_states.pop_back();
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
    return m_states.empty() ? nullptr : &m_states[m_index];
}

void THistory::record(TStepKind kind, const TRealPix &points,
    const std::shared_ptr<const TRealPix> &snapshot, const TMatrix3 &matrix,
    const TExtMatrix3 &product, int32_t originX, int32_t originY, int bar1, int bar2,
    bool pointsAreSnapshot)
{
    const bool barMove = kind == TStepKind::OriginBar1 || kind == TStepKind::OriginBar2;
    const bool merge = m_run && barMove && kind == m_runKind && m_index + 1 == m_states.size();
    // The figures of the states dropped here, held until the new state's copy is made: one of
    // them may take it.
    std::vector<std::shared_ptr<const TRealPix>> dropped;
    const auto drop = [&](bool oldest) {
        dropped.push_back((oldest ? m_states.front() : m_states.back()).Points);
        if (oldest)
            dropOldest();
        else
            dropNewest();
    };
    while (m_states.size() > m_index + 1)
        drop(false);
    if (merge && !m_states.empty())
        drop(false);
    m_run = false;

    TWindowState s;
    s.Matrix = matrix;
    s.Product = product;
    s.OriginX = originX;
    s.OriginY = originY;
    s.Bar1 = bar1;
    s.Bar2 = bar2;

    // Which figures are bits already kept: a bar's move keeps both, a transform the snapshot,
    // and the rebuild makes the figure a copy of the snapshot. The caller's snapshot is shared
    // as it is, never compared: it is the window's own, which takes a kept buffer of the same
    // bits instead of its own (TForm1::keepFigureForReset), so a copy would only add one.
    const TWindowState *before = current();
    std::shared_ptr<const TRealPix> none;
    const auto &beforePoints = before ? before->Points : none;
    const auto &beforeSnapshot = before ? before->Snapshot : none;
    if (before && barMove) {
        s.Points = before->Points;
        s.Snapshot = before->Snapshot;
    } else if (before && kind == TStepKind::Figure) {
        s.Points = Kept(points, { &beforePoints, &beforeSnapshot });
        s.Snapshot = before->Snapshot;
    } else {
        s.Snapshot = snapshot;
        s.Points = pointsAreSnapshot
            ? s.Snapshot
            : Kept(points, { &s.Snapshot, &beforePoints, &beforeSnapshot });
    }
    const bool pointsNew = !s.Points;

    // What the new state costs, before anything is copied: a figure that cannot fit is never
    // copied at all.
    const auto cost = [&](const TWindowState *prior) {
        const auto held = [prior](const std::shared_ptr<const TRealPix> &p) {
            return prior && p && (p == prior->Points || p == prior->Snapshot);
        };
        std::uint64_t bytes = kStateBytes;
        if (pointsNew || !held(s.Points))
            bytes += points.size() * sizeof(TRealPoint);
        if (s.Snapshot != s.Points && !held(s.Snapshot))
            bytes += BufferBytes(s.Snapshot);
        return bytes;
    };
    while (m_states.size() > 1 && m_bytes + cost(current()) > m_budget)
        drop(true);
    if (!m_states.empty() && m_bytes + cost(current()) > m_budget) {
        for (const TWindowState &gone : m_states)
            dropped.push_back(gone.Points);
        clear();
    }
    // A dropped copy of the same length is filled again; the rest are freed before the copy.
    TRealPix room;
    for (std::shared_ptr<const TRealPix> &buffer : dropped) {
        if (pointsNew && room.empty()) {
            room = OwnCopyFree(buffer);
            if (room.size() != points.size())
                TRealPix().swap(room);
        }
        buffer.reset();
    }
    const std::uint64_t bytes = cost(current());
    if (bytes > m_budget) {
        changed();
        return;
    }

    try {
        if (pointsNew)
            s.Points = CopyOf(points, room);
        m_states.push_back(std::move(s));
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
    if (!canUndo())
        return nullptr;
    --m_index;
    m_run = false;
    changed();
    return &m_states[m_index];
}

const TWindowState *THistory::redo()
{
    if (!canRedo())
        return nullptr;
    ++m_index;
    // Otherwise the next move of the same bar could replace the newest state just returned to.
    m_run = false;
    changed();
    return &m_states[m_index];
}

void THistory::changed()
{
    if (m_onChange)
        m_onChange();
}
