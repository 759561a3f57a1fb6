// TTraceColumns: a trace drawn at the cost of the device's pixels rather
// than of its points. A spectrum of a million points puts about a
// thousand sticks, or polyline pieces, into every pixel column; what the
// device shows of them is, per column, how far they reach. The trace
// painter hands its points to one of the two reducers below, which keep
// per column only the points that shape the picture and clip what they
// keep to the cell as the painter would.
//
// A column is a 1/kSubColumns of a device pixel across the trace's x
// direction, through the painter's device transform (any scale,
// translation, rotation or shear; a projective transform, or none that
// maps the plot's x apart, reduces nothing). Sticks and pieces within one
// column lie within a sub-pixel of each other, so the reduced picture
// differs from the full one only in the coverage of antialiased edge
// pixels: the full one blends those again for every point drawn over them.
//
// Without reduction every point is a column of its own: the reducers then
// hand out exactly the lines of the plain rule, in its order.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <cmath>
#include <limits>

class QPainter;

class TTraceColumns {
public:
    // Columns per device pixel: a quarter pixel keeps the sub-pixel place
    // of what is drawn while a pixel column of sticks costs four.
    static constexpr double kSubColumns = 4.0;

    // The columns of the painter's device; none when `reduce` is false.
    TTraceColumns(const QPainter* painter, bool reduce);

    bool reduces() const { return m_reduces; }
    // The column of plotter x; NaN (equal to no other) without reduction.
    // A trace's points come along its columns, some dozens to each: the
    // last column is asked first, which is floor's value where it holds.
    double column(double x) const
    {
        if (!m_reduces)
            return std::numeric_limits<double>::quiet_NaN();
        const double c = x * m_scale + m_offset;
        if (!(c >= m_last && c < m_last + 1))
            m_last = std::floor(c);
        return m_last;
    }
    // The columns a plotter width spans at most (for sizing line lists);
    // infinite without reduction.
    double across(double width) const;

private:
    bool m_reduces = false;
    double m_scale = 0;   // columns per plotter unit of x (signed)
    double m_offset = 0;  // column coordinate of plotter x = 0
    mutable double m_last = std::numeric_limits<double>::quiet_NaN();  // the last column
};

// The sticks of one cell, all from `base` (the device y of intensity 0):
// per column the one reaching furthest up and the one furthest down from
// the base (one of zero length when there is neither), each with its own
// x, followed by the bars of every point of the column.
class TStickColumns {
public:
    TStickColumns(QVector<QLineF>& lines, const QRectF& cell, double base) : m_lines(lines), m_cell(cell), m_base(base)
    {
    }
    // A stick from the base to (px, py); `bar`, when given, is drawn after
    // it (it is not reduced). Inline: a spectrum hands over every point.
    void add(double column, double px, double py, const QLineF* bar = nullptr)
    {
        if (!(column == m_column))
            flush();
        m_column = column;
        const int order = m_order++;
        if (py < m_base) {
            if (!m_up.set || py < m_up.y)
                m_up = {true, order, px, py};
        } else if (py > m_base) {
            if (!m_down.set || py > m_down.y)
                m_down = {true, order, px, py};
        } else if (!m_flat.set) {
            m_flat = {true, order, px, py};  // of zero length, or a base that is not a number
        }
        if (bar)
            m_bars.append(*bar);
    }
    // Draws the last column.
    void finish();

private:
    struct Stick {
        bool set = false;
        int order = 0;
        double x = 0, y = 0;
    };
    void flush();

    QVector<QLineF>& m_lines;
    const QRectF m_cell;
    const double m_base;
    double m_column = std::numeric_limits<double>::quiet_NaN();
    int m_order = 0;
    Stick m_up, m_down, m_flat;
    QVector<QLineF> m_bars;  // of the current column, clipped when drawn
};

// The polyline of one cell: per column its first and last point and the
// highest and lowest between them, in their order, so that it crosses the
// column as far up and down as the full polyline and leaves it where that
// does; the pieces between columns are those of the full polyline.
class TPolylineColumns {
public:
    TPolylineColumns(QVector<QLineF>& lines, const QRectF& cell) : m_lines(lines), m_cell(cell) {}
    // The next point of the polyline.
    void add(double column, const QPointF& p);
    // A point that is not drawn: no piece leads to it or from it.
    void gap();
    void finish() { gap(); }

private:
    struct Vertex {
        int order = 0;
        QPointF p;
    };
    void flush();
    void to(const QPointF& p);

    QVector<QLineF>& m_lines;
    const QRectF m_cell;
    bool m_open = false;  // a column is being collected
    double m_column = 0;
    int m_order = 0;
    Vertex m_first, m_low, m_high, m_last;
    bool m_hasPrevious = false;  // the polyline goes on from m_previous
    QPointF m_previous;
};
