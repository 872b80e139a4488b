#pragma once

#include "step_journal.h"

#include <QAbstractListModel>
#include <QFont>

// The matrix window's list of steps: a row a transform since the figure was opened or reset,
// its number, its kind in the product's words and its matrix, read from the history's state
// when the row is shown, never copied.
class StepJournalModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit StepJournalModel(QObject *parent);

    // The rows read from history, which must outlive the model or be replaced by null.
    void follow(const THistory *history);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The marked row's font: the view's, bold.
    void setMarkFont(const QFont &font) { m_markFont = font; }
    // The row whose state is shown, or the latest one before it; -1 with no rows.
    int markedRow() const;
    std::size_t historyIndex(int row) const { return m_journal.States[std::size_t(row)]; }

private:
    QString rowText(int row, bool wrapped) const;

    const THistory *m_history = nullptr;
    TStepJournal m_journal;
    QFont m_markFont;
};
