// Undo and redo on the window: each command is one step, brought back to the bit both ways, a
// run of one bar's moves is one step, and the history keeps within its budget of bytes.
#include "form_harness.h"
#include "history.h"
#include "point_list_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

namespace {

constexpr const char *square = "5\n0;0\n10;0\n10;10\n0;10\n0;0\n";
constexpr std::size_t kSquareBytes = 5 * sizeof(TRealPoint);

// What undo and redo put back: the window's state but the history, the screen points and the
// file the save dialogs propose, which no step keeps.
constexpr unsigned kSeen = kScreenPoints | kHistory | kOpenedPath;

struct Seen : WindowState
{
    explicit Seen(FormHarness &h)
        : WindowState(h, kSeen)
    { }
    // Pictures are compared only when asked: a redraw that does not clear leaves what was there.
    QString differences(const Seen &other, bool withPicture = true) const
    {
        return WindowState::differences(other, withPicture ? 0u : unsigned(kPicture));
    }
};

enum class Command {
    Translate,
    Scale,
    Rotate,
    Reflect,
    Reset,
    Open,
    OpenMissing,
    CancelledOpen,
    Bar1,
    Bar2,
};

void run(FormHarness &h, Command c)
{
    TForm1 &f = *h.form;
    switch (c) {
    case Command::Translate:
        f.Button1->click();
        break;
    case Command::Scale:
        f.Edit3->setText(QStringLiteral("1.5"));
        f.Edit4->setText(QStringLiteral("-0.5"));
        f.Button5->click();
        break;
    case Command::Rotate:
        f.Button8->click();
        break;
    case Command::Reflect:
        f.ComboBox1->setCurrentIndex(0);
        f.Button3->click();
        break;
    case Command::Reset:
        f.Button2->click();
        break;
    case Command::Open:
        h.open("3\n1;2\n3;4\n-5;6.5\n");
        break;
    case Command::OpenMissing:
        h.openPath(h.dir.filePath(QStringLiteral("missing.txt")));
        break;
    case Command::CancelledOpen:
        h.openPath(std::nullopt);
        break;
    case Command::Bar1:
        f.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Command::Bar2:
        f.ScrollBar2->setValue(30);
        break;
    }
}

// A window with a transformed figure, both bars moved, and «Очищать» checked, so that every
// redraw is the whole picture of its state.
void prepare(FormHarness &h)
{
    TForm1 &f = *h.form;
    h.open(square);
    f.Button1->click();
    f.ScrollBar1->setValue(100);
    f.ScrollBar2->setValue(300);
    f.Button8->click();
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void menus();
    void eachCommandOneStep_data();
    void eachCommandOneStep();
    void keys();
    void failedTransformIsNoStep_data();
    void failedTransformIsNoStep();
    void failedRedrawIsAStep();
    void newStepDropsRedo();
    void barRuns_data();
    void barRuns();
    void budget_data();
    void budget();
    void oldestStepsGoFirst();
    void figuresShared();
    void stepsShareTheFigures();
    void listedFigureOutlivesTheHistory();
};

void TestHistory::menus()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const QList<QAction *> menus = f.menuBar()->actions();
    QCOMPARE(menus.size(), 5);
    QCOMPARE(menus[0]->menu(), f.N1);
    QCOMPARE(menus[1]->menu(), f.EditMenu);
    QCOMPARE(menus[2]->menu(), f.TransformMenu);
    QCOMPARE(menus[3]->menu(), f.ViewMenu);
    QCOMPARE(menus[4]->menu(), f.HelpMenu);
    QCOMPARE(Shown(f.EditMenu->title()), QStringLiteral("Правка"));
    QCOMPARE(f.EditMenu->actions(), (QList<QAction *> { f.UndoAction, f.RedoAction }));
    QCOMPARE(Shown(f.UndoAction->text()), QStringLiteral("Отменить"));
    QCOMPARE(f.UndoAction->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(Shown(f.RedoAction->text()), QStringLiteral("Повторить"));
    QCOMPARE(f.RedoAction->shortcuts(),
        (QList<QKeySequence> { QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
            QKeySequence(QStringLiteral("Ctrl+Y")) }));
    QCOMPARE(Shown(f.ViewMenu->title()), QStringLiteral("Вид"));
    QCOMPARE(f.ViewMenu->actions().value(0), f.MatrixAction);
    QCOMPARE(Shown(f.MatrixAction->text()), QStringLiteral("Матрица"));
    QVERIFY(f.MatrixAction->isCheckable());
    QVERIFY(!f.MatrixAction->isChecked());

    // Nothing to undo at start; each way the history moves sets both items.
    QVERIFY(!f.UndoAction->isEnabled());
    QVERIFY(!f.RedoAction->isEnabled());
    f.Button1->click();
    QVERIFY(f.UndoAction->isEnabled());
    QVERIFY(!f.RedoAction->isEnabled());
    f.UndoAction->trigger();
    QVERIFY(!f.UndoAction->isEnabled());
    QVERIFY(f.RedoAction->isEnabled());
    f.RedoAction->trigger();
    QVERIFY(f.UndoAction->isEnabled());
    QVERIFY(!f.RedoAction->isEnabled());
    f.UndoAction->trigger();
    f.Button8->click();
    QVERIFY(!f.RedoAction->isEnabled());
    QVERIFY(h.errors.isEmpty());
}

void TestHistory::eachCommandOneStep_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("translate") << Command::Translate;
    QTest::newRow("scale") << Command::Scale;
    QTest::newRow("rotate") << Command::Rotate;
    QTest::newRow("reflect") << Command::Reflect;
    QTest::newRow("reset") << Command::Reset;
    QTest::newRow("open") << Command::Open;
    QTest::newRow("open a missing file") << Command::OpenMissing;
    QTest::newRow("cancelled open") << Command::CancelledOpen;
    QTest::newRow("ScrollBar1") << Command::Bar1;
    QTest::newRow("ScrollBar2") << Command::Bar2;
}

// Undo brings back the state before the command and redo the one after it, to the bit, the
// picture included; and again after going back and forth.
void TestHistory::eachCommandOneStep()
{
    QFETCH(Command, command);
    FormHarness h;
    TForm1 &f = *h.form;
    prepare(h);
    const std::size_t steps = f.document().history().steps();
    const Seen before(h);
    run(h, command);
    const Seen after(h);
    QCOMPARE(f.document().history().steps(), steps + 1);
    QVERIFY(!after.differences(before, false).isEmpty());

    for (int round = 0; round < 2; ++round) {
        f.UndoAction->trigger();
        QCOMPARE(Seen(h).differences(before), QString());
        f.RedoAction->trigger();
        QCOMPARE(Seen(h).differences(after), QString());
    }
    // Further back, the steps of the preparation are there as they were.
    for (std::size_t i = 0; i <= steps; ++i)
        f.UndoAction->trigger();
    QVERIFY(!f.UndoAction->isEnabled());
    QCOMPARE(f.document().engine().Count, 0);
    QVERIFY(h.errors.isEmpty());
}

// The keys reach the items on the shown window.
void TestHistory::keys()
{
    FormHarness h;
    TForm1 &f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    h.open(square);
    const Seen opened(h);
    f.Button1->click();
    const Seen moved(h);
    f.Button1->setFocus();
    QTest::keyClick(f.Button1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Seen(h).differences(opened), QString());
    QTest::keyClick(f.Button1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Seen(h).differences(moved), QString());
    QTest::keyClick(f.Button1, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f.Button1, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Seen(h).differences(moved), QString());
}

void TestHistory::failedTransformIsNoStep_data()
{
    QTest::addColumn<QString>("m1");
    QTest::addColumn<QString>("m2");
    QTest::newRow("not a number") << "20"
                                  << "abc";
    QTest::newRow("beyond the double range") << "1e400"
                                             << "1";
    QTest::newRow("result overflows") << "1e308"
                                      << "1";
}

void TestHistory::failedTransformIsNoStep()
{
    QFETCH(QString, m1);
    QFETCH(QString, m2);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.Button8->click();
    f.Button5->click();
    const Seen before(h);
    const std::size_t steps = f.document().history().steps();
    f.Edit3->setText(m1);
    f.Edit4->setText(m2);
    f.Button5->click();
    QCOMPARE(h.errors.size(), 1);
    QCOMPARE(f.document().history().steps(), steps);
    QVERIFY(!f.RedoAction->isEnabled());
    // An overflow in the engine leaves its matrix set (the engine's own rule); nothing else.
    const QString changed = Seen(h).differences(before);
    QVERIFY2(changed.isEmpty() || changed == QLatin1String("matrix"), qPrintable(changed));
    // The last step is still the good scaling.
    f.UndoAction->trigger();
    f.RedoAction->trigger();
    QCOMPARE(Seen(h).differences(before), QString());
}

// The figure changed, so it is a step, though its redraw ended in the error box; and undoing
// it puts the figure back whatever the redraw then does.
void TestHistory::failedRedrawIsAStep()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open("2\n1e18;0\n0;0\n");
    const Seen before(h);
    f.Edit3->setText(QStringLiteral("20"));
    f.Button5->click(); // 2e19 does not round into 64 bits for the screen
    QCOMPARE(h.errors,
        QStringList { ErrorGuard::applicationTitle() + "|Invalid floating point operation." });
    QVERIFY(f.UndoAction->isEnabled());
    const TRealPix scaled = f.document().engine().Points;
    f.UndoAction->trigger();
    QCOMPARE(Seen(h).differences(before), QString());
    f.RedoAction->trigger();
    QCOMPARE(h.errors.size(), 2); // the redo's redraw fails again
    QVERIFY(SameBits(f.document().engine().Points, scaled));
    QVERIFY(f.UndoAction->isEnabled());
}

void TestHistory::newStepDropsRedo()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.Button1->click();
    f.Button8->click();
    f.UndoAction->trigger();
    f.UndoAction->trigger();
    QCOMPARE(f.document().history().steps(), 3u);
    f.Button3->click();
    QCOMPARE(f.document().history().steps(), 2u);
    QVERIFY(!f.RedoAction->isEnabled());
    const Seen reflected(h);
    f.UndoAction->trigger();
    f.RedoAction->trigger();
    QCOMPARE(Seen(h).differences(reflected), QString());
}

void TestHistory::barRuns_data()
{
    // Moves: "1" ScrollBar1 one step on, "2" ScrollBar2 one step on, "t" a transform, "f" a
    // transform that fails, "u" undo then redo, "c" toggling «Очищать», "g" the grid shown and
    // hidden again, "d" a press on the drawing area and its release, a drag that moves nothing.
    QTest::addColumn<QString>("moves");
    QTest::addColumn<int>("steps");
    QTest::newRow("a run of one bar") << "11111" << 1;
    QTest::newRow("the other bar splits") << "11211" << 3;
    QTest::newRow("runs of each") << "1122" << 2;
    QTest::newRow("a transform splits") << "11t11" << 3;
    QTest::newRow("a failed transform splits") << "11f11" << 2;
    QTest::newRow("undo and redo split") << "11u11" << 2;
    QTest::newRow("the check box does not") << "11c11" << 1;
    QTest::newRow("the grid splits") << "11g11" << 2;
    QTest::newRow("a drag that moves nothing splits") << "11d11" << 2;
}

void TestHistory::barRuns()
{
    QFETCH(QString, moves);
    QFETCH(int, steps);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    const std::size_t opened = f.document().history().steps();
    const Seen before(h);
    for (const QChar m : moves) {
        switch (m.toLatin1()) {
        case '1':
            f.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case '2':
            f.ScrollBar2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case 't':
            f.Button1->click();
            break;
        case 'f':
            f.Edit9->setText(QStringLiteral("x"));
            f.Button8->click();
            break;
        case 'u':
            f.UndoAction->trigger();
            f.RedoAction->trigger();
            break;
        case 'c':
            f.CK->click();
            break;
        case 'g':
            f.GridAction->trigger();
            f.GridAction->trigger();
            break;
        case 'd':
            QTest::mousePress(f.Image1, Qt::LeftButton, {}, QPoint(50, 50));
            QTest::mouseRelease(f.Image1, Qt::LeftButton, {}, QPoint(50, 50));
            break;
        }
    }
    QCOMPARE(f.document().history().steps() - opened, std::size_t(steps));
    for (int i = 0; i < steps; ++i)
        f.UndoAction->trigger();
    QCOMPARE(Seen(h).differences(before, false), QString());
}

void TestHistory::budget_data()
{
    // The start state (no figure), the opened square (its figure and snapshot one buffer),
    // and the translated one (a new figure, the same snapshot).
    constexpr std::size_t state = THistory::kStateBytes;
    QTest::addColumn<qulonglong>("budget");
    QTest::addColumn<bool>("openUndoes");
    QTest::addColumn<bool>("translateUndoes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("every step") << qulonglong(3 * state + 2 * kSquareBytes) << true << true << true;
    QTest::newRow("one step") << qulonglong(2 * state + 2 * kSquareBytes) << true << true << true;
    QTest::newRow("no step") << qulonglong(2 * state + 2 * kSquareBytes - 1) << true << false
                             << true;
    QTest::newRow("no state") << qulonglong(state + kSquareBytes - 1) << false << false << false;
}

void TestHistory::budget()
{
    QFETCH(qulonglong, budget);
    QFETCH(bool, openUndoes);
    QFETCH(bool, translateUndoes);
    QFETCH(bool, kept);
    FormHarness h;
    TForm1 &f = *h.form;
    f.document().history().setBudget(budget);
    h.open(square);
    QCOMPARE(f.UndoAction->isEnabled(), openUndoes);
    const Seen opened(h);
    f.Button1->click();
    QCOMPARE(f.UndoAction->isEnabled(), translateUndoes);
    QVERIFY(!f.RedoAction->isEnabled());
    QCOMPARE(f.document().history().current() != nullptr, kept);
    QVERIFY(f.document().history().bytes() <= budget);
    f.UndoAction->trigger();
    if (translateUndoes)
        QCOMPARE(Seen(h).differences(opened), QString());
    QCOMPARE(f.UndoAction->isEnabled(), budget >= 3 * THistory::kStateBytes + 2 * kSquareBytes);
    QVERIFY(h.errors.isEmpty());
}

void TestHistory::oldestStepsGoFirst()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    // Each translation adds a state and a figure; the oldest state kept holds the snapshot
    // too. Room for the latest three steps.
    constexpr std::size_t state = THistory::kStateBytes;
    f.document().history().setBudget(4 * state + 5 * kSquareBytes);
    QList<TRealPix> figures;
    for (int i = 0; i < 6; ++i) {
        f.Button1->click();
        figures << f.document().engine().Points;
    }
    QCOMPARE(f.document().history().steps(), 3u);
    for (int i = 0; i < 3; ++i)
        f.UndoAction->trigger();
    QVERIFY(!f.UndoAction->isEnabled());
    QVERIFY(SameBits(f.document().engine().Points, figures[2]));
    // A smaller budget trims at once, never the state shown: here the last of what could be
    // redone goes.
    f.document().history().setBudget(2 * state + 3 * kSquareBytes);
    QCOMPARE(f.document().history().steps(), 1u);
    QVERIFY(SameBits(f.document().engine().Points, figures[2]));
    f.RedoAction->trigger();
    QVERIFY(!f.RedoAction->isEnabled());
    QVERIFY(SameBits(f.document().engine().Points, figures[3]));
}

// A bar's move and a reset copy no figure; a transform copies one.
void TestHistory::figuresShared()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    const THistory &history = f.document().history();
    const auto grew = [&](auto command) {
        const std::uint64_t before = history.bytes();
        command();
        return history.bytes() - before;
    };
    constexpr std::uint64_t state = THistory::kStateBytes;
    QCOMPARE(grew([&] { f.ScrollBar2->setValue(3); }), state);
    QCOMPARE(grew([&] { f.ScrollBar2->setValue(4); }), 0u); // the run's step replaced
    QCOMPARE(grew([&] { f.Button8->click(); }), state + kSquareBytes);
    QCOMPARE(grew([&] { f.ScrollBar1->setValue(3); }), state);
    QCOMPARE(grew([&] { f.Button2->click(); }), state);
    QCOMPARE(grew([&] { h.openPath(std::nullopt); }), state);
    QCOMPARE(grew([&] { f.Button1->click(); }), state + kSquareBytes);
    QCOMPARE(grew([&] { h.openPath(std::nullopt); }), state);
    const TWindowState *s = history.current();
    QVERIFY(s->Points.SharesWith(s->Snapshot));
    // An open shares one buffer between the window's snapshot and its step; the same bits
    // opened again take the buffer already kept.
    QVERIFY(s->Snapshot.SharesWith(f.document().state().Snapshot));
    QCOMPARE(grew([&] { h.open(square); }), state + kSquareBytes); // the snapshot was moved
    s = history.current();
    QCOMPARE(grew([&] { h.open(square); }), state);
    QVERIFY(history.current()->Snapshot.SharesWith(s->Snapshot));
    QCOMPARE(grew([&] { h.open("2\n1;2\n3;4\n"); }), state + 2 * sizeof(TRealPoint));
    s = history.current();
    QVERIFY(s->Points.SharesWith(s->Snapshot));
    QVERIFY(s->Snapshot.SharesWith(f.document().state().Snapshot));
    QVERIFY(SameBits(f.document().state().Snapshot, TRealPix { { 1, 2 }, { 3, 4 } }));
    f.UndoAction->trigger();
    QVERIFY(history.current()->Snapshot.SharesWith(f.document().state().Snapshot));
    QCOMPARE(f.document().state().Snapshot.size(), 5u);
    f.RedoAction->trigger();
    QVERIFY(s->Snapshot.SharesWith(f.document().state().Snapshot));
    // Dropping the oldest state hands its figures' count to the next one.
    const std::uint64_t all = history.bytes();
    f.document().history().setBudget(all - 1);
    QCOMPARE(history.bytes(), all - state);
}

// Steps share the figures the window shows: no command copies a figure for the history, an
// undo or a redo, and the states hold the buffers the window held.
void TestHistory::stepsShareTheFigures()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    const std::uint64_t copies = TRealPix::Copies();
    const TRealPix opened = f.document().engine().Points;
    QVERIFY(opened.SharesWith(f.document().state().Snapshot));
    f.Button1->click();
    const TRealPix moved = f.document().engine().Points;
    QVERIFY(f.document().history().current()->Points.SharesWith(moved));
    f.ScrollBar1->setValue(f.ScrollBar1->value() + 3);
    f.Button2->click();
    QVERIFY(f.document().engine().Points.SharesWith(opened));
    for (int i = 0; i < 2; ++i) {
        f.UndoAction->trigger();
        QVERIFY(f.document().engine().Points.SharesWith(moved));
    }
    f.UndoAction->trigger();
    QVERIFY(f.document().engine().Points.SharesWith(opened));
    f.RedoAction->trigger();
    QVERIFY(f.document().engine().Points.SharesWith(moved));
    QCOMPARE(TRealPix::Copies(), copies);
    QVERIFY(h.errors.isEmpty());
}

// The point list holds the figure it shows, whatever the history keeps: with no history at
// all, its rows still read the snapshot after the figure shown has moved on.
void TestHistory::listedFigureOutlivesTheHistory()
{
    FormHarness h;
    TForm1 &f = *h.form;
    f.document().history().setBudget(0);
    h.open(square);
    f.Button1->click();
    h.open("2\n1;2\n3;4\n");
    f.Button8->click();
    QVERIFY(!f.document().history().current());
    const PointListModel &list = *f.pointListModel();
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.rowText(1), QStringLiteral("3,4"));
    h.openPath(std::nullopt);
    QCOMPARE(list.rowText(0), f.pointListModel()->rowText(0));
    QVERIFY(f.document().state().Snapshot.SharesWith(f.document().engine().Points));
    QVERIFY(h.errors.isEmpty());
}

QTEST_MAIN(TestHistory)
#include "tst_history_commands.moc"
