// The figure as a shared value: copies share one buffer until one of them changes, a change never
// shows through another copy, and reading costs no copy; freed blocks of a figure's size are
// handed to the next array of that size.

#include "../test_support.h"
#include "figure_arrays.h"
#include "graph_processor.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

class TestFigureArrays : public QObject
{
    Q_OBJECT
private slots:
    void copiesShareUntilChanged_data();
    void copiesShareUntilChanged();
    void readingCopiesNothing();
    void engineWorkLeavesSharedFigures();
    void freedBlocksAreReused();
    void reopenedFigureTakesItsOldPages();
};

namespace {

TRealPix Numbered(std::size_t n)
{
    TRealPix p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = { double(i), -double(i) };
    return p;
}

} // namespace

using Change = std::function<void(TRealPix &)>;
Q_DECLARE_METATYPE(Change)

void TestFigureArrays::copiesShareUntilChanged_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<std::size_t>("size");
    QTest::newRow("index") << Change([](TRealPix &p) { p[1].X = 42; }) << std::size_t(3);
    QTest::newRow("data") << Change([](TRealPix &p) { p.data()[2].Y = 42; }) << std::size_t(3);
    QTest::newRow("iterator") << Change([](TRealPix &p) { p.begin()->X = 42; }) << std::size_t(3);
    QTest::newRow("push_back") << Change([](TRealPix &p) {
        p.push_back({ 42, 42 });
    }) << std::size_t(4);
    QTest::newRow("grown") << Change([](TRealPix &p) {
        p.resize(5, { 42, 42 });
    }) << std::size_t(5);
    QTest::newRow("shrunk") << Change([](TRealPix &p) { p.resize(1); }) << std::size_t(1);
    QTest::newRow("erased") << Change([](TRealPix &p) { p.erase(p.begin()); }) << std::size_t(2);
    QTest::newRow("cleared") << Change([](TRealPix &p) { p.clear(); }) << std::size_t(0);
}

void TestFigureArrays::copiesShareUntilChanged()
{
    QFETCH(Change, change);
    QFETCH(std::size_t, size);
    const TRealPix original = Numbered(3);
    TRealPix copy = original;
    QVERIFY(copy.SharesWith(original));
    QCOMPARE(std::as_const(copy).data(), original.data());
    change(copy);
    QVERIFY(!copy.SharesWith(original));
    QCOMPARE(copy.size(), size);
    QCOMPARE(original, Numbered(3));
    // A figure that holds its buffer alone is changed in place.
    const TRealPoint *at = std::as_const(copy).data();
    if (!copy.empty()) {
        copy[0] = { 7, 7 };
        QCOMPARE(std::as_const(copy).data(), at);
    }
}

void TestFigureArrays::readingCopiesNothing()
{
    const TRealPix original = Numbered(1000);
    const TRealPix copy = original;
    const std::uint64_t copies = TRealPix::Copies();
    double sum = 0;
    for (const TRealPoint &p : copy)
        sum += p.X + copy[0].Y + copy.at(1).X;
    QVERIFY(sum > 0);
    QVERIFY(copy == original);
    QVERIFY(HoldSameBits(copy, original));
    // An independent copy asked for by name is not a copy made for a change.
    const TRealPix own = FigureCopy(original);
    QVERIFY(!own.SharesWith(original));
    QVERIFY(HoldSameBits(own, original));
    QCOMPARE(TRealPix::Copies(), copies);
}

// The engine given a figure shares it; its draw reads it, and a transform out of place makes a
// figure of its own: the figure given stays as it was, and no copy of it is made.
void TestFigureArrays::engineWorkLeavesSharedFigures()
{
    const TRealPix figure = Numbered(200000);
    const std::uint64_t copies = TRealPix::Copies();
    T2DGraphProgesor e;
    e.AssignPoints(figure);
    QVERIFY(e.Points.SharesWith(figure));
    QCOMPARE(e.ScreenPoints.size(), figure.size());
    QImage surface(64, 64, QImage::Format_RGB32);
    e.OriginX = 5;
    e.Draw(surface, true);
    QVERIFY(e.Points.SharesWith(figure));
    QCOMPARE(e.ScreenPoints[7], (TScreenPoint { 12, 7 }));
    T2DGraphProgesor work;
    work.Matrix = TranslationMatrix(1, 0);
    work.ApplyMatrixAndDraw(e.Points, e.Count, surface, true, nullptr);
    QCOMPARE(TRealPix::Copies(), copies);
    QVERIFY(!work.Points.SharesWith(figure));
    QCOMPARE(work.Points[3].X, 4.0);
    QCOMPARE(figure, Numbered(200000));
    // An engine whose own figure is shared and then transformed in place copies it first.
    e.Rotate(1);
    QCOMPARE(TRealPix::Copies(), copies + 1);
    QCOMPARE(figure, Numbered(200000));
}

void TestFigureArrays::freedBlocksAreReused()
{
    FigureBlocks::Release();
    constexpr std::size_t n = (std::size_t(4) << 20) / sizeof(TRealPoint);
    const TRealPoint *first;
    {
        const TRealPix a(n);
        first = a.data();
    }
    QCOMPARE(FigureBlocks::SpareBytes(), n * sizeof(TRealPoint));
    {
        const TRealPix b(n);
        QCOMPARE(b.data(), first);
        QCOMPARE(FigureBlocks::SpareBytes(), std::size_t(0));
        // Another size is not given a kept block.
        const TRealPix c(n + 1);
        QVERIFY(c.data() != first);
    }
    // Two blocks are kept at most (c and b, freed in that order), the older given back first.
    {
        const TRealPix d(n + 2);
    }
    QCOMPARE(FigureBlocks::SpareBytes(), (n + n + 2) * sizeof(TRealPoint)); // b and d
    // Only blocks above a size go, whichever is the older.
    FigureBlocks::KeepAtMost((n + 1) * sizeof(TRealPoint));
    QCOMPARE(FigureBlocks::SpareBytes(), n * sizeof(TRealPoint));
    {
        const TRealPix e(n);
        QCOMPARE(FigureBlocks::SpareBytes(), std::size_t(0));
    }
    FigureBlocks::KeepAtMost(n * sizeof(TRealPoint));
    QCOMPARE(FigureBlocks::SpareBytes(), n * sizeof(TRealPoint));
    FigureBlocks::Release();
    QCOMPARE(FigureBlocks::SpareBytes(), std::size_t(0));
    // Small arrays never reach the blocks.
    {
        const TRealPix small(10);
    }
    QCOMPARE(FigureBlocks::SpareBytes(), std::size_t(0));
}

// A figure loaded again over one of its size is read into the pages of the old one; a load of
// another size gives the kept blocks back first.
void TestFigureArrays::reopenedFigureTakesItsOldPages()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&](const char *name, int n) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        QByteArray text = QByteArray::number(n) + '\n';
        for (int i = 0; i < n; ++i)
            text += QByteArray::number(i) + ';' + QByteArray::number(-i) + '\n';
        file.write(text);
        return path;
    };
    constexpr int n = 140000; // 2.2 MB of points, 1.1 MB of screen points
    const QString same = write("same.txt", n);
    const QString other = write("other.txt", n + 1);
    FigureBlocks::Release();
    T2DGraphProgesor e;
    QCOMPARE(e.LoadFromFile(same.toStdString()).Kind, TLoadKind::Complete);
    const std::uint64_t reused = FigureBlocks::Reused();
    QCOMPARE(e.LoadFromFile(same.toStdString()).Kind, TLoadKind::Complete);
    QCOMPARE(FigureBlocks::Reused(), reused + 2); // the world and the screen points
    QCOMPARE(e.Points[n - 1], (TRealPoint { n - 1.0, 1.0 - n }));
    QCOMPARE(FigureBlocks::SpareBytes(), std::size_t(0));
    QCOMPARE(e.LoadFromFile(other.toStdString()).Kind, TLoadKind::Complete);
    QCOMPARE(FigureBlocks::Reused(), reused + 2);
    QCOMPARE(FigureBlocks::SpareBytes(), std::size_t(0));
    QCOMPARE(e.Count, n + 1);
}

QTEST_GUILESS_MAIN(TestFigureArrays)
#include "tst_figure_arrays.moc"
