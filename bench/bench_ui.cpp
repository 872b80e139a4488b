// The window's side of a large figure: the point list (one row's text, and its refill in the
// view rebuild), the whole view rebuild, the open command around it, and the history: a
// transform with its step recorded, an undo and a redo. The window is never
// shown; it runs offscreen with its open dialog replaced by the path to open.

#include "bench_support.h"

#include "form1.h"
#include "history.h"
#include "point_list_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>

#include <clocale>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

TBenchOptions gOptions;

// A window holding the figure of one file, opened through its own open command. One is kept
// for the next benchmark on the same file; an error box that would have shown is an error.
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

TWindow &Window(TPointKind kind, std::int64_t n)
{
    std::unique_ptr<TWindow> &cached = gWindow;
    static std::filesystem::path cachedPath;
    const auto path = PointFile(gOptions, kind, n);
    if (!cached || path != cachedPath) {
        cached.reset();
        auto window = std::make_unique<TWindow>();
        window->form = std::make_unique<TForm1>();
        window->form->errorGuard().setReporter(
            [w = window.get()](const QString &, const QString &message) { w->errors << message; });
        WarmPageCache(path);
        window->Open(path);
        if (window->form->snapshot().size() != static_cast<std::size_t>(n))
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
            form.pointListModel()->refill(&form.snapshot());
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
        for (auto _ : state)
            w.form->FormCreate();
        w.Check();
        PerItem(state, static_cast<double>(n));
        state.SetLabel("snapshot copy, list, draw");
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
    form.history().setBudget(8 * (static_cast<std::uint64_t>(n) * sizeof(TRealPoint) + 4096));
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
            const std::size_t steps = form.history().steps();
            const std::uint64_t before = form.history().bytes();
            form.Button8Click();
            if (form.history().steps() > steps)
                grown = form.history().bytes() - before;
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
        if (!form.history().canUndo())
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
    const int status = RunBenchmarks(argc, argv, RegisterAll);
    gWindow.reset();
    return status;
}
