// The engine object: construction, the projection to the screen, and the drawing.
#include "../test_support.h"
#include "errors.h"
#include "graph_processor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

QRgb face()
{
    return QGuiApplication::palette().color(QPalette::Button).rgb() | 0xFF000000;
}
QRgb ink()
{
    return QGuiApplication::palette().color(QPalette::WindowText).rgb() | 0xFF000000;
}
constexpr QRgb white = 0xFFFFFFFF;

int count(const QImage &image, QRgb c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == c;
    return n;
}

T2DGraphProgesor engineWith(const TRealPix &points, int32_t ox, int32_t oy)
{
    T2DGraphProgesor e;
    e.AssignPoints(points);
    e.OriginX = ox;
    e.OriginY = oy;
    return e;
}

} // namespace

class TestGraphProcessor : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void project_data();
    void project();
    void projectFails_data();
    void projectFails();
    void drawEmpty();
    void drawFigure();
    void drawOnePoint();
    void drawAxesAtEdges_data();
    void drawAxesAtEdges();
    void drawWithoutClearing();
    void drawStopsAtProjectionError();
    void drawProjectedIsDraw_data();
    void drawProjectedIsDraw();
};

void TestGraphProcessor::construction()
{
    const T2DGraphProgesor e(3);
    QCOMPARE(e.Count, 3);
    QCOMPARE(e.Points.size(), 3u);
    QCOMPARE(e.ScreenPoints.size(), 3u);
    QCOMPARE(e.Points[2], (TRealPoint { 0, 0 }));
    QCOMPARE(e.Weight, 1);
    QCOMPARE(e.OriginX, 0);
    QCOMPARE(e.OriginY, 0);
    QVERIFY(SameBits(e.Matrix, TMatrix3 {}));

    T2DGraphProgesor copy = e;
    copy.Points[0].X = 5;
    QCOMPARE(e.Points[0].X, 0.0); // arrays are owned by value
}

void TestGraphProcessor::project_data()
{
    QTest::addColumn<TRealPoint>("world");
    QTest::addColumn<int>("ox");
    QTest::addColumn<int>("oy");
    QTest::addColumn<TScreenPoint>("screen");
    QTest::newRow("plain") << TRealPoint { 10, 20 } << 212 << 207 << TScreenPoint { 222, 187 };
    QTest::newRow("halves to even")
        << TRealPoint { -10.5, 0.5 } << 212 << 207 << TScreenPoint { 202, 207 };
    QTest::newRow("1.5 and 2.5") << TRealPoint { 1.5, 2.5 } << 0 << 0 << TScreenPoint { 2, -2 };
    QTest::newRow("-1.5 and -0.5") << TRealPoint { -1.5, -0.5 } << 0 << 0 << TScreenPoint { -2, 0 };
    QTest::newRow("just below half") << TRealPoint { 0.49999999999999994, -2.5000000000000004 } << 0
                                     << 0 << TScreenPoint { 0, 3 };
    // 3e9 is 3000000000 - 2^32 in the low 32 bits.
    QTest::newRow("wraps, not clamped")
        << TRealPoint { 3.0e9, 0 } << 212 << 207 << TScreenPoint { -1294967296 + 212, 207 };
    QTest::newRow("sum wraps") << TRealPoint { 2147483647, -2147483647 } << 1 << 2
                               << TScreenPoint { std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::min() + 1 };
    QTest::newRow("-2^63 fits") << TRealPoint { -9223372036854775808.0, 0 } << 0 << 0
                                << TScreenPoint { 0, 0 };
    QTest::newRow("1e18") << TRealPoint { 1e18, 0 } << 0 << 0
                          << TScreenPoint { static_cast<int32_t>(
                                                static_cast<uint32_t>(1000000000000000000ULL)),
                                 0 };
}

void TestGraphProcessor::project()
{
    QFETCH(TRealPoint, world);
    QFETCH(int, ox);
    QFETCH(int, oy);
    QFETCH(TScreenPoint, screen);
    T2DGraphProgesor e = engineWith({ world }, ox, oy);
    e.Project();
    QCOMPARE(e.ScreenPoints[0], screen);
    QVERIFY(SameBits(e.Points[0], world)); // the figure untouched, to the bit
}

void TestGraphProcessor::projectFails_data()
{
    QTest::addColumn<TRealPoint>("world");
    QTest::newRow("1e19") << TRealPoint { 1e19, 0 };
    QTest::newRow("2^63") << TRealPoint { 0, 9223372036854775808.0 };
    QTest::newRow("below -2^63") << TRealPoint { -9223372036854777856.0, 0 };
    QTest::newRow("NaN") << TRealPoint { 0, std::numeric_limits<double>::quiet_NaN() };
    QTest::newRow("infinity") << TRealPoint { -std::numeric_limits<double>::infinity(), 0 };
}

void TestGraphProcessor::projectFails()
{
    QFETCH(TRealPoint, world);
    T2DGraphProgesor e = engineWith({ { 1, 1 }, world, { 2, 2 } }, 10, 10);
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, e.Project());
    try {
        e.Project();
    } catch (const EInvalidOp &error) {
        QCOMPARE(error.what(), "Invalid floating point operation");
    }
    // Stops at the failing point: the one before it is projected, the figure untouched.
    QCOMPARE(e.ScreenPoints[0], (TScreenPoint { 11, 9 }));
    QCOMPARE(e.ScreenPoints[2], (TScreenPoint { 0, 0 }));
    QCOMPARE(e.Points[0], (TRealPoint { 1, 1 }));

    T2DGraphProgesor empty;
    empty.Project();
    QVERIFY(empty.ScreenPoints.empty());
}

void TestGraphProcessor::drawEmpty()
{
    QImage s(425, 415, QImage::Format_RGB32);
    s.fill(Qt::red);
    T2DGraphProgesor e = engineWith({}, 212, 207);
    e.Draw(s, true);
    QCOMPARE(count(s, white), 425 + 415 - 1);
    QCOMPARE(count(s, face()), 425 * 415 - (425 + 415 - 1));
    QCOMPARE(s.pixel(212, 0), white);
    QCOMPARE(s.pixel(212, 414), white);
    QCOMPARE(s.pixel(0, 207), white);
    QCOMPARE(s.pixel(424, 207), white);
}

void TestGraphProcessor::drawFigure()
{
    QImage s(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor e = engineWith({ { 0, 10 }, { 10, 10 }, { 10, 20 } }, 212, 207);
    e.Draw(s, true);
    // (212,197)->(222,197) and (222,197)->(222,187), the last vertex not painted; the figure
    // lies over the axis where they cross.
    QCOMPARE(count(s, ink()), 20);
    QCOMPARE(s.pixel(212, 197), ink());
    QCOMPARE(s.pixel(222, 197), ink());
    QCOMPARE(s.pixel(222, 188), ink());
    QCOMPARE(s.pixel(222, 187), face());
    QCOMPARE(e.ScreenPoints[2], (TScreenPoint { 222, 187 }));
}

void TestGraphProcessor::drawOnePoint()
{
    QImage s(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor e = engineWith({ { 5, 5 } }, 212, 207);
    e.Draw(s, true);
    QCOMPARE(count(s, ink()), 0);
    QCOMPARE(e.ScreenPoints[0], (TScreenPoint { 217, 202 }));
}

void TestGraphProcessor::drawAxesAtEdges_data()
{
    QTest::addColumn<int>("ox");
    QTest::addColumn<int>("visibleColumn");
    QTest::newRow("left edge") << 0 << 0;
    QTest::newRow("one past the right edge") << 425 << -1;
}

void TestGraphProcessor::drawAxesAtEdges()
{
    QFETCH(int, ox);
    QFETCH(int, visibleColumn);
    QImage s(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor e = engineWith({}, ox, 415);
    e.Draw(s, true);
    // OriginY 415 puts the horizontal axis just below the surface too.
    QCOMPARE(count(s, white), visibleColumn < 0 ? 0 : 415);
    if (visibleColumn >= 0)
        QCOMPARE(s.pixel(visibleColumn, 100), white);
}

void TestGraphProcessor::drawWithoutClearing()
{
    QImage s(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor e = engineWith({ { 0, 0 }, { 50, 0 } }, 100, 100);
    e.Draw(s, true);
    e.OriginX = 200;
    e.OriginY = 300;
    e.Draw(s, false);
    QCOMPARE(s.pixel(100, 5), white);
    QCOMPARE(s.pixel(5, 100), white);
    QCOMPARE(s.pixel(200, 5), white);
    QCOMPARE(s.pixel(5, 300), white);
    // Both copies of the figure, each over its own horizontal axis.
    QCOMPARE(s.pixel(120, 100), ink());
    QCOMPARE(s.pixel(220, 300), ink());
}

void TestGraphProcessor::drawStopsAtProjectionError()
{
    QImage s(425, 415, QImage::Format_RGB32);
    s.fill(Qt::red);
    T2DGraphProgesor e = engineWith({ { 0, 0 }, { 1e300, 0 } }, 10, 20);
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, e.Draw(s, true));
    // Background and axes were painted, the figure not.
    QCOMPARE(count(s, white), 425 + 415 - 1);
    QCOMPARE(count(s, ink()), 0);
}

void TestGraphProcessor::drawProjectedIsDraw_data()
{
    QTest::addColumn<TRealPix>("figure");
    QTest::newRow("inside") << TRealPix { { -100, 50 }, { 120, -80 }, { 0, 190 }, { 30, 30 } };
    QTest::newRow("a coordinate that does not round")
        << TRealPix { { 0, 0 }, { 40, 40 }, { 1e300, 0 }, { 5, 5 } };
}

// The transform that projects as it goes draws what Draw, projecting afresh, draws: the same
// pixels, and the same failure after the same background and axes.
void TestGraphProcessor::drawProjectedIsDraw()
{
    QFETCH(TRealPix, figure);
    T2DGraphProgesor inPlace = engineWith(figure, 212, 207);
    inPlace.Rotate(0.4);
    QImage expected(425, 415, QImage::Format_RGB32);
    expected.fill(Qt::red);
    bool drawn = true;
    try {
        inPlace.Draw(expected, true);
    } catch (const EInvalidOp &) {
        drawn = false;
    }

    T2DGraphProgesor work = engineWith({}, 212, 207);
    work.Rotate(0.4);
    const bool projected = work.ApplyMatrixFrom(figure, static_cast<int32_t>(figure.size()));
    QCOMPARE(projected, drawn);
    QImage actual(425, 415, QImage::Format_RGB32);
    actual.fill(Qt::red);
    if (drawn)
        QVERIFY(work.DrawProjected(actual, true, projected, nullptr));
    else
        QVERIFY_THROWS_EXCEPTION(EInvalidOp, work.DrawProjected(actual, true, projected, nullptr));
    QCOMPARE(actual, expected);
}

QTEST_MAIN(TestGraphProcessor)
#include "tst_graph_processor.moc"
