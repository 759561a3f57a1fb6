// The composition and molecule-match objects of a mass item over the
// bundled text dataset (its first compound is protonated caffeine at
// 195.0877): constraints and settings read and written on the item's
// calculator and matcher, the matcher's setter order through a recording
// double, results of real computations by the core library, odd values,
// and objects kept past their item.
#include "scripttest.h"

#include <QFile>

#include <limits>

#include "tbaseplot.h"
#include "tkselements.h"
#include "tmassdataobj.h"
#include "tmasselementcomposition.h"
#include "tmassmolmatchwrapper.h"

using namespace scripttest;

namespace {

// Reads a molfile from the source tree's tindrel data folder as Latin-1, one character per byte,
// and returns it as wide text for the matcher. A file that does not open is marked as a failure
// under its name, and readAll on it then gives empty text.
std::wstring molfileText(const char* name)
{
    QFile f(QStringLiteral(KS_SOURCE_DIR "/../../outside/tindrel/data/molfiles/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromLatin1(f.readAll()).toStdWString();
}

// Records the order of the setter calls the settings object makes.
struct RecordingMatcher {
    // One entry per setter call with its arguments formatted in, so the last test can compare both
    // order and values as one list.
    QStringList calls;
    void setAdducts(const std::vector<TKSMoleculeMatcher2::CIonSpec>& p,
                    const std::vector<TKSMoleculeMatcher2::CIonSpec>& n)
    {
        // Only the list sizes are kept: the default settings give "setAdducts(1,1)", one positive
        // and one negative entry.
        calls << QString("setAdducts(%1,%2)").arg(p.size()).arg(n.size());
    }
    void setMaximumChargeStates(int p, int n) { calls << QString("setMaximumChargeStates(%1,%2)").arg(p).arg(n); }
    // The bool goes to QString::arg as an int, so false is recorded as 0; setMZTolerance records
    // its Da flag the same way.
    void setEnableDimers(bool on) { calls << QString("setEnableDimers(%1)").arg(on); }
    void setScoreThreshold(double t) { calls << QString("setScoreThreshold(%1)").arg(t); }
    void setMaximumMatchesPerMolecule(int c) { calls << QString("setMaximumMatchesPerMolecule(%1)").arg(c); }
    void setMaximumMatchesPerSpectrum(int c) { calls << QString("setMaximumMatchesPerSpectrum(%1)").arg(c); }
    void setMZTolerance(double ms, double msms, bool da)
    {
        // QString::arg prints these doubles in its general format, so the default tolerances
        // appear as 5 and 10 with no decimals.
        calls << QString("setMZTolerance(%1,%2,%3)").arg(ms).arg(msms).arg(da);
    }
};

}  // namespace

// Each test starts from the bundled text dataset imported as an item and published to the script
// as x, plus a loaded element table. The calculator and matcher helpers reach the same core
// objects the script settings write to, so C++ checks see each script write at once.
class ScriptAnalysis : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        item = import(bundledTextDataset(), kTextProviderId);
        publish("x", item);
        // The globals it, ec, es, mm and ms are made once here and shared by the test's later
        // scripts. Each read of it.elementalComp yields a new object, so ec and es stay the
        // objects read now.
        run("var it = MassItem(x); var ec = it.elementalComp; var es = ec.settings; var mm = it.molMatch; "
            "var ms = mm.settings");
        // Several tests hand the table by address to the calculator and matcher, so it must load
        // before any of them runs; a failed load stops the test here.
        ASSERT_TRUE(table.initialize(elementTableFilePath().toStdWString()));
    }
    TKSCompositionCalculator& calculator() { return item->elementComposition().calculator(); }
    const TKSCompositionConstraints& constraints() { return calculator().getConstraints(); }
    TKSMoleculeMatcher2& matcher() { return item->moleculeMatch().matcher(); }
    // Walks the item's plots in order and answers the first data object that casts to a mass
    // spectrum, or null when none does. Callers that compute need it to be non-null.
    const TMassSpecDataObj* spectrum() const
    {
        for (TBasePlot* p : item->plots())
            if (const TMassSpecDataObj* s = TMassSpecDataObj::cast(item->dataObject(p->id())))
                return s;
        return nullptr;
    }

    // Not const: the match test swaps in the caffeine run so matcher() reaches it, and the last
    // test deletes the item and sets this to null.
    TCanvasMass* item = nullptr;
    TKSElementTable table;
};

TEST_F(ScriptAnalysis, CompositionConstraintsReadAndWritten)
{
    // The false shows that each read of elementalComp makes a new object rather than handing back
    // the one before.
    EXPECT_EQ(run("[ec.objectName, es.objectName, it.elementalComp === it.elementalComp].join()").toString(),
              "MassElemComposition,MassElCompSettings,false");
    EXPECT_EQ(run("it.elementalComp.objectName").toString(), "MassElemComposition");
    EXPECT_EQ(run("es.elements.map(function (e) { return e.symbol + e.min + '-' + e.max; }).join()").toString(),
              "C0-100,H0-200,N0-10,O0-10,S0-5");
    EXPECT_EQ(run("es.elements[0].objectName").toString(), "MassElementConstraint");
    EXPECT_EQ(run("[es.dbe.min, es.dbe.max, es.maxResults, es.tolerance.units, es.tolerance.value, "
                  "es.electronMode, es.chargeState, es.fitnessTheshold, es.adduct].join()")
                  .toString(),
              "-0.5,20,-1,ppm,5,All,1,0,H");

    // dbe.max is given as a string and is not taken, so the maximum stays 20. Units and electron
    // mode are written with spaces around them and are still accepted.
    run("es.dbe = {min: 1.5, max: '9'}; es.maxResults = 7; es.tolerance = {units: ' Da ', value: 3}; "
        "es.electronMode = ' Odd '; es.chargeState = -2; es.fitnessTheshold = 0.25; es.adduct = 'Na'");
    const TKSCompositionConstraints& c = constraints();
    EXPECT_EQ(c.getDBEMinimum(), 1.5f);
    EXPECT_EQ(c.getDBEMaximum(), 20.0f);
    EXPECT_EQ(c.getMaximumResultCount(), 7);
    EXPECT_TRUE(c.getUseToleranceInDa());
    EXPECT_EQ(c.getTolerance(), 3);
    // The electron mode codes, as the loop below confirms: Even is 1, Odd 2 and All 3.
    EXPECT_EQ(c.getElectronMode(), 2);
    EXPECT_EQ(c.getChargeState(), -2);
    EXPECT_EQ(c.getFitnessThreshold(), 0.25f);
    EXPECT_EQ(c.getAdduct(), L"Na");
    EXPECT_EQ(run("[es.tolerance.units, es.electronMode].join()").toString(), "Da,Odd");
    // "da" selects ppm; a tolerance with only a value keeps the units.
    run("es.tolerance = {units: 'da', value: 3}");
    EXPECT_FALSE(constraints().getUseToleranceInDa());
    run("es.tolerance = {units: 'Da'}; es.tolerance = {value: 10}");
    EXPECT_TRUE(constraints().getUseToleranceInDa());
    EXPECT_EQ(constraints().getTolerance(), 10);
    struct Mode {
        const char* text;
        int stored;
        const char* read;
    };
    // Matching is case sensitive after trimming: "even" and the unknown "x" both fall back to All
    // (3), while "Even" and " Odd " are stored as 1 and 2.
    for (const Mode& m : {Mode{"even", 3, "All"}, Mode{"Even", 1, "Even"}, Mode{" Odd ", 2, "Odd"}, Mode{"x", 3, "All"}}) {
        run(QString("es.electronMode = '%1'").arg(m.text));
        EXPECT_EQ(constraints().getElectronMode(), m.stored) << m.text;
        EXPECT_EQ(run("es.electronMode").toString(), m.read) << m.text;
    }

    // Element constraints: copies until assigned back; members carried
    // over from the previous element; non-objects left out.
    run("var els = es.elements; els[0].max = 30");
    // Changing the copy's maximum leaves the stored 100 in place until the array is assigned back.
    EXPECT_EQ(constraints().getElementConstraints()[0].getMaximumCount(), 100);
    run("es.elements = els");
    EXPECT_EQ(constraints().getElementConstraints()[0].getMaximumCount(), 30);
    // The 5 is skipped. Cl, given without limits, takes min 1 and max 30 from the C entry before
    // it.
    run("es.elements = [{symbol: 'C', min: 1, max: 30}, 5, {symbol: 'Cl'}]");
    ASSERT_EQ(constraints().getElementConstraints().size(), 2u);
    EXPECT_EQ(constraints().getElementConstraints()[1],
              TKSElementConstraint(L"Cl", 1, 30));
    // An array-like object that is not an array is not taken, so the two entries from before
    // remain.
    run("es.elements = {0: {symbol: 'N'}, length: 1}");
    EXPECT_EQ(constraints().getElementConstraints().size(), 2u);
    // A sparse array whose length runs to billions is walked by what it holds.
    run("var sparse = []; sparse[2147483646] = {symbol: 'O', min: 0, max: 4}; es.elements = sparse");
    ASSERT_EQ(constraints().getElementConstraints().size(), 1u);
    EXPECT_EQ(constraints().getElementConstraints()[0], TKSElementConstraint(L"O", 0, 4));
    run("es.elements = []");
    EXPECT_TRUE(constraints().getElementConstraints().empty());

    // A whole settings object at once; read-only results untouched.
    run("ec.settings = {maxResults: 3, adduct: 'K', dbe: {min: 0}}; ec.results = 5");
    EXPECT_EQ(constraints().getMaximumResultCount(), 3);
    EXPECT_EQ(constraints().getAdduct(), L"K");
    EXPECT_EQ(constraints().getDBEMinimum(), 0.0f);
    // Still 0: the write to the read-only results changed nothing, and no computation has run.
    EXPECT_EQ(run("ec.results.length").toInt32(), 0);
}

TEST_F(ScriptAnalysis, CompositionResultsOfARealComputation)
{
    EXPECT_EQ(run("ec.results.length").toInt32(), 0);
    run("es.elements = [{symbol: 'C', min: 0, max: 12}, {symbol: 'H', min: 0, max: 20}, "
        "{symbol: 'N', min: 0, max: 6}, {symbol: 'O', min: 0, max: 4}]; es.maxResults = 5");
    // The calculator needs the element table and the item's spectrum set before compute; the
    // spectrum comes from the first mass spectrum plot.
    ASSERT_NE(spectrum(), nullptr);
    calculator().setElementTable(&table);
    calculator().setSpectrum(spectrum()->spectrum());
    ASSERT_TRUE(calculator().compute(195.0877));
    const auto& results = calculator().getResults();
    ASSERT_FALSE(results.empty());
    // The script count equals the calculator's, so ec.results reads the calculator's current list
    // rather than one taken before compute.
    EXPECT_EQ(run("ec.results.length").toInt32(), int(results.size()));
    // C8H10N4O2 need only be somewhere in the list, not first.
    EXPECT_EQ(run("ec.results.map(function (r) { return r.formula; }).indexOf('C8H10N4O2') >= 0").toBool(), true);
    run("var r = ec.results[0]");
    EXPECT_EQ(run("r.formula").toString(), QString::fromStdWString(results[0].getFormula()));
    struct Member {
        const char* script;
        double value;
    };
    // Exact equality: each script number carries the getter's value with no rounding on the way.
    for (const Member& m : {Member{"r.mass", results[0].getCalculatedMass()},
                            Member{"r.dbe", results[0].getDoubleBondEquivalent()},
                            Member{"r.absErr", results[0].getAbsoluteError()},
                            Member{"r.mDaErr", results[0].getmDaError()}, Member{"r.ppmErr", results[0].getppmError()},
                            Member{"r.fitness", results[0].getFitness()}})
        EXPECT_EQ(run(m.script).toNumber(), m.value) << m.script;
    // A new array on every read.
    EXPECT_EQ(run("var rs = ec.results; rs[0] = 1; typeof ec.results[0]").toString(), "object");
}

TEST_F(ScriptAnalysis, OddConstraintsStoredUncheckedAndSearchedSafely)
{
    calculator().setElementTable(&table);
    calculator().setSpectrum(spectrum()->spectrum());
    // Each value can be represented yet cannot be used: a negative tolerance, a minimum above its
    // maximum, an upside-down DBE range, a negative count or huge limits.
    const char* odd[] = {
        "es.tolerance = {value: -5}",
        "es.elements = [{symbol: 'C', min: 50, max: 3}]",
        "es.dbe = {min: 30, max: -30}",
        "es.elements = [{symbol: 'C', min: -4, max: 2000000000}]",
        "es.chargeState = 2000000000",
    };
    for (const char* script : odd) {
        // A copy of the constraints from before the write. It shows that the write was stored, and
        // it restores them afterwards so the cases do not add up.
        const TKSCompositionConstraints saved = constraints();
        run(script);
        EXPECT_FALSE(constraints() == saved) << script;
        // The calculator takes the odd constraints, fails the search and leaves no results, which
        // the script sees as an empty list.
        EXPECT_FALSE(calculator().compute(195.0877)) << script;
        EXPECT_TRUE(calculator().getResults().empty()) << script;
        EXPECT_EQ(run("ec.results.length").toInt32(), 0) << script;
        // Restored through the calculator, so the next case starts from the fixture's defaults.
        calculator().setConstraints(saved);
    }
}

// Numbers the constraints cannot hold are no odd values but none at all:
// refused by name, the constraints as they were, and the computation
// still finds the candidates (NaN tolerance, DBE or threshold were stored
// and made it find nothing; the int conversion wrapped 4294967297 to 1).
TEST_F(ScriptAnalysis, ConstraintsTheCalculatorCannotHoldAreRefused)
{
    calculator().setElementTable(&table);
    calculator().setSpectrum(spectrum()->spectrum());
    // The script that should throw, and the "name = value" text its refusal must quote.
    const struct {
        const char* script;
        const char* named;
    } refused[] = {
        {"es.tolerance = {value: NaN}", "tolerance.value = NaN"},
        {"es.tolerance = {units: 'Da', value: -Infinity}", "tolerance.value = -Infinity"},
        {"es.dbe = {min: NaN}", "dbe.min = NaN"},
        {"es.dbe = {min: 0, max: 3.5e38}", "dbe.max = 3.5e+38"},
        {"es.fitnessTheshold = NaN", "fitnessTheshold = NaN"},
        {"es.fitnessTheshold = 1e39", "fitnessTheshold = 1e+39"},
        {"es.maxResults = 4294967297", "maxResults = 4294967297"},
        {"es.chargeState = -Infinity", "chargeState = -Infinity"},
        {"es.elements = [{symbol: 'C', min: 0, max: 12}, {symbol: 'H', max: 2147483648}]", "max = 2147483648"},
        {"es.elements[0].min = NaN", "min = NaN"},
        // The first member refused ends the assignment: maxResults stays.
        {"ec.settings = {maxResults: 2, dbe: {min: NaN}}", "dbe.min = NaN"},
    };
    for (const auto& r : refused) {
        const TKSCompositionConstraints saved = constraints();
        // error() returns the message of the thrown error. The name is the member's own, so
        // es.elements[0].min is named just min.
        EXPECT_EQ(error(r.script), QString("Invalid Parameter Value ( %1 )").arg(r.named)) << r.script;
        // Nothing is kept, not even maxResults 2 from the whole-settings case, although it comes
        // before the refused DBE minimum.
        EXPECT_TRUE(constraints() == saved) << r.script;
        // With the constraints unchanged, the search still succeeds and the script sees its
        // results.
        EXPECT_TRUE(calculator().compute(195.0877)) << r.script;
        EXPECT_GT(run("ec.results.length").toInt32(), 0) << r.script;
    }
    // Just inside: the largest float and int are stored.
    run("es.dbe = {min: -3.4e38, max: 3.4e38}; es.maxResults = 2147483647.9");
    EXPECT_EQ(constraints().getDBEMaximum(), 3.4e38f);
    EXPECT_EQ(constraints().getMaximumResultCount(), 2147483647);
}

TEST_F(ScriptAnalysis, MatchSettingsReadWrittenAndAppliedInOrder)
{
    EXPECT_EQ(run("[mm.objectName, ms.objectName].join()").toString(), "MassMolMatch,MassMolMatchSettings");
    // Defaults: H+ added in positive mode and lost in negative mode, charge 1 each way, no dimers,
    // threshold 0.5, one match per molecule and per spectrum, and tolerances of 5 and 10 in ppm.
    EXPECT_EQ(run("[JSON.stringify(ms.adductsPos), JSON.stringify(ms.adductsNeg), ms.maxChargePos, ms.maxChargeNeg, "
                  "ms.enableDimers, ms.scoreThreshold, ms.maxMatchesPerMolecule, ms.maxMatchesPerSpectrum, "
                  "ms.msTolerance, ms.msmsTolerance, ms.toleranceUnits].join('|')")
                  .toString(),
              "[{\"adduct\":\"H+\",\"loss\":\"\"}]|[{\"adduct\":\"\",\"loss\":\"H+\"}]|1|1|false|0.5|1|1|5|10|ppm");
    // The first adduct has no loss and reads back with an empty one; 'DA' in capitals still
    // selects Da.
    run("ms.adductsPos = [{adduct: 'H+'}, {adduct: 'Na+', loss: 'H2O'}]; ms.maxChargePos = 3; ms.maxChargeNeg = 2; "
        "ms.enableDimers = true; ms.scoreThreshold = 0.7; ms.maxMatchesPerMolecule = 4; "
        "ms.maxMatchesPerSpectrum = 6; ms.msTolerance = 0.01; ms.msmsTolerance = 0.02; ms.toleranceUnits = 'DA'");
    EXPECT_EQ(run("ms.adductsPos.map(function (a) { return a.adduct + '/' + a.loss; }).join()").toString(),
              "H+/,Na+/H2O");
    std::vector<TKSMoleculeMatcher2::CIonSpec> positive, negative;
    // Each setting is read from the core matcher itself, so the writes above reached it and not
    // only the script record.
    matcher().getAdducts(positive, negative);
    ASSERT_EQ(positive.size(), 2u);
    EXPECT_EQ(positive[1].adduct, L"Na+");
    EXPECT_EQ(positive[1].loss, L"H2O");
    int chargePos = 0, chargeNeg = 0;
    matcher().getMaximumChargeStates(chargePos, chargeNeg);
    EXPECT_EQ(chargePos, 3);
    EXPECT_EQ(chargeNeg, 2);
    EXPECT_TRUE(matcher().getEnableDimers());
    EXPECT_EQ(matcher().getScoreThreshold(), 0.7);
    EXPECT_EQ(matcher().getMaximumMatchesPerMolecule(), 4);
    EXPECT_EQ(matcher().getMaximumMatchesPerSpectrum(), 6);
    double msTol = 0, msmsTol = 0;
    bool inDa = false;
    matcher().getMZTolerance(msTol, msmsTol, inDa);
    EXPECT_EQ(msTol, 0.01);
    EXPECT_EQ(msmsTol, 0.02);
    EXPECT_TRUE(inDa);
    // 'mmu' is read back as Da, and 'PPM' below turns Da off again.
    run("ms.toleranceUnits = 'mmu'");
    EXPECT_EQ(run("ms.toleranceUnits").toString(), "Da");
    run("ms.toleranceUnits = 'PPM'");
    matcher().getMZTolerance(msTol, msmsTol, inDa);
    EXPECT_FALSE(inDa);

    // Odd lists: a string gives none, a number an entry of empty texts.
    run("ms.adductsNeg = 'H+'");
    EXPECT_EQ(run("ms.adductsNeg.length").toInt32(), 0);
    run("ms.adductsNeg = [5]");
    EXPECT_EQ(run("JSON.stringify(ms.adductsNeg)").toString(), "[{\"adduct\":\"\",\"loss\":\"\"}]");
    // The array is walked by what it holds, so one entry comes back from a length near the int
    // maximum.
    run("var big = []; big[2147483646] = {adduct: 'Cl-'}; ms.adductsNeg = big");
    EXPECT_EQ(run("JSON.stringify(ms.adductsNeg)").toString(), "[{\"adduct\":\"Cl-\",\"loss\":\"\"}]");

    // The record read when the object was made goes back with every write.
    matcher().setMaximumChargeStates(9, 9);
    run("ms.scoreThreshold = 0.6");
    matcher().getMaximumChargeStates(chargePos, chargeNeg);
    EXPECT_EQ(chargePos, 3);
    EXPECT_EQ(chargeNeg, 2);

    // The order of the matcher's setters.
    RecordingMatcher recorder;
    // applyMolMatchSettings accepts any object with these setters. The recorder therefore sees the
    // calls with the default record's values, adducts first and tolerances last.
    applyMolMatchSettings(TMolMatchSettings(), recorder);
    EXPECT_EQ(recorder.calls, QStringList({"setAdducts(1,1)", "setMaximumChargeStates(1,1)", "setEnableDimers(0)",
                                           "setScoreThreshold(0.5)", "setMaximumMatchesPerMolecule(1)",
                                           "setMaximumMatchesPerSpectrum(1)", "setMZTolerance(5,10,0)"}));
}

TEST_F(ScriptAnalysis, OddMatchSettingsReachTheMatcherWhichRefusesThem)
{
    // A second item, published as y, with its own script objects; the fixture's item is left as it
    // is.
    TCanvasMass* run1 = caffeineRun();
    publish("y", run1);
    run("var rm = MassItem(y).molMatch; var rms = rm.settings");
    TKSMoleculeMatcher2& m = run1->moleculeMatch().matcher();
    // The matcher needs the run's spectra and the element table before matchMolecules.
    run1->setMatcherSpectra();
    m.setElementTable(&table);
    // A negative MS/MS tolerance passes the settings and reaches the matcher, which then reports
    // failure and gives no results.
    run("rms.msmsTolerance = -1");
    EXPECT_FALSE(m.matchMolecules({molfileText("caffeine.mol")}, {L"caffeine"}));
    EXPECT_EQ(run("rm.results.length").toInt32(), 0);
    // Back to the default of 10, so the refusals below are checked against usable settings.
    run("rms.msmsTolerance = 10");
    // Numbers the record cannot hold are refused by name and never reach
    // the matcher (NaN tolerances and thresholds were stored, and it
    // matched nothing).
    const struct {
        const char* script;
        const char* named;
    } refused[] = {
        {"rms.msTolerance = NaN", "msTolerance = NaN"},
        {"rms.msmsTolerance = Infinity", "msmsTolerance = Infinity"},
        {"rms.scoreThreshold = NaN", "scoreThreshold = NaN"},
        {"rms.maxChargeNeg = 4294967297", "maxChargeNeg = 4294967297"},
        {"rms.maxMatchesPerMolecule = -Infinity", "maxMatchesPerMolecule = -Infinity"},
        {"rm.settings = {maxMatchesPerSpectrum: 'all'}", "maxMatchesPerSpectrum = \"all\""},
    };
    // The script record and the matcher's own values are both captured as text, so each refusal
    // must leave both exactly as they were.
    const QString settings = "JSON.stringify([rms.maxChargePos, rms.maxChargeNeg, rms.scoreThreshold, "
                             "rms.maxMatchesPerMolecule, rms.maxMatchesPerSpectrum, rms.msTolerance, "
                             "rms.msmsTolerance])";
    const auto matcherValues = [&m] {
        int pos = 0, neg = 0;
        m.getMaximumChargeStates(pos, neg);
        double ms = 0, msms = 0;
        bool inDa = false;
        m.getMZTolerance(ms, msms, inDa);
        return QString("%1 %2 %3 %4 %5 %6 %7 %8")
            .arg(pos)
            .arg(neg)
            .arg(m.getScoreThreshold())
            .arg(m.getMaximumMatchesPerMolecule())
            .arg(m.getMaximumMatchesPerSpectrum())
            .arg(ms)
            .arg(msms)
            .arg(inDa);
    };
    const QString kept = run(settings).toString();
    const QString applied = matcherValues();
    for (const auto& r : refused) {
        EXPECT_EQ(error(r.script), QString("Invalid Parameter Value ( %1 )").arg(r.named)) << r.script;
        EXPECT_EQ(run(settings).toString(), kept) << r.script;
        EXPECT_EQ(matcherValues(), applied) << r.script;
    }
    // Caps below 1 and huge charges are the matcher's to read as it will.
    run("rms.maxMatchesPerMolecule = -3; rms.maxMatchesPerSpectrum = 0; rms.maxChargePos = 2000000000; "
        "rms.adductsPos = [{adduct: 'Xx+'}, 7]");
    m.matchMolecules({molfileText("caffeine.mol")}, {L"caffeine"});
    EXPECT_EQ(run("rm.results.length").toInt32(), int(m.getResults().size()));
}

TEST_F(ScriptAnalysis, MatchResultsOfARealMatch)
{
    EXPECT_EQ(run("mm.results.length").toInt32(), 0);
    // A run whose MS function is positive: the matcher's input.
    item = caffeineRun();
    publish("y", item);
    run("var mm = MassItem(y).molMatch");
    item->setMatcherSpectra();
    matcher().setElementTable(&table);
    // The second list gives the molecule ids, which come back unchanged. Caffeine is found in the
    // run and nicotine is not.
    ASSERT_TRUE(matcher().matchMolecules({molfileText("caffeine.mol"), molfileText("nicotine.mol")},
                                         {L"{caffeine}", L"{nicotine}"}));
    const auto& results = matcher().getResults();
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0].getIsMatched());
    ASSERT_FALSE(results[1].getIsMatched());
    run("var r = mm.results");
    EXPECT_EQ(run("[r.length, r[0].moleculeId, r[0].matched, r[1].moleculeId].join()").toString(),
              "2,{caffeine},true,{nicotine}");
    // An unmatched result carries only its id and flag, with no scores.
    EXPECT_EQ(run("Object.keys(r[1]).join()").toString(), "moleculeId,matched");
    struct Member {
        const char* script;
        double value;
    };
    const TKSMoleculeMatchResult2& m = results[0];
    // The script's scan counts from 1: the core index plus one.
    for (const Member& e : {Member{"r[0].score", m.getMatchScore()}, Member{"r[0].similarity", m.getSimilarityScore()},
                            Member{"r[0].purity", m.getPurityScore()},
                            Member{"r[0].retTime", m.getChromatogramPeak().apexRT},
                            Member{"r[0].scan", double(m.getChromatogramPeak().scan + 1)}})
        EXPECT_EQ(run(e.script).toNumber(), e.value) << e.script;
    // The retention time of the caffeine peak is 0.35, within 0.06.
    EXPECT_NEAR(run("r[0].retTime").toNumber(), 0.35, 0.06);
    // Both writes are ignored: results is read-only and r is a copy, so the next read still gives
    // two objects.
    run("mm.results = []; r[0] = 1");
    EXPECT_EQ(run("mm.results.length").toInt32(), 2);
    EXPECT_EQ(run("typeof mm.results[0]").toString(), "object");
}

TEST_F(ScriptAnalysis, ObjectsKeptPastTheirItem)
{
    // A copy of the element constraints, taken while the item still exists.
    run("var els = es.elements");
    delete item;
    item = nullptr;
    // Collected after the deletion, so the reads below go through the wrappers that the script
    // variables keep alive.
    engine->collectGarbage();
    struct Read {
        const char* script;
        QString answer;
    };
    // With the item gone, object members answer undefined, numbers 0 and text empty. The match
    // settings still hold their own record, els keeps its copy, and assigning ec.settings throws
    // nothing.
    const Read reads[] = {
        {"ec.settings", "undefined"},  {"ec.results", "undefined"},  {"es.dbe", "undefined"},
        {"es.maxResults = 4; es.maxResults", "0"}, {"es.elements = els; es.elements", "undefined"},
        {"es.tolerance", "undefined"}, {"es.electronMode", ""},      {"es.adduct", ""},
        {"es.fitnessTheshold", "0"},   {"mm.settings", "undefined"}, {"mm.results", "undefined"},
        {"ms.scoreThreshold = 0.9; ms.scoreThreshold", "0.9"}, {"els[0].symbol", "C"},
        {"ec.settings = {maxResults: 2}; it.isValid()", "false"},
    };
    for (const Read& r : reads)
        EXPECT_EQ(run(r.script).toString(), r.answer) << r.script;
    // Reading a member of the deleted item itself throws Invalid Object.
    EXPECT_EQ(error("it.elementalComp"), "Invalid Object");
    EXPECT_EQ(error("it.molMatch"), "Invalid Object");
    engine->collectGarbage();
    // A composition object of a MassItem without an item.
    EXPECT_EQ(run("var none = MassItem({}); none.isValid()").toString(), "false");
    EXPECT_EQ(error("none.elementalComp"), "Invalid Object");
}
