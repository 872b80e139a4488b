// A long command's parts under one progress dialog: the bar each part shows, and a cancel that
// reaches the work under way.
#include "watched_job.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Long enough for any tick to come; a part that waits this long has missed what it waited for.
constexpr std::chrono::seconds kGiveUp(10);

// Holds the work on its thread until until() holds or the job asks it to stop.
void HoldUntil(const std::atomic<bool> &stop, const std::function<bool()> &until)
{
    const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
    while (!until() && !stop && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

class TestWatchedJob : public QObject
{
    Q_OBJECT
private slots:
    void barFollowsEachPart();
    void cancelStopsTheWork();
};

// A measured part, one without a measure, and a measured one again, each held until the dialog
// has been brought up to date during it.
void TestWatchedJob::barFollowsEachPart()
{
    QWidget window;
    JobSeams seams;
    seams.showAfterMs = 0;
    struct Bar
    {
        int minimum = -1;
        int maximum = -1;
        int value = -1;
        bool visible = false;
    };
    std::array<Bar, 3> bars;
    std::array<std::atomic<bool>, 3> seen {};
    int part = 0;
    seams.ticked = [&](QProgressDialog &dialog) {
        bars[part] = { dialog.minimum(), dialog.maximum(), dialog.value(), dialog.isVisible() };
        seen[part] = true;
    };

    WatchedJob job(&window, QStringLiteral("Работа…"), seams);
    const std::array<std::function<int()>, 3> progress { [] { return 300; }, nullptr,
        [] { return 700; } };
    for (part = 0; part < 3; ++part) {
        std::atomic<bool> stop { false };
        const int now = part;
        QVERIFY(job.run(
            stop, [&] { HoldUntil(stop, [&] { return seen[now].load(); }); }, progress[part]));
        QVERIFY2(seen[part], qPrintable(QStringLiteral("part %1 was never ticked").arg(part)));
    }

    QVERIFY(bars[0].visible);
    QCOMPARE(bars[0].maximum, WatchedJob::kBarSteps);
    QCOMPARE(bars[0].value, 300);
    // Busy: a bar of no range, which QProgressBar shows as going on without an end.
    QVERIFY(bars[1].visible);
    QCOMPARE(bars[1].minimum, 0);
    QCOMPARE(bars[1].maximum, 0);
    QCOMPARE(bars[2].maximum, WatchedJob::kBarSteps);
    QCOMPARE(bars[2].value, 700);
}

// The user's «Отмена» reaches the work through its stop flag while it runs; a later part of the
// same command then runs no work at all.
void TestWatchedJob::cancelStopsTheWork()
{
    QWidget window;
    JobSeams seams;
    seams.showAfterMs = 0;
    bool pressed = false;
    seams.ticked = [&](QProgressDialog &dialog) {
        if (pressed || !dialog.isVisible())
            return;
        pressed = true;
        QTest::mouseClick(dialog.findChild<QPushButton *>(), Qt::LeftButton);
    };

    WatchedJob job(&window, QStringLiteral("Работа…"), seams);
    std::atomic<bool> stop { false };
    bool stopSeen = false;
    QVERIFY(!job.run(stop, [&] {
        HoldUntil(stop, [] { return false; });
        stopSeen = stop;
    }));
    QVERIFY(pressed);
    QVERIFY2(stopSeen, "the work ran until it gave up, never told to stop");
    QVERIFY(job.cancelled());

    std::atomic<bool> nextStop { false };
    bool ran = false;
    QVERIFY(!job.run(nextStop, [&] { ran = true; }));
    QVERIFY(!ran);
}

QTEST_MAIN(TestWatchedJob)
#include "tst_watched_job.moc"
