// The matrix window's words for the product: its kind, determinant and unit square, with the
// window's numbers, and how they follow the window's commands.
#include "affine_maps.h"
#include "form_harness.h"
#include "matrix_window.h"
#include "product_description.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Copies entry by entry, so the extended matrix holds just what the map's own builder computed,
// its rounding included.
TExtMatrix3 Ext(const TMatrix3 &m)
{
    TExtMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[i][j];
    return r;
}

// Rows give angles in this unit, while the expected texts show degrees and radians together: 90°
// stands beside 1.5707963267949.
constexpr auto deg = TAngleUnit::Degrees;

} // namespace

// QTest keeps a column's values by metatype, so the matrix type is registered before addColumn and
// QFETCH use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TExtMatrix3)

class TestProductDescription : public QObject
{
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void followsTheWindow();
};

// Points are row vectors, so entries in the rows below read as x′ = x·m00 + y·m10 + m20 and y′ =
// x·m01 + y·m11 + m21, with the shift in the last row of the matrix.
void TestProductDescription::words_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<TExtMatrix3>("m");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("determinant");
    QTest::addColumn<QString>("square"); // the images of (0, 0), (1, 0), (1, 1), (0, 1)
    const QByteArray c = "C";
    // QTest stores a plain literal in a QString column as UTF-8, so the Russian texts need no
    // wrapper here.
    QTest::newRow("identity") << c << ExtIdentityMatrix() << "Тождественное преобразование"
                              << "Определитель: 1 — площадь ×1, ориентация сохраняется"
                              << "(0; 0), (1; 0), (1; 1), (0; 1)";
    QTest::newRow("translation") << c << Ext(TranslationMatrix(20, -30)) << "Перенос на (20; -30)"
                                 << "Определитель: 1 — площадь ×1, ориентация сохраняется"
                                 << "(20; -30), (21; -30), (21; -29), (20; -29)";
    // The turn gives x′ = 100 − y and y′ = x, so (0, 0) lands on (100; 0) and (1, 1) on (99; 1).
    QTest::newRow("quarter turn about (50, 50)")
        << c << Ext(RotationAbout(TurnOf(90, deg), { 50, 50 }))
        << "Поворот на 90° (1.5707963267949 рад) вокруг точки (50; 50)"
        << "Определитель: 1 — площадь ×1, ориентация сохраняется"
        << "(100; 0), (100; 1), (99; 1), (99; 0)";
    // The matrix is built from the doubled angle: (1, 0) goes to (cos 60°; sin 60°), (0, 1) to
    // (sin 60°; −cos 60°), and (1, 1) to their sum.
    QTest::newRow("reflection at 30°")
        << c << Ext(ReflectionInLine(30, deg))
        << "Отражение относительно прямой под углом 30° (0.523598775598299 рад) к оси X через "
           "начало координат"
        << "Определитель: -1 — площадь ×1, ориентация меняется"
        << "(0; 0), (0.5; 0.866025403784439), (1.36602540378444; 0.366025403784439), "
           "(0.866025403784439; -0.5)";
    QTest::newRow("reflection in y = 5") << c << Ext(ReflectionThrough({ 0, 5 }, { 10, 5 }))
                                         << "Отражение относительно прямой под углом 0° (0 рад) к "
                                            "оси X через точку (0; 5)"
                                         << "Определитель: -1 — площадь ×1, ориентация меняется"
                                         << "(0; 10), (1; 10), (1; 9), (0; 9)";
    // The shift runs along the mirror line, so no point stays in place and no moved mirror could
    // replace the pair. The words must name the shift separately.
    QTest::newRow("glide") << c << Ext(TypedMatrix(1, 0, 0, -1, 10, 0))
                           << "Отражение относительно прямой под углом 0° (0 рад) к оси X, затем "
                              "перенос на (10; 0)"
                           << "Определитель: -1 — площадь ×1, ориентация меняется"
                           << "(10; 0), (11; 0), (11; -1), (10; -1)";
    QTest::newRow("uniform scaling") << c << Ext(ScaleMatrix(20, 20))
                                     << "Равномерное масштабирование с коэффициентом 20 "
                                        "относительно начала координат"
                                     << "Определитель: 400 — площадь ×400, ориентация сохраняется"
                                     << "(0; 0), (20; 0), (20; 20), (0; 20)";
    // x′ = 2x − 5 and y′ = 3y − 10, which keeps (5, 5) fixed and sends (1, 1) to (-3; -7).
    QTest::newRow("axis scaling about (5, 5)")
        << c << Ext(ScalingAbout(2, 3, { 5, 5 }))
        << "Масштабирование по осям: по X с коэффициентом 2, по Y с коэффициентом 3 "
           "относительно точки (5; 5)"
        << "Определитель: 6 — площадь ×6, ориентация сохраняется"
        << "(-5; -10), (-3; -10), (-3; -7), (-5; -7)";
    // With x multiplied by 0 the corners fall together in pairs, and the determinant 0·1 has its
    // own wording.
    QTest::newRow("flattened") << c << Ext(ScaleMatrix(0, 1))
                               << "Масштабирование по осям: по X с коэффициентом 0, по Y с "
                                  "коэффициентом 1 относительно начала координат"
                               << "Определитель: 0 — вырожденное: площади становятся 0, "
                                  "обратного нет"
                               << "(0; 0), (0; 0), (0; 1), (0; 1)";
    QTest::newRow("shear along X")
        << c << Ext(ShearMatrix(0.5, 0)) << "Сдвиг (скос) вдоль оси X: x′ = x + 0.5·y"
        << "Определитель: 1 — площадь ×1, ориентация сохраняется"
        << "(0; 0), (1; 0), (1.5; 1), (0.5; 1)";
    QTest::newRow("shear along Y")
        << c << Ext(ShearMatrix(0, 2)) << "Сдвиг (скос) вдоль оси Y: y′ = y + 2·x"
        << "Определитель: 1 — площадь ×1, ориентация сохраняется"
        << "(0; 0), (1; 2), (1; 3), (0; 1)";
    // (1, 1) stays in place, so the fixed line is y = x. The point (-1, 1), √2 away from it, goes
    // to (0, 2): a move of √2 along the line, hence the coefficient 1.
    QTest::newRow("shear along the line at 45°")
        << c << Ext(TypedMatrix(0.5, -0.5, 0.5, 1.5, 0, 0))
        << "Сдвиг (скос) вдоль прямой под углом 45° (0.785398163397448 рад) к оси X с "
           "коэффициентом 1"
        << "Определитель: 1 — площадь ×1, ориентация сохраняется"
        << "(0; 0), (0.5; -0.5), (1; 1), (0.5; 1.5)";
    // The determinant is 2·0.25 − 1·(−3) = 3.5, and (0, 1) goes to (1000 − 3; −7 + 0.25).
    QTest::newRow("general") << c << Ext(TypedMatrix(2, 1, -3, 0.25, 1000, -7))
                             << "Общее аффинное преобразование"
                             << "Определитель: 3.5 — площадь ×3.5, ориентация сохраняется"
                             << "(1000; -7), (1002; -6), (999; -5.75), (997; -6.75)";
    // Fractions are chosen so that the decimal comma shows: x′ = 2.5x − 0.75, and the determinant
    // is 2.5² = 6.25. The semicolon keeps a pair readable beside such commas.
    QTest::newRow("the locale's separator")
        << QByteArray("ru_RU.UTF-8") << Ext(ScalingAbout(2.5, 2.5, { 0.5, 0 }))
        << "Равномерное масштабирование с коэффициентом 2,5 относительно точки (0,5; 0)"
        << "Определитель: 6,25 — площадь ×6,25, ориентация сохраняется"
        << "(-0,75; 0), (1,75; 0), (1,75; 2,5), (-0,75; 2,5)";
}

void TestProductDescription::words()
{
    QFETCH(QByteArray, locale);
    QFETCH(TExtMatrix3, m);
    QFETCH(QString, kind);
    QFETCH(QString, determinant);
    QFETCH(QString, square);
    // The locale has to be in force before the words are made, since numbers in them take its
    // separator. A locale that can't be set fails the row instead of skipping it.
    const LocaleScope scope(locale.constData());
    QVERIFY2(scope.ok, locale.constData());
    const TProductWords words = ProductWords(m);
    QCOMPARE(words.Kind, kind);
    QCOMPARE(words.Determinant, determinant);
    // One line a corner, in the order (0, 0), (1, 0), (1, 1), (0, 1).
    QString expected = QStringLiteral("Единичный квадрат переходит в:");
    const QStringList corners { "(0; 0)", "(1; 0)", "(1; 1)", "(0; 1)" };
    // Splitting eats the brackets between pairs: "(0; 10), (1; 10), (1; 9), (0; 9)" gives "(0;
    // 10", "1; 10", "1; 9" and "0; 9)". The loop puts back the opening one on all but the first
    // and the closing one on all but the last.
    const QStringList images = square.split(QStringLiteral("), ("));
    // A mismatch leaves the test here, so a row with too few corners never reaches images[i] in
    // the loop.
    QCOMPARE(images.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QString image = images[i];
        if (i > 0)
            image.prepend('(');
        if (i < 3)
            image.append(')');
        expected += '\n' + corners[i] + QStringLiteral(" → ") + image;
    }
    QCOMPARE(words.UnitSquare, expected);
    // This line depends on no matrix, so it must read the same in every row and under both
    // locales.
    QCOMPARE(ToleranceWords(),
        QStringLiteral("Вид определён с допуском 1E-9 от большего из 1 и модуля числа"));
}

// The window's lines say what the product is after every command, undo and reset.
void TestProductDescription::followsTheWindow()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const ProductDescription &d = *f.matrixWindow()->description();
    QCOMPARE(d.kindLine()->text(), QStringLiteral("Тождественное преобразование"));
    h.open("2\n0;0\n10;0\n");
    // The common start of the two mirror texts; what follows it tells whether the line passes
    // through the origin or a shift comes after.
    const QString mirror = QStringLiteral(
        "Отражение относительно прямой под углом 90° (1.5707963267949 рад) к оси X");
    f.ComboBox1->setCurrentIndex(0);
    f.Button3->click();
    QCOMPARE(d.kindLine()->text(), mirror + QStringLiteral(" через начало координат"));
    // The fields are untouched, so the shift is by their starting values, 20 and 20. Only its part
    // along the mirror can't be absorbed by moving the line, yet the words give the whole shift
    // and the line's direction alone.
    f.Button1->click();
    QCOMPARE(d.kindLine()->text(), mirror + QStringLiteral(", затем перенос на (20; 20)"));
    QCOMPARE(d.determinantLine()->text(),
        QStringLiteral("Определитель: -1 — площадь ×1, ориентация меняется"));
    // One undo takes back the translation only; the reflection before it has to remain in the
    // words.
    f.UndoAction->trigger();
    QCOMPARE(d.kindLine()->text(), mirror + QStringLiteral(" через начало координат"));
    f.Button2->click();
    QCOMPARE(d.kindLine()->text(), QStringLiteral("Тождественное преобразование"));
    QCOMPARE(d.unitSquareLine()->text(),
        QStringLiteral("Единичный квадрат переходит в:\n(0; 0) → (0; 0)\n(1; 0) → (1; 0)\n(1; 1) → "
                       "(1; 1)\n(0; 1) → (0; 1)"));
}

QTEST_MAIN(TestProductDescription)
#include "tst_product_description.moc"
