#include "form1.h"

#include "file_dialogs.h"
#include "image_view.h"
#include "matrix_window.h"
#include "memory_budget.h"
#include "menu_keys.h"
#include "messages.h"
#include "number_text.h"
#include "screen_rounding.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <utility>

// The window's commands are in units of their own: form1_view.cpp (the rebuild, the window's
// state, the reset and the bars), open_command.cpp, transform_commands.cpp,
// history_commands.cpp, file_commands.cpp and affine_commands.cpp.

namespace {

// What a figure costs the window a point, which the load admits it by: the engine's world and
// screen points, which the snapshot, the history and the point list share; a transform's new
// world and screen arrays, made beside them so that a cancel finds the figure as it was; the
// figure before it, kept by the history's step; and a freed world array kept for the next.
constexpr std::uint64_t kWindowBytesPerPoint
    = 2 * (sizeof(TRealPoint) + sizeof(TScreenPoint)) + 2 * sizeof(TRealPoint);
static_assert(kWindowBytesPerPoint == 80);

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , m_guard(this)
    // A quarter of what the system can give now: room for many steps of a large figure, and
    // for the figure to grow.
    , m_history(AvailableMemory() / 4)
    , m_product(ExtIdentityMatrix())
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
    m_matrixWindow = new MatrixWindow(this);
    m_history.setOnChange([this] { updateEditActions(); });
    AskOpenPath = [this] { return showOpenDialog(); };

    // Fixed size: the client area below the menu is the layout's 670 x 458, scaled.
    const QSize clientSize = centralWidget()->size();
    setFixedSize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
    move(11, 104);

    // The start state is the one the first step goes back to.
    m_guard.run([this] {
        const RebuildStep step(*this);
        FormCreate();
    });
    connectHandlers();
    connectDesktop();
    connectFileCommands();
    connectAffineCommands();
    connectViewCommands();
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { m_guard.run([this, handler] { (this->*handler)(); }); };
    };
    // A bar may hold the mouse when its handler fails; the guard makes it let go.
    auto guardedBar = [this](QScrollBar *bar, void (TForm1::*handler)()) {
        return [this, bar, handler] { m_guard.run(bar, [this, handler] { (this->*handler)(); }); };
    };
    connect(Button2, &QPushButton::clicked, this, guarded(&TForm1::Button2Click));
    connect(ScrollBar1, &QScrollBar::valueChanged, this,
        guardedBar(ScrollBar1, &TForm1::ScrollBar1Change));
    connect(ScrollBar2, &QScrollBar::valueChanged, this,
        guardedBar(ScrollBar2, &TForm1::ScrollBar2Change));
    connect(N2, &QAction::triggered, this, guarded(&TForm1::N2Click));
    connect(Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
    connect(Button5, &QPushButton::clicked, this, guarded(&TForm1::Button7Click));
    connect(Button8, &QPushButton::clicked, this, guarded(&TForm1::Button8Click));
    connect(Button3, &QPushButton::clicked, this, guarded(&TForm1::Otr));
    connect(UndoAction, &QAction::triggered, this, guarded(&TForm1::Undo));
    connect(RedoAction, &QAction::triggered, this, guarded(&TForm1::Redo));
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
    // The matrix window is a window apart: the menus' keys reach their commands from it too.
    m_menuKeys->reachFrom(m_matrixWindow);

    connect(N3, &QAction::triggered, this, &QWidget::close);
    setAcceptDrops(true);
    Image1->setPixelToolTip([this](QPoint pixel) { return worldPointText(pixel); });
}

namespace {

QString NumberText(double v)
{
    return QString::fromStdString(FloatToShortestText(v, DecimalSeparator()));
}

} // namespace

QString TForm1::worldPointText(QPoint pixel) const
{
    if (!Processor)
        return {};
    double x, y;
    Processor->Mapping().FromScreen(pixel.x(), pixel.y(), x, y);
    return QStringLiteral("%1; %2").arg(NumberText(x), NumberText(y));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    m_matrixWindow->hide();
    QMainWindow::closeEvent(event);
}

void TForm1::showMatrices()
{
    if (Processor) {
        Image1->setAccessibleDescription(QStringLiteral("%1, начало координат в пикселе (%2; %3)")
                                             .arg(PointsText(Processor->Count))
                                             .arg(Processor->OriginX)
                                             .arg(Processor->OriginY));
    }
    m_matrixWindow->showMatrices(
        Processor && m_transformed ? std::optional(Processor->Matrix) : std::nullopt, m_product);
    updateInverseAction();
}

void TForm1::updateEditActions()
{
    UndoAction->setEnabled(m_history.canUndo());
    RedoAction->setEnabled(m_history.canRedo());
}
