/*
 * Shows and navigates a list of equal-height rows by arithmetic alone. The vertical scroll bar
 * counts rows, not pixels, and its value is the top row; with the row height and the viewport's
 * size it gives the rect of an index, the row under a point, the page and the rows to paint.
 * updateGeometries() sets the bar's range, and every jump goes through setTopRow(), which relies
 * on that range for clamping. The row size is measured from row 0 on first use and kept, so
 * whatever can change it has to clear m_rowSize.
 */
#include "point_list_view.h"

#include <QAccessible>
#include <QEvent>
#include <QHoverEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

// Far rows get a rect of the right height at a clamped place, off the viewport either way.
int ClampToInt(qint64 value)
{
    // Half of int's range leaves room for the later sums of a position and a row's height. Row
    // 100,000,000 at 20 pixels would lie at 2,000,000,000 and is held at 1,073,741,823.
    constexpr qint64 bound = std::numeric_limits<int>::max() / 2;
    return static_cast<int>(std::clamp(value, -bound, bound));
}

} // namespace

PointListView::PointListView(QWidget *parent)
    : QListView(parent)
{
    setUniformItemSizes(true);
}

int PointListView::rows() const
{
    // No model counts as no rows, so callers need no check of their own.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex PointListView::rowIndex(int row) const
{
    return model() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

QSize PointListView::rowSize() const
{
    // An invalid size means "not measured yet". An empty list has no row to ask, so the font's
    // height stands in with width 0, and that answer is kept too until the size is cleared.
    if (!m_rowSize.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = rowIndex(0);
        const QSize size = first.isValid() && itemDelegateForIndex(first)
            ? itemDelegateForIndex(first)->sizeHint(option, first)
            : QSize(0, option.fontMetrics.height());
        // The height is at least 1 because pageRows(), indexAt() and setSelection() divide by it.
        m_rowSize = QSize(std::max(size.width(), 0), std::max(size.height(), 1));
    }
    return m_rowSize;
}

int PointListView::topRow() const
{
    return verticalScrollBar()->value();
}

int PointListView::pageRows() const
{
    // Rounded down: 105 pixels with rows of 20 make 5. A viewport lower than one row still counts
    // as one, so that paging moves.
    return std::max(1, viewport()->height() / rowHeight());
}

void PointListView::setTopRow(int row)
{
    verticalScrollBar()->setValue(row); // the bar clamps to its range and scrolls the contents
}

void PointListView::reset()
{
    // Cleared before the base class resets, so that a measurement made from there on asks the new
    // row 0.
    m_rowSize = QSize();
    QListView::reset();
}

bool PointListView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // The size hint depends on font and style. It has to go before the base class handles the
        // event, since that can lay the view out again at once.
        m_rowSize = QSize();
        break;
    default:
        break;
    }
    return QListView::event(event);
}

bool PointListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Noted before the base class sees the event, so that a repaint it asks for finds the new
        // row in m_hover.
        m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
        m_hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

QRect PointListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.model() != model())
        return {};
    // As QListView's list box: the rows as wide as the view, and as their text when the view
    // scrolls sideways (the combo box's does not: its rows elide).
    const QSize row = rowSize();
    // Relative to the top row, in 64 bits before the clamp: with row 10 on top and a height of 20,
    // row 12 is at 40 and row 8 at -40.
    const int y = ClampToInt(qint64(index.row() - topRow()) * row.height());
    const int inside = viewport()->width() - 2 * spacing();
    const bool scrolls = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    // A text 300 wide in a viewport of 200, without spacing, gives a rect of 300 when the view
    // scrolls sideways and 200 when it does not.
    const int width = scrolls ? std::max(row.width(), inside) : inside;
    return { spacing() - horizontalOffset(), y, width, row.height() };
}

QModelIndex PointListView::indexAt(const QPoint &point) const
{
    // Negative y is turned away before the division, which rounds toward zero: -5 / 20 is 0 and
    // would hit the top row.
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    // With row 10 on top and a height of 20, y = 45 is row 10 + 2 = 12. Space below the last row
    // gives an invalid index.
    const qint64 row = topRow() + qint64(point.y() / rowHeight());
    return row < rows() ? rowIndex(static_cast<int>(row)) : QModelIndex();
}

void PointListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    const int row = index.row();
    const int page = pageRows();
    switch (hint) {
    // The smallest move that shows the row whole. With 10 on top and a page of 5, row 14 moves
    // nothing, row 15 makes 11 the top and row 8 makes 8 the top.
    case EnsureVisible:
        if (row < topRow())
            setTopRow(row);
        else if (row - topRow() >= page)
            setTopRow(row - page + 1);
        break;
    case PositionAtTop:
        setTopRow(row);
        break;
    case PositionAtBottom:
        setTopRow(row - page + 1);
        break;
    case PositionAtCenter:
        // Row 20 with a page of 5 puts 18 on top, two rows on either side; near the ends the bar's
        // clamp wins.
        setTopRow(row - (page - 1) / 2);
        break;
    }
}

void PointListView::keyboardSearch(const QString &search)
{
    if (rows() <= SearchRowLimit)
        QListView::keyboardSearch(search);
}

// Works out the row in 64 bits and clamps it at the end, so a step or page past either end stops
// at the first or last row. Without a current row, any action goes to row 0. Left and right keep
// the row.
QModelIndex PointListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return rowIndex(0);
    qint64 row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= pageRows();
        break;
    case MovePageDown:
        row += pageRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return rowIndex(static_cast<int>(std::clamp<qint64>(row, 0, count - 1)));
}

int PointListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

// In pixels, as the base class expects, although the bar itself holds rows.
int PointListView::verticalOffset() const
{
    return ClampToInt(qint64(topRow()) * rowHeight());
}

bool PointListView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

// Turns a rect in viewport coordinates into one span of rows; its x is ignored, and an edge above
// the viewport counts as the viewport's top. With row 10 on top and a height of 20, a rect from y
// 25 to 65 covers rows 11 to 13.
void PointListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    const QRect area = rect.normalized();
    const int count = rows();
    const int h = rowHeight();
    const qint64 first = std::max<qint64>(0, topRow() + qint64(std::max(area.top(), 0) / h));
    const qint64 last
        = std::min<qint64>(count - 1, topRow() + qint64(std::max(area.bottom(), 0) / h));
    // Nothing under the rect. The command is still passed on with an empty selection, so that a
    // clearing flag in it takes effect.
    if (first > last) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(
        QItemSelection(rowIndex(static_cast<int>(first)), rowIndex(static_cast<int>(last))),
        command);
}

// Cuts each range to the rows on screen and unites the first and last rect, so the cost does not
// grow with the selection: rows 0 to 1,000,000 with 10 on top and a page of 5 come down to rows 10
// to 15.
QRegion PointListView::visualRegionForSelection(const QItemSelection &selection) const
{
    const int top = topRow();
    const int bottom = top + pageRows(); // the row cut by the viewport's edge included
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += visualRect(rowIndex(first)).united(visualRect(rowIndex(last)));
    }
    return region;
}

// Goes past QListView to QAbstractItemView, so the focus notice for assistive tools has to be sent
// here, with the row as the child's number.
void PointListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
#if QT_CONFIG(accessibility)
    // QListView would look the row up in the layout this view does not make.
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
#endif
    QAbstractItemView::currentChanged(current, previous);
}

QSize PointListView::viewportSizeHint() const
{
    return QAbstractItemView::viewportSizeHint();
}

void PointListView::doItemsLayout()
{
    // Nothing to lay out: a row's place is its number times the row height.
    QAbstractItemView::doItemsLayout();
}

void PointListView::updateGeometries()
{
    QAbstractItemView::updateGeometries();
    const QSize row = rowSize();
    const int page = pageRows();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setSingleStep(1);
    vertical->setPageStep(page);
    // The last top row leaves a full page: 100 rows with a page of 12 stop at 88, showing 88 to
    // 99. When all rows fit, the range is 0 to 0.
    vertical->setRange(0, std::max(0, rows() - page));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setSingleStep(std::max(row.width(), 1));
    horizontal->setPageStep(viewport()->width());
    // The combo box turns the bar off: the text that does not fit is then out of reach.
    const bool scrolls = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    horizontal->setRange(0, scrolls ? std::max(0, row.width() - viewport()->width()) : 0);
}

void PointListView::scrollContentsBy(int, int)
{
    // The popup shows a dozen rows: painting them again is cheaper than tracking what moved.
    viewport()->update();
}

void PointListView::paintEvent(QPaintEvent *)
{
    if (!model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    // The view's own state is kept aside and each row starts from it, so that flags set for one
    // row do not reach the next.
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const int first = topRow();
    const int last = std::min(rows() - 1, first + pageRows()); // and the row cut at the bottom
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            // Set for enabled rows too: the option is reused, and a disabled row would otherwise
            // leave its grey palette to the rows after it.
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        // setFlag also clears: the view's state may carry MouseOver itself, which would light up
        // all the rows.
        option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}
