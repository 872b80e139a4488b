// The grid: its step at each scale, its lines where points at its multiples would be drawn, its
// numbers whole in the visible part, apart and each its line's value, the grid under the axes and
// the figure, and a redraw without clearing that replaces it rather than stacking.

#include "../test_support.h"
#include "graph_processor.h"
#include "number_text.h"
#include "screen_rounding.h"
#include "view_grid.h"

#include <QFontMetrics>
#include <QImage>
#include <QtTest>

#include <climits>
#include <vector>

namespace {

constexpr QSize kArea(425, 415);
// The window's area less its vertical bar.
constexpr QSize kBesideBar(417, 415);

// The window's font for the numbers, at a pixel size.
QFont NumbersFont(int pixels)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return GridFont({ true, font, {} });
}

struct TLaidOut
{
    std::vector<int> Columns, Rows;
    std::vector<std::pair<QPoint, QString>> Numbers;
};

TLaidOut LaidOut(const TScreenMapping &map, const QFont &font, QSize visible)
{
    TLaidOut out;
    LayOutGrid(
        map, font, kArea.width(), kArea.height(), visible,
        [&](QLine l) {
            (l.x1() == l.x2() ? out.Columns : out.Rows)
                .push_back(l.x1() == l.x2() ? l.x1() : l.y1());
        },
        [&](QPoint at, const QString &t) { out.Numbers.emplace_back(at, t); });
    return out;
}

// Every pixel a text may cover drawn at its baseline start: its advance over the font's height,
// and its ink.
QRect TextBox(const QFontMetrics &m, QPoint at, const QString &text)
{
    return QRect(at.x(), at.y() - m.ascent(), m.horizontalAdvance(text), m.ascent() + m.descent())
        .united(m.boundingRect(text).translated(at));
}

// At least gap pixels of nothing between them, across or up.
bool Spaced(const QRect &a, const QRect &b, int gap)
{
    return std::max(b.left() - a.right() - 1, a.left() - b.right() - 1) >= gap
        || std::max(b.top() - a.bottom() - 1, a.top() - b.bottom() - 1) >= gap;
}

QRgb FormBackground(const T2DGraphProgesor &e)
{
    return 0xFF000000u | e.Colours.Background;
}

} // namespace

class TestViewGrid : public QObject
{
    Q_OBJECT
private slots:
    void stepForScale_data();
    void stepForScale();
    void multiplesAreTheDecimals();
    void numbersNeverLie_data();
    void numbersNeverLie();
    void noRoomNoNumbers();
    void coloursStandApart();
    void linesUnderAxesAndFigure();
    void redrawWithoutClearingReplacesTheGrid();
};

void TestViewGrid::stepForScale_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("digit");
    QTest::addColumn<int>("exponent");
    QTest::newRow("1:1") << 0 << 5 << 1; // 50 pixels; 20 would be 20
    QTest::newRow("2:1") << 1 << 2 << 1; // exactly 40
    QTest::newRow("4:1") << 2 << 1 << 1;
    QTest::newRow("8:1") << 3 << 5 << 0;
    QTest::newRow("1:2") << -1 << 1 << 2;
    QTest::newRow("1:8") << -3 << 5 << 2;
    QTest::newRow("largest") << 30 << 5 << -8;
    QTest::newRow("smallest") << -30 << 5 << 10;
}

void TestViewGrid::stepForScale()
{
    QFETCH(int, power);
    const TGridStep step = GridStepFor(ScaleOfPower(power));
    QTEST(step.Digit, "digit");
    QTEST(step.Exponent, "exponent");
    QVERIFY(step.Value() * ScaleOfPower(power) >= kGridMinPixels);
}

void TestViewGrid::multiplesAreTheDecimals()
{
    QCOMPARE(FloatToShortestText(TGridStep { 1, -1 }.Multiple(3), '.'), std::string("0.3"));
    QCOMPARE(FloatToShortestText(TGridStep { 2, -3 }.Multiple(-7), ','), std::string("-0,014"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, 5 }.Multiple(3), '.'), std::string("1500000"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, 5 }.Multiple(0), '.'), std::string("0"));
    QCOMPARE(FloatToShortestText(1e6, '.'), std::string("1000000"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, -8 }.Multiple(3), '.'), std::string("1.5e-07"));
    QCOMPARE(FloatToShortestText(TGridStep { 5, 10 }.Multiple(200000), '.'), std::string("1e+16"));
}

void TestViewGrid::numbersNeverLie_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("originX");
    QTest::addColumn<int>("originY");
    QTest::addColumn<QSize>("visible");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QStringList>("shown"); // among the numbers, in the point separator
    const int mx = 212, my = 207;
    QTest::newRow("1:1 in the middle")
        << 0 << mx << my << kBesideBar << 9 << QStringList { "-200", "50", "0" };
    QTest::newRow("Y axis under the bar")
        << 0 << 420 << my << kBesideBar << 9 << QStringList { "-200", "150" };
    QTest::newRow("Y axis off the right edge")
        << 0 << 900 << my << kBesideBar << 9 << QStringList { "-600", "150" };
    QTest::newRow("far drag") << 0 << 5000 << -3000 << kBesideBar << 9 << QStringList { "-4650" };
    QTest::newRow("axes off the left and the bottom")
        << 0 << -3000 << 5000 << kBesideBar << 9 << QStringList { "3200", "4800" };
    QTest::newRow("X axis under the lower bar")
        << 0 << mx << 405 << QSize(417, 398) << 9 << QStringList { "100" };
    QTest::newRow("128:1") << 7 << mx << my << kBesideBar << 9
                           << QStringList { "0.5", "1.5", "-1.5" };
    QTest::newRow("64:1") << 6 << mx << my << kBesideBar << 9 << QStringList { "1", "-3" };
    // Zoomed in from the start about the visible part's middle, 208: the Y axis off to the right.
    QTest::newRow("64:1 zoomed in")
        << 6 << 464 << my << kBesideBar << 9 << QStringList { "-1", "2" };
    QTest::newRow("128:1 zoomed in")
        << 7 << 720 << my << kBesideBar << 9 << QStringList { "-3.5", "1.5" };
    QTest::newRow("1:2^20") << -20 << mx << my << kBesideBar << 9 << QStringList {};
    QTest::newRow("1:2^30") << -30 << mx << my << kBesideBar << 9 << QStringList {};
    QTest::newRow("2^24:1 far out")
        << 24 << 67108864 << -67108864 << kBesideBar << 9 << QStringList {};
    QTest::newRow("2^30:1") << 30 << mx << my << kBesideBar << 9 << QStringList {};
    QTest::newRow("2^30:1 at the ends")
        << 30 << INT_MIN << INT_MAX << kBesideBar << 9 << QStringList {};
    QTest::newRow("1:2^30 at the ends")
        << -30 << INT_MAX << INT_MIN << kBesideBar << 9 << QStringList {};
    QTest::newRow("a large font far out")
        << 0 << INT_MIN << INT_MIN << kBesideBar << 20 << QStringList {};
    QTest::newRow("the whole area") << 0 << 420 << my << QSize() << 9 << QStringList { "-200" };
    // Every scale, at the middle, under the bar and at the ends of 32 bits.
    for (int k = -kMaxScalePower; k <= kMaxScalePower; ++k) {
        for (auto [x, y] :
            { std::pair { mx, my }, std::pair { 412, 410 }, std::pair { INT_MIN, INT_MIN },
                std::pair { INT_MAX, INT_MAX }, std::pair { INT_MIN, INT_MAX } })
            QTest::addRow("2^%d at %d, %d", k, x, y)
                << k << x << y << kBesideBar << 9 << QStringList {};
    }
}

// Each number lies whole in the visible part, at least a digit's width from every other, just
// right of the column or just above the row its value is drawn at, in the formatter's text; and
// each axis has numbers.
void TestViewGrid::numbersNeverLie()
{
    QFETCH(int, power);
    QFETCH(int, originX);
    QFETCH(int, originY);
    QFETCH(QSize, visible);
    QFETCH(int, pixels);
    QFETCH(QStringList, shown);
    const TScreenMapping map { originX, originY, ScaleOfPower(power) };
    const QFont font = NumbersFont(pixels);
    const QFontMetrics metrics(font);
    const int gap = metrics.horizontalAdvance(QLatin1Char('0'));
    const QRect seen(QPoint(0, 0), visible.isValid() ? visible : kArea);
    const TLaidOut laid = LaidOut(map, font, visible);
    const char d = DecimalSeparator();

    int across = 0, up = 0;
    QStringList texts;
    for (std::size_t i = 0; i < laid.Numbers.size(); ++i) {
        const auto &[at, text] = laid.Numbers[i];
        const QRect box = TextBox(metrics, at, text);
        const QByteArray what
            = QStringLiteral("%1 at %2, %3").arg(text).arg(at.x()).arg(at.y()).toUtf8();
        QVERIFY2(seen.contains(box), what.constData());
        for (std::size_t j = 0; j < i; ++j) {
            const auto &[at2, text2] = laid.Numbers[j];
            QVERIFY2(Spaced(box, TextBox(metrics, at2, text2), gap),
                (what + " and " + text2.toUtf8()).constData());
        }
        // A whole number of tenths, hundredths..., as the decimal it is.
        const double value = StrToFloat(text.toStdString(), d);
        const TGridStep decade { 1, GridStepFor(map.Scale).Exponent };
        QCOMPARE(text,
            QString::fromStdString(
                FloatToShortestText(decade.Multiple(std::llround(value / decade.Value())), d)));
        int32_t sx = 0, sy = 0;
        QVERIFY(map.ScreenX(value, sx) && map.ScreenY(value, sy));
        const bool column = std::count(laid.Columns.begin(), laid.Columns.end(), sx) && sx <= at.x()
            && at.x() <= sx + 3;
        const bool row
            = std::count(laid.Rows.begin(), laid.Rows.end(), sy) && sy > at.y() && at.y() >= sy - 3;
        QVERIFY2(column || row, what.constData());
        across += column;
        up += row;
        texts << QString(text).replace(QLatin1Char(d), QLatin1Char('.'));
    }
    QVERIFY2(across > 0 && up > 0, qPrintable(texts.join(' ')));
    for (const QString &t : shown)
        QVERIFY2(texts.contains(t), qPrintable(t + " not in " + texts.join(' ')));
    // The lines under the numbers are still far enough apart to be told apart.
    for (const std::vector<int> &lines : { laid.Columns, laid.Rows })
        for (std::size_t i = 1; i < lines.size(); ++i)
            QVERIFY(std::abs(lines[i] - lines[i - 1]) >= kGridMinPixels);

    // Drawn, no number's pixel is out of the visible part.
    TGridStyle style { true, font, visible };
    QImage surface(kArea, QImage::Format_RGB32);
    surface.fill(0xFFEFEFEF);
    const TGridColours colours = GridColoursFor(0xEFEFEF, 0);
    DrawGrid(surface, map, style, colours, 0xEFEFEF);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (!seen.contains(x, y))
                QVERIFY(surface.pixel(x, y) != (0xFF000000u | colours.Number));
}

void TestViewGrid::noRoomNoNumbers()
{
    const TScreenMapping map { 212, 207, 1 };
    for (const QSize visible : { QSize(0, 0), QSize(4, 415), QSize(417, 6) }) {
        const TLaidOut laid = LaidOut(map, NumbersFont(9), visible);
        QVERIFY(laid.Numbers.empty());
        QCOMPARE(laid.Columns.size(), std::size_t { 9 });
        QCOMPARE(laid.Rows.size(), std::size_t { 9 });
    }
}

void TestViewGrid::coloursStandApart()
{
    for (auto [back, fig] : { std::pair { 0xEFEFEFu, 0x000000u }, std::pair { 0xFFFFFFu, 0u },
             std::pair { 0x202020u, 0xE0E0E0u }, std::pair { 0x808080u, 0x808080u } }) {
        const TGridColours c = GridColoursFor(back, fig);
        for (uint32_t other : { back, fig, 0xFFFFFFu }) {
            QVERIFY(c.Line != other);
            QVERIFY(c.Number != other);
        }
        QVERIFY(c.Line != c.Number);
    }
}

void TestViewGrid::linesUnderAxesAndFigure()
{
    T2DGraphProgesor e = EngineWith({ { -100, 0 }, { 100, 0 }, { 100, 50 } }, 212, 207);
    e.Grid.Shown = true;
    QImage s(425, 415, QImage::Format_RGB32);
    e.Draw(s, true);
    const TGridColours c = GridColoursFor(e.Colours.Background, e.Colours.Figure);
    const QRgb line = 0xFF000000u | c.Line;
    // Step 50 at 1:1: columns 212 + 50 m, rows 207 - 50 m; the axes and the figure on top.
    for (int m = -4; m <= 4; ++m) {
        if (m == 0)
            continue;
        QCOMPARE(s.pixel(212 + 50 * m, 3), line);
        QCOMPARE(s.pixel(5, 207 - 50 * m), line);
    }
    QCOMPARE(s.pixel(212, 3), qRgb(255, 255, 255));
    QCOMPARE(s.pixel(5, 207), qRgb(255, 255, 255));
    QCOMPARE(s.pixel(262, 207), qRgb(0, 0, 0)); // the figure over the axis over the grid line
    QCOMPARE(s.pixel(312, 180), qRgb(0, 0, 0));
    QVERIFY(s.pixel(213, 3) != line);
    // Numbers along the axis, in their own colour.
    int numbers = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            numbers += s.pixel(x, y) == (0xFF000000u | c.Number);
    QVERIFY(numbers > 20);

    // Off, the picture is the one without a grid.
    T2DGraphProgesor plain = EngineWith(e.Points, 212, 207);
    QImage p(425, 415, QImage::Format_RGB32);
    plain.Draw(p, true);
    e.Grid.Shown = false;
    e.Draw(s, true);
    QCOMPARE(s, p);
}

void TestViewGrid::redrawWithoutClearingReplacesTheGrid()
{
    T2DGraphProgesor e = EngineWith({ { -30, -30 }, { 30, 30 } }, 212, 207);
    e.Grid.Shown = true;
    QImage s(425, 415, QImage::Format_RGB32);
    e.Draw(s, true);
    e.OriginX = 230;
    e.Draw(s, false);
    // The trail of the first figure and axis stays; the grid is the new origin's only.
    QImage fresh(425, 415, QImage::Format_RGB32);
    T2DGraphProgesor now = e;
    now.Draw(fresh, true);
    const TGridColours c = GridColoursFor(e.Colours.Background, e.Colours.Figure);
    const QRgb line = 0xFF000000u | c.Line;
    QCOMPARE(s.pixel(212, 3), qRgb(255, 255, 255)); // the old axis, in the trail
    QCOMPARE(s.pixel(212 + 50, 3), FormBackground(e));
    QCOMPARE(s.pixel(230 + 50, 3), line);
    QCOMPARE(s.pixel(200, 219), qRgb(0, 0, 0)); // the old figure's (-12, -12)
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (fresh.pixel(x, y) == line)
                QVERIFY(s.pixel(x, y) == line || s.pixel(x, y) != FormBackground(e));
}

QTEST_MAIN(TestViewGrid)
#include "tst_view_grid.moc"
