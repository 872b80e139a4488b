// The matrix window: the product since the figure was opened against the transforms applied
// one by one to the unit rows, the texts it shows, and how it opens and closes (where it goes:
// tst_window_placement).
#include "form_harness.h"
#include "matrix_window.h"
#include "step_journal_model.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

namespace {

using Row = std::array<long double, 3>;

// The matrix of one transform as the buttons define it: a point is the row [x y 1] and
// becomes [x y 1] * M.
TMatrix3 TransformMatrix(int kind, double a, double b)
{
    TMatrix3 m {};
    m[2][2] = 1;
    switch (kind) {
    case 0: // translation by (a, b)
        m[0][0] = m[1][1] = 1;
        m[2][0] = a;
        m[2][1] = b;
        break;
    case 1: // scaling by (a, b)
        m[0][0] = a;
        m[1][1] = b;
        break;
    case 2: { // rotation by a, counter-clockwise; cos and sin rounded to doubles once
        const long double c = std::cos(static_cast<long double>(a));
        const long double s = std::sin(static_cast<long double>(a));
        m[0][0] = m[1][1] = static_cast<double>(c);
        m[0][1] = static_cast<double>(s);
        m[1][0] = static_cast<double>(-s);
        break;
    }
    default: // reflection a: 0 in the Y axis, 1 in the X axis, 2 through the origin
        m[0][0] = a == 1 ? 1 : -1;
        m[1][1] = a == 0 ? 1 : -1;
        break;
    }
    return m;
}

// A row with weight through one transform, in extended precision.
Row Through(const Row &v, const TMatrix3 &m)
{
    Row r;
    for (int j = 0; j < 3; ++j)
        r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
    return r;
}

} // namespace

class TestMatrixWindow : public QObject
{
    Q_OBJECT
private slots:
    void productAgainstUnitRows();
    void resetAndOpenStartAgain();
    void journalOfSteps();
    void rotationTexts_data();
    void rotationTexts();
    void entriesBeyondDoubles();
    void productBeyondDoublesShowsInfinite();
    void showAndClose();
};

// A seeded run of transforms through the buttons; after each, the product's rows are the
// unit rows taken through every transform so far, to the bit, and the window shows them.
void TestMatrixWindow::productAgainstUnitRows()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open("2\n1;2\n-3;0.5\n");
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> any(-3, 3);
    std::array<Row, 3> rows { Row { 1, 0, 0 }, Row { 0, 1, 0 }, Row { 0, 0, 1 } };
    for (int i = 0; i < 200; ++i) {
        const int kind = static_cast<int>(rng() % 4);
        const double a = kind == 3 ? double(rng() % 3) : any(rng);
        const double b = any(rng);
        if (kind == 0) {
            f.Edit1->setText(QString::number(a, 'g', 17));
            f.Edit2->setText(QString::number(b, 'g', 17));
            f.Button1->click();
        } else if (kind == 1) {
            f.Edit3->setText(QString::number(a, 'g', 17));
            f.Edit4->setText(QString::number(b, 'g', 17));
            f.Button5->click();
        } else if (kind == 2) {
            f.Edit9->setText(QString::number(a, 'g', 17));
            f.Button8->click();
        } else {
            f.ComboBox1->setCurrentIndex(int(a));
            f.Button3->click();
        }
        // A scaling now and then fails on a figure grown too large: then nothing joins.
        if (!h.errors.isEmpty()) {
            h.errors.clear();
            continue;
        }
        for (Row &r : rows)
            r = Through(r, TransformMatrix(kind, a, b));
        const TExtMatrix3 &p = f.document().state().Product;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                if (std::memcmp(&p[r][c], &rows[r][c], 10) != 0)
                    QFAIL(qPrintable(QStringLiteral("transform %1, entry %2,%3: %4, expected %5")
                                         .arg(i)
                                         .arg(r)
                                         .arg(c)
                                         .arg(double(p[r][c]), 0, 'g', 17)
                                         .arg(double(rows[r][c]), 0, 'g', 17)));
                QCOMPARE(f.matrixWindow()->productTable()->item(r, c)->text(),
                    MatrixEntryText(rows[r][c]));
            }
        }
    }
    // The undo of a step brings its product back with it.
    const TExtMatrix3 last = f.document().state().Product;
    f.UndoAction->trigger();
    f.RedoAction->trigger();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QVERIFY(std::memcmp(&f.document().state().Product[r][c], &last[r][c], 10) == 0);
}

void TestMatrixWindow::resetAndOpenStartAgain()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const QStringList identity { "1", "0", "0", "0", "1", "0", "0", "0", "1" };
    const QStringList translation { "1", "0", "0", "0", "1", "0", "20", "20", "1" };
    // No transform since the figure was opened or reset: the latest says so.
    const QStringList none { "", "", "", "", "нет", "", "", "", "" };
    QTableWidget *product = f.matrixWindow()->productTable();
    QTableWidget *latest = f.matrixWindow()->latestTable();
    QCOMPARE(Texts(product), identity);
    QCOMPARE(Texts(latest), none);

    h.open("1\n1;1\n");
    QCOMPARE(Texts(latest), none);
    f.Button1->click();
    QCOMPARE(Texts(product), translation);
    QCOMPARE(Texts(latest), translation);
    f.Edit3->setText(QStringLiteral("x"));
    f.Button5->click(); // fails: nothing joins
    QCOMPARE(Texts(product), translation);
    f.Button2->click();
    QCOMPARE(Texts(product), identity);
    QCOMPARE(Texts(latest), none);
    f.Button1->click();
    QCOMPARE(Texts(latest), translation);
    h.openPath(std::nullopt);
    QCOMPARE(Texts(product), identity);
    QCOMPARE(Texts(latest), none);
    // Undo and redo put back whether there had been one.
    f.UndoAction->trigger();
    QCOMPARE(Texts(product), translation);
    QCOMPARE(Texts(latest), translation);
    f.UndoAction->trigger();
    QCOMPARE(Texts(latest), none);
    f.RedoAction->trigger();
    QCOMPARE(Texts(latest), translation);
    // The convention, under the tables.
    const auto *line = f.matrixWindow()->findChild<QLabel *>(QStringLiteral("convention"));
    QVERIFY(line && line->text().contains(QStringLiteral("[x y 1] · M")));
}

namespace {

QStringList Rows(const StepJournalModel *model)
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r).data().toString();
    return rows;
}

} // namespace

// «Шаги»: a row a transform in the kind's words and the step's own matrix, the view's steps left
// out; a click shows that step's state as the undos to it would, and the mark follows.
void TestMatrixWindow::journalOfSteps()
{
    FormHarness h;
    TForm1 &f = *h.form;
    MatrixWindow *w = f.matrixWindow();
    const StepJournalModel *model = w->journalModel();
    f.show();
    f.MatrixAction->setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const auto *order = w->findChild<QLabel *>(QStringLiteral("orderRule"));
    QVERIFY(order);
    QCOMPARE(order->text(), QStringLiteral("p′ = p·M₁·M₂·…·Mₙ: M₁ действует первой"));

    h.open("2\n1;2\n-3;0.5\n");
    QCOMPARE(Rows(model), QStringList { "Открытая фигура" });
    QCOMPARE(model->markedRow(), 0);
    f.Button1->click(); // by (20; 20)
    const TRealPix moved = f.document().state().Points;
    f.ZoomInAction->trigger();
    f.Edit9->setText(QStringLiteral("1.5707963267948966"));
    f.Button8->click();
    f.ComboBox1->setCurrentIndex(0);
    f.Button3->click();
    QCOMPARE(h.errors, QStringList());
    const QStringList rows = Rows(model);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1], QStringLiteral("1. Перенос на (20; 20): [1 0; 0 1; 20 20]"));
    QVERIFY2(rows[2].startsWith(QStringLiteral("2. Поворот на 90° (1.5707963267949 рад) вокруг "
                                               "начала координат: [6.12323399573677E-17 1; -1 ")),
        qPrintable(rows[2]));
    QVERIFY2(rows[3].startsWith(QStringLiteral("3. Отражение относительно прямой под углом ")),
        qPrintable(rows[3]));
    QCOMPARE(model->index(1).data(Qt::ToolTipRole).toString(),
        QStringLiteral("1. Перенос на (20; 20)\n[1 0; 0 1; 20 20]"));
    QCOMPARE(model->markedRow(), 3);
    QVERIFY(model->index(3).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model->index(2).data(Qt::FontRole).isValid());
    f.UndoAction->trigger();
    QCOMPARE(model->markedRow(), 2);

    // A click on the first transform: the state right after it, before the zoom, as three undos
    // would leave it, in one step.
    QTreeView *list = w->journalList();
    const QRect first = list->visualRect(model->index(1));
    QVERIFY(list->viewport()->rect().contains(first));
    const std::size_t steps = f.document().history().steps();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(model->markedRow(), 1);
    QCOMPARE(f.document().history().index(), 2u);
    QVERIFY(SameBits(f.document().state().Points, moved));
    QCOMPARE(f.document().state().View.ScalePower, 0);
    QCOMPARE(f.document().history().steps(), steps);
    QStringList translation { "1", "0", "0", "0", "1", "0", "20", "20", "1" };
    QCOMPARE(Texts(w->latestTable()), translation);
    QVERIFY(f.UndoAction->isEnabled() && f.RedoAction->isEnabled());
    QCOMPARE(Rows(model), rows);

    // A transform from there drops the rows beyond; a reset starts afresh.
    f.Button1->click();
    QCOMPARE(Rows(model).size(), 3);
    QCOMPARE(Rows(model)[2], QStringLiteral("2. Перенос на (20; 20): [1 0; 0 1; 20 20]"));
    QCOMPARE(model->markedRow(), 2);
    // Return on the row the keys have reached chooses it too.
    list->setCurrentIndex(model->index(0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(model->markedRow(), 0);
    QVERIFY(SameBits(f.document().state().Points, f.document().state().Snapshot));
    QVERIFY(f.RedoAction->isEnabled());
    f.Button2->click();
    QCOMPARE(Rows(model), QStringList { "Открытая фигура" });
    QCOMPARE(h.errors, QStringList());
}

void TestMatrixWindow::rotationTexts_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("cos");
    QTest::addColumn<QString>("sin");
    QTest::newRow("C") << QByteArray("C") << "0.362357754476674"
                       << "0.932039085967226";
    QTest::newRow("ru_RU") << QByteArray("ru_RU.UTF-8") << "0,362357754476674"
                           << "0,932039085967226";
}

void TestMatrixWindow::rotationTexts()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, cos);
    QFETCH(QString, sin);
    FormHarness h;
    const LocaleScope scope(locale.constData());
    if (!scope.ok)
        QSKIP("locale not available");
    TForm1 &f = *h.form;
    f.Edit9->setText(QStringLiteral("1.2"));
    f.Button8->click();
    const QStringList expected { cos, sin, "0", "-" + sin, cos, "0", "0", "0", "1" };
    QCOMPARE(Texts(f.matrixWindow()->latestTable()), expected);
    QCOMPARE(Texts(f.matrixWindow()->productTable()), expected);
    QVERIFY(h.errors.isEmpty());
}

// The product is kept in extended precision and may leave the double range by less than half an
// ulp of DBL_MAX, where a plain rounding to a double would give DBL_MAX itself.
void TestMatrixWindow::entriesBeyondDoubles()
{
    const long double max = DBL_MAX;
    const long double justBeyond = std::nextafter(max, HUGE_VALL);
    QVERIFY(static_cast<double>(justBeyond) == DBL_MAX); // a plain rounding would not tell
    QCOMPARE(MatrixEntryText(max), QStringLiteral("1.79769313486232E308"));
    QCOMPARE(MatrixEntryText(justBeyond), QStringLiteral("INF"));
    QCOMPARE(MatrixEntryText(-justBeyond), QStringLiteral("-INF"));
    QCOMPARE(MatrixEntryText(std::numeric_limits<long double>::quiet_NaN()), QStringLiteral("NAN"));
}

// Translations of an empty figure change nothing but the matrices: the product's entry becomes
// about DBL_MAX + 10^289, beyond the double range, though it rounds to DBL_MAX as a double.
void TestMatrixWindow::productBeyondDoublesShowsInfinite()
{
    FormHarness h;
    TForm1 &f = *h.form;
    f.Edit2->setText(QStringLiteral("0"));
    for (const char *dx : { "1.7976931348623157E308", "1E289" }) {
        f.Edit1->setText(QString::fromLatin1(dx));
        f.Button1->click();
    }
    QCOMPARE(h.errors, QStringList());
    QVERIFY(f.document().state().Product[2][0] > DBL_MAX);
    QCOMPARE(f.matrixWindow()->productTable()->item(2, 0)->text(), QStringLiteral("INF"));
    QCOMPARE(f.matrixWindow()->latestTable()->item(2, 0)->text(), QStringLiteral("1E289"));
}

void TestMatrixWindow::showAndClose()
{
    FormHarness h;
    TForm1 &f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    MatrixWindow *w = f.matrixWindow();
    QCOMPARE(w->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(!w->isVisible());
    f.MatrixAction->trigger();
    QVERIFY(w->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    f.MatrixAction->trigger();
    QVERIFY(!w->isVisible());

    f.MatrixAction->trigger();
    w->close(); // as the user closes it
    QVERIFY(!f.MatrixAction->isChecked());
    QVERIFY(!w->isVisible());

    f.MatrixAction->trigger();
    f.close();
    QVERIFY(!w->isVisible());
}

QTEST_MAIN(TestMatrixWindow)
#include "tst_matrix_window.moc"
