/*
 * Builds the rich text of the about box, naming the Qt library loaded at run time and, when it
 * differs, the one compiled against.
 */
#include "help_about.h"

#include <QtGlobal>

QString AboutText()
{
    const QString running = QString::fromLatin1(qVersion());
    const QString built = QStringLiteral(QT_VERSION_STR);
    const QString qt = running == built
        ? QStringLiteral("Qt %1").arg(running)
        : QStringLiteral("Qt %1 (собрана с Qt %2)").arg(running, built);
    // Both values go into one arg call, so a percent sign inside either is never taken for a
    // placeholder.
    return QStringLiteral("<h3>Affine2D %1</h3>"
                          "<p>Аффинные преобразования плоской фигуры из файла точек.</p>"
                          "<p>Библиотека: %2. Qt распространяется по лицензии "
                          "<a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">GNU LGPL "
                          "версии 3</a>.</p>"
                          "<p>Лицензия самой программы в её исходных текстах не указана.</p>")
        .arg(QStringLiteral(AFFINE2D_VERSION), qt);
}
