#include "form1.h"

#include "field_start.h"
#include "image_view.h"
#include "job.h"
#include "matrix_window.h"
#include "memory_budget.h"
#include "menu_keys.h"
#include "messages.h"
#include "number_text.h"
#include "point_list_model.h"
#include "screen_rounding.h"
#include "watched_job.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>

#include <utility>

// The commands are in form1_commands.cpp, the transform menu's in affine_commands.cpp, the view
// menu's in view_commands.cpp, the save and the export in file_commands.cpp.

namespace {

// What a figure costs the window a point, which the load admits it by: the engine's world and
// screen points, which the snapshot, the history and the point list share; a transform's new
// world and screen arrays, made beside them so that a cancel finds the figure as it was; the
// figure before it, kept by the history's step; and a freed world array kept for the next.
constexpr std::uint64_t kWindowBytesPerPoint
    = 2 * (sizeof(TRealPoint) + sizeof(TScreenPoint)) + 2 * sizeof(TRealPoint);
static_assert(kWindowBytesPerPoint == 80);

QString NumberText(double v)
{
    return QString::fromStdString(FloatToShortestText(v, DecimalSeparator()));
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , m_guard(this)
{
    SetFigureBytesPerPoint(kWindowBytesPerPoint);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // 8 points at 96 dpi; on another density the whole layout follows the font's height.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    const QScreen *display = screen();
    m_scale = LayoutScale::forDensity(display ? display->logicalDotsPerInchY() : 96, font);
    setFont(font);

    createControls();
    QImage &surface = Image1->surface();
    const QPalette &colours = palette();
    // The grid's numbers in the window's font, smaller, in the surface's own pixels.
    QFont gridFont = font;
    gridFont.setPixelSize(std::max(1, qRound(m_scale(9) * surface.devicePixelRatio())));
    // The history keeps a quarter of what the system can give now: room for many steps of a
    // large figure, and for the figure to grow.
    m_doc = std::make_unique<TFigureDocument>(surface, AvailableMemory() / 4,
        TDrawColours { colours.color(QPalette::Active, QPalette::Button).rgb() & 0xFFFFFFu,
            colours.color(QPalette::Active, QPalette::WindowText).rgb() & 0xFFFFFFu },
        gridFont);
    m_matrixWindow = new MatrixWindow(this);
    m_doc->history().setOnChange([this] {
        UndoAction->setEnabled(m_doc->history().canUndo());
        RedoAction->setEnabled(m_doc->history().canRedo());
    });
    AskOpenPath = [this] { return showOpenDialog(); };

    // The bars lie along the drawing area in the window's own units, but their ranges are the
    // surface's pixels: one step of a bar moves the origin by one pixel of the surface.
    ScrollBar2->setGeometry(Image1->width(), Image1->y(), ScrollBar2->width(), Image1->height());
    ScrollBar1->setGeometry(
        0, Image1->height() + ScrollBar1->height(), Image1->width(), ScrollBar1->height());
    // Fixed size: the client area below the menu is the layout's 670 x 458, scaled.
    const QSize clientSize = centralWidget()->size();
    setFixedSize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
    move(11, 104);
    m_doc->setVisibleArea(visibleArea());

    // The start state is the one the first step goes back to.
    guarded([this] {
        TImmediateJob now;
        showStep(m_doc->start(now));
    });
    connectHandlers();
    connectDesktop();
    connectFileCommands();
    connectAffineCommands();
    connectViewCommands();
    connectHelpCommands();
}

TForm1::~TForm1()
{
    // The matrix window outlives the document by a moment: it no longer reads the history.
    m_matrixWindow->showJournal(nullptr);
}

void TForm1::guarded(const std::function<void()> &handler, Run run, QScrollBar *bar)
{
    // Never a command inside a running one: what reaches a handler while a long command waits
    // (a button released that was pressed before it, a drag's move, a queued drop) is dropped.
    if (m_commandRunning)
        return;
    const QScopedValueRollback running(m_commandRunning, true);
    m_guard.run(bar, [&] {
        if (run == Run::Breaks)
            m_doc->breakRun();
        handler();
    });
}

std::function<void()> TForm1::command(void (TForm1::*handler)(), Run run, QScrollBar *bar)
{
    return
        [this, handler, run, bar] { guarded([this, handler] { (this->*handler)(); }, run, bar); };
}

void TForm1::connectHandlers()
{
    connect(Button2, &QPushButton::clicked, this, command(&TForm1::Button2Click));
    // A bar may hold the mouse when its handler fails; the guard makes it let go.
    connect(ScrollBar1, &QScrollBar::valueChanged, this,
        command(&TForm1::ScrollBar1Change, Run::Keeps, ScrollBar1));
    connect(ScrollBar2, &QScrollBar::valueChanged, this,
        command(&TForm1::ScrollBar2Change, Run::Keeps, ScrollBar2));
    connect(N2, &QAction::triggered, this, command(&TForm1::N2Click));
    connect(Button1, &QPushButton::clicked, this, command(&TForm1::Button1Click));
    connect(Button5, &QPushButton::clicked, this, command(&TForm1::Button7Click));
    connect(Button8, &QPushButton::clicked, this, command(&TForm1::Button8Click));
    connect(Button3, &QPushButton::clicked, this, command(&TForm1::Otr));
    connect(UndoAction, &QAction::triggered, this, command(&TForm1::Undo));
    connect(RedoAction, &QAction::triggered, this, command(&TForm1::Redo));
    connect(MatrixAction, &QAction::toggled, this, [this](bool on) {
        if (on) {
            m_matrixWindow->placeBeside();
            m_matrixWindow->show();
        } else {
            m_matrixWindow->hide();
        }
    });
    connect(m_matrixWindow, &MatrixWindow::closedByUser, MatrixAction,
        [this] { MatrixAction->setChecked(false); });
    connect(m_matrixWindow, &MatrixWindow::stepChosen, this,
        [this](std::size_t index) { guarded([this, index] { goToStep(index); }); });
}

void TForm1::connectDesktop()
{
    // Return (or Enter) in a field presses its panel's button, through the button's own
    // guarded handler.
    const std::pair<QLineEdit *, QPushButton *> fieldButtons[] = { { Edit1, Button1 },
        { Edit2, Button1 }, { Edit3, Button5 }, { Edit4, Button5 }, { Edit9, Button8 } };
    for (const auto &[field, button] : fieldButtons)
        connect(field, &QLineEdit::returnPressed, button, &QPushButton::click);

    m_menuKeys = new MenuKeysFirst(this);
    // The point list's box hands the keys to its field itself, past the field's filters.
    for (QWidget *field : std::initializer_list<QWidget *> {
             Edit1, Edit2, Edit3, Edit4, Edit9, ComboBox2, ComboBox2->lineEdit() })
        m_menuKeys->watch(field);
    // A chosen row shows the start of its point, not the end of its text.
    ShowValueStart(ComboBox2->lineEdit());
    // The matrix window is a window apart: the menus' keys reach their commands from it too.
    m_menuKeys->reachFrom(m_matrixWindow);

    connect(N3, &QAction::triggered, this, &QWidget::close);
    setAcceptDrops(true);
    Image1->setPixelToolTip([this](QPoint pixel) { return worldPointText(pixel); });
}

std::unique_ptr<TJob> TForm1::job(const QString &label)
{
    return std::make_unique<WatchedJob>(this, label, m_jobSeams);
}

bool TForm1::clearing() const
{
    return CK->isChecked();
}

void TForm1::showStep(const TStepResult &result)
{
    const TWindowState &s = m_doc->state();
    {
        const QSignalBlocker block1(ScrollBar1);
        const QSignalBlocker block2(ScrollBar2);
        const QSignalBlocker block3(GridAction);
        ScrollBar1->setRange(s.View.MinX, s.View.MaxX);
        ScrollBar1->setValue(s.View.OriginX);
        ScrollBar2->setRange(s.View.MinY, s.View.MaxY);
        ScrollBar2->setValue(s.View.OriginY);
        GridAction->setChecked(s.View.Grid);
    }
    showScale();
    if (result.ListRefilled) {
        ComboBox2->setEditText(QString());
        m_pointList->refill(s.Snapshot);
        ComboBox2->setCurrentIndex(0);
    }
    if (result.End == TStepEnd::Shown) {
        Image1->setMark(std::nullopt); // the listed point is marked until the next command
        Image1->update();
    }
    showMatrices();
    // Told once the figure is drawn as read, and before a failure of its draw, which the load's
    // word explains.
    if (result.Loaded && result.End == TStepEnd::Shown) {
        const QString word = LoadMessage(*result.Loaded, ShownFileName(s.OpenedPath));
        if (!word.isEmpty())
            m_guard.warn(word);
    }
    if (result.Failure)
        std::rethrow_exception(result.Failure);
}

QString TForm1::worldPointText(QPoint pixel) const
{
    double x, y;
    m_doc->engine().Mapping().FromScreen(pixel.x(), pixel.y(), x, y);
    return QStringLiteral("%1; %2").arg(NumberText(x), NumberText(y));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    m_matrixWindow->hide();
    QMainWindow::closeEvent(event);
}

void TForm1::showMatrices()
{
    const TWindowState &s = m_doc->state();
    Image1->setAccessibleDescription(QStringLiteral("%1, начало координат в пикселе (%2; %3)")
                                         .arg(PointsText(s.Points.size()))
                                         .arg(s.View.OriginX)
                                         .arg(s.View.OriginY));
    m_matrixWindow->showMatrices(s.Transformed ? std::optional(s.Matrix) : std::nullopt, s.Product);
    m_matrixWindow->showJournal(&m_doc->history());
    updateInverseAction();
}
