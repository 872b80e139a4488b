#include "form1.h"

#include "errors.h"
#include "file_dialogs.h"
#include "image_view.h"
#include "matrix_window.h"
#include "memory_budget.h"
#include "messages.h"
#include "number_text.h"
#include "parallel_runs.h"
#include "picture_file.h"
#include "point_file_writer.h"
#include "point_list_model.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// A parameter field's number, through the one reader; the error carries the normalised text.
double fieldValue(const QLineEdit *edit)
{
    return FieldToFloat(edit->text().toStdString());
}

// A file as the user is told of it: its name, or the whole path when that has no name part.
QString ShownFileName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// How the user is told what a long command is doing.
const QString kTransformText = QStringLiteral("Преобразование фигуры…");
const QString kRedrawText = QStringLiteral("Перерисовка…");
const QString kResetText = QStringLiteral("Сброс…");
const QString kUndoText = QStringLiteral("Отмена шага…");
const QString kRedoText = QStringLiteral("Повтор шага…");

// A part of the reset was cancelled: unwinds its rebuild to the reset, which puts everything
// back. Not an error, so never one for the error guard: only the reset's parts throw it.
struct TResetCancelled
{
};

// The wait cursor for as long as a long job runs.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , m_guard(this)
    // A quarter of what the system can give now: room for many steps of a large figure, and
    // for the figure to grow.
    , m_history(AvailableMemory() / 4)
    , m_product(ExtIdentityMatrix())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // 8 points at 96 dpi; on another density the whole layout follows the font's height.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    const QScreen *display = screen();
    m_scale = LayoutScale::forDensity(display ? display->logicalDotsPerInchY() : 96, font);
    setFont(font);

    createControls();
    m_matrixWindow = new MatrixWindow(this);
    m_history.setOnChange([this] { updateEditActions(); });
    AskOpenPath = [this] { return showOpenDialog(); };

    // Fixed size: the client area below the menu is the layout's 670 x 458, scaled.
    const QSize clientSize = centralWidget()->size();
    setFixedSize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
    move(11, 104);

    // The start state is the one the first step goes back to.
    m_guard.run([this] {
        const RebuildStep step(*this);
        FormCreate();
    });
    connectHandlers();
    connectDesktop();
    connectFileCommands();
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { m_guard.run([this, handler] { (this->*handler)(); }); };
    };
    // A bar may hold the mouse when its handler fails; the guard makes it let go.
    auto guardedBar = [this](QScrollBar *bar, void (TForm1::*handler)()) {
        return [this, bar, handler] { m_guard.run(bar, [this, handler] { (this->*handler)(); }); };
    };
    connect(Button2, &QPushButton::clicked, this, guarded(&TForm1::Button2Click));
    connect(ScrollBar1, &QScrollBar::valueChanged, this,
        guardedBar(ScrollBar1, &TForm1::ScrollBar1Change));
    connect(ScrollBar2, &QScrollBar::valueChanged, this,
        guardedBar(ScrollBar2, &TForm1::ScrollBar2Change));
    connect(N2, &QAction::triggered, this, guarded(&TForm1::N2Click));
    connect(Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
    connect(Button5, &QPushButton::clicked, this, guarded(&TForm1::Button7Click));
    connect(Button8, &QPushButton::clicked, this, guarded(&TForm1::Button8Click));
    connect(Button3, &QPushButton::clicked, this, guarded(&TForm1::Otr));
    connect(UndoAction, &QAction::triggered, this, guarded(&TForm1::Undo));
    connect(RedoAction, &QAction::triggered, this, guarded(&TForm1::Redo));
    connect(MatrixAction, &QAction::toggled, this, [this](bool on) {
        if (on) {
            m_matrixWindow->placeBeside(QRect(Image1->mapToGlobal(QPoint(0, 0)), Image1->size()));
            m_matrixWindow->show();
        } else {
            m_matrixWindow->hide();
        }
    });
    connect(m_matrixWindow, &MatrixWindow::closedByUser, MatrixAction,
        [this] { MatrixAction->setChecked(false); });
}

void TForm1::connectDesktop()
{
    // Return (or Enter) in a field presses its panel's button, through the button's own
    // guarded handler.
    const std::pair<QLineEdit *, QPushButton *> fieldButtons[] = { { Edit1, Button1 },
        { Edit2, Button1 }, { Edit3, Button5 }, { Edit4, Button5 }, { Edit9, Button8 } };
    for (const auto &[field, button] : fieldButtons)
        connect(field, &QLineEdit::returnPressed, button, &QPushButton::click);

    connect(N3, &QAction::triggered, this, &QWidget::close);
    setAcceptDrops(true);
    Image1->setPixelToolTip([this](QPoint pixel) { return worldPointText(pixel); });
}

QString TForm1::worldPointText(QPoint pixel) const
{
    if (!Processor)
        return {};
    const qint64 x = qint64(pixel.x()) - Processor->OriginX;
    const qint64 y = qint64(Processor->OriginY) - pixel.y();
    return QStringLiteral("%1; %2").arg(x).arg(y);
}

void TForm1::openFile(const QString &path)
{
    RememberOpenedFile(OpenDialog1, path);
    m_guard.run([this, &path] { openPath(path); });
}

namespace {

// The first local file among the dragged URLs; other URLs are no files to open.
std::optional<QString> droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return std::nullopt;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const std::optional<QString> path = droppedFile(event->mimeData());
    if (!path)
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that the dragging program is not kept waiting by a
    // long load or by the error box.
    QMetaObject::invokeMethod(
        this, [this, file = *path] { openFile(file); }, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    m_matrixWindow->hide();
    QMainWindow::closeEvent(event);
}

void TForm1::redraw(bool clear)
{
    if (m_resetJob) {
        Drawn drawn;
        if (!drawFigure(*m_resetJob, Processor->OriginX, Processor->OriginY, clear, drawn))
            throw TResetCancelled();
        showDrawn(drawn);
        return;
    }
    // Whatever Draw paints before a failure stays on the surface and is shown.
    Image1->update();
    Processor->Draw(Image1->surface(), clear);
}

void TForm1::Drawn::draw(T2DGraphProgesor &work, bool clear, const std::atomic<bool> &stop)
{
    try {
        work.Draw(picture, clear, &stop);
    } catch (...) {
        failure = std::current_exception();
    }
}

void TForm1::Drawn::transform(T2DGraphProgesor &work, const TRealPix &source, int32_t count,
    bool clear, const std::atomic<bool> &stop)
{
    try {
        work.ApplyMatrixAndDraw(source, count, picture, clear, &stop);
    } catch (const EInvalidOp &) {
        failure = std::current_exception(); // the projection's, once the points are made
    }
}

void TForm1::showDrawn(Drawn &drawn)
{
    Image1->surface().swap(drawn.picture);
    Image1->update();
    if (drawn.failure)
        std::rethrow_exception(drawn.failure);
}

WatchedJob *TForm1::jobFor(std::optional<WatchedJob> &own, const QString &label)
{
    if (m_resetJob)
        return m_resetJob;
    if (m_rebuildSteps > 0)
        return nullptr;
    return &own.emplace(this, label, m_jobSeams);
}

bool TForm1::drawFigure(WatchedJob &job, int32_t x, int32_t y, bool clear, Drawn &drawn)
{
    // Lent, not copied: nothing on this thread reads the engine's arrays while the part runs.
    T2DGraphProgesor work;
    work.Points.swap(Processor->Points);
    work.ScreenPoints.swap(Processor->ScreenPoints);
    const auto giveBack = qScopeGuard([&] {
        Processor->Points.swap(work.Points);
        Processor->ScreenPoints.swap(work.ScreenPoints);
    });
    work.Count = Processor->Count;
    work.OriginX = x;
    work.OriginY = y;
    drawn.picture = Image1->surface().copy();
    std::atomic<bool> stop { false };
    return job.run(stop, [&] { drawn.draw(work, clear, stop); });
}

// Sets a bar's range and position as a user's move would: its change handler runs, before
// the next step, each time the position actually changes. Signals stay blocked so that an
// exception from the handler reaches our caller instead of Qt.
void TForm1::layOutBar(QScrollBar *bar, int maximum, void (TForm1::*change)())
{
    const QSignalBlocker blocker(bar);
    int before = bar->value();
    bar->setMaximum(maximum);
    if (bar->value() != before)
        (this->*change)();
    before = bar->value();
    bar->setValue(maximum / 2);
    if (bar->value() != before)
        (this->*change)();
}

void TForm1::FormCreate()
{
    m_pointsAreSnapshot = false;
    if (!Processor)
        Processor = std::make_unique<T2DGraphProgesor>(0);
    Processor->AssignPoints(std::exchange(m_pointsAreCopy, false) ? Processor->Points : *Snapshot);
    m_pointsAreSnapshot = true;

    // The bars lie along the drawing area in the window's own units, but their ranges are
    // the surface's pixels: one step of a bar moves the origin by one pixel of the surface.
    const QSize area = Image1->surface().size();
    ScrollBar2->setGeometry(Image1->width(), Image1->y(), ScrollBar2->width(), Image1->height());
    layOutBar(ScrollBar2, area.height(), &TForm1::ScrollBar2Change);

    ScrollBar1->setGeometry(
        0, Image1->height() + ScrollBar1->height(), Image1->width(), ScrollBar1->height());
    layOutBar(ScrollBar1, area.width(), &TForm1::ScrollBar1Change);

    ComboBox2->setEditText(QString());
    refillPointList();
    ComboBox2->setCurrentIndex(0);

    Processor->OriginX = ScrollBar1->value();
    Processor->OriginY = ScrollBar2->value();
    redraw(true);
}

void TForm1::Button2Click()
{
    WatchedJob job(this, kResetText, m_jobSeams);
    // All the rebuild may change before its draws are done, to be put back on a cancel. The
    // figure is set aside rather than copied: the rebuild gives the engine a new one.
    TRealPix points = std::move(Processor->Points);
    TScreenPix screen = std::move(Processor->ScreenPoints);
    Processor->Points.clear();
    Processor->ScreenPoints.clear();
    const int32_t count = Processor->Count;
    const int32_t originX = Processor->OriginX;
    const int32_t originY = Processor->OriginY;
    const int bar1 = ScrollBar1->value(), bar1Max = ScrollBar1->maximum();
    const int bar2 = ScrollBar2->value(), bar2Max = ScrollBar2->maximum();
    const int listIndex = ComboBox2->currentIndex();
    const QString listText = ComboBox2->currentText();
    const TExtMatrix3 product = m_product;
    QImage picture = Image1->surface().copy();

    m_resetJob = &job;
    const auto done = qScopeGuard([this] { m_resetJob = nullptr; });
    RebuildStep step(*this);
    try {
        FormCreate();
    } catch (const TResetCancelled &) {
        step.dismiss();
        Processor->Points.swap(points);
        Processor->ScreenPoints.swap(screen);
        Processor->Count = count;
        Processor->OriginX = originX;
        Processor->OriginY = originY;
        {
            const QSignalBlocker block1(ScrollBar1);
            const QSignalBlocker block2(ScrollBar2);
            ScrollBar1->setMaximum(bar1Max);
            ScrollBar1->setValue(bar1);
            ScrollBar2->setMaximum(bar2Max);
            ScrollBar2->setValue(bar2);
        }
        ComboBox2->setCurrentIndex(listIndex);
        ComboBox2->setEditText(listText);
        m_product = product;
        showMatrices();
        Image1->surface().swap(picture);
        Image1->update();
    }
}

void TForm1::ScrollBar1Change()
{
    barMoved(ScrollBar1, TStepKind::OriginBar1);
}

void TForm1::ScrollBar2Change()
{
    barMoved(ScrollBar2, TStepKind::OriginBar2);
}

void TForm1::barMoved(QScrollBar *bar, TStepKind kind)
{
    const bool horizontal = kind == TStepKind::OriginBar1;
    int32_t x = Processor->OriginX;
    int32_t y = Processor->OriginY;
    (horizontal ? x : y) = bar->value();
    std::optional<WatchedJob> own;
    WatchedJob *job = jobFor(own, kRedrawText);
    if (!job) {
        Processor->OriginX = x;
        Processor->OriginY = y;
        recordStep(kind);
        redraw(CK->isChecked());
        return;
    }
    Drawn drawn;
    if (!drawFigure(*job, x, y, CK->isChecked(), drawn)) {
        if (m_resetJob)
            throw TResetCancelled();
        // The bar goes back to the origin it moved from.
        const QSignalBlocker block(bar);
        bar->setValue(horizontal ? Processor->OriginX : Processor->OriginY);
        return;
    }
    Processor->OriginX = x;
    Processor->OriginY = y;
    recordStep(kind);
    showDrawn(drawn);
}

std::optional<QString> TForm1::showOpenDialog()
{
    const std::optional<QString> path = AskFileName(OpenDialog1);
    if (path)
        RememberOpenedFile(OpenDialog1, *path);
    return path;
}

void TForm1::keepFigureForReset()
{
    // The engine's buffer becomes the snapshot, and FormCreate copies it back: one copy of the
    // figure, not two. Until then the engine counts no points; the list keeps the old snapshot
    // alive (m_listed) until the rebuild refills it.
    // A figure whose bits the window or its history already holds (the same file opened
    // again, a cancelled open) takes that buffer instead, so that they are held once.
    m_pointsAreSnapshot = false;
    TRealPix &figure = Processor->Points;
    const auto same = [&figure](const std::shared_ptr<const TRealPix> &kept) {
        return kept && kept->size() == figure.size()
            && SameBytesInRuns(kept->data(), figure.data(), figure.size());
    };
    const TWindowState *shown = m_history.current();
    if (!same(Snapshot)) {
        if (shown && same(shown->Snapshot))
            Snapshot = shown->Snapshot;
        else if (shown && same(shown->Points))
            Snapshot = shown->Points;
        else
            Snapshot = std::make_shared<const TRealPix>(std::move(figure));
    }
    // The load's copy has the snapshot's bits (the buffer kept instead has them too), so the
    // rebuild takes it as the engine's figure rather than copying the snapshot again.
    m_pointsAreCopy = !m_rebuildCopy.empty();
    Processor->Points = std::exchange(m_rebuildCopy, TRealPix());
    Processor->Count = 0;
}

void TForm1::refillPointList()
{
    m_pointList->refill(Snapshot.get());
    m_listed = Snapshot;
}

void TForm1::N2Click()
{
    openPath(AskOpenPath());
}

std::optional<TLoadOutcome> TForm1::loadFigure(const QString &path)
{
    const WaitCursor wait;
    const QFileInfo info(path);
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    // The figure is read beside the one shown, which must survive a cancel: a re-open's peak
    // memory holds both. The transforms' spare arrays are not part of it and go first.
    TRealPix().swap(m_sparePoints);
    TScreenPix().swap(m_spareScreen);
    T2DGraphProgesor read;
    // The rebuild's copy of the figure is made by the load too, by the reading threads as they
    // store each point, rather than in a pass of its own; without the memory for it, the
    // rebuild makes its own as before.
    TRealPix copy;
    const std::optional<TLoadOutcome> outcome = RunWatchedLoad(
        this, ShownFileName(path), static_cast<std::uint64_t>(std::max<qint64>(0, info.size())),
        [&read, &file, &copy](TLoadWatch &watch) { return read.LoadFromFile(file, watch, &copy); },
        m_loadSeams);
    if (outcome) {
        Processor->Points = std::move(read.Points);
        Processor->ScreenPoints = std::move(read.ScreenPoints);
        Processor->Count = read.Count;
        m_rebuildCopy = std::move(copy);
    }
    return outcome;
}

void TForm1::openPath(const std::optional<QString> &path)
{
    std::optional<TLoadOutcome> outcome;
    if (path) {
        outcome = loadFigure(*path);
        if (!outcome)
            return;
    }
    // Told once the rebuild has drawn the figure as read and the wait cursor is gone; also
    // when the rebuild fails, before its error, since the load's word explains the figure.
    QString warning;
    try {
        // The step is recorded as the scope ends, before any box is shown.
        const RebuildStep step(*this);
        const WaitCursor wait;
        if (path) {
            m_openedPath = *path;
            warning = LoadMessage(*outcome, ShownFileName(*path));
        }
        keepFigureForReset();
        FormCreate();
    } catch (...) {
        if (!warning.isEmpty())
            m_guard.warn(warning);
        throw;
    }
    if (!warning.isEmpty())
        m_guard.warn(warning);
}

void TForm1::Button1Click()
{
    m_history.breakRun();
    const double a = fieldValue(Edit1);
    const double b = fieldValue(Edit2);
    transformFigure([a, b](T2DGraphProgesor &work) { work.Translate(a, b, 0, 0); });
}

void TForm1::Button7Click()
{
    m_history.breakRun();
    const double m1 = fieldValue(Edit3);
    const double m2 = fieldValue(Edit4);
    transformFigure([m1, m2](T2DGraphProgesor &work) { work.Scale(m1, m2, 0, 0); });
}

void TForm1::Button8Click()
{
    m_history.breakRun();
    const double f = fieldValue(Edit9);
    transformFigure([f](T2DGraphProgesor &work) { work.Rotate(f, 0, 0); });
}

void TForm1::Otr()
{
    m_history.breakRun();
    const int kind = ComboBox1->currentIndex();
    transformFigure([kind](T2DGraphProgesor &work) { work.Reflect(kind, 0, 0); });
}

void TForm1::transformFigure(const std::function<void(T2DGraphProgesor &)> &apply)
{
    WatchedJob job(this, kTransformText, m_jobSeams);
    const bool clear = CK->isChecked();
    // The figure is transformed out of place, into the spare arrays, so that a cancel finds it
    // as it was; the work counts no points until then, so apply only sets its matrix.
    T2DGraphProgesor work;
    work.Points.swap(m_sparePoints);
    work.ScreenPoints.swap(m_spareScreen);
    auto keepSpare = qScopeGuard([&] {
        m_sparePoints.swap(work.Points);
        m_spareScreen.swap(work.ScreenPoints);
    });
    work.OriginX = Processor->OriginX;
    work.OriginY = Processor->OriginY;
    work.Matrix = Processor->Matrix;
    Drawn drawn { Image1->surface().copy(), {} };
    std::atomic<bool> stop { false };
    bool done = false;
    try {
        done = job.run(stop, [&] {
            apply(work);
            drawn.transform(work, Processor->Points, Processor->Count, clear, stop);
        });
    } catch (...) {
        // A transform that overflows changes no point, only the latest matrix.
        Processor->Matrix = work.Matrix;
        throw;
    }
    if (!done)
        return;
    Processor->Points.swap(work.Points);
    Processor->ScreenPoints.swap(work.ScreenPoints);
    Processor->Count = work.Count;
    Processor->Matrix = work.Matrix;
    transformed();
    showDrawn(drawn);
}

TForm1::RebuildStep::RebuildStep(TForm1 &form)
    : m_form(form)
{
    form.m_history.breakRun();
    ++form.m_rebuildSteps;
    // Opening and the reset start the product again, also when the open is cancelled.
    form.m_product = ExtIdentityMatrix();
}

TForm1::RebuildStep::~RebuildStep()
{
    if (--m_form.m_rebuildSteps == 0 && m_record)
        m_form.recordStep(TStepKind::Rebuild);
}

void TForm1::recordStep(TStepKind kind) noexcept
{
    if (!Processor)
        return;
    showMatrices();
    if (m_rebuildSteps > 0)
        return;
    const bool pointsAreSnapshot = kind == TStepKind::Rebuild && m_pointsAreSnapshot;
    m_pointsAreSnapshot = false;
    try {
        m_history.record(kind, Processor->Points, Snapshot, Processor->Matrix, m_product,
            Processor->OriginX, Processor->OriginY, ScrollBar1->value(), ScrollBar2->value(),
            pointsAreSnapshot);
    } catch (...) {
        // The history has emptied itself; the command itself has done its work.
    }
}

void TForm1::transformed()
{
    m_product = MultiplyMatrix(m_product, Processor->Matrix);
    recordStep(TStepKind::Figure);
}

void TForm1::Undo()
{
    stepHistory(true);
}

void TForm1::Redo()
{
    stepHistory(false);
}

void TForm1::stepHistory(bool back)
{
    const TWindowState *from = m_history.current();
    const TWindowState *to = back ? m_history.undo() : m_history.redo();
    if (!to)
        return;
    // Until the state is in place, a failure or a cancel puts nothing back.
    auto stay = qScopeGuard([&] { back ? m_history.redo() : m_history.undo(); });
    WatchedJob job(this, back ? kUndoText : kRedoText, m_jobSeams);
    const bool clear = CK->isChecked();
    // Every copy first, in the job, so that a failed one or a cancel leaves the window as it
    // was. A figure whose buffer is the one shown now is already in place, and is lent; so are
    // the screen points when they have the figure's size. The snapshot is the state's own,
    // shared.
    const std::size_t n = to->Points->size();
    const bool newPoints = !from || to->Points != from->Points;
    const bool lendScreen = Processor->ScreenPoints.size() == n;
    T2DGraphProgesor work;
    if (!newPoints)
        work.Points.swap(Processor->Points);
    if (lendScreen)
        work.ScreenPoints.swap(Processor->ScreenPoints);
    auto giveBack = qScopeGuard([&] {
        if (!newPoints)
            Processor->Points.swap(work.Points);
        if (lendScreen)
            Processor->ScreenPoints.swap(work.ScreenPoints);
    });
    work.Count = static_cast<int32_t>(n);
    work.OriginX = to->OriginX;
    work.OriginY = to->OriginY;
    Drawn drawn { Image1->surface().copy(), {} };
    std::atomic<bool> stop { false };
    const bool done = job.run(stop, [&] {
        if (newPoints)
            work.AssignPoints(*to->Points); // over threads, with screen points to match
        else if (!lendScreen)
            work.ScreenPoints.resize(n);
        drawn.draw(work, clear, stop);
    });
    if (!done)
        return;
    giveBack.dismiss();
    stay.dismiss();
    restore(*to, work);
    showDrawn(drawn);
}

void TForm1::restore(const TWindowState &to, T2DGraphProgesor &work)
{
    Processor->Points.swap(work.Points);
    Processor->ScreenPoints.swap(work.ScreenPoints);
    Processor->Count = work.Count;
    Processor->Matrix = to.Matrix;
    Processor->OriginX = to.OriginX;
    Processor->OriginY = to.OriginY;
    {
        const QSignalBlocker block1(ScrollBar1);
        const QSignalBlocker block2(ScrollBar2);
        ScrollBar1->setValue(to.Bar1);
        ScrollBar2->setValue(to.Bar2);
    }
    Snapshot = to.Snapshot;
    ComboBox2->setEditText(QString());
    refillPointList();
    ComboBox2->setCurrentIndex(0);
    m_product = to.Product;
    showMatrices();
}

void TForm1::showMatrices()
{
    m_matrixWindow->showMatrices(Processor ? Processor->Matrix : TMatrix3 {}, m_product);
}

void TForm1::updateEditActions()
{
    UndoAction->setEnabled(m_history.canUndo());
    RedoAction->setEnabled(m_history.canRedo());
}

namespace {

std::filesystem::path LocalPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

void TForm1::connectFileCommands()
{
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SetUpFileDialog(SaveDialog1, TFileDialog::Save, OpenDialog1->directory().path());
    ExportDialog1 = new QFileDialog(this);
    ExportDialog1->setObjectName(QStringLiteral("ExportDialog1"));
    SetUpFileDialog(ExportDialog1, TFileDialog::Export, OpenDialog1->directory().path());
    AskSavePath = [this] { return showSaveDialog(); };
    AskExportPath = [this] { return showExportDialog(); };

    connect(N4, &QAction::triggered, this, [this] { m_guard.run([this] { N4Click(); }); });
    connect(N5, &QAction::triggered, this, [this] { m_guard.run([this] { N5Click(); }); });
}

std::optional<QString> TForm1::showSaveDialog()
{
    ProposeSavePath(SaveDialog1, m_openedPath);
    return AskFileName(SaveDialog1);
}

std::optional<QString> TForm1::showExportDialog()
{
    ProposeExportPath(ExportDialog1, m_openedPath);
    return AskFileName(ExportDialog1);
}

void TForm1::N4Click()
{
    const std::optional<QString> path = AskSavePath();
    if (!path)
        return;
    const WaitCursor wait;
    SavePointFile(LocalPath(*path), Processor->Points);
}

void TForm1::N5Click()
{
    const std::optional<QString> path = AskExportPath();
    if (!path)
        return;
    const WaitCursor wait;
    SavePicture(LocalPath(PicturePath(*path)), Image1->surface());
}
