// The grid: its step at each scale, its lines where points at its multiples would be drawn, under
// the axes and the figure, and a redraw without clearing that replaces it rather than stacking.

#include "../test_support.h"
#include "graph_processor.h"
#include "number_text.h"
#include "screen_rounding.h"
#include "view_grid.h"

#include <QImage>
#include <QtTest>

namespace {

QRgb FormBackground(const T2DGraphProgesor &e)
{
    return 0xFF000000u | e.Colours.Background;
}

} // namespace

class TestViewGrid : public QObject
{
    Q_OBJECT
private slots:
    void stepForScale_data();
    void stepForScale();
    void multiplesAreTheDecimals();
    void coloursStandApart();
    void linesUnderAxesAndFigure();
    void redrawWithoutClearingReplacesTheGrid();
};

void TestViewGrid::stepForScale_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("digit");
    QTest::addColumn<int>("exponent");
    QTest::newRow("1:1") << 0 << 5 << 1; // 50 pixels; 20 would be 20
    QTest::newRow("2:1") << 1 << 2 << 1; // exactly 40
    QTest::newRow("4:1") << 2 << 1 << 1;
    QTest::newRow("8:1") << 3 << 5 << 0;
    QTest::newRow("1:2") << -1 << 1 << 2;
    QTest::newRow("1:8") << -3 << 5 << 2;
    QTest::newRow("largest") << 30 << 5 << -8;
    QTest::newRow("smallest") << -30 << 5 << 10;
}

void TestViewGrid::stepForScale()
{
    QFETCH(int, power);
    const TGridStep step = GridStepFor(ScaleOfPower(power));
    QTEST(step.Digit, "digit");
    QTEST(step.Exponent, "exponent");
    QVERIFY(step.Value() * ScaleOfPower(power) >= kGridMinPixels);
}

void TestViewGrid::multiplesAreTheDecimals()
{
    QCOMPARE(FloatToShortestText(TGridStep { 1, -1 }.Multiple(3), '.'), std::string("0.3"));
    QCOMPARE(FloatToShortestText(TGridStep { 2, -3 }.Multiple(-7), ','), std::string("-0,014"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, 5 }.Multiple(3), '.'), std::string("1500000"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, 5 }.Multiple(0), '.'), std::string("0"));
    QCOMPARE(FloatToShortestText(1e6, '.'), std::string("1000000"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, -8 }.Multiple(3), '.'), std::string("1.5e-07"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, 10 }.Multiple(200000), '.'), std::string("1e+16"));
}

void TestViewGrid::coloursStandApart()
{
    for (auto [back, fig] : { std::pair { 0xEFEFEFu, 0x000000u }, std::pair { 0xFFFFFFu, 0u },
             std::pair { 0x202020u, 0xE0E0E0u }, std::pair { 0x808080u, 0x808080u } }) {
        const TGridColours c = GridColoursFor(back, fig);
        for (uint32_t other : { back, fig, 0xFFFFFFu }) {
            QVERIFY(c.Line != other);
            QVERIFY(c.Number != other);
        }
        QVERIFY(c.Line != c.Number);
    }
}

void TestViewGrid::linesUnderAxesAndFigure()
{
    T2DGraphProgesor e = EngineWith({ { -100, 0 }, { 100, 0 }, { 100, 50 } }, 212, 207);
    e.Grid.Shown = true;
    QImage s(425, 415, QImage::Format_RGB32);
    e.Draw(s, true);
    const TGridColours c = GridColoursFor(e.Colours.Background, e.Colours.Figure);
    const QRgb line = 0xFF000000u | c.Line;
    // Step 50 at 1:1: columns 212 + 50 m, rows 207 - 50 m; the axes and the figure on top.
    for (int m = -4; m <= 4; ++m) {
        if (m == 0)
            continue;
        QCOMPARE(s.pixel(212 + 50 * m, 3), line);
        QCOMPARE(s.pixel(5, 207 - 50 * m), line);
    }
    QCOMPARE(s.pixel(212, 3), qRgb(255, 255, 255));
    QCOMPARE(s.pixel(5, 207), qRgb(255, 255, 255));
    QCOMPARE(s.pixel(262, 207), qRgb(0, 0, 0)); // the figure over the axis over the grid line
    QCOMPARE(s.pixel(312, 180), qRgb(0, 0, 0));
    QVERIFY(s.pixel(213, 3) != line);
    // Numbers along the axis, in their own colour.
    int numbers = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            numbers += s.pixel(x, y) == (0xFF000000u | c.Number);
    QVERIFY(numbers > 20);

    // Off, the picture is the one without a grid.
    T2DGraphProgesor plain = EngineWith(e.Points, 212, 207);
    QImage p(425, 415, QImage::Format_RGB32);
    plain.Draw(p, true);
    e.Grid.Shown = false;
    e.Draw(s, true);
    QCOMPARE(s, p);
}

void TestViewGrid::redrawWithoutClearingReplacesTheGrid()
{
    T2DGraphProgesor e = EngineWith({ { -30, -30 }, { 30, 30 } }, 212, 207);
    e.Grid.Shown = true;
    QImage s(425, 415, QImage::Format_RGB32);
    e.Draw(s, true);
    e.OriginX = 230;
    e.Draw(s, false);
    // The trail of the first figure and axis stays; the grid is the new origin's only.
    QImage fresh(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor now = e;
    now.Draw(fresh, true);
    const TGridColours c = GridColoursFor(e.Colours.Background, e.Colours.Figure);
    const QRgb line = 0xFF000000u | c.Line;
    QCOMPARE(s.pixel(212, 3), qRgb(255, 255, 255)); // the old axis, in the trail
    QCOMPARE(s.pixel(212 + 50, 3), FormBackground(e));
    QCOMPARE(s.pixel(230 + 50, 3), line);
    QCOMPARE(s.pixel(200, 219), qRgb(0, 0, 0)); // the old figure's (-12, -12)
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (fresh.pixel(x, y) == line)
                QVERIFY(s.pixel(x, y) == line || s.pixel(x, y) != FormBackground(e));
}

QTEST_MAIN(TestViewGrid)
#include "tst_view_grid.moc"
