/*
 * Ranges are ordered on construction so that from <= to, and relation() sorts one range against
 * another into six cases. The list's add, remove and absorbAfter switch on those cases to merge or
 * cut ranges in one walk. As they go they change m_length by the amount of coverage gained or
 * lost, rather than summing it again. innerGaps, complement and intersected build new lists from
 * neighbouring or overlapping ranges, and limitTo is built from innerGaps and remove.
 */
#include "tvaluerange.h"

#include "tdatastream.h"

#include <cmath>

// ---- TValueRange ----

void TValueRange::set(double a, double b)
{
    // Swapping keeps from <= to; with a NaN end the comparison fails, so the ends stay in the
    // order given.
    if (b < a) {
        m_from = b;
        m_to = a;
    } else {
        m_from = a;
        m_to = b;
    }
}

void TValueRange::setFrom(double v)
{
    if (v <= m_to)
        m_from = v;
}

void TValueRange::setTo(double v)
{
    if (v >= m_from)
        m_to = v;
}

bool TValueRange::isNull() const
{
    return *this == TValueRange();
}

int TValueRange::relation(const TValueRange& b) const
{
    // The tests run in order, so each pair gets exactly one code; e.g. A = (1, 3) against B = (2,
    // 5): 1 < 2, 3 >= 2 and 3 <= 5 give EndsInside.
    if (m_from < b.m_from) {
        if (m_to < b.m_from)
            return Before;
        if (m_to <= b.m_to)
            return EndsInside;
        return Contains;
    }
    if (m_from > b.m_to)
        return After;
    if (m_to >= b.m_to)
        return StartsInside;
    return Inside;
}

TValueRange TValueRange::intersected(const TValueRange& b) const
{
    // e.g. (1, 3) with (2, 5): 1 > 2 fails, 3 <= 2 fails, and 3 < 5 gives (2, 3); (1, 3) with (3,
    // 5) gives the default range, because touching ends are no overlap.
    if (isNull())
        return TValueRange();
    if (m_from > b.m_from) {
        if (m_from >= b.m_to)
            return TValueRange();
        return m_to < b.m_to ? *this : TValueRange(m_from, b.m_to);
    }
    if (m_to <= b.m_from)
        return TValueRange();
    return m_to < b.m_to ? TValueRange(b.m_from, m_to) : b;
}

TDataStream& operator<<(TDataStream& s, const TValueRange& r)
{
    s << r.from() << r.to();
    return s;
}

TDataStream& operator>>(TDataStream& s, TValueRange& r)
{
    double a = 0, b = 0;
    s >> a >> b;
    // On a failed read r keeps its former value.
    if (s.ok())
        r.set(a, b);
    return s;
}

// ---- TValueRangeList ----

TValueRangeList::TValueRangeList(double a, double b)
{
    m_ranges.append(TValueRange(a, b));
    // The stored range has been ordered, so the absolute difference equals its length.
    m_length = std::fabs(b - a);
}

double TValueRangeList::logLength() const
{
    double sum = 0;
    for (const TValueRange& r : m_ranges) {
        if (r.from() > 0 && r.to() > 0)
            sum += std::log10(r.to() / r.from());
    }
    return sum;
}

bool TValueRangeList::contains(double v) const
{
    for (const TValueRange& r : m_ranges) {
        if (r.position(v) == 0)
            return true;
    }
    return false;
}

void TValueRangeList::set(const TValueRange& range)
{
    m_ranges = {range};
    m_length = range.length();
}

void TValueRangeList::append(const TValueRange& range)
{
    m_ranges.append(range);
    m_length += range.length();
}

void TValueRangeList::add(const TValueRange& b)
{
    for (int i = 0; i < m_ranges.size(); ++i) {
        TValueRange& a = m_ranges[i];
        switch (a.relation(b)) {
        case TValueRange::Before:
            continue;
        case TValueRange::After:
            // Every earlier range lay wholly before b and this one lies wholly after it, so
            // inserting here keeps the order.
            m_ranges.insert(i, b);
            m_length += b.length();
            return;
        case TValueRange::Contains:
            return;
        case TValueRange::StartsInside:
            // b ends inside a and every earlier range ends before b starts, so only a's start
            // moves.
            m_length += a.from() - b.from();
            a = TValueRange(b.from(), a.to());
            return;
        case TValueRange::EndsInside:
            m_length += b.to() - a.to();
            a = TValueRange(a.from(), b.to());
            // The extended end may now reach later ranges, which absorbAfter merges into this one.
            absorbAfter(i);
            return;
        default:  // Inside
            m_length -= a.length();
            m_length += b.length();
            a = b;
            absorbAfter(i);
            return;
        }
    }
}

// e.g. (0, 10) followed by (6, 8) and (9, 12): (6, 8) is contained and removed; (9, 12) ends past
// 10, so it is merged into (0, 12) and the walk stops. The first range that a does not reach also
// stops it.
void TValueRangeList::absorbAfter(int index)
{
    int i = index + 1;
    while (i < m_ranges.size()) {
        TValueRange& a = m_ranges[index];
        const TValueRange r = m_ranges[i];
        const int code = a.relation(r);
        if (code == TValueRange::Contains) {
            m_length -= r.length();
            m_ranges.remove(i);
        } else if (code == TValueRange::EndsInside) {
            // Net change is the extension minus r's whole length, so the part that r and a share
            // is not counted twice.
            m_length += r.to() - a.to();
            a = TValueRange(a.from(), r.to());
            m_length -= r.length();
            m_ranges.remove(i);
            return;
        } else if (code == TValueRange::Before) {
            return;
        } else {
            // Any other relation is stepped over, so each range is visited at most once and the
            // walk ends.
            ++i;
        }
    }
}

void TValueRangeList::remove(const TValueRange& b)
{
    // e.g. removing (3, 5) from [(0, 10)] is the Contains case: the range splits into (0, 3) and
    // (5, 10), and the length drops by 2.
    int i = 0;
    while (i < m_ranges.size()) {
        TValueRange& a = m_ranges[i];
        switch (a.relation(b)) {
        case TValueRange::Before:
            ++i;
            continue;
        case TValueRange::After:
            return;
        case TValueRange::StartsInside:
            // b ends inside a, so no later range can meet b.
            m_length -= b.to() - a.from();
            a = TValueRange(b.to(), a.to());
            return;
        case TValueRange::EndsInside:
            m_length -= a.to() - b.from();
            a = TValueRange(a.from(), b.from());
            // a keeps its start; b may still cut the ranges after it, so the walk goes on.
            ++i;
            continue;
        case TValueRange::Inside:
            m_length -= a.length();
            m_ranges.remove(i);
            // i stays put: the next range has moved into place i.
            continue;
        default: {  // Contains: split
            const double end = a.to();
            a = TValueRange(a.from(), b.from());
            m_ranges.insert(i + 1, TValueRange(b.to(), end));
            m_length -= b.to() - b.from();
            return;
        }
        }
    }
}

void TValueRangeList::limitTo(double a, double b)
{
    // The gaps are taken before set() replaces the ranges. Removing each gap from the new span
    // cuts it back out, and a gap lying outside (a, b) cuts nothing.
    const TValueRangeList gaps = innerGaps();
    set(TValueRange(a, b));
    for (const TValueRange& g : gaps.m_ranges)
        remove(g);
}

TValueRangeList TValueRangeList::innerGaps() const
{
    TValueRangeList gaps;
    // n ranges give n - 1 gaps; the range constructor orders each gap's ends.
    for (int i = 0; i + 1 < m_ranges.size(); ++i)
        gaps.append(TValueRange(m_ranges[i].to(), m_ranges[i + 1].from()));
    return gaps;
}

TValueRangeList TValueRangeList::complement(double a, double b) const
{
    TValueRangeList gaps;
    if (m_ranges.isEmpty()) {
        gaps.append(TValueRange(a, b));
        return gaps;
    }
    if (a < m_ranges.first().from())
        gaps.append(TValueRange(a, m_ranges.first().from()));
    for (int i = 1; i < m_ranges.size(); ++i)
        gaps.append(TValueRange(m_ranges[i - 1].to(), m_ranges[i].from()));
    if (b > m_ranges.last().to())
        gaps.append(TValueRange(m_ranges.last().to(), b));
    return gaps;
}

TValueRangeList TValueRangeList::intersected(double a, double b) const
{
    const TValueRange window(a, b);
    TValueRangeList out;
    for (const TValueRange& r : m_ranges) {
        const TValueRange overlap = r.intersected(window);
        // A range that only touches the window, or is itself the default range, gives the default
        // range and is dropped.
        if (!overlap.isNull())
            out.append(overlap);
    }
    return out;
}

double TValueRangeList::snapOutOfGap(double v, int mode) const
{
    for (int i = 0; i + 1 < m_ranges.size(); ++i) {
        const TValueRange& p = m_ranges[i];
        const TValueRange& n = m_ranges[i + 1];
        // The comparisons are strict, so a value on an edge stays; e.g. with ranges (0, 2) and (5,
        // 9), v = 3 gives 2 with mode 0 and 5 otherwise.
        if (p.to() < v && v < n.from())
            return mode == 0 ? p.to() : n.from();
    }
    return v;
}

void TValueRangeList::write(TDataStream& s) const
{
    // The header block is written empty; read skips it whatever it holds.
    s.beginBlock();
    s.endBlock();
    s.beginBlock();
    s << m_length << static_cast<qint32>(m_ranges.size());
    for (const TValueRange& r : m_ranges)
        s << r;
    s.endBlock();
}

bool TValueRangeList::read(TDataStream& s)
{
    if (!s.ok())
        return false;
    s.skipBlock();
    // The main block's size is read past without being checked against the data.
    s.readBlockSize();
    double length = 0;
    qint32 n = 0;
    s >> length >> n;
    // A failure here leaves the list as it was.
    if (!s.ok())
        return false;
    // The stored length is kept as given, not recomputed from the ranges.
    m_length = length;
    m_ranges.clear();
    // The count is only an upper bound: ranges are read while the data
    // lasts, and none is reserved for.
    for (qint32 i = 0; i < n; ++i) {
        double a = 0, b = 0;
        s >> a >> b;
        if (!s.ok())
            return false;
        m_ranges.append(TValueRange(a, b));
        if (s.remaining() == 0)
            break;
    }
    return true;
}
