#include "save_failure.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>

#include <unistd.h>

std::string SaveObstacle(const QString &name)
{
    const QFileInfo target(name);
    if (target.isDir())
        return "это папка";
    if (target.exists() && ::access(QFile::encodeName(name).constData(), W_OK) != 0)
        return "файл только для чтения";
    return {};
}

std::string SaveFailureReason(int error, const QFileDevice &file)
{
    if (error == 0 && file.error() == QFileDevice::ResourceError)
        error = ENOSPC;
    switch (error) {
    case EACCES:
    case EPERM:
        return "нет прав на запись";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "диск переполнен";
    case EISDIR:
        return "это папка";
    case EROFS:
        return "файл только для чтения";
    case 0:
        return file.errorString().toStdString();
    default:
        return std::strerror(error);
    }
}
