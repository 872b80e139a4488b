// The point list's popup over a figure of millions of rows: what it shows, how it moves, that it
// keeps nothing per row, and that at a few rows it looks just as Qt's own list did.

#include "form_harness.h"
#include "point_list_model.h"
#include "point_list_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

// Row i is (i, -i), so a row's text names its number; the last row is set apart.
TRealPix Numbered(int rows)
{
    TRealPix points(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        points[static_cast<std::size_t>(i)] = { double(i), -double(i) };
    return points;
}

QString RowText(int i)
{
    return QStringLiteral("%1,%2").arg(i).arg(i == 0 ? 0 : -i);
}

constexpr int kLarge = 2000000;

// What an opened popup shows: its place, its pixels and its scroll bars.
struct PopupLook
{
    QRect geometry;
    QImage image;
    int top = -1;
    int verticalMaximum = -1;
    int horizontalMaximum = -1;

    static PopupLook of(QComboBox *list)
    {
        list->showPopup();
        QAbstractItemView *view = list->view();
        QWidget *popup = view->window();
        if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, 1000))
            return {};
        QTest::qWait(10);
        PopupLook look { popup->geometry(), popup->grab().toImage(),
            view->indexAt(QPoint(1, 1)).row(), view->verticalScrollBar()->maximum(),
            view->horizontalScrollBar()->maximum() };
        list->hidePopup();
        return look;
    }
};

} // namespace

class TestPointList : public QObject
{
    Q_OBJECT

private slots:
    void popupShowsRowsAtLargeSizes();
    void keysMoveTheCurrentRow_data();
    void keysMoveTheCurrentRow();
    void pickingARowSetsTheText();
    void typedLetterSearches_data();
    void typedLetterSearches();
    void popupKeepsNothingPerRow();
    void looksAsQtsOwnList_data();
    void looksAsQtsOwnList();
    void refilledAfterEmptyMeasuresAsNew();

private:
    // The window shown, its list refilled from points as the rebuild does.
    struct Shown
    {
        FormHarness h;
        TRealPix points;
        QComboBox *list = nullptr;
        PointListView *view = nullptr;

        explicit Shown(TRealPix figure)
            : points(std::move(figure))
        {
            h.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
            list = h.form->ComboBox2;
            list->setEditText(QString());
            h.form->pointListModel()->refill(points);
            list->setCurrentIndex(0);
            view = qobject_cast<PointListView *>(list->view());
            QVERIFY(view);
        }
        void open()
        {
            list->showPopup();
            QTRY_VERIFY(view->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        }
        // The texts of the rows wholly inside the popup, top to bottom.
        QStringList shownTexts() const
        {
            QStringList texts;
            const QRect area = view->viewport()->rect();
            for (int y = view->rowHeight() / 2; y < area.height(); y += view->rowHeight()) {
                const QModelIndex index = view->indexAt(QPoint(area.width() / 2, y));
                if (index.isValid() && area.contains(view->visualRect(index)))
                    texts << index.data().toString();
            }
            return texts;
        }
    };
};

void TestPointList::popupShowsRowsAtLargeSizes()
{
    Shown s(Numbered(kLarge));
    QCOMPARE(s.list->count(), kLarge);
    s.open();
    const QStringList texts = s.shownTexts();
    QCOMPARE(texts.size(), s.list->maxVisibleItems());
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(texts[i], RowText(i));
    QCOMPARE(s.view->currentIndex().row(), 0);
    QCOMPARE(s.view->verticalScrollBar()->maximum(), kLarge - s.list->maxVisibleItems());
    s.list->hidePopup();
    QTRY_VERIFY(!s.view->isVisible());
    QCOMPARE(s.list->currentText(), RowText(0));
    QVERIFY(s.h.errors.isEmpty());
}

void TestPointList::keysMoveTheCurrentRow_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row"); // the current row after them
    QTest::addColumn<int>("top"); // the first row shown
    const int page = 10; // the popup's rows
    const int last = kLarge - 1;
    QTest::newRow("End") << QList<int> { Qt::Key_End } << last << last - page + 1;
    QTest::newRow("End, Home") << QList<int> { Qt::Key_End, Qt::Key_Home } << 0 << 0;
    QTest::newRow("Down") << QList<int> { Qt::Key_Down } << 1 << 0;
    QTest::newRow("PageDown twice")
        << QList<int> { Qt::Key_PageDown, Qt::Key_PageDown } << 2 * page << page + 1;
    QTest::newRow("End, Up") << QList<int> { Qt::Key_End, Qt::Key_Up } << last - 1
                             << last - page + 1;
    QTest::newRow("End, Down stays")
        << QList<int> { Qt::Key_End, Qt::Key_Down } << last << last - page + 1;
    QTest::newRow("Up at the top stays") << QList<int> { Qt::Key_Up } << 0 << 0;
}

void TestPointList::keysMoveTheCurrentRow()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    QFETCH(int, top);
    Shown s(Numbered(kLarge));
    s.open();
    for (const int key : keys)
        QTest::keyClick(s.view, Qt::Key(key));
    QCOMPARE(s.view->currentIndex().row(), row);
    QCOMPARE(s.view->topRow(), top);
    const QStringList texts = s.shownTexts();
    QVERIFY(!texts.isEmpty());
    QCOMPARE(texts.first(), RowText(top));
    QCOMPARE(texts.last(), RowText(top + texts.size() - 1));
    QVERIFY(texts.contains(RowText(row)));
}

void TestPointList::pickingARowSetsTheText()
{
    Shown s(Numbered(kLarge));
    s.open();
    // Return on the last row, then a click on the third row shown after Home.
    QTest::keyClick(s.view, Qt::Key_End);
    QTest::keyClick(s.view, Qt::Key_Return);
    QTRY_VERIFY(!s.view->isVisible());
    QCOMPARE(s.list->currentIndex(), kLarge - 1);
    QCOMPARE(s.list->currentText(), RowText(kLarge - 1));
    QCOMPARE(s.list->lineEdit()->text(), RowText(kLarge - 1));

    s.open();
    QCOMPARE(s.view->topRow(), kLarge - s.list->maxVisibleItems()); // opens at the current row
    QTest::keyClick(s.view, Qt::Key_Home);
    const QRect third = s.view->visualRect(s.view->model()->index(2, 0));
    QTest::mouseMove(s.view->viewport(), third.center());
    QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, third.center());
    QTRY_VERIFY(!s.view->isVisible());
    QCOMPARE(s.list->currentIndex(), 2);
    QCOMPARE(s.list->currentText(), RowText(2));
    QVERIFY(s.h.errors.isEmpty());
}

void TestPointList::typedLetterSearches_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row"); // where "7" leaves the current row
    // Every row but the last reads "1,1": a search that finds the last row read them all.
    QTest::newRow("a few rows: the search finds it") << 30 << 29;
    QTest::newRow("at the limit: still searched")
        << PointListView::SearchRowLimit << PointListView::SearchRowLimit - 1;
    QTest::newRow("millions of rows: no search") << kLarge << 0;
}

void TestPointList::typedLetterSearches()
{
    QFETCH(int, rows);
    QFETCH(int, row);
    TRealPix points(static_cast<std::size_t>(rows), TRealPoint { 1, 1 });
    points.back() = { 7, 7 };
    Shown s(std::move(points));
    s.open();
    QTest::keyClick(s.view, Qt::Key_7);
    QCOMPARE(s.view->currentIndex().row(), row);
}

void TestPointList::popupKeepsNothingPerRow()
{
    if (kAddressSanitizer)
        QSKIP("the sanitizer's allocator keeps freed memory resident");
    Shown s(Numbered(kLarge));
    // The first opening at a few rows pays for what any popup needs (its window, the fonts).
    TRealPix few = Numbered(5);
    s.h.form->pointListModel()->refill(few);
    s.open();
    s.list->hidePopup();
    QTest::qWait(20);

    // From the refill on, as after an open: whatever the view keeps for the rows counts.
    // Freed memory of earlier tests goes back first, so that reusing it cannot hide a growth.
    ::malloc_trim(0);
    const long before = ResidentKiB();
    s.list->setEditText(QString());
    s.h.form->pointListModel()->refill(s.points);
    s.list->setCurrentIndex(0);
    s.open();
    QTest::keyClick(s.view, Qt::Key_End);
    QTest::qWait(20);
    QTest::keyClick(s.view, Qt::Key_Home);
    QTest::qWait(20);
    const long grown = ResidentKiB() - before;
    // QListView's layout kept an int or more per row here: 8 MB and up at two million rows.
    QVERIFY2(grown < 2048, qPrintable(QStringLiteral("resident grew by %1 KiB").arg(grown)));
}

void TestPointList::looksAsQtsOwnList_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("wide"); // a first row's text, when it is to differ
    QTest::newRow("one row") << 1 << 0 << QString();
    QTest::newRow("five rows") << 5 << 0 << QString();
    QTest::newRow("thirty rows, current in the middle") << 30 << 17 << QString();
    QTest::newRow("thirty rows, current the last") << 30 << 29 << QString();
    QTest::newRow("a first row wider than the popup")
        << 12 << 3 << QStringLiteral("-1.23456789012345E-300,-9.87654321098765E300");
}

void TestPointList::looksAsQtsOwnList()
{
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(QString, wide);
    TRealPix points = Numbered(rows);
    if (!wide.isEmpty())
        points.front() = { -1.23456789012345e-300, -9.87654321098765e300 };
    Shown s(std::move(points));
    if (!wide.isEmpty())
        QCOMPARE(s.list->itemText(0), wide);
    s.list->setCurrentIndex(current);

    const PopupLook ours = PopupLook::of(s.list);

    // The same list with Qt's own view, set up as the point list used to be.
    auto *stock = new QListView;
    stock->setUniformItemSizes(true);
    s.list->setView(stock);
    s.list->setCurrentIndex(current);
    const PopupLook theirs = PopupLook::of(s.list);

    QCOMPARE(ours.geometry, theirs.geometry);
    QCOMPARE(ours.top, theirs.top);
    QCOMPARE(ours.verticalMaximum, theirs.verticalMaximum);
    QCOMPARE(ours.horizontalMaximum, theirs.horizontalMaximum);
    QVERIFY(!ours.image.isNull());
    QCOMPARE(ours.image.size(), theirs.image.size());
    QVERIFY(ours.image == theirs.image);
}

// A view shown over an empty list has no row to measure and makes do with the font's height;
// refilled, it measures the rows it then holds, as a view that never saw the empty list does.
void TestPointList::refilledAfterEmptyMeasuresAsNew()
{
    const TRealPix none;
    TRealPix points = Numbered(12);
    points.front() = { -1.23456789012345e-300, -9.87654321098765e300 }; // wider than the view
    PointListModel model;
    model.refill(none);
    PointListView view;
    view.setModel(&model);
    view.resize(200, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(20); // its layout, put off to the event loop, measures the empty list
    model.refill(points);

    PointListView fresh;
    fresh.setModel(&model);
    fresh.resize(view.size());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QTest::qWait(20);
    QCOMPARE(view.rowHeight(), fresh.rowHeight());
    QCOMPARE(view.visualRect(model.index(5, 0)), fresh.visualRect(model.index(5, 0)));
    QCOMPARE(view.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum());
    QCOMPARE(view.horizontalScrollBar()->maximum(), fresh.horizontalScrollBar()->maximum());
    QVERIFY(view.grab().toImage() == fresh.grab().toImage());
}

QTEST_MAIN(TestPointList)
#include "tst_point_list.moc"
