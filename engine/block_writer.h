#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Bytes for one open file, appended in order and written in whole aligned pages around the page
// cache (O_DIRECT) where the file system allows: copying gigabytes into the cache and then
// waiting for it to drain at the sync costs several times the disk's own time here. The short
// last page goes through the cache; the caller syncs the file.
//
// Large texts come as pieces that their makers have already placed where a page of the file
// would have them (TPiece), so that they reach the disk from the buffers they were made in:
// only the few bytes where two pieces share a page are copied.
class TBlockWriter
{
public:
    static constexpr std::size_t kAlign = 4096; // a multiple of any file system's block size

    explicit TBlockWriter(int fd);
    ~TBlockWriter();
    TBlockWriter(const TBlockWriter &) = delete;
    TBlockWriter &operator=(const TBlockWriter &) = delete;

    // Bytes taken so far: where the next one goes in the file.
    std::uint64_t Size() const { return m_size; }

    // How far into its buffer a piece's text starts, for a piece starting at offset in the file.
    static std::size_t Lead(std::uint64_t offset) { return offset % kAlign; }

    // A buffer aligned to kAlign, its text at Lead(its offset in the file); the bytes before the
    // text are the writer's to fill, and so may be those up to a page past its end.
    struct TPiece
    {
        char *Buffer;
        std::size_t Size; // of the text
    };

    // Small texts (a header), copied. 0, or the errno of the write that failed.
    int Write(const char *data, std::size_t size);
    // Pieces that follow one another from Size() on, their whole pages written in one call.
    // 0, or the errno of the write that failed.
    int WritePieces(const TPiece *pieces, std::size_t count);
    // The last bytes written; 0 or the errno of the failure.
    int Finish();

private:
    struct TFree
    {
        void operator()(char *p) const noexcept;
    };

    int FlushStage();
    int WriteAt(struct iovec *parts, int count, std::uint64_t offset);
    bool SetDirect(bool on) noexcept;

    const int m_fd;
    bool m_direct = false;
    std::uint64_t m_size = 0;
    // The bytes from m_staged on (a page's start), not yet written: small texts and the part of a
    // piece's last page that the next one shares.
    std::unique_ptr<char, TFree> m_stage;
    std::uint64_t m_staged = 0;
};
