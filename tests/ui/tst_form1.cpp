// The main window: its start state, the origin bars, the reset, the point list's texts and the
// error box.
#include "bevel_panel.h"
#include "form1_layout.h"
#include "form_harness.h"
#include "image_view.h"
#include "point_list_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <span>
#include <variant>

class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void startState();
    void kindSettings();
    void focusOrder();
    void barMoves_data();
    void barMoves();
    void resetRecentres();
    void pointListText_data();
    void pointListText();
    void largeListRefill();
    void projectionErrorInBarHandler();
    void projectionErrorEndsRebuild();
    void applicationTitle_data();
    void applicationTitle();
};

void TestForm1::layout_data()
{
    QTest::addColumn<int>("index");
    const std::span<const ControlRow> rows = Form1Controls();
    for (std::size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

// Each control where the layout table puts it, in the parent it names, with its caption.
void TestForm1::layout()
{
    QFETCH(int, index);
    const std::span<const ControlRow> rows = Form1Controls();
    const ControlRow &row = rows[std::size_t(index)];
    FormHarness h;
    TForm1 &f = *h.form;
    const LayoutScale &scale = f.layoutScale();
    auto *w = f.findChild<QWidget *>(QLatin1String(row.name));
    QVERIFY2(w, row.name);
    QCOMPARE(std::visit([&f](auto field) -> QWidget * { return f.*field; }, row.field), w);
    QCOMPARE(w->parentWidget()->objectName(),
        std::strcmp(row.parent, "window") == 0 ? QStringLiteral("client")
                                               : QLatin1String(row.parent));

    QRect expected = scale(QRect(row.position, row.size));
    const auto area = std::find_if(rows.begin(), rows.end(),
        [](const ControlRow &r) { return r.kind == ControlKind::DrawingArea; });
    QVERIFY(area != rows.end());
    const QRect drawing = scale(QRect(area->position, area->size));
    switch (row.kind) {
    case ControlKind::CheckBox: // as wide as its caption needs, never narrower than laid out
        QCOMPARE(w->pos(), expected.topLeft());
        QCOMPARE(w->height(), expected.height());
        QVERIFY(w->width() >= expected.width() && w->width() >= w->sizeHint().width());
        break;
    // The rebuild lays the two origin bars along the drawing area, as thick as laid out.
    case ControlKind::HBar:
        QCOMPARE(w->geometry(),
            QRect(0, drawing.height() + expected.height(), drawing.width(), expected.height()));
        break;
    case ControlKind::VBar:
        QCOMPARE(
            w->geometry(), QRect(drawing.width(), drawing.y(), expected.width(), drawing.height()));
        break;
    default:
        QCOMPARE(w->geometry(), expected);
        break;
    }

    // Captions only: a list's text is part of its start state.
    QString shown = QString::fromUtf8(row.text);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        shown = b->text();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        shown = e->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        shown = l->text();
    QCOMPARE(shown, QString::fromUtf8(row.text));
}

void TestForm1::startState()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(f.centralWidget()->size(), QSize(670, 458));
    QCOMPARE(f.pos(), QPoint(11, 104));
    QVERIFY(f.minimumSize() == f.maximumSize());
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(Shown(f.N1->title()), QStringLiteral("Файл"));
    QCOMPARE(Shown(f.N2->text()), QStringLiteral("Отрыть"));

    QCOMPARE(f.ScrollBar1->maximum(), 425);
    QCOMPARE(f.ScrollBar1->value(), 212);
    QCOMPARE(f.ScrollBar2->maximum(), 415);
    QCOMPARE(f.ScrollBar2->value(), 207);
    QCOMPARE(f.ScrollBar1->singleStep(), 1);
    QCOMPARE(f.ScrollBar1->pageStep(), 1);
    QCOMPARE(f.ScrollBar2->pageStep(), 1);
    QCOMPARE(f.document().engine().OriginX, 212);
    QCOMPARE(f.document().engine().OriginY, 207);
    QCOMPARE(f.document().engine().Count, 0);
    QCOMPARE(f.document().engine().Weight, 1);

    QVERIFY(f.CK->isChecked());
    QCOMPARE(f.ComboBox1->count(), 3);
    QCOMPARE(f.ComboBox1->itemText(0), QStringLiteral("Ось Y "));
    QCOMPARE(f.ComboBox1->itemText(1), QStringLiteral("Ось X"));
    QCOMPARE(f.ComboBox1->currentIndex(), 2);
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("Начало координат"));
    QVERIFY(!f.ComboBox1->isEditable());
    QVERIFY(f.ComboBox2->isEditable());
    QCOMPARE(f.ComboBox2->count(), 0);
    QCOMPARE(f.ComboBox2->currentText(), QString());

    // The button face with two white axes crossing at (212, 207), nothing else.
    const QImage &s = h.surface();
    QCOMPARE(s.size(), QSize(425, 415));
    QCOMPARE(h.countInColumn(212, FormHarness::white), 415);
    QCOMPARE(h.countInRow(207, FormHarness::white), 425);
    QCOMPARE(h.countAll(FormHarness::white), 425 + 415 - 1);
    QCOMPARE(h.countAll(FormHarness::face()), 425 * 415 - (425 + 415 - 1));
    QVERIFY(h.errors.isEmpty());
}

void TestForm1::kindSettings()
{
    FormHarness h;
    TForm1 &f = *h.form;
    // Every edit flat and borderless on its panel's background.
    for (QLineEdit *edit : { f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit9 }) {
        QVERIFY2(!edit->hasFrame(), qPrintable(edit->objectName()));
        QCOMPARE(edit->palette().color(QPalette::Base),
            edit->parentWidget()->palette().color(QPalette::Button));
    }
    QCOMPARE(f.ScrollBar1->orientation(), Qt::Horizontal);
    QCOMPARE(f.ScrollBar2->orientation(), Qt::Vertical);
    QCOMPARE(f.ScrollBar2->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(f.ScrollBar2->singleStep(), 1);
    // Later rows lie above earlier ones: the vertical bar covers the area's right edge.
    QCOMPARE(f.centralWidget()->childAt(f.ScrollBar2->geometry().center()), f.ScrollBar2);
    // The point list never measures or completes over all of a figure's rows.
    QCOMPARE(f.ComboBox2->completer(), nullptr);
    QCOMPARE(f.ComboBox2->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QCOMPARE(f.ComboBox2->model(), f.pointListModel());
    auto *view = qobject_cast<QListView *>(f.ComboBox2->view());
    QVERIFY(view && view->uniformItemSizes());
}

void TestForm1::focusOrder()
{
    FormHarness h;
    const QStringList expected { "Button1", "Edit1", "Edit2", "Button5", "Edit3", "Edit4",
        "Button8", "Edit9", "ComboBox2", "CK", "Button2", "ScrollBar1", "ScrollBar2", "Button3",
        "ComboBox1" };
    QWidget *w = h.form->findChild<QWidget *>(expected.first());
    for (qsizetype i = 1; i < expected.size(); ++i) {
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || w->focusProxy());
        QCOMPARE(w->objectName(), expected[i]);
    }
}

void TestForm1::barMoves_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("clearing") << true;
    QTest::newRow("trail") << false;
}

void TestForm1::barMoves()
{
    QFETCH(bool, clear);
    FormHarness h;
    h.form->CK->setChecked(clear);
    QVERIFY(h.countAll(FormHarness::white) > 0); // unchecking by itself redraws nothing
    h.form->ScrollBar1->setValue(100);
    h.form->ScrollBar2->setValue(50);
    QCOMPARE(h.form->document().engine().OriginX, 100);
    QCOMPARE(h.form->document().engine().OriginY, 50);
    QCOMPARE(h.countInColumn(100, FormHarness::white), 415);
    QCOMPARE(h.countInRow(50, FormHarness::white), 425);
    // Without clearing every earlier pair of axes stays: the start one and the one drawn after
    // the first bar moved.
    QCOMPARE(h.countInColumn(212, FormHarness::white), clear ? 1 : 415);
    QCOMPARE(h.countInRow(207, FormHarness::white), clear ? 1 : 425);

    // A click in the track moves the origin by one.
    h.form->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(h.form->document().engine().OriginX, 101);
    h.form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(h.form->document().engine().OriginX, 100);

    // At the right end the vertical axis lies one column past the surface.
    h.form->CK->setChecked(true);
    h.form->ScrollBar1->setValue(425);
    QCOMPARE(h.countAll(FormHarness::white), 425);
    h.form->ScrollBar1->setValue(0);
    QCOMPARE(h.countInColumn(0, FormHarness::white), 415);
}

void TestForm1::resetRecentres()
{
    FormHarness h;
    h.form->CK->setChecked(false);
    h.form->ScrollBar1->setValue(10);
    h.form->ScrollBar2->setValue(400);
    h.form->Button2->click();
    QCOMPARE(h.form->ScrollBar1->value(), 212);
    QCOMPARE(h.form->ScrollBar2->value(), 207);
    QCOMPARE(h.form->document().engine().OriginX, 212);
    QCOMPARE(h.form->document().engine().OriginY, 207);
    // The rebuild always clears, whatever the check box says.
    QCOMPARE(h.countAll(FormHarness::white), 425 + 415 - 1);
    QVERIFY(h.errors.isEmpty());
}

void TestForm1::pointListText_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("first");
    QTest::newRow("point") << QByteArray("C") << QStringLiteral("12.5,-3");
    QTest::newRow("comma") << QByteArray("ru_RU.UTF-8") << QStringLiteral("12,5,-3");
}

void TestForm1::pointListText()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, first);
    FormHarness h;
    h.open("2\n12.5;-3\n0.00001;1E20\n");
    const LocaleScope scope(locale.constData());
    QVERIFY2(scope.ok, locale.constData());
    h.form->Button2->click();
    QCOMPARE(h.form->ComboBox2->count(), 2);
    QCOMPARE(h.form->ComboBox2->currentIndex(), 0);
    QCOMPARE(h.form->ComboBox2->currentText(), first);
    QCOMPARE(h.form->ComboBox2->itemText(1), QStringLiteral("1E-5,1E20"));
}

void TestForm1::largeListRefill()
{
    // Refilling with a million points must not make a string per point; if it did, this
    // would take far longer than the test's time limit.
    FormHarness h;
    std::string content = "1000000\n";
    for (int i = 0; i < 1000000; ++i)
        content += "1.5;2\n";
    h.open(content);
    QCOMPARE(h.form->ComboBox2->count(), 1000000);
    QCOMPARE(h.form->ComboBox2->currentText(), QStringLiteral("1.5,2"));
    // Typing into the list and pressing Return adds nothing.
    h.form->ComboBox2->setEditText(QStringLiteral("typed"));
    QTest::keyClick(h.form->ComboBox2, Qt::Key_Return);
    QCOMPARE(h.form->ComboBox2->count(), 1000000);
}

void TestForm1::projectionErrorInBarHandler()
{
    FormHarness h;
    h.open("2\n1E19;0\n1;1\n");
    // The rebuild's own draw failed once.
    QCOMPARE(h.errors.size(), 1);
    h.errors.clear();
    h.form->ScrollBar1->setValue(5);
    QCOMPARE(h.errors,
        QStringList { ErrorGuard::applicationTitle() + "|Invalid floating point operation." });
    // The axes were drawn before the projection failed.
    QCOMPARE(h.countInColumn(5, FormHarness::white), 415);
}

void TestForm1::projectionErrorEndsRebuild()
{
    FormHarness h;
    h.open("1\n-1E300;5\n");
    h.errors.clear();
    {
        // Move both bars; the handlers fail, each reported once.
        h.form->ScrollBar1->setValue(3);
        h.form->ScrollBar2->setValue(4);
    }
    QCOMPARE(h.errors.size(), 2);
    h.errors.clear();
    h.form->Button2->click();
    // The vertical bar is laid out first; its handler fails and the rebuild stops there.
    QCOMPARE(h.errors.size(), 1);
    QCOMPARE(h.form->ScrollBar2->value(), 207);
    QCOMPARE(h.form->ScrollBar1->value(), 3);
}

void TestForm1::applicationTitle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("ours") << "affine2d"
                          << "affine2d";
    QTest::newRow("extension") << "Project1.exe"
                               << "Project1";
    QTest::newRow("capitals") << "AFFINE2D.tar.gz"
                              << "Affine2d";
}

void TestForm1::applicationTitle()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(ErrorGuard::applicationTitle(file), title);
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
