#pragma once

#include <string>

class QFileDevice;
class QString;

// Why a file the program writes could not replace the one named: the same words for a point
// file and a picture.

// What stands in the way before anything is written: a folder of that name, or an existing file
// that may not be written (QSaveFile would refuse it, and say so only in English). Empty when
// nothing does.
std::string SaveObstacle(const QString &name);

// The reason from the errno of the call on file that failed, read straight after it; Qt's
// ResourceError is its own word for a full disk, and Qt's text is the last resort.
std::string SaveFailureReason(int error, const QFileDevice &file);
