#pragma once

#include "graph_processor.h"

#include <QAbstractListModel>

// The rows of the point list, "X,Y" in the general float format, made only when a view asks
// for a row, so that a refill costs the same for ten points or ten million.
class PointListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PointListModel(QObject *parent = nullptr);

    // Lists points, with the decimal separator now in effect; the model holds the figure (a
    // shared value: no copy) until the next refill.
    void refill(const TRealPix &points);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The text of one row.
    QString rowText(int row) const;

private:
    TRealPix m_points;
    int m_rows = 0;
    char m_separator = '.';
};
