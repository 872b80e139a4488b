#include "form1.h"

#include "bevel_panel.h"
#include "image_view.h"
#include "number_text.h"
#include "point_list_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// Places controls at the positions and sizes of the 96-dpi layout, grown by the window's scale.
class Placer
{
public:
    explicit Placer(const LayoutScale &scale)
        : m_scale(scale)
    { }

    template <typename W>
    W *operator()(W *widget, const char *name, int x, int y, int w, int h) const
    {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(m_scale(QRect(x, y, w, h)));
        return widget;
    }

    QLineEdit *edit(QWidget *panel, const char *name, int x, int y, const char *text) const
    {
        auto *edit = (*this)(new QLineEdit(QString::fromUtf8(text), panel), name, x, y, 121, 21);
        // Flat and borderless, on the panel's own background.
        edit->setFrame(false);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, panel->palette().color(QPalette::Button));
        edit->setPalette(pal);
        return edit;
    }

    QLabel *label(QWidget *panel, const char *name, int x, int y, int w, const char *text) const
    {
        return (*this)(new QLabel(QString::fromUtf8(text), panel), name, x, y, w, 17);
    }

    QPushButton *button(QWidget *panel, const char *name, const char *text) const
    {
        return (*this)(new QPushButton(QString::fromUtf8(text), panel), name, 16, 8, 169, 25);
    }

    QScrollBar *bar(QWidget *parent, const char *name, Qt::Orientation o, int x, int y, int w,
        int h, int maximum, int position) const
    {
        auto *bar = (*this)(new QScrollBar(o, parent), name, x, y, w, h);
        bar->setRange(0, maximum);
        bar->setValue(position);
        // No page: an arrow and a click in the track both move by one.
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setFocusPolicy(Qt::StrongFocus);
        return bar;
    }

private:
    const LayoutScale &m_scale;
};

// A parameter field's number, through the one reader; the error carries the normalised text.
double fieldValue(const QLineEdit *edit)
{
    return FieldToFloat(edit->text().toStdString());
}

// The wait cursor for as long as a long job runs.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , m_guard(this)
{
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
    AskOpenPath = [this] { return showOpenDialog(); };

    // Fixed size: the client area below the menu is the layout's 670 x 458, scaled.
    const QSize clientSize = centralWidget()->size();
    setFixedSize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
    move(11, 104);

    m_guard.run([this] { FormCreate(); });
    connectHandlers();
}

TForm1::~TForm1() = default;

void TForm1::createControls()
{
    const Placer place(m_scale);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(m_scale(QSize(670, 458)));
    setCentralWidget(client);

    Image1 = place(new ImageView(client), "Image1", 8, 8, 425, 415);

    Panel1 = place(new BevelPanel(client), "Panel1", 456, 80, 209, 89);
    Button1 = place.button(Panel1, "Button1", "Перемещение");
    Edit1 = place.edit(Panel1, "Edit1", 32, 40, "20");
    Edit2 = place.edit(Panel1, "Edit2", 32, 60, "20");
    StaticText1 = place.label(Panel1, "StaticText1", 17, 40, 16, "a=");
    StaticText2 = place.label(Panel1, "StaticText2", 17, 59, 16, "b=");

    Panel2 = place(new BevelPanel(client), "Panel2", 456, 176, 209, 89);
    Button5 = place.button(Panel2, "Button5", "Масштабирование");
    Edit3 = place.edit(Panel2, "Edit3", 42, 40, "20");
    Edit4 = place.edit(Panel2, "Edit4", 42, 60, "20");
    StaticText3 = place.label(Panel2, "StaticText3", 17, 40, 25, "M1=");
    StaticText4 = place.label(Panel2, "StaticText4", 17, 59, 25, "M2=");

    Panel5 = place(new BevelPanel(client), "Panel5", 456, 272, 209, 89);
    Button8 = place.button(Panel5, "Button8", "Поворот");
    Edit9 = place.edit(Panel5, "Edit9", 30, 40, "1.2");
    StaticText9 = place.label(Panel5, "StaticText9", 17, 40, 13, "f=");
    ComboBox2 = place(new QComboBox(Panel5), "ComboBox2", 16, 56, 145, 21);
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->setCompleter(nullptr);
    // Keep the box and its popup from measuring every row of a large figure.
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox2->setMinimumContentsLength(8);
    m_pointList = new PointListModel(this);
    ComboBox2->setModel(m_pointList);
    if (auto *view = qobject_cast<QListView *>(ComboBox2->view()))
        view->setUniformItemSizes(true);
    ComboBox2->setEditText(QStringLiteral("ComboBox2"));

    Panel3 = place(new BevelPanel(client), "Panel3", 456, 8, 209, 65);
    CK = place(new QCheckBox(QStringLiteral("Очищать"), Panel3), "CK", 8, 8, 65, 17);
    CK->setChecked(true);
    // The substitute font and the style's indicator are wider than the layout was made for;
    // widen the box rather than cut its caption (nothing lies to its right).
    CK->resize(std::max(CK->width(), CK->sizeHint().width()), CK->height());
    Button2 = place(new QPushButton(QStringLiteral("Сброс"), Panel3), "Button2", 6, 32, 75, 25);

    ScrollBar1 = place.bar(client, "ScrollBar1", Qt::Horizontal, 24, 8, 41, 13, 512, 256);
    ScrollBar2 = place.bar(client, "ScrollBar2", Qt::Vertical, 8, 8, 13, 57, 385, 192);

    Panel4 = place(new BevelPanel(client), "Panel4", 456, 368, 209, 73);
    Button3 = place.button(Panel4, "Button3", "Отражение");
    ComboBox1 = place(new QComboBox(Panel4), "ComboBox1", 16, 40, 169, 21);
    ComboBox1->addItems(
        { QStringLiteral("Ось Y "), QStringLiteral("Ось X"), QStringLiteral("Начало координат") });
    ComboBox1->setCurrentIndex(2);

    N1 = menuBar()->addMenu(QStringLiteral("Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = N1->addAction(QStringLiteral("Отрыть"));
    N2->setObjectName(QStringLiteral("N2"));

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setSizeGripEnabled(true);

    const QList<QWidget *> focusOrder { Button1, Edit1, Edit2, Button5, Edit3, Edit4, Button8,
        Edit9, ComboBox2, CK, Button2, ScrollBar1, ScrollBar2, Button3, ComboBox1 };
    for (qsizetype i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
}

void TForm1::connectHandlers()
{
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { m_guard.run([this, handler] { (this->*handler)(); }); };
    };
    connect(Button2, &QPushButton::clicked, this, guarded(&TForm1::Button2Click));
    connect(ScrollBar1, &QScrollBar::valueChanged, this, guarded(&TForm1::ScrollBar1Change));
    connect(ScrollBar2, &QScrollBar::valueChanged, this, guarded(&TForm1::ScrollBar2Change));
    connect(N2, &QAction::triggered, this, guarded(&TForm1::N2Click));
    connect(Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
    connect(Button5, &QPushButton::clicked, this, guarded(&TForm1::Button7Click));
    connect(Button8, &QPushButton::clicked, this, guarded(&TForm1::Button8Click));
    connect(Button3, &QPushButton::clicked, this, guarded(&TForm1::Otr));
}

void TForm1::redraw(bool clear)
{
    // Whatever Draw paints before a failure stays on the surface and is shown.
    Image1->update();
    Processor->Draw(Image1->surface(), clear);
}

// Sets a bar's range and position as a user's move would: its change handler runs, before
// the next step, each time the position actually changes. Signals stay blocked so that an
// exception from the handler reaches our caller instead of Qt.
void TForm1::layOutBar(QScrollBar *bar, int maximum, void (TForm1::*change)())
{
    const QSignalBlocker blocker(bar);
    int before = bar->value();
    bar->setMaximum(maximum);
    if (bar->value() != before)
        (this->*change)();
    before = bar->value();
    bar->setValue(maximum / 2);
    if (bar->value() != before)
        (this->*change)();
}

void TForm1::FormCreate()
{
    if (!Processor)
        Processor = std::make_unique<T2DGraphProgesor>(0);
    Processor->AssignPoints(Snapshot);

    // The bars lie along the drawing area in the window's own units, but their ranges are
    // the surface's pixels: one step of a bar moves the origin by one pixel of the surface.
    const QSize area = Image1->surface().size();
    ScrollBar2->setGeometry(Image1->width(), Image1->y(), ScrollBar2->width(), Image1->height());
    layOutBar(ScrollBar2, area.height(), &TForm1::ScrollBar2Change);

    ScrollBar1->setGeometry(
        0, Image1->height() + ScrollBar1->height(), Image1->width(), ScrollBar1->height());
    layOutBar(ScrollBar1, area.width(), &TForm1::ScrollBar1Change);

    ComboBox2->setEditText(QString());
    m_pointList->refill(&Snapshot);
    ComboBox2->setCurrentIndex(0);

    Processor->OriginX = ScrollBar1->value();
    Processor->OriginY = ScrollBar2->value();
    redraw(true);
}

void TForm1::Button2Click()
{
    FormCreate();
}

void TForm1::ScrollBar1Change()
{
    Processor->OriginX = ScrollBar1->value();
    redraw(CK->isChecked());
}

void TForm1::ScrollBar2Change()
{
    Processor->OriginY = ScrollBar2->value();
    redraw(CK->isChecked());
}

std::optional<QString> TForm1::showOpenDialog()
{
    if (OpenDialog1->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = OpenDialog1->selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

void TForm1::N2Click()
{
    const std::optional<QString> path = AskOpenPath();
    const WaitCursor wait;
    if (path)
        Processor->LoadFromFile(std::filesystem::path(QFile::encodeName(*path).toStdString()));
    // The list goes on showing the figure it listed until the rebuild refills it, which a
    // projection error in a bar's change handler can keep from happening.
    m_pointList->hold(std::exchange(Snapshot, Processor->Points));
    FormCreate();
}

void TForm1::Button1Click()
{
    const double a = fieldValue(Edit1);
    const double b = fieldValue(Edit2);
    Processor->Translate(a, b, 0, 0);
    redraw(CK->isChecked());
}

void TForm1::Button7Click()
{
    const double m1 = fieldValue(Edit3);
    const double m2 = fieldValue(Edit4);
    Processor->Scale(m1, m2, 0, 0);
    redraw(CK->isChecked());
}

void TForm1::Button8Click()
{
    const double f = fieldValue(Edit9);
    Processor->Rotate(f, 0, 0);
    redraw(CK->isChecked());
}

void TForm1::Otr()
{
    Processor->Reflect(ComboBox1->currentIndex(), 0, 0);
    redraw(CK->isChecked());
}
