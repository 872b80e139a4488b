#pragma once

// The dialogs of the transform menu. Each is made once and kept, so that it shows the values it
// last had for the rest of the session; «Применить» (also Return) asks for the map, the window
// reads the fields then; «Закрыть» and Escape close. They are modeless: the main window stays in
// use beside one. The fields are read by the window's one number reader.

#include "affine_maps.h"

#include <QDialog>

#include <array>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A dialog of one command: its fields above, «Применить» and «Закрыть» below; wide enough for its
// title to show whole.
class CommandDialog : public QDialog
{
    Q_OBJECT
public:
    CommandDialog(QWidget *owner, const QString &name, const QString &title);
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *closeButton() const { return m_close; }
    // Shown, or when shown already brought to the front, with the keyboard.
    void present();

signals:
    void applyRequested();

protected:
    // The grid the fields go in, above the button.
    QGridLayout *grid() const { return m_grid; }
    // A caption and its field at row, column pair (the caption in column, the field beside it).
    QLineEdit *addField(const QString &name, const QString &caption, const QString &text,
        const QString &tip, int row, int column = 0);

private:
    QGridLayout *m_grid;
    QPushButton *m_apply;
    QPushButton *m_close;
};

// «Угол», its field and its unit, «градусы» or «радианы». The field's tooltip says what the angle
// is (what) and in the unit chosen.
class AngleInput
{
public:
    AngleInput(
        QGridLayout *grid, int row, const QString &text, const QString &what, QWidget *parent);
    QLineEdit *field;
    QComboBox *unit;
    TAngleUnit unitChosen() const;
    void setEnabled(bool on);
};

enum class TCentreChoice { Origin, FigureCentre, Point };

// The centre of a turn or a scaling: the world origin, the centre of the figure's bounding box,
// or a typed point, whose fields are open only when it is chosen.
class CentreInput
{
public:
    CentreInput(QGridLayout *grid, int row, QWidget *parent);
    QRadioButton *origin;
    QRadioButton *figure;
    QRadioButton *point;
    QLineEdit *x;
    QLineEdit *y;
    TCentreChoice chosen() const;
};

// The six entries of the affine part, laid out as [x y 1] · M reads; the third column is fixed.
class MatrixDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit MatrixDialog(QWidget *owner);
    // Row r, column c of the first two columns.
    QLineEdit *entry(int r, int c) const { return m_entries[r * 2 + c]; }

private:
    std::array<QLineEdit *, 6> m_entries;
};

class ShearDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit ShearDialog(QWidget *owner);
    QLineEdit *kx;
    QLineEdit *ky;
};

class RotationDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit RotationDialog(QWidget *owner);
    AngleInput angle;
    CentreInput centre;
};

class ScalingDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit ScalingDialog(QWidget *owner);
    QLineEdit *m1;
    QLineEdit *m2;
    CentreInput centre;
};

// The line through the origin at an angle, or through two points.
class ReflectionDialog : public CommandDialog
{
    Q_OBJECT
public:
    explicit ReflectionDialog(QWidget *owner);
    QRadioButton *atAngle;
    QRadioButton *throughPoints;
    AngleInput angle;
    QLineEdit *x1;
    QLineEdit *y1;
    QLineEdit *x2;
    QLineEdit *y2;

private:
    void follow();
};
