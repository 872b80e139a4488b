#pragma once

#include "matrix.h"

#include <QWidget>

#include <optional>

class ProductDescription;
class QBoxLayout;
class QLabel;
class QTreeView;
class QScrollArea;
class QTableWidget;
class StepJournalModel;
class THistory;

// How the window lays out its content: the words beside the tables, or under them where the
// screen beside the main window is narrow.
enum class TMatrixArrangement { Wide, Narrow };

// A window beside the main one (window_placement.h says where, and of which kind): the latest
// transform's matrix and the product of every transform since the figure was opened or reset, in
// the row-vector order the transforms use (a line under the tables says so), and beside them what
// the product does, in words. Entries are in the point list's number format, with the separator
// now in effect. Its content is as large whatever it shows; where the screen beside the main
// window has no room for it whole, the window is cut to the room and scrolls.
class MatrixWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MatrixWindow(QWidget *owner);

    // latest is the last transform's matrix since the figure was opened or reset; «нет» when
    // there has been none.
    void showMatrices(const std::optional<TMatrix3> &latest, const TExtMatrix3 &product);
    // The steps «Шаги» lists read anew from history (null: none), after every command.
    void showJournal(const THistory *history);
    // Beside the owner, covering none of it where the screen has room, in the arrangement that
    // fits, as PlaceBesideOwner places it.
    void placeBeside();

    TMatrixArrangement arrangement() const { return m_arrangement; }
    // The size of the inside that shows the whole content in an arrangement.
    QSize wholeSize(TMatrixArrangement arrangement);
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *content() const { return m_content; }
    QTableWidget *latestTable() const { return m_latest; }
    QTableWidget *productTable() const { return m_product; }
    ProductDescription *description() const { return m_description; }
    QTreeView *journalList() const { return m_journal; }
    StepJournalModel *journalModel() const { return m_journalModel; }

signals:
    // The user closed the window.
    void closedByUser();
    // The user chose the row of the step whose state, at index of the history, is to be shown.
    void stepChosen(std::size_t historyIndex);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void arrange(TMatrixArrangement arrangement);

    QScrollArea *m_scroll;
    QWidget *m_content;
    QBoxLayout *m_arrangementLayout;
    TMatrixArrangement m_arrangement = TMatrixArrangement::Wide;
    QTableWidget *m_latest;
    QTableWidget *m_product;
    ProductDescription *m_description;
    StepJournalModel *m_journalModel;
    QTreeView *m_journal;
};

// The line that says how a point meets a matrix, for every place a matrix is shown or typed.
QLabel *ConventionLine(QWidget *parent);

// An entry as the window shows it: rounded to a double (an entry beyond its range shows as
// infinite), then in the general float format.
QString MatrixEntryText(long double value);
