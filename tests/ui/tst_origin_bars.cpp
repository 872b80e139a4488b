// The origin bars: their keys, and a handler that fails however the bar was moved (an arrow or
// the track held down, a key), which gives one box and leaves nothing moving afterwards.

// Mouse events go through the window system, as a user's do, so the window's implicit grab of
// the pressed bar takes part.
#define QTEST_QPA_MOUSE_HANDLING

#include "form_harness.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

// A projection that fails at every redraw.
constexpr const char *failingFigure = "2\n1e19;0\n0;0\n";
constexpr const char *goodFigure = "2\n0;0\n10;10\n";

QScrollBar *bar(TForm1 &form, const QString &name)
{
    return name == QLatin1String("ScrollBar1") ? form.ScrollBar1 : form.ScrollBar2;
}

int origin(TForm1 &form, const QString &name)
{
    return name == QLatin1String("ScrollBar1") ? form.document().engine().OriginX
                                               : form.document().engine().OriginY;
}

} // namespace

class TestOriginBars : public QObject
{
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void oneBoxPerAction_data();
    void oneBoxPerAction();
    void dragLetsGo();
};

void TestOriginBars::keys_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    const struct
    {
        const char *name;
        int max;
    } bars[] = { { "ScrollBar1", 425 }, { "ScrollBar2", 415 } };
    for (const auto &b : bars) {
        const QString name = QLatin1String(b.name);
        auto row = [&](const char *what, Qt::Key key, int start, int expected) {
            QTest::addRow("%s %s", b.name, what) << name << int(key) << start << expected;
        };
        row("Right", Qt::Key_Right, 100, 101);
        row("Down", Qt::Key_Down, 100, 101);
        row("Left", Qt::Key_Left, 100, 99);
        row("Up", Qt::Key_Up, 100, 99);
        row("PageDown", Qt::Key_PageDown, 100, 101);
        row("PageUp", Qt::Key_PageUp, 100, 99);
        row("Home", Qt::Key_Home, 100, 0);
        row("End", Qt::Key_End, 100, b.max);
        row("Left at the start", Qt::Key_Left, 0, 0);
        row("Right at the end", Qt::Key_Right, b.max, b.max);
    }
}

void TestOriginBars::keys()
{
    QFETCH(QString, bar);
    QFETCH(int, key);
    QFETCH(int, start);
    QFETCH(int, expected);
    FormHarness h;
    QScrollBar *b = ::bar(*h.form, bar);
    b->setValue(start);
    QCOMPARE(origin(*h.form, bar), start);
    QTest::keyClick(b, Qt::Key(key));
    QCOMPARE(b->value(), expected);
    // The bar's change handler moved the origin.
    QCOMPARE(origin(*h.form, bar), expected);
    QVERIFY(h.errors.isEmpty());
}

void TestOriginBars::oneBoxPerAction_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<int>("part"); // where the mouse presses; none for a key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("step"); // what the action moves the bar by
    QTest::newRow("ScrollBar1 right arrow")
        << "ScrollBar1" << int(QStyle::SC_ScrollBarAddLine) << 0 << 1;
    QTest::newRow("ScrollBar1 left arrow")
        << "ScrollBar1" << int(QStyle::SC_ScrollBarSubLine) << 0 << -1;
    QTest::newRow("ScrollBar2 down arrow")
        << "ScrollBar2" << int(QStyle::SC_ScrollBarAddLine) << 0 << 1;
    QTest::newRow("ScrollBar2 track") << "ScrollBar2" << int(QStyle::SC_ScrollBarAddPage) << 0 << 1;
    QTest::newRow("ScrollBar1 key")
        << "ScrollBar1" << int(QStyle::SC_None) << int(Qt::Key_Left) << -1;
}

void TestOriginBars::oneBoxPerAction()
{
    QFETCH(QString, bar);
    QFETCH(int, part);
    QFETCH(int, key);
    QFETCH(int, step);
    FormHarness h;
    // A real box runs its own event loop while it is up, and the release of the button that
    // opened it goes to the box: the bar never sees it. The recorder does the same.
    h.form->errorGuard().setReporter([&h](const QString &title, const QString &message) {
        h.errors << title + QLatin1Char('|') + message;
        QEventLoop box;
        QTimer::singleShot(100, &box, &QEventLoop::quit);
        box.exec();
    });
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    QScrollBar *b = ::bar(*h.form, bar);
    const int centre = b->value();
    h.open(failingFigure);
    QCOMPARE(h.errors.size(), 1); // the rebuild's own draw
    h.errors.clear();

    const auto press = [&] {
        if (part == QStyle::SC_None)
            QTest::keyClick(b, Qt::Key(key));
        else
            QTest::mousePress(b, Qt::LeftButton, {}, centreOf(b, QStyle::SubControl(part)));
    };
    const auto letGo = [&] {
        if (part != QStyle::SC_None)
            QTest::mouseRelease(b, Qt::LeftButton, {}, centreOf(b, QStyle::SubControl(part)));
    };
    // The test's mouse state must not outlast it, even when a check fails.
    auto released = qScopeGuard(letGo);

    press();
    // Long past the bar's repeat delay (500 ms) and many repeat intervals (50 ms).
    QTest::qWait(2000);
    QCOMPARE(h.errors.size(), 1);
    QCOMPARE(
        h.errors.first(), ErrorGuard::applicationTitle() + "|Invalid floating point operation.");
    QCOMPARE(b->value(), centre + step);
    QVERIFY(!b->isSliderDown());

    // A figure that draws: nothing moves by itself afterwards.
    h.open(goodFigure);
    QCOMPARE(b->value(), centre);
    QTest::qWait(1000);
    QCOMPARE(b->value(), centre);
    QCOMPARE(origin(*h.form, bar), centre);
    QCOMPARE(h.errors.size(), 1);

    // The same failure, the next action: the next box.
    h.open(failingFigure);
    QCOMPARE(h.errors.size(), 2);
    letGo();
    press();
    letGo();
    released.dismiss();
    QCOMPARE(h.errors.size(), 3);
    QCOMPARE(b->value(), centre + step);
}

void TestOriginBars::dragLetsGo()
{
    FormHarness h;
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.open(failingFigure);
    h.errors.clear();
    QScrollBar *b = h.form->ScrollBar1;
    const QPoint grip = centreOf(b, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(b, Qt::LeftButton, {}, grip);
    auto released = qScopeGuard([&] { QTest::mouseRelease(b, Qt::LeftButton, {}, grip); });
    QVERIFY(b->isSliderDown());
    QTest::mouseMove(b, grip + QPoint(10, 0));
    QCOMPARE(h.errors.size(), 1);
    const int reached = b->value();
    QVERIFY(reached > 212);
    // The slider let go before the box, which takes the real release: it follows no more.
    QVERIFY(!b->isSliderDown());
    QTest::mouseMove(b, grip + QPoint(30, 0));
    QCOMPARE(h.errors.size(), 1);
    QCOMPARE(b->value(), reached);
}

QTEST_MAIN(TestOriginBars)
#include "tst_origin_bars.moc"
