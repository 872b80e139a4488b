// The threaded reading of a figure (point_read_threads): files large enough to be read by
// several threads where the machine has the CPUs give the figure, the screen points and the
// outcome that reading the lines one by one in file order gives.
#include "../test_support.h"
#include "memory_budget.h"
#include "point_file.h"
#include "point_file_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

class TestPointReadThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void largeFiles_data();
    void largeFiles();
    void largeFilesOutcome_data();
    void largeFilesOutcome();

private:
    QTemporaryDir Scratch;
    fs::path ScratchPath(const char *name) const
    {
        return fs::path(Scratch.path().toStdString()) / name;
    }
};

void TestPointReadThreads::initTestCase()
{
    // What the window says a figure costs it.
    SetFigureBytesPerPoint(80);
    QVERIFY(Scratch.isValid());
}

// Files large enough to be read by several threads where the machine has the CPUs: the
// figure must be the one that reading the lines one by one in file order gives.
void TestPointReadThreads::largeFiles_data()
{
    QTest::addColumn<QByteArray>("content");

    constexpr int kLines = 150000;
    // Each line is i, unless listed: then its text.
    const auto file = [](const char *header, int lines, std::map<int, QByteArray> special,
                          const char *ending = "\n", bool finalEnding = true) {
        QByteArray content = QByteArray(header) + ending;
        for (int i = 0; i < lines; ++i) {
            const auto it = special.find(i);
            content += it != special.end() ? it->second
                                           : QByteArray::number(i) + '.' + QByteArray::number(i % 8)
                    + ';' + QByteArray::number(-i);
            if (i + 1 < lines || finalEnding)
                content += ending;
        }
        return content;
    };
    QTest::newRow("valid") << file("N=150000", kLines, {});
    QTest::newRow("no final line ending") << file("N=150000", kLines, {}, "\n", false);
    QTest::newRow("CRLF") << file("N=150000", kLines, {}, "\r\n");
    QTest::newRow("other separator") << file("N=150000", kLines, { { 70000, "1,5;-2,25" } });
    QTest::newRow("first line bad") << file("N=150000", kLines, { { 0, "x;1" } });
    QTest::newRow("middle line bad") << file("N=150000", kLines, { { 75001, "1;2;3" } });
    QTest::newRow("last line bad") << file("N=150000", kLines, { { kLines - 1, "" } });
    QTest::newRow("the first of two bad lines decides")
        << file("N=150000", kLines, { { 120000, "a;b" }, { 40000, "1e400;0" } });
    QTest::newRow("bad line past N ignored")
        << file("N=150000", kLines + 10, { { kLines + 3, "bad" } });
    QTest::newRow("a point that does not project")
        << file("N=150000", kLines, { { 90000, "1e300;5" } });
    QTest::newRow("fewer lines than N") << file("N=150000", kLines - 5000, {});
    QTest::newRow("fewer lines than N, no final line ending")
        << file("N=150000", kLines - 5000, {}, "\n", false);
    QTest::newRow("a long line") << file("N=150000", kLines,
        { { 100000, QByteArray(300000, '7') + ";" + QByteArray(300000, '1') } });
    QTest::newRow("N far above the lines") << file("N=1000000", 100, {});
    QTest::newRow("most of the file past line N + 1")
        << file("N=70000", 70010, { { 70005, QByteArray(10000000, 'x') } });
}

void TestPointReadThreads::largeFiles()
{
    QFETCH(QByteArray, content);

    // The definition, a line at a time; past the end every line is empty.
    QList<QByteArray> lines = content.split('\n');
    const int32_t count = ParseCount(lines[0].replace('\r', "").toStdString());
    TRealPix expected(static_cast<std::size_t>(count), TRealPoint {});
    for (int32_t i = 0; i < count; ++i) {
        const QByteArray line
            = i + 1 < lines.size() ? QByteArray(lines[i + 1]).replace('\r', "") : QByteArray();
        try {
            expected[static_cast<std::size_t>(i)] = ParsePoint(line.toStdString());
        } catch (const std::exception &) {
            break;
        }
    }

    const fs::path path = ScratchPath("large.txt");
    WriteFile(path, content);
    T2DGraphProgesor p = Stale();
    SoilHeap(expected.size());
    p.LoadFromFile(path);
    QCOMPARE(p.Count, count);
    QCOMPARE(p.ScreenPoints.size(), expected.size());
    const auto screen = std::find_if(p.ScreenPoints.begin(), p.ScreenPoints.end(),
        [](const TScreenPoint &s) { return s != TScreenPoint {}; });
    QVERIFY2(screen == p.ScreenPoints.end(),
        qPrintable(
            QStringLiteral("screen point %1 is not zero").arg(screen - p.ScreenPoints.begin())));
    QCOMPARE(p.Points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!SameBits(p.Points[i], expected[i]))
            QFAIL(qPrintable(
                QStringLiteral("point %1 is %2, expected %3")
                    .arg(i)
                    .arg(Describe(TRealPix { p.Points[i] }), Describe(TRealPix { expected[i] }))));
    }

    // A watched load reads the same bits, its tail of (0, 0) included, into arrays whose heap
    // was soiled first; a load stopped at once leaves the figure empty.
    T2DGraphProgesor again = Stale();
    TLoadWatch watch;
    SoilHeap(expected.size());
    QVERIFY(again.LoadFromFile(path, watch).has_value());
    QVERIFY(SameBits(again.Points, p.Points));
    VerifyProjectedLoad(path, p);
    TLoadWatch stopped;
    stopped.Cancel = true;
    QVERIFY(!again.LoadFromFile(path, stopped).has_value());
    QVERIFY(again.Points.empty());
    QCOMPARE(again.Count, 0);
}

// The first failing line in file order is the one named, whichever thread read it.
void TestPointReadThreads::largeFilesOutcome_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    using K = TLoadKind;
    constexpr int kLines = 150000;
    const auto big = [](int header, int lines, int badAt, const QByteArray &bad) {
        QByteArray content = "N=" + QByteArray::number(header) + "\n";
        for (int i = 0; i < lines; ++i)
            content += (i == badAt ? bad : QByteArray::number(i) + ";1") + '\n';
        return content;
    };
    QTest::newRow("large, middle line bad") << big(kLines, kLines, 100000, "1;a")
                                            << Outcome(K::NotANumber, 100002, kLines, 0, 'Y', "a");
    QTest::newRow("large, a later bad line does not decide") << big(kLines, kLines, 40000, "1")
            + "" << Outcome(K::NoSemicolon, 40002, kLines, 0, 0, "1");
    QTest::newRow("large, fewer lines") << big(kLines, kLines - 7, -1, {})
                                        << Outcome(K::FewerLines, kLines - 5, kLines, kLines - 7);
    QTest::newRow("large, all lines")
        << big(kLines, kLines, -1, {}) << Outcome(K::Complete, 0, kLines);
}

void TestPointReadThreads::largeFilesOutcome()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QCOMPARE(LoadedOutcome(ScratchPath("outcome.txt"), content), expected);
}

QTEST_APPLESS_MAIN(TestPointReadThreads)
#include "tst_point_read_threads.moc"
