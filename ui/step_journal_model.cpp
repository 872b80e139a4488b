/*
 * Presents a history as a flat list of steps. follow asks JournalOf once for the indices of the
 * states to list, and data builds a row's text from the history each time a view asks. The indices
 * are a snapshot: after the history changes, follow must run again for the rows to match it.
 */
#include "step_journal_model.h"

#include "matrix_window.h"
#include "product_description.h"

StepJournalModel::StepJournalModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void StepJournalModel::follow(const THistory *history)
{
    // Pointer and indices change together inside the reset, so no view reads new indices against
    // the old history.
    beginResetModel();
    m_history = history;
    m_journal = history ? JournalOf(*history) : TStepJournal {};
    endResetModel();
}

int StepJournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_journal.States.size());
}

int StepJournalModel::markedRow() const
{
    return m_journal.States.empty() ? -1 : static_cast<int>(m_journal.Marked);
}

QString StepJournalModel::rowText(int row, bool wrapped) const
{
    // Neither the history pointer nor the row is checked here; data does both before calling.
    const TWindowState &s = m_history->at(historyIndex(row));
    if (row == 0) {
        // Transforms before the oldest state the history still holds are gone from it.
        return s.Transformed ? QStringLiteral("Раньше: шаги, которых история уже не хранит")
                             : QStringLiteral("Открытая фигура");
    }
    // Row 0 is the starting figure, so row 1 is the first transform and the row serves as its
    // number. Only two columns are printed, with the translation as the last pair.
    const TMatrix3 &m = s.Matrix;
    const auto entry = [&m](int r, int c) { return MatrixEntryText(m[r][c]); };
    return QStringLiteral("%1. %2%3[%4 %5; %6 %7; %8 %9]")
        .arg(row)
        .arg(KindWords(WidenedMatrix(m)))
        .arg(wrapped ? QStringLiteral("\n") : QStringLiteral(": "))
        .arg(entry(0, 0), entry(0, 1), entry(1, 0), entry(1, 1), entry(2, 0), entry(2, 1));
}

QVariant StepJournalModel::data(const QModelIndex &index, int role) const
{
    // The history may have changed since the rows were read: a row beyond it shows nothing.
    if (!m_history || !index.isValid() || index.row() >= rowCount()
        || historyIndex(index.row()) >= m_history->size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rowText(index.row(), false);
    case Qt::ToolTipRole:
        return rowText(index.row(), true);
    case Qt::FontRole:
        return index.row() == markedRow() ? QVariant(m_markFont) : QVariant();
    default:
        return {};
    }
}
