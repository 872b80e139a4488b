#include "picture_file.h"

#include "errors.h"
#include "save_failure.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <string>

void SavePicture(const std::filesystem::path &path, const QImage &picture)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(path.native()));
    const QFileInfo info(name);
    auto fail = [&info](const std::string &reason) {
        throw EExportError(info.fileName().toStdString(), reason);
    };

    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        fail("не указан формат");
    const QByteArray format = suffix.toLower().toUtf8();
    if (!QImageWriter::supportedImageFormats().contains(format))
        fail("формат «" + suffix.toStdString() + "» не поддерживается");
    if (const std::string obstacle = SaveObstacle(name); !obstacle.empty())
        fail(obstacle);

    QSaveFile file(name);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        fail(SaveFailureReason(errno, file));
    QImageWriter writer(&file, format);
    errno = 0;
    if (!writer.write(picture)) {
        const int error = errno;
        if (writer.error() == QImageWriter::DeviceError || file.error() != QFileDevice::NoError)
            fail(SaveFailureReason(error, file));
        fail(writer.errorString().toStdString());
    }
    errno = 0;
    if (!file.commit())
        fail(SaveFailureReason(errno, file));
}
