/*
 * Prepares a QFileDialog for saving points or a picture, proposes a name, and runs it. A set-up
 * function comes first, then the matching proposal, then AskFileName(): ProposeExportPath() reads
 * the default suffix that SetUpExportDialog() sets. PicturePath() works on the path alone, apart
 * from any dialog.
 */
#include "save_dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

struct PictureFilter
{
    const char *filter;
    const char *suffix;
};

// The first entry also gives the suffix in effect before a filter is chosen.
const PictureFilter pictureFilters[] = {
    { "Рисунок PNG (*.png)", "png" },
    { "Рисунок BMP (*.bmp)", "bmp" },
    { "Рисунок JPEG (*.jpg *.jpeg)", "jpg" },
    { "Все файлы (*)", "png" },
};

void SetUpSaving(QFileDialog *dialog, const QString &folder)
{
    // Set before the other properties, as Qt asks for this option.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setSizeGripEnabled(true);
    dialog->setDirectory(folder);
}

} // namespace

void SetUpSaveDialog(QFileDialog *dialog, const QString &folder)
{
    SetUpSaving(dialog, folder);
    dialog->setNameFilters(
        { QStringLiteral("Файлы точек (*.txt)"), QStringLiteral("Все файлы (*)") });
    dialog->setDefaultSuffix(QStringLiteral("txt"));
}

void SetUpExportDialog(QFileDialog *dialog, const QString &folder)
{
    SetUpSaving(dialog, folder);
    QStringList filters;
    for (const PictureFilter &f : pictureFilters)
        filters << QString::fromUtf8(f.filter);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(QString::fromLatin1(pictureFilters[0].suffix));
    // The filter is matched by its whole text, so both sides are made from the same table. The
    // dialog is also the connection's context, which ends with it.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString &chosen) {
        for (const PictureFilter &f : pictureFilters) {
            if (chosen == QString::fromUtf8(f.filter))
                dialog->setDefaultSuffix(QString::fromLatin1(f.suffix));
        }
    });
}

void ProposeSavePath(QFileDialog *dialog, const QString &openedPath)
{
    if (!openedPath.isEmpty())
        dialog->selectFile(QFileInfo(openedPath).absoluteFilePath());
}

void ProposeExportPath(QFileDialog *dialog, const QString &openedPath)
{
    if (openedPath.isEmpty())
        return;
    const QFileInfo opened(openedPath);
    // Only the last suffix is replaced: a.b.txt is proposed as a.b.png while the default suffix is
    // png.
    dialog->selectFile(
        opened.absoluteDir().filePath(opened.completeBaseName() + '.' + dialog->defaultSuffix()));
}

std::optional<QString> AskFileName(QFileDialog *dialog)
{
    const int answer = dialog->exec();
    // A name typed and confirmed quickly can leave the name completer's list on screen after the
    // dialog has gone.
    for (QCompleter *completer : dialog->findChildren<QCompleter *>()) {
        if (QAbstractItemView *list = completer->popup())
            list->hide();
    }
    if (answer != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Accepted without a file is treated as a cancel, so first() is not called on an empty list.
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

QString PicturePath(const QString &path)
{
    // A name ending in a dot has an empty suffix too: "fig" and "fig." both become "fig.png".
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path
        + (path.endsWith(QLatin1Char('.')) ? QStringLiteral("png") : QStringLiteral(".png"));
}
