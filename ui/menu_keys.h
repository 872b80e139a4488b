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
    // The same from every field of a dialog (or another window) of the window's own, which is a
    // window apart: the window's keyed actions are added to it, so that their keys reach them
    // from there too.
    void reachFrom(QWidget *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};
