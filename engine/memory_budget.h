#pragma once

#include <cstdint>

// Bytes this process can be given now. A request above it is refused up front: on Linux a
// large allocation usually "succeeds" and the process is killed later, when the pages are
// first touched, so std::bad_alloc alone does not protect a figure being sized.
//
// The least of: the kernel's MemAvailable estimate; the room left under the memory limit of
// the process's cgroup and of every cgroup above it (v2, or v1's memory controller); the room
// left under RLIMIT_AS. UINT64_MAX when none of them can be read.
std::uint64_t AvailableMemory();

// The part of available a figure may take: the system keeps the larger of an eighth of it and
// 1 GiB, for the page cache and the other programs that MemAvailable counts as free. UINT64_MAX
// (nothing known) stays UINT64_MAX.
std::uint64_t UsableForFigure(std::uint64_t available);
// Of AvailableMemory() now.
std::uint64_t UsableForFigure();

// What a loaded figure costs a point in the program that holds it, which the load compares with
// UsableForFigure: the engine's own world and screen points (24 bytes) unless the program says
// it keeps more beside them.
std::uint64_t FigureBytesPerPoint();
void SetFigureBytesPerPoint(std::uint64_t bytes);
