#pragma once

#include <QString>

class QFileDialog;

// The open dialog's settings: point files first, any file by a typed name, the folder it
// starts in and the one it goes back to.

// Where the package puts the example figures, beside the installed executable in
// applicationDir: <prefix>/bin -> <prefix>/share/affine2d/examples.
QString ExamplesFolder(const QString &applicationDir);

// The folder the dialog starts in: the examples when they are installed there, else the
// current folder.
QString StartFolder(const QString &applicationDir);

void SetUpOpenDialog(QFileDialog *dialog, const QString &applicationDir);

// The dialog goes back to the folder of the file last opened, by whatever way it came, as
// long as that folder exists.
void RememberOpenedFile(QFileDialog *dialog, const QString &path);
