/*
 * Gives scripts one plot of a mass item without holding a pointer to the plot. Every read goes
 * through TMassPlotRef, which looks up the item, plot and data object again on each call, so a
 * plot removed since the wrapper was made yields undefined, empty or zero values instead of a
 * stale object. The scale getters turn axes 1 and 2 into {horizontal, vertical} objects of {from,
 * to}. peaks() turns the data object's peak lists into arrays of plain objects. zoom() checks its
 * script arguments and then changes the plot through changeAfterReading.
 */
#include "tmassplotwrapper.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <QtNumeric>

#include <cmath>

#include "massutils.h"
#include "scripthelpers.h"
#include "t1dmassplot.h"
#include "t1dmassplotter.h"
#include "tcanvasitemwrapper.h"
#include "tcanvasmass.h"
#include "tmassplotprops.h"

TCanvasMass* TMassPlotRef::item() const
{
    // The raw pointer is kept even after the item is gone; it is handed out only while
    // isLivePageItem accepts it.
    return isLivePageItem(m_item) ? m_item : nullptr;
}

T1DMassPlot* TMassPlotRef::plot() const
{
    const TCanvasMass* mass = item();
    // A null id fails here before any lookup, and a plot without a data object of the same id
    // counts as no plot.
    if (!mass || m_id.isNull() || !mass->dataObject(m_id))
        return nullptr;
    TBasePlot* p = mass->plot(m_id, false);
    // Only one-dimensional plots with a mass plotter are mass plots.
    if (!p || p->type() != 1 || p->plotter().typeId() != T1DMassPlotter::massTypeId())
        return nullptr;
    // The downcast rests on the type and plotter checks above.
    return static_cast<T1DMassPlot*>(p);
}

TMassDataObj* TMassPlotRef::dataObject() const
{
    // Tied to plot(), so the data object is returned only together with a valid plot; m_item is
    // used directly because plot() has just confirmed it is live.
    return plot() ? m_item->dataObject(m_id) : nullptr;
}

TMassPlotWrapper::TMassPlotWrapper(TCanvasMass* item, const QUuid& plotId, QObject* parent)
    : QObject(parent),
      m_ref(item, plotId),
      m_properties([this] { return new TMassPlotPropertiesWrapper(this, m_ref); })
{
    setObjectName(QStringLiteral("MassItemPlot"));
}

TMassDataObj* TMassPlotWrapper::dataObject() const
{
    return m_ref.dataObject();
}

bool TMassPlotWrapper::visible() const
{
    const T1DMassPlot* p = plot();
    return p && p->visible();
}

QString TMassPlotWrapper::description() const
{
    const TMassDataObj* data = dataObject();
    return data ? data->description() : QString();
}

int TMassPlotWrapper::type() const
{
    const T1DMassPlot* p = plot();
    return p ? p->kind() : 0;
}

QString TMassPlotWrapper::id() const
{
    const T1DMassPlot* p = plot();
    return p ? p->id().toString() : QUuid().toString();
}

QScriptValue TMassPlotWrapper::properties() const
{
    QScriptEngine* e = engine();
    // Without an engine the result is an invalid value; with one, an invalid plot gives undefined.
    if (!e)
        return QScriptValue();
    if (!valid())
        return e->undefinedValue();
    return wrapChildObject(e, m_properties.get(), thisObject());
}

QScriptValue TMassPlotWrapper::ranges(bool full) const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const T1DMassPlot* p = plot();
    if (!p)
        return e->undefinedValue();
    QScriptValue result = e->newObject();
    // Indexed by n - 1: axis 1 is "horizontal", axis 2 is "vertical".
    const char* names[] = {"horizontal", "vertical"};
    for (int n = 1; n <= 2; ++n) {
        const TPlotAxis& axis = p->axis(n);
        QScriptValue range = e->newObject();
        // full picks the whole data range, otherwise the visible one, so scale() reports what is
        // on screen and fullScale() the extent.
        range.setProperty(QStringLiteral("from"), full ? axis.fullFrom : axis.visibleFrom);
        range.setProperty(QStringLiteral("to"), full ? axis.fullTo : axis.visibleTo);
        result.setProperty(QString::fromLatin1(names[n - 1]), range);
    }
    return result;
}

QScriptValue TMassPlotWrapper::scale() const
{
    return ranges(false);
}

QScriptValue TMassPlotWrapper::fullScale() const
{
    return ranges(true);
}

namespace {

// Builds a plain {x, y} object for peak positions.
QScriptValue pointObject(QScriptEngine* e, const QPointF& point)
{
    QScriptValue object = e->newObject();
    object.setProperty(QStringLiteral("x"), point.x());
    object.setProperty(QStringLiteral("y"), point.y());
    return object;
}

}  // namespace

QScriptValue TMassPlotWrapper::peaks() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const T1DMassPlot* p = plot();
    const TMassDataObj* data = dataObject();
    if (!p || !data)
        return e->undefinedValue();
    // Any kind other than Chromatogram takes the spectrum path below.
    if (p->kind() == T1DMassPlot::Chromatogram) {
        QVector<TMSChromPeak> list;
        // A failed query gives undefined, while a successful query with no peaks gives an empty
        // array.
        if (!data->getChromatogramPeaks(list))
            return e->undefinedValue();
        // The array is sized up front and filled by index, so script order matches the list order.
        QScriptValue array = e->newArray(static_cast<uint>(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            const TMSChromPeak& peak = list.at(i);
            QScriptValue object = e->newObject();
            object.setProperty(QStringLiteral("center"), pointObject(e, peak.position));
            object.setProperty(QStringLiteral("start"), pointObject(e, peak.start));
            object.setProperty(QStringLiteral("end"), pointObject(e, peak.end));
            object.setProperty(QStringLiteral("height"), peak.height);
            object.setProperty(QStringLiteral("area"), peak.area);
            // Counted from 1 as everywhere a user reads a scan (-1: none).
            object.setProperty(QStringLiteral("scan"), static_cast<double>(scanNumber(peak.scan)));
            // The detector's class (ChromatogramPeakType numbering), which
            // the peak table shows too; the record's type query is always 1.
            object.setProperty(QStringLiteral("type"), peak.peakType);
            array.setProperty(static_cast<quint32>(i), object);
        }
        return array;
    }
    // Spectrum peaks export only their position, as "center".
    QVector<TMSPeak> list;
    if (!data->getSpectrumPeaks(list))
        return e->undefinedValue();
    QScriptValue array = e->newArray(static_cast<uint>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        QScriptValue object = e->newObject();
        object.setProperty(QStringLiteral("center"), pointObject(e, list.at(i).position));
        array.setProperty(static_cast<quint32>(i), object);
    }
    return array;
}

namespace {

// 1 for "horz"/"horizontal", 2 for "vert"/"vertical" (any case), else 0.
int orientationAxis(const QScriptValue& value)
{
    if (!value.isString())
        return 0;
    // Lower-cased first, so "HORZ" or "Vertical" also match.
    const QString text = value.toString().toLower();
    if (text == QLatin1String("horz") || text == QLatin1String("horizontal"))
        return 1;
    if (text == QLatin1String("vert") || text == QLatin1String("vertical"))
        return 2;
    return 0;
}

}  // namespace

QScriptValue TMassPlotWrapper::zoom()
{
    QScriptContext* ctx = context();
    // Without a context or a valid plot the call does nothing and throws nothing.
    if (!ctx || !plot())
        return engine() ? engine()->undefinedValue() : QScriptValue();
    const int count = ctx->argumentCount();
    if (count == 0) {
        // With no arguments, both axes go back to their full range.
        plot()->fullZoomOut();
        return engine()->undefinedValue();
    }
    // Three or more arguments are rejected before the orientation is looked at.
    if (count > 2)
        return throwScriptError(ctx, ScriptArgumentCount);
    // The orientation must be a string; a number such as 1 gives 0 and is refused.
    const int axis = orientationAxis(ctx->argument(0));
    if (axis == 0)
        return throwScriptError(ctx, ScriptIncorrectArguments, QStringLiteral("Invalid scale orientation type"));
    if (count == 1) {
        plot()->fullZoomOut(axis);
        return engine()->undefinedValue();
    }
    // A limit that is not a finite number would put NaN into the plot and
    // the saved document: refused like any other bad range object. The
    // limits may be getters, whose code may delete the plot: read before
    // the plot is looked up.
    double from = 0;
    double to = 0;
    // A missing or non-object range leaves both values invalid, so both become NaN and the call
    // throws. For example, {from: 10} leaves to as NaN and is refused.
    const auto readRange = [&] {
        const QScriptValue range = ctx->argument(1);
        const QScriptValue fromValue = range.isObject() ? range.property(QStringLiteral("from")) : QScriptValue();
        const QScriptValue toValue = range.isObject() ? range.property(QStringLiteral("to")) : QScriptValue();
        // Numbers only: converting them runs no script code.
        from = fromValue.isNumber() ? fromValue.toNumber() : qQNaN();
        to = toValue.isNumber() ? toValue.toNumber() : qQNaN();
        // isfinite also rejects Infinity, not just NaN.
        if (std::isfinite(from) && std::isfinite(to))
            return true;
        throwScriptError(ctx, ScriptIncorrectArguments, QStringLiteral("Invalid scale range object"));
        return false;
    };
    // The plot lookup, the reader and the change are passed separately; the change uses axis, from
    // and to by reference, and readRange fills from and to.
    changeAfterReading(ctx, [this] { return plot(); }, readRange, [&](T1DMassPlot& p) { p.zoom(axis, from, to); });
    // A refusal or code 5 thrown above stays the call's exception.
    return engine()->undefinedValue();
}
