#include "form1.h"

#include "file_dialogs.h"
#include "form1_commands.h"
#include "image_view.h"
#include "messages.h"
#include "picture_file.h"
#include "point_file_writer.h"
#include "vector_picture.h"
#include "watched_job.h"

#include <QAction>
#include <QFileDialog>

#include <cstdint>
#include <filesystem>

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

    // Neither changes the figure or the view: a run of moves goes on.
    connect(N4, &QAction::triggered, this, command(&TForm1::N4Click, Run::Keeps));
    connect(N5, &QAction::triggered, this, command(&TForm1::N5Click, Run::Keeps));
}

std::optional<QString> TForm1::showSaveDialog()
{
    ProposeSavePath(SaveDialog1, m_doc->state().OpenedPath);
    return AskFileName(SaveDialog1);
}

std::optional<QString> TForm1::showExportDialog()
{
    ProposeExportPath(ExportDialog1, m_doc->state().OpenedPath);
    return AskFileName(ExportDialog1);
}

// The window goes on painting while the file is written, and a cancel leaves the old file as it
// was: the writers give up before the temporary replaces it.
void TForm1::runSave(
    const QString &label, std::uint64_t total, const std::function<bool(TSaveWatch &)> &save)
{
    const WaitCursor wait;
    TSaveWatch watch;
    WatchedJob job(this, label, m_jobSeams);
    std::function<int()> progress;
    if (total > 0)
        progress
            = [&] { return TJob::BarValue(watch.Done.load(std::memory_order_relaxed), total); };
    job.run(
        watch.Cancel, [&] { save(watch); }, progress);
}

void TForm1::N4Click()
{
    const std::optional<QString> path = AskSavePath();
    if (!path)
        return;
    // Shared, never changed while the job runs: input waits for its end.
    const TRealPix figure = m_doc->state().Points;
    runSave(QStringLiteral("Сохранение файла «%1»…").arg(ShownFileName(*path)), figure.size(),
        [&](TSaveWatch &watch) { return SavePointFile(LocalPath(*path), figure, &watch); });
}

void TForm1::N5Click()
{
    const std::optional<QString> path = AskExportPath();
    if (!path)
        return;
    const std::filesystem::path file = LocalPath(PicturePath(*path));
    const QImage picture = Image1->surface();
    // Read, never changed, on the job's thread: input waits for its end.
    const T2DGraphProgesor &view = m_doc->engine();
    runSave(QStringLiteral("Экспорт рисунка «%1»…").arg(ShownFileName(PicturePath(*path))),
        IsVectorPicture(file) ? view.Points.size() : 0,
        [&](TSaveWatch &watch) { return SaveViewPicture(file, view, picture, &watch); });
}
