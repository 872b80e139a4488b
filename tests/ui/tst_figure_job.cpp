// One part of a long command: the shown engine lends its screen points to the work, and what
// they hold when they come back is known only when the work is taken.
#include "../test_support.h"
#include "figure_job.h"

#include <QApplication>
#include <QTest>

#include <cmath>

namespace {

// A figure long enough to be drawn over threads, drawn once, so that its projection stands.
T2DGraphProgesor Drawn(QImage &surface)
{
    const std::size_t n = 100000;
    TRealPix figure(n);
    for (std::size_t i = 0; i < n; ++i)
        figure[i] = { 150 * std::cos(0.001 * double(i)), 120 * std::sin(0.0013 * double(i)) };
    T2DGraphProgesor e = EngineWith(figure, 212, 207);
    e.Draw(surface, true);
    return e;
}

} // namespace

class TestFigureJob : public QObject
{
    Q_OBJECT
private slots:
    void lentScreenPointsComeBackUnknown();
    void takenWorkKeepsItsProjection();
};

// The work may write the lent screen points before a cancel gives them back (a transform makes
// its own there): the shown engine's next draw projects again and paints what it painted.
void TestFigureJob::lentScreenPointsComeBackUnknown()
{
    QImage surface(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor shown = Drawn(surface);
    QVERIFY(shown.ProjectionStands());
    const QImage before = surface.copy();
    {
        FigureJob job(shown, surface);
        QVERIFY(job.work().ProjectionStands());
        for (TScreenPoint &p : job.work().ScreenPoints)
            p = { 5, 5 };
    }
    QVERIFY(!shown.ProjectionStands());
    const std::uint64_t projections = T2DGraphProgesor::Projections();
    shown.Draw(surface, true);
    QCOMPARE(T2DGraphProgesor::Projections(), projections + 1);
    QCOMPARE(surface, before);
}

// Taken, the work's screen points are the shown engine's, with what is known of them.
void TestFigureJob::takenWorkKeepsItsProjection()
{
    QImage surface(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor shown = Drawn(surface);
    {
        FigureJob job(shown, surface);
        job.take();
    }
    QVERIFY(shown.ProjectionStands());
    const std::uint64_t projections = T2DGraphProgesor::Projections();
    const QImage before = surface.copy();
    shown.Draw(surface, true);
    QCOMPARE(T2DGraphProgesor::Projections(), projections);
    QCOMPARE(surface, before);
}

QTEST_MAIN(TestFigureJob)
#include "tst_figure_job.moc"
