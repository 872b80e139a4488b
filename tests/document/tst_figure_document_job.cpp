// One drawn part of a step: the shown engine lends its screen points to the work, and what they
// hold when they come back is known only when the work is taken.
#include "../test_support.h"
#include "figure_document_job.h"
#include "job.h"
#include "matrix.h"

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

// The state the shown engine draws.
TWindowState StateOf(const T2DGraphProgesor &e)
{
    TWindowState s;
    s.Points = e.Points;
    s.View.OriginX = e.OriginX;
    s.View.OriginY = e.OriginY;
    s.View.ScalePower = e.ScalePower;
    return s;
}

} // namespace

class TestFigureDocumentJob : public QObject
{
    Q_OBJECT
private slots:
    void lentScreenPointsComeBackUnknown();
    void takenWorkKeepsItsProjection();
};

// The work may write the lent screen points before they come back untaken (a transform makes its
// own there): the shown engine's next draw projects again and paints what it painted.
void TestFigureDocumentJob::lentScreenPointsComeBackUnknown()
{
    QImage surface(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor shown = Drawn(surface);
    QVERIFY(shown.ProjectionStands());
    const QImage before = surface.copy();
    const TRealPix figure = shown.Points;
    {
        TWindowState next = StateOf(shown);
        next.Matrix = TranslationMatrix(5, 5);
        TFigureDocumentJob part(shown, surface, next);
        TImmediateJob job;
        QVERIFY(part.transform(job, true));
    }
    QVERIFY(shown.Points.SharesWith(figure));
    QCOMPARE(shown.ScreenPoints.size(), figure.size());
    QVERIFY(!shown.ProjectionStands());
    const std::uint64_t projections = T2DGraphProgesor::Projections();
    shown.Draw(surface, true);
    QCOMPARE(T2DGraphProgesor::Projections(), projections + 1);
    QCOMPARE(surface, before);
}

// Taken, the work's screen points are the shown engine's, with what is known of them: a redraw
// of the same view projects nothing.
void TestFigureDocumentJob::takenWorkKeepsItsProjection()
{
    QImage surface(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor shown = Drawn(surface);
    {
        TFigureDocumentJob part(shown, surface, StateOf(shown));
        TImmediateJob job;
        const std::uint64_t projections = T2DGraphProgesor::Projections();
        QVERIFY(part.draw(job, true));
        QCOMPARE(T2DGraphProgesor::Projections(), projections);
        QVERIFY(!part.take(surface));
    }
    QVERIFY(shown.ProjectionStands());
    const std::uint64_t projections = T2DGraphProgesor::Projections();
    const QImage before = surface.copy();
    shown.Draw(surface, true);
    QCOMPARE(T2DGraphProgesor::Projections(), projections);
    QCOMPARE(surface, before);
}

QTEST_MAIN(TestFigureDocumentJob)
#include "tst_figure_document_job.moc"
