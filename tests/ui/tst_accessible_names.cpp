// What a screen reader is told of the window: every control by the caption it stands beside, the
// drawing area by its name, with the figure and the origin as its description; and what the
// mouse resting on a control tells: what it does, in what unit.

#include "form1_layout.h"
#include "form_harness.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

class TestAccessibleNames : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void areaDescriptionFollowsTheFigure();
    void everyControlHasATip();
    void tipsSayTheUnit_data();
    void tipsSayTheUnit();
};

namespace {

QString Told(QWidget *widget, QAccessible::Text what)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(what) : QStringLiteral("(no interface)");
}

} // namespace

void TestAccessibleNames::names_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    const std::pair<const char *, const char *> rows[] = { { "Edit1", "a=" }, { "Edit2", "b=" },
        { "Edit3", "M1=" }, { "Edit4", "M2=" }, { "Edit9", "f=" }, { "ComboBox2", "Точки фигуры" },
        { "ScrollBar1", "Начало координат по горизонтали" },
        { "ScrollBar2", "Начало координат по вертикали" }, { "Image1", "Область рисования" },
        { "Button1", "Перемещение" }, { "Button2", "Сброс" }, { "CK", "Очищать" } };
    for (const auto &[control, name] : rows)
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromUtf8(name);
}

void TestAccessibleNames::names()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    FormHarness h;
    auto *widget = h.form->findChild<QWidget *>(control);
    QVERIFY(widget);
    // The point list's field, which a screen reader reads inside the box; it has no caption.
    auto *box = qobject_cast<QComboBox *>(widget);
    if (box)
        widget = box->lineEdit();
    QCOMPARE(Told(widget, QAccessible::Name), name);
    // A field's caption is linked to it, as a label for it.
    if (auto *field = qobject_cast<QLineEdit *>(widget); field && !box) {
        const QList<QLabel *> labels = h.form->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
            [&](const QLabel *l) { return l->buddy() == field && l->text() == name; }));
    }
}

void TestAccessibleNames::areaDescriptionFollowsTheFigure()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QCOMPARE(Told(f.Image1, QAccessible::Description),
        QStringLiteral("0 точек, начало координат в пикселе (212; 207)"));
    h.open("3\n0;0\n1;1\n2;0\n");
    f.ScrollBar1->setValue(100);
    QCOMPARE(Told(f.Image1, QAccessible::Description),
        QStringLiteral("3 точки, начало координат в пикселе (100; 207)"));
    h.open("1\n0;0\n");
    QCOMPARE(Told(f.Image1, QAccessible::Description),
        QStringLiteral("1 точка, начало координат в пикселе (212; 207)"));
    f.UndoAction->trigger();
    QCOMPARE(Told(f.Image1, QAccessible::Description),
        QStringLiteral("3 точки, начало координат в пикселе (100; 207)"));
}

// Every control of the layout table that the user works (buttons, fields, lists, the check box,
// the bars) has a tip; a caption's is its field's.
void TestAccessibleNames::everyControlHasATip()
{
    FormHarness h;
    int controls = 0;
    for (const ControlRow &row : Form1Controls()) {
        if (row.kind == ControlKind::DrawingArea || row.kind == ControlKind::Panel)
            continue;
        auto *widget = h.form->findChild<QWidget *>(QLatin1String(row.name));
        QVERIFY(widget);
        if (auto *caption = qobject_cast<QLabel *>(widget)) {
            QVERIFY2(
                caption->buddy() && caption->toolTip() == caption->buddy()->toolTip(), row.name);
            continue;
        }
        QVERIFY2(!widget->toolTip().isEmpty(), row.name);
        ++controls;
    }
    QCOMPARE(controls, 15);
}

void TestAccessibleNames::tipsSayTheUnit_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("said");
    const std::pair<const char *, const char *> rows[] = { { "Edit1", "мировых единицах" },
        { "Edit2", "мировых единицах" }, { "Edit3", "множитель" }, { "Edit4", "множитель" },
        { "Edit9", "в радианах, не в градусах" }, { "ScrollBar1", "один пиксель" },
        { "ScrollBar2", "один пиксель" }, { "CK", "след" } };
    for (const auto &[control, said] : rows)
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromUtf8(said);
}

void TestAccessibleNames::tipsSayTheUnit()
{
    QFETCH(QString, control);
    QFETCH(QString, said);
    FormHarness h;
    auto *widget = h.form->findChild<QWidget *>(control);
    QVERIFY(widget);
    QVERIFY2(widget->toolTip().contains(said), qPrintable(widget->toolTip()));
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
