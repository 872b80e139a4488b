#pragma once

// What the units of the window's commands share; for them alone.

#include "number_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QString>

// How the user is told what a long command is doing.
inline const QString kTransformText = QStringLiteral("Преобразование фигуры…");
inline const QString kRedrawText = QStringLiteral("Перерисовка…");
inline const QString kResetText = QStringLiteral("Сброс…");
inline const QString kUndoText = QStringLiteral("Отмена шага…");
inline const QString kRedoText = QStringLiteral("Повтор шага…");
inline const QString kGoToStepText = QStringLiteral("Переход к шагу…");

// A command's field, through the one reader; the error carries the normalised text.
inline double FieldNumber(const QLineEdit *edit)
{
    return FieldToFloat(edit->text().toStdString());
}

// The wait cursor for as long as a long job runs.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
