// T1DMassPlotter: traces, baseline and title.
#include "t1dmassplotter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "massutils.h"
#include "t1dmassplot.h"
#include "ttracecolumns.h"

namespace {

// True only when both coordinates are finite.
bool finite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}

// The range's ends count as inside.
bool outside(const TValueRange& r, double v)
{
    return v < r.from() || v > r.to();
}

// The line pieces of one trace. Kept per thread between paints: a large
// trace's pieces need megabytes, and fresh pages for every repaint would
// cost as much as computing them.
QVector<QLineF>& traceLines()
{
    // thread_local gives each painting thread its own buffer, so concurrent paints don't share it.
    static thread_local QVector<QLineF> lines;
    lines.clear();  // keeps the capacity
    return lines;
}

// Lines reserved for one trace at most: an estimate, not a limit.
constexpr int kMaxReservedLines = 1 << 21;

// The lines a trace of n points gives at most with `perColumn` lines a
// column of every cell: the list is sized once, not grown line by line.
double expectedLines(const TTraceColumns& columns, const TSegmentLayout& x, const TSegmentLayout& y, int n,
                     double perColumn)
{
    // Example: if columns.across gives 100 and 50 columns for two horizontal segments, with n =
    // 1000 and perColumn = 4, the sum is min(1000, 400) + min(1000, 200) = 600.
    double lines = 0;
    for (int i = 0; i < x.count(); ++i)
        lines += std::min(double(n), perColumn * columns.across(x.pixels.at(i).to() - x.pixels.at(i).from()));
    // Every vertical segment repeats the horizontal cells, so the sum is multiplied by their
    // count.
    return lines * y.count();
}

void reserveLines(QVector<QLineF>& lines, double expected)
{
    if (expected > 0)  // not for NaN
        lines.reserve(int(std::min(expected, double(kMaxReservedLines))));
}

// Points a data array pair can give: the common prefix of both (none
// without data).
int commonCount(const TValueArray& x, const TValueArray& y)
{
    if (x.isEmpty() || y.isEmpty())
        return 0;
    return std::min(x.count, y.count);
}

}  // namespace

const QUuid& T1DMassPlotter::massTypeId()
{
    // A function-local static, created on first use and returned by reference for the program's
    // lifetime.
    static const QUuid id("{bbfdc628-b1be-46da-883a-5ea2ec1fd955}");
    return id;
}

// Keeps the addresses of the plot's line and title properties, not copies, so each paint reads
// their current values.
T1DMassPlotter::T1DMassPlotter(const T1DMassPlot& plot)
    : TBasePlotter(plot), m_lineProperties(&plot.lineProperties()), m_titleProperties(&plot.titleProperties())
{
}

// title may be null, because the title methods check it. lineProperties is used without a check.
T1DMassPlotter::T1DMassPlotter(const QRectF& deviceRect, const TPlotAxis* axis1, const TPlotAxis* axis2,
                               const TValueRangeList* segments1, const TValueRangeList* segments2,
                               const T1DPlotProperties* lineProperties, const TMSTitleProperties* title)
    : TBasePlotter(deviceRect, axis1, axis2, segments1, segments2, lineProperties),
      m_lineProperties(lineProperties),
      m_titleProperties(title)
{
}

double T1DMassPlotter::titleBandHeight() const
{
    // The band is the title font's line height plus 6 pixels.
    return QFontMetricsF(pixelSizedFont(m_titleProperties->font)).height() + 6.0;
}

double T1DMassPlotter::topReserve() const
{
    // Nothing is reserved when the title is missing or hidden.
    return m_titleProperties && m_titleProperties->visible ? titleBandHeight() : 0.0;
}

QRectF T1DMassPlotter::titleRect() const
{
    QRectF r = plotArea();
    // When the title is visible, the band ends at the plot area's top edge.
    r.setTop(r.top() - topReserve());
    r.setHeight(m_titleProperties ? titleBandHeight() : 0.0);
    return r;
}

void T1DMassPlotter::drawTitle(QPainter* painter, const QString& text) const
{
    if (!m_titleProperties || !m_titleProperties->visible)
        return;
    // The axes pen keeps its width and style but takes the title's colour.
    QPen pen = m_lineProperties->axesPen();
    pen.setColor(m_titleProperties->color);
    painter->save();
    painter->setFont(pixelSizedFont(m_titleProperties->font));
    painter->setPen(pen);
    painter->drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

void T1DMassPlotter::setToleranceBand(double value, bool absolute)
{
    m_toleranceValue = value;
    // Absolute widths are in x units. Relative ones are parts per million: 10 ppm at x = 500 gives
    // 0.005.
    m_toleranceMode = absolute ? AbsoluteTolerance : RelativeTolerance;
}

T1DPlotProperties T1DMassPlotter::propertiesWithPen(const QPen& pen) const
{
    T1DPlotProperties p(*m_lineProperties);
    p.setTracePen(pen);
    return p;
}

bool T1DMassPlotter::layouts(TSegmentLayout& x, TSegmentLayout& y) const
{
    x = segmentLayout(*horizontalAxis(), *horizontalSegments());
    y = segmentLayout(*verticalAxis(), *verticalSegments());
    // Either layout being empty makes every draw method return without painting.
    return !x.isEmpty() && !y.isEmpty();
}

QRectF T1DMassPlotter::cellRect(const TSegmentLayout& x, int i, const TSegmentLayout& y, int j)
{
    const TValueRange& dx = x.pixels.at(i);
    const TValueRange& dy = y.pixels.at(j);
    return QRectF(dx.from(), dy.from(), dx.to() - dx.from(), dy.to() - dy.from());
}

void T1DMassPlotter::drawProfile(QPainter* painter, const TValueArray& x, const TValueArray& y,
                                 QVector<QRectF>* covered) const
{
    // n is the common prefix of x and y.
    const int n = commonCount(x, y);
    TSegmentLayout lx, ly;
    if (n <= 0 || !layouts(lx, ly))
        return;
    const int style = m_lineProperties->lineStyle();
    painter->save();
    painter->setPen(m_lineProperties->tracePen());
    const TTraceColumns columns(painter, m_reduceToColumns);
    QVector<QLineF>& lines = traceLines();
    // Only the Line style collects lines for one batch at the end. Markers are drawn at once.
    if (style == T1DPlotProperties::Line)
        reserveLines(lines, expectedLines(columns, lx, ly, n, 4));  // four points a column
    // Each pair of a horizontal and a vertical segment is a separate cell, with its own pixel
    // maps.
    for (int i = 0; i < lx.count(); ++i) {
        const TValueRange& vx = lx.values.at(i);
        for (int j = 0; j < ly.count(); ++j) {
            const TValueRange& vy = ly.values.at(j);
            const QRectF cell = cellRect(lx, i, ly, j);
            const TSegmentLayout::PixelMap toX(lx, i), toY(ly, j);
            auto point = [&](int k) { return QPointF(toX(x.at(k)), toY(y.at(k))); };
            if (style == T1DPlotProperties::Line) {
                int k = 0;
                // Scans for the first point whose x lies in this horizontal segment.
                while (k < n && !vx.holds(x.at(k)))
                    ++k;
                if (k == n)
                    continue;
                // The polyline enters the cell from the point before and
                // leaves it to the first point beyond.
                if (k > 0)
                    --k;
                TPolylineColumns polyline(lines, cell);
                for (int m = k; m < n; ++m) {
                    const double xm = x.at(m);
                    const QPointF p = point(m);
                    // A value that is not finite, or that has no place on
                    // the axis, is a gap: no piece to it or from it.
                    if (finite(xm, y.at(m)) && finite(p.x(), p.y()))
                        polyline.add(columns.column(p.x()), p);
                    else
                        polyline.gap();
                    // Stops after adding the first point past the segment. m > k keeps the entry
                    // point, which lies outside too, from ending it. Example: segment 10 to 20 and
                    // x = 5, 8, 12, 18, 25, 30: the scan finds 12, steps back to 8, then adds 8,
                    // 12, 18 and 25 and stops.
                    if (m > k && outside(vx, xm))
                        break;
                }
                polyline.finish();
            } else {
                for (int k = 0; k < n; ++k) {
                    const double xk = x.at(k), yk = y.at(k);
                    // Points beyond the segment's end stop the marker loop.
                    if (xk > vx.to())
                        break;
                    if (!vx.holds(xk) || !vy.holds(yk))
                        continue;
                    const QPointF p = point(k);
                    if (!finite(p.x(), p.y()))
                        continue;
                    // Markers are centred on whole pixels and are 12 pixels across.
                    const double px = std::round(p.x()), py = std::round(p.y());
                    if (style == T1DPlotProperties::Crosses) {
                        const QLineF cross[2] = {QLineF(px - 6, py + 6, px + 6, py - 6),
                                                 QLineF(px - 6, py - 6, px + 6, py + 6)};
                        painter->drawLines(cross, 2);
                    } else {
                        painter->drawEllipse(QRectF(px - 6, py - 6, 12, 12));
                    }
                }
            }
        }
    }
    // All cells' lines go out in one call.
    if (!lines.isEmpty())
        painter->drawLines(lines);
    if (covered)
        *covered = traceColumns(lines, painter->pen().widthF() / 2);
    // The buffer is emptied but keeps its capacity for the next paint.
    lines.clear();
    painter->restore();
}

void T1DMassPlotter::drawCentroids(QPainter* painter, const TValueArray& x, const TValueArray& y,
                                   QVector<QRectF>* covered) const
{
    const int n = commonCount(x, y);
    TSegmentLayout lx, ly;
    if (n <= 0 || !layouts(lx, ly))
        return;
    painter->save();
    painter->setPen(m_lineProperties->tracePen());
    const TTraceColumns columns(painter, m_reduceToColumns);
    QVector<QLineF>& lines = traceLines();
    // Up to two sticks a column, and a bar for every point.
    reserveLines(lines, expectedLines(columns, lx, ly, n, 2) +
                            (m_toleranceMode != NoTolerance ? double(n) * lx.count() * ly.count() : 0.0));
    for (int i = 0; i < lx.count(); ++i) {
        const TValueRange& vx = lx.values.at(i);
        for (int j = 0; j < ly.count(); ++j) {
            const QRectF cell = cellRect(lx, i, ly, j);
            const TSegmentLayout::PixelMap toX(lx, i), toY(ly, j);
            // Sticks rise from the pixel of intensity 0.
            double base = toY(0.0);
            // Intensity 0 has no place on a logarithmic axis: the stick
            // starts at the cell's low end.
            if (!std::isfinite(base))
                base = toY(ly.values.at(j).from());
            TStickColumns sticks(lines, cell, base);
            for (int k = 0; k < n; ++k) {
                const double xk = x.at(k), yk = y.at(k);
                if (!vx.holds(xk) || !std::isfinite(yk))
                    continue;
                const double px = toX(xk);
                const double py = toY(yk);
                if (!finite(px, py))
                    continue;  // no place on the axis: nothing would be drawn
                if (m_toleranceMode == NoTolerance) {
                    sticks.add(columns.column(px), px, py);
                    continue;
                }
                // A relative width scales with x, so bars widen with mass.
                const double w = m_toleranceMode == AbsoluteTolerance ? m_toleranceValue
                                                                      : xk * 1e-6 * m_toleranceValue;
                double left = toX(xk - w);
                double right = toX(xk + w);
                // The negated test also catches a NaN width. Bars narrower than 9 pixels become 9
                // pixels centred on the stick.
                if (!(std::fabs(right - left) >= 9.0)) {
                    left = px - 4.5;
                    right = px + 4.5;
                }
                const QLineF bar(left, py, right, py);
                sticks.add(columns.column(px), px, py, &bar);
            }
            sticks.finish();
        }
    }
    if (!lines.isEmpty())
        painter->drawLines(lines);
    if (covered)
        *covered = traceColumns(lines, painter->pen().widthF() / 2);
    lines.clear();
    painter->restore();
}

// Returns one rectangle per pixel column that the lines cross, spanning the lines' lowest to
// highest y in that column and widened by the pen.
QVector<QRectF> T1DMassPlotter::traceColumns(const QVector<QLineF>& lines, double halfPen)
{
    QVector<QRectF> columns;
    if (lines.isEmpty())
        return columns;
    // The lines are clipped to the plot area, so the columns span its
    // width: a top and a bottom per column, filled line by line.
    double left = std::numeric_limits<double>::infinity(), right = -left;
    for (const QLineF& l : lines) {
        left = std::min({left, l.x1(), l.x2()});
        right = std::max({right, l.x1(), l.x2()});
    }
    // Spans wider than a million pixels give no columns, since the arrays are sized by the span.
    if (!std::isfinite(left) || !std::isfinite(right) || right - left > 1e6)
        return columns;
    const double first = std::floor(left);
    // Example: left 10.3 and right 12.7 give first = 10 and count = 3.
    const int count = static_cast<int>(std::floor(right) - first) + 1;
    std::vector<double> top(size_t(count), std::numeric_limits<double>::infinity());
    std::vector<double> bottom(size_t(count), -std::numeric_limits<double>::infinity());
    for (const QLineF& l : lines) {
        QPointF a = l.p1(), b = l.p2();
        // Ordering the ends by x lets each line walk its columns from left to right.
        if (a.x() > b.x())
            std::swap(a, b);
        if (!std::isfinite(a.y()) || !std::isfinite(b.y()))
            continue;
        const double dx = b.x() - a.x();
        auto yAt = [&](double x) { return dx > 0 ? a.y() + (b.y() - a.y()) * (x - a.x()) / dx : a.y(); };
        const int from = static_cast<int>(std::floor(a.x()) - first);
        const int to = static_cast<int>(std::floor(b.x()) - first);
        for (int c = from; c <= to; ++c) {
            // The line within the column: its ends there.
            const double x0 = std::max(a.x(), first + c), x1 = std::min(b.x(), first + c + 1);
            // A vertical line covers both of its ends in its single column.
            const double y0 = dx > 0 ? yAt(x0) : std::min(a.y(), b.y());
            const double y1 = dx > 0 ? yAt(x1) : std::max(a.y(), b.y());
            top[size_t(c)] = std::min({top[size_t(c)], y0, y1});
            bottom[size_t(c)] = std::max({bottom[size_t(c)], y0, y1});
        }
    }
    // Rectangles grow by at least half a pixel.
    const double grow = std::max(0.5, halfPen);
    for (int c = 0; c < count; ++c) {
        // Columns no line touched still have top = +inf and bottom = -inf, so they are dropped.
        if (top[size_t(c)] <= bottom[size_t(c)])
            columns.append(QRectF(QPointF(first + c - grow, top[size_t(c)] - grow),
                                  QPointF(first + c + 1 + grow, bottom[size_t(c)] + grow)));
    }
    return columns;
}

void T1DMassPlotter::drawBaseline(QPainter* painter) const
{
    TSegmentLayout lx, ly;
    if (!layouts(lx, ly))
        return;
    QVector<QLineF> lines;
    for (int i = 0; i < lx.count(); ++i) {
        const TValueRange& dx = lx.pixels.at(i);
        for (int j = 0; j < ly.count(); ++j) {
            // y0 is the pixel of intensity 0 in vertical segment j.
            const double y0 = ly.toPixel(j, 0.0);
            // The first vertical segment that doesn't hold 0 ends the search for this horizontal
            // segment, so later ones are not tried.
            if (!ly.pixels.at(j).holds(y0))
                break;
            lines.append(QLineF(dx.from(), y0, dx.to(), y0));
        }
    }
    if (lines.isEmpty())
        return;
    painter->save();
    // The baseline is drawn with the grid pen, not the trace pen.
    painter->setPen(m_lineProperties->gridPen());
    painter->drawLines(lines);
    painter->restore();
}
