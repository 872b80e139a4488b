// The history on its own: what a budget of bytes keeps of whole states that share their figures.
#include "../test_support.h"
#include "history.h"
#include "step_journal.h"

#include <QTest>

namespace {

constexpr std::size_t kFigureBytes = 5 * sizeof(TRealPoint);

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void stateThatExactlyFitsIsKept_data();
    void stateThatExactlyFitsIsKept();
    void jumpKeepsEveryStateAndKind();
};

void TestHistory::stateThatExactlyFitsIsKept_data()
{
    QTest::addColumn<int>("recorded"); // the opened state, then as many moved ones
    QTest::addColumn<qlonglong>("spare"); // budget less what the states recorded cost
    QTest::addColumn<int>("kept"); // states the history holds
    QTest::newRow("exactly") << 3 << 0ll << 3;
    QTest::newRow("a byte more") << 3 << 1ll << 3;
    QTest::newRow("a byte less") << 3 << -1ll << 2;
    // A single state is refused only when it does not fit alone.
    QTest::newRow("one state, exactly") << 1 << 0ll << 1;
    QTest::newRow("one state, a byte less") << 1 << -1ll << 0;
}

// The budget is the most the states may hold: a step whose state brings the history to it
// exactly is kept, and so is the opened state alone; one byte over, the oldest step goes, or the
// history with it. Setting the budget to the bytes held then trims nothing.
void TestHistory::stateThatExactlyFitsIsKept()
{
    QFETCH(int, recorded);
    QFETCH(qlonglong, spare);
    QFETCH(int, kept);
    TWindowState opened;
    opened.Points = TRealPix(5, TRealPoint { 1, 2 });
    opened.Snapshot = opened.Points;
    TWindowState moved = opened;
    moved.Points = TRealPix(5, TRealPoint { 3, 4 });
    TWindowState movedAgain = opened;
    movedAgain.Points = TRealPix(5, TRealPoint { 5, 6 });
    const TWindowState *states[] = { &opened, &moved, &movedAgain };
    const std::uint64_t all = recorded * (THistory::kStateBytes + kFigureBytes);
    THistory history(std::uint64_t(qlonglong(all) + spare));
    for (int i = 0; i < recorded; ++i)
        history.record(TStepKind::Figure, *states[i]);
    if (kept == 0) {
        QVERIFY(!history.current());
        QCOMPARE(history.bytes(), 0u);
        return;
    }
    QCOMPARE(history.steps(), std::size_t(kept - 1));
    QVERIFY(
        history.current() && history.current()->Points.SharesWith(states[recorded - 1]->Points));
    // A state dropped takes only its own bytes: its snapshot is the next one's too.
    const std::uint64_t held = all - (recorded - kept) * THistory::kStateBytes;
    QCOMPARE(history.bytes(), held);
    history.setBudget(held);
    QCOMPARE(history.steps(), std::size_t(kept - 1));
    QCOMPARE(history.bytes(), held);
}

// A jump shows a held state and keeps them all, each with its step's kind, also once the oldest
// have gone; the journal then starts at the oldest state held.
void TestHistory::jumpKeepsEveryStateAndKind()
{
    THistory history(3 * THistory::kStateBytes);
    int changes = 0;
    history.setOnChange([&] { ++changes; });
    const TStepKind kinds[]
        = { TStepKind::Rebuild, TStepKind::Figure, TStepKind::View, TStepKind::Figure };
    for (int i = 0; i < 4; ++i) {
        TWindowState s;
        s.ListRow = i;
        history.record(kinds[i], s);
    }
    QCOMPARE(history.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(history.kindAt(i), kinds[i + 1]);
        QCOMPARE(history.at(i).ListRow, int(i) + 1);
    }
    QCOMPARE(JournalOf(history).States, (std::vector<std::size_t> { 0, 2 }));
    QCOMPARE(JournalOf(history).Marked, 1u);

    changes = 0;
    QVERIFY(!history.jumpTo(3));
    QCOMPARE(history.index(), 2u);
    QCOMPARE(changes, 0);
    QCOMPARE(history.jumpTo(0), &history.at(0));
    QCOMPARE(changes, 1);
    QVERIFY(!history.canUndo() && history.canRedo());
    QCOMPARE(JournalOf(history).Marked, 0u);
    QCOMPARE(history.redo(), &history.at(1));
    QCOMPARE(history.size(), 3u);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
