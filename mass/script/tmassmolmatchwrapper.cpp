/*
 * Exposes a mass item's molecule matcher to scripts through two objects. The match object resolves
 * the matcher from the item on every access for `settings` and `results`. The settings object
 * keeps its own TMolMatchSettings record, and each setter goes through write. In write, a read
 * step checks the script's argument, then store changes the record. When the item is live,
 * applyMolMatchSettings then hands the whole record to the matcher inside changeAfterReading.
 * Adduct lists convert in both directions between script arrays of {adduct, loss} objects and
 * TAdductList.
 */
#include "tmassmolmatchwrapper.h"

#include <QScriptEngine>

#include "massutils.h"
#include "scripthelpers.h"
#include "tcanvasitemwrapper.h"
#include "tcanvasmass.h"
#include "tmasselemcompwrapper.h"

// Null both for a null item and for one no longer live on its page; callers take null to mean
// "item gone".
TKSMoleculeMatcher2* liveMatcher(TCanvasMass* item)
{
    return isLivePageItem(item) ? &item->moleculeMatch().matcher() : nullptr;
}

TAdductList adductListFromScript(const QScriptValue& value)
{
    // A non-array, or an array whose length is not a number, gives the empty list, so assigning
    // null to adductsPos clears the positive adducts.
    TAdductList list;
    const QScriptValue length = value.property(QStringLiteral("length"));
    if (!value.isArray() || !length.isNumber())
        return list;
    // Only what the array holds makes an entry: a sparse array whose
    // length runs to billions would otherwise fill memory with empty ones.
    for (quint32 i : scriptArrayIndexes(value, length.toInt32())) {
        const QScriptValue element = value.property(i);
        TAdductPair entry;
        // A non-object element, such as a bare string, still appends an entry with both texts
        // empty.
        if (element.isObject()) {
            const QScriptValue adduct = element.property(QStringLiteral("adduct"));
            // A non-string adduct or loss, such as a number, leaves that half empty rather than
            // converting it.
            if (adduct.isString())
                entry.first = adduct.toString();
            const QScriptValue loss = element.property(QStringLiteral("loss"));
            if (loss.isString())
                entry.second = loss.toString();
        }
        list.append(entry);
    }
    return list;
}

// Settings

TMassMolMatchSettingsWrapper::TMassMolMatchSettingsWrapper(TCanvasMass* item, QObject* parent)
    : QObject(parent), m_item(item)
{
    setObjectName(QStringLiteral("MassMolMatchSettings"));
    // Without a live item the record keeps its default-constructed values, and reads answer those.
    if (const TKSMoleculeMatcher2* matcher = liveMatcher(item))
        m_values = TMolMatchSettings(*matcher);
}

template <class Read, class Store>
void TMassMolMatchSettingsWrapper::write(Read read, Store store)
{
    // A record past its item still takes values (reads answer it), so the
    // item is no target that must be there; one gone while the values
    // were read is refused as changeAfterReading refuses it.
    if (!liveMatcher(m_item)) {
        // Record-only path: read still runs, so an out-of-range number is refused here too and
        // leaves the record unchanged.
        if (read())
            store(m_values);
        return;
    }
    // The finder lambda looks the item up again after read has run. The store step goes first,
    // then the full record, not only the changed field, reaches the matcher.
    changeAfterReading(context(), [this] { return liveMatcher(m_item); }, read, [&](TKSMoleculeMatcher2& matcher) {
        store(m_values);
        applyMolMatchSettings(m_values, matcher);
    });
}

QScriptValue TMassMolMatchSettingsWrapper::adducts(const TAdductList& list) const
{
    QScriptEngine* e = engine();
    // An invalid value, not undefined, when no script engine is calling.
    if (!e)
        return QScriptValue();
    // Each element is a new object, so editing the returned objects never reaches the record; only
    // assigning adductsPos or adductsNeg does.
    QScriptValue array = e->newArray(static_cast<uint>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        QScriptValue object = e->newObject();
        object.setProperty(QStringLiteral("adduct"), list.at(i).first);
        object.setProperty(QStringLiteral("loss"), list.at(i).second);
        array.setProperty(static_cast<quint32>(i), object, QScriptValue::ReadOnly);
    }
    return array;
}

void TMassMolMatchSettingsWrapper::setAdductsPos(const QScriptValue& value)
{
    TAdductList list;
    // Converting inside the read step keeps it ahead of the matcher lookup. It answers true
    // because any value converts to some list.
    const auto read = [&] {
        list = adductListFromScript(value);
        return true;
    };
    write(read, [&](TMolMatchSettings& s) { s.positiveAdductList = list; });
}

void TMassMolMatchSettingsWrapper::setAdductsNeg(const QScriptValue& value)
{
    TAdductList list;
    const auto read = [&] {
        list = adductListFromScript(value);
        return true;
    };
    write(read, [&](TMolMatchSettings& s) { s.negativeAdductList = list; });
}

void TMassMolMatchSettingsWrapper::setMaxChargePos(int value)
{
    // The engine has already converted the int. scriptIntFits checks the script's own argument by
    // property name, so a value past 32 bits throws instead of arriving wrapped.
    write([&] { return scriptIntFits(context(), QStringLiteral("maxChargePos")); },
          [&](TMolMatchSettings& s) { s.maxChargePositive = value; });
}

void TMassMolMatchSettingsWrapper::setMaxChargeNeg(int value)
{
    write([&] { return scriptIntFits(context(), QStringLiteral("maxChargeNeg")); },
          [&](TMolMatchSettings& s) { s.maxChargeNegative = value; });
}

void TMassMolMatchSettingsWrapper::setEnableDimers(bool on)
{
    // No bool argument can be refused, so scriptValuesTaken serves as the read step.
    write(scriptValuesTaken, [&](TMolMatchSettings& s) { s.enableDimers = on; });
}

void TMassMolMatchSettingsWrapper::setScoreThreshold(double value)
{
    // Unlike the int setters, the converted double itself is checked, so NaN or Infinity is
    // refused.
    write([&] { return scriptDoubleFits(context(), QStringLiteral("scoreThreshold"), value); },
          [&](TMolMatchSettings& s) { s.scoreThreshold = value; });
}

void TMassMolMatchSettingsWrapper::setMaxMatchesPerMolecule(int value)
{
    write([&] { return scriptIntFits(context(), QStringLiteral("maxMatchesPerMolecule")); },
          [&](TMolMatchSettings& s) { s.maxMatchesPerMolecule = value; });
}

void TMassMolMatchSettingsWrapper::setMaxMatchesPerSpectrum(int value)
{
    write([&] { return scriptIntFits(context(), QStringLiteral("maxMatchesPerSpectrum")); },
          [&](TMolMatchSettings& s) { s.maxMatchesPerSpectrum = value; });
}

void TMassMolMatchSettingsWrapper::setMsTolerance(double value)
{
    write([&] { return scriptDoubleFits(context(), QStringLiteral("msTolerance"), value); },
          [&](TMolMatchSettings& s) { s.msTolerance = value; });
}

void TMassMolMatchSettingsWrapper::setMsmsTolerance(double value)
{
    write([&] { return scriptDoubleFits(context(), QStringLiteral("msmsTolerance"), value); },
          [&](TMolMatchSettings& s) { s.msmsTolerance = value; });
}

QString TMassMolMatchSettingsWrapper::toleranceUnits() const
{
    return m_values.toleranceInDa ? QStringLiteral("Da") : QStringLiteral("ppm");
}

void TMassMolMatchSettingsWrapper::setToleranceUnits(const QString& text)
{
    // Lower-casing lets "DA", "Da" and "da" all select Dalton. The check runs before write, so an
    // unknown unit throws nothing and leaves both record and matcher alone.
    const QString units = text.toLower();
    if (units != QLatin1String("da") && units != QLatin1String("ppm"))
        return;
    write(scriptValuesTaken, [&](TMolMatchSettings& s) { s.toleranceInDa = units == QLatin1String("da"); });
}

// Match object

TMassMolMatchWrapper::TMassMolMatchWrapper(TCanvasMass* item, QObject* parent)
    : QObject(parent), m_item(item), m_settings([this, item] { return new TMassMolMatchSettingsWrapper(item, this); })
{
    setObjectName(QStringLiteral("MassMolMatch"));
}

QScriptValue TMassMolMatchWrapper::settings() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    // A gone item reads undefined even though the settings object and its record still exist.
    if (!liveMatcher(m_item))
        return e->undefinedValue();
    return wrapChildObject(e, m_settings.get(), thisObject());
}

void TMassMolMatchWrapper::setSettings(const QScriptValue& value)
{
    // A plain object such as {enableDimers: true} is applied member by member through the settings
    // setters, each running its own check and pushing the whole record.
    assignAfterFinding(context(), [this] { return liveMatcher(m_item); }, value, m_settings.get());
}

QScriptValue TMassMolMatchWrapper::results() const
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    const TKSMoleculeMatcher2* matcher = liveMatcher(m_item);
    if (!matcher)
        return e->undefinedValue();
    // Copied on every read; the returned array does not follow later matching.
    const std::vector<TKSMoleculeMatchResult2>& list = matcher->getResults();
    QScriptValue array = e->newArray(static_cast<uint>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        const TKSMoleculeMatchResult2& r = list[i];
        QScriptValue object = e->newObject();
        object.setProperty(QStringLiteral("moleculeId"), QString::fromStdWString(r.getMoleculeId()));
        object.setProperty(QStringLiteral("matched"), r.getIsMatched());
        // Unmatched results carry only moleculeId and matched; score, retTime and scan are absent
        // rather than zero, so scripts should test matched first.
        if (r.getIsMatched()) {
            object.setProperty(QStringLiteral("score"), r.getMatchScore());
            object.setProperty(QStringLiteral("similarity"), r.getSimilarityScore());
            object.setProperty(QStringLiteral("purity"), r.getPurityScore());
            object.setProperty(QStringLiteral("retTime"), r.getChromatogramPeak().apexRT);
            // Script numbers are doubles, hence the cast of the converted scan.
            object.setProperty(QStringLiteral("scan"), static_cast<double>(scanNumber(r.getChromatogramPeak().scan)));
        }
        array.setProperty(static_cast<quint32>(i), object, QScriptValue::ReadOnly);
    }
    return array;
}
