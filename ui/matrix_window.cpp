/*
 * Shows two 3×3 matrices as read-only tables, with a description of the product beside them. The
 * constructor builds the tables, puts each in a captioned box, fixes their sizes and fills in the
 * starting state. After that showMatrices rewrites the cells' text in place and passes the product
 * on to the description. Numbers become text through MatrixEntryText, and an accepted close is
 * reported by a signal.
 */
#include "matrix_window.h"

#include "number_text.h"
#include "product_description.h"
#include "window_placement.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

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
            // Every cell gets its item here, owned by the table: Fill and showMatrices write
            // through item(r, c) without a null check.
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    return table;
}

QGroupBox *Captioned(const QString &caption, QTableWidget *table, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(table);
    return box;
}

// Wide enough for 15 significant digits with a sign, a separator and an exponent.
void SizeTable(QTableWidget *table)
{
    const int column
        = table->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000000000000E-300"));
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(c, column);
    table->resizeRowsToContents();
    // With the scroll bars off, the fixed size must hold all three rows and columns and the frame
    // on both sides, or cells would be cut off.
    int height = 2 * table->frameWidth();
    for (int r = 0; r < 3; ++r)
        height += table->rowHeight(r);
    table->setFixedSize(3 * column + 2 * table->frameWidth(), height);
}

template <typename Matrix>
void Fill(QTableWidget *table, const Matrix &m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table->item(r, c)->setText(MatrixEntryText(m[r][c]));
}

} // namespace

QLabel *ConventionLine(QWidget *parent)
{
    auto *line
        = new QLabel(QStringLiteral("Точка — вектор-строка: [x y 1] · M = [x′ y′ 1]."), parent);
    line->setObjectName(QStringLiteral("convention"));
    return line;
}

QString MatrixEntryText(long double value)
{
    // NaN compares false with any limit, so it is picked out first. Where long double is wider
    // than double, 1e400L becomes infinity.
    double shown;
    if (std::isnan(value))
        shown = std::numeric_limits<double>::quiet_NaN();
    else if (std::fabs(value) > DBL_MAX)
        shown = std::copysign(std::numeric_limits<double>::infinity(), static_cast<double>(value));
    else
        shown = static_cast<double>(value);
    return QString::fromStdString(FloatToStr(shown));
}

MatrixWindow::MatrixWindow(QWidget *owner)
    : QWidget(owner, Qt::Tool)
    , m_latest(MakeTable(this))
    , m_product(MakeTable(this))
    , m_description(new ProductDescription(this))
{
    setObjectName(QStringLiteral("MatrixWindow"));
    setWindowTitle(QStringLiteral("Матрица"));
    // The tables and the convention on the left, what the product does beside them.
    auto *layout = new QHBoxLayout(this);
    auto *tables = new QVBoxLayout;
    layout->addLayout(tables);
    layout->addWidget(m_description);
    tables->addWidget(Captioned(QStringLiteral("Последнее преобразование"), m_latest, this));
    tables->addWidget(Captioned(QStringLiteral("Произведение с открытия"), m_product, this));
    tables->addWidget(ConventionLine(this));
    tables->addStretch();
    // The window keeps to the size its content asks for: the user cannot resize it, and it follows
    // the description when that needs more or less room.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_latest->setObjectName(QStringLiteral("latest"));
    m_product->setObjectName(QStringLiteral("product"));
    SizeTable(m_latest);
    SizeTable(m_product);
    // Until the first call from outside, the window stands as after an opening: «нет» and the
    // identity product.
    showMatrices(std::nullopt, ExtIdentityMatrix());
}

void MatrixWindow::showMatrices(const std::optional<TMatrix3> &latest, const TExtMatrix3 &product)
{
    if (latest) {
        Fill(m_latest, *latest);
    } else {
        // An earlier matrix may still be in the cells, so all nine are emptied before the word
        // goes into the middle one.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m_latest->item(r, c)->setText(QString());
        m_latest->item(1, 1)->setText(QStringLiteral("нет"));
    }
    Fill(m_product, product);
    m_description->showProduct(product);
}

void MatrixWindow::placeBeside()
{
    PlaceBesideOwner(this);
}

void MatrixWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The base class handles the event first, and only a close that went through is reported.
    // hide() sends no close event, so hiding the window from code emits nothing.
    if (event->isAccepted())
        emit closedByUser();
}
