// Where the matrix window goes: a table of screens and owners for the placement itself, and the
// real window beside the real main window on a screen of the size users have and on a wide one.
#include "form_harness.h"
#include "matrix_window.h"
#include "window_placement.h"

#include <QScreen>
#include <QWindow>

Q_DECLARE_METATYPE(TPlacement)

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placeBeside_data();
    void placeBeside();
    void placeFitting_data();
    void placeFitting();
    void matrixWindowBesideMainWindow();
};

namespace {

const QSize kFrame(519, 222); // the matrix window's frame as seen on 1024 x 768

} // namespace

void TestWindowPlacement::placeBeside_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("clear");

    const QRect fullHd(0, 0, 1920, 1080);
    const QRect small(0, 0, 1024, 768);
    const int g = kPlacementGap;
    QTest::newRow("right") << fullHd << QRect(100, 100, 690, 500) << kFrame
                           << QRect(QPoint(798, 100), kFrame) << true;
    QTest::newRow("right, pulled up") << fullHd << QRect(100, 950, 690, 120) << kFrame
                                      << QRect(QPoint(798, 1080 - 222), kFrame) << true;
    QTest::newRow("right, owner above a top bar")
        << QRect(0, 32, 1920, 1048) << QRect(100, 0, 690, 500) << kFrame
        << QRect(QPoint(798, 32), kFrame) << true;
    QTest::newRow("right, exactly to the edge")
        << fullHd << QRect(1920 - 519 - g - 690, 100, 690, 500) << kFrame
        << QRect(QPoint(1920 - 519, 100), kFrame) << true;
    // Pulled onto the screen, the gap narrows before the frame would cover the owner.
    QTest::newRow("right, gap narrowed at the edge")
        << fullHd << QRect(1920 - 519 - g - 690 + 1, 100, 690, 500) << kFrame
        << QRect(QPoint(1920 - 519, 100), kFrame) << true;
    QTest::newRow("left") << fullHd << QRect(1200, 100, 690, 500) << kFrame
                          << QRect(QPoint(1200 - g - 519, 100), kFrame) << true;
    QTest::newRow("below") << small << QRect(11, 20, 690, 480) << kFrame
                           << QRect(QPoint(11, 508), kFrame) << true;
    QTest::newRow("below, pulled left") << small << QRect(510, 20, 510, 400) << kFrame
                                        << QRect(QPoint(1024 - 519, 428), kFrame) << true;
    QTest::newRow("owner partly off the screen") << fullHd << QRect(-300, 100, 690, 500) << kFrame
                                                 << QRect(QPoint(398, 100), kFrame) << true;
    QTest::newRow("second screen, below")
        << QRect(1920, 0, 1280, 1024) << QRect(2000, 100, 690, 500) << kFrame
        << QRect(QPoint(2000, 608), kFrame) << true;
    QTest::newRow("above") << small << QRect(11, 300, 670, 460) << kFrame
                           << QRect(QPoint(11, 300 - g - 222), kFrame) << true;
    // No room: the corner of the screen that covers least of the owner. Where the window
    // starts on 1024 x 768, 176 x 38 pixels at the bottom right.
    QTest::newRow("1024 x 768, the window where it starts")
        << small << QRect(11, 104, 670, 480) << kFrame
        << QRect(QPoint(1024 - 519, 768 - 222), kFrame) << false;
    QTest::newRow("no room, the left covers least") << small << QRect(300, 10, 600, 740) << kFrame
                                                    << QRect(QPoint(0, 768 - 222), kFrame) << false;
    QTest::newRow("no room, the top covers least") << small << QRect(100, 30, 700, 738) << kFrame
                                                   << QRect(QPoint(1024 - 519, 0), kFrame) << false;
    QTest::newRow("taller than the screen") << small << QRect(11, 104, 670, 480) << QSize(519, 900)
                                            << QRect(QPoint(0, 0), QSize(519, 900)) << false;
    QTest::newRow("wider than the screen, below a top bar")
        << QRect(0, 32, 1024, 736) << QRect(11, 104, 670, 480) << QSize(1100, 222)
        << QRect(QPoint(0, 32), QSize(1100, 222)) << false;
}

void TestWindowPlacement::placeBeside()
{
    QFETCH(QRect, available);
    QFETCH(QRect, owner);
    QFETCH(QSize, frame);
    QFETCH(QRect, expected);
    QFETCH(bool, clear);
    const TPlacement p = PlaceBeside(available, owner, frame);
    QCOMPARE(p.Frame, expected);
    QCOMPARE(p.Clear, clear);
    QCOMPARE(p.Frame.intersects(owner), !clear);
    if (frame.width() <= available.width() && frame.height() <= available.height())
        QVERIFY(available.contains(p.Frame));
}

void TestWindowPlacement::placeFitting_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("arrangement");
    QTest::addColumn<bool>("clear");
    const QRect start(11, 104, 674, 480); // the main window where it starts
    QTest::newRow("wide on the right")
        << QRect(0, 0, 1920, 1080) << start << QRect(693, 104, 841, 347) << 0 << true;
    QTest::newRow("narrow on the right before wide below")
        << QRect(0, 0, 1280, 1024) << start << QRect(693, 104, 519, 559) << 1 << true;
    // 331 of 519 pixels across, a scroll bar under them.
    QTest::newRow("narrow, cut to the room on the right")
        << QRect(0, 0, 1024, 768) << start << QRect(693, 104, 331, 574) << 1 << true;
    QTest::newRow("narrow, cut to the room on the left")
        << QRect(0, 0, 1024, 768) << QRect(340, 104, 674, 480) << QRect(0, 104, 332, 574) << 1
        << true;
    // No room shows half of either: the narrow whole, in the corner covering least.
    QTest::newRow("no room shows half") << QRect(0, 0, 1024, 768) << QRect(200, 150, 600, 450)
                                        << QRect(505, 209, 519, 559) << 1 << false;
    QTest::newRow("no room, taller than the screen")
        << QRect(0, 0, 800, 500) << start << QRect(0, 0, 534, 500) << 1 << false;
}

void TestWindowPlacement::placeFitting()
{
    QFETCH(QRect, available);
    QFETCH(QRect, owner);
    QFETCH(QRect, expected);
    QFETCH(int, arrangement);
    QFETCH(bool, clear);
    const QSize frames[] = { QSize(841, 347), QSize(519, 559) };
    const TFittedPlacement p = PlaceFitting(available, owner, frames, 15);
    QCOMPARE(p.Frame, expected);
    QCOMPARE(int(p.Arrangement), arrangement);
    QCOMPARE(p.Clear, clear);
    QCOMPARE(p.Frame.intersects(owner), !clear);
    QVERIFY(available.contains(p.Frame));
}

// On the small screen the main window leaves room only for part of the matrix window: it goes to
// the right, cut to the room, and scrolls; on the wide one it is whole to the right. Both times a
// tool window clear of the main one. A show after the user moved it keeps it there, and one after
// the main window moved places it again.
void TestWindowPlacement::matrixWindowBesideMainWindow()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    FormHarness h;
    TForm1 &f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    MatrixWindow *w = f.matrixWindow();
    auto showMatrix = [&] {
        f.MatrixAction->setChecked(false);
        f.MatrixAction->setChecked(true);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    };

    showMatrix();
    QCOMPARE(f.screen(), screens[0]);
    const QRect small = screens[0]->availableGeometry();
    QVERIFY(small.contains(w->frameGeometry()));
    QVERIFY(!w->frameGeometry().intersects(f.frameGeometry()));
    QCOMPARE(w->frameGeometry().left(), f.frameGeometry().right() + 1 + kPlacementGap);
    QCOMPARE(w->arrangement(), TMatrixArrangement::Narrow);
    QVERIFY(w->width() < w->wholeSize(TMatrixArrangement::Narrow).width());
    QCOMPARE(w->windowType(), Qt::Tool);

    w->move(w->pos() + QPoint(-5, -7)); // as the user moves it
    const QPoint moved = w->pos();
    showMatrix();
    QCOMPARE(w->pos(), moved);

    f.move(screens[1]->geometry().topLeft() + QPoint(40, 60));
    QTRY_COMPARE(f.screen(), screens[1]);
    showMatrix();
    const QRect wide = screens[1]->availableGeometry();
    QCOMPARE(w->windowType(), Qt::Tool);
    QCOMPARE(w->arrangement(), TMatrixArrangement::Wide);
    QCOMPARE(w->size(), w->wholeSize(TMatrixArrangement::Wide));
    QVERIFY(wide.contains(w->frameGeometry()));
    QCOMPARE(w->frameGeometry().topLeft(),
        QPoint(f.frameGeometry().right() + 1 + kPlacementGap, f.frameGeometry().top()));
    QVERIFY(!w->frameGeometry().intersects(f.frameGeometry()));
}

// Two screens side by side: 1024 x 768 and 1920 x 1080.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" AFFINE2D_FIXTURES "/two_screens.json");
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_placement.moc"
