/*
 * Puts into Russian words what an affine map does and shows them in a group box. The text
 * functions keep no state: KindWords classifies the map with KindOfMatrix and joins a phrase for
 * its linear part to one for its place, while ProductWords adds the determinant and the corners of
 * the unit square. The constructor creates the labels and reserves their heights from sample
 * texts, leaving them empty; showProduct then replaces all three texts on each call. Numbers pass
 * through MatrixEntryText, so they read as in the matrix window.
 */
#include "product_description.h"

#include "affine_maps.h"
#include "matrix_kind.h"
#include "matrix_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

QString Number(long double v)
{
    return MatrixEntryText(v);
}

QString Point(long double x, long double y)
{
    return QStringLiteral("(%1; %2)").arg(Number(x), Number(y));
}

QString AngleText(long double radians)
{
    // Half of π radians gives 90, so the reader sees degrees first and the exact argument in
    // brackets.
    const long double degrees = radians * (180 / std::numbers::pi_v<long double>);
    return QStringLiteral("%1° (%2 рад)").arg(Number(degrees), Number(radians));
}

// Where the map acts, after the words for its linear part; about is the word for a point it
// acts about.
QString PlaceWords(const TMapKindOf &k, const QString &origin, const QString &about)
{
    // The caller's words must bring their own leading space, because the result is appended
    // directly. A following translation needs no word from the caller: its phrase starts with a
    // comma and takes k.X and k.Y as the shift, not as a point.
    switch (k.Place) {
    case TMapPlace::Origin:
        return origin;
    case TMapPlace::Point:
        return about + Point(k.X, k.Y);
    case TMapPlace::ThenTranslation:
        break;
    }
    return QStringLiteral(", затем перенос на ") + Point(k.X, k.Y);
}

QString ShearWords(const TMapKindOf &k)
{
    // Along X the factor is the one of x' = x + k·y; along Y, with n = (-1, 0), y' = y - k·x.
    const long double s = std::sin(k.Angle);
    // The sine is near 0 at an angle of 0 and of π alike, so both directions of the X axis get the
    // short formula.
    if (std::fabs(s) <= kKindTolerance)
        return QStringLiteral("Сдвиг (скос) вдоль оси X: x′ = x + %1·y").arg(Number(k.Factor));
    // The cosine is near 0 at 90° and at -90°. The factor changes sign here: a Factor of 2 is
    // printed as y′ = y + -2·x.
    if (std::fabs(std::cos(k.Angle)) <= kKindTolerance)
        return QStringLiteral("Сдвиг (скос) вдоль оси Y: y′ = y + %1·x").arg(Number(-k.Factor));
    return QStringLiteral("Сдвиг (скос) вдоль прямой под углом %1 к оси X с коэффициентом %2")
        .arg(AngleText(k.Angle), Number(k.Factor));
}

} // namespace

QString KindWords(const TExtMatrix3 &product)
{
    // Kind decides which of the other fields are read: Factor is the scale of a uniform scaling
    // but the coefficient of a shear, and FactorY is used for axis scaling only.
    const TMapKindOf k = KindOfMatrix(product);
    const QString aboutOrigin = QStringLiteral(" относительно начала координат");
    const QString aboutPoint = QStringLiteral(" относительно точки ");
    switch (k.Kind) {
    case TMapKind::Identity:
        return QStringLiteral("Тождественное преобразование");
    case TMapKind::Translation:
        return QStringLiteral("Перенос на ") + Point(k.X, k.Y);
    case TMapKind::Rotation:
        return QStringLiteral("Поворот на ") + AngleText(k.Angle)
            + PlaceWords(
                k, QStringLiteral(" вокруг начала координат"), QStringLiteral(" вокруг точки "));
    case TMapKind::Reflection:
        return QStringLiteral("Отражение относительно прямой под углом ") + AngleText(k.Angle)
            + QStringLiteral(" к оси X")
            + PlaceWords(
                k, QStringLiteral(" через начало координат"), QStringLiteral(" через точку "));
    case TMapKind::UniformScaling:
        return QStringLiteral("Равномерное масштабирование с коэффициентом ") + Number(k.Factor)
            + PlaceWords(k, aboutOrigin, aboutPoint);
    case TMapKind::AxisScaling:
        return QStringLiteral("Масштабирование по осям: по X с коэффициентом %1, по Y с "
                              "коэффициентом %2")
                   .arg(Number(k.Factor), Number(k.FactorY))
            + PlaceWords(k, aboutOrigin, aboutPoint);
    case TMapKind::Shear:
        // The place at the origin gets no words, since the shear's own text already describes it
        // in full.
        return ShearWords(k) + PlaceWords(k, QString(), aboutPoint);
    case TMapKind::General:
        break;
    }
    return QStringLiteral("Общее аффинное преобразование");
}

namespace {

QString DeterminantWords(const TExtMatrix3 &product)
{
    const long double det = Determinant(product);
    const QString value = QStringLiteral("Определитель: ") + Number(det);
    // An exact comparison, without the tolerance used for the kind: a determinant of 1E-20 still
    // gets an area factor and an orientation.
    if (det == 0)
        return value + QStringLiteral(" — вырожденное: площади становятся 0, обратного нет");
    // A determinant of -6 reads as area ×6 with the orientation changed: the size comes from the
    // absolute value, the orientation from the sign alone.
    return value
        + QStringLiteral(" — площадь ×%1, ориентация %2")
              .arg(Number(std::fabs(det)),
                  det > 0 ? QStringLiteral("сохраняется") : QStringLiteral("меняется"));
}

QString UnitSquareWords(const TExtMatrix3 &m)
{
    QString words = QStringLiteral("Единичный квадрат переходит в:");
    // The corners go round the square, so neighbouring lines are the ends of one side. They are
    // integers to print as plain 0 and 1.
    for (const auto &[x, y] :
        { std::pair(0, 0), std::pair(1, 0), std::pair(1, 1), std::pair(0, 1) }) {
        const long double lx = x, ly = y;
        // The point is a row vector multiplied from the left, so the shift is in row 2. With rows
        // (2, 0), (0, 3) and (5, 7), the corner (1; 1) goes to (2 + 0 + 5; 0 + 3 + 7) = (7; 10).
        words += QStringLiteral("\n(%1; %2) → ").arg(x).arg(y)
            + Point(lx * m[0][0] + ly * m[1][0] + m[2][0], lx * m[0][1] + ly * m[1][1] + m[2][1]);
    }
    return words;
}

QLabel *Line(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Its height is reserved for the longest words: shorter ones start at its top.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Narrow, so that the window with its tables fits beside the main one on a small screen.
    label->setFixedWidth(label->fontMetrics().averageCharWidth() * 48);
    return label;
}

} // namespace

TProductWords ProductWords(const TExtMatrix3 &product)
{
    // Filled by position: the order must stay that of the struct's fields, which are all QString,
    // so a swap would still compile.
    return { DeterminantWords(product), KindWords(product), UnitSquareWords(product) };
}

QString ToleranceWords()
{
    return QStringLiteral("Вид определён с допуском %1 от большего из 1 и модуля числа")
        .arg(Number(kKindTolerance));
}

ProductDescription::ProductDescription(QWidget *parent)
    : QGroupBox(QStringLiteral("Что делает произведение"), parent)
    , m_determinant(Line(QStringLiteral("determinant"), this))
    , m_kind(Line(QStringLiteral("kind"), this))
    , m_unitSquare(Line(QStringLiteral("unitSquare"), this))
{
    auto *layout = new QVBoxLayout(this);
    // As tall as the longest words need, every number at its longest: the window's size does not
    // follow the product, so that it stays where it was placed or moved.
    const QString n = QStringLiteral("-0.00000000000000E-300");
    // One arg call replaces every %1 in a text, so n stands in for all its numbers. The last
    // sample repeats its line four times, once for each corner UnitSquareWords writes; a change of
    // wording there belongs here too.
    const std::pair<QLabel *, QString> longest[] = {
        { m_kind,
            QStringLiteral("Отражение относительно прямой под углом %1° (%1 рад) к оси X через "
                           "точку (%1; %1)")
                .arg(n) },
        { m_determinant,
            QStringLiteral("Определитель: %1 — площадь ×%1, ориентация сохраняется").arg(n) },
        { m_unitSquare,
            QStringLiteral("Единичный квадрат переходит в:")
                + QStringLiteral("\n(0; 0) → (%1; %1)").arg(n).repeated(4) },
    };
    for (const auto &[label, text] : longest) {
        label->setText(text);
        // Line has already fixed the width, so the wrapping measured here is the one shown later.
        // It is a minimum, not a fixed height: a taller text can still enlarge the label.
        label->setMinimumHeight(label->heightForWidth(label->width()));
        label->clear();
    }
    layout->addWidget(m_kind);
    layout->addWidget(m_determinant);
    layout->addWidget(m_unitSquare);
    // This text never changes, so the label has no member; the box owns it as its parent.
    QLabel *tolerance = Line(QStringLiteral("tolerance"), this);
    tolerance->setText(ToleranceWords());
    layout->addWidget(tolerance);
    layout->addStretch();
}

void ProductDescription::showProduct(const TExtMatrix3 &product)
{
    const TProductWords words = ProductWords(product);
    m_determinant->setText(words.Determinant);
    m_kind->setText(words.Kind);
    m_unitSquare->setText(words.UnitSquare);
}
