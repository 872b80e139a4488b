// The segments a thread walked last (raster_repeats): one walked again with the same ends is
// passed over, and only such a one.
#include "raster_repeats.h"
#include "raster_support.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

class tst_RasterRepeats : public QObject
{
    Q_OBJECT

private slots:
    void walkedSegmentsKnowOnlyThoseWalked();
    void segmentsAgainOverInk_data();
    void segmentsAgainOverInk();
};

// A segment is passed over as walked only when those very ends were walked: segments that share
// a start, an end, or differ only in the high bits or in which coordinate is which, are new.
void tst_RasterRepeats::walkedSegmentsKnowOnlyThoseWalked()
{
    raster_internal::WalkedSegments walked;
    std::vector<Segment> segments;
    for (int32_t k = 1; k <= 3000; ++k) {
        segments.push_back({ 7, 9, 7 + k, 9 - k / 3 }); // one start
        segments.push_back({ -k, 2 * k, 300, 200 }); // one end
    }
    for (const int32_t v : { 5, -5, minInt + 5, maxInt })
        for (const Segment s : { Segment { v, 3, 40, 4 }, Segment { 3, v, 40, 4 },
                 Segment { 3, 40, v, 4 }, Segment { 3, 40, 4, v } })
            segments.push_back(s);
    std::sort(segments.begin(), segments.end(), [](const Segment &a, const Segment &b) {
        return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
    });
    segments.erase(std::unique(segments.begin(), segments.end(),
                       [](const Segment &a, const Segment &b) {
                           return std::tie(a.x0, a.y0, a.x1, a.y1)
                               == std::tie(b.x0, b.y0, b.x1, b.y1);
                       }),
        segments.end());
    for (const Segment &s : segments) {
        QVERIFY2(!walked.again(s.x0, s.y0, s.x1, s.y1), describe(s).constData());
        QVERIFY2(walked.again(s.x0, s.y0, s.x1, s.y1), describe(s).constData());
    }
}

// The same slanted segments again and again, each way, over their own ink.
void tst_RasterRepeats::segmentsAgainOverInk_data()
{
    overInkRows({ { "slanted polygon again and again", Over::Polygon } });
}

void tst_RasterRepeats::segmentsAgainOverInk()
{
    verifyOverInk();
}

QTEST_APPLESS_MAIN(tst_RasterRepeats)
#include "tst_raster_repeats.moc"
