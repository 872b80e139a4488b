/*
 * Connects the typed-transform dialogs and the inverse item to the window's one way of applying a
 * matrix. A menu item only presents its dialog; the dialog's applyRequested signal then runs the
 * matching apply method through command(). That method reads the fields, builds a matrix and hands
 * it to applyMap. A centre taken from the figure, and the inverse, come from the document's state
 * at that moment, not from when the dialog was opened.
 */
#include "form1.h"

#include "affine_dialogs.h"
#include "affine_maps.h"
#include "errors.h"
#include "form1_commands.h"
#include "menu_keys.h"
#include "number_text.h"

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Reads the x and y fields only when the typed point is chosen, so text left in them does not
// matter for the other two choices.
TRealPoint CentreOf(const CentreInput &centre, const TRealPix &figure)
{
    switch (centre.chosen()) {
    case TCentreChoice::Origin:
        break;
    case TCentreChoice::FigureCentre:
        return BoundingBoxCentre(figure, static_cast<int32_t>(figure.size()));
    case TCentreChoice::Point: {
        const double x = FieldNumber(centre.x);
        return { x, FieldNumber(centre.y) };
    }
    }
    // Origin breaks out of the switch to here.
    return { 0, 0 };
}

} // namespace

// Needs the actions, m_menuKeys and m_doc to exist already: the loop uses the first two and the
// closing updateInverseAction() reads the document. The dialogs are children of the window, which
// deletes them.
void TForm1::connectAffineCommands()
{
    MatrixDialog1 = new MatrixDialog(this);
    ShearDialog1 = new ShearDialog(this);
    RotationDialog1 = new RotationDialog(this);
    ScalingDialog1 = new ScalingDialog(this);
    ReflectionDialog1 = new ReflectionDialog(this);
    const std::tuple<QAction *, CommandDialog *, void (TForm1::*)()> commands[] = {
        { TypedMatrixAction, MatrixDialog1, &TForm1::applyTypedMatrix },
        { ShearAction, ShearDialog1, &TForm1::applyShear },
        { RotateAboutAction, RotationDialog1, &TForm1::applyRotationAbout },
        { ScaleAboutAction, ScalingDialog1, &TForm1::applyScalingAbout },
        { ReflectLineAction, ReflectionDialog1, &TForm1::applyReflectionInLine },
    };
    // Modeless: the window's controls, menus and area go on working beside an open dialog; its
    // item again brings it to the front. A command is never started inside a running one
    // (guarded), and a long one's progress dialog is application modal, over the dialog too.
    for (const auto &[action, dialog, apply] : commands) {
        connect(action, &QAction::triggered, dialog, &CommandDialog::present);
        m_menuKeys->reachFrom(dialog);
        connect(dialog, &CommandDialog::applyRequested, this, command(apply));
    }
    connect(InverseAction, &QAction::triggered, this, command(&TForm1::applyInverse));
    updateInverseAction();
}

// While the item is disabled, its tooltip gives the reason, in the words of the singular matrix
// error.
void TForm1::updateInverseAction()
{
    const bool can = Invertible(m_doc->state().Product);
    InverseAction->setEnabled(can);
    InverseAction->setToolTip(can
            ? QStringLiteral("Матрица, обратная произведению преобразований с открытия или сброса: "
                             "фигура возвращается к открытой с точностью до округлений")
            : QString::fromUtf8(ESingularMatrix().what()));
}

void TForm1::applyTypedMatrix()
{
    // Row by row, without the fixed third column: a pure shift by (10; 5) is 1 0, 0 1, 10 5.
    double e[3][2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            e[r][c] = FieldNumber(MatrixDialog1->entry(r, c));
    applyMap(TypedMatrix(e[0][0], e[0][1], e[1][0], e[1][1], e[2][0], e[2][1]));
}

void TForm1::applyShear()
{
    // Locals fix the reading order, which C++ leaves open for function arguments.
    const double kx = FieldNumber(ShearDialog1->kx);
    const double ky = FieldNumber(ShearDialog1->ky);
    applyMap(ShearMatrix(kx, ky));
}

void TForm1::applyRotationAbout()
{
    const double a = FieldNumber(RotationDialog1->angle.field);
    const TRealPoint c = CentreOf(RotationDialog1->centre, m_doc->state().Points);
    applyMap(RotationAbout(TurnOf(a, RotationDialog1->angle.unitChosen()), c));
}

void TForm1::applyScalingAbout()
{
    const double m1 = FieldNumber(ScalingDialog1->m1);
    const double m2 = FieldNumber(ScalingDialog1->m2);
    const TRealPoint c = CentreOf(ScalingDialog1->centre, m_doc->state().Points);
    applyMap(ScalingAbout(m1, m2, c));
}

void TForm1::applyReflectionInLine()
{
    const ReflectionDialog &d = *ReflectionDialog1;
    // Only the chosen form's fields are read; the disabled ones may hold anything.
    if (d.atAngle->isChecked()) {
        const double a = FieldNumber(d.angle.field);
        applyMap(ReflectionInLine(a, d.angle.unitChosen()));
        return;
    }
    const double x1 = FieldNumber(d.x1);
    const double y1 = FieldNumber(d.y1);
    const double x2 = FieldNumber(d.x2);
    const double y2 = FieldNumber(d.y2);
    applyMap(ReflectionThrough({ x1, y1 }, { x2, y2 }));
}

void TForm1::applyInverse()
{
    // The inverse of the accumulated product, not of the latest matrix: after a turn and a shear
    // it undoes both at once.
    applyMap(InverseMatrix(m_doc->state().Product));
}
