#include "figure_document_job.h"

#include "errors.h"
#include "job.h"

#include <atomic>

void PutView(T2DGraphProgesor &engine, const TView &view, const TMatrix3 &matrix)
{
    engine.OriginX = view.OriginX;
    engine.OriginY = view.OriginY;
    engine.ScalePower = view.ScalePower;
    engine.Grid.Shown = view.Grid;
    engine.Matrix = matrix;
}

TFigureDocumentJob::TFigureDocumentJob(T2DGraphProgesor &shown, const QImage &surface,
    const TWindowState &next, std::optional<TShownFigure> projected)
    : m_shown(shown)
    , m_view(next.View)
    , m_matrix(next.Matrix)
    , m_before(shown.TakeShown())
    , m_picture(surface.copy())
{
    m_work.Colours = shown.Colours;
    m_work.Grid = shown.Grid;
    PutView(m_work, m_view, m_matrix);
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
    PutView(m_shown, m_view, m_matrix);
    surface.swap(m_picture);
    return m_failure;
}
