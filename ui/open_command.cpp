#include "form1.h"

#include "file_dialogs.h"
#include "form1_commands.h"
#include "image_view.h"
#include "messages.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <iterator>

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

void TForm1::N2Click()
{
    openPath(AskOpenPath());
}

std::optional<QString> TForm1::showOpenDialog()
{
    const std::optional<QString> path = AskFileName(OpenDialog1);
    if (path)
        RememberOpenedFile(OpenDialog1, *path);
    return path;
}

void TForm1::openFile(const QString &path)
{
    RememberOpenedFile(OpenDialog1, path);
    m_guard.run([this, &path] { openPath(path); });
}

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

std::optional<TLoadOutcome> TForm1::loadFigure(
    const QString &path, T2DGraphProgesor &read, WatchedJob &job)
{
    const WaitCursor wait;
    const QFileInfo info(path);
    const std::filesystem::path file = LocalPath(path);
    // The figure is read beside the one shown, which must survive a cancel: a re-open's peak
    // memory holds both. The load keeps the arrays held for the next transform only where they
    // have its figure's sizes (the same file again: pages touched already), and frees the rest
    // before it sizes its own. Those no figure of this file is likely to fill go here, before
    // the job, which a small file must end at once: a point line takes 4 bytes at least.
    const auto fileBytes = static_cast<std::uint64_t>(std::max<qint64>(0, info.size()));
    FigureBlocks::KeepAtMost(static_cast<std::size_t>(
        std::min<std::uint64_t>(fileBytes, SIZE_MAX / 8) / 4 * sizeof(TRealPoint) + 4096));
    return RunWatchedLoad(
        job, fileBytes,
        [&read, &file](TLoadWatch &watch) { return read.LoadAndProject(file, watch); },
        m_loadSeams);
}

void TForm1::keepFigureForReset(TRealPix figure)
{
    const TWindowState *shown = m_history.current();
    const TRealPix none;
    const TRealPix *kept[]
        = { &Snapshot, shown ? &shown->Snapshot : &none, shown ? &shown->Points : &none };
    // A buffer held already wins without a look at the points; each other one is compared once.
    for (const TRealPix *k : kept) {
        if (k->SharesWith(figure)) {
            Snapshot = *k;
            return;
        }
    }
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        const bool seen = std::any_of(
            kept, kept + i, [&](const TRealPix *before) { return before->SharesWith(*kept[i]); });
        if (!seen && HoldSameBits(*kept[i], figure)) {
            Snapshot = *kept[i];
            return;
        }
    }
    Snapshot = std::move(figure);
}

void TForm1::openPath(const std::optional<QString> &path)
{
    // One job from the read to the figure drawn: one dialog, and «Отмена» during the draw leaves
    // the figure shown before the open.
    WatchedJob job(this, path ? ReadingLabel(ShownFileName(*path)) : kRedrawText, m_loadSeams);
    // Read at the origin and scale the rebuild gives the figure, so that its screen points come
    // projected with it, on the reading threads.
    T2DGraphProgesor read;
    const QSize area = Image1->surface().size();
    read.OriginX = CentreOfBar(area.width());
    read.OriginY = CentreOfBar(area.height());
    read.ScalePower = Processor ? Processor->ScalePower : 0;
    std::optional<TLoadOutcome> outcome;
    if (path) {
        outcome = loadFigure(*path, read, job);
        if (!outcome)
            return;
        job.setLabel(kRedrawText);
    }
    // Told once the rebuild has drawn the figure as read and the wait cursor is gone; also
    // when the rebuild fails, before its error, since the load's word explains the figure.
    QString warning;
    bool drawn = false;
    try {
        // The step is recorded as the rebuild ends, before any box is shown.
        drawn = rebuildUnder(job, [&] {
            const WaitCursor wait;
            if (path) {
                m_openedPath = *path;
                warning = LoadMessage(*outcome, ShownFileName(*path));
                // The load's screen points have the figure's size: the rebuild needs no new
                // ones. The shown ones go back with the state on a cancel.
                Processor->ScreenPoints.swap(read.ScreenPoints);
                Processor->Projected = read.Projected;
                keepFigureForReset(std::move(read.Points));
                // The snapshot holds the points read, bit for bit, if not their buffer: their
                // projection is its own.
                if (Processor->Projected.Figure != 0)
                    Processor->Projected.Figure = Snapshot.Stamp();
            } else {
                keepFigureForReset(Processor->Points);
            }
            FormCreate();
        });
    } catch (...) {
        if (!warning.isEmpty())
            m_guard.warn(warning);
        throw;
    }
    if (drawn && !warning.isEmpty())
        m_guard.warn(warning);
}
