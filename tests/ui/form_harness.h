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

// All of the window that a cancelled command must leave alone.
struct WindowState
{
    TRealPix points;
    TScreenPix screen;
    TRealPix snapshot;
    int32_t count = 0;
    TMatrix3 matrix {};
    TExtMatrix3 product {};
    int32_t originX = 0, originY = 0;
    int bar1 = 0, bar1Max = 0, bar2 = 0, bar2Max = 0;
    int rows = 0;
    QString firstRow, lastRow, listText;
    QImage surface;
    std::size_t steps = 0;
    std::uint64_t historyBytes = 0;
    bool canUndo = false, canRedo = false, undoEnabled = false, redoEnabled = false;
    QString opened;

    explicit WindowState(FormHarness &h)
    {
        TForm1 &f = *h.form;
        const T2DGraphProgesor &p = *f.processor();
        points = p.Points;
        screen = p.ScreenPoints;
        snapshot = f.snapshot();
        count = p.Count;
        matrix = p.Matrix;
        product = f.product();
        originX = p.OriginX;
        originY = p.OriginY;
        bar1 = f.ScrollBar1->value();
        bar1Max = f.ScrollBar1->maximum();
        bar2 = f.ScrollBar2->value();
        bar2Max = f.ScrollBar2->maximum();
        rows = f.pointListModel()->rowCount();
        firstRow = rows > 0 ? f.pointListModel()->rowText(0) : QString();
        lastRow = rows > 0 ? f.pointListModel()->rowText(rows - 1) : QString();
        listText = f.ComboBox2->currentText();
        surface = h.surface().copy();
        steps = f.history().steps();
        historyBytes = f.history().bytes();
        canUndo = f.history().canUndo();
        canRedo = f.history().canRedo();
        undoEnabled = f.UndoAction->isEnabled();
        redoEnabled = f.RedoAction->isEnabled();
        opened = f.openedPath();
    }
};

// Whether the screen points count: they are the last projection's, complete or not, and a
// cancelled draw may leave them changed, since nothing reads them but a draw, which projects
// afresh.
enum class TScreenPointsAre { Kept, Free };

inline void VerifySameWindow(
    const WindowState &after, const WindowState &before, TScreenPointsAre screen)
{
    QVERIFY(SameBits(after.points, before.points));
    if (screen == TScreenPointsAre::Kept)
        QVERIFY(after.screen == before.screen);
    QVERIFY(SameBits(after.snapshot, before.snapshot));
    QCOMPARE(after.count, before.count);
    QVERIFY(SameBits(after.matrix, before.matrix));
    QVERIFY(SameBits(after.product, before.product));
    QCOMPARE(after.originX, before.originX);
    QCOMPARE(after.originY, before.originY);
    QCOMPARE(after.bar1, before.bar1);
    QCOMPARE(after.bar1Max, before.bar1Max);
    QCOMPARE(after.bar2, before.bar2);
    QCOMPARE(after.bar2Max, before.bar2Max);
    QCOMPARE(after.rows, before.rows);
    QCOMPARE(after.firstRow, before.firstRow);
    QCOMPARE(after.lastRow, before.lastRow);
    QCOMPARE(after.listText, before.listText);
    QVERIFY(after.surface == before.surface);
    QCOMPARE(after.steps, before.steps);
    QCOMPARE(after.historyBytes, before.historyBytes);
    QCOMPARE(after.canUndo, before.canUndo);
    QCOMPARE(after.canRedo, before.canRedo);
    QCOMPARE(after.undoEnabled, before.undoEnabled);
    QCOMPARE(after.redoEnabled, before.redoEnabled);
    QCOMPARE(after.opened, before.opened);
}
