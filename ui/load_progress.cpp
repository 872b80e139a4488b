/*
 * Builds the Russian label that names the file being read.
 */
#include "load_progress.h"

QString ReadingLabel(const QString &fileName)
{
    return QStringLiteral("Чтение файла «%1»…").arg(fileName);
}
