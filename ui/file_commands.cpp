#include "form1.h"

#include "file_dialogs.h"
#include "form1_commands.h"
#include "image_view.h"
#include "picture_file.h"
#include "point_file_writer.h"
#include "vector_picture.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>

#include <filesystem>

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
    SaveViewPicture(LocalPath(PicturePath(*path)), *Processor, Image1->surface());
}
