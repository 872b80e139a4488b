// A thread's line planes (raster_lines): runs along or close to a row, a column or a diagonal,
// over ink already there, are painted as their straight pieces, the pixels still the rule's.
#include "raster_support.h"

#include <QTest>

class tst_RasterLines : public QObject
{
    Q_OBJECT

private slots:
    void linesOverInk_data();
    void linesOverInk();
};

void tst_RasterLines::linesOverInk_data()
{
    overInkRows({ { "square spiral", Over::Spiral }, { "square spiral, turned", Over::Tilted },
        { "rows", Over::Rows }, { "columns", Over::Columns }, { "diagonals", Over::Diagonals },
        { "growing by a pixel", Over::Growing }, { "mixed with slanted", Over::Mixed } });
}

void tst_RasterLines::linesOverInk()
{
    verifyOverInk();
}

QTEST_APPLESS_MAIN(tst_RasterLines)
#include "tst_raster_lines.moc"
