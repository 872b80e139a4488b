#pragma once

#include <QString>

#include <optional>

class QFileDialog;

// The two save dialogs, Qt's own like the open dialog: one for the figure as a point file, one
// for the picture. Each asks before replacing a file that exists.

void SetUpSaveDialog(QFileDialog *dialog, const QString &folder);
// The default suffix follows the chosen filter, so that a bare name becomes a file of the kind
// the filter shows; «Все файлы (*)» keeps PNG.
void SetUpExportDialog(QFileDialog *dialog, const QString &folder);

// The figure goes back, by default, to the file it came from.
void ProposeSavePath(QFileDialog *dialog, const QString &openedPath);
// The picture is proposed beside that file, under its name, with the format's suffix.
void ProposeExportPath(QFileDialog *dialog, const QString &openedPath);

// Runs the dialog; the confirmed path, or nothing after a cancel.
std::optional<QString> AskFileName(QFileDialog *dialog);

// A picture's name without a suffix is a PNG file's name.
QString PicturePath(const QString &path);
