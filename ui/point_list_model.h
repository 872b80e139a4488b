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

    // Lists points as they stand now, with the decimal separator now in effect. The model reads
    // from points later on; the owner keeps it alive and refills after changing it.
    void refill(const TRealPix *points);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The text of one row.
    QString rowText(int row) const;

private:
    const TRealPix *m_points = nullptr;
    int m_rows = 0;
    char m_separator = '.';
};
