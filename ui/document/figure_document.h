#pragma once

#include "document_state.h"
#include "graph_processor.h"
#include "history.h"
#include "load_outcome.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class TJob;
struct TViewPlace;

// Where a view command was held back, wholly or in part: at an origin beyond the 32 bits the view
// holds, or at the end of its scales.
enum class TViewLimit { None, Origin, Scale };

// How a command's step ended: its state drawn and made the document's, left as it was by a
// cancel, or not needed (the view asked for is the one shown).
enum class TStepEnd { Shown, Cancelled, Unchanged };

// What a command leaves for the window to show. A failure that changes nothing (a bad number, an
// overflow) is thrown instead.
struct TStepResult
{
    TStepEnd End = TStepEnd::Unchanged;
    // The draw's failure: the state was taken all the same, and the surface keeps what the draw
    // painted before it, as the user is to see.
    std::exception_ptr Failure;
    // The point list shows the reset figure anew, from its first row.
    bool ListRefilled = false;
    // The open command's: how the file was read.
    std::optional<TLoadOutcome> Loaded;
    // A view command's: what held it back.
    TViewLimit Limit = TViewLimit::None;
};

// The work the window shows, without the window: the figure as it stands and as opened, the
// matrices, the view, the point list's place and the file opened (one TWindowState), the history
// of those states, and the picture on the surface handed in. Each command computes its next state
// and hands it to the one step runner, which draws it under the command's job and, once the
// drawing is complete, makes it the state and records the step; a cancel leaves it all as it was.
class TFigureDocument
{
public:
    // What the load tells at each of its checks; tests hold a load with it.
    using LoadReport = std::function<void(const TLoadWatch &)>;

    // surface is the drawing area's, which outlives the document. The history keeps at most
    // historyBytes of figures.
    TFigureDocument(QImage &surface, std::uint64_t historyBytes, TDrawColours colours = {},
        QFont gridFont = {});

    const TWindowState &state() const { return m_state; }
    // The figure as drawn and the mapping of the view.
    const T2DGraphProgesor &engine() const { return m_engine; }
    THistory &history() { return m_history; }
    QImage &surface() { return m_surface; }

    // The part of the surface the window's bars leave in sight, which the grid's numbers keep to.
    void setVisibleArea(QSize visible) { m_engine.Grid.Visible = visible; }

    // The next draw projects afresh, as after a change of the figure: the benchmarks time a
    // projection with each redraw.
    void forgetProjection() { m_engine.Projected = {}; }

    // Ends a run of moves of one bar, or of one drag, which is otherwise one step: the caller
    // ends it before any command but such a move, also before one whose fields fail to read.
    void breakRun() { m_history.breakRun(); }

    // The first state: the empty figure, the origin in the middle; the history's first step.
    TStepResult start(TJob &job);
    // The figure read from path (the local file) becomes the one «Сброс» brings back, the view
    // centred at the scale shown; with no path, the figure as it stands does. drawLabel is what
    // the job says once the file is read.
    TStepResult open(const std::optional<QString> &path, TJob &job, const QString &drawLabel,
        bool clear, const LoadReport &reported = {});
    TStepResult reset(TJob &job, bool clear);
    // The figure transformed by m and drawn. EOverflow, when a result would leave the range,
    // changes no point but the latest matrix.
    TStepResult transform(const TMatrix3 &m, TJob &job, bool clear);
    // The origin at value along one bar; a run of moves of one bar is one step.
    TStepResult moveOrigin(bool horizontal, int32_t value, TJob &job, bool clear);
    // The scale doubled steps times about a surface pixel, which keeps its world point: as many
    // of the steps as keep the origin one the view holds.
    TStepResult zoomAt(QPoint pixel, int steps, TJob &job, bool clear);
    // One pixel a unit, the origin where the rebuild puts it.
    TStepResult actualSize(TJob &job, bool clear);
    // The largest scale showing the whole figure in visible pixels of the surface, centred,
    // whose origin the view holds; nothing when none does.
    TStepResult fit(QSize visible, TJob &job, bool clear);
    // A drag: the origin follows the total surface pixels from where it began, and stops at the
    // edge of what the view holds; one drag is one step.
    void beginDrag();
    TStepResult dragTo(QPoint total, TJob &job, bool clear);
    // The grid shown or hidden: no step, the grid is no part of what undo brings back.
    TStepResult showGrid(bool on, TJob &job, bool clear);
    // The state before the latest step, or after the step undone last.
    TStepResult undo(TJob &job, bool clear);
    TStepResult redo(TJob &job, bool clear);
    // The state at index of the history, in one step of the runner: as that many undos or
    // redos would leave the figure and the history, which can undo and redo from there.
    TStepResult goToStep(std::size_t index, TJob &job, bool clear);

    // The surface pixel of the point at row of the point list, as the figure stands now; none
    // for a row out of the figure or a point off the mapping. The row is the list's place.
    std::optional<QPoint> chooseListed(int row);

private:
    // The one step runner: next drawn under job (the figure made by next's matrix from the one
    // shown when transform, else drawn as next has it, or as projected gives it), then made the
    // state and, with a kind, recorded. A change of scale draws on a blank surface whatever
    // clear says: a trail is of one scale.
    TStepResult runStep(TWindowState next, std::optional<TStepKind> kind, TJob &job, bool clear,
        bool transform = false, std::optional<TShownFigure> projected = std::nullopt);
    // A view command's next state: nothing to draw when it is the view shown.
    TStepResult showView(const TViewPlace &place, TStepKind kind, TJob &job, bool clear);
    TStepResult stepHistory(std::size_t index, TJob &job, bool clear);
    // The view rebuild: snapshot becomes the figure and the one «Сброс» brings back, the product
    // starts again, the bars are laid out and centred (their moves drawn as a user's, with
    // clear), the list starts from its first row, and the figure is drawn clearing. One step,
    // however it ends; a cancel puts everything back.
    TStepResult rebuild(const TRealPix &snapshot, QString opened, TJob &job, bool clear,
        std::optional<TShownFigure> projected = std::nullopt);
    // The state and the picture put back, the engine showing the state's figure.
    void restore(const TWindowState &state, QImage &picture);
    // The figure for «Сброс»: a buffer the document or its history holds already with the same
    // bits wins, so that the same file opened again is held once.
    TRealPix keptForReset(TRealPix figure) const;
    void record(TStepKind kind) noexcept;

    QImage &m_surface;
    T2DGraphProgesor m_engine;
    TWindowState m_state;
    THistory m_history;
    std::optional<QPoint> m_dragFrom; // the origin where the drag under way began
};
