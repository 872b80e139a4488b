// The view: the scale by powers of two about a pixel, scale 1 back, the whole figure shown, the
// drag; none of it changes the figure, and each is one step of the history.

#include "form_harness.h"

#include "screen_rounding.h"
#include "view_grid.h"
#include "view_scale.h"

#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineF>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

const std::string square = "5\n0;0\n100;0\n100;100\n0;100\n0;0\n";

// The pixel that world point (x, y) maps to in the view as it stands.
QPoint PixelOf(TForm1 &f, double x, double y)
{
    TScreenPoint at;
    if (!f.document().engine().Mapping().ToScreen(x, y, at))
        return QPoint(INT_MIN, INT_MIN);
    return { at.X, at.Y };
}

void Wheel(TForm1 &f, QPointF at, int angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QWheelEvent e(at, f.Image1->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
        modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.Image1, &e);
}

void Mouse(TForm1 &f, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // Qt reports no button as the cause of a move; what is pressed travels in held. For a release,
    // held is the state after it, so callers pass NoButton there.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(
        type, QPointF(at), QPointF(f.Image1->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Image1, &e);
}

// The ink's bounding rectangle on the surface.
QRect InkBounds(FormHarness &h)
{
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel. With no ink at
    // all the result stays null, which QRect::contains refuses, so a figure that was not drawn
    // can't pass the check in fit.
    QRect r;
    const QImage &s = h.surface();
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) == FormHarness::ink())
                r |= QRect(x, y, 1, 1);
    return r;
}

// The menus as the window has them in full: a title with its accelerator each, and «Справка»
// after «Вид»; what is missing here is added as the window will.
void WithAllMenus(TForm1 &f)
{
    bool help = false;
    for (QAction *menu : f.menuBar()->actions()) {
        if (!menu->text().contains(QLatin1Char('&')))
            menu->setText(QLatin1Char('&') + menu->text());
        help = help || menu->text().remove(QLatin1Char('&')) == QStringLiteral("Справка");
    }
    if (!help)
        f.menuBar()->addMenu(QStringLiteral("&Справка"));
}

// The scale's label shows its whole text: inside the window, right of every menu title (none
// pushed into the bar's extension), and wide enough for the text in its font.
void VerifyScaleTextWhole(TForm1 &f)
{
    QMenuBar *bar = f.menuBar();
    const QRect label = f.ScaleText->geometry();
    QVERIFY(QRect(QPoint(0, 0), bar->size()).contains(label));
    QVERIFY(f.rect().contains(QRect(bar->mapTo(&f, label.topLeft()), label.size())));
    const int text = f.ScaleText->fontMetrics().horizontalAdvance(f.ScaleText->text());
    QVERIFY2(text <= f.ScaleText->contentsRect().width(),
        qPrintable(QStringLiteral("%1 px of text in %2").arg(text).arg(label.width())));
    QVERIFY(f.ScaleText->sizeHint().width() <= label.width());
    QCOMPARE(bar->actions().size(), 5);
    for (QAction *menu : bar->actions()) {
        const QRect title = bar->actionGeometry(menu);
        QVERIFY2(!title.isEmpty() && title.right() < label.left(), qPrintable(menu->text()));
    }
    const auto *extension = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(!extension || !extension->isVisible());
}

} // namespace

class TestView : public QObject
{
    Q_OBJECT
private slots:
    void menuAndScaleText();
    void scaleTextIsWhole_data();
    void scaleTextIsWhole();
    void zoomNeverWrapsTheOrigin();
    void fitHeldBackIsTold();
    void trailKeepsOneScale();
    void wheelZoomsAboutTheCursor_data();
    void wheelZoomsAboutTheCursor();
    void scaleStopsAtItsLimits();
    void actualSizeBringsBackTheRebuildsView();
    void fit_data();
    void fit();
    void dragIsOneStep();
    void viewLeavesTheFigure();
    void toolTipFollowsTheScale();
    void gridToggles();
    void listedPointRing();
    void exportWritesTheViewBySuffix();
};

void TestView::menuAndScaleText()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const QList<QAction *> items = f.ViewMenu->actions();
    QVERIFY(items.contains(f.ZoomInAction) && items.contains(f.FitAction));
    QCOMPARE(Shown(f.ZoomInAction->text()), QStringLiteral("Увеличить"));
    QCOMPARE(f.ZoomInAction->shortcuts(),
        (QList<QKeySequence> {
            QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+=")) }));
    QCOMPARE(Shown(f.ZoomOutAction->text()), QStringLiteral("Уменьшить"));
    QCOMPARE(f.ZoomOutAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+-")));
    QCOMPARE(Shown(f.ActualSizeAction->text()), QStringLiteral("Масштаб 1:1"));
    QCOMPARE(f.ActualSizeAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    QCOMPARE(Shown(f.FitAction->text()), QStringLiteral("Показать всю фигуру"));
    QCOMPARE(f.FitAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));

    QCOMPARE(f.ScaleText->text(), QStringLiteral("Масштаб 1:1"));
    const QRect client = f.centralWidget()->geometry();
    f.ZoomOutAction->trigger();
    f.ZoomOutAction->trigger();
    f.ZoomOutAction->trigger();
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Масштаб 1:8"));
    f.ActualSizeAction->trigger();
    f.ZoomInAction->trigger();
    f.ZoomInAction->trigger();
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Масштаб 4:1"));
    // Beside the menus: the layout below keeps its place.
    QCOMPARE(f.centralWidget()->geometry(), client);
    QVERIFY(f.ScaleText->parentWidget() == f.menuBar());
    QVERIFY(h.errors.isEmpty());
}

void TestView::scaleTextIsWhole_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<QString>("text");
    QTest::newRow("1:2^30") << -30 << QStringLiteral("Масштаб 1:1073741824");
    QTest::newRow("1:16") << -4 << QStringLiteral("Масштаб 1:16");
    QTest::newRow("1:1") << 0 << QStringLiteral("Масштаб 1:1");
    QTest::newRow("16:1") << 4 << QStringLiteral("Масштаб 16:1");
    QTest::newRow("2^30:1") << 30 << QStringLiteral("Масштаб 1073741824:1");
}

void TestView::scaleTextIsWhole()
{
    QFETCH(int, power);
    QFETCH(QString, text);
    FormHarness h;
    TForm1 &f = *h.form;
    WithAllMenus(f);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    h.open(square);
    // About the origin, which stays where it is.
    f.zoomAt(QPoint(f.document().engine().OriginX, f.document().engine().OriginY), power);
    QCOMPARE(f.document().engine().ScalePower, power);
    QCOMPARE(f.ScaleText->text(), text);
    VerifyScaleTextWhole(f);
    // Its tooltip says what it shows, at this scale, and the keys that change it.
    const QString tip = f.ScaleText->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("2^k пикселей экрана на единицу мира")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("сейчас 2^%1.").arg(power)), qPrintable(tip));
    for (const QAction *key : { f.ZoomInAction, f.ZoomOutAction, f.ActualSizeAction, f.FitAction })
        QVERIFY(tip.contains(key->shortcut().toString(QKeySequence::NativeText)));
    QVERIFY(h.errors.isEmpty());
}

// Ctrl++ about the middle of the area keeps the world point there on its pixel, until the next
// step's origin would leave the 32 bits the view holds: that step is not taken, and the scale's
// place says so for a moment.
void TestView::zoomNeverWrapsTheOrigin()
{
    FormHarness h;
    TForm1 &f = *h.form;
    WithAllMenus(f);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    h.open("5\n-4.5;-0.5\n-3.5;-0.5\n-3.5;0.5\n-4.5;0.5\n-4.5;-0.5\n");
    f.ActualSizeAction->trigger();
    const QSize visible = f.visibleArea();
    const QPoint middle(MiddlePixel(visible.width()), MiddlePixel(visible.height()));
    double x, y;
    f.document().engine().Mapping().FromScreen(middle.x(), middle.y(), x, y);
    QVERIFY(x < 0); // at 96 dpi -4: the 29th step would need the origin at 208 + 4 * 2^29
    int32_t k = 0;
    for (;;) {
        const WindowState before(h);
        f.ZoomInAction->trigger();
        if (f.document().engine().ScalePower == k) {
            VerifySameWindow(WindowState(h), before, TScreenPointsAre::Kept);
            break;
        }
        QCOMPARE(f.document().engine().ScalePower, ++k);
        QCOMPARE(PixelOf(f, x, y), middle);
        QVERIFY(k < kMaxScalePower);
    }
    // Held back only where the next origin, middle - x * 2^(k + 1), would leave the 32 bits.
    QVERIFY(middle.x() - std::ldexp(x, k + 1) > INT32_MAX);
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Дальше нельзя: начало координат вне пределов"));
    VerifyScaleTextWhole(f);
    auto *note = f.findChild<QTimer *>(QStringLiteral("ScaleNote"));
    QVERIFY(note && note->isActive());
    QVERIFY(note->interval() >= 1000 && note->interval() <= 5000);
    QVERIFY(QMetaObject::invokeMethod(note, "timeout"));
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Масштаб %1:1").arg(qint64(1) << k));
    // The wheel about the same pixel is held back alike; a step out is taken, and the caption
    // follows it.
    const WindowState top(h);
    Wheel(f, QPointF(middle) / h.surface().devicePixelRatio(), 120);
    VerifySameWindow(WindowState(h), top, TScreenPointsAre::Kept);
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Дальше нельзя: начало координат вне пределов"));
    f.ZoomOutAction->trigger();
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Масштаб %1:1").arg(qint64(1) << (k - 1)));
    QVERIFY(!note->isActive());
    QCOMPARE(PixelOf(f, x, y), middle);
    QVERIFY(h.errors.isEmpty());
}

// A point so far off that no scale's origin holds it: the fit changes nothing and says why.
void TestView::fitHeldBackIsTold()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open("1\n5E18;0\n"); // drawn at 1:1, but 5e18 * 2^-30 is beyond 2^31
    const WindowState before(h);
    f.FitAction->trigger();
    VerifySameWindow(WindowState(h), before, TScreenPointsAre::Kept);
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Дальше нельзя: начало координат вне пределов"));
    QVERIFY(h.errors.isEmpty());
}

// With «Очищать» off, a change of scale starts from a blank area, as a checked box would; a pan
// leaves the trail as the bars do.
void TestView::trailKeepsOneScale()
{
    QImage cleared;
    for (const bool clear : { true, false }) {
        FormHarness h;
        TForm1 &f = *h.form;
        h.open(square);
        f.CK->setChecked(clear);
        for (int turn = 0; turn < 3; ++turn)
            f.Button8->click();
        f.ZoomOutAction->trigger();
        QVERIFY(h.errors.isEmpty());
        if (clear) {
            cleared = h.surface().copy();
            continue;
        }
        QCOMPARE(h.surface(), cleared);
        // Each pixel of the figure before a drag stays, but where the axes are drawn anew.
        Mouse(f, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
        Mouse(f, QEvent::MouseMove, QPoint(140, 120), Qt::LeftButton);
        Mouse(f, QEvent::MouseButtonRelease, QPoint(140, 120), Qt::NoButton);
        const int32_t ox = f.document().engine().OriginX, oy = f.document().engine().OriginY;
        int kept = 0;
        for (int py = 0; py < cleared.height(); ++py)
            for (int px = 0; px < cleared.width(); ++px)
                if (cleared.pixel(px, py) == FormHarness::ink() && px != ox && py != oy) {
                    QCOMPARE(h.surface().pixel(px, py), FormHarness::ink());
                    ++kept;
                }
        QVERIFY(kept > 100);
        QVERIFY(h.errors.isEmpty());
    }
}

void TestView::wheelZoomsAboutTheCursor_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("power");
    // With the origin at pixel (212, 207) and 1:1, this pixel is world (100; 100), a corner of the
    // square. To keep it there at 2:1 the origin has to move to (112, 307).
    QTest::newRow("in at a corner") << QPoint(312, 107) << 120 << 1;
    QTest::newRow("in two notches") << QPoint(250, 150) << 240 << 2;
    QTest::newRow("out at the origin") << QPoint(212, 207) << -120 << -1;
    // The pixel is world (-199; -193). At 1:8 that lies 24.875 pixels left of the origin and
    // 24.125 below it, so the row also tests that a whole-pixel origin still brings the point back
    // to the same pixel after rounding.
    QTest::newRow("out off centre") << QPoint(13, 400) << -360 << -3;
    // A single 60 is half a notch and must change neither the scale nor the history; the test
    // sends the second half itself and then expects power 1.
    QTest::newRow("half notches add up") << QPoint(100, 100) << 60 << 0;
}

void TestView::wheelZoomsAboutTheCursor()
{
    QFETCH(QPoint, at);
    QFETCH(int, angle);
    QFETCH(int, power);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    double x, y;
    f.document().engine().Mapping().FromScreen(at.x(), at.y(), x, y);
    const std::size_t steps = f.document().history().steps();
    Wheel(f, at, angle);
    QCOMPARE(f.document().engine().ScalePower, power);
    QCOMPARE(PixelOf(f, x, y), at);
    QCOMPARE(f.document().history().steps(), steps + (power != 0));
    // The bars stand at the origin, their ranges holding it.
    QCOMPARE(f.ScrollBar1->value(), f.document().engine().OriginX);
    QCOMPARE(f.ScrollBar2->value(), f.document().engine().OriginY);
    if (power == 0) {
        Wheel(f, at, 60);
        QCOMPARE(f.document().engine().ScalePower, 1);
        QCOMPARE(PixelOf(f, x, y), at);
    }
    // Without Ctrl the wheel zooms nothing.
    const int32_t k = f.document().engine().ScalePower;
    Wheel(f, at, 120, Qt::NoModifier);
    QCOMPARE(f.document().engine().ScalePower, k);
    QVERIFY(h.errors.isEmpty());
}

// At 2^30:1 and 1:2^30 a further zoom changes nothing, and the scale's place says so.
void TestView::scaleStopsAtItsLimits()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.zoomAt(QPoint(212, 207), 100);
    QCOMPARE(f.document().engine().ScalePower, kMaxScalePower);
    const WindowState top(h);
    f.ZoomInAction->trigger();
    VerifySameWindow(WindowState(h), top, TScreenPointsAre::Kept);
    const QString limit = QStringLiteral("Дальше нельзя: предел масштаба");
    QCOMPARE(f.ScaleText->text(), limit);
    f.zoomAt(QPoint(0, 0), -1000);
    QCOMPARE(f.document().engine().ScalePower, -kMaxScalePower);
    const WindowState bottom(h);
    Wheel(f, QPoint(5, 5), -120);
    VerifySameWindow(WindowState(h), bottom, TScreenPointsAre::Kept);
    QCOMPARE(f.ScaleText->text(), limit);
    f.ZoomInAction->trigger(); // a step back inside the range says its scale
    QCOMPARE(f.ScaleText->text(), QStringLiteral("Масштаб 1:%1").arg(qint64(1) << 29));
    QVERIFY(h.errors.isEmpty());
}

void TestView::actualSizeBringsBackTheRebuildsView()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    const QImage start = h.surface().copy();
    f.zoomAt(QPoint(400, 10), 3);
    // The origin far off the area: the bars' ranges grow to hold it.
    QVERIFY(f.document().engine().OriginX < 0 || f.document().engine().OriginX > 425
        || f.document().engine().OriginY < 0 || f.document().engine().OriginY > 415);
    QVERIFY(f.ScrollBar1->minimum() <= f.document().engine().OriginX
        && f.document().engine().OriginX <= f.ScrollBar1->maximum());
    QVERIFY(f.ScrollBar2->minimum() <= f.document().engine().OriginY
        && f.document().engine().OriginY <= f.ScrollBar2->maximum());
    f.ActualSizeAction->trigger();
    QCOMPARE(f.document().engine().ScalePower, 0);
    QCOMPARE(f.ScrollBar1->minimum(), 0);
    QCOMPARE(f.ScrollBar1->maximum(), 425);
    QCOMPARE(f.ScrollBar1->value(), 212);
    QCOMPARE(f.ScrollBar2->minimum(), 0);
    QCOMPARE(f.ScrollBar2->maximum(), 415);
    QCOMPARE(f.ScrollBar2->value(), 207);
    QCOMPARE(h.surface(), start);
}

void TestView::fit_data()
{
    QTest::addColumn<QString>("figure");
    QTest::addColumn<int>("power");
    QTest::newRow("far from the origin") << "3\n1000000;1000000\n1000300;1000100\n1000100;1000200\n"
                                         << 0;
    // The room is 417 - 16 = 401 by 415 - 16 = 399 pixels. A height of 1000 is still 500 at 1:2
    // but 250 at 1:4, hence -2. In the next row a width of 8000 needs 1:32, since 1:16 leaves 500.
    QTest::newRow("tall") << "2\n0;0\n1;1000\n" << -2;
    QTest::newRow("wide") << "2\n-4000;0\n4000;1\n" << -5;
    // One unit becomes 256 pixels at power 8 and would be 512 at 9, more than the room. The fit
    // enlarges small figures as well as shrinking large ones.
    QTest::newRow("small") << "3\n0;0\n1;0\n0;1\n" << 8;
    // A single point has no extent to derive a scale from, and an empty figure has no box; both
    // are expected at 1:1.
    QTest::newRow("one point") << "1\n5000;-7000\n" << 0;
    QTest::newRow("empty") << "0\n" << 0;
}

// The whole figure shown: every pixel of its ink at least 8 pixels inside the part of the area
// that the vertical bar leaves visible, its box's centre in the middle.
void TestView::fit()
{
    QFETCH(QString, figure);
    QFETCH(int, power);
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(figure.toStdString());
    const WindowState before(h);
    f.FitAction->trigger();
    QVERIFY(h.errors.isEmpty());
    QCOMPARE(f.document().engine().ScalePower, power);
    const QSize visible = f.visibleArea();
    QCOMPARE(visible, QSize(417, 415));
    const TFigureBox box = f.document().engine().Points.Box();
    const double cx = box.Empty() ? 0 : box.MinX / 2 + box.MaxX / 2;
    const double cy = box.Empty() ? 0 : box.MinY / 2 + box.MaxY / 2;
    QCOMPARE(PixelOf(f, cx, cy), QPoint(208, 207));
    if (f.document().engine().Count > 1) {
        const QRect ink = InkBounds(h);
        QVERIFY(QRect(8, 8, 417 - 16, 415 - 16).contains(ink));
    }
    QCOMPARE(f.ScrollBar1->value(), f.document().engine().OriginX);
    QCOMPARE(f.ScrollBar2->value(), f.document().engine().OriginY);
    // The figure is as it was; undo brings back the view before.
    QVERIFY(SameBits(f.document().engine().Points, before.points));
    if (f.document().history().canUndo() && f.document().history().steps() > before.steps) {
        f.UndoAction->trigger();
        VerifySameWindow(WindowState(h, kHistory), before, TScreenPointsAre::Free);
    }
}

void TestView::dragIsOneStep()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.ScrollBar1->setValue(200); // a bar's run, a step of its own
    const WindowState before(h);
    QCOMPARE(f.Image1->cursor().shape(), Qt::OpenHandCursor);
    Mouse(f, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    QCOMPARE(f.Image1->cursor().shape(), Qt::ClosedHandCursor);
    Mouse(f, QEvent::MouseMove, QPoint(110, 105), Qt::LeftButton);
    Mouse(f, QEvent::MouseMove, QPoint(300, 90), Qt::LeftButton);
    Mouse(f, QEvent::MouseMove, QPoint(130, 90), Qt::LeftButton);
    Mouse(f, QEvent::MouseButtonRelease, QPoint(130, 90), Qt::NoButton);
    QCOMPARE(f.Image1->cursor().shape(), Qt::OpenHandCursor);
    QCOMPARE(f.document().engine().OriginX, 230);
    QCOMPARE(f.document().engine().OriginY, 197);
    QCOMPARE(f.ScrollBar1->value(), 230);
    QCOMPARE(f.ScrollBar2->value(), 197);
    QCOMPARE(f.document().history().steps(), before.steps + 1);
    // A move with no button held drags nothing.
    Mouse(f, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);
    QCOMPARE(f.document().engine().OriginX, 230);

    // A second drag is a step of its own.
    Mouse(f, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    Mouse(f, QEvent::MouseMove, QPoint(0, 0), Qt::LeftButton);
    Mouse(f, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::NoButton);
    QCOMPARE(f.document().history().steps(), before.steps + 2);
    f.UndoAction->trigger();
    f.UndoAction->trigger();
    VerifySameWindow(WindowState(h, kHistory), before, TScreenPointsAre::Free);
    QVERIFY(h.errors.isEmpty());
}

void TestView::viewLeavesTheFigure()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.Button1->click(); // a transform: the figure and the matrices differ from the snapshot
    const TRealPix points = f.document().engine().Points;
    const TMatrix3 matrix = f.document().engine().Matrix;
    const TExtMatrix3 product = f.document().state().Product;
    f.ZoomOutAction->trigger();
    f.FitAction->trigger();
    f.zoomAt(QPoint(3, 3), 2);
    Mouse(f, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    Mouse(f, QEvent::MouseMove, QPoint(50, 70), Qt::LeftButton);
    Mouse(f, QEvent::MouseButtonRelease, QPoint(50, 70), Qt::NoButton);
    QVERIFY(f.document().engine().Points.SharesWith(points));
    QVERIFY(SameBits(f.document().engine().Matrix, matrix));
    QVERIFY(SameBits(f.document().state().Product, product));
    // The reset brings back the snapshot, centred, the bars' ranges the area's again; the scale
    // stays the user's.
    const int32_t k = f.document().engine().ScalePower;
    f.Button2->click();
    QVERIFY(SameBits(f.document().engine().Points, f.document().state().Snapshot));
    QCOMPARE(f.document().engine().ScalePower, k);
    QCOMPARE(f.ScrollBar1->minimum(), 0);
    QCOMPARE(f.ScrollBar1->maximum(), 425);
    QCOMPARE(f.document().engine().OriginX, 212);
    QCOMPARE(f.document().engine().OriginY, 207);
    QVERIFY(h.errors.isEmpty());
}

void TestView::toolTipFollowsTheScale()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.show();
    // QToolTip::text() is empty while no tip is visible, so the window must really be on the
    // screen before the help events are sent.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const auto tip = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, f.Image1->mapToGlobal(at));
        QCoreApplication::sendEvent(f.Image1, &help);
        return QToolTip::text();
    };
    // Zooming about the origin's own pixel leaves the origin at (212, 207). At 8:1, pixel (213,
    // 205) is one right and two up, so 1/8 and 2/8. Five steps down give 1:4, where the same pixel
    // reads 4 and 8.
    f.zoomAt(QPoint(212, 207), 3);
    QCOMPARE(tip(QPoint(213, 205)), QStringLiteral("0.125; 0.25"));
    f.zoomAt(QPoint(212, 207), -5);
    QCOMPARE(tip(QPoint(213, 205)), QStringLiteral("4; 8"));
    {
        const LocaleScope comma("ru_RU.UTF-8");
        f.zoomAt(QPoint(212, 207), 4);
        // The check with a decimal comma runs only when the scope reports ok; the zoom above it
        // takes place either way.
        if (comma.ok)
            QCOMPARE(tip(QPoint(211, 207)), QStringLiteral("-0,25; 0"));
    }
    QToolTip::hideText();
}

void TestView::gridToggles()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    QCOMPARE(Shown(f.GridAction->text()), QStringLiteral("Сетка"));
    QCOMPARE(f.GridAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    QVERIFY(f.GridAction->isCheckable() && !f.GridAction->isChecked());
    const WindowState before(h);
    const TGridColours grid = GridColoursFor(
        f.document().engine().Colours.Background, f.document().engine().Colours.Figure);
    const QRgb line = 0xFF000000u | grid.Line;
    f.GridAction->trigger();
    QVERIFY(f.document().engine().Grid.Shown);
    QCOMPARE(h.surface().pixel(262, 3), line); // 50 units right of the origin at 1:1
    QVERIFY(h.countAll(0xFF000000u | grid.Number) > 0);
    // Its step follows the scale: 20 units at 2:1.
    f.zoomAt(QPoint(212, 207), 1);
    QCOMPARE(h.surface().pixel(212 + 40, 3), line);
    f.ActualSizeAction->trigger();
    // Not a step of its own; off again, the picture is the one without it.
    f.GridAction->trigger();
    QVERIFY(!f.document().engine().Grid.Shown);
    QCOMPARE(h.countAll(line), 0);
    f.UndoAction->trigger();
    f.UndoAction->trigger();
    VerifySameWindow(WindowState(h, kHistory), before, TScreenPointsAre::Free);
    QVERIFY(h.errors.isEmpty());
}

void TestView::listedPointRing()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QImage picture = h.surface().copy();
    const QColor ring = ImageView::MarkColour(FormHarness::ink());
    const auto ringAround = [&](QPoint at) {
        const QImage shown = f.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int near = 0, far = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == ring.rgb())
                    (QLineF(QPointF(x, y), QPointF(at)).length() <= 7 ? near : far)++;
        return near > 12 && far == 0;
    };
    emit f.ComboBox2->activated(2); // (100; 100)
    QVERIFY(ringAround(QPoint(312, 107)));
    QCOMPARE(h.surface(), picture); // over the surface, no part of it
    emit f.ComboBox2->activated(0);
    QVERIFY(ringAround(QPoint(212, 207)));
    // A command that changes nothing (the view shown already) leaves it.
    f.ActualSizeAction->trigger();
    QVERIFY(ringAround(QPoint(212, 207)));
    // It follows the figure's point, not the list's text.
    f.Button1->click();
    QVERIFY(!f.Image1->mark());
    emit f.ComboBox2->activated(0);
    QVERIFY(ringAround(QPoint(232, 187)));
    f.ZoomInAction->trigger();
    QVERIFY(!f.Image1->mark());
    QVERIFY(h.errors.isEmpty());
}

void TestView::exportWritesTheViewBySuffix()
{
    FormHarness h;
    TForm1 &f = *h.form;
    h.open(square);
    f.zoomAt(QPoint(212, 207), 2);
    for (const char *name : { "view.svg", "view.pdf", "view.png" }) {
        const QString path = h.dir.filePath(QLatin1String(name));
        // Replaces the question for a path, so that no dialog waits for input. The lambda holds
        // its own copy of path, and only the suffix differs between the rounds.
        f.AskExportPath = [path] { return std::optional<QString>(path); };
        f.N5->trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Power 2 is a factor of 4, negative for y because world y grows upwards. The halves put
        // the world origin at the centre of pixel (212, 207). The PDF is checked only by its
        // header, while the PNG must equal the surface pixel for pixel.
        const QByteArray bytes = file.readAll();
        if (path.endsWith(QLatin1String(".svg")))
            QVERIFY(bytes.contains("transform=\"matrix(4 0 0 -4 212.5 207.5)\""));
        else if (path.endsWith(QLatin1String(".pdf")))
            QVERIFY(bytes.startsWith("%PDF-"));
        else
            QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), h.surface());
    }
    QVERIFY(h.errors.isEmpty());
}

QTEST_MAIN(TestView)
#include "tst_view.moc"
