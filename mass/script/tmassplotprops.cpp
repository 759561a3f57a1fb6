/*
 * Implements the script objects for a mass plot's display properties, each holding a TMassPlotRef
 * and resolving the plot on every read and write. Group members go through changeGroup: the
 * background, grid, axes colour, margin and font, and the trace line. changeGroup edits a copy of
 * lineProperties and hands it back with setProperties only when the change lambda answers true.
 * Axis and caption members call the plot's axis setters through changePlot, and the highlight
 * object changes its record in place. Argument-range checks that throw run in the read step; value
 * checks that silently reject run inside the change lambda.
 */
#include "tmassplotprops.h"

#include <QColor>
#include <QFont>
#include <QScriptEngine>

#include <algorithm>
#include <cmath>

#include "massutils.h"
#include "scripthelpers.h"
#include "t1dmassplot.h"
#include "tlabelpropswrapper.h"

namespace {

// A colour text as Qt's colour parsing reads it.
QColor parsedColor(const QString& text)
{
    QColor color;
    // setNamedColor leaves the colour invalid for text it cannot parse, which the group colour
    // setters test with isValid to reject.
    color.setNamedColor(text);
    return color;
}

}  // namespace

TMassPlotBasePropsWrapper::TMassPlotBasePropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : QObject(parent), m_plot(plot)
{
}

QScriptValue TMassPlotBasePropsWrapper::childValue(QObject* child) const
{
    QScriptEngine* e = engine();
    // Invalid when no engine is calling; undefined, below, when the plot is gone.
    if (!e)
        return QScriptValue();
    // The child objects outlive the plot, but scripts then see undefined in their place.
    if (!plot())
        return e->undefinedValue();
    return wrapChildObject(e, child, thisObject());
}

void TMassPlotBasePropsWrapper::assignChild(QObject* child, const QScriptValue& value)
{
    // Passing a finder lets assignAfterFinding look the plot up itself after the value has been
    // read.
    assignAfterFinding(context(), [this] { return plot(); }, value, child);
}

const T1DPlotProperties* TMassPlotBasePropsWrapper::group() const
{
    const T1DMassPlot* p = plot();
    // Every group member in these wrappers works on lineProperties.
    return p ? &p->lineProperties() : nullptr;
}

template <class Read, class Change>
void TMassPlotBasePropsWrapper::changePlot(Read read, Change change)
{
    // The lookup happens after read, so a plot deleted by script code during the read throws
    // instead of being written.
    changeAfterReading(context(), [this] { return plot(); }, read, change);
}

template <class Read, class Change>
void TMassPlotBasePropsWrapper::changeGroup(Read read, Change change)
{
    changePlot(read, [&](T1DMassPlot& p) {
        // The change works on a copy, so a lambda answering false leaves the plot's group
        // untouched and setProperties is never called.
        T1DPlotProperties copy(p.lineProperties());
        if (change(copy))
            p.setProperties(copy);
    });
}

// Background

TMassPlotBackgroundPropsWrapper::TMassPlotBackgroundPropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : TMassPlotBasePropsWrapper(parent, plot)
{
    setObjectName(QStringLiteral("MassPlotBackgroundProps"));
}

QString TMassPlotBackgroundPropsWrapper::color() const
{
    const T1DPlotProperties* g = group();
    // name() gives #rrggbb without alpha; alpha is reported through opacity instead.
    return g ? g->background().color().name() : QString();
}

void TMassPlotBackgroundPropsWrapper::setColor(const QString& text)
{
    changeGroup([&](T1DPlotProperties& g) {
        QColor color = parsedColor(text);
        if (!color.isValid())
            return false;
        QBrush brush = g.background();
        // Keeps the current alpha so a colour change never resets opacity. With alpha 128, text
        // "#80ff0000" still gives red at alpha 128.
        color.setAlpha(brush.color().alpha());
        brush.setColor(color);
        g.setBackground(brush);
        return true;
    });
}

int TMassPlotBackgroundPropsWrapper::opacity() const
{
    const T1DPlotProperties* g = group();
    // Truncated, not rounded: alpha 128 is about 0.502, which reads as 50.
    return g ? static_cast<int>(g->background().color().alphaF() * 100) : -1;
}

void TMassPlotBackgroundPropsWrapper::setOpacity(int value)
{
    // scriptIntFits throws for an argument beyond int. The range test then rejects -5 or 101
    // silently, leaving the group as it was.
    changeGroup([&] { return scriptIntFits(context(), QStringLiteral("opacity")); }, [&](T1DPlotProperties& g) {
        if (value < 0 || value > 100)
            return false;
        QBrush brush = g.background();
        QColor color = brush.color();
        // Only alpha changes; the brush keeps its RGB.
        color.setAlphaF(value * 0.01);
        brush.setColor(color);
        g.setBackground(brush);
        return true;
    });
}

// Grid

TMassPlotGridPropsWrapper::TMassPlotGridPropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : TMassPlotBasePropsWrapper(parent, plot)
{
    setObjectName(QStringLiteral("MassPlotGridProps"));
}

bool TMassPlotGridPropsWrapper::flag(int bit) const
{
    const T1DPlotProperties* g = group();
    // True when that bit is set in the flags; also false without a plot.
    return g && (g->flags() & bit);
}

void TMassPlotGridPropsWrapper::setFlag(int bit, bool on)
{
    changeGroup([&](T1DPlotProperties& g) {
        // Sets or clears just this one bit, leaving the other grid flags as they are.
        g.setFlags(on ? (g.flags() | bit) : (g.flags() & ~bit));
        return true;
    });
}

bool TMassPlotGridPropsWrapper::showFrame() const
{
    const T1DPlotProperties* g = group();
    // Compares the whole side mask, so a frame on only three sides reads false.
    return g && g->frameSides() == 15;
}

void TMassPlotGridPropsWrapper::setShowFrame(bool on)
{
    changeGroup([&](T1DPlotProperties& g) {
        // Setting false clears every side, including a partial frame drawn on only some sides.
        g.setFrameSides(on ? 15 : 0);
        return true;
    });
}

QString TMassPlotGridPropsWrapper::color() const
{
    const T1DPlotProperties* g = group();
    return g ? g->gridPen().color().name() : QString();
}

void TMassPlotGridPropsWrapper::setColor(const QString& text)
{
    changeGroup([&](T1DPlotProperties& g) {
        const QColor color = parsedColor(text);
        if (!color.isValid())
            return false;
        QPen pen = g.gridPen();
        // Only the pen colour changes; its width and style stay.
        pen.setColor(color);
        g.setGridPen(pen);
        return true;
    });
}

// Axis captions and axes

TAxisLabelPropsWrapper::TAxisLabelPropsWrapper(QObject* parent, const TMassPlotRef& plot, int axis)
    : TMassPlotBasePropsWrapper(parent, plot), m_axis(axis)
{
    setObjectName(QStringLiteral("MassPlotAxisLabelProps"));
}

bool TAxisLabelPropsWrapper::visible() const
{
    const T1DMassPlot* p = plot();
    // m_axis picks the axis: the axes object builds its horizontal child with 1 and its vertical
    // child with 2.
    return p && p->axis(m_axis).captionVisible;
}

void TAxisLabelPropsWrapper::setVisible(bool on)
{
    // A bool or string argument cannot be refused, so scriptValuesTaken is the read step.
    changePlot(scriptValuesTaken, [&](T1DMassPlot& p) { p.setAxisLabelVisible(m_axis, on); });
}

QString TAxisLabelPropsWrapper::text() const
{
    const T1DMassPlot* p = plot();
    return p ? p->axis(m_axis).caption : QString();
}

void TAxisLabelPropsWrapper::setText(const QString& text)
{
    changePlot(scriptValuesTaken, [&](T1DMassPlot& p) { p.setAxisLabel(m_axis, text); });
}

TAxisPropsWrapper::TAxisPropsWrapper(QObject* parent, const TMassPlotRef& plot, int axis)
    : TMassPlotBasePropsWrapper(parent, plot),
      m_axis(axis),
      m_label([this, plot, axis] { return new TAxisLabelPropsWrapper(this, plot, axis); })
{
    // The caption child shares this plot reference and axis number.
    setObjectName(QStringLiteral("MassPlotAxisProps"));
}

bool TAxisPropsWrapper::visible() const
{
    const T1DMassPlot* p = plot();
    return p && p->axis(m_axis).visible;
}

void TAxisPropsWrapper::setVisible(bool on)
{
    changePlot(scriptValuesTaken, [&](T1DMassPlot& p) { p.setAxisVisible(m_axis, on); });
}

int TAxisPropsWrapper::decimals() const
{
    const T1DMassPlot* p = plot();
    return p ? p->axis(m_axis).decimals : -1;
}

void TAxisPropsWrapper::setDecimals(int decimals)
{
    // Only the int range is checked; any count within it goes to setAxisDecimals as given.
    changePlot([&] { return scriptIntFits(context(), QStringLiteral("decimals")); },
               [&](T1DMassPlot& p) { p.setAxisDecimals(m_axis, decimals); });
}

TMassPlotAxesPropsWrapper::TMassPlotAxesPropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : TMassPlotBasePropsWrapper(parent, plot),
      m_horizontal([this, plot] { return new TAxisPropsWrapper(this, plot, 1); }),
      m_vertical([this, plot] { return new TAxisPropsWrapper(this, plot, 2); })
{
    // The two axis children differ only in the axis number they pass.
    setObjectName(QStringLiteral("MassPlotAxesProps"));
}

QString TMassPlotAxesPropsWrapper::color() const
{
    const T1DPlotProperties* g = group();
    return g ? g->axesPen().color().name() : QString();
}

void TMassPlotAxesPropsWrapper::setColor(const QString& text)
{
    changeGroup([&](T1DPlotProperties& g) {
        const QColor color = parsedColor(text);
        if (!color.isValid())
            return false;
        QPen pen = g.axesPen();
        pen.setColor(color);
        g.setAxesPen(pen);
        return true;
    });
}

double TMassPlotAxesPropsWrapper::margin() const
{
    const T1DPlotProperties* g = group();
    // The group stores pixels; pixelsToMm converts them for scripts.
    return g ? pixelsToMm(g->margin()) : 0;
}

void TMassPlotAxesPropsWrapper::setMargin(double mm)
{
    // Also a number whose pixels overflow (1e308 mm).
    const double pixels = mmToPixels(mm);
    // fits serves as the read step: refuseScriptNumber throws, and the false answer stops
    // changeGroup before the plot is looked up.
    const auto fits = [&] {
        if (std::isfinite(pixels))
            return true;
        refuseScriptNumber(context(), QStringLiteral("margin"), mm);
        return false;
    };
    changeGroup(fits, [&](T1DPlotProperties& g) {
        // The pixels computed before the check are stored, so the conversion runs once.
        g.setMargin(pixels);
        return true;
    });
}

QScriptValue TMassPlotAxesPropsWrapper::font() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const T1DPlotProperties* g = group();
    // Undefined without a plot, like the other object-valued reads.
    return g ? e->toScriptValue(g->font()) : e->undefinedValue();
}

void TMassPlotAxesPropsWrapper::setFont(const QScriptValue& value)
{
    TScriptFont members;
    // members.read takes and checks the script object first, so a refused size throws before the
    // plot is looked up.
    changeGroup([&] { return members.read(value, context()); },
                [&](T1DPlotProperties& g) {
                    // Starting from the group's current font keeps whatever applyTo does not set.
                    QFont font = g.font();
                    members.applyTo(font);
                    g.setFont(font);
                    return true;
                });
}

// Trace line

TMassPlotLinePropsWrapper::TMassPlotLinePropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : TMassPlotBasePropsWrapper(parent, plot)
{
    setObjectName(QStringLiteral("MassPlotLineProps"));
}

QString TMassPlotLinePropsWrapper::style() const
{
    const T1DPlotProperties* g = group();
    if (!g)
        return QString();
    // A stored style outside these three reads as an empty string.
    switch (g->lineStyle()) {
    case T1DPlotProperties::Line: return QStringLiteral("line");
    case T1DPlotProperties::Crosses: return QStringLiteral("crosses");
    case T1DPlotProperties::Circles: return QStringLiteral("circles");
    default: return QString();
    }
}

void TMassPlotLinePropsWrapper::setStyle(const QString& text)
{
    changeGroup([&](T1DPlotProperties& g) {
        // Matching ignores case, so "Circles" selects Circles; any other name answers false and
        // the group stays unchanged.
        const QString name = text.toLower();
        if (name == QLatin1String("line"))
            g.setLineStyle(T1DPlotProperties::Line);
        else if (name == QLatin1String("crosses"))
            g.setLineStyle(T1DPlotProperties::Crosses);
        else if (name == QLatin1String("circles"))
            g.setLineStyle(T1DPlotProperties::Circles);
        else
            return false;
        return true;
    });
}

QString TMassPlotLinePropsWrapper::color() const
{
    const T1DPlotProperties* g = group();
    return g ? g->tracePen().color().name() : QString();
}

void TMassPlotLinePropsWrapper::setColor(const QString& text)
{
    changeGroup([&](T1DPlotProperties& g) {
        const QColor color = parsedColor(text);
        if (!color.isValid())
            return false;
        QPen pen = g.tracePen();
        pen.setColor(color);
        g.setTracePen(pen);
        return true;
    });
}

double TMassPlotLinePropsWrapper::width() const
{
    const T1DPlotProperties* g = group();
    return g ? g->tracePen().widthF() : 0;
}

void TMassPlotLinePropsWrapper::setWidth(double width)
{
    changeGroup([&] { return scriptDoubleFits(context(), QStringLiteral("width"), width); },
                [&](T1DPlotProperties& g) {
        // Clamping: 0.005 becomes 0.01, 25 becomes 10.0, and 2.5 stays. Non-finite widths were
        // already refused in the read step.
        const double clamped = width >= 0.01 ? std::min(width, 10.0) : 0.01;
        QPen pen = g.tracePen();
        pen.setWidthF(clamped);
        g.setTracePen(pen);
        return true;
    });
}

// Highlight

TMassPlotHighlightPropsWrapper::TMassPlotHighlightPropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : QObject(parent), m_plot(plot)
{
    // Not derived from the base wrapper: it keeps its own plot reference and reaches the highlight
    // record rather than lineProperties.
    setObjectName(QStringLiteral("MassPlotHighlightProps"));
}

TMSHighlightProperties* TMassPlotHighlightPropsWrapper::record() const
{
    T1DMassPlot* p = m_plot.plot();
    // Points into the plot, so changes land in place without a copy or setProperties.
    return p ? &p->highlight() : nullptr;
}

template <class Read, class Change>
void TMassPlotHighlightPropsWrapper::changeRecord(Read read, Change change)
{
    // The finder resolves the record after read, so a plot deleted during the read throws.
    changeAfterReading(context(), [this] { return record(); }, read, change);
}

QString TMassPlotHighlightPropsWrapper::color() const
{
    const TMSHighlightProperties* r = record();
    return r ? r->color.name() : QString();
}

void TMassPlotHighlightPropsWrapper::setColor(const QString& text)
{
    changeRecord(scriptValuesTaken, [&](TMSHighlightProperties& r) { r.setColor(parsedColor(text), false); });
}

int TMassPlotHighlightPropsWrapper::opacity() const
{
    const TMSHighlightProperties* r = record();
    // -1 stands for a missing plot.
    return r ? r->opacity() : -1;
}

void TMassPlotHighlightPropsWrapper::setOpacity(int value)
{
    changeRecord([&] { return scriptIntFits(context(), QStringLiteral("opacity")); },
                 [&](TMSHighlightProperties& r) {
                     // Out-of-range values are dropped without a throw; only an argument beyond
                     // int throws, in the read step.
                     if (value >= 0 && value <= 100)
                         r.setOpacity(value);
                 });
}

bool TMassPlotHighlightPropsWrapper::isBoxVisible() const
{
    const TMSHighlightProperties* r = record();
    // Only bit 1 of boxVisible is this flag; setBoxVisible keeps the other bits.
    return r && (r->boxVisible & 1);
}

void TMassPlotHighlightPropsWrapper::setBoxVisible(bool on)
{
    changeRecord(scriptValuesTaken,
                 [&](TMSHighlightProperties& r) { r.boxVisible = on ? (r.boxVisible | 1) : (r.boxVisible & ~1); });
}

// Root

TMassPlotPropertiesWrapper::TMassPlotPropertiesWrapper(QObject* parent, const TMassPlotRef& plot)
    : TMassPlotBasePropsWrapper(parent, plot),
      m_background([this, plot] { return new TMassPlotBackgroundPropsWrapper(this, plot); }),
      m_grid([this, plot] { return new TMassPlotGridPropsWrapper(this, plot); }),
      m_axes([this, plot] { return new TMassPlotAxesPropsWrapper(this, plot); }),
      m_line([this, plot] { return new TMassPlotLinePropsWrapper(this, plot); }),
      m_title([this, plot] { return new TMassPlotTitlePropsWrapper(this, plot); }),
      m_peaks([this, plot] { return new TMassPlotPeakPropsWrapper(this, plot); }),
      m_highlight([this, plot] { return new TMassPlotHighlightPropsWrapper(this, plot); })
{
    // Each group object is built by its factory with this wrapper as Qt parent, and all share one
    // plot reference.
    setObjectName(QStringLiteral("MassPlotProperties"));
}

QScriptValue TMassPlotPropertiesWrapper::title() const
{
    // Defined here, not inline, because the header only forward-declares the title and peak
    // wrappers. Converting their pointers to QObject* needs the complete types.
    return childValue(m_title.get());
}

void TMassPlotPropertiesWrapper::setTitle(const QScriptValue& v)
{
    assignChild(m_title.get(), v);
}

QScriptValue TMassPlotPropertiesWrapper::peaks() const
{
    return childValue(m_peaks.get());
}

void TMassPlotPropertiesWrapper::setPeaks(const QScriptValue& v)
{
    assignChild(m_peaks.get(), v);
}
