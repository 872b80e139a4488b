#pragma once

#include "save_watch.h"

#include <QSize>

#include <filesystem>

class QImage;
class T2DGraphProgesor;

// The view as a vector picture, at the surface's size: the background, the grid when shown, the
// axes and the figure as one polyline, as the surface would show them drawn afresh.
//
// SVG: the polyline's points are the figure's world points in their shortest exact digits
// (FloatToExactChars), placed on the surface by one transform of their group (the scale, the y
// axis turned down, the origin), so that the file keeps the figure exactly. PDF: one page of the
// surface's size, a pixel a point, through QPdfWriter.
//
// All or nothing (TAtomicWrite). Throws ESaveError with the reason, or EInvalidOp for a point that
// is not finite, before anything replaces the target. With a watch, the figure's points written
// are counted there, and a cancel seen before the file is complete returns false, the old file as
// it was.
bool SaveSvgPicture(const std::filesystem::path &path, const T2DGraphProgesor &view, QSize size,
    TSaveWatch *watch = nullptr);
bool SavePdfPicture(const std::filesystem::path &path, const T2DGraphProgesor &view, QSize size,
    TSaveWatch *watch = nullptr);

// The export: a name ending in .svg or .pdf (case aside) gets the vector picture of view, any
// other the surface's pixels (SavePicture).
bool IsVectorPicture(const std::filesystem::path &path);
bool SaveViewPicture(const std::filesystem::path &path, const T2DGraphProgesor &view,
    const QImage &surface, TSaveWatch *watch = nullptr);
