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

    // Takes over the points the list shows now, so that the owner may replace its own (the
    // window's keepFigureForReset, when the open command makes the engine's figure the new
    // snapshot). Until the next refill the rows stay those of the figure that was listed: the
    // rebuild that follows can stop before its refill (a projection error in a bar's change
    // handler), and the list must then neither read the replaced points nor change what it
    // shows. The model owns the held copy and drops it at the refill; the owner keeps owning
    // its points. Ignored while an earlier hold is in force: listed was never shown.
    void hold(TRealPix listed);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The text of one row.
    QString rowText(int row) const;

private:
    const TRealPix *m_points = nullptr;
    TRealPix m_held;
    int m_rows = 0;
    char m_separator = '.';
};
