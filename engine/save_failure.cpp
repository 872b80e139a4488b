/*
 * Sorts what stops a save into reasons: SaveObstacle checks the target beforehand, DeviceFailure
 * reads the errno of a failed call, and ESaveError carries the record as an exception.
 */
#include "save_failure.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <utility>

#include <unistd.h>

// The base is initialised before Failure, so the path is read before the move.
ESaveError::ESaveError(TSaveFailure failure)
    : std::runtime_error("cannot write " + failure.Path.string())
    , Failure(std::move(failure))
{ }

std::optional<TSaveReason> SaveObstacle(const QString &name)
{
    const QFileInfo target(name);
    if (target.isDir())
        return TSaveReason::Folder;
    // A name that does not exist yet passes, whatever its folder allows.
    if (target.exists() && ::access(QFile::encodeName(name).constData(), W_OK) != 0)
        return TSaveReason::ReadOnly;
    return std::nullopt;
}

TSaveFailure DeviceFailure(int error, const QFileDevice &file)
{
    // Only an errno of 0 is replaced: EACCES with a ResourceError still gives NoPermission, not
    // DiskFull.
    if (error == 0 && file.error() == QFileDevice::ResourceError)
        error = ENOSPC;
    TSaveFailure failure;
    switch (error) {
    case EACCES:
    case EPERM:
        failure.Reason = TSaveReason::NoPermission;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        failure.Reason = TSaveReason::DiskFull;
        break;
    case EISDIR:
        failure.Reason = TSaveReason::Folder;
        break;
    case EROFS:
        failure.Reason = TSaveReason::ReadOnly;
        break;
    case 0:
        failure.Reason = TSaveReason::Described;
        failure.Details = file.errorString().toStdString();
        break;
    default:
        failure.Reason = TSaveReason::System;
        failure.Error = error;
        break;
    }
    return failure;
}
