/*
 * Lets the window's shortcuts win over text fields: an event filter on each watched field catches
 * the ShortcutOverride that Qt sends before it tries the shortcuts, and stops it when the key
 * belongs to one of the window's actions.
 */
#include "menu_keys.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QWidget>

MenuKeysFirst::MenuKeysFirst(QWidget *window)
    : QObject(window)
    , m_window(window)
{ }

void MenuKeysFirst::watch(QWidget *field)
{
    field->installEventFilter(this);
}

void MenuKeysFirst::reachFrom(QWidget *dialog)
{
    for (QAction *action : m_window->findChildren<QAction *>()) {
        if (!action->shortcuts().isEmpty())
            dialog->addAction(action);
    }
    // Only the fields the dialog has by now are found; one added later needs its own call of
    // watch.
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
        watch(field);
}

bool MenuKeysFirst::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    for (const QAction *action : m_window->findChildren<QAction *>()) {
        for (const QKeySequence &shortcut : action->shortcuts()) {
            if (shortcut == pressed) {
                // Not taken by the field: the key goes on to the window's shortcut.
                event->ignore();
                return true;
            }
        }
    }
    return false;
}
