/*
 * Builds the matrix window once, with two 3x3 tables, the words on the product and the list of
 * steps, and afterwards only changes what these contain. Callers hand in values through
 * showMatrices and showJournal; a row picked in the list goes back out as stepChosen. Tables and
 * list get fixed sizes from their fonts while being built, so new contents do not move the layout.
 * For placement both arrangements are measured by turning the content's layout and turning it
 * back, and the one PlaceBesideOwner picks is then applied.
 */
#include "matrix_window.h"

#include "number_text.h"
#include "product_description.h"
#include "step_journal_model.h"
#include "window_placement.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Wide enough for 15 significant digits with a sign, a separator and an exponent.
void SizeTable(QTableWidget *table)
{
    const int column
        = table->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000000000000E-300"));
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(c, column);
    // The rows are fitted to the font first, because their heights are summed below.
    table->resizeRowsToContents();
    int height = 2 * table->frameWidth();
    for (int r = 0; r < 3; ++r)
        height += table->rowHeight(r);
    // The scroll bars are off, so the fixed size has to hold every cell and the frame on both
    // sides: columns of 150 with a frame of 1 give a width of 3 * 150 + 2 = 452.
    table->setFixedSize(3 * column + 2 * table->frameWidth(), height);
}

// Every cell gets its item here, since Fill and showMatrices write through item(r, c) without a
// null check.
QTableWidget *MakeTable(QWidget *parent)
{
    auto *table = new QTableWidget(3, 3, parent);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    // Sized before any layout holds it: a layout of a window not yet shown keeps the size its
    // parts had when it first asked.
    SizeTable(table);
    return table;
}

// Adding the table to the box's layout makes the box its parent, in place of the one MakeTable was
// given.
QGroupBox *Captioned(const QString &caption, QTableWidget *table, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(table);
    return box;
}

// A template, so that the latest matrix and the extended product share one loop; MatrixEntryText
// takes either's entries as long double.
template <typename Matrix>
void Fill(QTableWidget *table, const Matrix &m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table->item(r, c)->setText(MatrixEntryText(m[r][c]));
}

// The steps' list, as wide as a table and a few rows high whatever it holds, so that the window
// keeps its size; a row too long for it is cut, and its tooltip has it whole.
QGroupBox *JournalBox(QTreeView *list, int width, QWidget *parent)
{
    auto *box = new QGroupBox(QStringLiteral("Шаги"), parent);
    auto *layout = new QVBoxLayout(box);
    auto *order = new QLabel(QStringLiteral("p′ = p·M₁·M₂·…·Mₙ: M₁ действует первой"), box);
    order->setObjectName(QStringLiteral("orderRule"));
    layout->addWidget(order);
    // A tree of one column with no roots: its rows are as wide as the list, and a long one is
    // cut with an ellipsis.
    list->setRootIsDecorated(false);
    list->setHeaderHidden(true);
    list->setItemsExpandable(false);
    // With equal heights the view need not measure every row of a long history.
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setToolTip(QStringLiteral("Шаги преобразований с открытия или сброса фигуры; выбор "
                                    "строки показывает фигуру после этого шага"));
    constexpr int kRowsShown = 5;
    // A font height of 16 and a frame of 1 give 5 * (16 + 2) + 2 = 92 pixels; further rows are
    // reached by scrolling.
    list->setFixedSize(
        width, kRowsShown * (list->fontMetrics().height() + 2) + 2 * list->frameWidth());
    layout->addWidget(list);
    return box;
}

} // namespace

QLabel *ConventionLine(QWidget *parent)
{
    auto *line
        = new QLabel(QStringLiteral("Точка — вектор-строка: [x y 1] · M = [x′ y′ 1]."), parent);
    line->setObjectName(QStringLiteral("convention"));
    return line;
}

// An entry of -1e400, where long double reaches that far, exceeds DBL_MAX in magnitude and is
// shown as negative infinity. NaN compares false with any bound, so it has its own test first.
QString MatrixEntryText(long double value)
{
    double shown;
    if (std::isnan(value))
        shown = std::numeric_limits<double>::quiet_NaN();
    else if (std::fabs(value) > DBL_MAX)
        shown = std::copysign(std::numeric_limits<double>::infinity(), static_cast<double>(value));
    else
        shown = static_cast<double>(value);
    return QString::fromStdString(FloatToStr(shown));
}

// Members are initialised in the order the header declares them, and m_content must come before
// the layout, tables and list that take it as parent. It has no parent itself until setWidget
// hands it to the scroll area.
MatrixWindow::MatrixWindow(QWidget *owner)
    : QWidget(owner, Qt::Tool)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_arrangementLayout(new QBoxLayout(QBoxLayout::LeftToRight, m_content))
    , m_latest(MakeTable(m_content))
    , m_product(MakeTable(m_content))
    , m_description(new ProductDescription(m_content))
    , m_journalModel(new StepJournalModel(this))
    , m_journal(new QTreeView(m_content))
{
    setObjectName(QStringLiteral("MatrixWindow"));
    setWindowTitle(QStringLiteral("Матрица"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content widens with the window when there is room to spare, and scrolls when there is
    // not.
    m_scroll->setWidgetResizable(true);
    m_content->setObjectName(QStringLiteral("content"));
    // The tables and the convention first, what the product does beside or under them.
    auto *tables = new QVBoxLayout;
    m_arrangementLayout->addLayout(tables);
    m_arrangementLayout->addWidget(m_description, 0, Qt::AlignLeft | Qt::AlignTop);
    tables->addWidget(Captioned(QStringLiteral("Последнее преобразование"), m_latest, m_content));
    tables->addWidget(Captioned(QStringLiteral("Произведение с открытия"), m_product, m_content));
    tables->addWidget(ConventionLine(m_content));
    m_journal->setObjectName(QStringLiteral("journal"));
    m_journal->setModel(m_journalModel);
    // Taken from the list's own font, so that the marked text differs in weight only.
    QFont bold = m_journal->font();
    bold.setBold(true);
    m_journalModel->setMarkFont(bold);
    // The table's width is already final here, fixed by SizeTable before anything is shown.
    tables->addWidget(JournalBox(m_journal, m_latest->width(), m_content));
    // Takes up spare height, so that the boxes above stay together at the top.
    tables->addStretch();
    // A click chooses a row, and so does Return on the row the keys have reached.
    const auto choose = [this](const QModelIndex &row) {
        // The row number is not itself a history index; the model translates it.
        if (row.isValid())
            emit stepChosen(m_journalModel->historyIndex(row.row()));
    };
    connect(m_journal, &QTreeView::clicked, this, choose);
    connect(m_journal, &QTreeView::activated, this, choose);
    m_scroll->setWidget(m_content);
    m_latest->setObjectName(QStringLiteral("latest"));
    m_product->setObjectName(QStringLiteral("product"));
    // Comes last because it writes to both tables and the description; the window thus starts with
    // no latest transform and an identity product.
    showMatrices(std::nullopt, ExtIdentityMatrix());
}

void MatrixWindow::showMatrices(const std::optional<TMatrix3> &latest, const TExtMatrix3 &product)
{
    if (latest) {
        Fill(m_latest, *latest);
    } else {
        // All nine cells are blanked, or entries of an earlier transform would remain around the
        // word in the middle one.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m_latest->item(r, c)->setText(QString());
        m_latest->item(1, 1)->setText(QStringLiteral("нет"));
    }
    Fill(m_product, product);
    m_description->showProduct(product);
}

// The model rereads the history before it is asked for the marked row, which would otherwise
// belong to the old list. A negative row means there is nothing to scroll to.
void MatrixWindow::showJournal(const THistory *history)
{
    m_journalModel->follow(history);
    const int marked = m_journalModel->markedRow();
    if (marked >= 0)
        m_journal->scrollTo(m_journalModel->index(marked));
}

void MatrixWindow::arrange(TMatrixArrangement arrangement)
{
    m_arrangement = arrangement;
    m_arrangementLayout->setDirection(arrangement == TMatrixArrangement::Wide
            ? QBoxLayout::LeftToRight
            : QBoxLayout::TopToBottom);
    // Drops the size cached for the previous direction, as wholeSize asks for the hint straight
    // after.
    m_arrangementLayout->invalidate();
}

// Switches the real layout, reads its hint and restores the arrangement in use, all within one
// call, so the arrangement is the same before and after.
QSize MatrixWindow::wholeSize(TMatrixArrangement arrangement)
{
    // Measured as shown: the style's fonts and margins, which polishing gives, count.
    ensurePolished();
    const TMatrixArrangement was = m_arrangement;
    arrange(arrangement);
    const QSize size = m_content->sizeHint();
    arrange(was);
    return size;
}

void MatrixWindow::placeBeside()
{
    // The order matters: the index PlaceBesideOwner returns is read below as 0 for Wide and 1 for
    // Narrow. When it returns nothing, the present arrangement stays.
    const QSize sizes[]
        = { wholeSize(TMatrixArrangement::Wide), wholeSize(TMatrixArrangement::Narrow) };
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    if (const std::optional<std::size_t> chosen = PlaceBesideOwner(this, sizes, scrollBar))
        arrange(*chosen == 0 ? TMatrixArrangement::Wide : TMatrixArrangement::Narrow);
}

// The base class handles the event first, so a close that was refused is not reported. Hiding the
// window with hide() sends no close event and emits nothing.
void MatrixWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closedByUser();
}
