#pragma once

#include "graph_processor.h"

#include <QImage>

#include <atomic>
#include <exception>
#include <functional>

class WatchedJob;

// One part of a long command: an engine of its own, sharing the figure of the engine shown,
// draws into a copy of the surface off the GUI thread (as a part of a WatchedJob), and the window
// takes what it made only once it is complete, so that a cancel leaves the window as it was. The
// shown engine's screen points are lent to the work meanwhile, with what is known of them
// (Projected): nothing reads them but a draw, which projects afresh unless the work hands them
// back taken, so they are free after a cancel or a failure.
class FigureJob
{
public:
    FigureJob(T2DGraphProgesor &shown, const QImage &surface);
    ~FigureJob();
    FigureJob(const FigureJob &) = delete;
    FigureJob &operator=(const FigureJob &) = delete;

    // What is drawn: the shown figure with the origin, scale and matrix of the shown engine, until
    // the caller changes them.
    T2DGraphProgesor &work() { return m_work; }

    // The work drawn as a part of job; false when the user cancelled. A failed draw is kept
    // for take(), since the surface keeps what it painted before the error is shown.
    bool draw(WatchedJob &job, bool clear);
    // The shown figure transformed by the matrix apply sets on the work (on no points of its
    // own) and drawn, in one pass; false when the user cancelled. A failure of the transform
    // itself (EOverflow, no memory for the new figure) is thrown, the shown figure unchanged.
    bool transform(
        WatchedJob &job, bool clear, const std::function<void(T2DGraphProgesor &)> &apply);
    // The shown engine takes the work's figure, count, origin, scale and matrix and the screen
    // points.
    void take() noexcept;
    // Then the surface takes the picture, and a failure of the draw is thrown.
    void show(QImage &surface);

private:
    T2DGraphProgesor &m_shown;
    T2DGraphProgesor m_work;
    QImage m_picture;
    std::exception_ptr m_failure;
    std::size_t m_lentSize;
    bool m_taken = false;
};
