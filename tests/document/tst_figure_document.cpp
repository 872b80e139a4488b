// The document without the window: each command's next state, its step in the history, and a
// cancel or a failure of its draw, on a surface of the drawing area's size.
#include "../test_support.h"
#include "errors.h"
#include "figure_document.h"
#include "job.h"
#include "matrix.h"
#include "screen_rounding.h"
#include "step_journal.h"
#include "view_scale.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// 64 * 2^20 = 67108864 bytes.
constexpr std::uint64_t kHistoryBytes = 64 << 20;
// Halved in integers this gives (212, 207), the centred origin that the expected views below use.
const QSize kArea(425, 415);
// Handed to each open; openThenReset checks that the job ends up with it.
const QString kDrawLabel = QStringLiteral("Drawing");

// A document on its own surface, which outlives it, and a job that runs every part at once.
struct Desk
{
    // Declared before doc because doc is built on it: members are constructed in this order and
    // destroyed in the reverse one.
    QImage surface = Blank();
    TFigureDocument doc { surface, kHistoryBytes };
    TImmediateJob job;

    // Started, and path opened as the figure.
    void opened(const QString &path)
    {
        // The start comes first, since it gives the document its first state and view. The false
        // that ends the open asks it not to clear the surface before drawing.
        doc.start(job);
        doc.open(path, job, kDrawLabel, false);
    }

    // A surface of no pixel the document paints, so that a part that paints shows.
    static QImage Blank()
    {
        QImage image(kArea, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        return image;
    }
};

// Writes text as the whole content of the named file and returns its path. A name used again
// replaces the earlier file, which the reopening test relies on. The file is closed on return, so
// the document reads what was written.
QString Written(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too, and qFatal ends the run: a test on half a file would
    // report the wrong thing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The first field in which two states differ, or empty when they are the same bit for bit.
QString Difference(const TWindowState &a, const TWindowState &b)
{
    // The tests compare the result with an empty string, so that a failure names the field. Only
    // the first difference is told: changed points hide a changed view.
    if (!SameBits(a.Points, b.Points))
        return QStringLiteral("Points");
    if (!SameBits(a.Snapshot, b.Snapshot))
        return QStringLiteral("Snapshot");
    if (!SameBits(a.Matrix, b.Matrix))
        return QStringLiteral("Matrix");
    if (!SameBits(a.Product, b.Product))
        return QStringLiteral("Product");
    if (a.Transformed != b.Transformed)
        return QStringLiteral("Transformed");
    if (!(a.View == b.View))
        return QStringLiteral("View");
    if (a.ListRow != b.ListRow)
        return QStringLiteral("ListRow");
    if (a.OpenedPath != b.OpenedPath)
        return QStringLiteral("OpenedPath");
    return {};
}

// What the history shows of itself.
struct THistoryLook
{
    // Taken before and after a command that must leave the history alone, then compared as a
    // whole.
    std::size_t Steps = 0;
    std::uint64_t Bytes = 0;
    bool CanUndo = false;
    bool CanRedo = false;
    // A copy, or a default state when the history has no current one.
    TWindowState Current;
};

THistoryLook LookOf(THistory &h)
{
    // The state is copied out of the history rather than pointed at, so the look stays as it was
    // while later commands move the history on.
    return { h.steps(), h.bytes(), h.canUndo(), h.canRedo(),
        h.current() ? *h.current() : TWindowState {} };
}

QString Difference(const THistoryLook &a, const THistoryLook &b)
{
    if (a.Steps != b.Steps)
        return QStringLiteral("steps %1, not %2").arg(a.Steps).arg(b.Steps);
    if (a.Bytes != b.Bytes)
        return QStringLiteral("bytes %1, not %2").arg(a.Bytes).arg(b.Bytes);
    if (a.CanUndo != b.CanUndo || a.CanRedo != b.CanRedo)
        return QStringLiteral("canUndo/canRedo");
    const QString current = Difference(a.Current, b.Current);
    // The prefix is added only to a real difference: an empty text must stay empty, as that means
    // equal.
    return current.isEmpty() ? current : QStringLiteral("current ") + current;
}

// The point as the engine transforms it: each sum in extended precision, left to right.
TRealPoint ByHand(const TRealPoint &p, const TMatrix3 &m)
{
    // Widened before the first product, so that no step is rounded to a double before the final
    // cast. The point is a row vector, with the translation in the third row: with a unit diagonal
    // and 3, 4 in that row, (10, 20) goes to (13, 24).
    const long double x = p.X;
    const long double y = p.Y;
    return { static_cast<double>(x * m[0][0] + y * m[1][0] + 1.0L * m[2][0]),
        static_cast<double>(x * m[0][1] + y * m[1][1] + 1.0L * m[2][1]) };
}

// An exception_ptr shows its type only when rethrown, hence the throw and catch. Null gives false,
// so a true result proves both that there was a failure and that it was of this type.
bool IsInvalidOp(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const EInvalidOp &) {
        return true;
    } catch (...) {
        return false;
    }
}

// 0.1 and -0.2 have no exact binary form, so a comparison by bits also shows a conversion that is
// off by the last place.
const QByteArray kFigure = "N=4\n10;20\n-30.5;40.25\n0.1;-0.2\n100;-90\n";
// The points of kFigure in the order of its lines; a change to one needs the same change to the
// other.
const TRealPix kFigurePoints { { 10, 20 }, { -30.5, 40.25 }, { 0.1, -0.2 }, { 100, -90 } };

} // namespace

// Lets QCOMPARE print both views when they differ. It is found through the namespace of TView, so
// it stands outside the unnamed one.
char *toString(const TView &v)
{
    // QtTest frees the text with delete[], which is what qstrdup's allocation needs; a pointer
    // into the temporary byte array would dangle.
    return qstrdup(QStringLiteral("scale 2^%1, origin (%2, %3), x %4..%5, y %6..%7, grid %8")
                       .arg(v.ScalePower)
                       .arg(v.OriginX)
                       .arg(v.OriginY)
                       .arg(v.MinX)
                       .arg(v.MaxX)
                       .arg(v.MinY)
                       .arg(v.MaxY)
                       .arg(v.Grid)
                       .toUtf8()
                       .constData());
}

// QtTest calls the private slots in the order declared, and runs a test once for each row its
// _data slot adds. The tests share only the folder and the path of the figure in it: each makes
// its own Desk, so no document state passes from one to the next.
class TestFigureDocument : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noWidget();
    void start();
    void openThenReset_data();
    void openThenReset();
    void openDrawsTheLoadsProjection_data();
    void openDrawsTheLoadsProjection();
    void openNothingKeepsTheFigure();
    void transform_data();
    void transform();
    void overflowChangesOnlyTheMatrix();
    void cancelLeavesEverything_data();
    void cancelLeavesEverything();
    void failedDrawIsTold_data();
    void failedDrawIsTold();
    void zoomKeepsThePixelsPoint_data();
    void zoomKeepsThePixelsPoint();
    void viewShownAlreadyIsNoStep();
    void fitOfAFlatFigure_data();
    void fitOfAFlatFigure();
    void barsReachHoldTheOrigin();
    void viewStopsWhereTheOriginEnds();
    void fitHeldByTheOrigin_data();
    void fitHeldByTheOrigin();
    void trailKeepsOneScale_data();
    void trailKeepsOneScale();
    void undoRedoBringBackEachState();
    void journalFollowsTheHistory();
    void goToStepIsThatManyUndos_data();
    void goToStepIsThatManyUndos();
    void barRuns_data();
    void barRuns();
    void reopenedFileShowsItsLastPoint();
    void identicalReopenSharesTheSnapshot();
    void chooseListed_data();
    void chooseListed();

private:
    // Removed with its files when the test object goes.
    QTemporaryDir m_dir;
    // Set once in initTestCase. Tests that rewrite a file use other names, so this one keeps its
    // content for all of them.
    QString m_figure;
};

// QtTest runs this before the other tests, and runs none of them if it fails, so they can take the
// folder and m_figure as given.
void TestFigureDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_figure = Written(m_dir, "figure.txt", kFigure);
}

void TestFigureDocument::openDrawsTheLoadsProjection_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("a few") << 4;
    QTest::newRow("over threads") << 200000;
}

// The load projects the figure as it reads it, at the view the rebuild gives it: the open's draw
// walks those screen points, first open or again, and the picture is a fresh projection's.
void TestFigureDocument::openDrawsTheLoadsProjection()
{
    // x runs over -150..149 and y over -140..139. With the origin at (212, 207) and scale 1 that
    // is x 62..361 and y 68..347 on the screen, so every point lies within the 425 by 415 area and
    // a misplaced one can show.
    QFETCH(int, points);
    QByteArray text = QByteArray::number(points) + "\n";
    for (int i = 0; i < points; ++i)
        text += QByteArray::number(i % 300 - 150) + ";" + QByteArray::number((i * 7) % 280 - 140)
            + "\n";
    const QString path = Written(m_dir, "projected.txt", text);
    Desk d;
    d.doc.start(d.job);
    // The second round opens the same file over the figure already shown, which must not make the
    // document project it again either.
    for (int open = 0; open < 2; ++open) {
        // A counter of the engine class, not of one engine: it is read just before the open, and
        // an equal value after it means that the draw used the projection the load had made.
        const std::uint64_t projections = T2DGraphProgesor::Projections();
        QCOMPARE(d.doc.open(path, d.job, kDrawLabel, true).End, TStepEnd::Shown);
        QCOMPARE(T2DGraphProgesor::Projections(), projections);
    }
    // A separate engine with the same points and origin, which has to project them itself; its
    // picture is the one to match.
    T2DGraphProgesor fresh = EngineWith(d.doc.state().Points, 212, 207);
    QImage picture = Desk::Blank();
    // The colours are taken over so that the pictures can differ only by where the points fall.
    fresh.Colours = d.doc.engine().Colours;
    fresh.Draw(picture, true);
    QCOMPARE(d.surface, picture);
}

// The test links no widget module: its application is a QGuiApplication, no QApplication.
void TestFigureDocument::noWidget()
{
    QVERIFY(QCoreApplication::instance());
    // The exact class name is compared because a QApplication is a QGuiApplication too, so a cast
    // would succeed for either.
    QCOMPARE(QCoreApplication::instance()->metaObject()->className(), "QGuiApplication");
}

void TestFigureDocument::start()
{
    Desk d;
    const TStepResult r = d.doc.start(d.job);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(!r.Failure);
    // A reference to the document's own state: it follows the commands that come after it, which
    // the longer tests below make use of.
    const TWindowState &s = d.doc.state();
    QVERIFY(s.Points.empty());
    QVERIFY(s.Snapshot.empty());
    QVERIFY(SameBits(s.Product, ExtIdentityMatrix()));
    QVERIFY(!s.Transformed);
    // The fields are the scale power, the origin, the ends of the horizontal and of the vertical
    // range, and the grid. At first the ranges are just the area, 0..425 and 0..415.
    QCOMPARE(s.View, (TView { 0, 212, 207, 0, 425, 0, 415, false }));
    QCOMPARE(s.OpenedPath, QString());
    // The first state is held as current but is no step, so there is nothing to undo.
    QCOMPARE(d.doc.history().steps(), std::size_t(0));
    QVERIFY(d.doc.history().current());
    QCOMPARE(Difference(*d.doc.history().current(), s), QString());
    QVERIFY(!d.doc.history().canUndo());
    // A surface still all magenta would mean that the start drew nothing.
    QVERIFY(d.surface != Desk::Blank());
}

// Both header forms; the reset after a transform brings back the file's points.
void TestFigureDocument::openThenReset_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("N=") << kFigure;
    QTest::newRow("bare count") << QByteArray("4\n10;20\n-30.5;40.25\n0.1;-0.2\n100;-90\n");
}

void TestFigureDocument::openThenReset()
{
    QFETCH(QByteArray, text);
    const QString path = Written(m_dir, "opened.txt", text);
    Desk d;
    d.doc.start(d.job);
    // Moves the view away from what the open must give: four times the scale about (10, 10) puts
    // the origin at 10 + 202 * 4 = 818 and 10 + 197 * 4 = 798. The open must then keep the scale
    // and bring back the centre.
    d.doc.zoomAt(QPoint(10, 10), 2, d.job, false);
    // Read after the zoom, so that the counts below are those of the open and what follows it.
    const std::size_t steps = d.doc.history().steps();

    TStepResult r = d.doc.open(path, d.job, kDrawLabel, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(!r.Failure);
    QVERIFY(r.ListRefilled);
    QVERIFY(r.Loaded && r.Loaded->IsComplete());
    QCOMPARE(r.Loaded->Count, std::int64_t(4));
    QCOMPARE(d.job.label(), kDrawLabel);
    // Stays bound through the commands below, so the checks after the reset read the new state
    // through it.
    const TWindowState &s = d.doc.state();
    QVERIFY(SameBits(s.Points, kFigurePoints));
    QVERIFY(SameBits(s.Snapshot, kFigurePoints));
    QCOMPARE(s.OpenedPath, path);
    QVERIFY(SameBits(s.Product, ExtIdentityMatrix()));
    QVERIFY(!s.Transformed);
    // Centred at the scale shown.
    QCOMPARE(s.View, (TView { 2, 212, 207, 0, 425, 0, 415, false }));
    QCOMPARE(d.doc.history().steps(), steps + 1);
    QCOMPARE(Difference(*d.doc.history().current(), s), QString());

    // A transform, a bar's move and a chosen row each change something the reset has to put back:
    // the points with their product, the origin, and the list's place.
    d.doc.transform(TranslationMatrix(3, 4), d.job, false);
    d.doc.moveOrigin(true, 30, d.job, false);
    d.doc.chooseListed(2);
    r = d.doc.reset(d.job, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(r.ListRefilled);
    // The reset reads no file, so there is no load to tell of; the points come from the snapshot.
    QVERIFY(!r.Loaded);
    QVERIFY(SameBits(s.Points, kFigurePoints));
    QVERIFY(SameBits(s.Snapshot, kFigurePoints));
    QCOMPARE(s.OpenedPath, path);
    QVERIFY(SameBits(s.Product, ExtIdentityMatrix()));
    QVERIFY(!s.Transformed);
    QCOMPARE(s.ListRow, 0);
    QCOMPARE(s.View, (TView { 2, 212, 207, 0, 425, 0, 415, false }));
    // One step each for the open, the transform, the bar's move and the reset. Choosing a list row
    // is none.
    QCOMPARE(d.doc.history().steps(), steps + 4);
}

void TestFigureDocument::openNothingKeepsTheFigure()
{
    Desk d;
    d.opened(m_figure);
    const TMatrix3 m = RotationMatrix(0.7);
    d.doc.transform(m, d.job, false);
    // Kept as the expected value, since the open without a path must take these points as its new
    // snapshot.
    const TRealPix transformed = d.doc.state().Points;
    const std::size_t steps = d.doc.history().steps();

    // No path at all, as opposed to a path that cannot be read. It is still a full step: the list
    // is refilled, the product starts again at identity and the history grows by one.
    const TStepResult r = d.doc.open(std::nullopt, d.job, kDrawLabel, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(r.ListRefilled);
    QVERIFY(!r.Loaded);
    const TWindowState &s = d.doc.state();
    QVERIFY(SameBits(s.Points, transformed));
    QVERIFY(SameBits(s.Snapshot, transformed));
    QVERIFY(SameBits(s.Product, ExtIdentityMatrix()));
    QVERIFY(!s.Transformed);
    // The path stays that of the file opened earlier, although the snapshot is no longer that
    // file's points.
    QCOMPARE(s.OpenedPath, m_figure);
    QCOMPARE(d.doc.history().steps(), steps + 1);
    // The reset now brings back the transformed figure.
    d.doc.transform(TranslationMatrix(1, 1), d.job, false);
    d.doc.reset(d.job, false);
    QVERIFY(SameBits(s.Points, transformed));
}

void TestFigureDocument::transform_data()
{
    QTest::addColumn<TMatrix3>("m");
    QTest::newRow("translation") << TranslationMatrix(0.1, -7.3);
    QTest::newRow("rotation") << RotationMatrix(0.3);
    // A third has no exact binary form, so the products need rounding, and the negative factor
    // mirrors y.
    QTest::newRow("scale") << ScaleMatrix(1.0 / 3, -2.5);
    TMatrix3 general = MultiplyMatrix(RotationMatrix(-1.1), TranslationMatrix(1e-3, 5.5));
    // Breaks the symmetry of the rotation, so that swapped rows and columns cannot give the same
    // result.
    general[1][0] += 0.375;
    QTest::newRow("general") << general;
}

void TestFigureDocument::transform()
{
    QFETCH(TMatrix3, m);
    Desk d;
    d.opened(m_figure);
    // A transform before the one under test, so that the points differ from the file's and the
    // product has two factors whose order can matter.
    const TMatrix3 first = ScaleMatrix(2, 2);
    d.doc.transform(first, d.job, false);
    const TWindowState before = d.doc.state();
    const std::size_t steps = d.doc.history().steps();

    const TStepResult r = d.doc.transform(m, d.job, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(!r.Failure);
    const TWindowState &s = d.doc.state();
    QCOMPARE(s.Points.size(), before.Points.size());
    for (std::size_t i = 0; i < s.Points.size(); ++i) {
        // Worked out from the points before the command, not from the snapshot: a transform acts
        // on the figure as it stands.
        const TRealPoint expected = ByHand(before.Points[i], m);
        QVERIFY2(SameBits(s.Points[i], expected), qPrintable(QString::number(i)));
    }
    QVERIFY(SameBits(s.Matrix, m));
    // The new matrix is multiplied on the right, as suits row vectors: the first transform applies
    // first. The product is gathered in the extended type, and equality by bits demands the same
    // order of multiplication here.
    QVERIFY(SameBits(s.Product, MultiplyMatrix(MultiplyMatrix(ExtIdentityMatrix(), first), m)));
    QVERIFY(s.Transformed);
    QVERIFY(SameBits(s.Snapshot, kFigurePoints));
    QCOMPARE(s.View, before.View);
    QCOMPARE(d.doc.history().steps(), steps + 1);
    QCOMPARE(Difference(*d.doc.history().current(), s), QString());
}

void TestFigureDocument::overflowChangesOnlyTheMatrix()
{
    Desk d;
    d.doc.start(d.job);
    // The result is not looked at: 1E300 is a valid double for the load but has no place on the
    // screen, and this test is about the transform only.
    d.doc.open(Written(m_dir, "huge.txt", "2\n1E300;1\n2;3\n"), d.job, kDrawLabel, false);
    d.doc.transform(TranslationMatrix(1, 1), d.job, false);
    const TWindowState before = d.doc.state();
    const THistoryLook history = LookOf(d.doc.history());
    // A deep copy of the pixels, which later painting on the surface cannot reach.
    const QImage picture = d.surface.copy();

    // 1E300 * 1e300 would be 1e600, far above the largest double of about 1.8e308.
    const TMatrix3 m = ScaleMatrix(1e300, 1);
    // An overflow comes out as an exception, unlike a failed draw, which is handed back in the
    // result.
    QVERIFY_THROWS_EXCEPTION(EOverflow, d.doc.transform(m, d.job, false));
    const TWindowState &s = d.doc.state();
    QVERIFY(SameBits(s.Matrix, m));
    QVERIFY(SameBits(d.doc.engine().Matrix, m));
    // The refused matrix stays in the state and in the engine, while points, product and history
    // are as before. The history's current state therefore keeps the older matrix.
    TWindowState expected = before;
    expected.Matrix = m;
    QCOMPARE(Difference(s, expected), QString());
    QCOMPARE(Difference(LookOf(d.doc.history()), history), QString());
    QCOMPARE(d.surface, picture);
}

namespace {

using TCommand = std::function<TStepResult(TFigureDocument &, TJob &)>;

// The name labels the data row; the position in the list is what the row hands to the test.
struct TNamedCommand
{
    const char *Name;
    TCommand Run;
};

// Each command from a state with a step to undo and one to redo, a grid, a list row and the
// origin off the area, so that it has something to change.
const std::vector<TNamedCommand> &Commands(const QString &other)
{
    // Filled again at each call, because the open captures the path given. The reference returned
    // is always to the same list, so a command that must outlast the next call has to be copied
    // out, as cancelLeavesEverything does.
    static std::vector<TNamedCommand> commands;
    commands = {
        { "open",
            [=](TFigureDocument &d, TJob &j) { return d.open(other, j, kDrawLabel, false); } },
        { "open nothing",
            [](TFigureDocument &d, TJob &j) {
                return d.open(std::nullopt, j, kDrawLabel, false);
            } },
        { "reset", [](TFigureDocument &d, TJob &j) { return d.reset(j, false); } },
        { "transform",
            [](TFigureDocument &d, TJob &j) { return d.transform(RotationMatrix(1), j, false); } },
        { "moveOrigin",
            [](TFigureDocument &d, TJob &j) { return d.moveOrigin(false, 40, j, false); } },
        { "zoomAt",
            [](TFigureDocument &d, TJob &j) { return d.zoomAt(QPoint(100, 50), 1, j, false); } },
        { "actualSize", [](TFigureDocument &d, TJob &j) { return d.actualSize(j, false); } },
        { "fit", [](TFigureDocument &d, TJob &j) { return d.fit(kArea, j, false); } },
        { "dragTo",
            [](TFigureDocument &d, TJob &j) {
                // dragTo counts its offset from the view at beginDrag, so the two belong together
                // even within one command.
                d.beginDrag();
                return d.dragTo(QPoint(-30, 25), j, false);
            } },
        { "showGrid", [](TFigureDocument &d, TJob &j) { return d.showGrid(false, j, false); } },
        { "undo", [](TFigureDocument &d, TJob &j) { return d.undo(j, false); } },
        { "redo", [](TFigureDocument &d, TJob &j) { return d.redo(j, false); } },
        { "goToStep", [](TFigureDocument &d, TJob &j) { return d.goToStep(1, j, false); } },
    };
    return commands;
}

void Prepare(Desk &d, const QString &path)
{
    // Started, opened, and then taken through one change after another; each leaves something that
    // a command can alter and a cancel has to preserve.
    d.doc.start(d.job);
    d.doc.open(path, d.job, kDrawLabel, false);
    d.doc.zoomAt(QPoint(212, 207), 1, d.job, false);
    d.doc.transform(TranslationMatrix(5, -3), d.job, false);
    d.doc.moveOrigin(true, 150, d.job, false);
    d.doc.showGrid(true, d.job, false);
    // The origin off the area on both bars: the rebuild lays out each bar in two draws.
    d.doc.beginDrag();
    // The zoom about the middle pixel left the origin at (212, 207) and the bar took its x to 150,
    // so the drag ends at 150 - 250 = -100 and 207 + 350 = 557, outside 0..425 and 0..415.
    d.doc.dragTo(QPoint(-250, 350), d.job, false);
    // Made only to be undone, so that redo has a step to go to.
    d.doc.transform(ScaleMatrix(2, 2), d.job, false);
    d.doc.undo(d.job, false);
    // Last, since an undo puts the list back at row 0.
    d.doc.chooseListed(1);
}

} // namespace

void TestFigureDocument::cancelLeavesEverything_data()
{
    QTest::addColumn<int>("command");
    // The path is empty because only the names and the number of commands are used here; nothing
    // is run.
    const auto &commands = Commands({});
    for (std::size_t i = 0; i < commands.size(); ++i)
        QTest::newRow(commands[i].Name) << int(i);
}

// A cancel in any part of the command, the first or a later one, leaves the document as it was.
void TestFigureDocument::cancelLeavesEverything()
{
    QFETCH(int, command);
    // Copied out of the shared list. The row number picks the command, so both calls must give the
    // list in the same order.
    const TCommand run = Commands(Written(m_dir, "other.txt", "3\n1;1\n-50;60\n70;-80\n"))
                             .at(std::size_t(command))
                             .Run;

    // Uncancelled, the command changes the document in some number of parts.
    int parts = 0;
    {
        Desk d;
        Prepare(d, m_figure);
        QVERIFY(d.doc.history().canUndo() && d.doc.history().canRedo());
        TImmediateJob counting;
        // The job calls this at the start of each part, with the flag that stops it. Here the flag
        // is left alone and the parts are counted.
        counting.started = [&](std::atomic<bool> &) { ++parts; };
        const TWindowState before = d.doc.state();
        const TStepResult r = run(d.doc, counting);
        QCOMPARE(r.End, TStepEnd::Shown);
        QVERIFY(!r.Failure);
        // A command that changed nothing would make the checks after a cancel pass for no reason.
        QVERIFY(!Difference(d.doc.state(), before).isEmpty());
    }
    // With no parts the loop below would not run and the test would prove nothing.
    QVERIFY(parts >= 1);

    // A command of two parts is run twice, each time on a freshly prepared desk: stopped in part
    // 1, then in part 2. The second run shows that what part 1 did is taken back.
    for (int cancelAt = 1; cancelAt <= parts; ++cancelAt) {
        const QByteArray at = "cancelled at part " + QByteArray::number(cancelAt);
        Desk d;
        Prepare(d, m_figure);
        const TWindowState before = d.doc.state();
        const THistoryLook history = LookOf(d.doc.history());
        const QImage picture = d.surface.copy();
        TImmediateJob cancelling;
        int part = 0;
        // The flag is raised as the chosen part begins; the parts before it run to their end.
        cancelling.started = [&](std::atomic<bool> &stop) {
            if (++part == cancelAt)
                stop = true;
        };
        const TStepResult r = run(d.doc, cancelling);
        QVERIFY2(r.End == TStepEnd::Cancelled, at);
        // A cancel is no failure, and the list must not be told to refill, since its points have
        // not changed.
        QVERIFY2(!r.Failure && !r.ListRefilled, at);
        QCOMPARE(Difference(d.doc.state(), before), QString());
        // Steps, bytes and the ways to undo and redo are compared too, so a step added and dropped
        // again would show if it cost the redo.
        QCOMPARE(Difference(LookOf(d.doc.history()), history), QString());
        QVERIFY2(d.surface == picture, at);
        // What the engine shows is the state's: the next draw paints the same picture.
        TImmediateJob plain;
        d.doc.showGrid(before.View.Grid, plain, false);
        QVERIFY2(d.surface == picture, at);
    }
}

namespace {

// A file to open and, for most cases, a command to run after it.
struct TFailingCase
{
    QByteArray Opened; // the file opened first
    // Null when the open itself is what is checked.
    TCommand Run;
};

const std::vector<TFailingCase> &FailingCases()
{
    // failedDrawIsTold_data refers to these by position, 0 to 6, so a case put in between moves
    // the numbers there.
    static const std::vector<TFailingCase> cases = {
        { "1\n3;4\n", nullptr },
        { "2\n1E300;0\n1;1\n", nullptr },
        { "1\n10;0\n",
            [](TFigureDocument &d, TJob &j) {
                // 10 * 1e299 = 1e300 is still a double, so the transform itself succeeds; it is
                // the draw that cannot place the point.
                return d.transform(ScaleMatrix(1e299, 1), j, false);
            } },
        { "2\n1E300;0\n1;1\n",
            [](TFigureDocument &d, TJob &j) { return d.moveOrigin(true, 100, j, false); } },
        { "2\n1E300;0\n1;1\n",
            [](TFigureDocument &d, TJob &j) { return d.moveOrigin(false, 10, j, false); } },
        { "2\n1E300;0\n1;1\n",
            [](TFigureDocument &d, TJob &j) { return d.zoomAt(QPoint(3, 4), 1, j, false); } },
        // The rebuild's first bar move fails: the horizontal bar stays where it was.
        { "2\n1E300;0\n1;1\n",
            [](TFigureDocument &d, TJob &j) {
                // One move of each bar before the reset: with the reset these are the three steps
                // that its data row expects.
                d.moveOrigin(true, 100, j, false);
                d.moveOrigin(false, 30, j, false);
                return d.reset(j, false);
            } },
    };
    return cases;
}

} // namespace

void TestFigureDocument::failedDrawIsTold_data()
{
    // The index into FailingCases; the row names have to follow the order there.
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("recorded"); // the steps the command after the open records
    QTest::newRow("open, drawn") << 0 << false << 0;
    QTest::newRow("open, unprojectable") << 1 << true << 0;
    QTest::newRow("transform out of the mapping") << 2 << true << 1;
    QTest::newRow("horizontal bar over it") << 3 << true << 1;
    QTest::newRow("vertical bar over it") << 4 << true << 1;
    QTest::newRow("zoom over it") << 5 << true << 1;
    QTest::newRow("reset over it, a bar off the centre") << 6 << true << 3;
}

// The state is taken and the step recorded all the same; the draw's failure is told, not thrown.
void TestFigureDocument::failedDrawIsTold()
{
    QFETCH(int, which);
    QFETCH(bool, fails);
    QFETCH(int, recorded);
    // A reference is enough: the list is constant and static.
    const TFailingCase &c = FailingCases().at(std::size_t(which));
    const QString path = Written(m_dir, "failing.txt", c.Opened);
    Desk d;
    d.doc.start(d.job);
    // Counted after the start and before the open, so that the open's own step can be told from
    // the command's.
    const std::size_t steps = d.doc.history().steps();
    const TStepResult opened = d.doc.open(path, d.job, kDrawLabel, false);
    QCOMPARE(opened.End, TStepEnd::Shown);
    QCOMPARE(d.doc.history().steps(), steps + 1);
    QCOMPARE(d.doc.state().OpenedPath, path);
    // Every line ends in a newline and the first is the header: "2\n1E300;0\n1;1\n" has three,
    // which makes two points. The unprojectable point is loaded like the others.
    QCOMPARE(d.doc.state().Points.size(), std::size_t(c.Opened.count('\n') - 1));
    if (!c.Run) {
        // Together with the next check: either there is no failure at all, or there is one and it
        // is an EInvalidOp.
        QCOMPARE(IsInvalidOp(opened.Failure), fails);
        QCOMPARE(bool(opened.Failure), fails);
        QCOMPARE(Difference(*d.doc.history().current(), d.doc.state()), QString());
        return;
    }
    const TWindowState before = d.doc.state();
    const TStepResult r = c.Run(d.doc, d.job);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(IsInvalidOp(r.Failure));
    // The command has its effect even though its picture could not be drawn.
    QVERIFY(!Difference(d.doc.state(), before).isEmpty());
    QCOMPARE(d.doc.history().steps(), steps + 1 + std::size_t(recorded));
    // The recorded state is the one shown, so an undo after a failed draw starts from the right
    // place.
    QCOMPARE(Difference(*d.doc.history().current(), d.doc.state()), QString());
}

void TestFigureDocument::zoomKeepsThePixelsPoint_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("steps");
    QTest::newRow("in, at the origin") << QPoint(212, 207) << 3;
    QTest::newRow("in, off it") << QPoint(17, 390) << 2;
    // Out by four steps divides the scale by 16. The origin is a whole pixel, so it has to be
    // rounded: an offset of 50 pixels becomes 3.125.
    QTest::newRow("out") << QPoint(300, 11) << -4;
    QTest::newRow("in, at a corner") << QPoint(424, 0) << 1;
}

void TestFigureDocument::zoomKeepsThePixelsPoint()
{
    QFETCH(QPoint, pixel);
    QFETCH(int, steps);
    Desk d;
    d.opened(m_figure);
    // Takes the origin off the centre, so that a zoom about the middle instead of the given pixel
    // cannot pass.
    d.doc.moveOrigin(true, 250, d.job, false);
    const int32_t power = d.doc.state().View.ScalePower;
    double x = 0;
    double y = 0;
    // The world point under the pixel before the zoom. At (17, 390), with the origin's x at 250,
    // its x is 17 - 250 = -233; two steps in need the origin at 17 + 233 * 4 = 949 to bring it
    // back to 17.
    d.doc.engine().Mapping().FromScreen(pixel.x(), pixel.y(), x, y);
    const std::size_t historySteps = d.doc.history().steps();

    const TStepResult r = d.doc.zoomAt(pixel, steps, d.job, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QCOMPARE(d.doc.state().View.ScalePower, power + steps);
    TScreenPoint at;
    // The same world point through the new mapping must land on the pixel it started from.
    QVERIFY(d.doc.engine().Mapping().ToScreen(x, y, at));
    QCOMPARE(QPoint(at.X, at.Y), pixel);
    QCOMPARE(d.doc.history().steps(), historySteps + 1);
}

void TestFigureDocument::viewShownAlreadyIsNoStep()
{
    Desk d;
    d.opened(m_figure);
    const QImage opened = d.surface.copy();
    std::size_t steps = d.doc.history().steps();
    // An opened figure is already centred at scale 1, so this asks for the view shown: no step and
    // no painting.
    QCOMPARE(d.doc.actualSize(d.job, false).End, TStepEnd::Unchanged);
    QCOMPARE(d.doc.history().steps(), steps);
    QCOMPARE(d.surface, opened);

    // The first fit does change the view; the second one, from its result, must find nothing to
    // do.
    QCOMPARE(d.doc.fit(kArea, d.job, false).End, TStepEnd::Shown);
    const TWindowState fitted = d.doc.state();
    const QImage picture = d.surface.copy();
    steps = d.doc.history().steps();
    QCOMPARE(d.doc.fit(kArea, d.job, false).End, TStepEnd::Unchanged);
    QCOMPARE(d.doc.history().steps(), steps);
    QCOMPARE(Difference(d.doc.state(), fitted), QString());
    QCOMPARE(d.surface, picture);
    // A drag back to where it began, and a zoom of no steps, change nothing either.
    d.doc.beginDrag();
    QCOMPARE(d.doc.dragTo(QPoint(0, 0), d.job, false).End, TStepEnd::Unchanged);
    QCOMPARE(d.doc.zoomAt(QPoint(1, 1), 0, d.job, false).End, TStepEnd::Unchanged);
    QCOMPARE(d.doc.history().steps(), steps);
}

void TestFigureDocument::fitOfAFlatFigure_data()
{
    QTest::addColumn<QByteArray>("text");
    // One side of each box is zero, so a fit that divides by both sides would fail here.
    QTest::newRow("horizontal") << QByteArray("3\n-100;5\n100;5\n20;5\n");
    QTest::newRow("vertical") << QByteArray("2\n-3;-50\n-3;40\n");
    QTest::newRow("one point") << QByteArray("1\n1000;-2000\n");
}

// Every point within the margins, at the largest scale that keeps them there.
void TestFigureDocument::fitOfAFlatFigure()
{
    QFETCH(QByteArray, text);
    Desk d;
    d.doc.start(d.job);
    d.doc.open(Written(m_dir, "flat.txt", text), d.job, kDrawLabel, false);
    const TStepResult r = d.doc.fit(kArea, d.job, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(!r.Failure);
    const TRealPix &points = d.doc.state().Points;
    const TFigureBox box = points.Box();
    const int32_t power = d.doc.state().View.ScalePower;
    const double scale = std::ldexp(1.0, power);
    for (int row = 0; row < int(points.size()); ++row) {
        // Used for the pixel it returns. It also moves the list's place, which does not matter to
        // this test.
        const std::optional<QPoint> at = d.doc.chooseListed(row);
        QVERIFY(at);
        QVERIFY2(
            QRect(QPoint(kFitMargin, kFitMargin), kArea - QSize(2, 2) * kFitMargin).contains(*at),
            qPrintable(QStringLiteral("%1, %2").arg(at->x()).arg(at->y())));
    }
    // A single point has no size to scale by: it is shown at scale 1 on the middle pixel. For the
    // others one doubling more must pass the margins in at least one direction; as one side of the
    // box is zero, only the other can do so.
    if (points.size() == 1) {
        QCOMPARE(power, 0);
        QCOMPARE(d.doc.chooseListed(0), std::optional<QPoint>(QPoint(212, 207)));
    } else {
        // Twice the scale would leave a margin.
        QVERIFY(2 * scale * (box.MaxX - box.MinX) > kArea.width() - 2 * kFitMargin
            || 2 * scale * (box.MaxY - box.MinY) > kArea.height() - 2 * kFitMargin);
    }
}

void TestFigureDocument::barsReachHoldTheOrigin()
{
    Desk d;
    d.opened(m_figure);
    // Both drags below count from this view, with the origin at (212, 207).
    d.doc.beginDrag();
    QCOMPARE(d.doc.dragTo(QPoint(400, -300), d.job, false).End, TStepEnd::Shown);
    // 212 + 400 = 612 and 207 - 300 = -93. Each range grows on one side only, just far enough to
    // hold the origin: to 612 on the right and to -93 at the top.
    QCOMPARE(d.doc.state().View, (TView { 0, 612, -93, 0, 612, -93, 415, false }));
    QCOMPARE(d.doc.dragTo(QPoint(-500, 1000), d.job, false).End, TStepEnd::Shown);
    // Counted from the start of the drag: 212 - 500 = -288 and 207 + 1000 = 1207. The ranges
    // widened by the first move have gone back, so 425 is the right end again.
    QCOMPARE(d.doc.state().View, (TView { 0, -288, 1207, -288, 425, 0, 1207, false }));
    // A bar's move keeps the reach.
    d.doc.moveOrigin(true, 100, d.job, false);
    // The origin comes back to x = 100, but the range still begins at -288.
    QCOMPARE(d.doc.state().View, (TView { 0, 100, 1207, -288, 425, 0, 1207, false }));
    QCOMPARE(d.doc.actualSize(d.job, false).End, TStepEnd::Shown);
    // Back to the centre, and the ranges are the area's again.
    QCOMPARE(d.doc.state().View, (TView { 0, 212, 207, 0, 425, 0, 415, false }));
}

// Near the ends of the origin's 32 bits: a zoom in goes as far as the origin stays held and says
// so, a step beyond changes nothing and is no step, and a drag stops at the end.
void TestFigureDocument::viewStopsWhereTheOriginEnds()
{
    Desk d;
    d.opened(m_figure);
    // The shifts below are written for this origin.
    QCOMPARE(d.doc.state().View.OriginX, 212);
    double x = 0;
    double y = 0;
    d.doc.engine().Mapping().FromScreen(0, 0, x, y);
    const std::size_t steps = d.doc.history().steps();
    // About pixel (0, 0) each step doubles the origin: 212 and 207 times 2^23 are held, 2^24
    // times are not.
    TStepResult r = d.doc.zoomAt(QPoint(0, 0), 30, d.job, false);
    // Shown and limited at once: 23 of the 30 steps are taken. 212 * 2^23 = 1778384896 is below
    // 2^31 = 2147483648, while 212 * 2^24 = 3556769792 is not.
    QCOMPARE(r.End, TStepEnd::Shown);
    QCOMPARE(r.Limit, TViewLimit::Origin);
    QCOMPARE(d.doc.state().View,
        (TView { 23, 212 << 23, 207 << 23, 0, 212 << 23, 0, 207 << 23, false }));
    TScreenPoint at;
    QVERIFY(d.doc.engine().Mapping().ToScreen(x, y, at));
    QCOMPARE(QPoint(at.X, at.Y), QPoint(0, 0));
    // The zoom is one step however many doublings it took or left out.
    QCOMPARE(d.doc.history().steps(), steps + 1);

    const TWindowState held = d.doc.state();
    const THistoryLook look = LookOf(d.doc.history());
    const QImage picture = d.surface.copy();
    // Two opposite corners, as the origin moves differently about each; neither leaves it room for
    // another doubling.
    for (const QPoint pixel : { QPoint(0, 0), QPoint(424, 414) }) {
        r = d.doc.zoomAt(pixel, 1, d.job, false);
        // Nothing at all could be done this time, so the command is no step, yet the limit is
        // still told.
        QCOMPARE(r.End, TStepEnd::Unchanged);
        QCOMPARE(r.Limit, TViewLimit::Origin);
        QCOMPARE(Difference(d.doc.state(), held), QString());
        QCOMPARE(Difference(LookOf(d.doc.history()), look), QString());
        QCOMPARE(d.surface, picture);
    }
    // Out, the origin only comes nearer: never held back.
    r = d.doc.zoomAt(QPoint(0, 0), -1, d.job, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(r.Limit != TViewLimit::Origin);
    QCOMPARE(d.doc.state().View.OriginX, 212 << 22);
    // Puts the held view back for the drag, and shows that the undo restores an origin this large
    // exactly.
    d.doc.undo(d.job, false);
    QCOMPARE(Difference(d.doc.state(), held), QString());

    d.doc.beginDrag();
    // 1778384896 + 400000000 and 1736441856 + 500000000 both exceed 2147483647, so each coordinate
    // stops there.
    r = d.doc.dragTo(QPoint(400000000, 500000000), d.job, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QCOMPARE(r.Limit, TViewLimit::Origin);
    QCOMPARE(d.doc.state().View,
        (TView { 23, INT32_MAX, INT32_MAX, 0, INT32_MAX, 0, INT32_MAX, false }));
    // The offset counts from the start of the drag, not from the end where it was stopped, so the
    // origin comes away at once.
    r = d.doc.dragTo(QPoint(-10, 5), d.job, false);
    QVERIFY(r.Limit != TViewLimit::Origin);
    QCOMPARE(d.doc.state().View.OriginX, (212 << 23) - 10);
    QCOMPARE(d.doc.state().View.OriginY, (207 << 23) + 5);
    // The zoom in, and the whole drag as one step. The zoom out was undone, and the drag took its
    // place.
    QCOMPARE(d.doc.history().steps(), steps + 2);
}

void TestFigureDocument::fitHeldByTheOrigin_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("power");
    // At 1:1 its origin would be near 212 - 3e9; at 1:2 it is held, and the box fits.
    QTest::newRow("beyond 32 bits at 1:1")
        << QByteArray("2\n3E9;0\n3000000100;100\n") << true << -1;
    // The origin has to be near 3e12 / 2^k: for k = 10 that is about 2.9e9, beyond 2^31, and for k
    // = 11 about 1.46e9, which is held.
    QTest::newRow("one point beyond them") << QByteArray("1\n-3E12;5\n") << true << -11;
    // The power is not looked at in this row.
    QTest::newRow("held at no scale") << QByteArray("1\n1E20;0\n") << false << 0;
}

// The largest scale whose origin the view holds, the box's centre on the middle pixel; none,
// and nothing changed, when no scale holds it.
void TestFigureDocument::fitHeldByTheOrigin()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, shown);
    QFETCH(int, power);
    Desk d;
    d.opened(Written(m_dir, "far.txt", text));
    const TWindowState before = d.doc.state();
    const THistoryLook look = LookOf(d.doc.history());
    const QImage picture = d.surface.copy();
    const TStepResult r = d.doc.fit(kArea, d.job, false);
    // A fit at a smaller scale is a full success and tells no limit; the limit is told only when
    // there is nothing to show.
    QCOMPARE(r.Limit == TViewLimit::Origin, !shown);
    if (!shown) {
        QCOMPARE(r.End, TStepEnd::Unchanged);
        QCOMPARE(Difference(d.doc.state(), before), QString());
        QCOMPARE(Difference(LookOf(d.doc.history()), look), QString());
        QCOMPARE(d.surface, picture);
        return;
    }
    QCOMPARE(r.End, TStepEnd::Shown);
    QCOMPARE(d.doc.state().View.ScalePower, power);
    const TFigureBox box = d.doc.state().Points.Box();
    TScreenPoint at;
    // Each end is halved before the sum, so that the middle of a box with very large ends does not
    // overflow.
    QVERIFY(d.doc.engine().Mapping().ToScreen(
        box.MinX / 2 + box.MaxX / 2, box.MinY / 2 + box.MaxY / 2, at));
    QCOMPARE(QPoint(at.X, at.Y), QPoint(212, 207));
}

using TClearedCommand = std::function<TStepResult(TFigureDocument &, TJob &, bool)>;
// A data column needs its type known to the meta-type system. The macro has to stand at global
// scope, which is why the alias is not in an unnamed namespace.
Q_DECLARE_METATYPE(TClearedCommand)

void TestFigureDocument::trailKeepsOneScale_data()
{
    // Run with the surface cleared, so that nothing drawn earlier is left when the trail begins.
    QTest::addColumn<TClearedCommand>("before"); // before the trail, clearing
    QTest::addColumn<TClearedCommand>("command"); // after it, with the clear it is given
    QTest::addColumn<bool>("clears"); // even when it is not to clear
    // For rows that begin at the opened view. The test does not look at what this one returns.
    const TClearedCommand none = [](TFigureDocument &, TJob &, bool) { return TStepResult {}; };
    // Two steps out, to 1:4, from which both 1:1 and an undo have a scale to change.
    const TClearedCommand zoomed
        = [](TFigureDocument &d, TJob &j, bool c) { return d.zoomAt(QPoint(100, 50), -2, j, c); };
    const TClearedCommand dragged = [](TFigureDocument &d, TJob &j, bool c) {
        d.beginDrag();
        return d.dragTo(QPoint(30, -20), j, c);
    };
    QTest::newRow("zoom in") << none << TClearedCommand([](TFigureDocument &d, TJob &j, bool c) {
        return d.zoomAt(QPoint(100, 50), 1, j, c);
    }) << true;
    QTest::newRow("zoom out") << none << zoomed << true;
    QTest::newRow("fit") << none << TClearedCommand([](TFigureDocument &d, TJob &j, bool c) {
        return d.fit(kArea, j, c);
    }) << true;
    // Used in two rows: after the zoom it changes the scale, after the drag it only moves the
    // origin, and the trail is treated accordingly.
    const TClearedCommand actualSize
        = [](TFigureDocument &d, TJob &j, bool c) { return d.actualSize(j, c); };
    QTest::newRow("1:1 from 1:4") << zoomed << actualSize << true;
    // Back over the three transforms and then over the zoom.
    QTest::newRow("undo of a zoom")
        << zoomed << TClearedCommand([](TFigureDocument &d, TJob &j, bool c) {
               // These three undos go back over the transforms at one scale; only the fourth, over
               // the zoom, changes it.
               for (int i = 0; i < 3; ++i)
                   d.undo(j, c);
               return d.undo(j, c);
           })
        << true;
    QTest::newRow("drag") << none << dragged << false;
    QTest::newRow("bar") << none << TClearedCommand([](TFigureDocument &d, TJob &j, bool c) {
        return d.moveOrigin(true, 150, j, c);
    }) << false;
    QTest::newRow("1:1 at 1:1, a pan") << dragged << actualSize << false;
}

// With the trail of three turns, a command that changes the scale draws what it draws with the
// surface cleared; one that only moves the origin draws over the trail.
void TestFigureDocument::trailKeepsOneScale()
{
    QFETCH(TClearedCommand, before);
    QFETCH(TClearedCommand, command);
    QFETCH(bool, clears);
    // Indexed by the clear flag: 0 as the document decides, 1 with the surface cleared on request.
    QImage pictures[2];
    for (const bool clear : { false, true }) {
        Desk d;
        d.opened(m_figure);
        before(d.doc, d.job, true);
        // Drawn without clearing, so the four positions of the figure lie over one another.
        for (int turn = 0; turn < 3; ++turn)
            d.doc.transform(RotationMatrix(0.4), d.job, false);
        const TStepResult r = command(d.doc, d.job, clear);
        QCOMPARE(r.End, TStepEnd::Shown);
        pictures[clear] = d.surface.copy();
    }
    // Equal pictures mean that the document cleared the surface unasked. For the other rows they
    // must differ, which shows both that there was a trail and that it was kept.
    QCOMPARE(pictures[false] == pictures[true], clears);
}

// Each state comes back bit for bit; the grid and the file opened stay as they are.
void TestFigureDocument::undoRedoBringBackEachState()
{
    Desk d;
    d.doc.start(d.job);
    // states[i] is the state at history index i, with the start at 0, so the list is always one
    // longer than the number of steps.
    std::vector<TWindowState> states { d.doc.state() };
    // Records the state after each command; the command must really have changed something, or the
    // indices would no longer match the history's.
    const auto step = [&](const TStepResult &r) {
        QCOMPARE(r.End, TStepEnd::Shown);
        states.push_back(d.doc.state());
    };
    step(d.doc.open(m_figure, d.job, kDrawLabel, false));
    step(d.doc.transform(RotationMatrix(0.9), d.job, false));
    step(d.doc.zoomAt(QPoint(30, 40), 2, d.job, false));
    step(d.doc.transform(
        MultiplyMatrix(ScaleMatrix(0.3, 3), TranslationMatrix(1, 2)), d.job, false));
    step(d.doc.moveOrigin(false, 300, d.job, false));
    d.doc.beginDrag();
    step(d.doc.dragTo(QPoint(-700, 20), d.job, false));
    const QString second = Written(m_dir, "second.txt", "2\n5;5\n6;7\n");
    step(d.doc.open(second, d.job, kDrawLabel, false));
    // Seven commands over eight states.
    QCOMPARE(d.doc.history().steps(), states.size() - 1);
    QVERIFY(d.doc.showGrid(true, d.job, false).End == TStepEnd::Shown);
    // Showing the grid redraws but is no step, so an undo cannot take it back.
    QCOMPARE(d.doc.history().steps(), states.size() - 1);

    // What state i looks like when an undo or redo brings it back: the grid and the opened path
    // stay at their latest values, even for states from before the second file, and the list
    // starts at its first row.
    const auto expectedAt = [&](std::size_t i) {
        TWindowState s = states[i];
        s.View.Grid = true;
        s.OpenedPath = second;
        s.ListRow = 0;
        return s;
    };
    // The test comes before the decrement, so i runs from 6 down to 0, each one step behind the
    // state shown.
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        // Moves the list away from row 0, so that the undo can be seen to put it back.
        d.doc.chooseListed(1);
        const TStepResult r = d.doc.undo(d.job, false);
        QCOMPARE(r.End, TStepEnd::Shown);
        QVERIFY(r.ListRefilled);
        QCOMPARE(Difference(d.doc.state(), expectedAt(i)), QString());
        // The engine has a matrix of its own, which must follow the state's.
        QVERIFY(SameBits(d.doc.engine().Matrix, states[i].Matrix));
    }
    QVERIFY(!d.doc.history().canUndo());
    // An undo at the first state is refused quietly, as is a redo at the last one below.
    QCOMPARE(d.doc.undo(d.job, false).End, TStepEnd::Unchanged);
    for (std::size_t i = 1; i < states.size(); ++i) {
        QCOMPARE(d.doc.redo(d.job, false).End, TStepEnd::Shown);
        QCOMPARE(Difference(d.doc.state(), expectedAt(i)), QString());
    }
    QVERIFY(!d.doc.history().canRedo());
    QCOMPARE(d.doc.redo(d.job, false).End, TStepEnd::Unchanged);
    // Moving through the history neither adds nor drops steps.
    QCOMPARE(d.doc.history().steps(), states.size() - 1);
}

namespace {

// Started and opened, then transforms with view steps between and after them, the last undone:
// history indices 1 the open, 2 the first transform, 3 a zoom, 4 a bar's move, 5 the second
// transform, 6 a drag, 7 the third transform (undone), the drag's state shown.
void Journeyed(Desk &d, const QString &path)
{
    d.opened(path);
    d.doc.transform(RotationMatrix(0.9), d.job, false);
    d.doc.zoomAt(QPoint(30, 40), 2, d.job, false);
    d.doc.moveOrigin(false, 300, d.job, false);
    d.doc.transform(MultiplyMatrix(ScaleMatrix(0.3, 3), TranslationMatrix(1, 2)), d.job, false);
    d.doc.beginDrag();
    d.doc.dragTo(QPoint(-70, 20), d.job, false);
    d.doc.transform(ReflectionMatrix(1), d.job, false);
    d.doc.undo(d.job, false);
}

using TIndices = std::vector<std::size_t>;

} // namespace

// The rows are the open's state and each transform's, up to the next open or reset, undone ones
// too; the mark is on the latest transform the state shown has had.
void TestFigureDocument::journalFollowsTheHistory()
{
    Desk d;
    // Worked out from the history anew at each call, so the checks below see each command's
    // effect.
    const auto rows = [&] { return JournalOf(d.doc.history()).States; };
    const auto marked = [&] { return JournalOf(d.doc.history()).Marked; };
    // Not even started yet: a history with no states gives no rows.
    QVERIFY(rows().empty() && marked() == 0);
    Journeyed(d, m_figure);
    // These are history indices; the missing 3, 4 and 6 are the zoom, the bar's move and the drag.
    QCOMPARE(rows(), (TIndices { 1, 2, 5, 7 }));
    // The mark is a place among the rows, not a history index: state 6 is shown, the latest
    // transform up to it is at 5, and that is row 2.
    QCOMPARE(marked(), 2u); // the drag after the second transform is passed over
    // The undone transform is still held, so its row can be shown and gone to.
    QVERIFY(d.doc.history().at(7).Transformed);
    QVERIFY(SameBits(d.doc.history().at(7).Matrix, ReflectionMatrix(1)));
    d.doc.redo(d.job, false);
    QCOMPARE(marked(), 3u);
    // From index 7 back to 3.
    for (int i = 0; i < 4; ++i)
        d.doc.undo(d.job, false);
    QCOMPARE(marked(), 1u); // the zoom's state, after the first transform
    d.doc.undo(d.job, false);
    QCOMPARE(marked(), 1u);
    d.doc.undo(d.job, false);
    QCOMPARE(marked(), 0u);
    QCOMPARE(rows(), (TIndices { 1, 2, 5, 7 }));

    // A transform after an undo drops the rows beyond it; a view step adds none.
    d.doc.redo(d.job, false);
    // Comes after the redo to index 2, so it takes index 3 and everything from the old 3 to 7 is
    // gone.
    d.doc.transform(TranslationMatrix(3, 4), d.job, false);
    QCOMPARE(rows(), (TIndices { 1, 2, 3 }));
    QCOMPARE(marked(), 2u);
    d.doc.zoomAt(QPoint(30, 40), 1, d.job, false);
    QCOMPARE(rows(), (TIndices { 1, 2, 3 }));
    QCOMPARE(marked(), 2u);

    // A reset, and an open, start afresh; undone, the rows before come back.
    d.doc.reset(d.job, false);
    // The zoom took index 4, so the reset is at 5, and the rows begin again there.
    QCOMPARE(rows(), (TIndices { 5 }));
    QCOMPARE(marked(), 0u);
    d.doc.transform(ScaleMatrix(2, 2), d.job, false);
    // From 6 over the transform to 5, then over the reset to 4, where the earlier rows count
    // again.
    d.doc.undo(d.job, false);
    d.doc.undo(d.job, false);
    QCOMPARE(rows(), (TIndices { 1, 2, 3 }));
    QCOMPARE(marked(), 2u);
    d.doc.open(m_figure, d.job, kDrawLabel, false);
    // The open replaces the undone reset at the same index, 5.
    QCOMPARE(rows(), (TIndices { 5 }));
}

void TestFigureDocument::goToStepIsThatManyUndos_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("fromLast"); // from the last state, else from the drag's after an undo
    QTest::newRow("the open") << 0 << false;
    QTest::newRow("the first transform") << 1 << false;
    QTest::newRow("the second, shown already") << 2 << false;
    QTest::newRow("the third, undone") << 3 << false;
    QTest::newRow("the open, from the last") << 0 << true;
    QTest::newRow("the second, from the last") << 2 << true;
}

// Choosing a row leaves the document, the engine and the history exactly as the undos or redos
// to its state would, in one step; undo and redo go on from there alike.
void TestFigureDocument::goToStepIsThatManyUndos()
{
    QFETCH(int, row);
    QFETCH(bool, fromLast);
    // One desk jumps with goToStep, the other walks there step by step; both begin from the same
    // commands.
    Desk chosen, stepped;
    for (Desk *d : { &chosen, &stepped }) {
        Journeyed(*d, m_figure);
        if (fromLast)
            d->doc.redo(d->job, false);
        // The grid and the list row are changed as well, since neither is part of a step and both
        // desks must treat them alike.
        d->doc.showGrid(true, d->job, false);
        d->doc.chooseListed(2);
    }
    const std::size_t from = chosen.doc.history().index();
    // The row becomes a history index here: row 0 is 1, row 1 is 2, row 2 is 5 and row 3 is 7.
    const std::size_t to = JournalOf(chosen.doc.history()).States.at(std::size_t(row));
    int parts = 0;
    TImmediateJob counting;
    counting.started = [&](std::atomic<bool> &) { ++parts; };
    const TStepResult r = chosen.doc.goToStep(to, counting, false);
    QCOMPARE(r.End, to == from ? TStepEnd::Unchanged : TStepEnd::Shown);
    // One part for the whole jump, however many steps lie between, so the states passed over are
    // not drawn.
    QCOMPARE(parts, to == from ? 0 : 1);
    // From 6 to 1 makes five undos, from 6 to 7 one redo. Adding -1 to the unsigned index wraps
    // round to one less, as intended.
    for (std::size_t i = from; i != to; i += to > from ? 1 : -1)
        QCOMPARE((to > from ? stepped.doc.redo(stepped.job, false)
                            : stepped.doc.undo(stepped.job, false))
                     .End,
            TStepEnd::Shown);

    const auto same = [&] {
        QCOMPARE(chosen.doc.history().index(), stepped.doc.history().index());
        QCOMPARE(
            Difference(LookOf(chosen.doc.history()), LookOf(stepped.doc.history())), QString());
        QCOMPARE(Difference(chosen.doc.state(), stepped.doc.state()), QString());
        // The engine's own points, matrix, origin and scale are compared too, since it is the
        // engine that draws and a stale one would show only at the next picture.
        QVERIFY(SameBits(chosen.doc.engine().Points, stepped.doc.engine().Points));
        QVERIFY(SameBits(chosen.doc.engine().Matrix, stepped.doc.engine().Matrix));
        QCOMPARE(chosen.doc.engine().OriginX, stepped.doc.engine().OriginX);
        QCOMPARE(chosen.doc.engine().ScalePower, stepped.doc.engine().ScalePower);
    };
    same();
    if (to != from) {
        // The history's own state, but for the grid and the list's place, which no step holds.
        TWindowState held = chosen.doc.history().at(to);
        held.View.Grid = true;
        held.ListRow = 0;
        QCOMPARE(Difference(chosen.doc.state(), held), QString());
        QVERIFY(r.ListRefilled);
    }
    // A jump must leave the neighbouring steps in place: one back and one forward again has to
    // match on both desks.
    for (Desk *d : { &chosen, &stepped })
        d->doc.undo(d->job, false);
    same();
    for (Desk *d : { &chosen, &stepped })
        d->doc.redo(d->job, false);
    same();
}

// Moves of one bar that follow each other join into one step; a break, or a move of the other bar,
// begins a new one.
void TestFigureDocument::barRuns_data()
{
    // Each letter a move: h of the horizontal bar, v of the vertical; | a break of the run.
    QTest::addColumn<QByteArray>("moves");
    QTest::addColumn<int>("steps");
    QTest::newRow("one bar's run") << QByteArray("hhh") << 1;
    QTest::newRow("broken run") << QByteArray("h|h") << 2;
    QTest::newRow("the other bar between") << QByteArray("hvh") << 3;
    QTest::newRow("two runs") << QByteArray("vvhh") << 2;
}

void TestFigureDocument::barRuns()
{
    QFETCH(QByteArray, moves);
    QFETCH(int, steps);
    Desk d;
    d.opened(m_figure);
    const TWindowState before = d.doc.state();
    const std::size_t historySteps = d.doc.history().steps();
    // Raised by 7 for each move, from 17 up to at most 38: never the value before and never the
    // opened origin's 212 or 207, so every move has something to change.
    int32_t value = 10;
    for (const char move : moves) {
        if (move == '|')
            d.doc.breakRun();
        else
            QCOMPARE(d.doc.moveOrigin(move == 'h', value += 7, d.job, false).End, TStepEnd::Shown);
    }
    QCOMPARE(d.doc.history().steps(), historySteps + std::size_t(steps));
    // Each undo takes back a whole run, so as many undos as steps lead to the opened state.
    for (int i = 0; i < steps; ++i)
        QCOMPARE(d.doc.undo(d.job, false).End, TStepEnd::Shown);
    QCOMPARE(Difference(d.doc.state(), before), QString());
}

// The same count, the same points but the last: the file read again is another figure.
void TestFigureDocument::reopenedFileShowsItsLastPoint()
{
    // A copy of its own, as the test overwrites it and m_figure is shared.
    const QString path = Written(m_dir, "reopened.txt", kFigure);
    Desk d;
    d.doc.start(d.job);
    d.doc.open(path, d.job, kDrawLabel, false);
    QVERIFY(SameBits(d.doc.state().Snapshot, kFigurePoints));

    // Only the last y differs, -90.5 for -90, so a comparison by count or by the first points
    // would wrongly take the figure for the same.
    Written(m_dir, "reopened.txt", "N=4\n10;20\n-30.5;40.25\n0.1;-0.2\n100;-90.5\n");
    TRealPix expected = kFigurePoints;
    expected[3] = { 100, -90.5 };
    const TStepResult r = d.doc.open(path, d.job, kDrawLabel, false);
    QCOMPARE(r.End, TStepEnd::Shown);
    QVERIFY(SameBits(d.doc.state().Points, expected));
    QVERIFY(SameBits(d.doc.state().Snapshot, expected));
    // The recorded step must hold the new points too, or an undo and redo would bring back the old
    // ones.
    QVERIFY(SameBits(d.doc.history().current()->Snapshot, expected));
    // After a transform too, when the snapshot to compare with is no longer the figure.
    d.doc.transform(TranslationMatrix(1, 0), d.job, false);
    Written(m_dir, "reopened.txt", "N=4\n10;20\n-30.5;40.25\n0.1;-0.2\n100;-90.25\n");
    expected[3] = { 100, -90.25 };
    d.doc.open(path, d.job, kDrawLabel, false);
    QVERIFY(SameBits(d.doc.state().Points, expected));
    QVERIFY(SameBits(d.doc.state().Snapshot, expected));
    QVERIFY(SameBits(d.doc.history().current()->Snapshot, expected));
}

// The document holds one figure for the same file opened again, whatever came in between.
void TestFigureDocument::identicalReopenSharesTheSnapshot()
{
    Desk d;
    d.opened(m_figure);
    // Keeps hold of the first snapshot, so that the later ones can be compared with it by storage.
    const TRealPix first = d.doc.state().Snapshot;
    d.doc.open(m_figure, d.job, kDrawLabel, false);
    // Stronger than equal values: the file was read again, yet the state holds the same storage as
    // before.
    QVERIFY(d.doc.state().Snapshot.SharesWith(first));
    QVERIFY(d.doc.state().Points.SharesWith(first));
    d.doc.transform(RotationMatrix(2), d.job, false);
    d.doc.moveOrigin(true, 5, d.job, false);
    d.doc.open(m_figure, d.job, kDrawLabel, false);
    // The points shown had been transformed in between, so the match must have been found with the
    // snapshot.
    QVERIFY(d.doc.state().Snapshot.SharesWith(first));
    QVERIFY(d.doc.history().current()->Snapshot.SharesWith(first));
    QVERIFY(SameBits(d.doc.state().Points, kFigurePoints));
}

void TestFigureDocument::chooseListed_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QPoint>("pixel");
    // The figure scaled by 2 and moved by (1, -1), at scale 2, the origin at (100, 207).
    QTest::newRow("first") << 0 << true << QPoint(100 + 42, 207 - 78);
    // (100, -90) becomes (201, -181), then (402, -362) at scale 2. The screen's y grows downwards,
    // so the 362 is added. The pixel is given although it lies outside the area.
    QTest::newRow("off the area") << 3 << true << QPoint(100 + 402, 207 + 362);
    // (0.1, -0.2) becomes (1.2, -1.4), then (2.4, -2.8), which rounds to 2 and -3.
    QTest::newRow("rounded") << 2 << true << QPoint(100 + 2, 207 + 3);
    QTest::newRow("before the first") << -1 << false << QPoint();
    QTest::newRow("after the last") << 4 << false << QPoint();
}

void TestFigureDocument::chooseListed()
{
    QFETCH(int, row);
    QFETCH(bool, listed);
    QFETCH(QPoint, pixel);
    Desk d;
    d.opened(m_figure);
    // About the middle pixel, where the origin is, so only the scale changes; the bar's move below
    // then sets x to 100.
    d.doc.zoomAt(QPoint(212, 207), 1, d.job, false);
    d.doc.transform(MultiplyMatrix(ScaleMatrix(2, 2), TranslationMatrix(1, -1)), d.job, false);
    d.doc.moveOrigin(true, 100, d.job, false);
    QCOMPARE(d.doc.chooseListed(row), listed ? std::optional<QPoint>(pixel) : std::nullopt);
    // The row is taken as given even when no point belongs to it: -1 and 4 are kept, only without
    // a pixel.
    QCOMPARE(d.doc.state().ListRow, row);
}

// Creates the application object and runs the slots. The class is declared in this source file, so
// its moc output has to be included at the end.
QTEST_MAIN(TestFigureDocument)
#include "tst_figure_document.moc"
