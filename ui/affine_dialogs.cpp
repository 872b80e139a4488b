/*
 * Builds the dialogs' widgets in code and keeps fields enabled or disabled to match the radio
 * buttons. CommandDialog supplies an empty grid, the two buttons and the applyRequested signal;
 * each derived constructor then fills the grid through addField, AngleInput or CentreInput.
 * Nothing typed is checked or converted here: whoever receives applyRequested reads the fields.
 * Grid rows are agreed by hand between a dialog and its input groups, so inserting a row means
 * renumbering those below it. The groups are plain members that point to widgets owned by their Qt
 * parents.
 */
#include "affine_dialogs.h"

#include "field_start.h"
#include "matrix_window.h"
#include "window_title.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Starts with its own comma because it is appended to a finished tooltip phrase.
const QString kWorldUnits = QStringLiteral(", в единицах мира (пикселях при масштабе 1:1)");

QLineEdit *NewField(QWidget *parent, const QString &name, const QString &text, const QString &tip)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    // Sixteen zeros in the field's own font, so the minimum width grows with the font.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 16);
    field->setToolTip(tip);
    ShowValueStart(field);
    return field;
}

// caption=, linked to its field for the keyboard and for screen readers.
QLabel *Caption(QWidget *parent, const QString &caption, QLineEdit *field)
{
    auto *label = new QLabel(caption, parent);
    label->setBuddy(field);
    field->setAccessibleName(caption);
    return label;
}

QRadioButton *Choice(QWidget *parent, const QString &name, const QString &text, const QString &tip)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

} // namespace

// Runs before any derived member is made, so derived initialiser lists can already call grid() and
// addField().
CommandDialog::CommandDialog(QWidget *owner, const QString &name, const QString &title)
    : QDialog(owner)
    , m_grid(new QGridLayout)
    , m_apply(new QPushButton(QStringLiteral("Применить"), this))
    , m_close(new QPushButton(QStringLiteral("Закрыть"), this))
{
    setObjectName(name);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    // The grid was made without a parent; from here the dialog's layout owns it. It is still
    // empty, and what derived constructors add later appears above the buttons.
    layout->addLayout(m_grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_apply);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // The frame is as wide as the dialog: room for the whole title beside the frame's buttons.
    const QMargins margins = layout->contentsMargins();
    // The margins are taken off because the layout adds them back around the spacer: a title
    // needing 300 pixels with margins of 10 on each side gives a spacer of 280. It has no height.
    layout->addItem(new QSpacerItem(WholeTitleWidth(title) - margins.left() - margins.right(), 0,
        QSizePolicy::Fixed, QSizePolicy::Fixed));
    // Holds the dialog at its size hint, so it cannot be resized by hand and the spacer sets its
    // least width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_close->setObjectName(QStringLiteral("close"));
    m_apply->setToolTip(QStringLiteral(
        "Применить преобразование к фигуре (Return); окно остаётся открытым для следующего"));
    m_close->setToolTip(
        QStringLiteral("Закрыть окно (Escape); значения останутся до следующего раза"));
    // Return anywhere in the dialog presses it; Escape closes the dialog as any dialog's does.
    m_apply->setDefault(true);
    // Push buttons in a dialog are auto-default: with the focus here, this one would otherwise
    // take over Return and close the dialog instead of applying.
    m_close->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &CommandDialog::applyRequested);
    // reject() hides the dialog without deleting it, which is why the typed values are still there
    // next time.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// On a dialog already open show() changes nothing, and the other two calls bring it forward and
// give it the keyboard.
void CommandDialog::present()
{
    show();
    raise();
    activateWindow();
}

// A pair takes two grid columns, so a second pair in the same row starts at column 2: its caption
// goes in 2 and its field in 3.
QLineEdit *CommandDialog::addField(const QString &name, const QString &caption, const QString &text,
    const QString &tip, int row, int column)
{
    QLineEdit *field = NewField(this, name, text, tip);
    m_grid->addWidget(Caption(this, caption, field), row, column, Qt::AlignRight);
    m_grid->addWidget(field, row, column + 1);
    return field;
}

// Fills columns 0 to 2 of the given row. The field starts with an empty tooltip, which follow()
// sets before the constructor ends.
AngleInput::AngleInput(
    QGridLayout *grid, int row, const QString &text, const QString &what, QWidget *parent)
    : field(NewField(parent, QStringLiteral("angle"), text, QString()))
    , unit(new QComboBox(parent))
{
    unit->setObjectName(QStringLiteral("unit"));
    unit->addItems({ QStringLiteral("градусы"), QStringLiteral("радианы") });
    unit->setAccessibleName(QStringLiteral("Единица угла"));
    unit->setToolTip(QStringLiteral("В чём задан угол: в градусах или в радианах"));
    // Captures this, so the object must stay at its address while the connection lives; the text
    // is copied because the reference ends with the constructor.
    const auto follow = [this, what] {
        field->setToolTip(what
            + (unitChosen() == TAngleUnit::Degrees ? QStringLiteral(", в градусах")
                                                   : QStringLiteral(", в радианах")));
    };
    // Connected after the list is filled, so adding the items does not call follow(); the direct
    // call below sets the first tooltip.
    QObject::connect(unit, &QComboBox::currentIndexChanged, field, follow);
    follow();
    grid->addWidget(Caption(parent, QStringLiteral("Угол"), field), row, 0, Qt::AlignRight);
    grid->addWidget(field, row, 1);
    grid->addWidget(unit, row, 2);
}

TAngleUnit AngleInput::unitChosen() const
{
    // Depends on the order of the items added in the constructor: index 1 is radians, and any
    // other index counts as degrees.
    return unit->currentIndex() == 1 ? TAngleUnit::Radians : TAngleUnit::Degrees;
}

void AngleInput::setEnabled(bool on)
{
    field->setEnabled(on);
    unit->setEnabled(on);
}

CentreInput::CentreInput(QGridLayout *grid, int row, QWidget *parent)
{
    // The box is the parent of the three radio buttons. Qt makes sibling radio buttons exclusive,
    // so they form a group of their own within the dialog.
    auto *box = new QGroupBox(QStringLiteral("Центр"), parent);
    auto *layout = new QGridLayout(box);
    origin = Choice(box, QStringLiteral("origin"), QStringLiteral("начало координат"),
        QStringLiteral("Относительно начала координат мира, точки (0; 0)"));
    figure = Choice(box, QStringLiteral("figureCentre"),
        QStringLiteral("центр фигуры (габаритного прямоугольника)"),
        QStringLiteral("Относительно середины прямоугольника, в который вписана фигура, как она "
                       "стоит сейчас"));
    point = Choice(box, QStringLiteral("point"), QStringLiteral("точка"),
        QStringLiteral("Относительно точки из полей x= и y="));
    x = NewField(box, QStringLiteral("x"), QStringLiteral("0"),
        QStringLiteral("Координата X центра") + kWorldUnits);
    y = NewField(box, QStringLiteral("y"), QStringLiteral("0"),
        QStringLiteral("Координата Y центра") + kWorldUnits);
    layout->addWidget(origin, 0, 0, 1, 5);
    layout->addWidget(figure, 1, 0, 1, 5);
    layout->addWidget(point, 2, 0);
    layout->addWidget(Caption(box, QStringLiteral("x="), x), 2, 1, Qt::AlignRight);
    layout->addWidget(x, 2, 2);
    layout->addWidget(Caption(box, QStringLiteral("y="), y), 2, 3, Qt::AlignRight);
    layout->addWidget(y, 2, 4);
    // The span is settled from the columns present now, so the rows above must be added first. The
    // rotation dialog's angle row has made 3; the scaling dialog's fields have made only 2, raised
    // here to 3.
    grid->addWidget(box, row, 0, 1, std::max(grid->columnCount(), 3));
    origin->setChecked(true);
    const auto follow = [this] {
        x->setEnabled(point->isChecked());
        y->setEnabled(point->isChecked());
    };
    // One connection is enough: this button toggles both when it is chosen and when another choice
    // replaces it.
    QObject::connect(point, &QRadioButton::toggled, box, follow);
    follow();
}

TCentreChoice CentreInput::chosen() const
{
    if (figure->isChecked())
        return TCentreChoice::FigureCentre;
    if (point->isChecked())
        return TCentreChoice::Point;
    // Also the answer if no button is checked.
    return TCentreChoice::Origin;
}

MatrixDialog::MatrixDialog(QWidget *owner)
    : CommandDialog(owner, QStringLiteral("MatrixDialog"), QStringLiteral("Матрица"))
{
    // The identity, row by row: applied untouched, it leaves the figure where it is.
    const char *const identity[] = { "1", "0", "0", "1", "0", "0" };
    const QString images[] = { QStringLiteral("x′ = x·m00 + y·m10 + m20"),
        QStringLiteral("y′ = x·m01 + y·m11 + m21") };
    const QString roles[] = { QStringLiteral("множитель при x, без единицы"),
        QStringLiteral("множитель при y, без единицы"), QStringLiteral("перенос") + kWorldUnits };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QString name = QStringLiteral("m%1%2").arg(r).arg(c);
            // Two entries a row: m21 has r = 2 and c = 1, so it is stored at index 5, with its
            // caption in grid column 2 and its field in column 3. entry() uses the same formula,
            // so the two must change together.
            m_entries[r * 2 + c]
                = addField(name, name + QLatin1Char('='), QString::fromLatin1(identity[r * 2 + c]),
                    QStringLiteral("%1 в %2: %3").arg(name, images[c], roles[r]), r, 2 * c);
        }
        // The third column is the row-vector convention's, never typed.
        auto *fixed = new QLineEdit(r == 2 ? QStringLiteral("1") : QStringLiteral("0"), this);
        fixed->setObjectName(QStringLiteral("m%12").arg(r));
        fixed->setAccessibleName(fixed->objectName() + QLatin1Char('='));
        fixed->setEnabled(false);
        fixed->setToolTip(
            QStringLiteral("Третий столбец всегда 0, 0, 1: точка — вектор-строка [x y 1]"));
        fixed->setMaximumWidth(fixed->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 4);
        // Column 4 is the first one free after the two caption and field pairs.
        grid()->addWidget(fixed, r, 4);
    }
    grid()->addWidget(ConventionLine(this), 3, 0, 1, 5);
}

// The starting values shear along X only: with kx = 0.5 and ky = 0 the point (10; 20) goes to (20;
// 20).
ShearDialog::ShearDialog(QWidget *owner)
    : CommandDialog(owner, QStringLiteral("ShearDialog"), QStringLiteral("Сдвиг (скос)"))
    , kx(addField(QStringLiteral("kx"), QStringLiteral("kx="), QStringLiteral("0.5"),
          QStringLiteral("Сдвиг вдоль оси X: x′ = x + kx·y, без единицы"), 0))
    , ky(addField(QStringLiteral("ky"), QStringLiteral("ky="), QStringLiteral("0"),
          QStringLiteral("Сдвиг вдоль оси Y: y′ = ky·x + y, без единицы"), 1))
{
    grid()->addWidget(
        new QLabel(QStringLiteral("x′ = x + kx·y,  y′ = ky·x + y"), this), 2, 0, 1, 2);
}

// The angle must be declared before the centre in the class, since members are made in that order
// and the centre's box takes its width from the columns already there.
RotationDialog::RotationDialog(QWidget *owner)
    : CommandDialog(owner, QStringLiteral("RotationDialog"), QStringLiteral("Поворот вокруг точки"))
    , angle(grid(), 0, QStringLiteral("90"), QStringLiteral("Угол поворота против часовой стрелки"),
          this)
    , centre(grid(), 1, this)
{ }

// The two factors take rows 0 and 1, so the centre's box goes in row 2.
ScalingDialog::ScalingDialog(QWidget *owner)
    : CommandDialog(owner, QStringLiteral("ScalingDialog"),
        QStringLiteral("Масштабирование относительно точки"))
    , m1(addField(QStringLiteral("m1"), QStringLiteral("M1="), QStringLiteral("2"),
          QStringLiteral("Множитель по оси X, без единицы"), 0))
    , m2(addField(QStringLiteral("m2"), QStringLiteral("M2="), QStringLiteral("2"),
          QStringLiteral("Множитель по оси Y, без единицы"), 1))
    , centre(grid(), 2, this)
{ }

// Rows alternate: the first choice in 0, its angle in 1, the second choice in 2, its points in 3
// and 4. Both radio buttons have the dialog as parent, which makes them exclusive.
ReflectionDialog::ReflectionDialog(QWidget *owner)
    : CommandDialog(
        owner, QStringLiteral("ReflectionDialog"), QStringLiteral("Отражение относительно прямой"))
    , atAngle(Choice(this, QStringLiteral("atAngle"),
          QStringLiteral("прямая через начало координат под углом к оси X"),
          QStringLiteral("Отразить в прямой через точку (0; 0) под углом из поля «Угол»")))
    , throughPoints(
          Choice(this, QStringLiteral("throughPoints"), QStringLiteral("прямая через две точки"),
              QStringLiteral("Отразить в прямой через точки (x1; y1) и (x2; y2)")))
    , angle(grid(), 1, QStringLiteral("30"),
          QStringLiteral("Угол прямой к оси X, против часовой стрелки"), this)
{
    // Four columns, the width of a coordinate row with its two caption and field pairs.
    grid()->addWidget(atAngle, 0, 0, 1, 4);
    grid()->addWidget(throughPoints, 2, 0, 1, 4);
    const auto coordinate = [](const char *axis, int point) {
        return QStringLiteral("Координата %1 %2 точки прямой")
                   .arg(QLatin1String(axis),
                       point == 1 ? QStringLiteral("первой") : QStringLiteral("второй"))
            + kWorldUnits;
    };
    // The starting points (0; 0) and (100; 50) differ, so they already define a line.
    x1 = addField(
        QStringLiteral("x1"), QStringLiteral("x1="), QStringLiteral("0"), coordinate("X", 1), 3);
    y1 = addField(
        QStringLiteral("y1"), QStringLiteral("y1="), QStringLiteral("0"), coordinate("Y", 1), 3, 2);
    x2 = addField(
        QStringLiteral("x2"), QStringLiteral("x2="), QStringLiteral("100"), coordinate("X", 2), 4);
    y2 = addField(QStringLiteral("y2"), QStringLiteral("y2="), QStringLiteral("50"),
        coordinate("Y", 2), 4, 2);
    atAngle->setChecked(true);
    // Connected only once the four coordinate fields exist: follow() uses them all, and their
    // pointers are not set before the assignments above.
    connect(atAngle, &QRadioButton::toggled, this, &ReflectionDialog::follow);
    follow();
}

// One button's state decides both halves, so exactly one of them is open: the angle with its unit,
// or the four coordinates.
void ReflectionDialog::follow()
{
    const bool on = atAngle->isChecked();
    angle.setEnabled(on);
    for (QLineEdit *field : { x1, y1, x2, y2 })
        field->setEnabled(!on);
}
