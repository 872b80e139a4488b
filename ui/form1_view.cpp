#include "form1.h"

#include "figure_job.h"
#include "form1_commands.h"
#include "image_view.h"
#include "point_list_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPalette>
#include <QScopeGuard>
#include <QScrollBar>

#include <utility>

TWindowState TForm1::captureState() const
{
    TWindowState s;
    s.Points = Processor->Points;
    s.Snapshot = Snapshot;
    s.Matrix = Processor->Matrix;
    s.Product = m_product;
    s.OriginX = Processor->OriginX;
    s.OriginY = Processor->OriginY;
    s.ScalePower = Processor->ScalePower;
    s.Bar1 = ScrollBar1->value();
    s.Bar2 = ScrollBar2->value();
    s.Bar1Min = ScrollBar1->minimum();
    s.Bar2Min = ScrollBar2->minimum();
    s.Bar1Max = ScrollBar1->maximum();
    s.Bar2Max = ScrollBar2->maximum();
    s.Transformed = m_transformed;
    return s;
}

void TForm1::restoreState(const TWindowState &s)
{
    Processor->AssignPoints(s.Points);
    Processor->Matrix = s.Matrix;
    Processor->OriginX = s.OriginX;
    Processor->OriginY = s.OriginY;
    Processor->ScalePower = s.ScalePower;
    {
        const QSignalBlocker block1(ScrollBar1);
        const QSignalBlocker block2(ScrollBar2);
        ScrollBar1->setRange(s.Bar1Min, s.Bar1Max);
        ScrollBar1->setValue(s.Bar1);
        ScrollBar2->setRange(s.Bar2Min, s.Bar2Max);
        ScrollBar2->setValue(s.Bar2);
    }
    Snapshot = s.Snapshot;
    refillPointList();
    m_product = s.Product;
    m_transformed = s.Transformed;
    showMatrices();
    showScale();
    Image1->setMark(std::nullopt);
}

void TForm1::refillPointList()
{
    ComboBox2->setEditText(QString());
    m_pointList->refill(Snapshot);
    ComboBox2->setCurrentIndex(0);
}

void TForm1::redraw(bool clear)
{
    if (m_rebuildJob) {
        FigureJob part(*Processor, Image1->surface());
        if (!part.draw(*m_rebuildJob, clear))
            throw TRebuildCancelled();
        part.take();
        Image1->update();
        part.show(Image1->surface());
        return;
    }
    // Whatever Draw paints before a failure stays on the surface and is shown.
    Image1->update();
    Processor->Draw(Image1->surface(), clear);
}

WatchedJob *TForm1::jobFor(std::optional<WatchedJob> &own, const QString &label)
{
    if (m_rebuildJob)
        return m_rebuildJob;
    if (m_rebuildSteps > 0)
        return nullptr;
    return &own.emplace(this, label, m_jobSeams);
}

// Sets a bar's range and position as a user's move would: its change handler runs, before
// the next step, each time the position actually changes. Signals stay blocked so that an
// exception from the handler reaches our caller instead of Qt.
void TForm1::layOutBar(QScrollBar *bar, int maximum, void (TForm1::*change)())
{
    const QSignalBlocker blocker(bar);
    int before = bar->value();
    bar->setRange(0, maximum);
    if (bar->value() != before)
        (this->*change)();
    before = bar->value();
    bar->setValue(CentreOfBar(maximum));
    if (bar->value() != before)
        (this->*change)();
}

void TForm1::FormCreate()
{
    if (!Processor) {
        Processor = std::make_unique<T2DGraphProgesor>(0);
        const QPalette &colours = palette();
        Processor->Colours = { colours.color(QPalette::Active, QPalette::Button).rgb() & 0xFFFFFFu,
            colours.color(QPalette::Active, QPalette::WindowText).rgb() & 0xFFFFFFu };
    }
    Processor->AssignPoints(Snapshot);

    // The bars lie along the drawing area in the window's own units, but their ranges are
    // the surface's pixels: one step of a bar moves the origin by one pixel of the surface.
    const QSize area = Image1->surface().size();
    ScrollBar2->setGeometry(Image1->width(), Image1->y(), ScrollBar2->width(), Image1->height());
    layOutBar(ScrollBar2, area.height(), &TForm1::ScrollBar2Change);

    ScrollBar1->setGeometry(
        0, Image1->height() + ScrollBar1->height(), Image1->width(), ScrollBar1->height());
    layOutBar(ScrollBar1, area.width(), &TForm1::ScrollBar1Change);

    refillPointList();

    Processor->OriginX = ScrollBar1->value();
    Processor->OriginY = ScrollBar2->value();
    redraw(true);
}

void TForm1::Button2Click()
{
    WatchedJob job(this, kResetText, m_jobSeams);
    rebuildUnder(job, [this] { FormCreate(); });
}

bool TForm1::rebuildUnder(WatchedJob &job, const std::function<void()> &rebuild)
{
    // All the rebuild may change before its draws are done, to be put back on a cancel.
    const TWindowState before = captureState();
    const int listIndex = ComboBox2->currentIndex();
    const QString listText = ComboBox2->currentText();
    const QString openedPath = m_openedPath;
    QImage picture = Image1->surface().copy();

    m_rebuildJob = &job;
    const auto done = qScopeGuard([this] { m_rebuildJob = nullptr; });
    RebuildStep step(*this);
    try {
        rebuild();
        return true;
    } catch (const TRebuildCancelled &) {
        step.dismiss();
        restoreState(before);
        m_openedPath = openedPath;
        ComboBox2->setCurrentIndex(listIndex);
        ComboBox2->setEditText(listText);
        Image1->surface().swap(picture);
        Image1->update();
        return false;
    }
}

void TForm1::ScrollBar1Change()
{
    barMoved(ScrollBar1, TStepKind::OriginBar1);
}

void TForm1::ScrollBar2Change()
{
    barMoved(ScrollBar2, TStepKind::OriginBar2);
}

void TForm1::barMoved(QScrollBar *bar, TStepKind kind)
{
    const bool horizontal = kind == TStepKind::OriginBar1;
    int32_t x = Processor->OriginX;
    int32_t y = Processor->OriginY;
    (horizontal ? x : y) = bar->value();
    std::optional<WatchedJob> own;
    WatchedJob *job = jobFor(own, kRedrawText);
    if (!job) {
        Processor->OriginX = x;
        Processor->OriginY = y;
        recordStep(kind);
        redraw(CK->isChecked());
        return;
    }
    FigureJob part(*Processor, Image1->surface());
    part.work().OriginX = x;
    part.work().OriginY = y;
    if (!part.draw(*job, CK->isChecked())) {
        if (m_rebuildJob)
            throw TRebuildCancelled();
        // The bar goes back to the origin it moved from.
        const QSignalBlocker block(bar);
        bar->setValue(horizontal ? Processor->OriginX : Processor->OriginY);
        return;
    }
    // The step is the moved origin's, recorded before a failed draw is told.
    part.take();
    recordStep(kind);
    Image1->update();
    part.show(Image1->surface());
}
