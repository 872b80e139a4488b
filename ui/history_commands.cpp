#include "form1.h"

#include "figure_job.h"
#include "form1_commands.h"
#include "image_view.h"

#include <QCheckBox>
#include <QScopeGuard>

TForm1::RebuildStep::RebuildStep(TForm1 &form)
    : m_form(form)
{
    form.m_history.breakRun();
    ++form.m_rebuildSteps;
    // Opening and the reset start the product again, also when the open is cancelled.
    form.m_product = ExtIdentityMatrix();
    form.m_transformed = false;
}

TForm1::RebuildStep::~RebuildStep()
{
    if (--m_form.m_rebuildSteps == 0 && m_record)
        m_form.recordStep(TStepKind::Rebuild);
}

void TForm1::recordStep(TStepKind kind) noexcept
{
    if (!Processor)
        return;
    Image1->setMark(std::nullopt); // the listed point is marked until the next command
    showMatrices();
    if (m_rebuildSteps > 0)
        return;
    try {
        m_history.record(kind, captureState());
    } catch (...) {
        // The history has emptied itself; the command itself has done its work.
    }
}

void TForm1::Undo()
{
    stepHistory(true);
}

void TForm1::Redo()
{
    stepHistory(false);
}

void TForm1::stepHistory(bool back)
{
    const TWindowState *to = back ? m_history.undo() : m_history.redo();
    if (!to)
        return;
    // Until the state is in place, a failure or a cancel puts nothing back.
    auto stay = qScopeGuard([&] { back ? m_history.redo() : m_history.undo(); });
    WatchedJob job(this, back ? kUndoText : kRedoText, m_jobSeams);
    // The state's figure is shared, not copied: the part only draws it.
    FigureJob part(*Processor, Image1->surface());
    T2DGraphProgesor &work = part.work();
    work.AssignPoints(to->Points);
    work.OriginX = to->OriginX;
    work.OriginY = to->OriginY;
    work.ScalePower = to->ScalePower;
    if (!part.draw(job, CK->isChecked()))
        return;
    stay.dismiss();
    part.take();
    restoreState(*to);
    Image1->update();
    part.show(Image1->surface());
}
