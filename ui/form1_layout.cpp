// The window's controls as laid out for 96 dpi: one row per control in creation order, then what
// each kind of control needs besides its place and text. The handlers live in form1_commands.cpp
// and beside their menus. The controls keep their inherited names, and a handler its name when
// it serves another control:
//   Button1 «Перемещение» -> Button1Click (Edit1 a=, Edit2 b=); Button5 «Масштабирование» ->
//   Button7Click (Edit3 M1=, Edit4 M2=); Button8 «Поворот» -> Button8Click (Edit9 f=), ComboBox2
//   below it the point list; Button3 «Отражение» -> Otr as ComboBox1 says; Button2 «Сброс» ->
//   Button2Click; CK «Очищать»: whether a redraw starts from a blank surface; ScrollBar1 and
//   ScrollBar2, the origin bars -> ScrollBar1Change, ScrollBar2Change
//   N1 «Файл»: N2 «Отрыть» -> N2Click, RecentMenu «Недавние файлы» the files opened last ->
//   openFile, N4 «Сохранить как…» -> N4Click, N5 «Экспорт рисунка…» -> N5Click, N3 «Выход»;
//   EditMenu «Правка»: UndoAction, RedoAction -> Undo, Redo
//   TransformMenu «Преобразования» (affine_commands.cpp): an item and a dialog a map, each
//   dialog's «Применить» applying it: TypedMatrixAction (MatrixDialog1), ShearAction
//   (ShearDialog1), RotateAboutAction (RotationDialog1), ScaleAboutAction (ScalingDialog1),
//   ReflectLineAction (ReflectionDialog1); InverseAction applies the product's inverse
//   ViewMenu «Вид» (view_commands.cpp): MatrixAction the matrix window; ZoomInAction,
//   ZoomOutAction, ActualSizeAction, FitAction the scale, which ScaleText beside the menus
//   shows; GridAction the grid; a drag on the drawing area moves the origin, Ctrl and the wheel
//   zoom there
//   HelpMenu «Справка» (help_commands.cpp): KeysAction the keys' table (KeysDialog1),
//   AboutAction, AboutQtAction
#include "form1_layout.h"

#include "bevel_panel.h"
#include "file_dialogs.h"
#include "image_view.h"
#include "origin_bar.h"
#include "point_list_model.h"
#include "point_list_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <variant>

namespace {

using enum ControlKind;

// clang-format off
#define CONTROL(field) &TForm1::field, #field
constexpr ControlRow controls[] = {
    // control              kind          parent    position      size          text
    { CONTROL(Image1),      DrawingArea,  "window", { 8, 8 },     { 425, 415 }, "" },
    { CONTROL(Panel1),      Panel,        "window", { 456, 80 },  { 209, 89 },  "" },
    { CONTROL(Button1),     Button,       "Panel1", { 16, 8 },    { 169, 25 },  "Перемещение" },
    { CONTROL(Edit1),       Edit,         "Panel1", { 32, 40 },   { 121, 21 },  "20" },
    { CONTROL(Edit2),       Edit,         "Panel1", { 32, 60 },   { 121, 21 },  "20" },
    { CONTROL(StaticText1), StaticText,   "Panel1", { 17, 40 },   { 16, 17 },   "a=" },
    { CONTROL(StaticText2), StaticText,   "Panel1", { 17, 59 },   { 16, 17 },   "b=" },
    { CONTROL(Panel2),      Panel,        "window", { 456, 176 }, { 209, 89 },  "" },
    { CONTROL(Button5),     Button,       "Panel2", { 16, 8 },    { 169, 25 },  "Масштабирование" },
    { CONTROL(Edit3),       Edit,         "Panel2", { 42, 40 },   { 121, 21 },  "20" },
    { CONTROL(Edit4),       Edit,         "Panel2", { 42, 60 },   { 121, 21 },  "20" },
    { CONTROL(StaticText3), StaticText,   "Panel2", { 17, 40 },   { 25, 17 },   "M1=" },
    { CONTROL(StaticText4), StaticText,   "Panel2", { 17, 59 },   { 25, 17 },   "M2=" },
    { CONTROL(Panel5),      Panel,        "window", { 456, 272 }, { 209, 89 },  "" },
    { CONTROL(Button8),     Button,       "Panel5", { 16, 8 },    { 169, 25 },  "Поворот" },
    { CONTROL(Edit9),       Edit,         "Panel5", { 30, 40 },   { 121, 21 },  "1.2" },
    { CONTROL(StaticText9), StaticText,   "Panel5", { 17, 40 },   { 13, 17 },   "f=" },
    { CONTROL(ComboBox2),   EditableList, "Panel5", { 16, 56 },   { 145, 21 },  "ComboBox2" },
    { CONTROL(Panel3),      Panel,        "window", { 456, 8 },   { 209, 65 },  "" },
    { CONTROL(CK),          CheckBox,     "Panel3", { 8, 8 },     { 65, 17 },   "Очищать" },
    { CONTROL(Button2),     Button,       "Panel3", { 6, 32 },    { 75, 25 },   "Сброс" },
    { CONTROL(ScrollBar1),  HBar,         "window", { 24, 8 },    { 41, 13 },   "" },
    { CONTROL(ScrollBar2),  VBar,         "window", { 8, 8 },     { 13, 57 },   "" },
    { CONTROL(Panel4),      Panel,        "window", { 456, 368 }, { 209, 73 },  "" },
    { CONTROL(Button3),     Button,       "Panel4", { 16, 8 },    { 169, 25 },  "Отражение" },
    { CONTROL(ComboBox1),   ChoiceList,   "Panel4", { 16, 40 },   { 169, 21 },  "" },
};
#undef CONTROL
// clang-format on

constexpr bool sameName(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// A row's parent is the window or a panel made by an earlier row, so that it exists when the
// row's control is made.
constexpr bool parentsComeFirst()
{
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        bool found = sameName(controls[i].parent, "window");
        for (std::size_t j = 0; j < i && !found; ++j)
            found = controls[j].kind == Panel && sameName(controls[j].name, controls[i].parent);
        if (!found)
            return false;
    }
    return true;
}
static_assert(parentsComeFirst(), "a control's parent must be a panel of an earlier row");

// Each row's control, with the window's field set to it.
QWidget *make(TForm1 &form, const ControlRow &row, QWidget *parent)
{
    return std::visit(
        [&](auto field) -> QWidget * {
            using W = std::remove_pointer_t<std::remove_reference_t<decltype(form.*field)>>;
            auto *widget = new W(parent);
            form.*field = widget;
            return widget;
        },
        row.field);
}

template <typename W>
W *as(QWidget *widget)
{
    auto *typed = qobject_cast<W *>(widget);
    Q_ASSERT(typed); // a row's kind and field disagree
    return typed;
}

void setUpBar(QScrollBar *bar, Qt::Orientation orientation)
{
    bar->setOrientation(orientation);
    // No page: an arrow and a click in the track both move by one.
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setFocusPolicy(Qt::StrongFocus);
    OriginBarKeys::install(bar);
}

void setUpEdit(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    // Flat and borderless, on the panel's own background.
    edit->setFrame(false);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, edit->parentWidget()->palette().color(QPalette::Button));
    edit->setPalette(pal);
    // A file dropped on a field opens, as anywhere on the window, instead of typing its URL.
    edit->setAcceptDrops(false);
}

} // namespace

std::span<const ControlRow> Form1Controls()
{
    return controls;
}

void TForm1::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(m_scale(QSize(670, 458)));
    setCentralWidget(client);

    for (const ControlRow &row : controls) {
        QWidget *parent = std::strcmp(row.parent, "window") == 0
            ? client
            : client->findChild<QWidget *>(QLatin1String(row.parent));
        QWidget *widget = make(*this, row, parent);
        widget->setObjectName(QLatin1String(row.name));
        widget->setGeometry(m_scale(QRect(row.position, row.size)));
        const QString text = QString::fromUtf8(row.text);

        switch (row.kind) {
        case DrawingArea:
        case Panel:
        case ChoiceList: // its items are a start state, set below
            break;
        case Button:
            as<QPushButton>(widget)->setText(text);
            break;
        case Edit:
            setUpEdit(as<QLineEdit>(widget), text);
            break;
        case StaticText:
            as<QLabel>(widget)->setText(text);
            break;
        case EditableList: {
            // The window's one editable list is its point list.
            auto *list = as<QComboBox>(widget);
            list->setEditable(true);
            list->setInsertPolicy(QComboBox::NoInsert);
            list->setCompleter(nullptr);
            // Keep the box and its popup from measuring every row of a large figure.
            list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            list->setMinimumContentsLength(8);
            // Its popup lays out only the rows it shows, whatever the figure's size.
            list->setView(new PointListView);
            m_pointList = new PointListModel(this);
            list->setModel(m_pointList);
            list->setEditText(text);
            list->lineEdit()->setAcceptDrops(false); // a dropped file opens, as on the window
            break;
        }
        case CheckBox: {
            auto *box = as<QCheckBox>(widget);
            box->setText(text);
            // The substitute font and the style's indicator are wider than the layout was made
            // for; widen the box rather than cut its caption (nothing lies to its right).
            box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
            break;
        }
        case HBar:
            setUpBar(as<QScrollBar>(widget), Qt::Horizontal);
            break;
        case VBar:
            setUpBar(as<QScrollBar>(widget), Qt::Vertical);
            break;
        }
    }

    // Start states; the rebuild lays the bars out again by the drawing area.
    CK->setChecked(true);
    ScrollBar1->setRange(0, 512);
    ScrollBar1->setValue(256);
    ScrollBar2->setRange(0, 385);
    ScrollBar2->setValue(192);
    ComboBox1->addItems(
        { QStringLiteral("Ось Y "), QStringLiteral("Ось X"), QStringLiteral("Начало координат") });
    ComboBox1->setCurrentIndex(2);

    // Names for screen readers: a field by the caption beside it, which is linked to it; the
    // drawing area's description follows the figure (TForm1::showMatrices).
    const std::pair<QLabel *, QLineEdit *> captions[]
        = { { StaticText1, Edit1 }, { StaticText2, Edit2 }, { StaticText3, Edit3 },
              { StaticText4, Edit4 }, { StaticText9, Edit9 } };
    for (const auto &[caption, field] : captions) {
        caption->setBuddy(field);
        field->setAccessibleName(caption->text());
    }
    // The box's own name is its text on this platform; its field carries the name.
    ComboBox2->setAccessibleName(QStringLiteral("Точки фигуры"));
    ComboBox2->lineEdit()->setAccessibleName(ComboBox2->accessibleName());
    ScrollBar1->setAccessibleName(QStringLiteral("Начало координат по горизонтали"));
    ScrollBar2->setAccessibleName(QStringLiteral("Начало координат по вертикали"));
    Image1->setAccessibleName(QStringLiteral("Область рисования"));

    // What each control does, and in what unit; a field's caption says the same as the field.
    // The drawing area's tip is the world point under the mouse (TForm1::worldPointText).
    const std::pair<QWidget *, const char *> tips[] = {
        { Button1, "Сдвинуть фигуру на (a; b)" },
        { Edit1, "a: сдвиг по X в мировых единицах (при масштабе 1:1 единица — пиксель)" },
        { Edit2, "b: сдвиг по Y в мировых единицах (ось Y направлена вверх)" },
        { Button5, "Умножить X точек на M1, а Y на M2 (относительно начала координат)" },
        { Edit3, "M1: множитель X, число без единиц (1 — без изменения, −1 — отражение)" },
        { Edit4, "M2: множитель Y, число без единиц (1 — без изменения, −1 — отражение)" },
        { Button8, "Повернуть фигуру на угол f против часовой стрелки вокруг начала координат" },
        { Edit9,
            "f: угол поворота в радианах, не в градусах (π ≈ 3,14159 — пол-оборота); "
            "в градусах угол задают диалоги меню «Преобразования»" },
        { ComboBox2,
            "Точки фигуры, какой она была открыта; выбранная точка обводится "
            "кольцом там, где она сейчас" },
        { CK,
            "Отмечено: каждая перерисовка начинается с чистой области; снято: прежние "
            "положения фигуры остаются следом" },
        { Button2, "Вернуть фигуру, какой она была открыта, и начало координат в середину" },
        { ScrollBar1, "Начало координат по горизонтали: шаг — один пиксель" },
        { ScrollBar2, "Начало координат по вертикали: шаг — один пиксель" },
        { Button3, "Отразить фигуру, как выбрано ниже" },
        { ComboBox1, "Отражение: в оси Y, в оси X или через начало координат" },
    };
    for (const auto &[control, tip] : tips)
        control->setToolTip(QString::fromUtf8(tip));
    for (const auto &[caption, field] : captions)
        caption->setToolTip(field->toolTip());

    // Each menu and item has its key letter (the & before it): unique within its menu, shown
    // underlined where the style underlines them.
    N1 = menuBar()->addMenu(QStringLiteral("&Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = N1->addAction(QStringLiteral("&Отрыть"));
    N2->setObjectName(QStringLiteral("N2"));
    N2->setShortcut(QKeySequence::Open);
    RecentMenu = N1->addMenu(QStringLiteral("&Недавние файлы"));
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    showRecentFiles();
    N4 = N1->addAction(QStringLiteral("&Сохранить как…"));
    N4->setObjectName(QStringLiteral("N4"));
    // Save, not SaveAs: some key schemes give SaveAs Ctrl+Shift+S, and this is the one save.
    const QKeySequence save(QKeySequence::Save);
    N4->setShortcut(save.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_S) : save);
    N5 = N1->addAction(QStringLiteral("&Экспорт рисунка…"));
    N5->setObjectName(QStringLiteral("N5"));
    N5->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    N1->addSeparator();
    N3 = N1->addAction(QStringLiteral("&Выход"));
    N3->setObjectName(QStringLiteral("N3"));
    // Some key schemes (Windows', also Qt's choice on a platform without a desktop theme) have
    // no quit key; Ctrl+Q is the one everywhere else.
    const QKeySequence quit(QKeySequence::Quit);
    N3->setShortcut(quit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit);

    EditMenu = menuBar()->addMenu(QStringLiteral("&Правка"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    UndoAction = EditMenu->addAction(QStringLiteral("&Отменить"));
    UndoAction->setObjectName(QStringLiteral("UndoAction"));
    UndoAction->setShortcut(QKeySequence::Undo);
    UndoAction->setEnabled(false);
    RedoAction = EditMenu->addAction(QStringLiteral("&Повторить"));
    RedoAction->setObjectName(QStringLiteral("RedoAction"));
    RedoAction->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    RedoAction->setEnabled(false);

    TransformMenu = menuBar()->addMenu(QStringLiteral("П&реобразования"));
    TransformMenu->setObjectName(QStringLiteral("TransformMenu"));
    TransformMenu->setToolTipsVisible(true);
    const auto transformItem = [this](const char *name, const char *text) {
        QAction *item = TransformMenu->addAction(QString::fromUtf8(text));
        item->setObjectName(QLatin1String(name));
        return item;
    };
    TypedMatrixAction = transformItem("TypedMatrixAction", "&Матрица…");
    ShearAction = transformItem("ShearAction", "&Сдвиг (скос)…");
    RotateAboutAction = transformItem("RotateAboutAction", "&Поворот вокруг точки…");
    ScaleAboutAction = transformItem("ScaleAboutAction", "М&асштабирование относительно точки…");
    ReflectLineAction = transformItem("ReflectLineAction", "&Отражение относительно прямой…");
    TransformMenu->addSeparator();
    InverseAction = transformItem("InverseAction", "О&братное преобразование");

    ViewMenu = menuBar()->addMenu(QStringLiteral("&Вид"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    MatrixAction = ViewMenu->addAction(QStringLiteral("&Матрица"));
    MatrixAction->setObjectName(QStringLiteral("MatrixAction"));
    MatrixAction->setCheckable(true);
    createViewMenu();

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Справка"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    KeysAction = HelpMenu->addAction(QStringLiteral("&Клавиши"));
    KeysAction->setObjectName(QStringLiteral("KeysAction"));
    const QKeySequence help(QKeySequence::HelpContents);
    KeysAction->setShortcut(help.isEmpty() ? QKeySequence(Qt::Key_F1) : help);
    HelpMenu->addSeparator();
    AboutAction = HelpMenu->addAction(QStringLiteral("&О программе"));
    AboutAction->setObjectName(QStringLiteral("AboutAction"));
    AboutQtAction = HelpMenu->addAction(QStringLiteral("О &Qt"));
    AboutQtAction->setObjectName(QStringLiteral("AboutQtAction"));

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    SetUpFileDialog(
        OpenDialog1, TFileDialog::Open, StartFolder(QCoreApplication::applicationDirPath()));

    const QList<QWidget *> focusOrder { Button1, Edit1, Edit2, Button5, Edit3, Edit4, Button8,
        Edit9, ComboBox2, CK, Button2, ScrollBar1, ScrollBar2, Button3, ComboBox1 };
    for (qsizetype i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
}
