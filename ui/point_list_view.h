#pragma once

#include <QListView>

// The point list's popup: rows of one height, laid out by arithmetic from the top row shown, so
// that opening, scrolling and jumping cost the same for ten rows or a hundred million and the
// view keeps nothing per row. QListView stores a position for every row even when told its
// rows are uniform; this one keeps its options and its drawing of a row and replaces its
// layout: one column, top to bottom, no wrapping, no hidden rows, no drag and drop.
class PointListView : public QListView
{
    Q_OBJECT
public:
    explicit PointListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    // Above this many rows a typed letter does not search: Qt's search reads and compares the
    // rows one by one and would hold the window for seconds.
    static constexpr int SearchRowLimit = 100000;
    void keyboardSearch(const QString &search) override;

    // The first row shown, and how many rows fit the viewport whole (at least one).
    int topRow() const;
    int pageRows() const;
    int rowHeight() const { return rowSize().height(); }

public slots:
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QSize viewportSizeHint() const override;

    void doItemsLayout() override;

    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    int rows() const;
    QModelIndex rowIndex(int row) const;
    void setTopRow(int row);

    QSize rowSize() const;

    QPersistentModelIndex m_hover; // QAbstractItemView keeps its own out of reach
    mutable QSize m_rowSize; // row 0's, as QListView measures uniform rows; invalid until needed
};
