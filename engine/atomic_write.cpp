/*
 * Bytes pass through one of two channels into a QSaveFile: a TBlockWriter on its descriptor when
 * opened Large, Qt's own buffer otherwise, and m_blocks being set is what tells them apart. Open
 * comes first, then the writes, then one Commit. Failures end in the last Fail, which drops the
 * block writer, cancels the file and throws.
 */
#include "atomic_write.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <utility>

TAtomicWrite::TAtomicWrite(const std::filesystem::path &path, TSavedFile file)
    : m_path(path)
    , m_kind(file)
    , m_name(QFile::decodeName(QByteArray::fromStdString(path.native())))
    , m_file(m_name)
{ }

void TAtomicWrite::Open(TBlocks blocks)
{
    if (const std::optional<TSaveReason> obstacle = SaveObstacle(m_name))
        Fail(*obstacle);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (blocks == TBlocks::Large)
        mode |= QIODevice::Unbuffered;
    // Cleared first, so that a failure that sets no errno is not reported with a stale one.
    errno = 0;
    if (!m_file.open(mode))
        FailOnDevice(errno);
    if (blocks == TBlocks::Large)
        m_blocks = std::make_unique<TBlockWriter>(m_file.handle());
}

void TAtomicWrite::Write(const char *data, std::size_t size)
{
    m_size += size;
    if (m_blocks) {
        if (const int error = m_blocks->Write(data, size))
            FailOnDevice(error);
        return;
    }
    errno = 0;
    if (m_file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        FailOnDevice(errno);
}

void TAtomicWrite::WritePieces(const TBlockWriter::TPiece *pieces, std::size_t count)
{
    if (!m_blocks) {
        // Write advances m_size, so the lead is worked out afresh for each piece: at 10 bytes past
        // a page start, its text begins at Buffer + 10.
        for (std::size_t i = 0; i < count; ++i)
            Write(pieces[i].Buffer + TBlockWriter::Lead(m_size), pieces[i].Size);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        m_size += pieces[i].Size;
    if (const int error = m_blocks->WritePieces(pieces, count))
        FailOnDevice(error);
}

void TAtomicWrite::Commit()
{
    if (m_blocks) {
        // The block writer may still hold a last partial page, which must reach the descriptor
        // before commit closes it.
        const int error = m_blocks->Finish();
        m_blocks.reset();
        if (error != 0)
            FailOnDevice(error);
    }
    // QSaveFile renames the temporary over the target even when the end of Qt's buffer could not
    // be written at its close, so that end is written first.
    errno = 0;
    if (!m_file.flush())
        FailOnDevice(errno);
    errno = 0;
    if (!m_file.commit())
        FailOnDevice(errno);
}

void TAtomicWrite::FailOnDevice(int error)
{
    // The failure is built from m_file before Fail cancels it.
    Fail(DeviceFailure(error, m_file));
}

void TAtomicWrite::Fail(TSaveReason reason, std::string details)
{
    TSaveFailure failure;
    failure.Reason = reason;
    failure.Details = std::move(details);
    Fail(std::move(failure));
}

void TAtomicWrite::Fail(TSaveFailure failure)
{
    m_blocks.reset();
    m_file.cancelWriting();
    failure.File = m_kind;
    failure.Path = m_path;
    throw ESaveError(std::move(failure));
}
