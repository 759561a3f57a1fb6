// TBasePlotter: construction, segment layout, conversions, plot area,
// axis bands, hit test, background and frame.
#include "tbaseplotter.h"

#include <QFontMetricsF>
#include <QPainter>

#include "massutils.h"
#include "tbaseplot.h"
#include "tplotproperties.h"

namespace {

// QRectF::contains, for rectangles that have an extent: a rectangle of
// negative or non-finite size contains nothing.
bool inRect(const QRectF& r, const QPointF& p)
{
    // A point with a NaN or infinite coordinate is outside as well, and is rejected before
    // contains sees it.
    return TBasePlotter::isDrawable(r) && std::isfinite(p.x()) && std::isfinite(p.y()) && r.contains(p);
}

bool increasingAxis(const TPlotAxis& a)
{
    // Any nonzero horizontal counts as horizontal, but only reversed == 1 counts as reversed.
    // Device y grows downward, so an unreversed vertical axis runs against its values.
    const bool horizontal = a.horizontal != 0;
    const bool reversed = a.reversed == 1;
    return (horizontal && !reversed) || (!horizontal && reversed);
}

}  // namespace

// ---- TSegmentLayout ----

double TSegmentLayout::toValue(int i, double c) const
{
    // Inverse of toPixel for segment i. Example, linear and increasing: values 0..100 over pixels
    // 50..250 give q = 200, and c = 100 gives t = 50 and a value of 25 (75 on a decreasing axis).
    // Example, logarithmic: values 1..1000 over q = 300 with t = 100 give f = 10^(3 / 300 * 100) =
    // 10, so a value of 10.
    const TValueRange& a = values.at(i);
    const TValueRange& s = pixels.at(i);
    const double q = s.to() - s.from();
    // A device range of no width cannot be inverted, so every coordinate answers the middle of the
    // value range.
    if (q == 0)
        return (a.to() - a.from()) * 0.5 + a.from();
    const double t = c - s.from();
    if (logScale) {
        const double f = std::pow(10.0, std::log10(a.to() / a.from()) / q * t);
        return increasing ? a.from() * f : a.to() / f;
    }
    return increasing ? a.from() + (a.to() - a.from()) / q * t : a.to() - (a.to() - a.from()) / q * t;
}

// ---- TBasePlotter ----

TBasePlotter::TBasePlotter(const TBasePlot& plot)
    : m_axis1(&plot.axis1()),
      m_axis2(&plot.axis2()),
      m_segments1(&plot.segments1()),
      m_segments2(&plot.segments2()),
      m_properties(&plot.properties())
{
}

TBasePlotter::TBasePlotter(const QRectF& deviceRect, const TPlotAxis* axis1, const TPlotAxis* axis2,
                           const TValueRangeList* segments1, const TValueRangeList* segments2,
                           const TBasePlotProperties* properties)
    : m_deviceRect(deviceRect),
      m_axis1(axis1),
      m_axis2(axis2),
      m_segments1(segments1),
      m_segments2(segments2),
      m_properties(properties)
{
}

// The base hook returns the coordinate unchanged; axisLinePosition passes its result through it.
double TBasePlotter::mapCoordinate(const TPlotAxis&, double coordinate) const
{
    return coordinate;
}

void TBasePlotter::preparePainter(QPainter*) const {}

void TBasePlotter::preparePoint(const QPointF&) const {}

void TBasePlotter::drawAxisMark(QPainter* painter, const QPointF& point, const QRectF& rect, int orientation) const
{
    // The mark starts one margin past the far edge of rect, below it or to its right.
    const double m = m_properties->margin();
    if (orientation == 1) {
        const double y = rect.y() + rect.height() + m;
        painter->drawLine(QLineF(point.x(), y, point.x(), y + 18.0));
    } else {
        const double x = rect.x() + rect.width() + m;
        painter->drawLine(QLineF(x, point.y(), x + 18.0, point.y()));
    }
}

TValueRangeList TBasePlotter::pixelSegments(const TValueRangeList& visible, const TValueRange& extent,
                                            const TPlotAxis& axis) const
{
    TValueRangeList out;
    const int n = visible.count();
    if (n == 0)
        return out;
    const bool log = axis.isLogScale();
    // Room left for the segments after one breakGap between each pair of neighbours. segmentLayout
    // refuses a negative result before calling here. Example: extent 0..420, gap 10 and visible
    // [0,100],[200,300] give drawable 410, sum 200 and scale 2.05, hence pixel ranges 0..205 and
    // 215..420.
    const double drawable = (extent.to() - extent.from()) - m_properties->breakGap() * (n - 1);
    const double sum = log ? visible.logLength() : visible.length();
    // Segments of no visible length map to their middle instead of
    // dividing by zero.
    const double scale = sum == 0 ? 0.0 : drawable / sum;
    const bool up = increasingAxis(axis);
    // A decreasing axis is walked from the far end of the extent toward its start, so the first
    // visible segment still comes first in the list.
    double start = up ? extent.from() : extent.to();
    for (int i = 0; i < n; ++i) {
        const TValueRange& v = visible.at(i);
        // On a log axis a segment's share is its number of decades, not its value width.
        const double span = (log ? std::log10(v.to() / v.from()) : v.to() - v.from()) * scale;
        const double end = up ? start + span : start - span;
        out.append(TValueRange(start, end));
        start = up ? end + m_properties->breakGap() : end - m_properties->breakGap();
    }
    return out;
}

TSegmentLayout TBasePlotter::segmentLayout(const TPlotAxis& axis, const TValueRangeList& segments) const
{
    // With no area given, the layout is built over area(), that is mapRect(plotArea()).
    return segmentLayout(axis, segments, area());
}

TSegmentLayout TBasePlotter::segmentLayout(const TPlotAxis& axis, const TValueRangeList& segments,
                                           const QRectF& area) const
{
    TSegmentLayout layout;
    layout.increasing = increasingAxis(axis);
    layout.logScale = axis.isLogScale();
    // Each early return hands back a layout with no segments; the conversions then find no segment
    // and report false.
    if (!isDrawable(area))
        return layout;
    const TValueRange extent = axis.horizontal ? TValueRange(area.x(), area.x() + area.width())
                                               : TValueRange(area.y(), area.y() + area.height());
    // Only the parts of the segments inside the axis' visible range are laid out.
    const TValueRangeList visible = segments.intersected(axis.visibleFrom, axis.visibleTo);
    const int n = visible.count();
    if (n == 0)
        return layout;
    for (int i = 0; i < n; ++i) {
        const TValueRange& v = visible.at(i);
        if (!std::isfinite(v.from()) || !std::isfinite(v.to()))
            return layout;
        // A logarithmic axis has no place for values of 0 or below.
        if (layout.logScale && !(v.from() > 0))
            return layout;
    }
    // A visible length beyond the doubles (the whole real line) has no
    // scale either.
    if (!std::isfinite(layout.logScale ? visible.logLength() : visible.length()))
        return layout;
    const double gap = m_properties->breakGap();
    // The negated comparison also rejects a NaN drawable length.
    if (!std::isfinite(gap) || !((extent.to() - extent.from()) - gap * (n - 1) >= 0))
        return layout;
    TValueRangeList pixels = pixelSegments(visible, extent, axis);
    for (int i = 0; i < pixels.count(); ++i) {
        if (!std::isfinite(pixels.at(i).from()) || !std::isfinite(pixels.at(i).to()))
            return layout;
    }
    layout.values = visible;
    layout.pixels = pixels;
    return layout;
}

bool TBasePlotter::convert(double& v, const TPlotAxis& axis, const TValueRangeList& segments, bool toPixel) const
{
    // The layout is rebuilt on every conversion, which lays out the plot area each time. That is
    // why label depths are cached.
    const TSegmentLayout l = segmentLayout(axis, segments);
    // The first segment holding the value wins, so a value on a bound shared by two segments goes
    // to the earlier one. A value in a cut gap, or a coordinate in a break gap, finds no segment.
    const int i = toPixel ? l.segmentOfValue(v) : l.segmentOfPixel(v);
    if (i < 0)
        return false;
    const double r = toPixel ? l.toPixel(i, v) : l.toValue(i, v);
    if (!std::isfinite(r))
        return false;
    v = r;
    return true;
}

bool TBasePlotter::valueToPixel(double& value, const TPlotAxis& axis, const TValueRangeList& segments) const
{
    return convert(value, axis, segments, true);
}

bool TBasePlotter::pixelToValue(double& coordinate, const TPlotAxis& axis, const TValueRangeList& segments) const
{
    return convert(coordinate, axis, segments, false);
}

bool TBasePlotter::axisValueToPixel(double& value, int axis) const
{
    // Any axis number other than 1 selects axis 2.
    return axis == 1 ? convert(value, *m_axis1, *m_segments1, true) : convert(value, *m_axis2, *m_segments2, true);
}

bool TBasePlotter::pixelToAxisValue(double& coordinate, int axis) const
{
    return axis == 1 ? convert(coordinate, *m_axis1, *m_segments1, false)
                     : convert(coordinate, *m_axis2, *m_segments2, false);
}

bool TBasePlotter::convertPoint(QPointF& point, bool toPixel) const
{
    double x = point.x(), y = point.y();
    // Both coordinates are always tried, so on false the one that converted has still changed
    // while the other keeps its old value.
    const bool okX = convert(x, *m_axis1, *m_segments1, toPixel);
    const bool okY = convert(y, *m_axis2, *m_segments2, toPixel);
    point = QPointF(x, y);
    return okX && okY;
}

bool TBasePlotter::valuesToPoint(QPointF& point) const
{
    return convertPoint(point, true);
}

bool TBasePlotter::pointToValues(QPointF& point) const
{
    return convertPoint(point, false);
}

QRectF TBasePlotter::areaWithoutVerticalBands() const
{
    QRectF r = m_fixedPlotArea;
    // A fixed plot area of zero width and height means automatic layout inside the device
    // rectangle, less the outer inset.
    if (m_fixedPlotArea.width() == 0 && m_fixedPlotArea.height() == 0) {
        const double inset = m_properties->outerInset();
        r = m_deviceRect.adjusted(inset, inset, -inset, -inset);
        if (m_axis1->visible) {
            // Measured without its labels: only a vertical axis 2 measures
            // them, over this area's height.
            const double t = thickness(*m_axis1, false);
            const double margin = m_properties->margin();
            // labelSide 0 takes the band off the bottom and 2 off the top; any other side takes
            // nothing, since the axis then runs through the area's middle.
            if (m_axis1->labelSide == 0)
                r.setBottom(r.bottom() - t - margin);
            else if (m_axis1->labelSide == 2)
                r.setTop(r.top() + t + margin);
        }
    }
    // The top reserve is taken from a fixed plot area as well.
    r.setTop(r.top() + topReserve());
    return r;
}

QRectF TBasePlotter::plotArea() const
{
    QRectF r = areaWithoutVerticalBands();
    // A fixed plot area loses no axis band; only the top reserve is taken from it.
    if (m_fixedPlotArea.width() != 0 || m_fixedPlotArea.height() != 0)
        return r;
    if (m_axis2->visible) {
        // Measures the labels of axis 2 over areaWithoutVerticalBands, so their depth depends on
        // the height left by axis 1.
        const double t = axisThickness(*m_axis2);
        const double margin = m_properties->margin();
        if (m_axis2->labelSide == 0)
            r.setRight(r.right() - t - margin);
        else if (m_axis2->labelSide == 2)
            r.setLeft(r.left() + t + margin);
    }
    return r;
}

const TValueRangeList* TBasePlotter::segmentsOf(const TPlotAxis& axis) const
{
    // Found by address, so a copy of an axis has no segments here and its vertical labels fall
    // back to the width taken from decimals.
    if (&axis == m_axis1)
        return m_segments1;
    if (&axis == m_axis2)
        return m_segments2;
    return nullptr;
}

double TBasePlotter::axisThickness(const TPlotAxis& axis) const
{
    return thickness(axis, true);
}

double TBasePlotter::thickness(const TPlotAxis& axis, bool measure) const
{
    if (!axis.visible)
        return 0.0;
    const QFontMetricsF fm(pixelSizedFont(m_properties->font()));
    const double ls = fm.lineSpacing();
    if (!axis.horizontal && !m_properties->isTextRotated()) {
        const TValueRangeList* segments = measure ? segmentsOf(axis) : nullptr;
        const double depth =
            segments ? labelDepth(axis, *segments, areaWithoutVerticalBands(), fm)
                     : fm.horizontalAdvance(QLatin1Char('4')) * qBound(0, int(axis.decimals), kMaxDecimals);
        // Example: a depth of 21 with no caption gives a thickness of 42.
        return depth + 21.0 + (axis.captionVisible ? ls : 0.0);
    }
    // The caption goes 3 units below the labels' extent (their line and
    // descent).
    return 21.0 + (axis.captionVisible ? labelHeight(fm) + fm.descent() + 3 + ls : ls);
}

QRectF TBasePlotter::axisRect(const TPlotAxis& axis, const QRectF& area) const
{
    const double t = axisThickness(axis);
    const double m = m_properties->margin();
    QRectF r = area;
    if (axis.horizontal) {
        // setY moves the top edge and changes the height, so setHeight has to follow it to give
        // the band its thickness.
        if (axis.labelSide == 0)
            r.setY(area.y() + area.height() + m);
        else if (axis.labelSide == 2)
            r.setY(area.y() - m - t);
        else
            r.setY(area.y() + area.height() * 0.5);
        r.setHeight(t);
    } else {
        if (axis.labelSide == 0)
            r.setX(area.x() + area.width() + m);
        else if (axis.labelSide == 2)
            r.setX(area.x() - m - t);
        else
            r.setX(area.x() + area.width() * 0.5);
        r.setWidth(t);
    }
    return r;
}

double TBasePlotter::axisLinePosition(const TPlotAxis& axis, const QRectF& area) const
{
    const double m = m_properties->margin();
    double c;
    // The same edges as axisRect's side next to the area: one margin beyond the area, or its
    // middle for any other labelSide.
    if (axis.horizontal) {
        if (axis.labelSide == 0)
            c = area.y() + area.height() + m;
        else if (axis.labelSide == 2)
            c = area.y() - m;
        else
            c = area.y() + area.height() * 0.5;
    } else {
        if (axis.labelSide == 0)
            c = area.x() + area.width() + m;
        else if (axis.labelSide == 2)
            c = area.x() - m;
        else
            c = area.x() + area.width() * 0.5;
    }
    return mapCoordinate(axis, c);
}

int TBasePlotter::hitTest(const QPointF& point) const
{
    const double inset = m_properties->outerInset();
    const QRectF inner = m_deviceRect.adjusted(inset, inset, -inset, -inset);
    // Points in the band between the device rectangle and its outer inset answer 1, and points
    // beyond the device rectangle answer 0.
    if (!inRect(inner, point))
        return inRect(m_deviceRect, point) ? 1 : 0;
    const QRectF plot = plotArea();
    // Tested in this order, so the plot area wins over the axis bands. Only the plot area goes
    // through mapRect; the bands are laid out on the unmapped area.
    if (inRect(mapRect(plot), point))
        return 3;
    if (m_axis1->visible && inRect(axisRect(*m_axis1, plot), point))
        return 5;
    if (m_axis2->visible && inRect(axisRect(*m_axis2, plot), point))
        return 6;
    return 2;
}

void TBasePlotter::drawBackground(QPainter* painter) const
{
    const QRectF r = area();
    // A transparent background is not painted.
    if (isTransparent(m_properties->background()) || !isDrawable(r))
        return;
    painter->fillRect(r, m_properties->background());
}

void TBasePlotter::drawFrame(QPainter* painter) const
{
    const QRectF r = area();
    if (!isDrawable(r))
        return;
    painter->save();
    painter->setPen(m_properties->framePen());
    // frameSides is a bit set, and each set side adds one line.
    const int sides = m_properties->frameSides();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QVector<QLineF> lines;
    if (sides & TBasePlotProperties::FrameLeft)
        lines << QLineF(x, y, x, y + h);
    if (sides & TBasePlotProperties::FrameRight)
        lines << QLineF(x + w, y, x + w, y + h);
    if (sides & TBasePlotProperties::FrameTop)
        lines << QLineF(x, y, x + w, y);
    if (sides & TBasePlotProperties::FrameBottom)
        lines << QLineF(x, y + h, x + w, y + h);
    if (!lines.isEmpty()) {
        // The hook runs after the frame pen is set, and only when there is a line to draw.
        preparePainter(painter);
        painter->drawLines(lines);
    }
    painter->restore();
}

void TBasePlotter::drawLineAcross(QPainter* painter, const QPen& pen, double coordinate, int orientation) const
{
    const QRectF r = area();
    if (!isDrawable(r) || !std::isfinite(coordinate))
        return;
    painter->save();
    preparePainter(painter);
    painter->setPen(pen);
    // The vertical line runs from the bottom of the area to its top.
    if (orientation == 1)
        painter->drawLine(QLineF(coordinate, r.y() + r.height(), coordinate, r.y()));
    else
        painter->drawLine(QLineF(r.x(), coordinate, r.x() + r.width(), coordinate));
    painter->restore();
}
