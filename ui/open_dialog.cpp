/*
 * Sets up the open dialog and chooses its folder, first from what is installed, later from the
 * file last opened.
 */
#include "open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString ExamplesFolder(const QString &applicationDir)
{
    // Worked out as text alone, whether or not the folder exists: /usr/bin gives
    // /usr/share/affine2d/examples.
    return QDir::cleanPath(applicationDir + QStringLiteral("/../share/affine2d/examples"));
}

QString StartFolder(const QString &applicationDir)
{
    const QString examples = ExamplesFolder(applicationDir);
    return QFileInfo(examples).isDir() ? examples : QDir::currentPath();
}

void SetUpOpenDialog(QFileDialog *dialog, const QString &applicationDir)
{
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // AnyFile: a typed name opens whatever it names, existing or not.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    dialog->setNameFilters(
        { QStringLiteral("Файлы точек (*.txt)"), QStringLiteral("Все файлы (*)") });
    dialog->setDirectory(StartFolder(applicationDir));
}

void RememberOpenedFile(QFileDialog *dialog, const QString &path)
{
    // A relative path is taken from the current folder.
    const QDir folder = QFileInfo(path).absoluteDir();
    // A folder that is gone, or is already the dialog's, leaves the dialog as it is.
    if (folder.exists() && folder != dialog->directory())
        dialog->setDirectory(folder);
}
