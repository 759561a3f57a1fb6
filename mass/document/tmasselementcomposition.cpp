/*
 * Keeps a mass item's elemental-composition state and carries composition constraints between
 * memory, the application settings and block streams. The constraint writers emit an empty header
 * block and then a data block. Each reader skips that header, reads its fields inside a
 * length-checked block and returns a default value when the block does not read whole. Stored
 * constraints go out through elementConstraintsToByteArray and storeSettingsValue, and come back
 * through elementConstraintsFromByteArray, with the built-in defaults as the fallback.
 * compositionFailureText explains a false compute by running throwaway calculators on altered
 * copies of the constraints, so the caller's calculator and its results stay as they were.
 */
#include "tmasselementcomposition.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariant>

#include "storedsettings.h"
#include "tcoreimage.h"
#include "tstreambytes.h"

const char* const kCompositionConstraintsKey = "Mass/Elemental Composition/Constraints";

namespace {

// The fewest bytes a stored element constraint takes: two empty blocks.
constexpr qint64 kMinConstraintBytes = 8;

}  // namespace

TMassElementComposition::TMassElementComposition()
{
    // The built-in defaults stand until loadSavedConstraints replaces them with the stored ones.
    m_calculator.setConstraints(defaultCompositionConstraints());
}

void TMassElementComposition::loadSavedConstraints()
{
    m_calculator.setConstraints(loadCompositionConstraints());
}

void TMassElementComposition::save(TDataStream& s) const
{
    s.beginBlock();
    s.beginBlock();
    s.endBlock();
    // The image goes as one length-prefixed byte array, so a reader can take it whole and check
    // its length before the core library sees it.
    s << coreImageBytes(m_calculator);
    s << m_spectrumId;
    s.endBlock();
}

void TMassElementComposition::load(TDataStream& s)
{
    QByteArray image;
    QUuid spectrumId;
    // Both members are read into locals first, so a state block that does not read whole leaves
    // the spectrum id and the calculator as they were.
    const bool read = readBlock(s, BlockLength::Checked, [&] {
        s.skipBlock();
        if (readByteArray(s, image))
            s >> spectrumId;
    });
    if (!read)
        return;
    // The id is taken even when the calculator then refuses the image, so the id can name a
    // spectrum while the calculator keeps its earlier state.
    m_spectrumId = spectrumId;
    // A refused image leaves the calculator as it was.
    coreImageRead(m_calculator, image);
}

TKSCompositionConstraints defaultCompositionConstraints()
{
    TKSCompositionConstraints c;
    c.setElementConstraints({TKSElementConstraint(L"C", 0, 100), TKSElementConstraint(L"H", 0, 200),
                             TKSElementConstraint(L"N", 0, 10), TKSElementConstraint(L"O", 0, 10),
                             TKSElementConstraint(L"S", 0, 5)});
    c.setDBEMinimum(-0.5f);
    c.setDBEMaximum(20.0f);
    c.setAdduct(L"H");
    c.setElectronMode(TKSCompositionConstraints::AllElectrons);
    c.setUseToleranceInDa(false);
    // With setUseToleranceInDa(false) just above, this 5 is a ppm tolerance.
    c.setTolerance(5.0);
    c.setChargeState(1);
    c.setMaximumResultCount(-1);
    c.setFitnessThreshold(0.0f);
    return c;
}

TKSCompositionConstraints loadCompositionConstraints()
{
    // Nothing stored and an empty stored value both come back as an empty array, and both give the
    // defaults without any parsing.
    const QByteArray bytes = QSettings().value(QLatin1String(kCompositionConstraintsKey), QByteArray()).toByteArray();
    if (bytes.isEmpty())
        return defaultCompositionConstraints();
    bool ok = false;
    const TKSCompositionConstraints c = elementConstraintsFromByteArray(bytes, &ok);
    // A failed read returns default-constructed constraints; here the built-in defaults take their
    // place.
    return ok ? c : defaultCompositionConstraints();
}

bool saveCompositionConstraints(const TKSCompositionConstraints& constraints, QString* error)
{
    return storeSettingsValue(QLatin1String(kCompositionConstraintsKey), elementConstraintsToByteArray(constraints),
                              error);
}

QByteArray elementConstraintsToByteArray(const TKSCompositionConstraints& constraints)
{
    QByteArray bytes;
    TDataStream s(&bytes, QIODevice::WriteOnly, 0);
    writeCompositionConstraints(constraints, s);
    return bytes;
}

TKSCompositionConstraints elementConstraintsFromByteArray(const QByteArray& bytes, bool* ok)
{
    // The read-only stream is given a copy because its constructor takes a non-const array; the
    // caller's bytes are not touched.
    QByteArray buffer = bytes;
    TDataStream s(&buffer, QIODevice::ReadOnly, 0);
    const TKSCompositionConstraints c = readCompositionConstraints(s);
    if (ok)
        *ok = s.ok();
    return c;
}

void writeElementConstraint(const TKSElementConstraint& constraint, TDataStream& s)
{
    s.beginBlock();
    s.endBlock();
    s.beginBlock();
    s << QString::fromStdWString(constraint.getSymbol());
    s << qint32(constraint.getMinimumCount()) << qint32(constraint.getMaximumCount());
    s.endBlock();
}

TKSElementConstraint readElementConstraint(TDataStream& s)
{
    // The result stays default-constructed unless the whole block reads, so the symbol and both
    // counts are applied together or not at all.
    TKSElementConstraint c;
    s.skipBlock();
    QString symbol;
    qint32 minimum = 0;
    qint32 maximum = 0;
    const bool read = readBlock(s, BlockLength::Checked, [&] {
        if (s.readString(symbol))
            s >> minimum >> maximum;
    });
    if (read) {
        c.setSymbol(symbol.toStdWString());
        c.setMinimumCount(minimum);
        c.setMaximumCount(maximum);
    }
    return c;
}

void writeElementConstraints(const std::vector<TKSElementConstraint>& constraints, TDataStream& s)
{
    s.beginBlock();
    s.endBlock();
    s.beginBlock();
    s << qint32(constraints.size());
    for (const TKSElementConstraint& c : constraints)
        writeElementConstraint(c, s);
    s.endBlock();
}

std::vector<TKSElementConstraint> readElementConstraints(TDataStream& s)
{
    std::vector<TKSElementConstraint> list;
    s.skipBlock();
    const bool read = readBlock(s, BlockLength::Checked, [&] {
        // Each stored constraint takes at least 8 bytes, and the count is checked against that:
        // with 40 bytes left, at most 5 entries can fit.
        const qint32 n = s.readCount(kMinConstraintBytes);
        // The loop ends at the first failure, so a bad entry stops the read instead of producing a
        // run of empty constraints.
        for (qint32 i = 0; i < n && s.ok(); ++i) {
            TKSElementConstraint c = readElementConstraint(s);
            if (s.ok())
                list.push_back(std::move(c));
        }
    });
    // A block that fails gives an empty list, not the entries read before the failure.
    if (!read)
        list.clear();
    return list;
}

void writeCompositionConstraints(const TKSCompositionConstraints& c, TDataStream& s)
{
    s.beginBlock();
    s.endBlock();
    s.beginBlock();
    writeElementConstraints(c.getElementConstraints(), s);
    s << c.getDBEMinimum() << c.getDBEMaximum();
    s << c.getUseToleranceInDa();
    s << c.getTolerance();
    s << qint32(c.getElectronMode()) << qint32(c.getChargeState());
    s << QString::fromStdWString(c.getAdduct());
    s << c.getFitnessThreshold();
    s << qint32(c.getMaximumResultCount());
    s.endBlock();
}

TKSCompositionConstraints readCompositionConstraints(TDataStream& s)
{
    // The fields go into locals and are applied to `read` only inside the block; when the block
    // does not read whole, the caller gets default-constructed constraints, not the built-in
    // defaults.
    TKSCompositionConstraints read;
    s.skipBlock();
    const bool whole = readBlock(s, BlockLength::Checked, [&] {
        std::vector<TKSElementConstraint> elements = readElementConstraints(s);
        float dbeMinimum = 0;
        float dbeMaximum = 0;
        bool inDa = false;
        double tolerance = 0;
        qint32 electronMode = 0;
        qint32 charge = 0;
        QString adduct;
        float fitness = 0;
        qint32 maximumResults = 0;
        // This order must match writeCompositionConstraints field for field: two floats, a bool, a
        // double, two qint32, the adduct, a float and a qint32.
        s >> dbeMinimum >> dbeMaximum >> inDa >> tolerance >> electronMode >> charge;
        s.readString(adduct);
        s >> fitness >> maximumResults;
        // These setters run even after a failure partway through the block, but `read` is then
        // dropped because whole is false.
        read.setElementConstraints(elements);
        read.setDBEMinimum(dbeMinimum);
        read.setDBEMaximum(dbeMaximum);
        read.setUseToleranceInDa(inDa);
        read.setTolerance(tolerance);
        read.setElectronMode(electronMode);
        read.setChargeState(charge);
        read.setAdduct(adduct.toStdWString());
        read.setFitnessThreshold(fitness);
        read.setMaximumResultCount(maximumResults);
    });
    return whole ? read : TKSCompositionConstraints();
}

namespace {

// Whether the calculator searches these constraints at this m/z.
bool constraintsSearched(const TKSCompositionConstraints& constraints, const TKSElementTable& table, double mz)
{
    // A fresh calculator for each probe leaves the caller's calculator and its last results
    // untouched; compute's answer is the whole test.
    TKSCompositionCalculator probe;
    probe.setConstraints(constraints);
    probe.setElementTable(&table);
    return probe.compute(mz);
}

QString quotedText(const std::wstring& text)
{
    return QLatin1Char('"') + QString::fromStdWString(text) + QLatin1Char('"');
}

QString constraintNumber(double value)
{
    // Six significant digits in the shortest form: 5.0 gives "5" and 0.0000001 gives "1e-07".
    return QString::number(value, 'g', 6);
}

// The fields of the constraints the calculator cannot search, each with
// its value. Each field is tried on its own within constraints that are
// searched (the table's first element 0 to 1, no adduct, the rest the
// library's defaults): whatever refuses it there is named, so the rules
// stay the library's. Empty when no field refuses on its own.
QStringList unsearchableFields(const TKSCompositionConstraints& given, const TKSElementTable& table, double mz)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("TMassElementComposition", text); };
    TKSCompositionConstraints base;
    base.setElementConstraints({TKSElementConstraint(table.getSymbol(0), 0, 1)});
    base.setAdduct(std::wstring());
    QStringList fields;
    // When even the one-element base does not compute, no single field can be blamed, and the
    // empty list sends the caller to its general message.
    if (!constraintsSearched(base, table, mz))
        return fields;
    auto with = [&](auto change) {
        TKSCompositionConstraints c = base;
        change(c);
        return constraintsSearched(c, table, mz);
    };

    const std::vector<TKSElementConstraint>& elements = given.getElementConstraints();
    if (elements.empty())
        fields << tr("no element listed");
    QList<std::wstring> seen;
    for (const TKSElementConstraint& e : elements) {
        const std::wstring& symbol = e.getSymbol();
        // Each element gets at most one reason, tried in this order: its symbol alone with range 0
        // to 1, then its own counts, then, if the symbol came earlier, the same symbol listed
        // twice. A symbol the table lacks fails the first probe, and its counts are then not
        // tested.
        if (!with([&](auto& c) { c.setElementConstraints({TKSElementConstraint(symbol, 0, 1)}); }))
            fields << tr("the element %1, which the element table lacks").arg(quotedText(symbol));
        else if (!with([&](auto& c) { c.setElementConstraints({e}); }))
            fields << tr("the counts %1 to %2 of the element %3")
                          .arg(e.getMinimumCount())
                          .arg(e.getMaximumCount())
                          .arg(quotedText(symbol));
        else if (seen.contains(symbol) &&
                 !with([&](auto& c) { c.setElementConstraints({TKSElementConstraint(symbol, 0, 1),
                                                               TKSElementConstraint(symbol, 0, 1)}); }))
            fields << tr("the element %1 listed twice").arg(quotedText(symbol));
        // The symbol is added only after its tests, so its first appearance never counts as a
        // repeat.
        seen << symbol;
    }
    // A symbol listed three times gives the "listed twice" text twice, and identical entries with
    // refused counts give the same text twice; one copy of each is kept.
    fields.removeDuplicates();
    const QString unit = given.getUseToleranceInDa() ? QStringLiteral("Da") : QStringLiteral("ppm");
    // The tolerance is tested with its own unit flag, since the same number means ppm or Da
    // depending on that flag.
    if (!with([&](auto& c) {
            c.setUseToleranceInDa(given.getUseToleranceInDa());
            c.setTolerance(given.getTolerance());
        }))
        fields << tr("the tolerance %1 %2").arg(constraintNumber(given.getTolerance()), unit);
    if (!with([&](auto& c) {
            c.setDBEMinimum(given.getDBEMinimum());
            c.setDBEMaximum(given.getDBEMaximum());
        }))
        fields << tr("the DBE range %1 to %2").arg(constraintNumber(given.getDBEMinimum()), constraintNumber(given.getDBEMaximum()));
    // The electron mode and the maximum result count are not probed, so they are never named.
    if (!with([&](auto& c) { c.setChargeState(given.getChargeState()); }))
        fields << tr("the charge state %1").arg(given.getChargeState());
    if (!with([&](auto& c) { c.setAdduct(given.getAdduct()); }))
        fields << tr("the adduct %1, which the element table cannot spell").arg(quotedText(given.getAdduct()));
    if (!with([&](auto& c) { c.setFitnessThreshold(given.getFitnessThreshold()); }))
        fields << tr("the fitness threshold %1").arg(constraintNumber(given.getFitnessThreshold()));
    return fields;
}

}  // namespace

QString compositionFailureText(const TKSCompositionCalculator& calculator, const TKSElementTable* table, double mz)
{
    if (!table || table->isEmpty())
        return QCoreApplication::translate("TMassElementComposition",
                                           "The elemental composition was not computed: no element table is "
                                           "loaded.");
    TKSCompositionConstraints narrowed = calculator.getConstraints();
    std::vector<TKSElementConstraint> elements = narrowed.getElementConstraints();
    // Each element with a well-formed range is narrowed to its minimum: the minimum is at least 0,
    // not above the maximum, and the maximum is within kMaxFormulaCount. So C 0 to 100 becomes C 0
    // to 0, H 2 to 200 becomes H 2 to 2, and any other range stays as it is.
    for (TKSElementConstraint& e : elements)
        if (e.getMinimumCount() >= 0 && e.getMinimumCount() <= e.getMaximumCount() &&
            e.getMaximumCount() <= TKSFormula::kMaxFormulaCount)
            e.setMaximumCount(e.getMinimumCount());
    narrowed.setElementConstraints(elements);
    TKSCompositionCalculator probe;
    probe.setConstraints(narrowed);
    probe.setElementTable(table);
    // The narrowed copy differs only in the widths of its ranges, so when it computes, the full
    // search failed because of its size.
    if (probe.compute(mz))
        return QCoreApplication::translate("TMassElementComposition",
                                           "The elemental composition was not computed: the search would pass its "
                                           "bounds (50,000,000 formulas visited or 200,000 found). Narrow the "
                                           "element ranges or the tolerance.");
    const QStringList fields = unsearchableFields(calculator.getConstraints(), *table, mz);
    if (!fields.isEmpty())
        return QCoreApplication::translate("TMassElementComposition",
                                           "The elemental composition was not computed: the constraints cannot be "
                                           "searched with %1.")
            .arg(fields.join(QLatin1String("; ")));
    // No field is refused on its own, so only their combination is left to blame.
    return QCoreApplication::translate("TMassElementComposition",
                                       "The elemental composition was not computed: the constraints cannot be "
                                       "searched.");
}

QString elementTableFilePath()
{
    // Only the path is built; whether the file exists is not checked.
    return QCoreApplication::applicationDirPath() + QLatin1String("/KSElements.ini");
}
