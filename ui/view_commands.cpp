/*
 * Builds the scale and grid commands of the view menu and carries them, the wheel and dragging to
 * the document. A view command asks m_doc for a step, and showViewStep passes the result to
 * showStep. The label in the menu bar's corner has two uses: it shows the scale, or for three
 * seconds a note that a limit was reached, until the timer calls showScale. createViewMenu must
 * run before connectViewCommands and showScale, which use the actions and the label it makes.
 */
#include "form1.h"

#include "form1_commands.h"
#include "image_view.h"
#include "screen_rounding.h"
#include "view_scale.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// «Масштаб 1:8» below one pixel a unit, «Масштаб 4:1» above.
QString ScaleCaption(int32_t power)
{
    // A power of 3 gives 8:1, -3 gives 1:8, and 0 gives 1:1. The 64-bit one lets the shift go
    // beyond 30 without overflowing an int.
    const QString ratio = QString::number(qint64(1) << std::abs(power));
    return power >= 0 ? QStringLiteral("Масштаб %1:1").arg(ratio)
                      : QStringLiteral("Масштаб 1:%1").arg(ratio);
}

// Said in the caption's place for a moment when a view command is held back.
const QString kOriginLimitText = QStringLiteral("Дальше нельзя: начало координат вне пределов");
const QString kScaleLimitText = QStringLiteral("Дальше нельзя: предел масштаба");
constexpr int kNoteMilliseconds = 3000;

} // namespace

void TForm1::createViewMenu()
{
    ViewMenu->addSeparator();
    // The action is taken by reference to the pointer, so each call fills the form's own member.
    const auto add = [this](QAction *&action, const char *name, const QString &text,
                         const QList<QKeySequence> &keys) {
        action = ViewMenu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
    };
    // Where plus is typed with Shift on the equals key, Ctrl and that key zoom in without Shift.
    // The first key listed is the one the tooltip names.
    add(ZoomInAction, "ZoomInAction", QStringLiteral("&Увеличить"),
        { QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal) });
    add(ZoomOutAction, "ZoomOutAction", QStringLiteral("Ум&еньшить"),
        { QKeySequence(Qt::CTRL | Qt::Key_Minus) });
    add(ActualSizeAction, "ActualSizeAction", QStringLiteral("Масштаб &1:1"),
        { QKeySequence(Qt::CTRL | Qt::Key_0) });
    add(FitAction, "FitAction", QStringLiteral("&Показать всю фигуру"),
        { QKeySequence(Qt::CTRL | Qt::Key_F) });
    add(GridAction, "GridAction", QStringLiteral("&Сетка"), { QKeySequence(Qt::CTRL | Qt::Key_G) });
    GridAction->setCheckable(true);

    // Beside the menus, so that it moves and covers nothing of the window's layout. The menu bar
    // places its corner at the label's size hint and does not follow a new text: the hint is
    // held at the widest text (a label's hint is at least its minimum width), so that no caption
    // is cut at the window's edge.
    ScaleText = new QLabel(menuBar());
    ScaleText->setObjectName(QStringLiteral("ScaleText"));
    // Set before the texts are measured, since the size hint includes the margins.
    ScaleText->setContentsMargins(0, 0, m_scale(6), 0);
    ScaleText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QStringList texts { kOriginLimitText, kScaleLimitText };
    // Both signs are measured, and both notes with them: any text the label will carry has to be
    // in this list.
    for (int32_t power = -kMaxScalePower; power <= kMaxScalePower; ++power)
        texts << ScaleCaption(power);
    int widest = 0;
    for (const QString &text : texts) {
        ScaleText->setText(text);
        widest = std::max(widest, ScaleText->sizeHint().width());
    }
    ScaleText->setMinimumWidth(widest);
    // The measuring left the last caption in the label, so the text is put back to 1:1.
    ScaleText->setText(ScaleCaption(0));
    menuBar()->setCornerWidget(ScaleText, Qt::TopRightCorner);
    m_scaleNote = new QTimer(this);
    m_scaleNote->setObjectName(QStringLiteral("ScaleNote"));
    m_scaleNote->setSingleShot(true);
    m_scaleNote->setInterval(kNoteMilliseconds);
    connect(m_scaleNote, &QTimer::timeout, this, &TForm1::showScale);
}

void TForm1::connectViewCommands()
{
    connect(ZoomInAction, &QAction::triggered, this, command(&TForm1::ZoomIn));
    connect(ZoomOutAction, &QAction::triggered, this, command(&TForm1::ZoomOut));
    connect(ActualSizeAction, &QAction::triggered, this, command(&TForm1::ActualSize));
    connect(FitAction, &QAction::triggered, this, command(&TForm1::FitFigure));
    // toggled also comes when code changes the check mark, not only when the user does.
    connect(GridAction, &QAction::toggled, this, [this](bool on) {
        guarded([this, on] { showStep(m_doc->showGrid(on, *job(kRedrawText), clearing())); });
    });
    // Choosing a row marks its point until the next command; no run of moves ends.
    connect(ComboBox2, &QComboBox::activated, this, [this](int row) {
        guarded([this, row] { Image1->setMark(m_doc->chooseListed(row)); }, Run::Keeps);
    });
    Image1->setWheelZoom([this](QPoint pixel, int notches) {
        guarded([this, pixel, notches] { zoomAt(pixel, notches); });
    });
    // The start of a drag is a command of its own; its moves are guarded with Run::Keeps, as
    // choosing a row is.
    Image1->setDragHandlers({ command(&TForm1::dragBegan),
        [this](QPoint total) { guarded([this, total] { dragged(total); }, Run::Keeps); } });
}

// Gives the part of the picture not covered by the scroll bars, in the surface's pixels rather
// than the widget's. With the image at x = 0 and 800 wide, ScrollBar2 at x = 780 and a ratio of
// 1.5, the width is 780 · 1.5 = 1170, if the surface is that wide.
QSize TForm1::visibleArea()
{
    const QImage &surface = Image1->surface();
    const QRect area = Image1->geometry();
    int width = area.width();
    int height = area.height();
    // A bar that does not overlap the image takes nothing from it. Positions are compared
    // directly, which needs the bars and the image to have the same parent.
    if (ScrollBar2->geometry().intersects(area))
        width = std::min(width, ScrollBar2->x() - area.x());
    if (ScrollBar1->geometry().intersects(area))
        height = std::min(height, ScrollBar1->y() - area.y());
    const qreal ratio = surface.devicePixelRatio();
    // Rounded down, so that a partly covered pixel is not counted, and kept between 0 and the
    // surface's size, also when a bar starts before the image does.
    return { std::clamp(static_cast<int>(std::floor(width * ratio)), 0, surface.width()),
        std::clamp(static_cast<int>(std::floor(height * ratio)), 0, surface.height()) };
}

void TForm1::ZoomIn()
{
    // The zoom is about the middle of what the user sees, not of the whole surface, part of which
    // may lie under the bars.
    const QSize visible = visibleArea();
    zoomAt(QPoint(MiddlePixel(visible.width()), MiddlePixel(visible.height())), 1);
}

void TForm1::ZoomOut()
{
    const QSize visible = visibleArea();
    zoomAt(QPoint(MiddlePixel(visible.width()), MiddlePixel(visible.height())), -1);
}

void TForm1::zoomAt(QPoint pixel, int steps)
{
    showViewStep(m_doc->zoomAt(pixel, steps, *job(kRedrawText), clearing()));
}

void TForm1::ActualSize()
{
    showViewStep(m_doc->actualSize(*job(kRedrawText), clearing()));
}

void TForm1::FitFigure()
{
    showViewStep(m_doc->fit(visibleArea(), *job(kRedrawText), clearing()));
}

void TForm1::dragBegan()
{
    m_doc->beginDrag();
}

void TForm1::dragged(QPoint total)
{
    // total is handed on as it comes; nothing is added up here between moves.
    showViewStep(m_doc->dragTo(total, *job(kRedrawText), clearing()));
}

void TForm1::showViewStep(const TStepResult &result)
{
    // Said after the step's caption, and also when its draw failed.
    const auto note = qScopeGuard([this, &result] {
        // This runs as the function is left, after showStep has returned or thrown. result is held
        // by reference, and the caller's temporary lives until the call is over.
        if (result.Limit != TViewLimit::None) {
            ScaleText->setText(
                result.Limit == TViewLimit::Origin ? kOriginLimitText : kScaleLimitText);
            // Starting a running timer begins its interval again, so holding a key at the limit
            // keeps the note up until three seconds after the last refusal.
            m_scaleNote->start();
        }
    });
    showStep(result);
}

void TForm1::showScale()
{
    // The caption is written now, so a note still showing ends early and its timer has nothing
    // left to restore.
    m_scaleNote->stop();
    const int32_t power = m_doc->state().View.ScalePower;
    ScaleText->setText(ScaleCaption(power));
    // shortcut() returns the first of an action's keys, read from the action so that the tooltip
    // follows a change of keys.
    const auto keys = [](const QAction *action) {
        return action->shortcut().toString(QKeySequence::NativeText);
    };
    // The single calls fill %1 to %3 in turn, and the last fills %4 to %7 at once, so a key's text
    // is not searched for placeholders. A power of 3 reads 2^3, eight screen pixels a unit.
    ScaleText->setToolTip(
        QStringLiteral("Масштаб: 2^k пикселей экрана на единицу мира, k от %1 до %2; сейчас "
                       "2^%3.\n%4 и %5 — вдвое крупнее и мельче, Ctrl и колесо мыши — у курсора, "
                       "%6 — 1:1, %7 — вся фигура.")
            .arg(-kMaxScalePower)
            .arg(kMaxScalePower)
            .arg(power)
            .arg(keys(ZoomInAction), keys(ZoomOutAction), keys(ActualSizeAction), keys(FitAction)));
}
