#pragma once

// What the point file's tests share: a load's figure and outcome each told in one line, a stale
// figure for every load to replace, files written as they are given, and the projecting load
// checked against the plain one.

#include "../test_support.h"
#include "errors.h"
#include "graph_processor.h"
#include "load_outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

inline QString Number(double v)
{
    return QString::number(v, 'g', 17);
}

inline QString Describe(const TRealPix &points)
{
    QStringList parts;
    for (const TRealPoint &p : points)
        parts << QStringLiteral("(%1, %2)").arg(Number(p.X), Number(p.Y));
    return parts.join(' ');
}

// Everything a load leaves behind, so that one comparison shows any difference.
inline QString Describe(const TCustomGraphProgesor &p)
{
    bool screenZero = true;
    for (const TScreenPoint &s : p.ScreenPoints)
        screenZero = screenZero && s == TScreenPoint {};
    return QStringLiteral("Count %1, %2 points, %3 screen points%4: %5")
        .arg(p.Count)
        .arg(p.Points.size())
        .arg(p.ScreenPoints.size())
        .arg(screenZero ? "" : " (not all zero)")
        .arg(Describe(p.Points));
}

// A processor holding an unrelated figure, so that every load also shows it replaces it.
inline T2DGraphProgesor Stale()
{
    T2DGraphProgesor p;
    p.Points.assign(7, TRealPoint { 9, 9 });
    p.ScreenPoints.assign(7, TScreenPoint { 1, 1 });
    p.Count = 7;
    return p;
}

// The load that projects as it reads (the window's) gives the plain load's figure, and screen
// points that are Project's at its origin and scale, known to stand; where a point does not
// project, nothing stands, and the draw projects, and fails, as after the plain load.
inline void VerifyProjectedLoad(const std::filesystem::path &path, const T2DGraphProgesor &plain)
{
    T2DGraphProgesor projected = Stale();
    projected.OriginX = 212;
    projected.OriginY = 207;
    projected.ScalePower = 1;
    TLoadWatch watch;
    QVERIFY(projected.LoadAndProject(path, watch).has_value());
    QVERIFY(SameBits(projected.Points, plain.Points));
    QCOMPARE(projected.Count, plain.Count);
    T2DGraphProgesor reference = EngineWith(plain.Points, 212, 207);
    reference.ScalePower = 1;
    bool projects = true;
    try {
        reference.Project();
    } catch (const EInvalidOp &) {
        projects = false;
    }
    QCOMPARE(projected.ProjectionStands(), projects && !plain.Points.empty());
    if (projects)
        QVERIFY(projected.ScreenPoints == reference.ScreenPoints);
}

inline void WriteFile(const std::filesystem::path &path, const QByteArray &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

const char *KindName(TLoadKind kind)
{
    switch (kind) {
    case TLoadKind::Complete:
        return "Complete";
    case TLoadKind::Missing:
        return "Missing";
    case TLoadKind::Denied:
        return "Denied";
    case TLoadKind::NotRegular:
        return "NotRegular";
    case TLoadKind::Unreadable:
        return "Unreadable";
    case TLoadKind::Shrunk:
        return "Shrunk";
    case TLoadKind::Empty:
        return "Empty";
    case TLoadKind::NoCount:
        return "NoCount";
    case TLoadKind::NegativeCount:
        return "NegativeCount";
    case TLoadKind::TooLarge:
        return "TooLarge";
    case TLoadKind::NoMemory:
        return "NoMemory";
    case TLoadKind::NoSemicolon:
        return "NoSemicolon";
    case TLoadKind::NotANumber:
        return "NotANumber";
    case TLoadKind::OutOfRange:
        return "OutOfRange";
    case TLoadKind::FewerLines:
        return "FewerLines";
    }
    return "?";
}

// The outcome in one line, so that one comparison shows any difference. The text is shown
// with its bytes escaped.
inline QString Describe(const TLoadOutcome &o)
{
    QString text;
    for (const char c : o.Text)
        text += c >= ' ' && c < 127 ? QString(QChar(c))
                                    : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QChar('0'));
    return QStringLiteral("%1 at line %2, N %3, M %4, field %5, text \"%6\"%7")
        .arg(KindName(o.Kind))
        .arg(o.Line)
        .arg(o.Count)
        .arg(o.PointLines)
        .arg(o.Field ? QString(QChar(o.Field)) : QStringLiteral("-"))
        .arg(text)
        .arg(o.TextCut ? QStringLiteral(" (cut)") : QString());
}

// What an outcome is expected to say; the other members stay at their defaults.
inline QString Outcome(TLoadKind kind, std::size_t line = 0, std::int64_t n = 0, std::size_t m = 0,
    char field = 0, std::string text = {}, bool cut = false)
{
    TLoadOutcome o;
    o.Kind = kind;
    o.Line = line;
    o.Count = n;
    o.PointLines = m;
    o.Field = field;
    o.Text = std::move(text);
    o.TextCut = cut;
    return Describe(o);
}

// What the load of content, written to path, says, under the C locale.
inline QString LoadedOutcome(const std::filesystem::path &path, const QByteArray &content)
{
    const LocaleScope inEffect("C");
    WriteFile(path, content);
    T2DGraphProgesor p = Stale();
    return Describe(p.LoadFromFile(path));
}
