#pragma once

#include <QObject>

class QScrollBar;

// The keys of an origin bar, the same on both: Right and Down add a step and Left and Up take
// one, PageDown and PageUp add or take a page, Home goes to the start and End to the end.
// QScrollBar's own keys invert a horizontal bar's Left and Right and tie PageUp to the
// direction of its arrows. Each key is the bar's action, so it moves the bar as an arrow does
// and reaches the bar's change handler the same way.
class OriginBarKeys : public QObject
{
    Q_OBJECT
public:
    // Owned by the bar.
    static void install(QScrollBar *bar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OriginBarKeys(QScrollBar *bar);

    QScrollBar *m_bar;
};
