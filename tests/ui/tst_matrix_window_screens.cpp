// The matrix window beside the main window where it starts, on the screen sizes users have: CTest
// runs this once for each screen of tests/fixtures/screen_*.json, and it checks the row of the
// table whose size it finds (the plain offscreen screen, 800 x 800, as well).
#include "form_harness.h"
#include "matrix_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

class TestMatrixWindowScreens : public QObject
{
    Q_OBJECT
private slots:
    void besideNeverOver_data();
    void besideNeverOver();
};

void TestMatrixWindowScreens::besideNeverOver_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("whole"); // all of it shown, with no scroll bar
    QTest::newRow("1024 x 768") << QSize(1024, 768) << false;
    QTest::newRow("1280 x 1024") << QSize(1280, 1024) << true;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true;
    QTest::newRow("800 x 800") << QSize(800, 800) << false;
}

// Clear of the main window's frame (so of its controls and its drawing area), on the screen, and
// all of its content visible or a scroll bar to reach the rest; a kind of product with long words
// does not change that.
void TestMatrixWindowScreens::besideNeverOver()
{
    QFETCH(QSize, screen);
    QFETCH(bool, whole);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (QGuiApplication::primaryScreen()->size() != screen)
        QSKIP("another screen in this run");
    FormHarness h;
    TForm1 &f = *h.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    h.open("3\n0;0\n100;0\n0;50\n");
    MatrixWindow *w = f.matrixWindow();
    const auto check = [&] {
        QVERIFY(w->isVisible());
        QVERIFY2(!w->frameGeometry().intersects(f.frameGeometry()),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(w->frameGeometry().x())
                           .arg(w->frameGeometry().y())
                           .arg(w->frameGeometry().width())
                           .arg(w->frameGeometry().height())));
        QVERIFY(available.contains(w->frameGeometry()));
        const QSize need = w->content()->sizeHint();
        const QSize shown = w->scrollArea()->viewport()->size();
        const bool fits = shown.width() >= need.width() && shown.height() >= need.height();
        const bool scrolls = w->scrollArea()->horizontalScrollBar()->isVisible()
            || w->scrollArea()->verticalScrollBar()->isVisible();
        QVERIFY(fits || scrolls);
        if (whole) {
            QVERIFY(fits);
            QVERIFY(!scrolls);
        }
    };
    f.MatrixAction->setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    check();
    // A reflection through a far point has the longest words the window shows.
    f.Edit1->setText(QStringLiteral("-1.23456789012345E-300"));
    f.Edit2->setText(QStringLiteral("-1.23456789012345E-299"));
    f.Button1->click();
    f.Button3->click();
    f.Edit9->setText(QStringLiteral("0.7"));
    f.Button8->click();
    QCOMPARE(h.errors, QStringList());
    check();
    f.MatrixAction->setChecked(false);
    f.MatrixAction->setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    check();
}

QTEST_MAIN(TestMatrixWindowScreens)
#include "tst_matrix_window_screens.moc"
