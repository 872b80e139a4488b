// The window's side of a large figure: the point list (one row's text, and its refill in the
// view rebuild), the whole view rebuild, the open command around it, and the history: a
// transform with its step recorded, an undo and a redo; with --big=N the open command of a big
// curve file, of a big square spiral, and a cancel of the curve's open halfway. The window is never
// shown; it runs offscreen with its open dialog replaced by the path to open.

#include "bench_support.h"

#include "form1.h"
#include "history.h"
#include "point_list_model.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TBenchOptions gOptions;

// A window holding the figure of one file, opened through its own open command. One is kept
// for the next benchmark on the same file; an error or warning box that would have shown is an
// error of the row.
struct TWindow
{
    std::unique_ptr<TForm1> form;
    QStringList errors;
    QString path;

    void Open(const std::filesystem::path &file)
    {
        path = QString::fromStdString(file.string());
        form->AskOpenPath = [this] { return std::optional<QString>(path); };
        form->N2Click();
        Check();
    }
    void Check() const
    {
        if (!errors.isEmpty())
            throw std::runtime_error("error box: " + errors.join(QLatin1Char('\n')).toStdString());
    }
};

// The window kept for the next benchmark; released before the application object goes.
std::unique_ptr<TWindow> gWindow;

// budget: the history's, set before the first open; the window's own (a quarter of the free
// memory) when not given.
TWindow &Window(TPointKind kind, std::int64_t n, std::optional<std::uint64_t> budget = {})
{
    std::unique_ptr<TWindow> &cached = gWindow;
    static std::filesystem::path cachedPath;
    const auto path = PointFile(gOptions, kind, n);
    if (!cached || path != cachedPath) {
        cached.reset();
        auto window = std::make_unique<TWindow>();
        window->form = std::make_unique<TForm1>();
        // A box, error or warning, is recorded rather than shown: a bench never waits on one
        // (the offscreen platform shows it to no one), and the row says what it would have said.
        window->form->errorGuard().setReporter(
            [w = window.get()](const QString &, const QString &message) { w->errors << message; });
        window->form->errorGuard().setWarningReporter(
            [w = window.get()](const QString &, const QString &message) { w->errors << message; });
        if (budget)
            window->form->document().history().setBudget(*budget);
        WarmPageCache(path);
        window->Open(path);
        if (window->form->document().state().Snapshot.size() != static_cast<std::size_t>(n))
            throw std::runtime_error("the open command did not load " + path.string());
        cached = std::move(window);
        cachedPath = path;
    }
    return *cached;
}

void BM_RowText(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(TPointKind::Mixed, n);
        const PointListModel *model = w.form->pointListModel();
        // Rows spread over the whole list, the way a scrolled popup asks for them.
        const int rows = model->rowCount();
        int row = 0;
        for (auto _ : state) {
            QString text = model->rowText(row);
            benchmark::DoNotOptimize(text);
            row = static_cast<int>((row + 7919LL) % rows);
        }
        PerItem(state, 1);
        state.SetLabel("one row");
    });
}

// The point list's part of the rebuild, as the rebuild does it.
void BM_Refill(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(TPointKind::Mixed, n);
        TForm1 &form = *w.form;
        for (auto _ : state) {
            form.ComboBox2->setEditText(QString());
            form.pointListModel()->refill(form.document().state().Snapshot);
            form.ComboBox2->setCurrentIndex(0);
        }
        if (form.ComboBox2->count() != n)
            throw std::runtime_error("the list does not hold the figure");
        state.SetLabel("whole list");
    });
}

void BM_FormCreate(benchmark::State &state, TPointKind kind, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(kind, n);
        for (auto _ : state) {
            w.form->document().forgetProjection();
            w.form->FormCreate();
        }
        w.Check();
        PerItem(state, static_cast<double>(n));
        state.SetLabel("the snapshot shared, list, draw");
    });
}

void BM_OpenCommand(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(TPointKind::Mixed, n);
        const auto path = PointFile(gOptions, TPointKind::Mixed, n);
        for (auto _ : state)
            w.Open(path);
        PerItem(state, static_cast<double>(n));
        state.SetLabel("load, snapshot, rebuild; warm page cache");
    });
}

// The history keeps a few steps here, not a quarter of the machine: each step of this figure
// is a copy of it, and other benchmarks share the machine. The cost of a step is the same.
void KeepFewSteps(TForm1 &form, std::int64_t n)
{
    form.document().history().setBudget(
        8 * (static_cast<std::uint64_t>(n) * sizeof(TRealPoint) + 4096));
}

// «Поворот» as the button runs it: the fields, the engine's rotation, the step, the redraw.
void BM_RotateAndRecord(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(TPointKind::Mixed, n);
        TForm1 &form = *w.form;
        KeepFewSteps(form, n);
        std::uint64_t grown = 0;
        for (auto _ : state) {
            const std::size_t steps = form.document().history().steps();
            const std::uint64_t before = form.document().history().bytes();
            form.Button8Click();
            if (form.document().history().steps() > steps)
                grown = form.document().history().bytes() - before;
        }
        w.Check();
        PerItem(state, static_cast<double>(n));
        state.counters["step_bytes_a_point"] = static_cast<double>(grown) / static_cast<double>(n);
        state.SetLabel("rotate, record, redraw");
    });
}

// An undo or a redo with its redraw; the other one, which makes the next possible, untimed.
void BM_UndoRedo(benchmark::State &state, std::int64_t n, bool undo)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(TPointKind::Mixed, n);
        TForm1 &form = *w.form;
        KeepFewSteps(form, n);
        form.Button8Click();
        if (!form.document().history().canUndo())
            throw std::runtime_error("the history holds no step of the figure");
        if (!undo)
            form.Undo();
        for (auto _ : state) {
            if (undo)
                form.Undo();
            else
                form.Redo();
            state.PauseTiming();
            if (undo)
                form.Redo();
            else
                form.Undo();
            state.ResumeTiming();
        }
        w.Check();
        PerItem(state, static_cast<double>(n));
        state.SetLabel(undo ? "undo: a copy and a redraw" : "redo: a copy and a redraw");
    });
}

// A figure made in memory, kept for the next popup benchmark of the same size: a hundred
// million points would take minutes to write and read as a file.
const TRealPix &SyntheticFigure(std::int64_t n)
{
    static TRealPix figure;
    if (figure.size() != static_cast<std::size_t>(n)) {
        TRealPix().swap(figure);
        figure.resize(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < figure.size(); ++i)
            figure[i] = { static_cast<double>(i) * 0.25, -static_cast<double>(i) };
    }
    return figure;
}

// The point list's popup opened for the first time after a refill, as after an open or
// «Сброс»: from showPopup until the popup has painted once.
void BM_PopupOpen(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const TRealPix &figure = SyntheticFigure(n);
        TForm1 form;
        form.show();
        QComboBox *list = form.ComboBox2;
        PointListModel *model = form.pointListModel();
        for (auto _ : state) {
            state.PauseTiming();
            list->hidePopup();
            list->setEditText(QString());
            model->refill(figure);
            list->setCurrentIndex(0);
            QCoreApplication::processEvents();
            state.ResumeTiming();
            list->showPopup();
            list->view()->viewport()->repaint();
        }
        if (!list->view()->isVisible() || list->count() != n)
            throw std::runtime_error("the popup did not open over the whole figure");
        list->hidePopup();
        state.SetLabel("first opening after a refill");
    });
}

// The big window's history holds one step: on a machine with memory to spare the window's own
// budget would keep a few copies of a figure of gigabytes, and other programs share it. The
// open still records its step.
std::uint64_t OneStep(std::int64_t n)
{
    return 2 * (static_cast<std::uint64_t>(n) * sizeof(TRealPoint) + 4096);
}

// The open command over the same figure shown: the file read again into the arrays the last
// open left free. Fresh: into pages new to the process, as a first open is, those arrays given
// back outside the timing.
void BM_OpenBig(benchmark::State &state, TPointKind kind, std::int64_t n, bool fresh)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(kind, n, OneStep(n));
        const auto path = PointFile(gOptions, kind, n);
        for (auto _ : state) {
            if (fresh) {
                state.PauseTiming();
                FigureBlocks::Release();
                state.ResumeTiming();
            }
            w.Open(path);
        }
        if (w.form->document().state().Snapshot.size() != static_cast<std::size_t>(n))
            throw std::runtime_error("the open command did not load " + path.string());
        PerItem(state, static_cast<double>(n));
        state.SetLabel(fresh ? "load, snapshot, rebuild; new pages, warm page cache"
                             : "load, snapshot, rebuild; warm page cache");
    });
}

// «Отмена» halfway through the big file, opened over a figure the window shows: from the
// request, made on a loading thread once half the bytes are read, until the open command is
// over and the figure shown is still the old one.
void BM_CancelBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        const std::int64_t shown = gOptions.sizes.empty()
            ? 1000
            : *std::max_element(gOptions.sizes.begin(), gOptions.sizes.end());
        TWindow &w = Window(TPointKind::Mixed, shown);
        TForm1 &form = *w.form;
        const auto path = PointFile(gOptions, TPointKind::Curve, n);
        const auto half = std::filesystem::file_size(path) / 2;
        WarmPageCache(path);
        using Clock = std::chrono::steady_clock;
        std::atomic<bool> asked { false };
        std::atomic<Clock::rep> askedAt { 0 };
        form.loadSeams().reported = [&](const TLoadWatch &watch) {
            if (watch.Bytes.load(std::memory_order_relaxed) < half || asked.exchange(true))
                return;
            askedAt = Clock::now().time_since_epoch().count();
            // The watch is the load's own, not const: the seam only shows it so. This is the
            // flag the dialog's «Отмена» sets.
            const_cast<TLoadWatch &>(watch).Cancel = true;
        };
        // The old figure's buffers: a load that replaced them, even with equal points, did not
        // leave the figure as it was.
        const TRealPoint *const snapshotBefore = form.document().state().Snapshot.data();
        const TRealPoint *const pointsBefore
            = std::as_const(form.document().engine().Points).data();
        const QString file = QString::fromStdString(path.string());
        for (auto _ : state) {
            asked = false;
            form.openFile(file);
            const Clock::time_point ended = Clock::now();
            if (!asked)
                throw std::runtime_error("the load ended before half its bytes were reported");
            const auto took = ended - Clock::time_point(Clock::duration(askedAt.load()));
            state.SetIterationTime(std::chrono::duration<double>(took).count());
        }
        form.loadSeams().reported = nullptr;
        w.Check();
        if (form.document().state().Snapshot.data() != snapshotBefore
            || std::as_const(form.document().engine().Points).data() != pointsBefore
            || form.document().state().Snapshot.size() != static_cast<std::size_t>(shown)
            || form.document().engine().Count != shown)
            throw std::runtime_error("the cancelled open changed the figure");
        state.SetLabel("from the request until the open command returns");
    });
}

// A small file that each save replaces, beside the data.
QString OldFile(std::int64_t n)
{
    const auto path = PointFile(gOptions, TPointKind::Curve, n).parent_path() / "saved_big.txt";
    QFile old(QString::fromStdString(path.string()));
    if (!old.open(QIODevice::WriteOnly) || old.write("1\n0;0\n") != 6)
        throw std::runtime_error("cannot write " + path.string());
    return old.fileName();
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
}

// Ctrl+S of the big figure, from the path given to the file renamed in place: the digits, the
// writes, the sync and the rename, with the window's dialog.
void BM_SaveBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(TPointKind::Curve, n, OneStep(n));
        QString path = OldFile(n);
        w.form->AskSavePath = [&] { return std::optional<QString>(path); };
        qint64 size = 0;
        for (auto _ : state) {
            w.form->N4Click();
            // Each repetition replaces a small file, as the first does: freeing the last one's
            // blocks (discarded on this disk) is no part of the next save.
            state.PauseTiming();
            size = QFile(path).size();
            path = OldFile(n);
            ::sync();
            state.ResumeTiming();
        }
        w.Check();
        QFile::remove(path);
        if (size < n * 4)
            throw std::runtime_error("the save wrote " + std::to_string(size) + " bytes");
        PerItem(state, static_cast<double>(n));
        state.SetLabel("threads' digits, large writes, fsync, rename");
    });
}

// «Отмена» pressed in the save's dialog once half the points are written: from the press until
// the command is over, the old file back as it was.
void BM_CancelSaveBig(benchmark::State &state, std::int64_t n)
{
    RunOrReportError(state, [&] {
        TWindow &w = Window(TPointKind::Curve, n, OneStep(n));
        TForm1 &form = *w.form;
        const QString path = OldFile(n);
        const QByteArray before = Contents(path);
        form.AskSavePath = [&] { return std::optional<QString>(path); };
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> pressed;
        std::atomic<bool> held { n < 10'000'000 };
        // A figure too small to be saved halfway by the time the dialog shows (the suite's
        // one run of each row) is held at its start until the press.
        if (held)
            form.jobSeams().started = [&](const std::atomic<bool> &stop) {
                while (!stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        form.jobSeams().ticked = [&](QProgressDialog &dialog) {
            if (pressed || !dialog.isVisible() || (!held && dialog.value() < dialog.maximum() / 2))
                return;
            pressed = Clock::now();
            dialog.findChild<QPushButton *>()->click();
        };
        for (auto _ : state) {
            pressed.reset();
            form.N4Click();
            const Clock::time_point ended = Clock::now();
            if (!pressed)
                throw std::runtime_error("the save ended before its dialog reached half");
            state.SetIterationTime(std::chrono::duration<double>(ended - *pressed).count());
        }
        form.jobSeams().ticked = nullptr;
        form.jobSeams().started = nullptr;
        w.Check();
        const bool same = Contents(path) == before;
        QFile::remove(path);
        if (!same)
            throw std::runtime_error("the cancelled save changed the old file");
        state.SetLabel("from the press until the command returns");
    });
}

void RegisterBig()
{
    const std::int64_t n = gOptions.big;
    if (n <= 0)
        return;
    // The cancel first, over the window the rows above left open.
    // Timed from the request on, not by Add's real time.
    benchmark::RegisterBenchmark(
        BenchName("CancelOpen", TPointKind::Curve, n).c_str(), BM_CancelBig, n)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3);
    Add(BenchName("OpenCommand", TPointKind::Curve, n), BM_OpenBig, TPointKind::Curve, n, false)
        ->Iterations(1)
        ->Repetitions(3);
    Add(BenchName("OpenFresh", TPointKind::Curve, n), BM_OpenBig, TPointKind::Curve, n, true)
        ->Iterations(1)
        ->Repetitions(3);
    // Its segments lie over the ink of the ones before: a drawing that walked every pixel of
    // every segment would cost more than the load.
    Add(BenchName("OpenCommand", TPointKind::SquareSpiral, n), BM_OpenBig, TPointKind::SquareSpiral,
        n, false)
        ->Iterations(1)
        ->Repetitions(3);
    Add(BenchName("SaveCommand", TPointKind::Curve, n), BM_SaveBig, n)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark(
        BenchName("CancelSave", TPointKind::Curve, n).c_str(), BM_CancelSaveBig, n)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3);
}

void RegisterAll()
{
    using K = TPointKind;
    for (const std::int64_t n : gOptions.sizes) {
        Add(BenchName("PointListRowText", n), BM_RowText, n)->Unit(benchmark::kMicrosecond);
        Add(BenchName("PointListRefill", n), BM_Refill, n)->Unit(benchmark::kMicrosecond);
        Add(BenchName("FormCreate", K::Mixed, n), BM_FormCreate, K::Mixed, n);
        Add(BenchName("OpenCommand", K::Mixed, n), BM_OpenCommand, n);
        Add(BenchName("FormCreate", K::Inside, n), BM_FormCreate, K::Inside, n);
        Add(BenchName("RotateAndRecord", n), BM_RotateAndRecord, n);
        Add(BenchName("Undo", n), BM_UndoRedo, n, true);
        Add(BenchName("Redo", n), BM_UndoRedo, n, false);
    }
    // The popup also at a hundred million rows (1.6 GB of points) when the run is a full one.
    std::vector<std::int64_t> popupSizes = gOptions.sizes;
    const std::int64_t largest = 100000000;
    if (!popupSizes.empty() && *std::max_element(popupSizes.begin(), popupSizes.end()) >= 10000000
        && std::find(popupSizes.begin(), popupSizes.end(), largest) == popupSizes.end())
        popupSizes.push_back(largest);
    for (const std::int64_t n : popupSizes)
        Add(BenchName("PointListPopupOpen", n), BM_PopupOpen, n)->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv)
{
    if (!TakeBenchOptions(argc, argv, gOptions))
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::setlocale(LC_ALL, "C");
    const int status = RunBenchmarks(argc, argv, [] {
        RegisterAll();
        RegisterBig();
    });
    gWindow.reset();
    return status;
}
