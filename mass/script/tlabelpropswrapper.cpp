/*
 * Script objects for a mass plot's label settings. The base wrapper serves colour, font and
 * decimals through a pure virtual record(), which each subclass points at the plot's title or peak
 * properties. TExtLineProps serves the peak labels' second line from the same peak record. Getters
 * call m_plot.plot() anew and fall back to defaults when it is null. Setters hand
 * changeAfterReading a locator, a reader that validates the script's input (scriptValuesTaken
 * where nothing is left to check) and a change applied to the record in place.
 */
#include "tlabelpropswrapper.h"

#include <QColor>
#include <QScriptContext>
#include <QScriptEngine>

#include "scripthelpers.h"
#include "t1dmassplot.h"
#include "tlabelproperties.h"

TLabelPropertiesWrapper::TLabelPropertiesWrapper(QObject* parent, const TMassPlotRef& plot)
    : QObject(parent), m_plot(plot)
{
}

QString TLabelPropertiesWrapper::color() const
{
    const TLabelProperties* r = isValid() ? record() : nullptr;
    return r ? r->color.name() : QString();
}

template <class Read, class Change>
void TLabelPropertiesWrapper::changeLabel(Read read, Change change)
{
    // Every base-class setter goes through here, so colour, font and decimals all locate the
    // record only after their reader has run.
    changeAfterReading(context(), [this] { return isValid() ? record() : nullptr; }, read, change);
}

void TLabelPropertiesWrapper::setColor(const QString& text)
{
    // The text is parsed first; the reader throws the incorrect-argument error itself and returns
    // false, so an invalid colour never reaches the change.
    QColor color;
    color.setNamedColor(text);
    const auto valid = [&] {
        if (color.isValid())
            return true;
        throwScriptError(context(), ScriptIncorrectArguments);
        return false;
    };
    changeLabel(valid, [&](TLabelProperties& r) { r.color = color; });
}

QScriptValue TLabelPropertiesWrapper::font() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const TLabelProperties* r = isValid() ? record() : nullptr;
    return r ? e->toScriptValue(r->font) : e->undefinedValue();
}

void TLabelPropertiesWrapper::setFont(const QScriptValue& value)
{
    TScriptFont members;
    // members.read takes the font members from the script value before the record is located;
    // applyTo then edits the plot's font in place.
    changeLabel([&] { return members.read(value, context()); }, [&](TLabelProperties& r) { members.applyTo(r.font); });
}

int TLabelPropertiesWrapper::decimals() const
{
    const TLabelProperties* r = isValid() ? record() : nullptr;
    return r ? r->decimals : -1;
}

void TLabelPropertiesWrapper::setDecimals(int decimals)
{
    // scriptIntFits is given the call's context, not the converted int, so it judges the number
    // the script actually passed.
    changeLabel([&] { return scriptIntFits(context(), QStringLiteral("decimals")); },
                [&](TLabelProperties& r) { r.decimals = decimals; });
}

// Title

TMassPlotTitlePropsWrapper::TMassPlotTitlePropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : TLabelPropertiesWrapper(parent, plot)
{
    setObjectName(QStringLiteral("MassPlotTitleProps"));
}

TMSTitleProperties* TMassPlotTitlePropsWrapper::title() const
{
    T1DMassPlot* p = m_plot.plot();
    return p ? &p->titleProperties() : nullptr;
}

TLabelProperties* TMassPlotTitlePropsWrapper::record() const
{
    return title();
}

bool TMassPlotTitlePropsWrapper::visible() const
{
    const TMSTitleProperties* t = title();
    return t && t->visible;
}

void TMassPlotTitlePropsWrapper::setVisible(bool on)
{
    // A bool leaves nothing to validate, so scriptValuesTaken stands as the reader; the title is
    // still located after it.
    changeAfterReading(context(), [this] { return title(); }, scriptValuesTaken,
                       [&](TMSTitleProperties& t) { t.visible = on; });
}

QString TMassPlotTitlePropsWrapper::format() const
{
    const TMSTitleProperties* t = title();
    return t ? t->format : QString();
}

void TMassPlotTitlePropsWrapper::setFormat(const QString& format)
{
    changeAfterReading(context(), [this] { return title(); }, scriptValuesTaken,
                       [&](TMSTitleProperties& t) { t.format = format; });
}

// Second line of the peak labels

TExtLineProps::TExtLineProps(QObject* parent, const TMassPlotRef& plot) : QObject(parent), m_plot(plot)
{
    setObjectName(QStringLiteral("MassPlotPeakExtProps"));
}

TMSPeakProperties* TExtLineProps::record() const
{
    T1DMassPlot* p = m_plot.plot();
    return p ? &p->peakProperties() : nullptr;
}

bool TExtLineProps::visible() const
{
    const TMSPeakProperties* r = record();
    return r && r->secondLineVisible();
}

void TExtLineProps::setVisible(bool on)
{
    changeAfterReading(context(), [this] { return record(); }, scriptValuesTaken,
                       [&](TMSPeakProperties& r) { r.setSecondLineVisible(on); });
}

int TExtLineProps::decimals() const
{
    const TMSPeakProperties* r = record();
    return r ? r->secondLineDecimals : -1;
}

void TExtLineProps::setDecimals(int decimals)
{
    changeAfterReading(context(), [this] { return record(); },
                       [&] { return scriptIntFits(context(), QStringLiteral("decimals")); },
                       [&](TMSPeakProperties& r) { r.secondLineDecimals = decimals; });
}

QString TExtLineProps::value() const
{
    const TMSPeakProperties* r = record();
    return r ? r->secondLineValue() : QString();
}

void TExtLineProps::setValue(const QString& text)
{
    // Lower-casing makes the match case-blind; an unrecognised name leaves bit at 0.
    const QString name = text.toLower();
    int bit = 0;
    if (name == QLatin1String("intensity"))
        bit = TMSPeakProperties::SecondLineIntensity;
    else if (name == QLatin1String("height"))
        bit = TMSPeakProperties::SecondLineHeight;
    else if (name == QLatin1String("area"))
        bit = TMSPeakProperties::SecondLineArea;
    else if (name == QLatin1String("abundance"))
        bit = TMSPeakProperties::SecondLineAbundance;
    changeAfterReading(context(), [this] { return record(); }, scriptValuesTaken, [&](TMSPeakProperties& r) {
        if (bit)
            r.peakFlags = (r.peakFlags & ~TMSPeakProperties::SecondLineMask) | bit;
    });
}

// Peak labels

TMassPlotPeakPropsWrapper::TMassPlotPeakPropsWrapper(QObject* parent, const TMassPlotRef& plot)
    : TLabelPropertiesWrapper(parent, plot), m_secondline([this, plot] { return new TExtLineProps(this, plot); })
{
    setObjectName(QStringLiteral("MassPlotPeaksProps"));
}

TMSPeakProperties* TMassPlotPeakPropsWrapper::peaks() const
{
    T1DMassPlot* p = m_plot.plot();
    return p ? &p->peakProperties() : nullptr;
}

TLabelProperties* TMassPlotPeakPropsWrapper::record() const
{
    return peaks();
}

bool TMassPlotPeakPropsWrapper::flag(int bit) const
{
    const TMSPeakProperties* r = peaks();
    return r && (r->peakFlags & bit);
}

void TMassPlotPeakPropsWrapper::setFlag(int bit, bool on)
{
    changeAfterReading(context(), [this] { return peaks(); }, scriptValuesTaken,
                       [&](TMSPeakProperties& r) { r.peakFlags = on ? (r.peakFlags | bit) : (r.peakFlags & ~bit); });
}

QScriptValue TMassPlotPeakPropsWrapper::secondline() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    // A gone plot reads as undefined rather than as a child object.
    if (!isValid())
        return e->undefinedValue();
    return wrapChildObject(e, m_secondline.get(), thisObject());
}

void TMassPlotPeakPropsWrapper::setSecondline(const QScriptValue& value)
{
    // Locates the peak record first, then assigns the value onto the same child object the getter
    // returns.
    assignAfterFinding(context(), [this] { return peaks(); }, value, m_secondline.get());
}

double TMassPlotPeakPropsWrapper::threshold() const
{
    const TMSPeakProperties* r = peaks();
    return r ? r->threshold : -1.0;
}

void TMassPlotPeakPropsWrapper::setThreshold(double value)
{
    // Here the reader gets the converted double itself, so scriptDoubleFits judges the exact value
    // that would be stored.
    changeAfterReading(context(), [this] { return peaks(); },
                       [&] { return scriptDoubleFits(context(), QStringLiteral("threshold"), value); },
                       [&](TMSPeakProperties& r) { r.threshold = value; });
}
