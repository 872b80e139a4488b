#pragma once

#include "local_path.h"

#include <QString>

#include <filesystem>
#include <optional>

class QFileDialog;

// The open, save and export dialogs: Qt's own, not the desktop's, each set up from one row of
// file_dialogs.cpp's table. A save or an export asks before replacing a file that exists.
enum class TFileDialog { Open, Save, Export };

// Any name typed is taken (an open takes one that does not exist); a path typed is the answer, or
// the folder entered, however soon after the dialog shows it is typed. The default suffix follows
// the chosen filter, so that a bare name becomes a file of the kind the filter shows; the
// picture's «Все файлы (*)» keeps PNG.
void SetUpFileDialog(QFileDialog *dialog, TFileDialog kind, const QString &folder);

// Where the package puts the example figures, beside the installed executable in
// applicationDir: <prefix>/bin -> <prefix>/share/affine2d/examples.
QString ExamplesFolder(const QString &applicationDir);

// The folder the open dialog starts in: the examples when they are installed there, else the
// current folder.
QString StartFolder(const QString &applicationDir);

// The open dialog goes back to the folder of the file last opened, by whatever way it came, as
// long as that folder exists.
void RememberOpenedFile(QFileDialog *dialog, const QString &path);

// The figure goes back, by default, to the file it came from.
void ProposeSavePath(QFileDialog *dialog, const QString &openedPath);
// The picture is proposed beside that file, under its name, with the format's suffix.
void ProposeExportPath(QFileDialog *dialog, const QString &openedPath);

// Runs the dialog; the confirmed path, or nothing after a cancel.
std::optional<QString> AskFileName(QFileDialog *dialog);

// A picture's name without a suffix is a PNG file's name.
QString PicturePath(const QString &path);
