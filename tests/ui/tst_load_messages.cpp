// The warning after a load that did not read the whole figure: one box, after the rebuild, in
// the words of messages.cpp's table, for each way a load can stop short.
#include "../denied_read.h"
#include "../file_hooks.h"
#include "form_harness.h"
#include "messages.h"

#include <QComboBox>
#include <QDir>
#include <QRegularExpression>

#include <optional>

#include <sys/stat.h>

// Opens files through the window in ways that stop a load short, and compares the box each leaves
// with the words expected; a second group passes hand-built outcomes straight to LoadMessage,
// without a window. Each test with a _data method takes its rows from there, matched by column
// name and type, so an addColumn and its QFETCH change together. The window tests read what the
// harness gathers in errors and warnings, and the engine's point count beside it. Enums and
// outcomes travel in test columns, which is why they are declared as metatypes.
Q_DECLARE_METATYPE(TLoadOutcome)

namespace {

// The macro must expand to a plain string literal, or QStringLiteral does not compile.
const QString kFixtures = QStringLiteral(AFFINE2D_FIXTURES);

// Names are read as Latin-1, so a fixture's name must stay ASCII. Existence is not checked, and
// the "missing" row relies on that.
QString Fixture(const char *name)
{
    return kFixtures + QLatin1Char('/') + QLatin1String(name);
}

// Sets only what most rows need; rows about quoted text, line counts or sizes fill the other
// fields on the returned copy, in a lambda called on the spot.
TLoadOutcome Outcome(TLoadKind kind, std::int64_t n = 0, std::size_t line = 0)
{
    TLoadOutcome o;
    o.Kind = kind;
    o.Count = n;
    o.Line = line;
    return o;
}

} // namespace

class TestLoadMessages : public QObject
{
    Q_OBJECT
private slots:
    void boxPerKind_data();
    void boxPerKind();
    void boxFollowsRebuild();
    void wording_data();
    void wording();
};

// How a row opens its file: a fixture, a file it writes, or a path it prepares.
enum class TSource {
    Fixture,
    Cancel,
    Denied,
    Fifo,
    LongName,
    TooLarge,
    Shrinking,
};
Q_DECLARE_METATYPE(TSource)

void TestLoadMessages::boxPerKind_data()
{
    QTest::addColumn<TSource>("source");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message"); // empty: no box; "~" a number of the machine

    using S = TSource;
    // The sizes follow from 80 bytes a point: 100000000 × 80 / 2^30 is 7.45, shown as 7,5, and
    // 3000000000 points give 223,5. Error 36 is Linux's number for a name too long.
    const struct
    {
        const char *row;
        S source;
        const char *file;
        int count;
        const char *message;
    } rows[] = {
        { "complete", S::Fixture, "header_equals.txt", 3, "" },
        { "extra lines", S::Fixture, "extra_lines.txt", 2, "" },
        { "cancelled", S::Cancel, "", 0, "" },
        { "missing", S::Fixture, "does_not_exist.txt", 0,
            "Не удалось открыть файл «does_not_exist.txt»: файл не найден." },
        { "denied", S::Denied, "denied.txt", 0,
            "Не удалось открыть файл «denied.txt»: нет прав на чтение." },
        { "FIFO", S::Fifo, "pipe", 0,
            "Не удалось открыть файл «pipe»: это не обычный файл (папка, устройство или канал)." },
        { "name too long", S::LongName, "", 0,
            "Не удалось прочитать файл «~» (ошибка системы 36)." },
        { "shrank while read", S::Shrinking, "shrinking.txt", 0,
            "Файл «shrinking.txt» стал короче во время чтения, и фигура прочитана не полностью." },
        { "empty", S::Fixture, "empty.txt", 0,
            "Файл «empty.txt» пуст: в нём нет ни одной строки." },
        { "no count", S::Fixture, "header_word.txt", 0,
            "Файл «header_word.txt» — не файл точек: в первой строке нет числа точек "
            "(«N=three»)." },
        { "negative count", S::Fixture, "header_negative.txt", 0,
            "Файл «header_negative.txt» — не файл точек: число точек в первой строке "
            "отрицательное (-2)." },
        { "too large", S::TooLarge, "huge.txt", 0,
            "Фигура из файла «huge.txt» слишком велика: 100000000 точек требуют около 7,5 ГБ "
            "памяти, а свободно около ~ ГБ." },
        { "count beyond 32 bits", S::Fixture, "header_beyond_32_bits.txt", 0,
            "Фигура из файла «header_beyond_32_bits.txt» слишком велика: 3000000000 точек "
            "требуют около 223,5 ГБ памяти, а свободно около ~ ГБ." },
        { "no semicolon", S::Fixture, "blank_line.txt", 3,
            "Чтение файла «blank_line.txt» остановилось на строке 3: в ней нет «;». Последние 2 "
            "из 3 точек равны (0, 0)." },
        { "not a number", S::Fixture, "three_fields.txt", 3,
            "Чтение файла «three_fields.txt» остановилось на строке 3: Y — не число («2;3»). "
            "Последние 2 из 3 точек равны (0, 0)." },
        { "out of range", S::Fixture, "bad_number.txt", 4,
            "Чтение файла «bad_number.txt» остановилось на строке 4: X вне диапазона 64-битных "
            "чисел («1E400»). Последние 2 из 4 точек равны (0, 0)." },
        { "fewer lines", S::Fixture, "fewer_lines.txt", 4,
            "В файле «fewer_lines.txt» 2 строки точек, а в заголовке указано 4: последние 2 "
            "точки равны (0, 0)." },
    };
    for (const auto &r : rows)
        QTest::newRow(r.row) << r.source << QString::fromUtf8(r.file) << r.count
                             << QString::fromUtf8(r.message);
}

void TestLoadMessages::boxPerKind()
{
    QFETCH(TSource, source);
    QFETCH(QString, file);
    QFETCH(int, count);
    QFETCH(QString, message);

    FormHarness h;
    std::optional<QString> path = Fixture(file.toUtf8().constData());
    // Optionals, so that a hindrance exists only for the row that asks for it, and an early return
    // from QSKIP or QVERIFY still ends it.
    std::optional<TDeniedRead> denied;
    std::optional<TAddressLimit> limit;
    std::optional<THook> hook;
    switch (source) {
    case TSource::Fixture:
        break;
    case TSource::Cancel:
        // No path stands for a dialog closed without a choice; the count stays 0 because the new
        // window has no figure yet.
        path.reset();
        break;
    case TSource::Denied:
        path = h.writeFile(file, "N=1\n1;2\n");
        denied.emplace(path->toStdString());
        if (!denied->Ok())
            QSKIP("the capabilities that let root read any file cannot be lowered here");
        break;
    case TSource::Fifo:
        path = h.dir.filePath(file);
        // Opening a FIFO that has no writer normally blocks, so a load that did not turn this path
        // away would hang the test.
        QVERIFY(::mkfifo(path->toLocal8Bit().constData(), 0600) == 0);
        break;
    case TSource::LongName:
        // Longer than the 255 bytes Linux file systems usually allow for a name, so the open
        // itself fails and no file is needed. The name is kept in file for the expected message.
        file = QString(300, QLatin1Char('n'));
        path = h.dir.filePath(file);
        break;
    case TSource::TooLarge:
        path = h.writeFile(file, "N=100000000\n1;2\n");
        // 256 << 20 is 268435456 bytes, far below the 8000000000 that the header's points need,
        // while the file itself stays a few bytes long.
        limit.emplace(256 << 20);
        QVERIFY(limit->Ok);
        break;
    case TSource::Shrinking: {
        std::string content = "N=20000\n";
        for (int i = 0; i < 20000; ++i)
            content += std::to_string(i) + ";1\n";
        path = h.writeFile(file, content);
        // The hook's globals are set before it is installed, and the file is written whole before
        // that, so the cut falls within the load.
        gHookPath = path->toStdString();
        gHookCut = 0;
        hook.emplace(TruncateNow);
        break;
    }
    }
    h.openPath(path);
    // The hindrances end before the checks, so that comparing and reporting do not run under them.
    limit.reset();
    hook.reset();
    denied.reset();

    QCOMPARE(h.form->document().engine().Count, count);
    // A load that falls short is a warning, never an error, in each of these rows.
    QCOMPARE(h.errors, QStringList());
    if (message.isEmpty()) {
        QCOMPARE(h.warnings, QStringList());
        return;
    }
    // Stops the test when there is no box, before the first one is indexed.
    QCOMPARE(h.warnings.size(), 1);
    const QString title = ErrorGuard::applicationTitle() + QLatin1Char('|');
    QVERIFY(h.warnings[0].startsWith(title));
    const QString shown = h.warnings[0].mid(title.size());
    // Must come before the escaping: here "~" is the file's name, and left in place it would be
    // taken for a number.
    if (source == TSource::LongName)
        message.replace(QLatin1Char('~'), file);
    // Escaping turns "~" into "\~", which is then swapped for a number with one decimal, such as
    // 3,2. Anchoring makes the whole text match, so words added at either end fail.
    const QString pattern = QRegularExpression::escape(message).replace(
        QStringLiteral("\\~"), QStringLiteral("[0-9]+,[0-9]"));
    QVERIFY2(
        QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(shown).hasMatch(),
        qPrintable(shown));
}

// The box shows once the rebuild has put the figure as read on the window; a rebuild that
// fails (a point too far to draw) still leaves the box, besides its own error.
void TestLoadMessages::boxFollowsRebuild()
{
    FormHarness h;
    // Five points first, so that a box shown before the rebuild would find 5 rows listed instead
    // of 4.
    h.open("N=5\n0;0\n1;1\n2;2\n3;3\n4;4\n");
    int listed = -1;
    int drawn = -1;
    // Takes the place of the harness's reporter, so it must add to warnings itself; it stores the
    // message without the title.
    h.form->errorGuard().setWarningReporter([&](const QString &, const QString &message) {
        h.warnings << message;
        listed = h.form->ComboBox2->count();
        drawn = h.countAll(FormHarness::ink());
    });
    h.openPath(Fixture("fewer_lines.txt"));
    QCOMPARE(h.warnings.size(), 1);
    QCOMPARE(listed, 4);
    QVERIFY(drawn > 0);

    h.warnings.clear();
    h.open("N=3\n1e300;0\nx;1\n");
    QCOMPARE(h.errors.size(), 1);
    QVERIFY(h.errors[0].endsWith(QStringLiteral("|Invalid floating point operation.")));
    QCOMPARE(h.warnings.size(), 1);
    QVERIFY2(h.warnings[0].contains(QStringLiteral("строке 3: X — не число («x»)")),
        qPrintable(h.warnings[0]));
}

// The words themselves, from outcomes the engine does not give easily: the forms that agree
// with a number, the quoted text cut and cleaned, the sizes.
void TestLoadMessages::wording_data()
{
    QTest::addColumn<TLoadOutcome>("outcome");
    QTest::addColumn<QString>("message");

    using K = TLoadKind;
    QTest::newRow("complete") << Outcome(K::Complete, 5) << QString();
    QTest::newRow("one point of 21 left")
        <<
        [] {
            TLoadOutcome o = Outcome(K::NoSemicolon, 21, 22);
            return o;
        }()
        << "Чтение файла «f» остановилось на строке 22: в ней нет «;». Последняя 1 из 21 "
           "точки равна (0, 0).";
    QTest::newRow("12 of 14 left")
        <<
        [] {
            // 14 − 2 leaves 12, which takes the "many" form although it ends in 2.
            TLoadOutcome o = Outcome(K::FewerLines, 14, 4);
            o.PointLines = 2;
            return o;
        }()
        << "В файле «f» 2 строки точек, а в заголовке указано 14: последние 12 точек равны "
           "(0, 0).";
    QTest::newRow("one line of 22")
        <<
        [] {
            // 22 − 1 leaves 21, which takes the singular because it ends in 1 and is not 11.
            TLoadOutcome o = Outcome(K::FewerLines, 22, 3);
            o.PointLines = 1;
            return o;
        }()
        << "В файле «f» 1 строка точек, а в заголовке указано 22: последняя 21 точка равна "
           "(0, 0).";
    QTest::newRow("field unknown, text cut at 60")
        <<
        [] {
            TLoadOutcome o = Outcome(K::NotANumber, 3, 2);
            o.Text = std::string(61, 'a');
            return o;
        }()
        << "Чтение файла «f» остановилось на строке 2: X или Y — не число («"
            + QString(60, QLatin1Char('a')) + "…»). Последние 3 из 3 точек равны (0, 0).";
    QTest::newRow("text of 60, kept short by the engine, control bytes")
        <<
        [] {
            TLoadOutcome o = Outcome(K::NoCount);
            // The zero byte is appended as a string of length 1, since a literal would end at it.
            // The tab and the zero each become one replacement character.
            o.Text = "a\tb" + std::string(1, '\0');
            o.TextCut = true;
            return o;
        }()
        << QStringLiteral(
               "Файл «f» — не файл точек: в первой строке нет числа точек («a\uFFFDb\uFFFD…»).");
    QTest::newRow("one point needs")
        <<
        [] {
            TLoadOutcome o = Outcome(K::TooLarge, 1);
            // 3 × 2^29 is 1610612736 bytes, or 1,5 ГБ; the 1000 free bytes are shown as 0,1, not
            // 0,0.
            o.NeededBytes = 3ull << 29;
            o.FreeBytes = 1000;
            return o;
        }()
        << "Фигура из файла «f» слишком велика: 1 точка требует около 1,5 ГБ памяти, а "
           "свободно около 0,1 ГБ.";
    QTest::newRow("no memory") << Outcome(K::NoMemory, 3)
                               << "Для фигуры из файла «f» (3 точки) не хватило памяти.";
    // The edges of the forms: 4 the last of the few, 11 to 14 and 111 many despite their last
    // digit.
    const struct
    {
        int n;
        const char *words;
    } forms[] = { { 4, "4 точки" }, { 11, "11 точек" }, { 14, "14 точек" }, { 111, "111 точек" } };
    for (const auto &f : forms)
        QTest::addRow("no memory, %d points", f.n)
            << Outcome(K::NoMemory, f.n)
            << "Для фигуры из файла «f» (" + QString::fromUtf8(f.words) + ") не хватило памяти.";
}

void TestLoadMessages::wording()
{
    QFETCH(TLoadOutcome, outcome);
    QFETCH(QString, message);
    // Compared exactly, as no number here depends on the machine.
    QCOMPARE(LoadMessage(outcome, QStringLiteral("f")), message);
}

// The moc include has to follow, because a Q_OBJECT class defined in a source file gets its
// meta-object code from there.
QTEST_MAIN(TestLoadMessages)
#include "tst_load_messages.moc"
