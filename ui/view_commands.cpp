/*
 * Runs the view's commands: zoom, drag, fit, grid, and the mark of a listed point. Zoom, drag and
 * fit work out a TViewPlace and give it to showView(), which draws it through a FigureJob and only
 * then takes it over, moves the bars, changes the caption and records a step. The grid goes
 * through redrawView(), which records none. createViewMenu() has to run before
 * connectViewCommands(), which connects the actions it makes.
 */
#include "form1.h"

#include "figure_job.h"
#include "form1_commands.h"
#include "image_view.h"
#include "screen_rounding.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// «Масштаб 1:8» below one pixel a unit, «Масштаб 4:1» above.
QString ScaleCaption(int32_t power)
{
    // The power is an exponent of two, its sign telling which side of the ratio grows: 3 gives
    // 8:1, -3 gives 1:8 and 0 gives 1:1.
    const QString ratio = QString::number(qint64(1) << std::abs(power));
    return power >= 0 ? QStringLiteral("Масштаб %1:1").arg(ratio)
                      : QStringLiteral("Масштаб 1:%1").arg(ratio);
}

} // namespace

void TForm1::createViewMenu()
{
    ViewMenu->addSeparator();
    // The action is taken by reference to the pointer, so that the lambda fills the form's own
    // member.
    const auto add = [this](QAction *&action, const char *name, const QString &text,
                         const QList<QKeySequence> &keys) {
        action = ViewMenu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
    };
    // Ctrl and = as well, since on many keyboards plus needs Shift.
    add(ZoomInAction, "ZoomInAction", QStringLiteral("Увеличить"),
        { QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal) });
    add(ZoomOutAction, "ZoomOutAction", QStringLiteral("Уменьшить"),
        { QKeySequence(Qt::CTRL | Qt::Key_Minus) });
    add(ActualSizeAction, "ActualSizeAction", QStringLiteral("Масштаб 1:1"),
        { QKeySequence(Qt::CTRL | Qt::Key_0) });
    add(FitAction, "FitAction", QStringLiteral("Показать всю фигуру"),
        { QKeySequence(Qt::CTRL | Qt::Key_F) });
    add(GridAction, "GridAction", QStringLiteral("Сетка"), { QKeySequence(Qt::CTRL | Qt::Key_G) });
    GridAction->setCheckable(true);

    // Beside the menus, so that it moves and covers nothing of the window's layout.
    ScaleText = new QLabel(menuBar());
    ScaleText->setObjectName(QStringLiteral("ScaleText"));
    ScaleText->setContentsMargins(0, 0, m_scale(6), 0);
    ScaleText->setText(ScaleCaption(0));
    menuBar()->setCornerWidget(ScaleText, Qt::TopRightCorner);
}

void TForm1::connectViewCommands()
{
    const auto guarded = [this](QAction *action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { m_guard.run([this, handler] { (this->*handler)(); }); });
    };
    guarded(ZoomInAction, &TForm1::ZoomIn);
    guarded(ZoomOutAction, &TForm1::ZoomOut);
    guarded(ActualSizeAction, &TForm1::ActualSize);
    guarded(FitAction, &TForm1::FitFigure);
    // Unlike triggered, toggled also comes when code changes the check mark; redrawView() blocks
    // it for that reason.
    connect(GridAction, &QAction::toggled, this,
        [this](bool on) { m_guard.run([this, on] { showGrid(on); }); });
    // Activated comes from the user's choice only, also when the same row is chosen again, and not
    // when code changes the current row.
    connect(ComboBox2, &QComboBox::activated, this,
        [this](int row) { m_guard.run([this, row] { markListedPoint(row); }); });
    Image1->setWheelZoom([this](QPoint pixel, int notches) {
        m_guard.run([this, pixel, notches] { zoomAt(pixel, notches); });
    });
    Image1->setDragHandlers({ [this] { m_guard.run([this] { dragBegan(); }); },
        [this](QPoint total) { m_guard.run([this, total] { dragged(total); }); } });
}

// The part of the picture the scroll bars leave free, in the surface's own pixels. A picture 400
// wide at x = 10 with the bar at x = 390 leaves 380, which at a pixel ratio of 1.5 is 570. The
// clamp keeps the result within the surface and not below 0.
QSize TForm1::visibleArea()
{
    const QImage &surface = Image1->surface();
    const QRect area = Image1->geometry();
    int width = area.width();
    int height = area.height();
    if (ScrollBar2->geometry().intersects(area))
        width = std::min(width, ScrollBar2->x() - area.x());
    if (ScrollBar1->geometry().intersects(area))
        height = std::min(height, ScrollBar1->y() - area.y());
    const qreal ratio = surface.devicePixelRatio();
    return { std::clamp(static_cast<int>(std::floor(width * ratio)), 0, surface.width()),
        std::clamp(static_cast<int>(std::floor(height * ratio)), 0, surface.height()) };
}

void TForm1::ZoomIn()
{
    zoomAtMiddle(1);
}

void TForm1::ZoomOut()
{
    zoomAtMiddle(-1);
}

void TForm1::zoomAtMiddle(int steps)
{
    const QSize visible = visibleArea();
    zoomAt(QPoint(MiddlePixel(visible.width()), MiddlePixel(visible.height())), steps);
}

void TForm1::zoomAt(QPoint pixel, int steps)
{
    m_history.breakRun();
    const int32_t from = Processor->ScalePower;
    // Several notches may be cut short by the limit, so the origin below is moved by to - from and
    // not by steps: one below the limit, three notches in count as one.
    const int32_t to = std::clamp(from + steps, -kMaxScalePower, kMaxScalePower);
    if (to == from)
        return;
    showView({ to, ZoomedOrigin(Processor->OriginX, pixel.x(), to - from),
                 ZoomedOrigin(Processor->OriginY, pixel.y(), to - from) },
        TStepKind::View);
}

void TForm1::ActualSize()
{
    m_history.breakRun();
    // The whole surface, not the visible part that the zoom commands and FitFigure() use.
    const QSize area = Image1->surface().size();
    showView({ 0, CentreOfBar(area.width()), CentreOfBar(area.height()) }, TStepKind::View);
}

void TForm1::FitFigure()
{
    m_history.breakRun();
    const QSize visible = visibleArea();
    showView(FitView(Processor->Points.Box(), visible.width(), visible.height()), TStepKind::View);
}

void TForm1::dragBegan()
{
    m_history.breakRun();
    // The origin at the start of the drag, which dragged() adds each total to.
    m_dragFrom = QPoint(Processor->OriginX, Processor->OriginY);
}

void TForm1::dragged(QPoint total)
{
    if (!m_dragFrom)
        return;
    // The total counts from the start, so no error builds up and a skipped move does no harm: from
    // 100, totals of 5 and then 12 give 105 and 112. The sum is made in 64 bits before Wrap()
    // brings it back. The history run is broken in dragBegan() only, not at each move.
    showView({ Processor->ScalePower, Wrap(int64_t { m_dragFrom->x() } + total.x()),
                 Wrap(int64_t { m_dragFrom->y() } + total.y()) },
        TStepKind::Drag);
}

void TForm1::showGrid(bool on)
{
    m_history.breakRun();
    // A copy: the Processor keeps its old style until redrawView() has drawn the new one.
    TGridStyle grid = Processor->Grid;
    grid.Shown = on;
    // The window's font, smaller, in the surface's own pixels.
    grid.Font = font();
    // setPixelSize() needs a size above 0. A scaled size of 9 at a pixel ratio of 1.5 is 13.5,
    // rounded to 14.
    grid.Font.setPixelSize(std::max(1, qRound(m_scale(9) * Image1->surface().devicePixelRatio())));
    redrawView(grid);
}

bool TForm1::redrawView(const TGridStyle &grid)
{
    // Declared out here so that a job jobFor() puts into it lasts until the drawing and showing
    // are over.
    std::optional<WatchedJob> own;
    WatchedJob *job = jobFor(own, kRedrawText);
    if (!job)
        return false;
    FigureJob part(*Processor, Image1->surface());
    part.work().Grid = grid;
    if (!part.draw(*job, CK->isChecked())) {
        // The check mark goes back to the grid still in effect. Unblocked, it would emit toggled
        // and start another redraw.
        const QSignalBlocker block(GridAction);
        GridAction->setChecked(Processor->Grid.Shown);
        return false;
    }
    part.take();
    Processor->Grid = grid;
    Image1->setMark(std::nullopt);
    Image1->update();
    part.show(Image1->surface());
    return true;
}

bool TForm1::showView(const TViewPlace &place, TStepKind kind)
{
    // The view shown already is no step and needs no draw.
    if (place == TViewPlace { Processor->ScalePower, Processor->OriginX, Processor->OriginY })
        return true;
    std::optional<WatchedJob> own;
    WatchedJob *job = jobFor(own, kRedrawText);
    if (!job)
        return false;
    FigureJob part(*Processor, Image1->surface());
    // The new place is set on the working figure only, so a draw that does not finish leaves the
    // Processor's view, the bars and the history as they were.
    part.work().ScalePower = place.Power;
    part.work().OriginX = place.OriginX;
    part.work().OriginY = place.OriginY;
    if (!part.draw(*job, CK->isChecked()))
        return false;
    // The step is the new view's, recorded before a failed draw is told.
    part.take();
    // Both this and showScale() read the Processor, so they have to follow take().
    placeBars();
    showScale();
    recordStep(kind);
    Image1->update();
    part.show(Image1->surface());
    return true;
}

void TForm1::placeBars()
{
    const QSize area = Image1->surface().size();
    // Both bars are silenced, so that placing them is not taken for the user's scrolling.
    const QSignalBlocker block1(ScrollBar1);
    const QSignalBlocker block2(ScrollBar2);
    const int32_t x = Processor->OriginX;
    const int32_t y = Processor->OriginY;
    // The range is stretched to hold the origin, which setValue() would otherwise clamp: for a
    // width of 800, an origin of -50 gives -50 to 800 and one of 900 gives 0 to 900.
    ScrollBar1->setRange(std::min(0, x), std::max(area.width(), x));
    ScrollBar1->setValue(x);
    ScrollBar2->setRange(std::min(0, y), std::max(area.height(), y));
    ScrollBar2->setValue(y);
}

void TForm1::showScale()
{
    if (Processor)
        ScaleText->setText(ScaleCaption(Processor->ScalePower));
}

// Marks the chosen row's point on the picture. A row out of range, or a point that ToScreen()
// cannot place, leaves pixel empty, and setMark() is then given no place at all.
void TForm1::markListedPoint(int row)
{
    std::optional<QPoint> pixel;
    TScreenPoint at;
    if (row >= 0 && row < Processor->Count
        && static_cast<std::size_t>(row) < Processor->Points.size()
        && Processor->Mapping().ToScreen(std::as_const(Processor->Points)[std::size_t(row)].X,
            std::as_const(Processor->Points)[std::size_t(row)].Y, at))
        pixel = QPoint(at.X, at.Y);
    Image1->setMark(pixel);
}
