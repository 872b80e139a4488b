#pragma once

#include "graph_processor.h"
#include "matrix.h"

#include <cstdint>

// Everything a command may change in the window but the picture and the point list's selection:
// the figure, the matrices, the view (the origin, its bars and the scale), and what «Сброс»
// brings back. The figures
// are shared values, so a state costs no copy of them; TForm1::captureState and restoreState
// take and put back a whole one.
struct TWindowState
{
    TRealPix Points; // the engine's figure; Count is its length
    TRealPix Snapshot; // what «Сброс» brings back
    TMatrix3 Matrix {};
    TExtMatrix3 Product {};
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t ScalePower = 0;
    int Bar1 = 0;
    int Bar2 = 0;
    int Bar1Min = 0;
    int Bar2Min = 0;
    int Bar1Max = 0;
    int Bar2Max = 0;
    bool Transformed = false; // a transform since the figure was opened or reset
};
