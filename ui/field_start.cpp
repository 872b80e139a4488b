#include "field_start.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QObject>

namespace {

void MoveToValueStart(QLineEdit *field)
{
    field->setCursorPosition(0);
}

class FocusMoves : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *field = static_cast<QLineEdit *>(watched);
        const auto why = [event] { return static_cast<QFocusEvent *>(event)->reason(); };
        // Not when the window is left or a popup opens: the user comes back to the same place.
        if (event->type() == QEvent::FocusOut && why() != Qt::ActiveWindowFocusReason
            && why() != Qt::PopupFocusReason)
            MoveToValueStart(field);
        // Reached by the keyboard (a dialog that shows counts), the field selects its whole text
        // once this event is handled, with the cursor at the end: selected from the end back,
        // it shows the start, and typing still replaces it.
        if (event->type() == QEvent::FocusIn
            && (why() == Qt::TabFocusReason || why() == Qt::BacktabFocusReason
                || why() == Qt::ShortcutFocusReason)) {
            QMetaObject::invokeMethod(
                field,
                [field] {
                    const auto length = static_cast<int>(field->text().size());
                    if (length > 0 && field->selectedText().size() == length)
                        field->setSelection(length, -length);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

void ShowValueStart(QLineEdit *field)
{
    field->installEventFilter(new FocusMoves(field));
    // setText clears the modified flag before it tells of the change; the user's typing sets it.
    QObject::connect(field, &QLineEdit::textChanged, field, [field] {
        if (!field->isModified())
            MoveToValueStart(field);
    });
}
