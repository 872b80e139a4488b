#pragma once

#include "block_writer.h"
#include "save_failure.h"

#include <QSaveFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// A file written all or nothing, for the save and the export alike: the bytes go to a temporary
// file beside the target, are flushed to disk and only then renamed over it, so a failed write
// leaves the old file as it was and nothing else behind. Every failure throws ESaveError for the
// target, the temporary gone.
class TAtomicWrite
{
public:
    // Large: a file of many megabytes, written through a TBlockWriter (block_writer.h) rather
    // than Qt's buffer.
    enum class TBlocks { Small, Large };

    TAtomicWrite(const std::filesystem::path &path, TSavedFile file);

    // Refuses a folder or a file that may not be written before the temporary is made.
    void Open(TBlocks blocks);
    void Write(const char *data, std::size_t size);
    // Pieces placed for the block writer from Size() on (TBlockWriter::TPiece).
    void WritePieces(const TBlockWriter::TPiece *pieces, std::size_t count);
    // Bytes written so far.
    std::uint64_t Size() const { return m_size; }
    // For a writer of its own (an image writer); after one fails, FailOnDevice with the errno read
    // straight after it.
    QIODevice &Device() { return m_file; }
    bool DeviceFailed() const { return m_file.error() != QFileDevice::NoError; }
    void Commit();
    // The write given up: the temporary goes, the target stays as it was.
    void Cancel() noexcept
    {
        m_blocks.reset();
        m_file.cancelWriting();
    }

    [[noreturn]] void FailOnDevice(int error);
    [[noreturn]] void Fail(TSaveReason reason, std::string details = {});

    // The target's name as Qt takes it.
    const QString &Name() const { return m_name; }

private:
    [[noreturn]] void Fail(TSaveFailure failure);

    std::filesystem::path m_path;
    TSavedFile m_kind;
    QString m_name;
    QSaveFile m_file;
    std::unique_ptr<TBlockWriter> m_blocks; // Large only
    std::uint64_t m_size = 0;
};
