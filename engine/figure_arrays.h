#pragma once

// The figure's arrays: world points, screen points, and the allocator their storage comes from.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// Blocks of a figure's size come from here: a block freed by one array is handed to the next
// that asks for exactly as many bytes, because its pages are already the process's, while a new
// block's are zeroed by the kernel on their first touch (the largest cost of a new array).
// Smaller requests go to the heap.
namespace FigureBlocks {
// Requests of at least this many bytes are figure blocks.
constexpr std::size_t kFrom = std::size_t(1) << 20;
void *Allocate(std::size_t bytes);
// Keeps the block for the next request of its size, or frees it. At most two blocks are kept
// (a world array and a screen array, the pair a transform writes into); the older goes first.
void Free(void *block, std::size_t bytes) noexcept;
// Frees every block kept, before something of another size needs the memory.
void Release() noexcept;
// Frees every block kept but those of either size.
void KeepOnly(std::size_t bytes, std::size_t otherBytes) noexcept;
// Frees every block kept that is larger than bytes.
void KeepAtMost(std::size_t bytes) noexcept;
// What the kept blocks hold.
std::size_t SpareBytes() noexcept;
// How many requests a kept block has met since the program started.
std::uint64_t Reused() noexcept;
} // namespace FigureBlocks

// std::allocator's interface over FigureBlocks, except that an element the container
// value-initialises (resize, the size constructor) is left unwritten. A figure's arrays are sized
// on one thread and then filled on many: zeroing them first would cost a pass over every page, on
// the wrong thread, before the work starts. Whoever sizes such an array writes every element it
// adds; the fill constructor and assign(n, value) do, as always.
template <typename T>
struct TUnfilledAllocator
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;

    TUnfilledAllocator() = default;
    template <typename U>
    TUnfilledAllocator(const TUnfilledAllocator<U> &) noexcept
    { }

    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T *>(
            bytes >= FigureBlocks::kFrom ? FigureBlocks::Allocate(bytes) : ::operator new(bytes));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= FigureBlocks::kFrom)
            FigureBlocks::Free(p, bytes);
        else
            ::operator delete(p);
    }

    // The storage of an implicit-lifetime type already holds the object.
    void construct(T *) noexcept { }
    template <typename... Args>
    void construct(T *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) T(std::forward<Args>(args)...);
    }

    friend bool operator==(const TUnfilledAllocator &, const TUnfilledAllocator &) { return true; }
};

// A world point: x to the right, y upwards, one unit per pixel of the surface.
struct TRealPoint
{
    double X = 0;
    double Y = 0;
    friend bool operator==(const TRealPoint &, const TRealPoint &) = default;
};
static_assert(sizeof(TRealPoint) == 16);

// A pixel position on the surface: x to the right, y downwards, (0, 0) at the top-left corner.
struct TScreenPoint
{
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TScreenPoint &, const TScreenPoint &) = default;
};
static_assert(sizeof(TScreenPoint) == 8);

// The smallest box, sides parallel to the axes, that holds a figure's points; empty (the minima
// above the maxima) for a figure of none.
struct TFigureBox
{
    double MinX = HUGE_VAL;
    double MinY = HUGE_VAL;
    double MaxX = -HUGE_VAL;
    double MaxY = -HUGE_VAL;

    bool Empty() const { return !(MinX <= MaxX && MinY <= MaxY); }
    void Add(double x, double y)
    {
        MinX = std::min(MinX, x);
        MinY = std::min(MinY, y);
        MaxX = std::max(MaxX, x);
        MaxY = std::max(MaxY, y);
    }
    void Add(const TFigureBox &b)
    {
        MinX = std::min(MinX, b.MinX);
        MinY = std::min(MinY, b.MinY);
        MaxX = std::max(MaxX, b.MaxX);
        MaxY = std::max(MaxY, b.MaxY);
    }
    friend bool operator==(const TFigureBox &, const TFigureBox &) = default;
};

// resize() leaves the new points unwritten (TUnfilledAllocator).
using TScreenPix = std::vector<TScreenPoint, TUnfilledAllocator<TScreenPoint>>;

// A figure, in drawing order: a value with the vector's interface whose copies share one buffer
// until one of them is changed. A copy therefore costs nothing however large the figure, and the
// engine, the window's snapshot, its history and its point list hold one figure together; the
// first change through a copy that shares (any non-const access to the points: data(), [],
// begin(), resize() ...) gives that copy a buffer of its own first, copied over threads. Read a
// shared figure through a const reference, or a reading loop pays for a copy. resize() and the
// size constructor leave new points unwritten (TUnfilledAllocator).
//
// Sharing is not synchronised beyond the count of holders: a figure may be read on many threads
// at once, but copied, changed or dropped on one at a time.
class TRealPix;
TRealPix FigureCopy(const TRealPix &points);

// What the copies of a figure share: its points and, once known, their box. The box is kept
// with the points rather than found at each ask, since finding it is a pass over them all.
struct TFigureBuffer
{
    template <typename... Args>
    explicit TFigureBuffer(Args &&...args)
        : Points(std::forward<Args>(args)...)
    { }

    std::vector<TRealPoint, TUnfilledAllocator<TRealPoint>> Points;
    std::mutex BoxLock; // readers on several threads may find the box at once
    bool BoxKnown = false;
    TFigureBox Box;
    std::uint64_t Stamp = 0; // TRealPix::Stamp; 0 once writing access was given
};

class TRealPix
{
public:
    using Storage = std::vector<TRealPoint, TUnfilledAllocator<TRealPoint>>;
    using value_type = TRealPoint;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = TRealPoint &;
    using const_reference = const TRealPoint &;
    using pointer = TRealPoint *;
    using const_pointer = const TRealPoint *;
    using iterator = TRealPoint *;
    using const_iterator = const TRealPoint *;

    TRealPix() noexcept = default;
    explicit TRealPix(size_type n)
        : m_buffer(n ? std::make_shared<TFigureBuffer>(n) : nullptr)
    { }
    TRealPix(size_type n, const TRealPoint &value)
        : m_buffer(n ? std::make_shared<TFigureBuffer>(n, value) : nullptr)
    { }
    TRealPix(std::initializer_list<TRealPoint> points)
        : TRealPix(points.begin(), points.end())
    { }
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    TRealPix(It first, It last)
    {
        if (first != last)
            m_buffer = std::make_shared<TFigureBuffer>(first, last);
    }
    // The storage of a vector made elsewhere, taken without a copy.
    explicit TRealPix(Storage &&points)
        : m_buffer(points.empty() && points.capacity() == 0
                ? nullptr
                : std::make_shared<TFigureBuffer>(std::move(points)))
    { }
    TRealPix(const TRealPix &) noexcept = default;
    TRealPix(TRealPix &&other) noexcept
        : m_buffer(std::move(other.m_buffer))
    { }
    TRealPix &operator=(const TRealPix &) noexcept = default;
    TRealPix &operator=(TRealPix &&other) noexcept
    {
        m_buffer = std::move(other.m_buffer);
        return *this;
    }
    TRealPix &operator=(std::initializer_list<TRealPoint> points)
    {
        return *this = TRealPix(points);
    }

    size_type size() const noexcept { return m_buffer ? m_buffer->Points.size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    size_type capacity() const noexcept { return m_buffer ? m_buffer->Points.capacity() : 0; }
    static constexpr size_type max_size() noexcept { return Storage().max_size(); }

    const TRealPoint *data() const noexcept { return m_buffer ? m_buffer->Points.data() : nullptr; }
    const TRealPoint &operator[](size_type i) const noexcept { return m_buffer->Points[i]; }
    const TRealPoint &at(size_type i) const { return Read().at(i); }
    const TRealPoint &front() const noexcept { return m_buffer->Points.front(); }
    const TRealPoint &back() const noexcept { return m_buffer->Points.back(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    // Writing access: the buffer becomes this figure's own first.
    TRealPoint *data() { return m_buffer ? Own().data() : nullptr; }
    TRealPoint &operator[](size_type i) { return Own()[i]; }
    TRealPoint &at(size_type i) { return Own().at(i); }
    TRealPoint &front() { return Own().front(); }
    TRealPoint &back() { return Own().back(); }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }

    void reserve(size_type n);
    void resize(size_type n);
    void resize(size_type n, const TRealPoint &value);
    void assign(size_type n, const TRealPoint &value) { *this = TRealPix(n, value); }
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last)
    {
        *this = TRealPix(first, last);
    }
    void push_back(const TRealPoint &p) { Grown().push_back(p); }
    template <typename... Args>
    TRealPoint &emplace_back(Args &&...args)
    {
        return Grown().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { Own().pop_back(); }
    iterator insert(const_iterator at, const TRealPoint &p);
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator at, It first, It last)
    {
        const auto offset = at - begin();
        Storage &own = Grown();
        return own.data() + (own.insert(own.begin() + offset, first, last) - own.begin());
    }
    iterator erase(const_iterator first, const_iterator last);
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    // Empties this figure; the buffer goes (to the holders left, if any).
    void clear() noexcept { m_buffer.reset(); }
    void shrink_to_fit();
    void swap(TRealPix &other) noexcept { m_buffer.swap(other.m_buffer); }
    friend void swap(TRealPix &a, TRealPix &b) noexcept { a.swap(b); }

    friend bool operator==(const TRealPix &a, const TRealPix &b) noexcept;

    // Whether the two hold one buffer (then they are equal without a look at their points).
    bool SharesWith(const TRealPix &other) const noexcept
    {
        return m_buffer && m_buffer == other.m_buffer;
    }
    // The box of the points; found over threads at the first ask after a change, unless whoever
    // made the points kept it as they went (KeepBox).
    TFigureBox Box() const;
    // box is that of the points as they stand, found while they were made: kept for Box().
    void KeepBox(const TFigureBox &box);

    // An id of the points as they stand, unique in the program, so that what was made from them
    // (a projection) can be known to hold still: every holder sees the same until writing access
    // is given to the buffer, after which the next call gives another. 0 for a figure of no
    // buffer. Called on one thread at a time, as a change is.
    std::uint64_t Stamp() const;
    // Whether the points are as they stood when Stamp gave stamp.
    bool HasStamp(std::uint64_t stamp) const noexcept
    {
        return stamp != 0 && m_buffer && m_buffer->Stamp == stamp;
    }

    // How many figures hold this one's buffer (0 when it has none).
    long Holders() const noexcept { return m_buffer.use_count(); }
    // Buffers copied so that a figure that shared could be changed, since the program started;
    // tests see with it that a command made no copy it need not make.
    static std::uint64_t Copies() noexcept;

private:
    friend TRealPix FigureCopy(const TRealPix &points);
    const Storage &Read() const;
    // The buffer, this figure's own; made empty when there is none.
    Storage &Own();
    // Own(), with room for one more point when it has to grow.
    Storage &Grown();

    std::shared_ptr<TFigureBuffer> m_buffer;
};

// Whether a and b hold the same points, bit for bit (as they do when they share a buffer),
// compared over threads for large figures.
bool HoldSameBits(const TRealPix &a, const TRealPix &b);

// An independent copy of a figure, made over threads into new pages (huge pages where the
// system gives them), so that a large copy is not paid for a page fault at a time on one thread.
TRealPix FigureCopy(const TRealPix &points);
