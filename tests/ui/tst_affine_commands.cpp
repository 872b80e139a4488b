// The transform menu: each dialog's map applied as the panels' transforms are (one matrix, one
// step, the product), its fields read by the one reader, failures that change nothing, the
// inverse, and how the dialogs behave.
#include "affine_dialogs.h"
#include "errors.h"
#include "form_harness.h"
#include "matrix_window.h"
#include "product_description.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

const std::string square = "5\n0;0\n100;0\n100;100\n0;100\n0;0\n";

using Run = std::function<void(TForm1 &)>;

// [x y 1] * m for every point, in long double and rounded once, as the row-vector convention
// defines it.
TRealPix ByHand(const TRealPix &points, const TMatrix3 &m)
{
    TRealPix out;
    for (const TRealPoint &p : points) {
        const long double x = p.X, y = p.Y;
        out.push_back({ static_cast<double>(x * m[0][0] + y * m[1][0] + m[2][0]),
            static_cast<double>(x * m[0][1] + y * m[1][1] + m[2][1]) });
    }
    return out;
}

QStringList Texts(const TMatrix3 &m)
{
    QStringList texts;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            texts << MatrixEntryText(m[r][c]);
    return texts;
}

// The runs of the table rows: each opens its dialog through its menu item, fills it, applies.
Run TypedMatrix(QStringList entries)
{
    return [entries](TForm1 &f) {
        f.TypedMatrixAction->trigger();
        for (int i = 0; i < 6; ++i)
            f.MatrixDialog1->entry(i / 2, i % 2)->setText(entries[i]);
        f.MatrixDialog1->applyButton()->click();
    };
}

Run Shear(const char *kx, const char *ky)
{
    return [=](TForm1 &f) {
        f.ShearAction->trigger();
        f.ShearDialog1->kx->setText(QString::fromLatin1(kx));
        f.ShearDialog1->ky->setText(QString::fromLatin1(ky));
        f.ShearDialog1->applyButton()->click();
    };
}

void ChooseCentre(CentreInput &centre, TCentreChoice choice, const char *x, const char *y)
{
    (choice == TCentreChoice::Origin         ? centre.origin
            : choice == TCentreChoice::Point ? centre.point
                                             : centre.figure)
        ->setChecked(true);
    centre.x->setText(QString::fromLatin1(x));
    centre.y->setText(QString::fromLatin1(y));
}

Run Rotation(const char *angle, TAngleUnit unit, TCentreChoice centre, const char *x = "0",
    const char *y = "0")
{
    return [=](TForm1 &f) {
        f.RotateAboutAction->trigger();
        RotationDialog &d = *f.RotationDialog1;
        d.angle.field->setText(QString::fromLatin1(angle));
        d.angle.unit->setCurrentIndex(unit == TAngleUnit::Radians ? 1 : 0);
        ChooseCentre(d.centre, centre, x, y);
        d.applyButton()->click();
    };
}

Run Scaling(
    const char *m1, const char *m2, TCentreChoice centre, const char *x = "0", const char *y = "0")
{
    return [=](TForm1 &f) {
        f.ScaleAboutAction->trigger();
        ScalingDialog &d = *f.ScalingDialog1;
        d.m1->setText(QString::fromLatin1(m1));
        d.m2->setText(QString::fromLatin1(m2));
        ChooseCentre(d.centre, centre, x, y);
        d.applyButton()->click();
    };
}

Run ReflectionAt(const char *angle, TAngleUnit unit)
{
    return [=](TForm1 &f) {
        f.ReflectLineAction->trigger();
        ReflectionDialog &d = *f.ReflectionDialog1;
        d.atAngle->setChecked(true);
        d.angle.field->setText(QString::fromLatin1(angle));
        d.angle.unit->setCurrentIndex(unit == TAngleUnit::Radians ? 1 : 0);
        d.applyButton()->click();
    };
}

Run ReflectionThrough(const char *x1, const char *y1, const char *x2, const char *y2)
{
    return [=](TForm1 &f) {
        f.ReflectLineAction->trigger();
        ReflectionDialog &d = *f.ReflectionDialog1;
        d.throughPoints->setChecked(true);
        d.x1->setText(QString::fromLatin1(x1));
        d.y1->setText(QString::fromLatin1(y1));
        d.x2->setText(QString::fromLatin1(x2));
        d.y2->setText(QString::fromLatin1(y2));
        d.applyButton()->click();
    };
}

Run Inverse()
{
    return [](TForm1 &f) { f.InverseAction->trigger(); };
}

// A panel's button after its fields (or, for the reflection, its list's index) are set.
Run Panel(const char *button, const char *a = nullptr, const char *b = nullptr)
{
    return [=](TForm1 &f) {
        auto *pressed = f.findChild<QPushButton *>(QString::fromLatin1(button));
        const auto set = [](QLineEdit *field, const char *text) {
            if (text)
                field->setText(QString::fromLatin1(text));
        };
        if (pressed == f.Button1) {
            set(f.Edit1, a);
            set(f.Edit2, b);
        } else if (pressed == f.Button5) {
            set(f.Edit3, a);
            set(f.Edit4, b);
        } else if (pressed == f.Button8) {
            set(f.Edit9, a);
        } else if (a) {
            f.ComboBox1->setCurrentIndex(QString::fromLatin1(a).toInt());
        }
        pressed->click();
    };
}

using Runs = QList<Run>;

// How much the linear part can stretch one direction more than another: the largest singular
// value over the smallest.
double ConditionNumber(const TExtMatrix3 &m)
{
    const long double a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
    const long double frobenius = a * a + b * b + c * c + d * d;
    const long double det = std::fabs(a * d - b * c);
    const long double largest
        = (frobenius + std::sqrt(std::max(0.0L, frobenius * frobenius - 4 * det * det))) / 2;
    return static_cast<double>(largest / det);
}

const TRealPoint kOrigin {};
const TRealPoint kSquareCentre { 50, 50 };

} // namespace

Q_DECLARE_METATYPE(Run)
Q_DECLARE_METATYPE(Runs)

class TestAffineCommands : public QObject
{
    Q_OBJECT
private slots:
    void menu();
    void typedMatrix_data();
    void typedMatrix();
    void eachCommand_data();
    void eachCommand();
    void badText_data();
    void badText();
    void overflow_data();
    void overflow();
    void inverseAfterChain_data();
    void inverseAfterChain();
    void inverseWhenSingular();
    void dialogKeysAndMemory();
    void eitherSeparator();
    void windowUsableBesideDialog();
    void errorBoxGivesKeyboardBack();
    void noCommandInsideRunningOne();
    void fieldsShowTheirStart();
    void tooltips();
};

void TestAffineCommands::menu()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QCOMPARE(Shown(f.TransformMenu->title()), QStringLiteral("Преобразования"));
    QStringList items;
    for (const QAction *a : f.TransformMenu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : Shown(a->text()));
    QCOMPARE(items,
        (QStringList { "Матрица…", "Сдвиг (скос)…", "Поворот вокруг точки…",
            "Масштабирование относительно точки…", "Отражение относительно прямой…", "-",
            "Обратное преобразование" }));
    // The typed matrix starts as the identity, its third column fixed as the convention says.
    const QStringList start { "1", "0", "0", "1", "0", "0" };
    for (int i = 0; i < 6; ++i)
        QCOMPARE(f.MatrixDialog1->entry(i / 2, i % 2)->text(), start[i]);
    for (int r = 0; r < 3; ++r) {
        auto *fixed = f.MatrixDialog1->findChild<QLineEdit *>(QStringLiteral("m%12").arg(r));
        QVERIFY(fixed && !fixed->isEnabled());
        QCOMPARE(fixed->text(), r == 2 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    const auto *convention = f.MatrixDialog1->findChild<QLabel *>(QStringLiteral("convention"));
    QVERIFY(convention && convention->text().contains(QStringLiteral("[x y 1] · M")));
    QCOMPARE(f.RotationDialog1->angle.unit->itemText(0), QStringLiteral("градусы"));
    QCOMPARE(f.RotationDialog1->angle.unit->itemText(1), QStringLiteral("радианы"));
    QCOMPARE(f.RotationDialog1->centre.figure->text(),
        QStringLiteral("центр фигуры (габаритного прямоугольника)"));
    QCOMPARE(f.ScalingDialog1->applyButton()->text(), QStringLiteral("Применить"));
}

void TestAffineCommands::typedMatrix_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("identity") << QStringList { "1", "0", "0", "1", "0", "0" };
    QTest::newRow("general") << QStringList { "2", "1", "-3", "0.25", "1000", "-7" };
    QTest::newRow("thirds") << QStringList { "0.3333333333333333", "0.1", "0.7", "-0.2", "0.1",
        "1e-3" };
    QTest::newRow("flattening") << QStringList { "0", "0", "0", "0", "5", "5" };
    QTest::newRow("large and small") << QStringList { "1e10", "-1e-150", "3e-300", "7", "0", "-0" };
}

// The points are [x y 1] * M in long double, rounded once, bit for bit; M is the typed matrix.
void TestAffineCommands::typedMatrix()
{
    QFETCH(QStringList, entries);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open("4\n1;2\n-3;0.5\n1e-5;77.7\n123456.789;-0.001\n");
    const TRealPix before = f.document().engine().Points;
    TypedMatrix(entries)(f);
    QCOMPARE(h.errors, QStringList());
    TMatrix3 m {};
    for (int i = 0; i < 6; ++i)
        m[i / 2][i % 2] = entries[i].toDouble();
    m[2][2] = 1;
    QVERIFY(SameBits(f.document().engine().Matrix, m));
    QVERIFY2(SameBits(f.document().engine().Points, ByHand(before, m)),
        qPrintable(FigureText(f.document().engine().Points)));
}

void TestAffineCommands::eachCommand_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<TMatrix3>("matrix"); // after a shear along X by 0.5 (kx)
    QTest::addColumn<bool>("clear");
    const auto deg = TAngleUnit::Degrees;
    const auto rad = TAngleUnit::Radians;
    using C = TCentreChoice;
    const TMatrix3 shear = ShearMatrix(0.5, 0);
    // The sheared square's box: x from 0 to 150, y from 0 to 100.
    const TRealPoint box { 75, 50 };
    QTest::newRow("typed matrix") << TypedMatrix({ "2", "1", "-3", "0.25", "10", "-7" })
                                  << TypedMatrix(2, 1, -3, 0.25, 10, -7) << true;
    QTest::newRow("shear") << Shear("0", "-2") << ShearMatrix(0, -2) << false;
    QTest::newRow("turn 90° about the figure's centre")
        << Rotation("90", deg, C::FigureCentre) << RotationAbout(TurnOf(90, deg), box) << true;
    QTest::newRow("turn 1.2 rad about a point")
        << Rotation("1.2", rad, C::Point, "-3.5", "20")
        << RotationAbout(TurnOf(1.2, rad), { -3.5, 20 }) << false;
    QTest::newRow("turn -30° about the origin") << Rotation("-30", deg, C::Origin, "5", "5")
                                                << RotationAbout(TurnOf(-30, deg), kOrigin) << true;
    QTest::newRow("scaling about the figure's centre")
        << Scaling("2", "0.5", C::FigureCentre) << ScalingAbout(2, 0.5, box) << true;
    QTest::newRow("scaling about a point")
        << Scaling("-1", "3", C::Point, "10", "1e3") << ScalingAbout(-1, 3, { 10, 1e3 }) << false;
    QTest::newRow("reflection at 30°")
        << ReflectionAt("30", deg) << ReflectionInLine(30, deg) << true;
    QTest::newRow("reflection at 2 rad")
        << ReflectionAt("2", rad) << ReflectionInLine(2, rad) << false;
    QTest::newRow("reflection through two points")
        << ReflectionThrough("1", "2", "4", "6") << ::ReflectionThrough({ 1, 2 }, { 4, 6 }) << true;
    QTest::newRow("inverse") << Inverse()
                             << InverseMatrix(WidenedMatrix(shear)) << true;
}

// After a shear, each command: its one matrix on every point, one step, the product times it,
// the matrix window's latest; the redraw clears or not as «Очищать» says; undo puts all back.
void TestAffineCommands::eachCommand()
{
    QFETCH(Run, run);
    QFETCH(TMatrix3, matrix);
    QFETCH(bool, clear);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    Shear("0.5", "0")(f);
    f.CK->setChecked(clear);
    const WindowState before(h);
    const QImage picture = h.surface().copy();
    run(f);
    QCOMPARE(h.errors, QStringList());
    QVERIFY(SameBits(f.document().engine().Matrix, matrix));
    QVERIFY2(SameBits(f.document().engine().Points, ByHand(before.points, matrix)),
        qPrintable(FigureText(f.document().engine().Points)));
    QVERIFY(SameBits(f.document().state().Product, MultiplyMatrix(before.product, matrix)));
    QCOMPARE(f.document().history().steps(), before.steps + 1);
    QCOMPARE(Texts(f.matrixWindow()->latestTable()), Texts(matrix));
    // What the last picture showed stays only without clearing.
    int kept = 0, gone = 0;
    // The axes are drawn again over the figure's pixels on them.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == FormHarness::ink() && x != f.document().engine().OriginX
                && y != f.document().engine().OriginY)
                (h.surface().pixel(x, y) == FormHarness::ink() ? kept : gone)++;
    QVERIFY2(clear ? gone > 0 : gone == 0, qPrintable(QString::number(gone)));
    f.UndoAction->trigger();
    VerifySameWindow(WindowState(h, kHistory | kPicture), before, TScreenPointsAre::Free);
}

void TestAffineCommands::badText_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("message");
    const auto deg = TAngleUnit::Degrees;
    using C = TCentreChoice;
    const auto bad = [](const char *text) {
        return QStringLiteral("'%1' is not a valid floating point value.").arg(QLatin1String(text));
    };
    QTest::newRow("typed matrix, last entry")
        << TypedMatrix({ "1", "0", "0", "1", "0", "x" }) << bad("x");
    QTest::newRow("typed matrix, empty entry")
        << TypedMatrix({ "1", "", "0", "1", "0", "0" }) << bad("");
    QTest::newRow("shear, ky") << Shear("1", "1 2") << bad("1 2");
    QTest::newRow("angle") << Rotation("90°", deg, C::Origin) << bad("90°");
    QTest::newRow("centre's y") << Rotation("90", deg, C::Point, "1", "y") << bad("y");
    QTest::newRow("M1 beyond doubles")
        << Scaling("1E400", "1", C::Origin) << QStringLiteral("Floating point overflow.");
    QTest::newRow("scaling's centre x") << Scaling("2", "2", C::Point, "pi", "0") << bad("pi");
    QTest::newRow("reflection's angle") << ReflectionAt("--1", deg) << bad("--1");
    QTest::newRow("reflection's second point")
        << ReflectionThrough("0", "0", "1", "abc") << bad("abc");
    QTest::newRow("one point twice") << ReflectionThrough("1,5", "2", "1.5", "2")
                                     << QString::fromUtf8(EUndefinedLine().what()) + '.';
}

// The error box, and the window as it was: figure, matrices, picture, history.
void TestAffineCommands::badText()
{
    QFETCH(Run, run);
    QFETCH(QString, message);
    FormHarness h;
    h.open(square);
    Shear("0.5", "0")(*h.form);
    const WindowState before(h);
    run(*h.form);
    QCOMPARE(h.errors, QStringList { ErrorGuard::applicationTitle() + QLatin1Char('|') + message });
    VerifySameWindow(WindowState(h), before, TScreenPointsAre::Kept);
}

void TestAffineCommands::overflow_data()
{
    QTest::addColumn<std::string>("figure");
    QTest::addColumn<Runs>("first"); // what comes before, without error
    QTest::addColumn<Run>("run");
    QTest::addColumn<bool>("matrixKept"); // the map could not even be built
    const auto deg = TAngleUnit::Degrees;
    using C = TCentreChoice;
    const std::string far = "2\n1;1\n1E300;1E300\n";
    QTest::newRow("typed matrix") << far << Runs {}
                                  << TypedMatrix({ "1E10", "0", "0", "1", "0", "0" }) << false;
    QTest::newRow("shear") << far << Runs {} << Shear("0", "1E10") << false;
    QTest::newRow("scaling") << far << Runs {} << Scaling("1E10", "1", C::Origin) << false;
    QTest::newRow("turn about a far point")
        << square << Runs {} << Rotation("90", deg, C::Point, "1.7E308", "1.7E308") << true;
    QTest::newRow("reflection in a far line")
        << square << Runs {} << ReflectionThrough("1.7E308", "0", "1.7E308", "1") << true;
    // Two scalings by 1e-200 leave a product whose inverse has an entry of 1e400.
    QTest::newRow("inverse beyond doubles")
        << square << Runs { Panel("Button5", "1E-200", "1"), Panel("Button5", "1E-200", "1") }
        << Inverse() << true;
}

// Floating point overflow in the box, and no point changed: all or nothing. A map that could be
// built is the latest matrix, as the panels' is; one that could not leaves the matrix too.
void TestAffineCommands::overflow()
{
    QFETCH(std::string, figure);
    QFETCH(Runs, first);
    QFETCH(Run, run);
    QFETCH(bool, matrixKept);
    FormHarness h;
    h.open(figure);
    for (const Run &r : first)
        r(*h.form);
    h.errors.clear(); // a far figure cannot be drawn
    const WindowState before(h);
    run(*h.form);
    QCOMPARE(h.errors,
        QStringList {
            ErrorGuard::applicationTitle() + QStringLiteral("|Floating point overflow.") });
    const WindowState after(h);
    QVERIFY(SameBits(after.points, before.points));
    QVERIFY(SameBits(after.product, before.product));
    QCOMPARE(after.steps, before.steps);
    QCOMPARE(SameBits(after.matrix, before.matrix), matrixKept);
}

void TestAffineCommands::inverseAfterChain_data()
{
    QTest::addColumn<Runs>("chain");
    QTest::newRow("the panels' defaults")
        << Runs { Panel("Button1"), Panel("Button5"), Panel("Button8"), Panel("Button3") };
    QTest::newRow("turns and moves")
        << Runs { Panel("Button8", "0.3"), Panel("Button1", "-7", "3.5"), Panel("Button8", "2.9"),
               Panel("Button1", "1e3", "-1e3"), Panel("Button8", "-1") };
    QTest::newRow("scalings of every size")
        << Runs { Panel("Button5", "1e-3", "7"), Panel("Button8", "0.7"),
               Panel("Button5", "300", "0.01"), Panel("Button3", "0"), Panel("Button1", "5", "5") };
    QTest::newRow("the new maps too") << Runs { Shear("0.5", "0"),
        Rotation("30", TAngleUnit::Degrees, TCentreChoice::FigureCentre),
        ReflectionAt("30", TAngleUnit::Degrees), Panel("Button5", "3", "-2"), Panel("Button1") };
}

// Back within kInverseUlps ulps of the opened figure's largest coordinate (an ulp of a coordinate
// near 0 is no measure: its rounding errors are those of the figure's size) times the product's
// condition number, by which the inverse magnifies the rounding of the steps before it; the
// product is then the identity within the kinds' tolerance, and the window says so.
void TestAffineCommands::inverseAfterChain()
{
    constexpr double kInverseUlps = 16;
    QFETCH(Runs, chain);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open("6\n0;0\n100;0\n100;100\n0;100\n-37.25;12.5\n0.001;-250\n");
    const TRealPix opened = f.document().engine().Points;
    for (const Run &r : chain)
        r(f);
    QCOMPARE(h.errors, QStringList());
    const std::size_t steps = f.document().history().steps();
    const double condition = ConditionNumber(f.document().state().Product);
    QVERIFY(f.InverseAction->isEnabled());
    f.InverseAction->trigger();
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(f.document().history().steps(), steps + 1);
    const TRealPix &back = f.document().engine().Points;
    const double ulp = std::nextafter(250.0, 1e300) - 250.0;
    double worst = 0;
    for (std::size_t i = 0; i < opened.size(); ++i)
        worst = std::max({ worst, std::fabs(back[i].X - opened[i].X) / ulp,
            std::fabs(back[i].Y - opened[i].Y) / ulp });
    QVERIFY2(worst <= kInverseUlps * condition,
        qPrintable(QStringLiteral("%1 ulps: %2").arg(worst).arg(FigureText(back))));
    QCOMPARE(f.matrixWindow()->description()->kindLine()->text(),
        QStringLiteral("Тождественное преобразование"));
    // Undo is the exact way back, to the figure before the inverse.
    f.UndoAction->trigger();
    f.RedoAction->trigger();
    QVERIFY(SameBits(f.document().engine().Points, back));
}

void TestAffineCommands::inverseWhenSingular()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    QVERIFY(f.InverseAction->isEnabled());
    const QString why = QString::fromUtf8(ESingularMatrix().what());
    QVERIFY(f.InverseAction->toolTip() != why);
    Panel("Button5", "0", "1")(f);
    QVERIFY(!f.InverseAction->isEnabled());
    QCOMPARE(f.InverseAction->toolTip(), why);
    // The product stays singular whatever follows, until undo, the reset or an open.
    Panel("Button1")(f);
    QVERIFY(!f.InverseAction->isEnabled());
    f.UndoAction->trigger();
    f.UndoAction->trigger();
    QVERIFY(f.InverseAction->isEnabled());
    f.RedoAction->trigger();
    QVERIFY(!f.InverseAction->isEnabled());
    f.Button2->click();
    QVERIFY(f.InverseAction->isEnabled());
    Scaling("1", "0", TCentreChoice::FigureCentre)(f);
    QVERIFY(!f.InverseAction->isEnabled());
    // Called all the same, it says why and changes nothing.
    const WindowState before(h);
    h.form->errorGuard().run([&] { f.applyInverse(); });
    QCOMPARE(h.errors, QStringList { ErrorGuard::applicationTitle() + '|' + why + '.' });
    VerifySameWindow(WindowState(h), before, TScreenPointsAre::Kept);
}

// Return applies and keeps the dialog open; Escape closes it; the values stay for the next time.
void TestAffineCommands::dialogKeysAndMemory()
{
    FormHarness h;
    TForm1 &f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    h.open(square);
    RotationDialog &d = *f.RotationDialog1;
    f.RotateAboutAction->trigger();
    QVERIFY(d.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.angle.field->setText(QStringLiteral("90"));
    d.angle.unit->setCurrentIndex(0);
    d.centre.figure->setChecked(true);
    d.angle.field->setFocus();
    QTest::keyClick(d.angle.field, Qt::Key_Return);
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(f.document().history().steps(), 2u);
    QVERIFY(d.isVisible());
    QCOMPARE(f.document().engine().Points,
        (TRealPix { { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 }, { 100, 0 } }));
    d.angle.field->setText(QStringLiteral("0.5"));
    d.angle.unit->setCurrentIndex(1);
    QTest::keyClick(d.angle.field, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(f.document().history().steps(), 2u);
    f.RotateAboutAction->trigger();
    QVERIFY(d.isVisible());
    QCOMPARE(d.angle.field->text(), QStringLiteral("0.5"));
    QCOMPARE(d.angle.unitChosen(), TAngleUnit::Radians);
    QVERIFY(d.centre.figure->isChecked());
    // The typed point's fields are open only for a typed point.
    QVERIFY(!d.centre.x->isEnabled());
    d.centre.point->setChecked(true);
    QVERIFY(d.centre.x->isEnabled() && d.centre.y->isEnabled());
    d.reject();
    // The reflection's fields follow its choice of line.
    ReflectionDialog &r = *f.ReflectionDialog1;
    QVERIFY(r.angle.field->isEnabled() && !r.x1->isEnabled());
    r.throughPoints->setChecked(true);
    QVERIFY(!r.angle.field->isEnabled() && r.x1->isEnabled() && r.y2->isEnabled());
}

// The fields go through the one reader: either separator, under either locale.
void TestAffineCommands::eitherSeparator()
{
    for (const char *locale : { "C", "ru_RU.UTF-8" }) {
        FormHarness h;
        h.open("1\n10;0\n");
        const LocaleScope scope(locale);
        QVERIFY2(scope.ok, locale);
        Scaling("1,5", "2.5", TCentreChoice::Point, "0.5", "0,5")(*h.form);
        QCOMPARE(h.errors, QStringList());
        QCOMPARE(h.form->document().engine().Points[0], (TRealPoint { 14.75, -0.75 }));
    }
}

namespace {

// A click and a key as the window system gives them, so that modality and shortcuts apply.
void ClickInWindow(QWidget *widget, QPoint at)
{
    QTest::mouseClick(
        widget->window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
}

void ShowAndWait(TForm1 &f)
{
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
}

} // namespace

// An open dialog leaves the main window in use: its check box, its bars and its keys; the item
// again brings the dialog to the front; «Закрыть» closes it.
void TestAffineCommands::windowUsableBesideDialog()
{
    FormHarness h;
    TForm1 &f = *h.form;
    ShowAndWait(f);
    h.open(square);
    RotationDialog &d = *f.RotationDialog1;
    f.RotateAboutAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_COMPARE(QApplication::activeWindow(), &d);
    d.applyButton()->click();
    QCOMPARE(f.document().history().steps(), 2u);

    const bool clearing = f.CK->isChecked();
    ClickInWindow(f.CK, f.CK->rect().center());
    QCOMPARE(f.CK->isChecked(), !clearing);
    const int origin = f.ScrollBar1->value();
    ClickInWindow(f.ScrollBar1, centreOf(f.ScrollBar1, QStyle::SC_ScrollBarAddLine));
    QCOMPARE(f.ScrollBar1->value(), origin + 1);
    QVERIFY(d.isVisible());
    QTest::keyClick(f.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.document().engine().OriginX, origin);
    QTest::keyClick(f.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(SameBits(f.document().engine().Points,
        TRealPix { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 100 }, { 0, 0 } }));

    f.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &f);
    f.RotateAboutAction->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), &d);
    QVERIFY(d.isVisible());
    QCOMPARE(d.closeButton()->text(), QStringLiteral("Закрыть"));
    ClickInWindow(d.closeButton(), d.closeButton()->rect().center());
    QVERIFY(!d.isVisible());
    QCOMPARE(h.errors, QStringList());
}

// The box of a failed «Применить» belongs to the main window, which the system activates when the
// box closes; the keyboard goes back to the dialog all the same, so that Escape closes it.
void TestAffineCommands::errorBoxGivesKeyboardBack()
{
    FormHarness h;
    TForm1 &f = *h.form;
    ShowAndWait(f);
    h.open(square);
    int boxes = 0;
    f.errorGuard().setReporter([&](const QString &title, const QString &message) {
        ++boxes;
        QTimer::singleShot(50, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        QMessageBox::critical(&f, title, message);
    });
    ShearDialog &d = *f.ShearDialog1;
    f.ShearAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_COMPARE(QApplication::activeWindow(), &d);
    d.ky->setText(QStringLiteral("1 2"));
    d.ky->setFocus();
    QTest::keyClick(d.windowHandle(), Qt::Key_Return);
    QCOMPARE(boxes, 1);
    QTRY_COMPARE(QApplication::activeWindow(), &d);
    QCOMPARE(QApplication::focusWidget(), d.ky);
    QTest::keyClick(d.windowHandle(), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(f.document().history().steps(), 1u);
}

// While a transform is long, its progress dialog is modal over the transform dialog too, and
// «Применить» pressed meanwhile (here by the program, past the window system) starts nothing.
void TestAffineCommands::noCommandInsideRunningOne()
{
    FormHarness h;
    TForm1 &f = *h.form;
    ShowAndWait(f);
    h.open(square);
    ScalingDialog &d = *f.ScalingDialog1;
    f.ScaleAboutAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    f.jobSeams().showAfterMs = 0;
    f.jobSeams().started = [](const std::atomic<bool> &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    bool pressed = false;
    f.jobSeams().ticked = [&](QProgressDialog &progress) {
        if (pressed || !progress.isVisible())
            return;
        pressed = true;
        QCOMPARE(QApplication::activeModalWidget(), &progress);
        QCOMPARE(progress.windowModality(), Qt::ApplicationModal);
        d.applyButton()->click();
        f.Button1->click();
    };
    f.Button1->click();
    QVERIFY(pressed);
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(f.document().history().steps(), 2u);
    QVERIFY(SameBits(f.document().engine().Points,
        TRealPix { { 20, 20 }, { 120, 20 }, { 120, 120 }, { 20, 120 }, { 20, 20 } }));
    f.jobSeams().started = {};
    d.applyButton()->click();
    QCOMPARE(f.document().history().steps(), 3u);
}

// A value set by the program, and one typed before the dialog was closed, show from their start;
// typing is left alone. The point list's field shows the start of the chosen point.
void TestAffineCommands::fieldsShowTheirStart()
{
    FormHarness h;
    TForm1 &f = *h.form;
    ShowAndWait(f);
    RotationDialog &d = *f.RotationDialog1;
    f.RotateAboutAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QLineEdit *field = d.angle.field;
    field->setText(QStringLiteral("0.7853981633974483"));
    QCOMPARE(field->cursorPosition(), 0);
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("97"));
    QCOMPARE(field->text(), QStringLiteral("0.785398163397448397"));
    QCOMPARE(field->cursorPosition(), field->text().size());
    QTest::keyClick(d.windowHandle(), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    f.RotateAboutAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_COMPARE(field->cursorPosition(), 0);
    // Reached by the keyboard, the whole value is selected as ever: typing replaces it.
    if (QApplication::focusWidget() == field)
        QCOMPARE(field->selectedText(), field->text());
    // Left for another field, it shows its start too.
    QTest::keyClick(d.windowHandle(), Qt::Key_End);
    QTest::keyClick(d.windowHandle(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != field);
    QCOMPARE(field->cursorPosition(), 0);

    h.open("2\n1;2\n-0.0000123456789012345;-98765.4321098765\n");
    QLineEdit *listed = f.ComboBox2->lineEdit();
    f.ComboBox2->setFocus();
    f.ComboBox2->setCurrentIndex(1);
    QVERIFY2(listed->text().size() > 20, qPrintable(listed->text()));
    QCOMPARE(listed->cursorPosition(), 0);
}

// Every button, field and choice of every dialog says what it does; an angle says its unit, as the
// unit box says it now.
void TestAffineCommands::tooltips()
{
    FormHarness h;
    TForm1 &f = *h.form;
    for (CommandDialog *d : f.findChildren<CommandDialog *>()) {
        for (QWidget *w : d->findChildren<QWidget *>()) {
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w)
                || (qobject_cast<QComboBox *>(w) && !qobject_cast<QComboBox *>(w->parent())))
                QVERIFY2(!w->toolTip().isEmpty(),
                    qPrintable(d->objectName() + QLatin1Char('/') + w->objectName()));
        }
    }
    for (AngleInput *angle : { &f.RotationDialog1->angle, &f.ReflectionDialog1->angle }) {
        angle->unit->setCurrentIndex(0);
        QVERIFY(angle->field->toolTip().endsWith(QStringLiteral("в градусах")));
        angle->unit->setCurrentIndex(1);
        QVERIFY(angle->field->toolTip().endsWith(QStringLiteral("в радианах")));
    }
    QVERIFY(f.MatrixDialog1->entry(2, 0)->toolTip().contains(QStringLiteral("единицах мира")));
    QVERIFY(f.ShearDialog1->kx->toolTip().contains(QStringLiteral("x + kx·y")));
}

QTEST_MAIN(TestAffineCommands)
#include "tst_affine_commands.moc"
