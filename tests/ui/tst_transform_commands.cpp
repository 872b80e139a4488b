// The four transform panels: fields read through the one number reader, the engine called
// about the world origin, the redraw with or without clearing, and failures that change nothing.
#include "form_harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

// A horizontal segment of ten pixels from the world origin.
const std::string segment = "2\n0;0\n10;0\n";

// Looks a line edit up by its object name. findChild returns null for a name the form lacks and
// the caller dereferences the result at once, so the names in the data rows must match the form's
// own.
QLineEdit *field(TForm1 &f, const QString &name)
{
    return f.findChild<QLineEdit *>(name);
}

} // namespace

// Qt Test runs the private slots in turn and calls a slot once per row of its _data partner, which
// it finds by the name. Each test opens a FormHarness of its own, so no figure, field or picture
// passes from one row to the next.
class TestTransformCommands : public QObject
{
    Q_OBJECT
private slots:
    void translateThreeTimes_data();
    void translateThreeTimes();
    void eachPanel_data();
    void eachPanel();
    void eitherSeparator_data();
    void eitherSeparator();
    void badFieldChangesNothing_data();
    void badFieldChangesNothing();
    void overflowInEngine();
    void flattenThenReset();
    void reflectTwice_data();
    void reflectTwice();
    void editingRedrawsNothing();
};

void TestTransformCommands::translateThreeTimes_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("clearing") << true;
    QTest::newRow("trail") << false;
}

// Both rows must end with the same points, because the check box decides only what stays on the
// surface. The default fields move the figure by 20 along each axis, hence 60 after three clicks.
void TestTransformCommands::translateThreeTimes()
{
    QFETCH(bool, clear);
    FormHarness h;
    h.open(segment);
    h.form->CK->setChecked(clear);
    for (int i = 0; i < 3; ++i)
        h.form->Button1->click();
    QCOMPARE(h.form->document().engine().Points, (TRealPix { { 60, 60 }, { 70, 60 } }));
    // 60 pixels right and 60 up; without clearing the earlier positions stay, but for the
    // first, which lies on the horizontal axis that every later redraw paints over it.
    QCOMPARE(h.countInRow(147, FormHarness::ink()), 10);
    // The origin is at pixel (212, 207) and screen rows grow downwards, so world (60, 60) lands on
    // 212 + 60 and 207 - 60.
    QCOMPARE(h.surface().pixel(272, 147), FormHarness::ink());
    // Ten ink pixels for each position that stays visible: rows 187, 167 and 147 with the trail,
    // row 147 alone when clearing.
    QCOMPARE(h.countAll(FormHarness::ink()), clear ? 10 : 30);
    QCOMPARE(h.countInRow(207, FormHarness::ink()), 0);
    for (int y : { 187, 167 })
        QCOMPARE(h.countInRow(y, FormHarness::ink()), clear ? 0 : 10);
    QVERIFY(h.errors.isEmpty());
}

void TestTransformCommands::eachPanel_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<TRealPoint>("expected"); // where (100, 0) goes with the default fields
    QTest::newRow("translate") << "Button1" << TRealPoint { 120, 20 };
    QTest::newRow("scale") << "Button5" << TRealPoint { 2000, 0 };
    // These are 100 * cos 1.2 and 100 * sin 1.2: a turn of 1.2 radians from the X axis towards
    // positive Y.
    QTest::newRow("rotate") << "Button8" << TRealPoint { 36.235775447667357, 93.203908596722635 };
    QTest::newRow("reflect through the origin") << "Button3" << TRealPoint { -100, 0 };
}

void TestTransformCommands::eachPanel()
{
    QFETCH(QString, button);
    QFETCH(TRealPoint, expected);
    FormHarness h;
    h.open("1\n100;0\n");
    h.form->findChild<QPushButton *>(button)->click();
    const TRealPoint p = h.form->document().engine().Points[0];
    // Sines and cosines are rounded, so the result is compared within a tolerance. On failure 17
    // significant digits are printed, enough to tell any two doubles apart.
    QVERIFY2(std::abs(p.X - expected.X) < 1e-9 && std::abs(p.Y - expected.Y) < 1e-9,
        qPrintable(QStringLiteral("(%1, %2)").arg(p.X, 0, 'g', 17).arg(p.Y, 0, 'g', 17)));
    QVERIFY(h.errors.isEmpty());
}

void TestTransformCommands::eitherSeparator_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("comma under C") << QByteArray("C") << QStringLiteral("1,5");
    QTest::newRow("point under C") << QByteArray("C") << QStringLiteral("1.5");
    QTest::newRow("comma under ru") << QByteArray("ru_RU.UTF-8") << QStringLiteral("1,5");
    QTest::newRow("point under ru") << QByteArray("ru_RU.UTF-8") << QStringLiteral("1.5");
}

void TestTransformCommands::eitherSeparator()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, text);
    FormHarness h;
    h.open("1\n0;0\n");
    // The scope begins after the figure is opened, so the locale under test applies to reading the
    // fields and not to loading the points.
    const LocaleScope scope(locale.constData());
    QVERIFY2(scope.ok, locale.constData());
    h.form->Edit1->setText(text);
    // The opposite sign in the second field shows that each field goes to its own coordinate.
    // Since the point starts at the origin, it ends exactly at the offset, and 1.5 has no rounding
    // in binary.
    h.form->Edit2->setText(QStringLiteral("-") + text);
    h.form->Button1->click();
    QCOMPARE(h.form->document().engine().Points[0], (TRealPoint { 1.5, -1.5 }));
    QVERIFY(h.errors.isEmpty());
}

void TestTransformCommands::badFieldChangesNothing_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The columns are declared as QByteArray and QString, and the streamed values must have
    // exactly those types, so the literals are converted here.
    auto row = [](const char *name, const char *locale, const char *button, const char *edit,
                   const char *text, const char *message) {
        QTest::newRow(name) << QByteArray(locale) << QString::fromLatin1(button)
                            << QString::fromLatin1(edit) << QString::fromLatin1(text)
                            << QString::fromLatin1(message);
    };
    const char *ru = "ru_RU.UTF-8";
    row("empty first", "C", "Button1", "Edit1", "", "'' is not a valid floating point value.");
    row("abc second", "C", "Button1", "Edit2", "abc", "'abc' is not a valid floating point value.");
    row("scale second", "C", "Button5", "Edit4", "2 0",
        "'2 0' is not a valid floating point value.");
    row("angle", "C", "Button8", "Edit9", "pi", "'pi' is not a valid floating point value.");
    // The message quotes the text after its separators were changed to the locale's: 1.2.3 is
    // typed and 1,2,3 is reported.
    row("normalised text", ru, "Button8", "Edit9", "1.2.3",
        "'1,2,3' is not a valid floating point value.");
    // Well-formed text whose value exceeds the largest double, about 1.8E308, gets the overflow
    // message and not the one for an invalid number.
    row("beyond double", "C", "Button1", "Edit2", "1E400", "Floating point overflow.");
    row("beyond double, scale", "C", "Button5", "Edit3", "-1e400", "Floating point overflow.");
}

void TestTransformCommands::badFieldChangesNothing()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, button);
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, message);
    FormHarness h;
    h.open(segment);
    // A good translation first takes the points away from those loaded, so a failure that put the
    // opened figure back would also be noticed.
    h.form->Button1->click();
    const TRealPix before = h.form->document().engine().Points;
    const TMatrix3 matrix = h.form->document().engine().Matrix;
    const QImage picture = h.surface().copy();

    const LocaleScope scope(locale.constData());
    QVERIFY2(scope.ok, locale.constData());
    field(*h.form, edit)->setText(text);
    h.form->findChild<QPushButton *>(button)->click();
    // Comparing the whole list also proves that the failure is reported exactly once.
    QCOMPARE(h.errors, QStringList { ErrorGuard::applicationTitle() + QLatin1Char('|') + message });
    QCOMPARE(h.form->document().engine().Points, before);
    QVERIFY(SameBits(h.form->document().engine().Matrix, matrix));
    QCOMPARE(h.surface(), picture);
}

void TestTransformCommands::overflowInEngine()
{
    FormHarness h;
    h.open("2\n1;1\n1E300;0\n");
    h.errors.clear(); // the rebuild could not draw the far point
    // Both factors are valid numbers, so the fields are read without error. The overflow comes
    // from the product 1E300 * 1E10, while the first point alone would have scaled to (1E10, 1).
    h.form->Edit3->setText(QStringLiteral("1E10"));
    h.form->Edit4->setText(QStringLiteral("1"));
    h.form->Button5->click();
    QCOMPARE(h.errors,
        QStringList {
            ErrorGuard::applicationTitle() + QStringLiteral("|Floating point overflow.") });
    // All or nothing: not even the first point moved; the matrix is the new one.
    QCOMPARE(h.form->document().engine().Points, (TRealPix { { 1, 1 }, { 1e300, 0 } }));
    QCOMPARE(h.form->document().engine().Matrix[0][0], 1e10);
}

void TestTransformCommands::flattenThenReset()
{
    FormHarness h;
    h.open("3\n5;7\n-3;2\n8;-1\n");
    // A zero factor loses every X for good, as no inverse matrix exists. The reset can therefore
    // succeed only from stored points, not by undoing the transform.
    h.form->Edit3->setText(QStringLiteral("0"));
    h.form->Edit4->setText(QStringLiteral("1"));
    h.form->Button5->click();
    QCOMPARE(h.form->document().engine().Points, (TRealPix { { 0, 7 }, { 0, 2 }, { 0, -1 } }));
    h.form->Button2->click();
    QCOMPARE(h.form->document().engine().Points, (TRealPix { { 5, 7 }, { -3, 2 }, { 8, -1 } }));
}

void TestTransformCommands::reflectTwice_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TRealPoint>("once");
    // The number is the index in the combo box. With coordinates that differ and are not zero, the
    // three kinds give three different results.
    QTest::newRow("Y axis") << 0 << TRealPoint { -3, 4 };
    QTest::newRow("X axis") << 1 << TRealPoint { 3, -4 };
    QTest::newRow("origin") << 2 << TRealPoint { -3, -4 };
}

void TestTransformCommands::reflectTwice()
{
    QFETCH(int, kind);
    QFETCH(TRealPoint, once);
    FormHarness h;
    h.open("1\n3;4\n");
    const QImage opened = h.surface().copy();
    h.form->ComboBox1->setCurrentIndex(kind);
    h.form->Button3->click();
    QCOMPARE(h.form->document().engine().Points[0], once);
    h.form->Button3->click();
    QCOMPARE(h.form->document().engine().Points[0], (TRealPoint { 3, 4 }));
    // The pictures match only if each click clears the area; otherwise the once reflected point
    // would still be visible.
    QCOMPARE(h.surface(), opened);
}

void TestTransformCommands::editingRedrawsNothing()
{
    FormHarness h;
    h.open(segment);
    h.form->CK->setChecked(false);
    const QImage before = h.surface().copy();
    const TRealPix points = h.form->document().engine().Points;
    h.form->Edit1->setText(QStringLiteral("55"));
    // Key events take the path of real typing, which also emits textEdited; setText emits only
    // textChanged.
    QTest::keyClicks(h.form->Edit9, QStringLiteral("7"));
    h.form->ComboBox1->setCurrentIndex(0);
    h.form->CK->setChecked(true);
    // Lets a repaint or queued call caused by the edits run before the comparison, so that a late
    // redraw is caught too.
    QCoreApplication::processEvents();
    QCOMPARE(h.surface(), before);
    QCOMPARE(h.form->document().engine().Points, points);
}

// Supplies main with the QApplication that widgets need. The moc output is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestTransformCommands)
#include "tst_transform_commands.moc"
