#pragma once

#include <QObject>

class QWidget;

// The keys of the window's menu commands reach those commands from any field. A line edit
// otherwise takes some of them for its own text (Ctrl+Z and Ctrl+Y undo its typing, Ctrl+E moves
// to the end of the line), so that the command never hears them.
class MenuKeysFirst : public QObject
{
public:
    // window's actions, with their shortcuts as they stand when a key is pressed.
    explicit MenuKeysFirst(QWidget *window);
    void watch(QWidget *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};
