#include "form_harness.h"
#include "point_list_model.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int kBigPoints = 10'000'000;

// A figure of n points in one buffer, written at once: integers and halves over the whole area
// and beyond it, so that the picture and the point list have something to show.
void writeBigFigure(const QString &path, int n)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 16 + 16);
    text += std::to_string(n);
    text += '\n';
    char field[16];
    const auto append = [&](long value, bool half) {
        const auto end = std::to_chars(field, field + sizeof field, value).ptr;
        text.append(field, end);
        if (half)
            text += ".5";
    };
    for (int i = 0; i < n; ++i) {
        append(long(i) * 37 % 9001 - 4500, i % 5 == 0);
        text += ';';
        append(long(i / 3) * 11 % 7001 - 3500, i % 7 == 0);
        text += '\n';
    }
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(text.data(), std::streamsize(text.size()));
}

// A cancelled open leaves the window as it was, its screen points too.
void verifySame(const WindowState &after, const WindowState &before)
{
    VerifySameWindow(after, before, TScreenPointsAre::Kept);
}

// Holds the load, on all its threads, from the first report past a point until it is cancelled,
// and sees that no thread reads on after the cancel: each may report once more, to hear of it.
struct LoadHold
{
    int fromReport = 0; // the reports to let pass first
    double fraction = 0; // of the file's bytes, read before it holds
    std::uint64_t total = 0;
    std::atomic<int> reports { 0 };
    std::atomic<bool> held { false };
    std::chrono::steady_clock::time_point giveUp;
    std::mutex mutex;
    std::map<std::thread::id, int> afterCancel;

    void install(LoadSeams &seams)
    {
        seams.reported = [this](const TLoadWatch &watch) {
            if (watch.Cancelled()) {
                const std::lock_guard lock(mutex);
                ++afterCancel[std::this_thread::get_id()];
                return;
            }
            if (!held) {
                if (++reports <= fromReport
                    || double(watch.Bytes.load()) < fraction * double(total))
                    return;
                giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                held = true;
            }
            while (!watch.Cancelled() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }

    int mostReportsAfterCancel()
    {
        const std::lock_guard lock(mutex);
        int most = 0;
        for (const auto &[thread, n] : afterCancel)
            most = std::max(most, n);
        return most;
    }
};

QPushButton *cancelButton(QProgressDialog &dialog)
{
    return dialog.findChild<QPushButton *>();
}

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class TestLoadProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancelLeavesWindowAsItWas_data();
    void cancelLeavesWindowAsItWas();
    void windowPaintsButTakesNoCommand();
    void smallFileShowsNoDialog();
    void grownFileKeepsBarAtItsEnd();

private:
    // A small figure, moved once, so that the figure, its snapshot and the history differ.
    void openSmallAndMove();
    void verifyBigOpened();

    QTemporaryDir m_dir;
    QString m_big;
    std::uint64_t m_bigBytes = 0;
    TRealPix m_serial;
    std::unique_ptr<FormHarness> h;
};

void TestLoadProgress::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_big = m_dir.filePath(QStringLiteral("big.txt"));
    writeBigFigure(m_big, kBigPoints);
    m_bigBytes = static_cast<std::uint64_t>(QFileInfo(m_big).size());
    QVERIFY(m_bigBytes > 100'000'000);
    const LocaleScope c("C");
    T2DGraphProgesor serial;
    QVERIFY(serial.LoadFromFile(m_big.toStdString()).IsComplete());
    m_serial = std::move(serial.Points);
}

void TestLoadProgress::init()
{
    h = std::make_unique<FormHarness>();
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
}

void TestLoadProgress::cleanup()
{
    h.reset();
}

void TestLoadProgress::openSmallAndMove()
{
    h->open("4\n0;0\n100;50\n-30.5;80\n-100;-100\n");
    h->form->Edit1->setText(QStringLiteral("7"));
    h->form->Edit2->setText(QStringLiteral("-3"));
    h->form->Button1->click();
    QVERIFY(h->errors.isEmpty());
    QVERIFY(h->warnings.isEmpty());
}

void TestLoadProgress::verifyBigOpened()
{
    QVERIFY(h->errors.isEmpty());
    QVERIFY(h->warnings.isEmpty());
    const T2DGraphProgesor &p = h->form->document().engine();
    QCOMPARE(p.Count, kBigPoints);
    QCOMPARE(p.ScreenPoints.size(), std::size_t(kBigPoints));
    QVERIFY(SameBits(p.Points, m_serial));
    QVERIFY(SameBits(h->form->document().state().Snapshot, m_serial));
    QCOMPARE(h->form->pointListModel()->rowCount(), kBigPoints);
    QCOMPARE(h->form->document().state().OpenedPath, m_big);
    QVERIFY(h->form->document().history().canUndo());
}

void TestLoadProgress::cancelLeavesWindowAsItWas_data()
{
    QTest::addColumn<int>("fromReport");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("escape"); // the key rather than the button
    QTest::newRow("at the header") << 0 << 0.0 << false;
    QTest::newRow("while the arrays are filled") << 3 << 0.0 << false;
    QTest::newRow("a third read") << 0 << 0.33 << false;
    QTest::newRow("a third read, Escape") << 0 << 0.33 << true;
    QTest::newRow("nearly all read") << 0 << 0.95 << false;
    QTest::newRow("all read") << 0 << 1.0 << false;
}

// The user presses «Отмена» in the dialog once it shows, the load held meanwhile at a chosen
// point; then opens the file again and lets it end.
void TestLoadProgress::cancelLeavesWindowAsItWas()
{
    QFETCH(int, fromReport);
    QFETCH(double, fraction);
    QFETCH(bool, escape);
    openSmallAndMove();
    const WindowState before(*h);

    LoadHold hold;
    hold.fromReport = fromReport;
    hold.fraction = fraction;
    hold.total = m_bigBytes;
    hold.install(h->form->loadSeams());
    QString title, label, button;
    int value = -1;
    bool pressed = false;
    bool heldBefore = false;
    h->form->loadSeams().ticked = [&](QProgressDialog &dialog) {
        // Held since the bar was last brought up to date, so that it shows the held point.
        if (pressed || !heldBefore || !dialog.isVisible()) {
            heldBefore = hold.held;
            return;
        }
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        title = dialog.windowTitle();
        label = dialog.labelText();
        button = cancelButton(dialog)->text();
        value = dialog.value();
        pressed = true;
        if (escape) {
            QApplication::setActiveWindow(&dialog);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else
            QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
    };
    h->openPath(m_big);

    QVERIFY(hold.held);
    QVERIFY(pressed);
    QVERIFY(hold.mostReportsAfterCancel() <= 1);
    QCOMPARE(title, QStringLiteral("affine2d"));
    QCOMPARE(label, QStringLiteral("Чтение файла «big.txt»…"));
    QCOMPARE(button, QStringLiteral("Отмена"));
    QVERIFY(value >= int(fraction * 1000) - 1);
    QVERIFY(value <= 1000);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(h->errors.isEmpty());
    QVERIFY(h->warnings.isEmpty());
    verifySame(WindowState(*h), before);

    h->form->loadSeams() = LoadSeams {};
    h->openPath(m_big);
    verifyBigOpened();
    QVERIFY(!QApplication::activeModalWidget());
}

// Before the dialog shows, the window repaints, and a click or a key in it runs nothing.
void TestLoadProgress::windowPaintsButTakesNoCommand()
{
    openSmallAndMove();
    const WindowState before(*h);
    PaintCounter counter;
    h->form->Image1->installEventFilter(&counter);

    LoadHold hold;
    hold.fraction = 0.5;
    hold.total = m_bigBytes;
    hold.install(h->form->loadSeams());
    h->form->loadSeams().showAfterMs = 600'000;
    int paintsAsked = -1;
    bool done = false;
    h->form->loadSeams().ticked = [&](QProgressDialog &dialog) {
        if (done || !hold.held)
            return;
        QVERIFY(!dialog.isVisible());
        if (paintsAsked < 0) {
            paintsAsked = counter.paints;
            h->form->Image1->update();
            QTest::mouseClick(h->form->Button2, Qt::LeftButton);
            QTest::mouseClick(h->form->Button1, Qt::LeftButton);
            QTest::keyClick(h->form->Edit1, Qt::Key_Return);
            QTest::keyClick(h->form.get(), Qt::Key_Z, Qt::ControlModifier);
            return;
        }
        if (counter.paints > paintsAsked) {
            done = true;
            QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
        }
    };
    h->openPath(m_big);

    QVERIFY(done);
    QVERIFY(h->errors.isEmpty());
    verifySame(WindowState(*h), before);
    // The same clicks once the load is over do run their commands.
    QTest::mouseClick(h->form->Button1, Qt::LeftButton);
    QVERIFY(!SameBits(h->form->document().engine().Points, before.points));
}

void TestLoadProgress::smallFileShowsNoDialog()
{
    int ticks = 0;
    h->form->loadSeams().ticked = [&](QProgressDialog &) { ++ticks; };
    h->open("3\n1;2\n3;4\n5;6\n");
    QCOMPARE(ticks, 0);
    QVERIFY(!h->form->findChild<QProgressDialog *>());
    QCOMPARE(h->form->document().engine().Count, 3);
    QVERIFY(h->warnings.isEmpty());
}

// The file grows between the window's look at its size and the read, so the load reads more
// bytes than the bar was made for: once past them the bar stands at its end.
void TestLoadProgress::grownFileKeepsBarAtItsEnd()
{
    constexpr int kHalf = 100'000;
    std::string lines;
    for (int i = 0; i < kHalf; ++i)
        lines += "1;2\n";
    const std::string path = m_dir.filePath(QStringLiteral("growing.txt")).toStdString();
    std::ofstream(path, std::ios::binary) << 2 * kHalf << '\n' << lines;
    const auto total = std::uint64_t(QFileInfo(QString::fromStdString(path)).size());

    LoadSeams &seams = h->form->loadSeams();
    seams.started = [&](const std::atomic<bool> &) {
        std::ofstream(path, std::ios::binary | std::ios::app) << lines;
    };
    // Held once half as much again as the file had is read, until a tick has shown it.
    std::atomic<bool> beyond { false };
    std::atomic<bool> seen { false };
    seams.reported = [&](const TLoadWatch &watch) {
        if (watch.Bytes.load() < total + total / 2)
            return;
        beyond = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!seen && !watch.Cancelled() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    int value = -1;
    int maximum = -1;
    bool beyondBefore = false;
    seams.ticked = [&](QProgressDialog &dialog) {
        // Beyond since the bar was last brought up to date, so that it shows the bytes beyond.
        if (seen || !beyondBefore) {
            beyondBefore = beyond;
            return;
        }
        value = dialog.value();
        maximum = dialog.maximum();
        seen = true;
    };
    h->openPath(QString::fromStdString(path));

    QVERIFY(seen);
    QCOMPARE(maximum, WatchedJob::kBarSteps);
    QCOMPARE(value, maximum);
    QVERIFY(h->errors.isEmpty());
    QVERIFY(h->warnings.isEmpty());
    QCOMPARE(h->form->document().engine().Count, 2 * kHalf);
}

QTEST_MAIN(TestLoadProgress)
#include "tst_load_progress.moc"
