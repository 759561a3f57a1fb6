/*
 * Gives scripts a mass item's elemental composition. TMassElemCompWrapper offers a settings object
 * and a snapshot of the results. TMassElCompSettingsWrapper reads and writes the calculator's
 * constraints, and TMassElementConstraintWrapper holds a copy of one element constraint. The
 * calculator is reached through liveCalculator on every access, so once that check fails, getters
 * return undefined or defaults and setters change nothing. Each write copies the whole constraint
 * set, edits the copy and sets it back.
 */
#include "tmasselemcompwrapper.h"

#include <QScriptEngine>
#include <QScriptValueIterator>

#include <algorithm>
#include <cfloat>

#include "scripthelpers.h"
#include "tcanvasitemwrapper.h"
#include "tcanvasmass.h"

// Null unless isLivePageItem accepts the item; every getter and setter in this file passes through
// this check.
TKSCompositionCalculator* liveCalculator(TCanvasMass* item)
{
    return isLivePageItem(item) ? &item->elementComposition().calculator() : nullptr;
}

// Collects the property names that are canonical decimal indexes below `length`, in ascending
// order. Example: names "0", "2", "02", "5", "x" and "length" with length 3 give {0, 2}: "02"
// fails the round trip, 5 is past the end, and the rest are not numbers. A length of zero or less
// returns empty without iterating.
QVector<quint32> scriptArrayIndexes(const QScriptValue& array, qint32 length)
{
    QVector<quint32> indexes;
    if (length <= 0)
        return indexes;
    QScriptValueIterator it(array);
    while (it.hasNext()) {
        it.next();
        bool ok = false;
        const quint32 index = it.name().toUInt(&ok);
        if (ok && index < static_cast<quint32>(length) && QString::number(index) == it.name())
            indexes.append(index);
    }
    // Sorted so that elements are taken in index order, whatever order the iterator yields.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// Keeps its own copy, so edits reach the calculator only through setElements.
TMassElementConstraintWrapper::TMassElementConstraintWrapper(const TKSElementConstraint& constraint,
                                                             QObject* parent)
    : QObject(parent), m_constraint(constraint)
{
    setObjectName(QStringLiteral("MassElementConstraint"));
}

void TMassElementConstraintWrapper::setMin(int count)
{
    // A count that scriptIntFits refuses leaves the minimum as it was; setMax works the same way.
    if (scriptIntFits(context(), QStringLiteral("min")))
        m_constraint.setMinimumCount(count);
}

void TMassElementConstraintWrapper::setMax(int count)
{
    if (scriptIntFits(context(), QStringLiteral("max")))
        m_constraint.setMaximumCount(count);
}

// Settings

TMassElCompSettingsWrapper::TMassElCompSettingsWrapper(TCanvasMass* item, QObject* parent)
    : QObject(parent), m_item(item)
{
    setObjectName(QStringLiteral("MassElCompSettings"));
}

// DBE limits are stored as float, so doubles beyond ±FLT_MAX (about 3.4e38) are refused: 1e39
// fails and 1e38 passes.
bool TMassElCompSettingsWrapper::floatFits(const QString& setting, const QScriptValue& number) const
{
    return scriptNumberFits(context(), setting, number, -FLT_MAX, FLT_MAX, ScriptRealNumber);
}

const TKSCompositionConstraints* TMassElCompSettingsWrapper::constraints() const
{
    const TKSCompositionCalculator* calculator = liveCalculator(m_item);
    return calculator ? &calculator->getConstraints() : nullptr;
}

template <class Read, class Change>
void TMassElCompSettingsWrapper::change(Read read, Change change)
{
    // The calculator is located only after `read`, and the edited copy replaces the constraints in
    // a single setConstraints call.
    changeAfterReading(context(), [this] { return liveCalculator(m_item); }, read,
                       [&](TKSCompositionCalculator& calculator) {
                           TKSCompositionConstraints copy(calculator.getConstraints());
                           change(copy);
                           calculator.setConstraints(copy);
                       });
}

QScriptValue TMassElCompSettingsWrapper::dbe() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const TKSCompositionConstraints* c = constraints();
    if (!c)
        return e->undefinedValue();
    // A fresh object on each call: changing its members changes nothing until it is assigned back
    // to dbe.
    QScriptValue object = e->newObject();
    object.setProperty(QStringLiteral("min"), static_cast<double>(c->getDBEMinimum()));
    object.setProperty(QStringLiteral("max"), static_cast<double>(c->getDBEMaximum()));
    return object;
}

// Only numeric members are applied, so {min: 2} changes the minimum and keeps the maximum; a value
// that is not an object is refused.
void TMassElCompSettingsWrapper::setDbe(const QScriptValue& value)
{
    QScriptValue min;
    QScriptValue max;
    const auto read = [&] {
        if (!value.isObject())
            return false;
        min = value.property(QStringLiteral("min"));
        max = value.property(QStringLiteral("max"));
        // An out-of-range number in either member refuses the whole write, the other member
        // included.
        return !(min.isNumber() && !floatFits(QStringLiteral("dbe.min"), min)) &&
               !(max.isNumber() && !floatFits(QStringLiteral("dbe.max"), max));
    };
    change(read, [&](TKSCompositionConstraints& c) {
        if (min.isNumber())
            c.setDBEMinimum(static_cast<float>(min.toNumber()));
        if (max.isNumber())
            c.setDBEMaximum(static_cast<float>(max.toNumber()));
    });
}

int TMassElCompSettingsWrapper::maxResults() const
{
    const TKSCompositionConstraints* c = constraints();
    return c ? c->getMaximumResultCount() : 0;
}

void TMassElCompSettingsWrapper::setMaxResults(int count)
{
    change([&] { return scriptIntFits(context(), QStringLiteral("maxResults")); },
           [&](TKSCompositionConstraints& c) { c.setMaximumResultCount(count); });
}

QScriptValue TMassElCompSettingsWrapper::tolerance() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const TKSCompositionConstraints* c = constraints();
    if (!c)
        return e->undefinedValue();
    QScriptValue object = e->newObject();
    object.setProperty(QStringLiteral("units"),
                       c->getUseToleranceInDa() ? QStringLiteral("Da") : QStringLiteral("ppm"));
    object.setProperty(QStringLiteral("value"), c->getTolerance());
    return object;
}

void TMassElCompSettingsWrapper::setTolerance(const QScriptValue& value)
{
    QScriptValue number;
    QScriptValue units;
    // The value is checked before units is read, so a refused value stops the reader there. Units
    // are compared trimmed and case-sensitive: " Da " selects Da, while "da" or any other string
    // selects ppm.
    const auto read = [&] {
        if (!value.isObject())
            return false;
        number = value.property(QStringLiteral("value"));
        if (number.isNumber() && !scriptNumberFits(context(), QStringLiteral("tolerance.value"), number, -DBL_MAX,
                                                   DBL_MAX, ScriptRealNumber))
            return false;
        units = value.property(QStringLiteral("units"));
        return true;
    };
    change(read, [&](TKSCompositionConstraints& c) {
        if (units.isString())
            c.setUseToleranceInDa(units.toString().trimmed() == QLatin1String("Da"));
        if (number.isNumber())
            c.setTolerance(number.toNumber());
    });
}

QString TMassElCompSettingsWrapper::electronMode() const
{
    const TKSCompositionConstraints* c = constraints();
    if (!c)
        return QString();
    // A stored 1 reads as Even, 2 as Odd, and any other value as All.
    switch (c->getElectronMode()) {
    case 1: return QStringLiteral("Even");
    case 2: return QStringLiteral("Odd");
    default: return QStringLiteral("All");
    }
}

void TMassElCompSettingsWrapper::setElectronMode(const QString& text)
{
    const QString mode = text.trimmed();
    // Exact, case-sensitive match after trimming: "Odd" gives 2, while "odd" or any unknown text
    // gives 3, which reads back as All.
    const int value = mode == QLatin1String("Even") ? 1 : mode == QLatin1String("Odd") ? 2 : 3;
    change(scriptValuesTaken, [&](TKSCompositionConstraints& c) { c.setElectronMode(value); });
}

int TMassElCompSettingsWrapper::chargeState() const
{
    const TKSCompositionConstraints* c = constraints();
    return c ? c->getChargeState() : 0;
}

void TMassElCompSettingsWrapper::setChargeState(int charge)
{
    change([&] { return scriptIntFits(context(), QStringLiteral("chargeState")); },
           [&](TKSCompositionConstraints& c) { c.setChargeState(charge); });
}

double TMassElCompSettingsWrapper::fitnessTheshold() const
{
    const TKSCompositionConstraints* c = constraints();
    return c ? c->getFitnessThreshold() : 0;
}

void TMassElCompSettingsWrapper::setFitnessTheshold(double threshold)
{
    // Checked against the float range because the threshold is narrowed to float when stored.
    change([&] { return scriptFloatFits(context(), QStringLiteral("fitnessTheshold"), threshold); },
           [&](TKSCompositionConstraints& c) { c.setFitnessThreshold(static_cast<float>(threshold)); });
}

QString TMassElCompSettingsWrapper::adduct() const
{
    const TKSCompositionConstraints* c = constraints();
    return c ? QString::fromStdWString(c->getAdduct()) : QString();
}

void TMassElCompSettingsWrapper::setAdduct(const QString& adduct)
{
    change(scriptValuesTaken, [&](TKSCompositionConstraints& c) { c.setAdduct(adduct.toStdWString()); });
}

QScriptValue TMassElCompSettingsWrapper::elements() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const TKSCompositionConstraints* c = constraints();
    if (!c)
        return e->undefinedValue();
    const std::vector<TKSElementConstraint>& list = c->getElementConstraints();
    QScriptValue array = e->newArray(static_cast<uint>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        // Each element is a new engine-owned wrapper over a copy, so editing it changes nothing
        // until an array is assigned to elements.
        auto* element = new TMassElementConstraintWrapper(list[i]);
        array.setProperty(static_cast<quint32>(i), newScriptObject(e, element, QScriptEngine::ScriptOwnership));
    }
    return array;
}

void TMassElCompSettingsWrapper::setElements(const QScriptValue& value)
{
    std::vector<TKSElementConstraint> list;
    const auto read = [&] {
        if (!value.isArray())
            return false;
        // toInt32 turns a length past the int32 range negative (4294967295 becomes -1), which is
        // refused here.
        const qint32 n = value.property(QStringLiteral("length")).toInt32();
        if (n < 0)
            return false;
        // Not reset between elements: a member an element leaves out keeps
        // the previous element's value.
        TMassElementConstraintWrapper temporary{TKSElementConstraint()};
        for (quint32 i : scriptArrayIndexes(value, n)) {
            // An element whose properties cannot be assigned is skipped, and the rest still go in.
            if (!assignScriptProperties(value.property(i), &temporary, engine()))
                continue;
            // An element with a count no constraint holds refuses the array.
            if (engine()->hasUncaughtException())
                return false;
            list.push_back(temporary.constraint());
        }
        return true;
    };
    // The list replaces the whole constraint set, so an empty array clears every element
    // constraint.
    change(read, [&](TKSCompositionConstraints& c) { c.setElementConstraints(list); });
}

// Composition object

TMassElemCompWrapper::TMassElemCompWrapper(TCanvasMass* item, QObject* parent)
    : QObject(parent), m_item(item), m_settings([this, item] { return new TMassElCompSettingsWrapper(item, this); })
{
    setObjectName(QStringLiteral("MassElemComposition"));
}

QScriptValue TMassElemCompWrapper::settings() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    // Undefined once liveCalculator fails, rather than a settings object that could do nothing.
    if (!liveCalculator(m_item))
        return e->undefinedValue();
    return wrapChildObject(e, m_settings.get(), thisObject());
}

void TMassElemCompWrapper::setSettings(const QScriptValue& value)
{
    assignAfterFinding(context(), [this] { return liveCalculator(m_item); }, value, m_settings.get());
}

QScriptValue TMassElemCompWrapper::results() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const TKSCompositionCalculator* calculator = liveCalculator(m_item);
    if (!calculator)
        return e->undefinedValue();
    // A snapshot of the current results; every index is set read-only, so scripts cannot replace
    // entries, although each entry's own members stay writable.
    const std::vector<TKSCompositionResult>& list = calculator->getResults();
    QScriptValue array = e->newArray(static_cast<uint>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        const TKSCompositionResult& r = list[i];
        QScriptValue object = e->newObject();
        object.setProperty(QStringLiteral("formula"), QString::fromStdWString(r.getFormula()));
        object.setProperty(QStringLiteral("mass"), r.getCalculatedMass());
        object.setProperty(QStringLiteral("dbe"), r.getDoubleBondEquivalent());
        object.setProperty(QStringLiteral("absErr"), r.getAbsoluteError());
        object.setProperty(QStringLiteral("mDaErr"), r.getmDaError());
        object.setProperty(QStringLiteral("ppmErr"), r.getppmError());
        object.setProperty(QStringLiteral("fitness"), r.getFitness());
        array.setProperty(static_cast<quint32>(i), object, QScriptValue::ReadOnly);
    }
    return array;
}
