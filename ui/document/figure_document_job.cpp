#include "figure_document_job.h"

#include "errors.h"
#include "job.h"

#include <atomic>

namespace {

// What the work takes of a state, and the shown engine back from the work, besides the arrays.
void CopyView(T2DGraphProgesor &to, const T2DGraphProgesor &from)
{
    to.OriginX = from.OriginX;
    to.OriginY = from.OriginY;
    to.ScalePower = from.ScalePower;
    to.Matrix = from.Matrix;
    to.Grid = from.Grid;
}

} // namespace

TFigureDocumentJob::TFigureDocumentJob(T2DGraphProgesor &shown, const QImage &surface,
    const TWindowState &next, std::optional<TShownFigure> projected)
    : m_shown(shown)
    , m_before(shown.TakeShown())
    , m_picture(surface.copy())
{
    m_work.Colours = shown.Colours;
    m_work.Grid = shown.Grid;
    m_work.Grid.Shown = next.View.Grid;
    m_work.OriginX = next.View.OriginX;
    m_work.OriginY = next.View.OriginY;
    m_work.ScalePower = next.View.ScalePower;
    m_work.Matrix = next.Matrix;
    if (projected) {
        m_work.Show(std::move(*projected));
        return;
    }
    // The lent screen points may be written before they come back: what they hold is known
    // only to the work.
    m_lent = true;
    m_work.Show({ next.Points, std::move(m_before.Screen), m_before.Projected });
    if (m_work.ScreenPoints.size() != next.Points.size())
        m_work.AssignPoints(next.Points);
}

TFigureDocumentJob::~TFigureDocumentJob()
{
    if (m_taken)
        return;
    // Free points, but as many as the figure has.
    TShownFigure back { std::move(m_before.Points), std::move(m_before.Screen),
        m_before.Projected };
    if (m_lent) {
        back.Screen = std::move(m_work.ScreenPoints);
        back.Projected = {};
    }
    back.Screen.resize(back.Points.size());
    m_shown.Show(std::move(back));
}

bool TFigureDocumentJob::draw(TJob &job, bool clear)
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

bool TFigureDocumentJob::transform(TJob &job, bool clear)
{
    // The new figure is made out of place, never in the shown one.
    m_work.Points = TRealPix();
    m_work.Count = 0;
    const auto count = static_cast<int32_t>(m_before.Points.size());
    std::atomic<bool> stop { false };
    return job.run(stop, [&] {
        try {
            m_work.ApplyMatrixAndDraw(m_before.Points, count, m_picture, clear, &stop);
        } catch (const EInvalidOp &) {
            m_failure = std::current_exception(); // the projection's, once the points are made
        }
    });
}

std::exception_ptr TFigureDocumentJob::take(QImage &surface) noexcept
{
    m_taken = true;
    m_shown.Show(m_work.TakeShown());
    CopyView(m_shown, m_work);
    surface.swap(m_picture);
    return m_failure;
}
