// The engine object: construction, the projection to the screen, and the drawing.
#include "../test_support.h"
#include "errors.h"
#include "graph_processor.h"
#include "parallel_runs.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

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

// Something done to an engine between two draws.
using TChange = std::function<void(T2DGraphProgesor &)>;

int count(const QImage &image, QRgb c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == c;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(TChange)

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
    void standingProjectionIsWalked_data();
    void standingProjectionIsWalked();
    void applyMatrixAndDrawIsTheTwoInTurn_data();
    void applyMatrixAndDrawIsTheTwoInTurn();
    void applyMatrixAndDrawStops();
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
    T2DGraphProgesor e = EngineWith({ world }, ox, oy);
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
    T2DGraphProgesor e = EngineWith({ { 1, 1 }, world, { 2, 2 } }, 10, 10);
    e.ScreenPoints.assign(3, TScreenPoint { 7, 7 });
    QVERIFY_THROWS_EXCEPTION(EInvalidOp, e.Project());
    try {
        e.Project();
    } catch (const EInvalidOp &error) {
        QCOMPARE(error.what(), "Invalid floating point operation");
    }
    // Stops at the failing point: the one before it is projected, the one after it left as it
    // was, the figure untouched.
    QCOMPARE(e.ScreenPoints[0], (TScreenPoint { 11, 9 }));
    QCOMPARE(e.ScreenPoints[2], (TScreenPoint { 7, 7 }));
    QCOMPARE(e.Points[0], (TRealPoint { 1, 1 }));

    T2DGraphProgesor empty;
    empty.Project();
    QVERIFY(empty.ScreenPoints.empty());
}

void TestGraphProcessor::drawEmpty()
{
    QImage s(425, 415, QImage::Format_RGB32);
    s.fill(Qt::red);
    T2DGraphProgesor e = EngineWith({}, 212, 207);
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
    T2DGraphProgesor e = EngineWith({ { 0, 10 }, { 10, 10 }, { 10, 20 } }, 212, 207);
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
    T2DGraphProgesor e = EngineWith({ { 5, 5 } }, 212, 207);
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
    T2DGraphProgesor e = EngineWith({}, ox, 415);
    e.Draw(s, true);
    // OriginY 415 puts the horizontal axis just below the surface too.
    QCOMPARE(count(s, white), visibleColumn < 0 ? 0 : 415);
    if (visibleColumn >= 0)
        QCOMPARE(s.pixel(visibleColumn, 100), white);
}

void TestGraphProcessor::drawWithoutClearing()
{
    QImage s(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor e = EngineWith({ { 0, 0 }, { 50, 0 } }, 100, 100);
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
    T2DGraphProgesor e = EngineWith({ { 0, 0 }, { 1e300, 0 } }, 10, 20);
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
    T2DGraphProgesor inPlace = EngineWith(figure, 212, 207);
    inPlace.Rotate(0.4);
    QImage expected(425, 415, QImage::Format_RGB32);
    expected.fill(Qt::red);
    bool drawn = true;
    try {
        inPlace.Draw(expected, true);
    } catch (const EInvalidOp &) {
        drawn = false;
    }

    T2DGraphProgesor work = EngineWith({}, 212, 207);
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

// A draw after a draw, with nothing changed between, walks the screen points it made; each
// change of what they were made from (points, origin, scale, the array, the count) makes the
// next draw project again, and every draw paints what a fresh engine's draw paints.
void TestGraphProcessor::standingProjectionIsWalked_data()
{
    QTest::addColumn<TChange>("change");
    QTest::addColumn<bool>("projects");
    QTest::newRow("nothing") << TChange([](T2DGraphProgesor &) {}) << false;
    QTest::newRow("the points shared, not written")
        << TChange([](T2DGraphProgesor &e) { e.AssignPoints(TRealPix(e.Points)); }) << false;
    QTest::newRow("a point written in place") << TChange([](T2DGraphProgesor &e) {
        e.Points[1] = { -150, 60 };
    }) << true;
    QTest::newRow("writing access only")
        << TChange([](T2DGraphProgesor &e) { e.Points.data(); }) << true;
    QTest::newRow("other points of the same count")
        << TChange([](T2DGraphProgesor &e) { e.AssignPoints(FigureCopy(e.Points)); }) << true;
    QTest::newRow("origin x") << TChange([](T2DGraphProgesor &e) { e.OriginX += 1; }) << true;
    QTest::newRow("origin y") << TChange([](T2DGraphProgesor &e) { e.OriginY -= 1; }) << true;
    QTest::newRow("scale") << TChange([](T2DGraphProgesor &e) { e.ScalePower = 1; }) << true;
    QTest::newRow("another array of screen points")
        << TChange([](T2DGraphProgesor &e) { e.ScreenPoints = TScreenPix(e.ScreenPoints); })
        << true;
    QTest::newRow("a transform in place")
        << TChange([](T2DGraphProgesor &e) { e.Translate(3, 4); }) << true;
}

void TestGraphProcessor::standingProjectionIsWalked()
{
    QFETCH(TChange, change);
    QFETCH(bool, projects);
    for (const std::size_t n : { std::size_t(5), kParallelFrom + 3 }) {
        TRealPix figure(n);
        for (std::size_t i = 0; i < n; ++i)
            figure[i] = { 150 * std::cos(0.001 * double(i)), 120 * std::sin(0.0013 * double(i)) };
        // The engine alone holds its points, so that writing access changes them in place.
        T2DGraphProgesor e = EngineWith(std::exchange(figure, TRealPix()), 212, 207);
        QImage surface(425, 415, QImage::Format_RGB32);
        e.Draw(surface, true);
        QVERIFY(e.ProjectionStands());
        change(e);
        QCOMPARE(e.ProjectionStands(), !projects);
        const std::uint64_t before = T2DGraphProgesor::Projections();
        e.Draw(surface, true);
        QCOMPARE(T2DGraphProgesor::Projections(), before + (projects ? 1 : 0));

        T2DGraphProgesor fresh = EngineWith(e.Points, e.OriginX, e.OriginY);
        fresh.ScalePower = e.ScalePower;
        fresh.Count = e.Count;
        QImage expected(425, 415, QImage::Format_RGB32);
        fresh.Draw(expected, true);
        QCOMPARE(surface, expected);
    }
}

namespace {

// Figures long enough to be shared out over threads, of the shapes the one pass must get right:
// a dense curve (mostly points that round to the pixel before them), long segments from far
// off, points that fill the whole area, and each with a coordinate that breaks it in the middle.
TRealPix FigureOf(const QString &shape, std::size_t n)
{
    std::mt19937_64 rng(77u);
    std::uniform_real_distribution<double> wide(-3000, 3000);
    std::uniform_real_distribution<double> inside(-200, 200);
    TRealPix figure(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        if (shape == "curve")
            figure[i] = { 180 * std::cos(40 * t) * (1 - t), 150 * std::sin(40 * t) };
        else if (shape == "far")
            figure[i] = { wide(rng), wide(rng) };
        else
            figure[i] = { inside(rng), inside(rng) };
    }
    return figure;
}

// A figure that stands still but for a few jumps, each to a place of its own, made from the
// point before each place where the work is split and at it: between the threads' runs, and
// between the blocks a run is made in (every 1024 points of it). Each segment that joins two
// parts of the work is then a line that no other segment covers.
TRealPix JumpsAtSplits(std::size_t n)
{
    std::vector<std::size_t> splits;
    const unsigned runs = ThreadsFor(n, kParallelFrom);
    for (unsigned r = 0; r < runs; ++r) {
        const std::size_t start = RunStart(n, runs, r);
        for (std::size_t m = r == 0 ? 1 : 0; m < 3; ++m)
            splits.push_back(start + 1024 * m);
    }
    TRealPix figure(n);
    int place = 0;
    TRealPoint at { 0, 0 };
    for (std::size_t i = 0; i < n; ++i) {
        if (std::find_if(
                splits.begin(), splits.end(), [i](std::size_t s) { return i + 1 == s || i == s; })
            != splits.end()) {
            ++place;
            at = { 190 * std::cos(2.1 * place), 180 * std::sin(1.3 * place) };
        }
        figure[i] = at;
    }
    return figure;
}

} // namespace

void TestGraphProcessor::applyMatrixAndDrawIsTheTwoInTurn_data()
{
    QTest::addColumn<TRealPix>("figure");
    QTest::addColumn<double>("scale"); // after a rotation by 0.4
    const std::size_t n = 300007; // over several runs, none of them of equal length
    for (const char *shape : { "curve", "far", "inside" })
        QTest::newRow(shape) << FigureOf(shape, n) << 1.0;
    QTest::newRow("jumps where the work is split") << JumpsAtSplits(n) << 1.0;
    TRealPix broken = FigureOf("curve", n);
    broken[n / 2 + 3] = { 1e300, 0 };
    QTest::newRow("a coordinate that does not round") << broken << 1.0;
    QTest::newRow("a result beyond the range") << broken << 1e10;
    QTest::newRow("short, on one thread") << FigureOf("far", 500) << 1.0;
}

// The one pass gives the points, screen points, surface and failure of the transform and
// then the draw; and so does a draw of its result.
void TestGraphProcessor::applyMatrixAndDrawIsTheTwoInTurn()
{
    QFETCH(TRealPix, figure);
    QFETCH(double, scale);
    const auto count = static_cast<int32_t>(figure.size());
    const auto run = [&](T2DGraphProgesor &work, QImage &surface, bool fused) -> QString {
        work.OriginX = 212;
        work.OriginY = 207;
        work.Rotate(0.4);
        if (scale != 1.0)
            work.Scale(scale, scale);
        try {
            if (fused)
                return work.ApplyMatrixAndDraw(figure, count, surface, true, nullptr) ? "drawn"
                                                                                      : "stopped";
            const bool projected = work.ApplyMatrixFrom(figure, count);
            return work.DrawProjected(surface, true, projected, nullptr) ? "drawn" : "stopped";
        } catch (const EOverflow &) {
            return "overflow";
        } catch (const EInvalidOp &) {
            return "invalid";
        }
    };
    T2DGraphProgesor twoWork;
    T2DGraphProgesor oneWork;
    QImage two(425, 415, QImage::Format_RGB32);
    two.fill(Qt::red);
    QImage one = two.copy();
    const QString expected = run(twoWork, two, false);
    QCOMPARE(run(oneWork, one, true), expected);
    QCOMPARE(one, two);
    if (expected == "overflow")
        return; // the arrays are unspecified
    QCOMPARE(oneWork.Count, twoWork.Count);
    QVERIFY(SameBits(oneWork.Points, twoWork.Points));
    if (expected == "drawn")
        QVERIFY(oneWork.ScreenPoints == twoWork.ScreenPoints);

    // Draw, which projects and walks in one pass too, draws the transformed figure the same.
    T2DGraphProgesor again = EngineWith(twoWork.Points, 212, 207);
    QImage redrawn(425, 415, QImage::Format_RGB32);
    redrawn.fill(Qt::red);
    QString status = "drawn";
    try {
        again.Draw(redrawn, true);
    } catch (const EInvalidOp &) {
        status = "invalid";
    }
    QCOMPARE(status, expected);
    QCOMPARE(redrawn, two);
    if (expected == "drawn")
        QVERIFY(again.ScreenPoints == twoWork.ScreenPoints);
}

// A stop already asked for ends the pass with the surface and Count as they were, and a draw
// before its polyline.
void TestGraphProcessor::applyMatrixAndDrawStops()
{
    const TRealPix figure = FigureOf("far", 300007);
    T2DGraphProgesor work;
    work.Rotate(0.4);
    QImage surface(425, 415, QImage::Format_RGB32);
    surface.fill(Qt::red);
    const QImage before = surface.copy();
    const std::atomic<bool> stop { true };
    QVERIFY(!work.ApplyMatrixAndDraw(
        figure, static_cast<int32_t>(figure.size()), surface, true, &stop));
    QCOMPARE(work.Count, 0);
    QCOMPARE(surface, before);
    // A draw stopped so is left with what it painted before the polyline.
    T2DGraphProgesor shown = EngineWith(figure, 212, 207);
    QVERIFY(!shown.Draw(surface, true, &stop));
    QCOMPARE(count(surface, ink()), 0);
}

QTEST_MAIN(TestGraphProcessor)
#include "tst_graph_processor.moc"
