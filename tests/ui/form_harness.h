#pragma once

// What the window tests share: a window whose error and warning boxes and open dialog are replaced
// by recorders, figures opened through the real open command, and pixel probes of the surface.

#include "../test_support.h"
#include "form1.h"
#include "image_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QImage>
#include <QPalette>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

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
