#include "window_title.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>

QFont TitleFont()
{
    // Many window managers draw titles bold; measured bold, the title fits either way.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return font;
}

int FrameButtonsWidth()
{
    const QFontMetrics metrics(TitleFont());
    // A button is about as wide as the bar is high, a little more than the text.
    const int button = metrics.height() + 10;
    return 5 * button + 2 * metrics.averageCharWidth() * 2;
}

int WholeTitleWidth(const QString &title)
{
    return QFontMetrics(TitleFont()).horizontalAdvance(title) + FrameButtonsWidth();
}
