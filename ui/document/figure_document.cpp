#include "figure_document.h"

#include "figure_document_job.h"
#include "job.h"
#include "local_path.h"
#include "screen_rounding.h"
#include "view_scale.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <iterator>

namespace {

// Where the rebuild puts the origin along a bar of the range 0 .. maximum.
int32_t CentreOf(int maximum)
{
    return maximum / 2;
}

// The view at place, the bars reaching over the area and as far as the origin.
TView PlacedView(TView view, const TViewPlace &place, QSize area)
{
    view.ScalePower = place.Power;
    view.OriginX = place.OriginX;
    view.OriginY = place.OriginY;
    view.MinX = std::min(0, place.OriginX);
    view.MaxX = std::max(area.width(), place.OriginX);
    view.MinY = std::min(0, place.OriginY);
    view.MaxY = std::max(area.height(), place.OriginY);
    return view;
}

TStepResult Cancelled()
{
    TStepResult result;
    result.End = TStepEnd::Cancelled;
    return result;
}

} // namespace

TFigureDocument::TFigureDocument(
    QImage &surface, std::uint64_t historyBytes, TDrawColours colours, QFont gridFont)
    : m_surface(surface)
    , m_history(historyBytes)
{
    m_engine.Colours = colours;
    m_engine.Grid.Font = std::move(gridFont);
    m_state.Product = ExtIdentityMatrix();
}

TStepResult TFigureDocument::rebuild(const TRealPix &snapshot, QString opened, TJob &job,
    bool clear, std::optional<TShownFigure> projected)
{
    // A cancel leaves everything as it was; once a bar's move has been taken, by putting back
    // the state and the picture from before it.
    std::optional<TWindowState> before;
    QImage picture;
    const auto cancelled = [&] {
        if (before)
            restore(*before, picture);
        return Cancelled();
    };
    TWindowState next = m_state;
    next.Points = snapshot;
    next.Snapshot = snapshot;
    next.Product = ExtIdentityMatrix();
    next.Transformed = false;
    next.OpenedPath = std::move(opened);
    // Each bar is laid out as a user's move would set it, the vertical one first: a position
    // that changes, as the range shrinks and as it is centred, draws the figure there as the
    // bar's own move does. A failure there ends the rebuild, what it laid out staying.
    const QSize area = m_surface.size();
    for (const bool horizontal : { false, true }) {
        TView &v = next.View;
        int32_t &origin = horizontal ? v.OriginX : v.OriginY;
        const int32_t length = horizontal ? area.width() : area.height();
        (horizontal ? v.MinX : v.MinY) = 0;
        (horizontal ? v.MaxX : v.MaxY) = length;
        for (const int32_t position : { std::clamp(origin, 0, length), CentreOf(length) }) {
            if (position == origin)
                continue;
            origin = position;
            if (!before) {
                before = m_state;
                picture = m_surface.copy();
            }
            TStepResult moved = runStep(
                next, std::nullopt, job, clear, false, std::exchange(projected, std::nullopt));
            if (moved.End == TStepEnd::Cancelled)
                return cancelled();
            if (moved.Failure) {
                record(TStepKind::Rebuild);
                return moved;
            }
        }
    }
    next.ListRow = 0;
    TStepResult result
        = runStep(std::move(next), TStepKind::Rebuild, job, true, false, std::move(projected));
    if (result.End == TStepEnd::Cancelled)
        return cancelled();
    result.ListRefilled = true;
    return result;
}

void TFigureDocument::restore(const TWindowState &state, QImage &picture)
{
    m_state = state;
    m_engine.AssignPoints(state.Points);
    PutView(m_engine, state.View, state.Matrix);
    m_surface.swap(picture);
}

TStepResult TFigureDocument::runStep(TWindowState next, std::optional<TStepKind> kind, TJob &job,
    bool clear, bool transform, std::optional<TShownFigure> projected)
{
    // A trail drawn at the old scale would lie under a grid and a tooltip of the new one.
    clear = clear || next.View.ScalePower != m_state.View.ScalePower;
    TFigureDocumentJob part(m_engine, m_surface, next, std::move(projected));
    if (!(transform ? part.transform(job, clear) : part.draw(job, clear)))
        return Cancelled();
    if (transform)
        next.Points = part.points();
    // The step is the state's as drawn, recorded before a failed draw is told.
    TStepResult result;
    result.End = TStepEnd::Shown;
    result.Failure = part.take(m_surface);
    m_state = std::move(next);
    if (kind)
        record(*kind);
    return result;
}

void TFigureDocument::record(TStepKind kind) noexcept
{
    try {
        m_history.record(kind, m_state);
    } catch (...) {
        // The history has emptied itself; the command itself has done its work.
    }
}

TStepResult TFigureDocument::start(TJob &job)
{
    return rebuild(TRealPix(), QString(), job, true);
}

TStepResult TFigureDocument::reset(TJob &job, bool clear)
{
    return rebuild(m_state.Snapshot, m_state.OpenedPath, job, clear);
}

TRealPix TFigureDocument::keptForReset(TRealPix figure) const
{
    const TWindowState *shown = m_history.current();
    const TRealPix none;
    const TRealPix *kept[]
        = { &m_state.Snapshot, shown ? &shown->Snapshot : &none, shown ? &shown->Points : &none };
    // A buffer held already wins without a look at the points; each other one is compared once.
    for (const TRealPix *k : kept) {
        if (k->SharesWith(figure))
            return *k;
    }
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        const bool seen = std::any_of(
            kept, kept + i, [&](const TRealPix *before) { return before->SharesWith(*kept[i]); });
        if (!seen && HoldSameBits(*kept[i], figure))
            return *kept[i];
    }
    return figure;
}

TStepResult TFigureDocument::open(const std::optional<QString> &path, TJob &job,
    const QString &drawLabel, bool clear, const LoadReport &reported)
{
    if (!path)
        return rebuild(keptForReset(m_state.Points), m_state.OpenedPath, job, clear);

    // Read at the origin and scale the rebuild gives the figure, so that its screen points come
    // projected with it, on the reading threads.
    const QSize area = m_surface.size();
    T2DGraphProgesor read;
    read.OriginX = CentreOf(area.width());
    read.OriginY = CentreOf(area.height());
    read.ScalePower = m_state.View.ScalePower;
    // The figure is read beside the one shown, which must survive a cancel: a re-open's peak
    // memory holds both. The load keeps the arrays held for the next transform only where they
    // have its figure's sizes (the same file again: pages touched already), and frees the rest
    // before it sizes its own. Those no figure of this file is likely to fill go here, before
    // the job, which a small file must end at once: a point line takes 4 bytes at least.
    const auto fileBytes = static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(*path).size()));
    FigureBlocks::KeepAtMost(static_cast<std::size_t>(
        std::min<std::uint64_t>(fileBytes, SIZE_MAX / 8) / 4 * sizeof(TRealPoint) + 4096));
    TLoadWatch watch;
    watch.Reported = reported;
    std::optional<TLoadOutcome> outcome;
    const std::filesystem::path file = LocalPath(*path);
    if (!job.run(
            watch.Cancel, [&] { outcome = read.LoadAndProject(file, watch); },
            [&] { return TJob::BarValue(watch.Bytes.load(std::memory_order_relaxed), fileBytes); })
        || !outcome)
        return Cancelled();
    job.setLabel(drawLabel);

    TShownFigure loaded = read.TakeShown();
    // The snapshot holds the points read, bit for bit, if not their buffer: their projection is
    // its own.
    loaded.Points = keptForReset(std::move(loaded.Points));
    if (loaded.Projected.Figure != 0)
        loaded.Projected.Figure = loaded.Points.Stamp();
    const TRealPix snapshot = loaded.Points;
    TStepResult result = rebuild(snapshot, *path, job, clear, std::move(loaded));
    result.Loaded = outcome;
    return result;
}

TStepResult TFigureDocument::transform(const TMatrix3 &m, TJob &job, bool clear)
{
    TWindowState next = m_state;
    next.Matrix = m;
    next.Product = MultiplyMatrix(m_state.Product, m);
    next.Transformed = true;
    try {
        return runStep(std::move(next), TStepKind::Figure, job, clear, true);
    } catch (...) {
        // A transform that overflows changes no point, only the latest matrix.
        m_state.Matrix = m;
        m_engine.Matrix = m;
        throw;
    }
}

TStepResult TFigureDocument::moveOrigin(bool horizontal, int32_t value, TJob &job, bool clear)
{
    TWindowState next = m_state;
    (horizontal ? next.View.OriginX : next.View.OriginY) = value;
    return runStep(
        std::move(next), horizontal ? TStepKind::OriginBar1 : TStepKind::OriginBar2, job, clear);
}

TStepResult TFigureDocument::showView(
    const TViewPlace &place, TStepKind kind, TJob &job, bool clear)
{
    const TView &view = m_state.View;
    if (place == TViewPlace { view.ScalePower, view.OriginX, view.OriginY })
        return {};
    TWindowState next = m_state;
    next.View = PlacedView(view, place, m_surface.size());
    return runStep(std::move(next), kind, job, clear);
}

TStepResult TFigureDocument::zoomAt(QPoint pixel, int steps, TJob &job, bool clear)
{
    const TView &view = m_state.View;
    const int32_t from = view.ScalePower;
    const int32_t to
        = std::clamp<int64_t>(int64_t { from } + steps, -kMaxScalePower, kMaxScalePower);
    // Each scale's origin from the one shown, so that the pixel's point stays on it exactly; a
    // zoom out only brings the origin nearer the pixel, so only a zoom in stops short.
    TViewPlace place { from, view.OriginX, view.OriginY };
    bool limited = false;
    for (int32_t k = from; k != to;) {
        k += to > from ? 1 : -1;
        const std::optional<int32_t> x = ZoomedOrigin(view.OriginX, pixel.x(), k - from);
        const std::optional<int32_t> y = ZoomedOrigin(view.OriginY, pixel.y(), k - from);
        if (!x || !y) {
            limited = true;
            break;
        }
        place = { k, *x, *y };
    }
    TStepResult result = showView(place, TStepKind::View, job, clear);
    if (limited)
        result.Limit = TViewLimit::Origin;
    else if (int64_t { from } + steps != to)
        result.Limit = TViewLimit::Scale;
    return result;
}

TStepResult TFigureDocument::actualSize(TJob &job, bool clear)
{
    const QSize area = m_surface.size();
    return showView(
        { 0, CentreOf(area.width()), CentreOf(area.height()) }, TStepKind::View, job, clear);
}

TStepResult TFigureDocument::fit(QSize visible, TJob &job, bool clear)
{
    const std::optional<TViewPlace> place
        = FitView(m_state.Points.Box(), visible.width(), visible.height());
    if (!place) {
        TStepResult refused;
        refused.Limit = TViewLimit::Origin;
        return refused;
    }
    return showView(*place, TStepKind::View, job, clear);
}

void TFigureDocument::beginDrag()
{
    m_dragFrom = QPoint(m_state.View.OriginX, m_state.View.OriginY);
}

TStepResult TFigureDocument::dragTo(QPoint total, TJob &job, bool clear)
{
    if (!m_dragFrom)
        return {};
    const int64_t x = int64_t { m_dragFrom->x() } + total.x();
    const int64_t y = int64_t { m_dragFrom->y() } + total.y();
    const auto held = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    TStepResult result
        = showView({ m_state.View.ScalePower, held(x), held(y) }, TStepKind::Drag, job, clear);
    if (!HoldsOrigin(x) || !HoldsOrigin(y))
        result.Limit = TViewLimit::Origin;
    return result;
}

TStepResult TFigureDocument::showGrid(bool on, TJob &job, bool clear)
{
    TWindowState next = m_state;
    next.View.Grid = on;
    return runStep(std::move(next), std::nullopt, job, clear);
}

TStepResult TFigureDocument::undo(TJob &job, bool clear)
{
    return m_history.canUndo() ? stepHistory(m_history.index() - 1, job, clear) : TStepResult {};
}

TStepResult TFigureDocument::redo(TJob &job, bool clear)
{
    return m_history.canRedo() ? stepHistory(m_history.index() + 1, job, clear) : TStepResult {};
}

TStepResult TFigureDocument::goToStep(std::size_t index, TJob &job, bool clear)
{
    if (!m_history.current() || index == m_history.index())
        return {};
    return stepHistory(index, job, clear);
}

TStepResult TFigureDocument::stepHistory(std::size_t index, TJob &job, bool clear)
{
    const std::size_t from = m_history.index();
    const TWindowState *to = m_history.jumpTo(index);
    if (!to)
        return {};
    // Until the state is in place, a failure or a cancel puts the history back as it was.
    auto stay = qScopeGuard([&] { m_history.jumpTo(from); });
    TWindowState next = *to;
    // The grid and the file opened are no part of a step; the list starts again.
    next.View.Grid = m_state.View.Grid;
    next.OpenedPath = m_state.OpenedPath;
    next.ListRow = 0;
    TStepResult result = runStep(std::move(next), std::nullopt, job, clear);
    if (result.End == TStepEnd::Shown) {
        stay.dismiss();
        result.ListRefilled = true;
    }
    return result;
}

std::optional<QPoint> TFigureDocument::chooseListed(int row)
{
    m_state.ListRow = row;
    const TRealPix &points = m_state.Points;
    TScreenPoint at;
    if (row >= 0 && static_cast<std::size_t>(row) < points.size()
        && m_engine.Mapping().ToScreen(points[std::size_t(row)].X, points[std::size_t(row)].Y, at))
        return QPoint(at.X, at.Y);
    return std::nullopt;
}
