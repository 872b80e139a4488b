#pragma once

#include "save_watch.h"

#include <filesystem>

class QImage;

// Writing a picture to an image file, pixel for pixel, in the format its name's suffix names
// (case aside) among those Qt's image writer can write: png, bmp, jpg, ppm...
//
// All or nothing, like a point file (TAtomicWrite). Throws ESaveError with the reason; a suffix no
// writer takes is one, since writing another format under that name would mislead whoever opens
// it. With a watch, a cancel seen before the file is complete returns false, the old file as it
// was.
bool SavePicture(
    const std::filesystem::path &path, const QImage &picture, TSaveWatch *watch = nullptr);
