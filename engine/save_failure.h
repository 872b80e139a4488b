#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

class QFileDevice;
class QString;

// Why a file the program writes did not replace the one named. Decided where the write fails;
// the window puts it into words. The file that was there, if any, is as it was.
enum class TSavedFile { Figure, Picture };

enum class TSaveReason {
    Folder, // the name is a folder's
    ReadOnly, // the file, or the file system it is on, may not be written
    NoPermission, // no right to write there (a temporary beside the file included)
    DiskFull, // no space left, a quota or the size limit of a file
    TooManyPoints, // more points than a header may count
    NoFormat, // a picture's name has no suffix
    UnknownFormat, // no image writer takes the suffix; Details is the suffix as given
    System, // another failure of the system; Error is its errno
    Described, // a failure only Qt can tell; Details is Qt's text
};

struct TSaveFailure
{
    TSavedFile File = TSavedFile::Figure;
    TSaveReason Reason = TSaveReason::System;
    std::filesystem::path Path; // the target, as the caller named it
    int Error = 0;
    std::string Details;
};

// A save or an export that did not happen. what() is for a developer; the window words the
// failure itself.
class ESaveError : public std::runtime_error
{
public:
    explicit ESaveError(TSaveFailure failure);
    const TSaveFailure Failure;
};

// What stands in the way before anything is written: a folder of that name, or an existing file
// that may not be written (QSaveFile would refuse it, and say so only in English).
std::optional<TSaveReason> SaveObstacle(const QString &name);

// Why the call on file failed, from the errno read straight after it: the reason, with Error or
// Details where it has them; File and Path are the caller's to fill. Qt's ResourceError is its
// own word for a full disk, and Qt's text is the last resort.
TSaveFailure DeviceFailure(int error, const QFileDevice &file);
