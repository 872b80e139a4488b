/*
 * Turns load outcomes and save failures into Russian sentences. Each kind told has a pattern in a
 * table; TextOf finds it, and Fill replaces its placeholders with values or with the word form
 * that PluralForm picks for a number. LoadMessage and SaveMessage work in two steps, first the
 * part that is itself a pattern ({rest}, {reason}), then the sentence around it, because Fill does
 * not look inside what it inserts. ErrorMessage sends a failed save to SaveMessage and gives other
 * errors their own text.
 */
#include "messages.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// One row a kind. {key} stands for a value; {key|one|few|many} for the Russian form of a word
// that agrees with the number key.
template <typename K>
struct TMessageRow
{
    K Kind;
    const char *Text;
};

template <typename K, std::size_t N>
const char *TextOf(const TMessageRow<K> (&rows)[N], K kind)
{
    for (const TMessageRow<K> &row : rows)
        if (row.Kind == kind)
            return row.Text;
    // No row for this kind: LoadMessage takes that as nothing to tell.
    return nullptr;
}

constexpr TMessageRow<TLoadKind> kMessages[] = {
    { TLoadKind::Missing, "Не удалось открыть файл «{name}»: файл не найден." },
    { TLoadKind::Denied, "Не удалось открыть файл «{name}»: нет прав на чтение." },
    { TLoadKind::NotRegular,
        "Не удалось открыть файл «{name}»: это не обычный файл (папка, устройство или канал)." },
    { TLoadKind::Unreadable, "Не удалось прочитать файл «{name}» (ошибка системы {error})." },
    { TLoadKind::Shrunk,
        "Файл «{name}» стал короче во время чтения, и фигура прочитана не полностью." },
    { TLoadKind::Empty, "Файл «{name}» пуст: в нём нет ни одной строки." },
    { TLoadKind::NoCount,
        "Файл «{name}» — не файл точек: в первой строке нет числа точек («{text}»)." },
    { TLoadKind::NegativeCount,
        "Файл «{name}» — не файл точек: число точек в первой строке отрицательное ({n})." },
    { TLoadKind::TooLarge,
        "Фигура из файла «{name}» слишком велика: {n} {n|точка требует|точки требуют|точек "
        "требуют} около {need} ГБ памяти, а свободно около {free} ГБ." },
    { TLoadKind::NoMemory,
        "Для фигуры из файла «{name}» ({n} {n|точка|точки|точек}) не хватило памяти." },
    { TLoadKind::NoSemicolon,
        "Чтение файла «{name}» остановилось на строке {line}: в ней нет «;». {rest}" },
    { TLoadKind::NotANumber,
        "Чтение файла «{name}» остановилось на строке {line}: {field} — не число («{text}»). "
        "{rest}" },
    { TLoadKind::OutOfRange,
        "Чтение файла «{name}» остановилось на строке {line}: {field} вне диапазона 64-битных "
        "чисел («{text}»). {rest}" },
    { TLoadKind::FewerLines,
        "В файле «{name}» {m} {m|строка|строки|строк} точек, а в заголовке указано {n}: "
        "{zeros|последняя|последние|последние} {zeros} {zeros|точка равна|точки равны|точек "
        "равны} (0, 0)." },
};

// A write that did not happen: the first words by what was written, then the reason.
constexpr TMessageRow<TSavedFile> kSaveMessages[] = {
    { TSavedFile::Figure, "Не удалось сохранить файл «{name}»: {reason}." },
    { TSavedFile::Picture, "Не удалось сохранить рисунок «{name}»: {reason}." },
};

// A reason needs a row here: without one, {reason} comes out empty in the sentence.
constexpr TMessageRow<TSaveReason> kSaveReasons[] = {
    { TSaveReason::Folder, "это папка" },
    { TSaveReason::ReadOnly, "файл только для чтения" },
    { TSaveReason::NoPermission, "нет прав на запись" },
    { TSaveReason::DiskFull, "диск переполнен" },
    { TSaveReason::TooManyPoints, "слишком много точек" },
    { TSaveReason::NoFormat, "не указан формат" },
    { TSaveReason::UnknownFormat, "формат «{details}» не поддерживается" },
    { TSaveReason::System, "{system}" },
    { TSaveReason::Described, "{details}" },
};

// {rest} of a load that stopped at a point line.
constexpr const char *kRestZero = "{zeros|Последняя|Последние|Последние} {zeros} из {n} "
                                  "{n|точки|точек|точек} {zeros|равна|равны|равны} (0, 0).";

// one, few or many, as Russian chooses the form of a word after the number.
int PluralForm(qint64 number)
{
    // The sign goes first: the remainder of a negative number is not positive, so -21 would miss
    // the form that 21 takes.
    const qint64 n = number < 0 ? -number : number;
    // 1, 21 and 101 take this form, but 11 and 111 do not.
    if (n % 10 == 1 && n % 100 != 11)
        return 0;
    // 3 and 24 take this form; 12 to 14 and 112 to 114 fall through to the last one, as do 0 and
    // 5.
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14))
        return 1;
    return 2;
}

} // namespace

QString ShownFileName(const QString &path)
{
    // A path that ends in a slash has no name part.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QString PointsText(qint64 n)
{
    // In the order of PluralForm's results, 0 to 2.
    static const char *const forms[] = { "точка", "точки", "точек" };
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(forms[PluralForm(n)]));
}

namespace {

// Bytes as gigabytes, one decimal with a comma; at least 0,1 so that "about" stays true.
QString Gigabytes(std::uint64_t bytes)
{
    // Rounded in tenths of 2^30 bytes: 1610612736 bytes make 15 tenths, shown as «1,5».
    const double tenths = std::max(1.0, std::round(double(bytes) / double(1 << 30) * 10));
    return QString::number(tenths / 10, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Copies the plain text and replaces the placeholders in one pass from left to right. Inserted
// text is not scanned again, so a file named «{n}» is shown as it is. A key without a value gives
// nothing, and a word whose number is missing takes the form for 0. Each opening brace in a
// pattern needs its closing one, since the scan goes on from there.
QString Fill(const QString &pattern, const QHash<QString, QString> &values,
    const QHash<QString, qint64> &numbers)
{
    QString out;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = pattern.indexOf(QLatin1Char('{'), at);
        if (open < 0)
            break;
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), open);
        out += pattern.mid(at, open - at);
        const QStringList parts = pattern.mid(open + 1, close - open - 1).split(QLatin1Char('|'));
        // The key and three forms: with m = 3, {m|строка|строки|строк} has PluralForm 1 and gives
        // parts[2], «строки».
        if (parts.size() == 4)
            out += parts[1 + PluralForm(numbers.value(parts[0]))];
        else
            out += values.value(parts[0]);
        at = close + 1;
    }
    return out + pattern.mid(at);
}

} // namespace

QString QuotedText(const TLoadOutcome &outcome)
{
    QString text = QString::fromLocal8Bit(outcome.Text.data(), qsizetype(outcome.Text.size()));
    for (QChar &c : text)
        if (!c.isPrint())
            c = QChar::ReplacementCharacter;
    // Exactly 60 characters stay whole; 61 are cut to 60 and the ellipsis. A text with TextCut set
    // gets the ellipsis even when it is shorter.
    if (text.size() > kQuotedChars || outcome.TextCut)
        return text.left(kQuotedChars) + QStringLiteral("…");
    return text;
}

QString LoadMessage(const TLoadOutcome &outcome, const QString &fileName)
{
    const char *text = TextOf(kMessages, outcome.Kind);
    if (!text)
        return {};
    // These keys choose word forms; the loop below also puts them among the values, so that {n}
    // can stand alone as well.
    const QHash<QString, qint64> numbers {
        { QStringLiteral("n"), outcome.Count },
        { QStringLiteral("m"), qint64(outcome.PointLines) },
        { QStringLiteral("zeros"), outcome.ZeroPoints() },
    };
    QHash<QString, QString> values {
        { QStringLiteral("name"), fileName },
        { QStringLiteral("line"), QString::number(outcome.Line) },
        { QStringLiteral("text"), QuotedText(outcome) },
        { QStringLiteral("field"),
            outcome.Field ? QString(QLatin1Char(outcome.Field)) : QStringLiteral("X или Y") },
        { QStringLiteral("need"), Gigabytes(outcome.NeededBytes) },
        { QStringLiteral("free"), Gigabytes(outcome.FreeBytes) },
        { QStringLiteral("error"), QString::number(outcome.Error) },
    };
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        values.insert(it.key(), QString::number(it.value()));
    // Needs the numbers already in values. With 2 zero points of 5 it reads «Последние 2 из 5
    // точек равны (0, 0).»
    values.insert(QStringLiteral("rest"), Fill(QString::fromUtf8(kRestZero), values, numbers));
    return Fill(QString::fromUtf8(text), values, numbers);
}

QString SaveMessage(const TSaveFailure &failure)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(failure.Path.native()));
    // strerror answers in the locale's encoding, hence fromLocal8Bit; its text is shown only for
    // TSaveReason::System.
    QHash<QString, QString> values {
        { QStringLiteral("name"), QFileInfo(path).fileName() },
        { QStringLiteral("details"), QString::fromStdString(failure.Details) },
        { QStringLiteral("system"), QString::fromLocal8Bit(std::strerror(failure.Error)) },
    };
    values.insert(QStringLiteral("reason"),
        Fill(QString::fromUtf8(TextOf(kSaveReasons, failure.Reason)), values, {}));
    return Fill(QString::fromUtf8(TextOf(kSaveMessages, failure.File)), values, {});
}

QString ErrorMessage(const std::exception &error)
{
    if (const auto *save = dynamic_cast<const ESaveError *>(&error))
        return SaveMessage(save->Failure);
    // The full stop is added here, so the error's own text should come without one.
    return QString::fromUtf8(error.what()) + QLatin1Char('.');
}
