#pragma once

#include "graph_processor.h"
#include "matrix.h"

#include <QString>

#include <cstdint>

// What part of the plane the drawing area shows: 2^ScalePower surface pixels a world unit, the
// world origin at a surface pixel, and the grid. The origin bars show it; how far they reach is
// the area's pixels, grown to hold an origin moved off the area, and kept while a bar moves.
struct TView
{
    int32_t ScalePower = 0;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t MinX = 0;
    int32_t MaxX = 0;
    int32_t MinY = 0;
    int32_t MaxY = 0;
    bool Grid = false;
    friend bool operator==(const TView &, const TView &) = default;
};

// Everything a command may change but the picture: the figure, the matrices, the view, what
// «Сброс» brings back, the point list's place and the file opened. The figures are shared
// values, so a state costs no copy of them; the history keeps whole ones, and a command makes
// the next one, which becomes the document's only once it is drawn.
struct TWindowState
{
    TRealPix Points; // the figure as it stands
    TRealPix Snapshot; // what «Сброс» brings back, and the point list shows
    TMatrix3 Matrix {}; // the latest transform's
    TExtMatrix3 Product {}; // every transform since the figure was opened or reset
    bool Transformed = false; // a transform since the figure was opened or reset
    TView View;
    int ListRow = 0; // the point list's row chosen
    QString OpenedPath; // the file the open command last read, or empty
};
