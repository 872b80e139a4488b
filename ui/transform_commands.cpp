/*
 * Applies the window's translation, scaling, rotation and reflection to the figure. Each handler
 * ends the current history run, reads its fields and passes the operation to transformFigure(),
 * which works through a FigureJob and takes the result over only when it is finished;
 * transformed() then updates the running product and records the step.
 */
#include "form1.h"

#include "figure_job.h"
#include "form1_commands.h"
#include "image_view.h"
#include "number_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

void TForm1::Button1Click()
{
    m_history.breakRun();
    const double a = FieldNumber(Edit1);
    const double b = FieldNumber(Edit2);
    transformFigure([a, b](T2DGraphProgesor &work) { work.Translate(a, b, 0, 0); });
}

void TForm1::Button7Click()
{
    m_history.breakRun();
    const double m1 = FieldNumber(Edit3);
    const double m2 = FieldNumber(Edit4);
    transformFigure([m1, m2](T2DGraphProgesor &work) { work.Scale(m1, m2, 0, 0); });
}

void TForm1::Button8Click()
{
    m_history.breakRun();
    const double f = FieldNumber(Edit9);
    transformFigure([f](T2DGraphProgesor &work) { work.Rotate(f, 0, 0); });
}

void TForm1::Otr()
{
    m_history.breakRun();
    const int kind = ComboBox1->currentIndex();
    transformFigure([kind](T2DGraphProgesor &work) { work.Reflect(kind, 0, 0); });
}

void TForm1::transformFigure(const std::function<void(T2DGraphProgesor &)> &apply)
{
    WatchedJob job(this, kTransformText, m_jobSeams);
    FigureJob part(*Processor, Image1->surface());
    bool done = false;
    try {
        done = part.transform(job, CK->isChecked(), apply);
    } catch (...) {
        // A transform that overflows changes no point, only the latest matrix.
        Processor->Matrix = part.work().Matrix;
        throw;
    }
    // Not finished: nothing is taken over, and neither the product nor the history changes.
    if (!done)
        return;
    part.take();
    transformed();
    Image1->update();
    part.show(Image1->surface());
}

void TForm1::transformed()
{
    // Needs the matrix of the transform just taken over, so it has to run after take().
    m_product = MultiplyMatrix(m_product, Processor->Matrix);
    m_transformed = true;
    recordStep(TStepKind::Figure);
}
