#pragma once

#include "graph_processor.h"

#include <string_view>

// What loading a point file holding bytes must leave, with decimal separator d, from the file
// format's rules alone: lines split at LF with every CR dropped, the header, then the point
// lines until the first that does not convert.
TRealPix RefLoad(std::string_view bytes, char d);
