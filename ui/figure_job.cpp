#include "figure_job.h"

#include "errors.h"
#include "watched_job.h"

namespace {

// What a part may change and the shown engine takes back from it, besides the arrays.
void CopyView(T2DGraphProgesor &to, const T2DGraphProgesor &from)
{
    to.Count = from.Count;
    to.OriginX = from.OriginX;
    to.OriginY = from.OriginY;
    to.ScalePower = from.ScalePower;
    to.Matrix = from.Matrix;
}

} // namespace

FigureJob::FigureJob(T2DGraphProgesor &shown, const QImage &surface)
    : m_shown(shown)
    , m_picture(surface.copy())
    , m_lentSize(shown.ScreenPoints.size())
{
    m_work.Points = shown.Points;
    CopyView(m_work, shown);
    m_work.Colours = shown.Colours;
    m_work.Grid = shown.Grid;
    m_work.ScreenPoints.swap(m_shown.ScreenPoints);
    // The lent screen points may be written before they come back: what they hold is known
    // only to the work.
    m_work.Projected = std::exchange(m_shown.Projected, TProjectionStamp {});
}

FigureJob::~FigureJob()
{
    if (m_taken)
        return;
    m_shown.ScreenPoints.swap(m_work.ScreenPoints);
    // Free points, but as many as the figure has.
    m_shown.ScreenPoints.resize(m_lentSize);
}

bool FigureJob::draw(WatchedJob &job, bool clear)
{
    std::atomic<bool> stop { false };
    return job.run(stop, [&] {
        try {
            m_work.Draw(m_picture, clear, &stop);
        } catch (...) {
            m_failure = std::current_exception();
        }
    });
}

bool FigureJob::transform(
    WatchedJob &job, bool clear, const std::function<void(T2DGraphProgesor &)> &apply)
{
    // The work counts no points of its own, so apply only sets its matrix; the new figure is
    // made out of place, never in the shown one.
    m_work.Points = TRealPix();
    m_work.Count = 0;
    std::atomic<bool> stop { false };
    return job.run(stop, [&] {
        apply(m_work);
        try {
            m_work.ApplyMatrixAndDraw(m_shown.Points, m_shown.Count, m_picture, clear, &stop);
        } catch (const EInvalidOp &) {
            m_failure = std::current_exception(); // the projection's, once the points are made
        }
    });
}

void FigureJob::take() noexcept
{
    m_taken = true;
    m_shown.Points = std::move(m_work.Points);
    m_shown.ScreenPoints.swap(m_work.ScreenPoints);
    m_shown.Projected = m_work.Projected;
    CopyView(m_shown, m_work);
}

void FigureJob::show(QImage &surface)
{
    surface.swap(m_picture);
    if (m_failure)
        std::rethrow_exception(m_failure);
}
