#pragma once

// What the window tests share: a window whose error and warning boxes and open dialog are replaced
// by recorders, figures opened through the real open command, pixel probes of the surface, and
// the window's whole state, to see that a cancelled command left it alone.

#include "../test_support.h"
#include "form1.h"
#include "image_view.h"
#include "point_list_model.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

// Where a part of the bar lies, as its style paints it.
inline QPoint centreOf(QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar).center();
}

// A menu's or an item's text as it shows: the & before its key letter left out, && one &.
inline QString Shown(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// A matrix table's nine texts, row by row, as the matrix window shows them.
inline QStringList Texts(const QTableWidget *table)
{
    QStringList texts;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            texts << table->item(r, c)->text();
    return texts;
}

struct FormHarness
{
    // Each window test starts under "C", whatever the shell had, and leaves the locale it found.
    const LocaleScope cLocale { "C" };
    std::unique_ptr<TForm1> form;
    QStringList errors; // "title|message" of every box that would have shown
    QStringList warnings; // the same, of every warning box
    std::optional<QString> nextPath; // what the open dialog answers next
    QTemporaryDir dir;
    int files = 0;

    FormHarness()
        : form(std::make_unique<TForm1>())
    {
        form->errorGuard().setReporter([this](const QString &title, const QString &message) {
            errors << title + QLatin1Char('|') + message;
        });
        form->errorGuard().setWarningReporter([this](const QString &title, const QString &message) {
            warnings << title + QLatin1Char('|') + message;
        });
        form->AskOpenPath = [this] { return nextPath; };
    }

    // Writes a point file and opens it through the open command.
    void open(const std::string &content)
    {
        const QString path = dir.filePath(QStringLiteral("figure%1.txt").arg(++files));
        std::ofstream(path.toStdString(), std::ios::binary) << content;
        openPath(path);
    }

    // Writes a point file into the harness's folder, for the ways of opening besides the dialog.
    QString writeFile(const QString &name, const std::string &content)
    {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << content;
        return path;
    }

    void openPath(const std::optional<QString> &path)
    {
        nextPath = path;
        form->N2->trigger();
    }

    QImage &surface() { return form->Image1->surface(); }
    static QRgb face()
    {
        return QApplication::palette().color(QPalette::Button).rgb() | 0xFF000000;
    }
    static QRgb ink()
    {
        return QApplication::palette().color(QPalette::WindowText).rgb() | 0xFF000000;
    }
    static constexpr QRgb white = 0xFFFFFFFF;

    // Pixels of a column or row that are exactly the given colour.
    int countInColumn(int x, QRgb c) { return countIn(x, true, c); }
    int countInRow(int y, QRgb c) { return countIn(y, false, c); }
    int countAll(QRgb c)
    {
        int n = 0;
        for (int y = 0; y < surface().height(); ++y)
            n += countInRow(y, c);
        return n;
    }

private:
    int countIn(int at, bool column, QRgb c)
    {
        const QImage &s = surface();
        int n = 0;
        const int len = column ? s.height() : s.width();
        for (int i = 0; i < len; ++i)
            n += (column ? s.pixel(at, i) : s.pixel(i, at)) == c;
        return n;
    }
};

inline QString FigureText(const TRealPix &points)
{
    const std::unique_ptr<char[]> text(toString(points));
    return QString::fromLatin1(text.get());
}

// Parts of the window a state may leave out: neither taken nor compared.
namespace WindowPart {
enum : unsigned {
    kScreenPoints = 1, // free after a cancelled draw: nothing reads them but a draw
    kPicture = 2, // a redraw that does not clear leaves what was there
    kHistory = 4, // the steps and what they let undo and redo
    kOpenedPath = 8, // the file the save dialogs propose, which undo leaves
    kPointList = 16, // which rows it shows, and its text
};
} // namespace WindowPart
using namespace WindowPart;

// The window's whole state, as the user and the commands see it: what a cancelled command must
// leave alone, and what undo and redo put back.
struct WindowState
{
    unsigned leftOut = 0;
    TRealPix points;
    TScreenPix screen;
    TRealPix snapshot;
    int32_t count = 0;
    TMatrix3 matrix {};
    TExtMatrix3 product {};
    int32_t originX = 0, originY = 0, scalePower = 0;
    int bar1 = 0, bar1Min = 0, bar1Max = 0, bar2 = 0, bar2Min = 0, bar2Max = 0;
    int rows = 0;
    QStringList rowTexts; // every row of a short list; the first and last few of a long one
    QString listText;
    QImage surface;
    std::size_t steps = 0;
    std::uint64_t historyBytes = 0;
    bool canUndo = false, canRedo = false, undoEnabled = false, redoEnabled = false;
    QString opened;

    explicit WindowState(TForm1 &f, unsigned leaveOut = 0)
        : leftOut(leaveOut)
    {
        const T2DGraphProgesor &p = f.document().engine();
        points = p.Points;
        if (!(leaveOut & kScreenPoints))
            screen = p.ScreenPoints;
        snapshot = f.document().state().Snapshot;
        count = p.Count;
        matrix = p.Matrix;
        product = f.document().state().Product;
        originX = p.OriginX;
        originY = p.OriginY;
        scalePower = p.ScalePower;
        bar1 = f.ScrollBar1->value();
        bar1Min = f.ScrollBar1->minimum();
        bar1Max = f.ScrollBar1->maximum();
        bar2 = f.ScrollBar2->value();
        bar2Min = f.ScrollBar2->minimum();
        bar2Max = f.ScrollBar2->maximum();
        const PointListModel &list = *f.pointListModel();
        rows = list.rowCount();
        constexpr int kEnds = 8;
        for (int r = 0; r < rows; ++r) {
            if (r == kEnds && rows > 2 * kEnds)
                r = rows - kEnds;
            rowTexts << list.rowText(r);
        }
        listText = f.ComboBox2->currentText();
        if (!(leaveOut & kPicture))
            surface = f.Image1->surface().copy();
        if (!(leaveOut & kHistory)) {
            steps = f.document().history().steps();
            historyBytes = f.document().history().bytes();
            canUndo = f.document().history().canUndo();
            canRedo = f.document().history().canRedo();
            undoEnabled = f.UndoAction->isEnabled();
            redoEnabled = f.RedoAction->isEnabled();
        }
        if (!(leaveOut & kOpenedPath))
            opened = f.document().state().OpenedPath;
    }
    explicit WindowState(FormHarness &h, unsigned leaveOut = 0)
        : WindowState(*h.form, leaveOut)
    { }

    // The parts that differ from other, named, besides those either leaves out; empty when
    // none do. A short figure that differs is shown.
    QString differences(const WindowState &other, unsigned leaveOut = 0) const
    {
        const unsigned out = leaveOut | leftOut | other.leftOut;
        QStringList d;
        if (!SameBits(points, other.points) || count != other.count) {
            d << (points.size() + other.points.size() <= 32
                    ? QStringLiteral("figure %1, not %2")
                          .arg(FigureText(points), FigureText(other.points))
                    : QStringLiteral("figure"));
        }
        if (!(out & kScreenPoints) && screen != other.screen)
            d << QStringLiteral("screen points");
        if (!SameBits(matrix, other.matrix))
            d << QStringLiteral("matrix");
        if (!SameBits(product, other.product))
            d << QStringLiteral("product");
        if (originX != other.originX || originY != other.originY)
            d << QStringLiteral("origin");
        if (scalePower != other.scalePower)
            d << QStringLiteral("scale");
        if (bar1 != other.bar1 || bar2 != other.bar2 || bar1Max != other.bar1Max
            || bar2Max != other.bar2Max || bar1Min != other.bar1Min || bar2Min != other.bar2Min)
            d << QStringLiteral("bars");
        if (!SameBits(snapshot, other.snapshot))
            d << QStringLiteral("snapshot");
        if (!(out & kPointList)
            && (rows != other.rows || rowTexts != other.rowTexts || listText != other.listText))
            d << QStringLiteral("point list");
        if (!(out & kPicture) && surface != other.surface)
            d << QStringLiteral("surface");
        if (!(out & kHistory)
            && (steps != other.steps || historyBytes != other.historyBytes
                || canUndo != other.canUndo || canRedo != other.canRedo
                || undoEnabled != other.undoEnabled || redoEnabled != other.redoEnabled))
            d << QStringLiteral("history");
        if (!(out & kOpenedPath) && opened != other.opened)
            d << QStringLiteral("opened file");
        return d.join(QLatin1String(", "));
    }
};

// Whether the screen points count: they are the last projection's, complete or not, and a
// cancelled draw may leave them changed, since nothing reads them but a draw, which projects
// afresh.
enum class TScreenPointsAre { Kept, Free };

inline void VerifySameWindow(
    const WindowState &after, const WindowState &before, TScreenPointsAre screen)
{
    QCOMPARE(
        after.differences(before, screen == TScreenPointsAre::Free ? unsigned(kScreenPoints) : 0u),
        QString());
}
