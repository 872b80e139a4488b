#pragma once

#include "document_state.h"
#include "graph_processor.h"

#include <QImage>

#include <exception>
#include <optional>

class TJob;

// The engine draws at a state's view and grid, with its latest matrix.
void PutView(T2DGraphProgesor &engine, const TView &view, const TMatrix3 &matrix);

// One drawn part of a document's step: an engine of its own draws the next state into a copy of
// the surface, off the caller's thread as a part of a TJob, and the shown engine takes what it
// made only once it is complete, so that a cancel leaves everything as it was. The shown
// engine's screen points are lent to the work meanwhile: nothing reads them but a draw, which
// projects afresh unless they come back taken, so they are free after a cancel or a failure.
class TFigureDocumentJob
{
public:
    // The work shows next: its figure (or, given, that figure already projected
    // at next's view, as a load makes it), view and matrix, in the shown engine's colours and grid
    // font.
    TFigureDocumentJob(T2DGraphProgesor &shown, const QImage &surface, const TWindowState &next,
        std::optional<TShownFigure> projected = std::nullopt);
    ~TFigureDocumentJob();
    TFigureDocumentJob(const TFigureDocumentJob &) = delete;
    TFigureDocumentJob &operator=(const TFigureDocumentJob &) = delete;

    // The work drawn as a part of job; false when the user cancelled. A failed draw is kept for
    // take(), since the surface keeps what it painted before the error is told.
    bool draw(TJob &job, bool clear);
    // The shown figure transformed by next's matrix and drawn, in one pass; false when the user
    // cancelled. A failure of the transform itself (EOverflow, no memory for the new figure) is
    // thrown, the shown figure unchanged.
    bool transform(TJob &job, bool clear);

    // The figure the work shows: next's, or the transform's.
    const TRealPix &points() const { return m_work.Points; }
    // The shown engine takes the work's figure, screen points and view, and the surface the
    // picture; then the draw's failure, if any.
    std::exception_ptr take(QImage &surface) noexcept;

private:
    T2DGraphProgesor &m_shown;
    const TView m_view; // next's, which the shown engine takes with the work
    const TMatrix3 m_matrix;
    T2DGraphProgesor m_work;
    TShownFigure m_before; // the shown engine's, taken out until the work is taken or dropped
    QImage m_picture;
    std::exception_ptr m_failure;
    bool m_lent = false; // the work holds the shown screen points
    bool m_taken = false;
};
