// The commands besides the open command that are long with a large figure: the four transforms,
// the reset, a bar's move, undo and redo. Each runs watched, shows its dialog when it is long,
// and a cancel leaves the window as it was; completed, it gives what the engine gives serially.

#include "form_harness.h"
#include "point_list_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr int kBigPoints = 1'000'000;

// Points all over the drawing area: long segments, so that the draw is the long part.
std::string bigFigure(int n)
{
    std::string text = std::to_string(n) + "\n";
    text.reserve(static_cast<std::size_t>(n) * 10);
    std::uint32_t r = 12345;
    const auto next = [&r] {
        r = r * 1103515245u + 12345u;
        return int(r >> 8) % 401 - 200;
    };
    for (int i = 0; i < n; ++i) {
        const int x = next();
        const int y = next();
        text += std::to_string(x) + ';' + std::to_string(y) + (i % 3 ? ".5\n" : "\n");
    }
    return text;
}

enum class Kind { Translate, Scale, Rotate, Reflect, Reset, Bar1, Bar2, Undo, Redo };

QString labelOf(Kind kind)
{
    switch (kind) {
    case Kind::Translate:
    case Kind::Scale:
    case Kind::Rotate:
    case Kind::Reflect:
        return QStringLiteral("Преобразование фигуры…");
    case Kind::Reset:
        return QStringLiteral("Сброс…");
    case Kind::Bar1:
    case Kind::Bar2:
        return QStringLiteral("Перерисовка…");
    case Kind::Undo:
        return QStringLiteral("Отмена шага…");
    case Kind::Redo:
        return QStringLiteral("Повтор шага…");
    }
    return {};
}

void runCommand(TForm1 &f, Kind kind)
{
    switch (kind) {
    case Kind::Translate:
        f.Button1->click();
        break;
    case Kind::Scale:
        f.Button5->click();
        break;
    case Kind::Rotate:
        f.Button8->click();
        break;
    case Kind::Reflect:
        f.Button3->click();
        break;
    case Kind::Reset:
        f.Button2->click();
        break;
    case Kind::Bar1:
        f.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Kind::Bar2:
        f.ScrollBar2->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Kind::Undo:
        f.UndoAction->trigger();
        break;
    case Kind::Redo:
        f.RedoAction->trigger();
        break;
    }
}

// A cancelled command leaves the window as it was; the screen points are free (TScreenPointsAre).
void verifySame(const WindowState &after, const WindowState &before)
{
    VerifySameWindow(after, before, TScreenPointsAre::Free);
}

// Holds one part of a job on its thread, from its start until it is cancelled; or, with
// untilCancel false, for a fixed time, so that the job is long but ends.
struct PartHold
{
    int part = 0; // counted from 0; -1 holds the first only until the dialog shows
    bool untilCancel = true;
    std::atomic<int> started { 0 };
    std::atomic<bool> held { false };
    std::atomic<bool> shown { false };

    void install(JobSeams &seams)
    {
        seams.started = [this](const std::atomic<bool> &stop) {
            const int at = started++;
            if (part < 0) {
                // However fast the machine, the first part is still at work when the dialog
                // shows and is pressed.
                while (at == 0 && !shown && !stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
            if (at != part)
                return;
            held = true;
            const auto end = std::chrono::steady_clock::now()
                + (untilCancel ? std::chrono::seconds(20) : std::chrono::seconds(0))
                + std::chrono::milliseconds(150);
            while (!stop && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
};

} // namespace

class TestLongCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cancelLeavesWindowAsItWas_data();
    void cancelLeavesWindowAsItWas();
    void completedIsSerial_data();
    void completedIsSerial();
    void smallFigureShowsNoDialog_data();
    void smallFigureShowsNoDialog();
    void heldArrowQueuesNoSteps();
    void cancelledThenOverflowingChangesNothing();
    void closeDuringJobIsRefused();
    void openDrawsUnderItsDialog_data();
    void openDrawsUnderItsDialog();

private:
    void addKindRows();
    // The big figure opened, moved and scaled, the trail kept: the figure, its snapshot and
    // the history differ, and the picture depends on what was there. For a redo, the scale is
    // undone; for a reset, a bar is moved too, so that its rebuild redraws twice.
    void prepare(Kind kind, const std::string &figure);

    std::string m_big;
    std::unique_ptr<FormHarness> h;
    std::unique_ptr<WindowState> m_scaled;
    std::unique_ptr<WindowState> m_unscaled;
};

void TestLongCommands::initTestCase()
{
    m_big = bigFigure(kBigPoints);
}

void TestLongCommands::cleanup()
{
    h.reset();
    m_scaled.reset();
    m_unscaled.reset();
}

void TestLongCommands::prepare(Kind kind, const std::string &figure)
{
    h = std::make_unique<FormHarness>();
    TForm1 &f = *h->form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    h->open(figure);
    f.CK->setChecked(false);
    f.Edit1->setText(QStringLiteral("7"));
    f.Edit2->setText(QStringLiteral("-3"));
    f.Button1->click();
    m_unscaled = std::make_unique<WindowState>(*h);
    f.Edit3->setText(QStringLiteral("1.5"));
    f.Edit4->setText(QStringLiteral("-0.75"));
    f.Button5->click();
    m_scaled = std::make_unique<WindowState>(*h);
    if (kind == Kind::Redo)
        f.UndoAction->trigger();
    if (kind == Kind::Reset)
        f.ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepSub);
    f.ComboBox1->setCurrentIndex(0);
    f.ComboBox2->setEditText(QStringLiteral("typed"));
    QVERIFY(h->errors.isEmpty());
    QCOMPARE(f.document().history().steps(), std::size_t(kind == Kind::Reset ? 4 : 3));
}

void TestLongCommands::addKindRows()
{
    QTest::addColumn<int>("kind");
    const std::pair<const char *, Kind> kinds[]
        = { { "translate", Kind::Translate }, { "scale", Kind::Scale }, { "rotate", Kind::Rotate },
              { "reflect", Kind::Reflect }, { "reset", Kind::Reset }, { "bar 1", Kind::Bar1 },
              { "bar 2", Kind::Bar2 }, { "undo", Kind::Undo }, { "redo", Kind::Redo } };
    for (const auto &[name, kind] : kinds)
        QTest::newRow(name) << int(kind);
}

void TestLongCommands::cancelLeavesWindowAsItWas_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("part"); // the part held until the cancel; -1: none, cancel at once
    const std::pair<const char *, Kind> kinds[]
        = { { "translate", Kind::Translate }, { "scale", Kind::Scale }, { "rotate", Kind::Rotate },
              { "reflect", Kind::Reflect }, { "reset", Kind::Reset }, { "bar 1", Kind::Bar1 },
              { "bar 2", Kind::Bar2 }, { "undo", Kind::Undo }, { "redo", Kind::Redo } };
    for (const auto &[name, kind] : kinds) {
        QTest::addRow("%s, held", name) << int(kind) << 0;
        QTest::addRow("%s, while it works", name) << int(kind) << -1;
    }
    QTest::newRow("reset, its last draw held") << int(Kind::Reset) << 1;
}

void TestLongCommands::cancelLeavesWindowAsItWas()
{
    QFETCH(int, kind);
    QFETCH(int, part);
    prepare(Kind(kind), m_big);
    const WindowState before(*h);

    PartHold hold;
    hold.part = part;
    hold.install(h->form->jobSeams());
    h->form->jobSeams().showAfterMs = 0;
    QString title, label, button;
    bool pressed = false;
    h->form->jobSeams().ticked = [&](QProgressDialog &dialog) {
        if (pressed || !dialog.isVisible() || (part >= 0 && !hold.held))
            return;
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        title = dialog.windowTitle();
        label = dialog.labelText();
        button = dialog.findChild<QPushButton *>()->text();
        pressed = true;
        hold.shown = true;
        QTest::mouseClick(dialog.findChild<QPushButton *>(), Qt::LeftButton);
    };
    runCommand(*h->form, Kind(kind));

    QVERIFY(pressed);
    QCOMPARE(title, QStringLiteral("affine2d"));
    QCOMPARE(label, labelOf(Kind(kind)));
    QCOMPARE(button, QStringLiteral("Отмена"));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(h->errors.isEmpty());
    verifySame(WindowState(*h), before);
    // The command runs again, whole, once it is left alone.
    h->form->jobSeams() = JobSeams {};
    runCommand(*h->form, Kind(kind));
    QVERIFY(h->errors.isEmpty());
    QVERIFY(!(WindowState(*h).surface == before.surface) || Kind(kind) == Kind::Reflect);
}

void TestLongCommands::completedIsSerial_data()
{
    addKindRows();
}

// Held long enough for the dialog to show, then left to end: the window holds what the engine
// computes on this thread from the state before.
void TestLongCommands::completedIsSerial()
{
    QFETCH(int, kind);
    prepare(Kind(kind), m_big);
    const WindowState before(*h);
    TForm1 &f = *h->form;

    PartHold hold;
    hold.untilCancel = false;
    hold.install(f.jobSeams());
    f.jobSeams().showAfterMs = 0;
    int shown = 0;
    f.jobSeams().ticked = [&](QProgressDialog &dialog) { shown += dialog.isVisible(); };
    runCommand(f, Kind(kind));
    QVERIFY(shown > 0);
    QVERIFY(h->errors.isEmpty());
    const WindowState after(*h);

    T2DGraphProgesor serial;
    serial.AssignPoints(before.points);
    serial.Matrix = before.matrix;
    serial.OriginX = before.originX;
    serial.OriginY = before.originY;
    QImage picture = before.surface.copy();
    bool clear = false;
    std::size_t steps = before.steps + 1;
    TExtMatrix3 product = before.product;
    switch (Kind(kind)) {
    case Kind::Translate:
        serial.Translate(7, -3, 0, 0);
        break;
    case Kind::Scale:
        serial.Scale(1.5, -0.75, 0, 0);
        break;
    case Kind::Rotate:
        serial.Rotate(1.2, 0, 0);
        break;
    case Kind::Reflect:
        serial.Reflect(0, 0, 0);
        break;
    case Kind::Reset:
        serial.AssignPoints(before.snapshot);
        serial.OriginX = before.bar1Max / 2;
        serial.OriginY = before.bar2Max / 2;
        clear = true;
        product = ExtIdentityMatrix();
        break;
    case Kind::Bar1:
        ++serial.OriginX;
        break;
    case Kind::Bar2:
        --serial.OriginY;
        break;
    case Kind::Undo:
    case Kind::Redo: {
        const WindowState &to = Kind(kind) == Kind::Undo ? *m_unscaled : *m_scaled;
        serial.AssignPoints(to.points);
        serial.Matrix = to.matrix;
        serial.OriginX = to.originX;
        serial.OriginY = to.originY;
        product = to.product;
        steps = before.steps;
        QCOMPARE(after.canRedo, Kind(kind) == Kind::Undo);
        break;
    }
    }
    const bool transform = Kind(kind) <= Kind::Reflect;
    if (transform)
        product = MultiplyMatrix(product, serial.Matrix);
    serial.Draw(picture, clear);

    QVERIFY(SameBits(after.points, serial.Points));
    QVERIFY(f.document().engine().ScreenPoints == serial.ScreenPoints);
    QCOMPARE(after.count, serial.Count);
    QVERIFY(SameBits(after.matrix, serial.Matrix));
    QVERIFY(SameBits(after.product, product));
    QCOMPARE(after.originX, serial.OriginX);
    QCOMPARE(after.originY, serial.OriginY);
    QCOMPARE(after.bar1, serial.OriginX);
    QCOMPARE(after.bar2, serial.OriginY);
    QVERIFY(after.surface == picture);
    QVERIFY(SameBits(after.snapshot, before.snapshot));
    QCOMPARE(after.steps, steps);
}

void TestLongCommands::smallFigureShowsNoDialog_data()
{
    addKindRows();
}

void TestLongCommands::smallFigureShowsNoDialog()
{
    QFETCH(int, kind);
    prepare(Kind(kind), "4\n0;0\n100;50\n-30.5;80\n-100;-100\n");
    int ticks = 0;
    h->form->jobSeams().ticked = [&](QProgressDialog &) { ++ticks; };
    const WindowState before(*h);
    runCommand(*h->form, Kind(kind));
    QCOMPARE(ticks, 0);
    QVERIFY(!h->form->findChild<QProgressDialog *>());
    QVERIFY(h->errors.isEmpty());
    QVERIFY(!(WindowState(*h).surface == before.surface) || Kind(kind) == Kind::Reflect);
}

// An arrow held down while its move's redraw is long: the bar's repeat makes no moves behind
// it, and the release, given while the redraw runs, is heard.
void TestLongCommands::heldArrowQueuesNoSteps()
{
    prepare(Kind::Bar1, m_big);
    TForm1 &f = *h->form;
    QScrollBar *bar = f.ScrollBar1;
    const int start = bar->value();
    // Past the bar's repeat delay (500 ms) and many of its intervals (50 ms).
    f.jobSeams().started = [](const std::atomic<bool> &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
    };
    const QPoint arrow = centreOf(bar, QStyle::SC_ScrollBarAddLine);
    bool released = false;
    const auto pressed = std::chrono::steady_clock::now();
    f.jobSeams().ticked = [&](QProgressDialog &) {
        if (!released
            && std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(750)) {
            released = true;
            QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
        }
    };
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    QVERIFY(released);
    QCOMPARE(bar->value(), start + 1);
    QVERIFY(!bar->isSliderDown());
    QTest::qWait(700);
    QCOMPARE(bar->value(), start + 1);
    QCOMPARE(f.document().engine().OriginX, start + 1);
    QVERIFY(h->errors.isEmpty());
}

// A transform held until the user cancels it, whose work then goes on and overflows: the cancel
// wins, with no box and the latest matrix as it was.
void TestLongCommands::cancelledThenOverflowingChangesNothing()
{
    prepare(Kind::Scale, "4\n0;0\n100;50\n-30.5;80\n-100;-100\n");
    TForm1 &f = *h->form;
    f.Edit3->setText(QStringLiteral("1e308"));
    f.Edit4->setText(QStringLiteral("1e308"));
    const WindowState before(*h);
    PartHold hold;
    hold.install(f.jobSeams());
    f.jobSeams().showAfterMs = 0;
    bool pressed = false;
    f.jobSeams().ticked = [&](QProgressDialog &dialog) {
        if (pressed || !dialog.isVisible() || !hold.held)
            return;
        pressed = true;
        QTest::mouseClick(dialog.findChild<QPushButton *>(), Qt::LeftButton);
    };
    f.Button5->click();
    QVERIFY(pressed);
    QCOMPARE(h->errors, QStringList());
    verifySame(WindowState(*h), before);
    // Left alone, the same scaling overflows as it should.
    f.jobSeams() = JobSeams {};
    f.Button5->click();
    QCOMPARE(h->errors.size(), 1);
    QVERIFY(h->errors[0].endsWith(QStringLiteral("Floating point overflow.")));
}

// The window asked to close while a command's work runs stays open until the command ends, and
// the command ends whole.
void TestLongCommands::closeDuringJobIsRefused()
{
    prepare(Kind::Rotate, m_big);
    TForm1 &f = *h->form;
    PartHold hold;
    hold.untilCancel = false;
    hold.install(f.jobSeams());
    f.jobSeams().showAfterMs = 0;
    int asked = 0;
    bool closed = false;
    f.jobSeams().ticked = [&](QProgressDialog &dialog) {
        if (asked > 0 || !dialog.isVisible())
            return;
        ++asked;
        closed = f.close();
    };
    const std::size_t steps = f.document().history().steps();
    f.Button8->click();
    QCOMPARE(asked, 1);
    QVERIFY(!closed);
    QVERIFY(f.isVisible());
    QVERIFY(h->errors.isEmpty());
    QCOMPARE(f.document().history().steps(), steps + 1);
}

void TestLongCommands::openDrawsUnderItsDialog_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled while drawing") << true;
    QTest::newRow("left to end") << false;
}

// The draw after an open is a part of the open's own job: its dialog says so once the file is
// read, and «Отмена» then leaves the figure shown before the open, as the load's cancel does.
void TestLongCommands::openDrawsUnderItsDialog()
{
    QFETCH(bool, cancel);
    prepare(Kind::Translate, m_big);
    const WindowState before(*h);
    TForm1 &f = *h->form;

    PartHold hold;
    hold.part = 1; // the first draw after the load
    hold.untilCancel = cancel;
    hold.install(f.loadSeams());
    f.loadSeams().showAfterMs = 0;
    QString label;
    bool pressed = false;
    f.loadSeams().ticked = [&](QProgressDialog &dialog) {
        if (pressed || !dialog.isVisible() || !hold.held)
            return;
        label = dialog.labelText();
        pressed = true;
        if (cancel)
            QTest::mouseClick(dialog.findChild<QPushButton *>(), Qt::LeftButton);
    };
    h->open(bigFigure(kBigPoints / 2));
    f.loadSeams() = LoadSeams {};

    QVERIFY(pressed);
    QCOMPARE(label, QStringLiteral("Перерисовка…"));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(h->errors.isEmpty());
    if (cancel) {
        verifySame(WindowState(*h), before);
        QCOMPARE(f.document().history().steps(), std::size_t(3));
    } else {
        QCOMPARE(f.document().engine().Count, kBigPoints / 2);
        QCOMPARE(f.document().history().steps(), std::size_t(4));
    }
}

QTEST_MAIN(TestLongCommands)
#include "tst_long_commands.moc"
