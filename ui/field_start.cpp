#include "field_start.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QObject>

namespace {

class LeftForAnother : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Not when the window is left or a popup opens: the user comes back to the same place.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
            if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
                MoveToValueStart(static_cast<QLineEdit *>(watched));
        }
        return false;
    }
};

} // namespace

void MoveToValueStart(QLineEdit *field)
{
    field->setCursorPosition(0);
}

void ShowValueStart(QLineEdit *field)
{
    field->installEventFilter(new LeftForAnother(field));
    // setText clears the modified flag before it tells of the change; the user's typing sets it.
    QObject::connect(field, &QLineEdit::textChanged, field, [field] {
        if (!field->isModified())
            MoveToValueStart(field);
    });
}
