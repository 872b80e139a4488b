/*
 * Lists a figure's points as «X,Y» rows without storing their text: refill keeps the points, the
 * row count and the separator, and rowText formats a row when data is asked for it.
 */
#include "point_list_model.h"

#include "number_text.h"

#include <algorithm>
#include <limits>

PointListModel::PointListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void PointListModel::refill(const TRealPix &points)
{
    beginResetModel();
    m_points = points;
    const std::size_t n = points.size();
    // Rows are counted in int: of more than 2147483647 points, only the first 2147483647 are
    // listed.
    m_rows = static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
    // Read once for the whole list: a changed separator shows only after the next refill.
    m_separator = DecimalSeparator();
    endResetModel();
}

int PointListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant PointListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return rowText(index.row());
    return {};
}

QString PointListModel::rowText(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    const TRealPoint &p = m_points[static_cast<std::size_t>(row)];
    std::string text = FloatToStr(p.X, m_separator);
    text += ',';
    text += FloatToStr(p.Y, m_separator);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
