/*
 * Gives QCOMPARE text for points and point lists, the list form built from the single-point one;
 * each result is a new[] string the caller must free.
 */
#pragma once

// How failing comparisons of engine values print, for every test.

#include "graph_processor.h"

#include <QMetaType>
#include <QTest>

#include <cstdio>

Q_DECLARE_METATYPE(TRealPoint)
Q_DECLARE_METATYPE(TScreenPoint)

inline char *toString(const TRealPoint &p)
{
    char buf[80];
    // 17 significant digits keep unequal doubles distinct: 0.1 prints as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", p.X, p.Y);
    return qstrdup(buf);
}

inline char *toString(const TScreenPoint &p)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "(%d, %d)", p.X, p.Y);
    return qstrdup(buf);
}

inline char *toString(const TRealPix &points)
{
    QByteArray text = "[";
    for (std::size_t i = 0; i < points.size() && i < 8; ++i) {
        char *one = toString(points[i]);
        text += (i ? " " : "") + QByteArray(one);
        // qstrdup allocates with new[], hence delete[].
        delete[] one;
    }
    // Nine points print as eight, then the ellipsis.
    text += points.size() > 8 ? " ...]" : "]";
    return qstrdup(text.constData());
}
