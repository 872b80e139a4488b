// A long seeded session of random commands on the real window, checked after every command
// against a model of what the window must hold: the same figure to the bit, the same reset
// state, the same errors in the same order, and nothing lost or out of step. Undo and redo are
// among the commands: each brings back, to the bit, the whole state the window had when that
// step was made.
//
// The seed is printed; AFFINE2D_SESSION_SEED=<seed> replays a session.
#include "errors.h"
#include "form_harness.h"
#include "number_text.h"
#include "point_list_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>

#include <cstring>
#include <random>

namespace {

constexpr int kCommands = 10000;

// What the window must show after each command, kept by the rules of the commands alone: an
// engine of its own, the reset state, the bar positions, the rows of the point list and the
// messages that must have reached the error box.
class WindowModel
{
public:
    WindowModel(int width, int height)
        : Width(width)
        , Height(height)
    { }

    T2DGraphProgesor Engine;
    TRealPix Snapshot;
    int Bar1 = 0;
    int Bar2 = 0;
    int Rows = 0;
    bool Clear = true;
    bool RebuildCut = false; // the last rebuild stopped at a projection error
    QStringList Errors;
    // Every transform since the open command or the reset, in extended precision.
    TExtMatrix3 Product = Identity();

    // A handler: an error ends it where it stands and shows its message.
    template <class Handler>
    void Run(Handler handler)
    {
        try {
            handler();
        } catch (const EEngineError &e) {
            Errors << QString::fromUtf8(e.what()) + QLatin1Char('.');
        }
    }

    void Rebuild()
    {
        RebuildCut = true;
        Engine.AssignPoints(Snapshot);
        MoveBar(Bar2, Height / 2, Engine.OriginY);
        MoveBar(Bar1, Width / 2, Engine.OriginX);
        Rows = static_cast<int>(Snapshot.size());
        RebuildCut = false;
        Engine.OriginX = Bar1;
        Engine.OriginY = Bar2;
        Engine.Project();
    }

    // A user's move and the rebuild's alike: the change handler runs only on a real change.
    void MoveBar(int &bar, int value, int32_t &origin)
    {
        if (bar == value)
            return;
        bar = value;
        origin = value;
        Engine.Project();
    }

    static TExtMatrix3 Identity()
    {
        TExtMatrix3 m {};
        m[0][0] = m[1][1] = m[2][2] = 1;
        return m;
    }

    // The row-vector order of the transforms: the latest matrix multiplies on the right.
    void Joined()
    {
        TExtMatrix3 p {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    p[i][j] += Product[i][k] * Engine.Matrix[k][j];
        Product = p;
    }

    void Open(const std::optional<QString> &path)
    {
        Product = Identity();
        if (path)
            Engine.LoadFromFile(std::filesystem::path(QFile::encodeName(*path).toStdString()));
        Snapshot = Engine.Points;
        Rebuild();
    }

    static double Field(const QString &text)
    {
        return StrToFloat(NormalizeDecimal(text.toStdString()));
    }

private:
    int Width;
    int Height;
};

// Number texts as a user might type them, and as they might stand in a point file: mostly
// moderate, sometimes huge, tiny, in the other separator's spelling, or not numbers at all.
class TextSource
{
public:
    explicit TextSource(std::mt19937_64 &rng)
        : Rng(rng)
    { }

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }
    bool Chance(int percent) { return Below(100) < percent; }

    QString Number(double low, double high)
    {
        const double v = std::uniform_real_distribution<double>(low, high)(Rng);
        switch (Below(4)) {
        case 0:
            return QString::number(std::round(v));
        case 1:
            return QString::number(v, 'g', 6 + Below(12));
        case 2:
            return QString::number(v, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
        default:
            return QStringLiteral(" %1 ").arg(v, 0, 'e', Below(6));
        }
    }

    QString Odd()
    {
        static const char *const texts[] = { "", " ", "abc", "1..2", "--1", "+", "-", ".", ",",
            "1e", "1E5000", "1e400", "-1e400", "1e308", "-1.7976931348623157e308", "9.3e18",
            "-9.3e18", "1e-320", "0", "-0", "0x10", "$10", "1 2", "1;2", "1e-", "E3", "\t1",
            "1\xD1\x8E", "inf", "nan", "12345678901234567890123", ".5", "5.", "1,5", "1.5" };
        if (Chance(80))
            return QString::fromUtf8(texts[Below(std::size(texts))]);
        QString junk;
        for (int i = Below(8); i > 0; --i)
            junk += QLatin1Char("0123456789.,eE+- ;x"[Below(19)]);
        return junk;
    }

    // A parameter for a transform whose sensible values lie in [low, high].
    QString Parameter(double low, double high) { return Chance(12) ? Odd() : Number(low, high); }

    std::string PointFile()
    {
        const int n = Below(12);
        std::string text;
        switch (Below(10)) {
        case 0:
            text = Odd().toStdString();
            break;
        case 1:
            text = "$" + QString::number(n, 16).toStdString();
            break;
        case 2:
            text = std::to_string(n);
            break;
        case 3:
            text = "N= " + std::to_string(Below(3) == 0 ? -n : n + 3);
            break;
        default:
            text = "N=" + std::to_string(n);
        }
        const std::string ending = Chance(20) ? "\r\n" : "\n";
        text += ending;
        for (int i = n + Below(3) - 1; i > 0; --i) {
            const QString x = Chance(5) ? Odd() : Number(-200, 200);
            const QString y = Chance(5) ? Odd() : Number(-200, 200);
            text += (x + (Chance(3) ? QStringLiteral(",") : QStringLiteral(";")) + y).toStdString();
            text += ending;
        }
        if (Chance(20) && !text.empty())
            text.pop_back();
        return text;
    }

private:
    std::mt19937_64 &Rng;
};

// The window's whole state when a step was made.
// The state recorded after a step: what undo and redo put back (not the history, the screen
// points, the picture or the file the save dialogs propose). The point list is not the step's:
// a rebuild cut short leaves the old rows, while putting the step back refills it from its
// snapshot.
constexpr unsigned kRecorded = kScreenPoints | kPicture | kHistory | kOpenedPath | kPointList;

WindowState Recorded(TForm1 &f)
{
    return WindowState(f, kRecorded);
}

// The model takes a recorded state, as the window does when it puts one back.
void Into(const WindowState &s, WindowModel &model)
{
    model.Engine.AssignPoints(s.points);
    model.Engine.Matrix = s.matrix;
    model.Engine.OriginX = s.originX;
    model.Engine.OriginY = s.originY;
    model.Bar1 = s.bar1;
    model.Bar2 = s.bar2;
    model.Snapshot = s.snapshot;
    model.Rows = static_cast<int>(s.snapshot.size());
    model.RebuildCut = false;
    model.Product = s.product;
}

quint64 SessionSeed()
{
    bool ok = false;
    const quint64 given = qEnvironmentVariable("AFFINE2D_SESSION_SEED").toULongLong(&ok);
    return ok ? given : std::random_device()() * 0x100000000ull + std::random_device()();
}

} // namespace

class TestRandomSession : public QObject
{
    Q_OBJECT
private slots:
    void tenThousandCommands();
};

void TestRandomSession::tenThousandCommands()
{
    const quint64 seed = SessionSeed();
    qInfo("session seed %llu (replay with AFFINE2D_SESSION_SEED=%llu)", seed, seed);
    std::mt19937_64 rng(seed);
    TextSource texts(rng);

    FormHarness h;
    TForm1 &f = *h.form;
    f.show();
    const QSize surfaceSize = h.surface().size();
    WindowModel model(f.Image1->width(), f.Image1->height());
    model.Bar1 = f.ScrollBar1->value();
    model.Bar2 = f.ScrollBar2->value();
    QCOMPARE(h.errors, QStringList());

    QStringList fixtures;
    for (const char *folder : { AFFINE2D_FIXTURES, AFFINE2D_FIXTURES "/../../examples" }) {
        const QDir dir(QString::fromUtf8(folder));
        for (const QString &name : dir.entryList({ QStringLiteral("*.txt") }, QDir::Files))
            fixtures << dir.filePath(name);
    }
    QVERIFY(fixtures.size() > 20);

    const QString title = ErrorGuard::applicationTitle() + QLatin1Char('|');
    const QRegularExpression message(
        QStringLiteral("^('.*' is not a valid floating point value|Floating point overflow|"
                       "Invalid floating point operation)\\.$"),
        QRegularExpression::DotMatchesEverythingOption);

    QLineEdit *const edits[] = { f.Edit1, f.Edit2, f.Edit3, f.Edit4, f.Edit9 };
    // The states recorded at each step, from the start, and which one the window shows; the
    // bar whose run of moves the last step is, -1 when it is none.
    std::vector<WindowState> timeline { Recorded(f) };
    std::size_t shown = 0;
    int run = -1;
    const auto bars = [&](int which) {
        return std::pair<QScrollBar *, int *> { which ? f.ScrollBar2 : f.ScrollBar1,
            which ? &model.Bar2 : &model.Bar1 };
    };

    for (int step = 0; step < kCommands; ++step) {
        QString command;
        // What the command is in the history: -2 none, -1 a step, 0 or 1 a move of that bar.
        int made = -2;
        QString restored; // what undo or redo failed to bring back
        const int pick = texts.Below(120);
        if (pick < 8) {
            const std::string content = texts.PointFile();
            command
                = QStringLiteral("open %1").arg(QString::fromStdString(content).toHtmlEscaped());
            const QString path = h.dir.filePath(QStringLiteral("random.txt"));
            std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << content;
            h.openPath(path);
            model.Run([&] { model.Open(path); });
            made = -1;
        } else if (pick < 13) {
            std::optional<QString> path = fixtures[texts.Below(fixtures.size())];
            if (texts.Chance(10))
                path = texts.Chance(50) ? h.dir.filePath(QStringLiteral("missing")) : h.dir.path();
            command = QStringLiteral("open %1").arg(*path);
            h.openPath(path);
            model.Run([&] { model.Open(path); });
            made = -1;
        } else if (pick < 16) {
            command = QStringLiteral("cancelled open");
            h.openPath(std::nullopt);
            model.Run([&] { model.Open(std::nullopt); });
            made = -1;
        } else if (pick < 56) {
            // Translate, scale or rotate, with fields that mostly keep the figure in view.
            const int kind = texts.Below(3);
            QString a;
            QString b;
            if (kind == 0) {
                a = texts.Parameter(-60, 60);
                b = texts.Parameter(-60, 60);
                f.Edit1->setText(a);
                f.Edit2->setText(b);
            } else if (kind == 1) {
                a = texts.Parameter(0.5, 2);
                b = texts.Parameter(0.5, 2);
                f.Edit3->setText(a);
                f.Edit4->setText(b);
            } else {
                a = texts.Parameter(-7, 7);
                f.Edit9->setText(a);
            }
            command = QStringLiteral("%1 [%2] [%3]")
                          .arg(QStringList { "translate", "scale", "rotate" }[kind], a, b);
            QPushButton *const buttons[] = { f.Button1, f.Button5, f.Button8 };
            buttons[kind]->click();
            model.Run([&] {
                const double x = WindowModel::Field(a);
                const double y = kind == 2 ? 0 : WindowModel::Field(b);
                if (kind == 0)
                    model.Engine.Translate(x, y);
                else if (kind == 1)
                    model.Engine.Scale(x, y);
                else
                    model.Engine.Rotate(x);
                made = -1;
                model.Joined();
                model.Engine.Project();
            });
            if (made == -2)
                run = -1; // a command, though no step
        } else if (pick < 64) {
            const int kind = texts.Below(3);
            command = QStringLiteral("reflect %1").arg(kind);
            f.ComboBox1->setCurrentIndex(kind);
            f.Button3->click();
            model.Run([&] {
                model.Engine.Reflect(kind);
                made = -1;
                model.Joined();
                model.Engine.Project();
            });
        } else if (pick < 84) {
            const auto [bar, position] = bars(texts.Below(2));
            int value = texts.Below(bar->maximum() + 1);
            if (texts.Chance(50)) {
                const bool up = texts.Chance(50);
                command = QStringLiteral("%1 arrow %2").arg(bar->objectName(), up ? "+" : "-");
                bar->triggerAction(up ? QAbstractSlider::SliderSingleStepAdd
                                      : QAbstractSlider::SliderSingleStepSub);
                value = std::clamp(*position + (up ? 1 : -1), 0, bar->maximum());
            } else {
                command = QStringLiteral("%1 to %2").arg(bar->objectName()).arg(value);
                bar->setValue(value);
            }
            int32_t &origin = bar == f.ScrollBar1 ? model.Engine.OriginX : model.Engine.OriginY;
            if (value != *position)
                made = bar == f.ScrollBar1 ? 0 : 1;
            model.Run([&, position = position] { model.MoveBar(*position, value, origin); });
        } else if (pick < 93) {
            command = QStringLiteral("reset");
            f.Button2->click();
            model.Run([&] {
                model.Product = WindowModel::Identity();
                model.Rebuild();
            });
            made = -1;
        } else if (pick < 98) {
            command = QStringLiteral("toggle clearing");
            f.CK->click();
            model.Clear = !model.Clear;
        } else if (pick < 100) {
            command = QStringLiteral("edit a field and paint");
            edits[texts.Below(5)]->setText(texts.Odd());
            QCoreApplication::processEvents();
        } else {
            // Undo more often than redo, so that the session wanders back as well as forth.
            const bool back = pick < 112;
            command = back ? QStringLiteral("undo") : QStringLiteral("redo");
            (back ? f.UndoAction : f.RedoAction)->trigger();
            const bool possible = back ? shown > 0 : shown + 1 < timeline.size();
            if (possible) {
                shown = back ? shown - 1 : shown + 1;
                run = -1;
                restored = Recorded(f).differences(timeline[shown]);
                if (f.pointListModel()->rowCount() != int(timeline[shown].snapshot.size()))
                    restored += QStringLiteral(" point list not refilled from the snapshot");
                Into(timeline[shown], model);
                model.Run([&] { model.Engine.Project(); });
            }
        }

        // The step as the window holds it now, checked below against the model; a move of the
        // bar whose run the last step is takes that step's place.
        if (made != -2) {
            if (made >= 0 && made == run) {
                timeline[shown] = Recorded(f);
            } else {
                timeline.erase(timeline.begin() + std::ptrdiff_t(shown) + 1, timeline.end());
                timeline.push_back(Recorded(f));
                ++shown;
            }
            run = made;
        }

        // Every check; the text saying what went wrong is made only when it did.
        const T2DGraphProgesor &p = f.document().engine();
        QStringList wrong;
        const auto expect = [&](bool ok, auto what) {
            if (!ok)
                wrong << what();
        };
        expect(p.Count >= 0 && std::size_t(p.Count) == p.Points.size()
                && p.Points.size() == p.ScreenPoints.size(),
            [&] {
                return QStringLiteral("Count %1 with %2 points and %3 screen points")
                    .arg(p.Count)
                    .arg(p.Points.size())
                    .arg(p.ScreenPoints.size());
            });
        expect(SameBits(p.Points, model.Engine.Points), [&] {
            return QStringLiteral("figure %1, expected %2")
                .arg(FigureText(p.Points), FigureText(model.Engine.Points));
        });
        expect(SameBits(f.document().state().Snapshot, model.Snapshot), [&] {
            return QStringLiteral("reset state %1, expected %2")
                .arg(FigureText(f.document().state().Snapshot), FigureText(model.Snapshot));
        });
        if (command == QLatin1String("reset"))
            expect(SameBits(p.Points, f.document().state().Snapshot),
                [] { return QStringLiteral("reset lost the snapshot"); });
        const int rows = f.pointListModel()->rowCount();
        expect(rows == model.Rows && f.ComboBox2->count() == model.Rows, [&] {
            return QStringLiteral("%1 rows in the point list, expected %2")
                .arg(rows)
                .arg(model.Rows);
        });
        expect(model.RebuildCut || rows == p.Count,
            [&] { return QStringLiteral("%1 rows for %2 points").arg(rows).arg(p.Count); });
        expect(f.ScrollBar1->value() == model.Bar1 && f.ScrollBar2->value() == model.Bar2, [&] {
            return QStringLiteral("bars at %1, %2, expected %3, %4")
                .arg(f.ScrollBar1->value())
                .arg(f.ScrollBar2->value())
                .arg(model.Bar1)
                .arg(model.Bar2);
        });
        expect(restored.isEmpty(),
            [&] { return QStringLiteral("not the state of that step: %1").arg(restored); });
        expect(SameBits(p.Matrix, model.Engine.Matrix),
            [] { return QStringLiteral("matrix out of step"); });
        expect(SameBits(f.document().state().Product, model.Product),
            [] { return QStringLiteral("product out of step"); });
        expect(f.UndoAction->isEnabled() == (shown > 0)
                && f.RedoAction->isEnabled() == (shown + 1 < timeline.size()),
            [&] {
                return QStringLiteral("undo %1, redo %2 with step %3 of %4 shown")
                    .arg(f.UndoAction->isEnabled())
                    .arg(f.RedoAction->isEnabled())
                    .arg(shown)
                    .arg(timeline.size() - 1);
            });
        expect(f.CK->isChecked() == model.Clear,
            [] { return QStringLiteral("clearing out of step"); });
        expect(h.surface().size() == surfaceSize,
            [] { return QStringLiteral("the surface changed size"); });
        for (const QString &e : std::as_const(h.errors)) {
            expect(e.startsWith(title) && message.match(e.mid(title.size())).hasMatch(),
                [&] { return QStringLiteral("not one of the program's messages: %1").arg(e); });
        }
        QStringList expectedErrors;
        for (const QString &e : std::as_const(model.Errors))
            expectedErrors << title + e;
        expect(h.errors == expectedErrors, [&] {
            return QStringLiteral("errors [%1], expected [%2]")
                .arg(h.errors.join(QLatin1String("; ")), expectedErrors.join(QLatin1String("; ")));
        });
        h.errors.clear();
        model.Errors.clear();

        if (!wrong.isEmpty()) {
            QFAIL(qPrintable(QStringLiteral("seed %1, command %2 (%3): %4")
                                 .arg(seed)
                                 .arg(step)
                                 .arg(command, wrong.join(QLatin1String("; ")))));
        }
    }
}

QTEST_MAIN(TestRandomSession)
#include "tst_random_session.moc"
