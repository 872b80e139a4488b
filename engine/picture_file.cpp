/*
 * Settles the format from the name's suffix before the output is opened, encodes into the atomic
 * writer's device, and commits only after a successful write and a last cancel check.
 */
#include "picture_file.h"

#include "atomic_write.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cerrno>

bool SavePicture(const std::filesystem::path &path, const QImage &picture, TSaveWatch *watch)
{
    TAtomicWrite file(path, TSavedFile::Picture);
    const QString suffix = QFileInfo(file.Name()).suffix();
    if (suffix.isEmpty())
        file.Fail(TSaveReason::NoFormat);
    // Qt lists its formats in lower case, so "PNG" must become "png" to match.
    const QByteArray format = suffix.toLower().toUtf8();
    if (!QImageWriter::supportedImageFormats().contains(format))
        file.Fail(TSaveReason::UnknownFormat, suffix.toStdString());
    file.Open(TAtomicWrite::TBlocks::Small);

    QImageWriter writer(&file.Device(), format);
    // Cleared so that a stale value is not reported as this write's error.
    errno = 0;
    if (!writer.write(picture)) {
        // Saved at once, since the calls below may change errno.
        const int error = errno;
        if (writer.error() == QImageWriter::DeviceError || file.DeviceFailed())
            file.FailOnDevice(error);
        file.Fail(TSaveReason::Described, writer.errorString().toStdString());
    }
    // The encoder cannot be stopped midway; a cancel during it still leaves the old file.
    if (watch && !watch->Report(0)) {
        file.Cancel();
        return false;
    }
    file.Commit();
    return true;
}
