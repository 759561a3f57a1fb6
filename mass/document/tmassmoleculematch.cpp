/*
 * Carries the molecule-match state of a mass item. TMolMatchSettings is a plain record that is
 * converted to and from the core library's matcher and stored in the application settings.
 * TMassMoleculeMatch holds the matcher, the selected result, the injection, four input-function
 * indices and a key-to-object map of result data objects, which the map owns. One object may stand
 * under several keys; deleteObjects and takeResultObjects delete each distinct object once.
 * Readers fill locals or copies and apply them only when their block reads whole, and
 * moleculeMatchRefusalText probes each adduct entry with a throwaway matcher.
 */
#include "tmassmoleculematch.h"

#include <QCoreApplication>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "storedsettings.h"
#include "tcoreimage.h"
#include "tstreambytes.h"

const char* const kMolMatchSettingsKey = "Mass/Molecule Match/Settings";

namespace {

// The fewest bytes of a stored adduct pair (two strings) and of a stored
// result-object entry (its key and the object's kind).
constexpr qint64 kMinPairBytes = 8;
constexpr qint64 kMinEntryBytes = 8;
// The four slots hold MS positive, MS negative, MS/MS positive and MS/MS negative in that order,
// as setInputFunctions stores them.
constexpr int kInputFunctionCount = 4;

bool readAdductList(TDataStream& s, TAdductList& list)
{
    list.clear();
    // The count is checked at no less than 8 bytes a pair, and the first unreadable string ends
    // the list. The stream's state is the answer.
    const qint32 n = s.readCount(kMinPairBytes);
    for (qint32 i = 0; i < n; ++i) {
        TAdductPair pair;
        if (!s.readString(pair.first) || !s.readString(pair.second))
            break;
        list.append(pair);
    }
    return s.ok();
}

void writeEmptyBlock(TDataStream& s)
{
    s.beginBlock();
    s.endBlock();
}

// Whether the library reads an ion text (an adduct or a loss) with this
// table: the composition calculator reads its adduct as the matcher
// reads both, so a search of the table's first element with the text as
// its adduct runs exactly when the text is spelled. Unknown (true) when
// even the search without an adduct does not run.
bool ionTextSpelled(const std::wstring& text, const TKSElementTable& table)
{
    TKSCompositionConstraints constraints;
    constraints.setElementConstraints({TKSElementConstraint(table.getSymbol(0), 0, 1)});
    constraints.setAdduct(std::wstring());
    TKSCompositionCalculator probe;
    probe.setElementTable(&table);
    probe.setConstraints(constraints);
    // Both probes use the same m/z and element, differing only in the adduct, so a false on the
    // second one comes from the text.
    if (!probe.compute(100.0))
        return true;
    constraints.setAdduct(text);
    probe.setConstraints(constraints);
    return probe.compute(100.0);
}

bool ionSpecUsable(const TKSMoleculeMatcher2::CIonSpec& spec, bool positive, const TKSElementTable& table)
{
    TKSMoleculeMatcher2 probe;
    probe.setElementTable(&table);
    // The matcher's own setAdducts answer decides; the other side is left empty, so only this
    // entry is tested.
    return positive ? probe.setAdducts({spec}, {}) : probe.setAdducts({}, {spec});
}

QString unusableIonSpecText(const TKSMoleculeMatcher2::CIonSpec& spec, bool positive, const TKSElementTable& table)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("TMassMoleculeMatch", text); };
    const QString adduct = QString::fromStdWString(spec.adduct);
    const QString loss = QString::fromStdWString(spec.loss);
    QString entry = (positive ? tr("the positive adduct \"%1\"") : tr("the negative adduct \"%1\"")).arg(adduct);
    if (!loss.isEmpty())
        entry += tr(" with the loss \"%1\"").arg(loss);
    QString why;
    // Reasons are tried in order: an adduct the table cannot spell, a loss it cannot spell, an
    // entry the matcher takes on the other side, and otherwise no charge. An empty loss passes its
    // test, since that probe then equals the baseline.
    if (!ionTextSpelled(spec.adduct, table))
        why = tr("the element table cannot spell \"%1\"").arg(adduct);
    else if (!ionTextSpelled(spec.loss, table))
        why = tr("the element table cannot spell \"%1\"").arg(loss);
    else if (ionSpecUsable(spec, !positive, table))
        why = positive ? tr("it makes negative ions") : tr("it makes positive ions");
    else
        why = tr("it carries no charge");
    // The entry and its reason make one item of the list that moleculeMatchRefusalText joins with
    // semicolons.
    return entry + QLatin1String(" (") + why + QLatin1Char(')');
}

}  // namespace

// --- TMolMatchSettings -----------------------------------------------------------------

TMolMatchSettings::TMolMatchSettings()
    : maxChargePositive(1),
      maxChargeNegative(1),
      enableDimers(false),
      scoreThreshold(0.5),
      maxMatchesPerMolecule(1),
      maxMatchesPerSpectrum(1),
      msTolerance(5.0),
      msmsTolerance(10.0),
      toleranceInDa(false)
{
    // Converted as the matcher's lists are, so that the default record and
    // one read from a default matcher write the same bytes.
    ionSpecsToAdductList({TKSMoleculeMatcher2::CIonSpec(L"H+", L"")}, positiveAdductList);
    ionSpecsToAdductList({TKSMoleculeMatcher2::CIonSpec(L"", L"H+")}, negativeAdductList);
}

TMolMatchSettings::TMolMatchSettings(const TKSMoleculeMatcher2& matcher) : TMolMatchSettings()
{
    std::vector<TKSMoleculeMatcher2::CIonSpec> positive;
    std::vector<TKSMoleculeMatcher2::CIonSpec> negative;
    matcher.getAdducts(positive, negative);
    ionSpecsToAdductList(positive, positiveAdductList);
    ionSpecsToAdductList(negative, negativeAdductList);
    enableDimers = matcher.getEnableDimers();
    matcher.getMaximumChargeStates(maxChargePositive, maxChargeNegative);
    maxMatchesPerMolecule = matcher.getMaximumMatchesPerMolecule();
    maxMatchesPerSpectrum = matcher.getMaximumMatchesPerSpectrum();
    matcher.getMZTolerance(msTolerance, msmsTolerance, toleranceInDa);
    scoreThreshold = matcher.getScoreThreshold();
}

std::vector<TKSMoleculeMatcher2::CIonSpec> TMolMatchSettings::positiveAdducts() const
{
    return adductListToIonSpecs(positiveAdductList);
}

std::vector<TKSMoleculeMatcher2::CIonSpec> TMolMatchSettings::negativeAdducts() const
{
    return adductListToIonSpecs(negativeAdductList);
}

void TMolMatchSettings::save(TDataStream& s) const
{
    // Layout: [ [] positive list, negative list, two qint32 charge limits, dimers flag, score
    // threshold, two qint32 match limits, MS and MS/MS tolerances, tolerance-in-Da flag ]; load
    // reads the fields in the same order.
    s.beginBlock();
    writeEmptyBlock(s);
    s << positiveAdductList << negativeAdductList;
    s << qint32(maxChargePositive) << qint32(maxChargeNegative);
    s << enableDimers;
    s << scoreThreshold;
    s << qint32(maxMatchesPerMolecule) << qint32(maxMatchesPerSpectrum);
    s << msTolerance << msmsTolerance;
    s << toleranceInDa;
    s.endBlock();
}

void TMolMatchSettings::load(TDataStream& s)
{
    // The copy collects the values read and replaces *this only when the block reads whole;
    // otherwise nothing changes.
    TMolMatchSettings read(*this);
    const bool whole = readBlock(s, BlockLength::Checked, [&] {
        s.skipBlock();
        // An unreadable list means the stream has failed, and the block then does not read whole.
        if (!readAdductList(s, read.positiveAdductList) || !readAdductList(s, read.negativeAdductList))
            return;
        qint32 chargePositive = 0, chargeNegative = 0, perMolecule = 0, perSpectrum = 0;
        s >> chargePositive >> chargeNegative >> read.enableDimers >> read.scoreThreshold >> perMolecule >>
            perSpectrum >> read.msTolerance >> read.msmsTolerance >> read.toleranceInDa;
        read.maxChargePositive = chargePositive;
        read.maxChargeNegative = chargeNegative;
        read.maxMatchesPerMolecule = perMolecule;
        read.maxMatchesPerSpectrum = perSpectrum;
    });
    if (whole)
        *this = read;
}

// --- conversions and stored settings ----------------------------------------------------

void ionSpecsToAdductList(const std::vector<TKSMoleculeMatcher2::CIonSpec>& specs, TAdductList& list)
{
    list.clear();
    for (const TKSMoleculeMatcher2::CIonSpec& spec : specs)
        list.append(TAdductPair(QString::fromStdWString(spec.adduct), QString::fromStdWString(spec.loss)));
}

std::vector<TKSMoleculeMatcher2::CIonSpec> adductListToIonSpecs(const TAdductList& list)
{
    std::vector<TKSMoleculeMatcher2::CIonSpec> specs;
    specs.reserve(static_cast<size_t>(list.size()));
    for (const TAdductPair& pair : list)
        specs.emplace_back(pair.first.toStdWString(), pair.second.toStdWString());
    return specs;
}

QByteArray molMatchSettingsToByteArray(const TMolMatchSettings& settings)
{
    QByteArray bytes;
    TDataStream s(&bytes, QIODevice::WriteOnly, 0);
    settings.save(s);
    return bytes;
}

bool molMatchSettingsFromByteArray(const QByteArray& bytes, TMolMatchSettings& settings)
{
    QByteArray buffer = bytes;
    TDataStream s(&buffer, QIODevice::ReadOnly, 0);
    settings.load(s);
    // False means damaged bytes; the settings then stay as they were, because load replaces them
    // only on a whole read.
    return s.ok();
}

bool saveMolMatchSettings(const TMolMatchSettings& settings, QString* error)
{
    return storeSettingsValue(QLatin1String(kMolMatchSettingsKey), molMatchSettingsToByteArray(settings), error);
}

QString moleculeMatchRefusalText(const TKSMoleculeMatcher2& matcher, const TKSElementTable* table)
{
    if (!table || table->isEmpty())
        return QString();
    std::vector<TKSMoleculeMatcher2::CIonSpec> positive, negative;
    matcher.getAdducts(positive, negative);
    QStringList unusable;
    // Every refused entry on each side is named, not only the first.
    for (const auto& spec : positive)
        if (!ionSpecUsable(spec, true, *table))
            unusable << unusableIonSpecText(spec, true, *table);
    for (const auto& spec : negative)
        if (!ionSpecUsable(spec, false, *table))
            unusable << unusableIonSpecText(spec, false, *table);
    if (unusable.isEmpty())
        return QString();
    return QCoreApplication::translate("TMassMoleculeMatch",
                                       "The molecules were not matched: the matcher cannot use %1.")
        .arg(unusable.join(QLatin1String("; ")));
}

TMolMatchSettings loadMolMatchSettings()
{
    // Starting from a fresh matcher's values makes missing or damaged stored bytes give the
    // matcher's own defaults, not those of the default constructor.
    const TKSMoleculeMatcher2 fresh;
    TMolMatchSettings settings(fresh);
    const QByteArray bytes = QSettings().value(QLatin1String(kMolMatchSettingsKey), QByteArray()).toByteArray();
    if (!bytes.isEmpty())
        molMatchSettingsFromByteArray(bytes, settings);  // damaged bytes leave the matcher's defaults
    return settings;
}

// --- TMassMoleculeMatch ----------------------------------------------------------------

TMassMoleculeMatch::TMassMoleculeMatch()
    : m_selectedResult(-1), m_injection(-1), m_inputFunctions(kInputFunctionCount, -1)
{
}

TMassMoleculeMatch::~TMassMoleculeMatch()
{
    deleteObjects(m_resultObjects);
}

TMolMatchSettings TMassMoleculeMatch::settings() const
{
    return TMolMatchSettings(m_matcher);
}

void TMassMoleculeMatch::applySettings(const TMolMatchSettings& settings)
{
    // Kept as given, usable or not (the table may come only with the
    // match): a match refuses entries it cannot use before it runs
    // (moleculeMatchRefusalText).
    m_matcher.setAdducts(settings.positiveAdducts(), settings.negativeAdducts());
    m_matcher.setMaximumChargeStates(settings.maxChargePositive, settings.maxChargeNegative);
    m_matcher.setEnableDimers(settings.enableDimers);
    m_matcher.setScoreThreshold(settings.scoreThreshold);
    m_matcher.setMaximumMatchesPerMolecule(settings.maxMatchesPerMolecule);
    m_matcher.setMaximumMatchesPerSpectrum(settings.maxMatchesPerSpectrum);
    m_matcher.setMZTolerance(settings.msTolerance, settings.msmsTolerance, settings.toleranceInDa);
}

void TMassMoleculeMatch::loadSavedSettings()
{
    applySettings(loadMolMatchSettings());
}

void TMassMoleculeMatch::setInputFunctions(int injection, int msPositive, int msmsPositive, int msNegative,
                                           int msmsNegative)
{
    m_injection = injection;
    // The arguments come in as MS+, MS/MS+, MS-, MS/MS- but are stored as MS+, MS-, MS/MS+,
    // MS/MS-: setInputFunctions(0, 1, 2, 3, 4) stores {1, 3, 2, 4}.
    m_inputFunctions = {msPositive, msNegative, msmsPositive, msmsNegative};
}

bool TMassMoleculeMatch::isValidResultIndex(int index) const
{
    // -1, the constructor's value for no selection, is not a valid index, and neither is any index
    // at or past the result count.
    return index >= 0 && static_cast<size_t>(index) < m_matcher.getResults().size();
}

void TMassMoleculeMatch::setResultObject(int key, TMassDataObj* object)
{
    // The map takes ownership of `object`; a null object removes the key instead.
    TMassDataObj* old = m_resultObjects.value(key, nullptr);
    if (object)
        m_resultObjects.insert(key, object);
    else
        m_resultObjects.remove(key);
    // The old object is deleted only when another has replaced it and no other key still holds it.
    // With one object under keys 1 and 2, setResultObject(1, nullptr) leaves it alive under 2.
    if (old && old != object && !m_resultObjects.values().contains(old))
        delete old;
}

void TMassMoleculeMatch::deleteObjects(QMap<int, TMassDataObj*>& objects)
{
    // One object may stand under two keys; it is deleted once.
    const QList<TMassDataObj*> values = objects.values();
    const QSet<TMassDataObj*> distinct(values.begin(), values.end());
    // The map is cleared before the deletes, so it never holds a pointer to a deleted object.
    objects.clear();
    qDeleteAll(distinct);
}

void TMassMoleculeMatch::takeResultObjects(QMap<int, TMassDataObj*>& objects)
{
    const QList<TMassDataObj*> incoming = objects.values();
    // Objects that also arrive in `objects` are kept, so an object in both maps is not deleted and
    // then adopted.
    for (TMassDataObj* old : QSet<TMassDataObj*>(m_resultObjects.cbegin(), m_resultObjects.cend())) {
        if (!incoming.contains(old))
            delete old;
    }
    m_resultObjects = objects;
    objects.clear();
}

void TMassMoleculeMatch::clearResultObjects()
{
    deleteObjects(m_resultObjects);
}

void TMassMoleculeMatch::saveResultObjects(TDataStream& s) const
{
    writeEmptyBlock(s);
    // An object under two keys is written twice and reads back as two separate objects.
    s << qint32(m_resultObjects.size());
    for (auto it = m_resultObjects.cbegin(); it != m_resultObjects.cend(); ++it) {
        s << qint32(it.key());
        TMassDataObj::writeToStream(s, *it.value());
    }
}

TMassMoleculeMatch::EntryEnd TMassMoleculeMatch::readResultObjects(TDataStream& s, QMap<int, TMassDataObj*>& out)
{
    s.skipBlock();
    // Each entry takes at least 8 bytes (a key and a kind), and the count is checked against that.
    const qint32 n = s.readCount(kMinEntryBytes);
    for (qint32 i = 0; i < n; ++i) {
        qint32 key = 0;
        s >> key;
        if (!s.ok())
            break;
        TMassDataObj* object = TMassDataObj::createFromStream(s);
        if (!object) {
            // A null with the stream still ok means an unknown kind: its bytes have no known
            // length, so no later entry can be found.
            if (s.ok())
                return EntryEnd::UnknownKind;
            // A null with the stream failed means damaged bytes; the objects read so far stay in
            // `out`, which the caller owns.
            break;
        }
        // A key stored twice: the later object stands.
        delete out.value(key, nullptr);
        out.insert(key, object);
    }
    return EntryEnd::Data;
}

void TMassMoleculeMatch::loadResultObjects(TDataStream& s)
{
    // Unlike load, this reads the result objects with no block around them, so nothing marks where
    // an unknown object ends.
    QMap<int, TMassDataObj*> read;
    // Entries after an unknown kind no longer line up: stop at the end of
    // the data, which holds nothing but the result objects.
    if (readResultObjects(s, read) == EntryEnd::UnknownKind)
        s.device()->seek(s.device()->size());
    takeResultObjects(read);
}

void TMassMoleculeMatch::save(TDataStream& s) const
{
    // Layout: [ [] matcher image, qint32 selected result, qint32 injection, input-function vector,
    // result objects ].
    s.beginBlock();
    writeEmptyBlock(s);
    s << coreImageBytes(m_matcher);
    s << qint32(m_selectedResult) << qint32(m_injection);
    s << m_inputFunctions;
    saveResultObjects(s);
    s.endBlock();
}

void TMassMoleculeMatch::load(TDataStream& s)
{
    QByteArray image;
    qint32 selected = -1, injection = -1;
    QVector<int> functions;
    QMap<int, TMassDataObj*> objects;
    const bool whole = readBlock(s, BlockLength::Checked, [&] {
        s.skipBlock();
        if (!readByteArray(s, image))
            return;
        s >> selected >> injection;
        if (readVector(s, functions, 4))
            readResultObjects(s, objects);  // an unknown kind ends them; the block's end follows
    });
    if (!whole) {
        // The objects read before the failure belong to nothing else, so they are deleted here.
        deleteObjects(objects);
        return;
    }
    // Callers index the four functions: a damaged count gives -1 where
    // an index is missing, and extra ones are dropped.
    const int stored = functions.size();
    functions.resize(kInputFunctionCount);
    for (int i = stored; i < kInputFunctionCount; ++i)
        functions[i] = -1;
    // The selected index is taken as stored; isValidResultIndex tells whether it names one of the
    // matcher's results.
    m_selectedResult = selected;
    m_injection = injection;
    m_inputFunctions = functions;
    coreImageRead(m_matcher, image);  // a refused image leaves the matcher as it was
    // The loaded objects replace the current ones; any current object not among them is deleted.
    takeResultObjects(objects);
}
