// The window on displays of other densities: the layout grown by the font's text height, the
// drawing surface in device pixels, the bars and the origin following the surface, and the
// surface shown one to one. CTest runs this file again with Qt's device pixel ratio at 2 and
// 1.5 and with logical densities of 144 and 192 dpi; each run checks the row of the table
// that matches the density it finds.
#include "bevel_panel.h"
#include "form_harness.h"
#include "layout_scale.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <cmath>
#include <vector>

namespace {

struct Density
{
    const char *name;
    qreal ratio; // Qt's device pixel ratio
    int dpi; // the logical density Qt reports
    int fontPixels;
    int textHeight;
    QSize client;
    QRect image; // Image1, in the window's units
    QRect panel; // Panel4
    QRect button; // Button3, within Panel4
    QRect verticalBar; // ScrollBar2 after the rebuild
    QRect horizontalBar; // ScrollBar1 after the rebuild
    QSize surface; // device pixels
};

const QRect panel96 { 456, 368, 209, 73 };
const QRect button96 { 16, 8, 169, 25 };

// The device pixel ratio leaves the window's own units as at 96 dpi; only the surface grows.
// A logical density grows the units by text height / 13 (DejaVu Sans: 25 at 22 px, 20 at 17).
const std::vector<Density> densities {
    { "96 dpi", 1, 96, 11, 13, { 670, 458 }, { 8, 8, 425, 415 }, panel96, button96,
        { 425, 8, 13, 415 }, { 0, 428, 425, 13 }, { 425, 415 } },
    { "ratio 2", 2, 96, 11, 13, { 670, 458 }, { 8, 8, 425, 415 }, panel96, button96,
        { 425, 8, 13, 415 }, { 0, 428, 425, 13 }, { 850, 830 } },
    { "ratio 1.5", 1.5, 96, 11, 13, { 670, 458 }, { 8, 8, 425, 415 }, panel96, button96,
        { 425, 8, 13, 415 }, { 0, 428, 425, 13 }, { 638, 623 } },
    { "144 dpi", 1, 144, 17, 20, { 1031, 705 }, { 12, 12, 654, 638 }, { 702, 566, 322, 112 },
        { 25, 12, 260, 38 }, { 654, 12, 20, 638 }, { 0, 658, 654, 20 }, { 654, 638 } },
    { "192 dpi", 1, 192, 22, 25, { 1288, 881 }, { 15, 15, 817, 798 }, { 877, 708, 402, 140 },
        { 31, 15, 325, 48 }, { 817, 15, 25, 798 }, { 0, 823, 817, 25 }, { 817, 798 } },
};

// The row for the density this run finds, or null.
const Density *current()
{
    const qreal ratio = qApp->devicePixelRatio();
    const long dpi = std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    for (const Density &d : densities)
        if (qFuzzyCompare(d.ratio, ratio) && d.dpi == dpi)
            return &d;
    return nullptr;
}

} // namespace

class TestDensity : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layout();
    void startPicture();
    void barStepIsOneSurfacePixel();
    void surfaceShownOneToOne();

private:
    const Density *d = nullptr;
};

void TestDensity::init()
{
    d = current();
    QVERIFY2(d,
        qPrintable(QStringLiteral("no expectations for device pixel ratio %1 at %2 dpi")
                       .arg(qApp->devicePixelRatio())
                       .arg(QGuiApplication::primaryScreen()->logicalDotsPerInchY())));
    qInfo("density: %s", d->name);
}

void TestDensity::layout()
{
    FormHarness h;
    TForm1 &f = *h.form;
    QCOMPARE(f.font().pixelSize(), d->fontPixels);
    QCOMPARE(f.layoutScale().textHeight(), d->textHeight);
    QCOMPARE(f.centralWidget()->size(), d->client);
    QCOMPARE(f.size().width(), d->client.width());
    QVERIFY(f.minimumSize() == f.maximumSize());
    QCOMPARE(f.Image1->geometry(), d->image);
    QCOMPARE(f.Panel4->geometry(), d->panel);
    QCOMPARE(f.Button3->geometry(), d->button);
    QCOMPARE(f.ScrollBar2->geometry(), d->verticalBar);
    QCOMPARE(f.ScrollBar1->geometry(), d->horizontalBar);
    // The caption still fits its box in the grown font.
    QVERIFY(f.CK->width() >= f.CK->sizeHint().width());
}

void TestDensity::startPicture()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const QImage &s = h.surface();
    QCOMPARE(s.size(), d->surface);
    QCOMPARE(s.devicePixelRatio(), d->ratio);

    const int w = d->surface.width();
    const int hgt = d->surface.height();
    QCOMPARE(f.ScrollBar1->maximum(), w);
    QCOMPARE(f.ScrollBar2->maximum(), hgt);
    QCOMPARE(f.ScrollBar1->value(), w / 2);
    QCOMPARE(f.ScrollBar2->value(), hgt / 2);
    QCOMPARE(f.document().engine().OriginX, w / 2);
    QCOMPARE(f.document().engine().OriginY, hgt / 2);

    // Two white axes crossing at the centre of the whole surface, nothing else.
    QCOMPARE(h.countInColumn(w / 2, FormHarness::white), hgt);
    QCOMPARE(h.countInRow(hgt / 2, FormHarness::white), w);
    QCOMPARE(h.countAll(FormHarness::white), w + hgt - 1);
    QCOMPARE(h.countAll(FormHarness::face()), w * hgt - (w + hgt - 1));

    // A reset centres again on the same surface.
    f.ScrollBar1->setValue(3);
    f.Button2->click();
    QCOMPARE(h.surface().size(), d->surface);
    QCOMPARE(f.ScrollBar1->value(), w / 2);
    QVERIFY(h.errors.isEmpty());
}

void TestDensity::barStepIsOneSurfacePixel()
{
    FormHarness h;
    TForm1 &f = *h.form;
    const int x = f.ScrollBar1->value();
    f.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(f.document().engine().OriginX, x + 1);
    QCOMPARE(h.countInColumn(x + 1, FormHarness::white), d->surface.height());
    QCOMPARE(h.countInColumn(x, FormHarness::white), 1);
    // The far end of the bar puts the axis just past the surface's last column.
    f.ScrollBar1->setValue(f.ScrollBar1->maximum());
    QCOMPARE(h.countInColumn(d->surface.width() - 1, FormHarness::white), 1);
}

void TestDensity::surfaceShownOneToOne()
{
    FormHarness h;
    // A slanted side up to the origin, then a hundred world units along the x axis.
    h.open("3\n-40;-70\n0;0\n100;0\n");
    const QImage &s = h.surface();
    const int oy = d->surface.height() / 2;
    QCOMPARE(h.countInRow(oy, FormHarness::ink()), 100);

    // What the drawing area shows is the surface pixel for pixel: no scaling, no smoothing.
    const QImage shown = h.form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), s.size());
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (shown.pixel(x, y) != s.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("shown pixel (%1, %2) is %3, surface has %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shown.pixel(x, y), 0, 16)
                                     .arg(s.pixel(x, y), 0, 16)));
}

QTEST_MAIN(TestDensity)
#include "tst_density.moc"
