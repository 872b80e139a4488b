#pragma once

// The engine's figure and its operations. Where each member is defined:
//   graph_processor.cpp  AssignPoints, Project, the T2DGraphProgesor constructor,
//                        Draw, DrawProjected, ApplyMatrixAndDraw
//   point_file.cpp       LoadFromFile (its line reading: point_reader.cpp, point_read_threads.cpp)
//   transforms.cpp       Translate, Reflect, Scale, Rotate, TransformPoint, ApplyMatrix,
//                        ApplyMatrixFrom, Apply
// and raster.h's DrawSegment and DrawPolyline, which Draw calls: raster_walk.cpp, raster_parts.cpp.

#include "figure_arrays.h"
#include "load_outcome.h"
#include "matrix.h"
#include "view_grid.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class TPolylineParts;
struct TScreenMapping; // screen_rounding.h

// A load watched from another thread: the bytes of the file it has read, and a request to stop
// that the load checks every few thousand lines and between slices of its arrays.
struct TLoadWatch
{
    std::atomic<std::uint64_t> Bytes { 0 };
    std::atomic<bool> Cancel { false };
    // Called on the loading threads at each check; tests hold a load at a chosen point with it. It
    // must not throw.
    std::function<void(const TLoadWatch &)> Reported;

    // Counts bytes more as read; whether the load goes on.
    bool Report(std::uint64_t bytes)
    {
        Bytes.fetch_add(bytes, std::memory_order_relaxed);
        if (Reported)
            Reported(*this);
        return !Cancelled();
    }
    bool Cancelled() const { return Cancel.load(std::memory_order_relaxed); }
};

// What the screen points are known to hold: the projection, at the origin and scale given, of
// the points that had the stamp Figure (TRealPix::Stamp), every coordinate rounded, in the array
// at Screen of Size points. A draw walks them without projecting again while all of it still
// stands; a change of the figure, the origin, the scale or the array ends it. Whoever moves an
// engine's screen points into another moves this with them.
struct TProjectionStamp
{
    std::uint64_t Figure = 0; // 0: nothing known
    const TScreenPoint *Screen = nullptr;
    std::size_t Size = 0;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t ScalePower = 0;
};

// A figure as drawn: its points, their screen points and what those are known to hold. The
// load and a transform hand it over whole, so that the three never part.
struct TShownFigure
{
    TRealPix Points;
    TScreenPix Screen;
    TProjectionStamp Projected;
};

// The figure, where its world origin sits on the surface, and its last projection. Points is a
// shared value (figure_arrays.h): an engine that is copied, or given a figure, shares its points
// until one of the holders changes them.
//
// Callers keep Count == Points.size() == ScreenPoints.size(): the constructor, AssignPoints and
// LoadFromFile set the three together, and whoever sets the members directly must too. Where it
// is broken nothing reads or writes out of bounds, but the figure is cut short: Project,
// ApplyMatrix and TransformPoint act only on the indices below the smallest of Count (0 when
// negative) and the sizes of the arrays they use, and Draw draws every screen point, including
// any that Project left as they were.
class TCustomGraphProgesor
{
public:
    TRealPix Points;
    TScreenPix ScreenPoints;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t Count = 0;
    int32_t Weight = 1; // homogeneous coordinate of every point; never changed
    // The view's scale is 2^ScalePower screen pixels a world unit (screen_rounding.h); 0, one
    // pixel a unit, unless the window's view commands change it. The figure never changes
    // with it.
    int32_t ScalePower = 0;
    TProjectionStamp Projected;

    TCustomGraphProgesor() = default;
    TCustomGraphProgesor(const TCustomGraphProgesor &) = default;
    TCustomGraphProgesor &operator=(const TCustomGraphProgesor &) = default;
    virtual ~TCustomGraphProgesor() = default;

    // Each transform acts about the world origin; a centre whose two coordinates are both
    // non-zero makes it act about that centre instead.
    virtual void Translate(double dx, double dy, int32_t cx = 0, int32_t cy = 0) = 0;
    virtual void Reflect(int32_t kind, int32_t cx = 0, int32_t cy = 0) = 0;
    virtual void Scale(double sx, double sy, int32_t cx = 0, int32_t cy = 0) = 0;
    virtual void Rotate(double a, int32_t cx = 0, int32_t cy = 0) = 0;
    virtual void Draw(QImage &surface, bool clear) = 0;

    // Replaces the figure with points, which it then shares (an independent copy in value, since
    // a shared figure is copied before it is changed); Count and ScreenPoints follow its length,
    // the screen points left for the next projection to write.
    void AssignPoints(const TRealPix &points);

    // The figure with its screen points and their stamp, taken out whole (the engine is left
    // with none), and one put in whole, Count following it. Neither copies nor allocates.
    TShownFigure TakeShown() noexcept;
    void Show(TShownFigure figure) noexcept;

    // The one mapping from the world to the surface, by the origin and the scale.
    TScreenMapping Mapping() const;

    // ScreenPoints from Points, the origin and the scale: x * s + OriginX, OriginY - y * s,
    // each product rounded half to even as a 64-bit integer whose low 32 bits are kept (so it
    // wraps).
    // Throws EInvalidOp, at the first coordinate that does not round into 64 bits: the screen
    // points before it are projected. Those after it are left as they were in a figure too
    // small to share over threads, and may be projected in a larger one; nothing reads them,
    // since Draw stops with the error and projects afresh unless a whole projection stands.
    void Project();

    // Replaces the figure with the point file at path. Never throws: a file that cannot be
    // read, or is not a valid point file, leaves an empty or partly read figure, and the
    // outcome says which and where the load stopped.
    TLoadOutcome LoadFromFile(const std::filesystem::path &path);
    // The same load, telling watch how far it has got; nothing, with the figure empty, once
    // watch asks it to stop.
    std::optional<TLoadOutcome> LoadFromFile(const std::filesystem::path &path, TLoadWatch &watch);
    // The same load, the screen points made as Project makes them at this engine's origin and
    // scale rather than zeros, on the reading threads: the draw that follows walks them without
    // a projection of its own.
    std::optional<TLoadOutcome> LoadAndProject(
        const std::filesystem::path &path, TLoadWatch &watch);

    // Whether the screen points hold the projection of every point at the origin and scale as
    // they stand now (Projected).
    bool ProjectionStands() const;
    // Projections of a whole figure made since the program started; tests see with it that a
    // draw walked the screen points it found standing.
    static std::uint64_t Projections() noexcept;

protected:
    // Project, walking the polyline into parts as it goes when given them (one run a part, the
    // segments joining the runs walked after): false, with nothing more walked, once a walk
    // finds stop set.
    bool Project(TPolylineParts *parts, const std::atomic<bool> *stop);
    // Records that the screen points are the projection of all the points as they stand.
    void StampProjection();

private:
    std::optional<TLoadOutcome> Load(
        const std::filesystem::path &path, TLoadWatch *watch, bool project = false);
};

// The colours a draw paints with, besides the axes' white: the surface's background and the
// figure's polyline, as 0xRRGGBB. The window gives its palette's; these are the default style's.
struct TDrawColours
{
    uint32_t Background = 0xEFEFEF;
    uint32_t Figure = 0x000000;
};

class T2DGraphProgesor : public TCustomGraphProgesor
{
public:
    TMatrix3 Matrix {}; // the latest transform's matrix; all zero until the first
    TDrawColours Colours;
    TGridStyle Grid; // drawn under the axes when shown; the view's, as the scale is

    explicit T2DGraphProgesor(int count = 0);

    void Translate(double dx, double dy, int32_t cx = 0, int32_t cy = 0) override;
    void Reflect(int32_t kind, int32_t cx = 0, int32_t cy = 0) override;
    void Scale(double sx, double sy, int32_t cx = 0, int32_t cy = 0) override;
    void Rotate(double a, int32_t cx = 0, int32_t cy = 0) override;
    void Draw(QImage &surface, bool clear) override;
    // The same draw, given up once stop is set: false then, with the surface drawn in part.
    bool Draw(QImage &surface, bool clear, const std::atomic<bool> *stop);
    // The same draw of the screen points as they stand, which ApplyMatrixFrom has just made:
    // projected is what it returned, and false fails as Draw's own projection would.
    bool DrawProjected(QImage &surface, bool clear, bool projected, const std::atomic<bool> *stop);

    // Rewrites point i with M; nothing for an index outside the figure.
    void TransformPoint(int32_t i, TMatrix3 M);
    // Every point with Matrix, all or nothing: throws EOverflow, changing no point, when a
    // result would leave the 64-bit float range.
    void ApplyMatrix();
    // The same results out of place, in one pass: Points becomes the first count points of
    // source with Matrix, Count its length, and ScreenPoints their projection at the origin, as
    // Project makes it. The arrays' own room is used when they have enough, which spares the
    // pages of new ones. Throws EOverflow when a result would leave the range: Count is then as
    // it was and the arrays' points are unspecified. False when a coordinate does not round
    // (Project's EInvalidOp), the screen points after it then being unspecified. source must not
    // be Points.
    bool ApplyMatrixFrom(const TRealPix &source, int32_t count);
    // ApplyMatrixFrom and then DrawProjected, in one pass over the figure where it is large:
    // each thread walks the segments of the points it has just made while they are at hand.
    // The same points, screen points, surface and exceptions as the two in turn (EOverflow with
    // the surface untouched; EInvalidOp once it is cleared and the axes drawn). False once stop
    // is set, with Count as it was, the arrays unspecified and the surface untouched.
    bool ApplyMatrixAndDraw(const TRealPix &source, int32_t count, QImage &surface, bool clear,
        const std::atomic<bool> *stop);

private:
    void Apply(const TMatrix3 &m, int32_t cx, int32_t cy);
    // ApplyMatrixFrom, walking the polyline into parts as it goes when given them (one run a
    // part); cut is set, and nothing more is done, once a walk finds stop set.
    bool ApplyMatrixFrom(const TRealPix &source, int32_t count, TPolylineParts *parts,
        const std::atomic<bool> *stop, bool &cut);
    template <typename Projection, typename Polyline>
    bool DrawFigure(QImage &surface, bool clear, const std::atomic<bool> *stop,
        const Projection &project, const Polyline &polyline);
};
