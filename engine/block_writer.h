#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Bytes for one open file, gathered into large aligned blocks that a thread of its own writes in
// order while the caller makes the next ones. The blocks go around the page cache (O_DIRECT)
// where the file system allows: copying gigabytes into the cache and then waiting for it to drain
// at the sync costs several times the disk's own time here. The short last block goes through
// the cache; the caller syncs the file.
class TBlockWriter
{
public:
    explicit TBlockWriter(int fd);
    // Waits for the writes under way; what is still gathered is dropped.
    ~TBlockWriter();
    TBlockWriter(const TBlockWriter &) = delete;
    TBlockWriter &operator=(const TBlockWriter &) = delete;

    // 0, or the errno of the first write that failed (then nothing more is written).
    int Write(const char *data, std::size_t size);
    // Everything written; 0 or the errno of the first failure.
    int Finish();

    static constexpr std::size_t kBlock = std::size_t(8) << 20;

private:
    struct TFree
    {
        void operator()(char *p) const noexcept;
    };
    using TBlock = std::unique_ptr<char, TFree>;

    int Hand(std::size_t size);
    void Run();
    int WriteAt(const char *data, std::size_t size, std::uint64_t offset);
    bool SetDirect(bool on) noexcept;

    const int m_fd;
    bool m_direct = false;
    TBlock m_current;
    std::size_t m_filled = 0;
    std::uint64_t m_offset = 0; // where the current block goes

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TBlock> m_free;
    std::vector<TBlock> m_queue; // in file order
    std::size_t m_queuedSize = 0; // of the last block queued; every other one is whole
    bool m_stop = false;
    int m_error = 0;
    std::thread m_thread;
};
