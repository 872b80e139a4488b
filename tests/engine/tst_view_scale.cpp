// The view's scale: the mapping at 2^k (exact products, the same rounding and wrap as at scale 1),
// the origin that keeps a pixel's point on that pixel, the fit of a whole figure, and the box kept
// with a figure.

#include "../test_support.h"
#include "errors.h"
#include "figure_arrays.h"
#include "graph_processor.h"
#include "screen_rounding.h"
#include "view_scale.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fstream>

Q_DECLARE_METATYPE(TFigureBox)
Q_DECLARE_METATYPE(TViewPlace)

class TestViewScale : public QObject
{
    Q_OBJECT
private slots:
    void mappingAtScale_data();
    void mappingAtScale();
    void zoomKeepsThePixelsPoint();
    void zoomedOriginAtTheLimit_data();
    void zoomedOriginAtTheLimit();
    void middlePixel();
    void fit_data();
    void fit();
    void fitBeyondWhatTheViewHolds();
    void fitLeavesTheMargin();
    void boxKeptWithTheFigure();
    void drawAtScaleIsTheDrawOfScaledPoints();
};

void TestViewScale::mappingAtScale_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("rounds");
    QTest::addColumn<int>("sx");
    QTest::addColumn<int>("sy");
    // Origin (212, 207) throughout.
    QTest::newRow("scale 1") << 0 << 10.0 << 20.0 << true << 222 << 187;
    QTest::newRow("halves to even at scale 1") << 0 << -10.5 << 0.5 << true << 202 << 207;
    QTest::newRow("scale 4") << 2 << 10.0 << 20.0 << true << 252 << 127;
    QTest::newRow("scaled halves to even") << 1 << 0.25 << -0.75 << true << 212 << 209;
    QTest::newRow("scale 1/8") << -3 << 100.0 << -100.0 << true << 224 << 219;
    QTest::newRow("below the normal range") << -30 << 1e-310 << -1e-310 << true << 212 << 207;
    // 2^32 * 2^30 = 2^62, whose low 32 bits are 0: wrapped as at scale 1, to the origin.
    QTest::newRow("wraps") << 30 << 0x1p32 << 0.0 << true << 212 << 207;
    QTest::newRow("wraps past 2^31")
        << 1 << 0x1p30 + 1 << 0.0 << true << int(214 - 0x80000000LL) << 207;
    QTest::newRow("beyond 64 bits once scaled") << 30 << 0x1p40 * 0x1p30 << 0.0 << false << 0 << 0;
    QTest::newRow("overflows to infinity") << 30 << 1e308 << 0.0 << false << 0 << 0;
}

void TestViewScale::mappingAtScale()
{
    QFETCH(int, power);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, rounds);
    const TScreenMapping map { 212, 207, ScaleOfPower(power) };
    TScreenPoint at;
    QCOMPARE(map.ToScreen(x, y, at), rounds);
    if (rounds) {
        QTEST(at.X, "sx");
        QTEST(at.Y, "sy");
    }
}

void TestViewScale::zoomKeepsThePixelsPoint()
{
    // From every scale to its neighbours, about pixels on and off the area, the world point at
    // the pixel's centre stays on that pixel, whatever the origin's parity; near the ends of the
    // 32 bits, the zoomed origin is refused exactly when it would leave them.
    for (int32_t k : { -30, -3, 0, 1, 29 }) {
        for (int32_t steps : { -1, 1 }) {
            for (int32_t origin : { 212, 213, -5000, 1 << 20, 1 << 30, (1 << 30) + 1, -(1 << 30),
                     INT32_MAX, INT32_MIN }) {
                for (int32_t pixel : { 0, 7, 208, 213, 215, 416 }) {
                    const TScreenMapping before { origin, origin, ScaleOfPower(k) };
                    double x, y;
                    before.FromScreen(pixel, pixel, x, y);
                    const std::optional<int32_t> o = ZoomedOrigin(origin, pixel, steps);
                    const long double exact
                        = pixel + std::nearbyint(std::ldexp((long double)origin - pixel, steps));
                    QCOMPARE(o.has_value(), exact >= INT32_MIN && exact <= INT32_MAX);
                    if (!o)
                        continue;
                    const TScreenMapping after { *o, *o, ScaleOfPower(k + steps) };
                    TScreenPoint at;
                    QVERIFY(after.ToScreen(x, y, at));
                    QCOMPARE(at.X, pixel);
                    QCOMPARE(at.Y, pixel);
                }
            }
        }
    }
}

void TestViewScale::zoomedOriginAtTheLimit_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("pixel");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("zoomed");
    QTest::newRow("in to the last coordinate") << (1 << 30) << 1 << 1 << true << INT32_MAX;
    QTest::newRow("in one past it") << (1 << 30) << 0 << 1 << false << 0;
    QTest::newRow("in to the first coordinate") << -(1 << 30) << 0 << 1 << true << INT32_MIN;
    QTest::newRow("in one before it") << -(1 << 30) << 1 << 1 << false << 0;
    // Many steps at once: the distance doubled past any integer type is refused, not wrapped.
    QTest::newRow("sixty steps in") << (1 << 20) << 7 << 60 << false << 0;
    QTest::newRow("thirty-one steps in") << -5000 << 213 << 31 << false << 0;
    QTest::newRow("any steps at the pixel") << 7 << 7 << 60 << true << 7;
    // Out, the origin only comes nearer the pixel: from either end, half to even.
    QTest::newRow("out from the last") << INT32_MAX << 0 << -1 << true << (1 << 30);
    QTest::newRow("out from the first") << INT32_MIN << 424 << -1 << true << 424 - 1073742036;
    QTest::newRow("far out") << INT32_MIN << 424 << -60 << true << 424;
}

void TestViewScale::zoomedOriginAtTheLimit()
{
    QFETCH(int, origin);
    QFETCH(int, pixel);
    QFETCH(int, steps);
    QFETCH(bool, held);
    const std::optional<int32_t> o = ZoomedOrigin(origin, pixel, steps);
    QCOMPARE(o.has_value(), held);
    if (o)
        QTEST(*o, "zoomed");
}

void TestViewScale::middlePixel()
{
    QCOMPARE(MiddlePixel(417), 208);
    QCOMPARE(MiddlePixel(416), 208); // 207.5, to even
    QCOMPARE(MiddlePixel(414), 206); // 206.5, to even
    QCOMPARE(MiddlePixel(1), 0);
}

void TestViewScale::fit_data()
{
    QTest::addColumn<TFigureBox>("box");
    QTest::addColumn<TViewPlace>("place");
    // A visible area of 417 x 415 pixels: middle pixel (208, 207).
    QTest::newRow("empty") << TFigureBox {} << TViewPlace { 0, 208, 207 };
    QTest::newRow("one point") << TFigureBox { 5.5, -3, 5.5, -3 } << TViewPlace { 0, 202, 204 };
    QTest::newRow("one point far off")
        << TFigureBox { 1e6, 1e6, 1e6, 1e6 } << TViewPlace { 0, 208 - 1000000, 207 + 1000000 };
    // 100 units across at 2^1 is 200 pixels; at 2^2, 400 leaves too few to spare.
    QTest::newRow("square at the origin")
        << TFigureBox { -50, -50, 50, 50 } << TViewPlace { 1, 208, 207 };
    QTest::newRow("far from the origin") << TFigureBox { 1e6, 1e6, 1e6 + 300, 1e6 + 300 }
                                         << TViewPlace { 0, 208 - 1000150, 207 + 1000150 };
    QTest::newRow("tall") << TFigureBox { 0, 0, 1, 1000 } << TViewPlace { -2, 208, 207 + 125 };
    QTest::newRow("wide") << TFigureBox { -4000, 0, 4000, 1 } << TViewPlace { -5, 208, 207 };
    // No height, or no width: fitted along the other axis, not shown as a point.
    QTest::newRow("flat") << TFigureBox { -4000, 0, 4000, 0 } << TViewPlace { -5, 208, 207 };
    QTest::newRow("upright") << TFigureBox { 0, -1000, 0, 1000 } << TViewPlace { -3, 208, 207 };
    // At scale 1 the right side would be on pixel 409, a margin of only 7 before pixel 416.
    QTest::newRow("far margin short by one")
        << TFigureBox { -200, 0, 201, 1 } << TViewPlace { -1, 208, 207 };
    QTest::newRow("tiny") << TFigureBox { 0, 0, 1e-9, 1e-9 } << TViewPlace { 30, 207, 208 };
    QTest::newRow("survey metres") << TFigureBox { 6.3e6, 5.4e6, 6.3e6 + 2000, 5.4e6 + 1000 }
                                   << TViewPlace { -3, 208 - 787625, 207 + 675062 };
    QTest::newRow("beyond every scale")
        << TFigureBox { -1e300, -1e300, 1e300, 1e300 } << TViewPlace { -30, 208, 207 };
    // The largest scale whose origin the view holds, below the one the box would fit at.
    QTest::newRow("tiny far off") << TFigureBox { 1e6, -1e6, 1e6 + 1e-6, -1e6 + 1e-6 }
                                  << TViewPlace { 11, 208 - 2048000000, 207 - 2048000000 };
    QTest::newRow("far beyond 32 bits at 1:1")
        << TFigureBox { 3e9, 0, 3e9 + 100, 100 } << TViewPlace { -1, 208 - 1500000025, 207 + 25 };
    QTest::newRow("one point beyond 32 bits at 1:1")
        << TFigureBox { -3e9, 0, -3e9, 0 } << TViewPlace { -1, 208 + 1500000000, 207 };
}

void TestViewScale::fit()
{
    QFETCH(TFigureBox, box);
    QFETCH(TViewPlace, place);
    const std::optional<TViewPlace> got = FitView(box, 417, 415);
    QVERIFY(got);
    QCOMPARE(got->Power, place.Power);
    QCOMPARE(got->OriginX, place.OriginX);
    QCOMPARE(got->OriginY, place.OriginY);
}

void TestViewScale::fitBeyondWhatTheViewHolds()
{
    // A centre whose origin no scale holds has no fit, rather than one that wraps.
    for (const TFigureBox &b : { TFigureBox { 1e300, 0, 1e300, 0 },
             TFigureBox { 1e20, 1e20, 2e20, 2e20 }, TFigureBox { 0, 0x1p62, 1, 0x1p62 } })
        QVERIFY(!FitView(b, 417, 415));
}

void TestViewScale::fitLeavesTheMargin()
{
    // The largest scale: the box's pixels lie kFitMargin inside the area, and one scale more
    // would not leave them so.
    const auto inside = [](const TFigureBox &b, const TViewPlace &p, int w, int h) {
        const TScreenMapping map { p.OriginX, p.OriginY, ScaleOfPower(p.Power) };
        TScreenPoint lo, hi;
        if (!map.ToScreen(b.MinX, b.MaxY, lo) || !map.ToScreen(b.MaxX, b.MinY, hi))
            return false;
        return lo.X >= kFitMargin && lo.Y >= kFitMargin && hi.X <= w - 1 - kFitMargin
            && hi.Y <= h - 1 - kFitMargin;
    };
    for (const TFigureBox &b : { TFigureBox { -7, 3, 190, 11 }, TFigureBox { 0.1, 0.1, 0.2, 0.7 },
             TFigureBox { -1e5, -2e4, 3e5, 1e4 } }) {
        const std::optional<TViewPlace> fitted = FitView(b, 417, 415);
        QVERIFY(fitted);
        const TViewPlace p = *fitted;
        QVERIFY(inside(b, p, 417, 415));
        // Centred as the fit centres.
        const double s = ScaleOfPower(p.Power + 1);
        const double cx = b.MinX / 2 + b.MaxX / 2, cy = b.MinY / 2 + b.MaxY / 2;
        const TViewPlace larger { p.Power + 1, int32_t(208 - std::nearbyint(cx * s)),
            int32_t(207 + std::nearbyint(cy * s)) };
        QVERIFY(!inside(b, larger, 417, 415));
    }
}

void TestViewScale::boxKeptWithTheFigure()
{
    // Found at the first ask, kept by a transform as it makes the points, dropped by a change.
    TRealPix p { { 1, -2 }, { -3, 4 }, { 0.5, 0.25 } };
    QCOMPARE(p.Box(), (TFigureBox { -3, -2, 1, 4 }));
    const TRealPix shared = p;
    p[0].X = 10;
    QCOMPARE(p.Box(), (TFigureBox { -3, -2, 10, 4 }));
    QCOMPARE(shared.Box(), (TFigureBox { -3, -2, 1, 4 }));
    QVERIFY(TRealPix().Box().Empty());

    // Large enough for the threads.
    const std::size_t n = std::size_t(1) << 18;
    TRealPix big(n);
    for (std::size_t i = 0; i < n; ++i)
        big[i] = { std::sin(double(i)) * 100, std::cos(double(i)) * 50 - 7 };
    T2DGraphProgesor e;
    e.Matrix = TranslationMatrix(1000, -1000);
    QImage surface(425, 415, QImage::Format_RGB32);
    QVERIFY(e.ApplyMatrixAndDraw(big, int32_t(n), surface, true, nullptr));
    const TFigureBox kept = e.Points.Box();
    TRealPix same = e.Points;
    same.data(); // writing access: the box is found again
    QCOMPARE(kept, same.Box());
    QVERIFY(kept.MinX < 1000 - 99 && kept.MaxY > -1000 + 42);

    // Of a threaded load: the points read before a line that fails, then the (0, 0) ones.
    for (bool failing : { false, true }) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        {
            std::ofstream out(path.toStdString());
            out << n << '\n';
            for (std::size_t i = 0; i < n; ++i) {
                if (failing && i == n / 2)
                    out << "bad\n";
                out << 5 + std::sin(double(i)) << ';' << 7 + double(i % 1000) << '\n';
            }
        }
        T2DGraphProgesor loaded;
        loaded.LoadFromFile(path.toStdString());
        QCOMPARE(loaded.Points.size(), n);
        const TFigureBox box = loaded.Points.Box();
        QCOMPARE(box, FigureCopy(loaded.Points).Box());
        QCOMPARE(box.MinX == 0, failing);
    }
}

void TestViewScale::drawAtScaleIsTheDrawOfScaledPoints()
{
    // At 2^k the picture is the one of the points times 2^k at scale 1, serial and threaded.
    for (std::size_t n : { std::size_t(50), std::size_t(1) << 17 }) {
        TRealPix p(n);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = { std::sin(i * 0.01) * 37.3 + 0.5, std::cos(i * 0.013) * 29.9 };
        for (int32_t k : { -2, 0, 3 }) {
            TRealPix scaled(n);
            for (std::size_t i = 0; i < n; ++i)
                scaled[i] = { std::ldexp(p[i].X, k), std::ldexp(p[i].Y, k) };
            T2DGraphProgesor a = EngineWith(p, 212, 207);
            a.ScalePower = k;
            T2DGraphProgesor b = EngineWith(scaled, 212, 207);
            QImage sa(425, 415, QImage::Format_RGB32), sb(425, 415, QImage::Format_RGB32);
            a.Draw(sa, true);
            b.Draw(sb, true);
            QCOMPARE(sa, sb);
            QCOMPARE(a.ScreenPoints, b.ScreenPoints);
            // The fused transform projects at the scale too.
            T2DGraphProgesor c;
            c.OriginX = 212;
            c.OriginY = 207;
            c.ScalePower = k;
            c.Matrix = TranslationMatrix(0, 0);
            QImage sc(425, 415, QImage::Format_RGB32);
            QVERIFY(c.ApplyMatrixAndDraw(p, int32_t(n), sc, true, nullptr));
            QCOMPARE(sc, sb);
        }
    }
}

QTEST_GUILESS_MAIN(TestViewScale)
#include "tst_view_scale.moc"
