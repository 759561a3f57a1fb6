// TTraceColumns, TStickColumns, TPolylineColumns: a trace reduced to the
// device's columns.
#include "ttracecolumns.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

#include "tbaseplotter.h"

TTraceColumns::TTraceColumns(const QPainter* painter, bool reduce)
{
    if (!reduce || !painter)
        return;
    const QTransform& t = painter->deviceTransform();
    if (t.type() == QTransform::TxProject)
        return;
    // Device points map as (x, y) -> (m11 x + m21 y + dx, m12 x + m22 y +
    // dy): a stick (x fixed) runs along (m21, m22). The distance across
    // that direction is linear in x alone: that is the column coordinate.
    const double along = std::hypot(t.m21(), t.m22());
    const double det = t.m11() * t.m22() - t.m12() * t.m21();
    const double scale = det / along * kSubColumns;
    const double offset = (t.m22() * t.dx() - t.m21() * t.dy()) / along * kSubColumns;
    if (!std::isfinite(scale) || !std::isfinite(offset) || scale == 0)
        return;
    m_reduces = true;
    m_scale = scale;
    m_offset = offset;
}

double TTraceColumns::across(double width) const
{
    if (!m_reduces)
        return std::numeric_limits<double>::infinity();
    return std::fabs(width * m_scale) + 2;
}

void TStickColumns::finish()
{
    flush();
    m_column = std::numeric_limits<double>::quiet_NaN();
}

void TStickColumns::flush()
{
    // A stick that reaches further from the same base covers a shorter
    // one; one of zero length only shows where no other stick stands.
    if (m_up.set || m_down.set)
        m_flat.set = false;
    Stick* kept[3] = {&m_up, &m_down, &m_flat};
    std::sort(std::begin(kept), std::end(kept), [](const Stick* a, const Stick* b) { return a->order < b->order; });
    for (Stick* s : kept) {
        if (s->set)
            clipLineToRect(m_lines, QPointF(s->x, m_base), QPointF(s->x, s->y), m_cell, true);
        s->set = false;
    }
    for (const QLineF& bar : m_bars)
        clipLineToRect(m_lines, bar.p1(), bar.p2(), m_cell, true);
    m_bars.clear();
}

void TPolylineColumns::add(double column, const QPointF& p)
{
    const Vertex v{m_order++, p};
    if (m_open && column == m_column) {
        if (p.y() < m_low.p.y())
            m_low = v;
        if (p.y() > m_high.p.y())
            m_high = v;
        m_last = v;
        return;
    }
    flush();
    m_open = true;
    m_column = column;
    m_first = m_low = m_high = m_last = v;
}

void TPolylineColumns::gap()
{
    flush();
    m_hasPrevious = false;
}

void TPolylineColumns::flush()
{
    if (!m_open)
        return;
    m_open = false;
    Vertex kept[4] = {m_first, m_low, m_high, m_last};
    std::sort(std::begin(kept), std::end(kept), [](const Vertex& a, const Vertex& b) { return a.order < b.order; });
    for (int k = 0; k < 4; ++k) {
        if (k == 0 || kept[k].order != kept[k - 1].order)
            to(kept[k].p);
    }
}

void TPolylineColumns::to(const QPointF& p)
{
    if (m_hasPrevious)
        clipLineToRect(m_lines, m_previous, p, m_cell, true);
    m_previous = p;
    m_hasPrevious = true;
}
