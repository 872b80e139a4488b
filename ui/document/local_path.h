#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

// A path a dialog answered (or the command line, or a drop gave) as the engine opens it: in the
// local 8-bit encoding of file names.
inline std::filesystem::path LocalPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
