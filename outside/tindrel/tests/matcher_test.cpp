// The molecule matcher on generated runs of the test provider (both
// polarities, MS/MS) and on the bundled text dataset: which molecules match
// where, every setting, the lifetime of the collections, bad input and the
// byte image.
#include <cmath>
#include <cstdio>

#include "analysistest.h"
#include "tindreltest.h"

namespace analysistest {
namespace {

using tindreltest::TindrelTest;

const char* const kMSPositive =
    "name=\"MS+\" type=1 polarity=1 scans=60 start=0 step=0.02 low=100 high=800 noise=50 noisepeaks=10";
// Negative MS, starting at 0.01 so its scans fall between the positive ones. Polarity 2 is what
// getPolarity() reports for the negative cluster further down.
const char* const kMSNegative =
    "name=\"MS-\" type=1 polarity=2 scans=60 start=0.01 step=0.02 low=100 high=800 noise=50 noisepeaks=10";
// MS/MS whose precursor is caffeine's [M+H]+ at 195.0877. The fragment test reads this value back
// from the spectrum.
const char* const kMSMSPositive =
    "name=\"MS/MS+\" type=2 polarity=1 order=2 msms=2 precursor=195.0877 scans=60 start=0.005 step=0.02 low=50 "
    "high=300";

// A run description: functions, then compounds.
class RunText {
public:
    // Functions are numbered from 1, the numbering compound lines and load() expect. The first
    // call returns 1.
    int function(const std::string& spec)
    {
        m_functions += "function " + spec + "\n";
        return ++m_count;
    }
    // A compound eluting as the ion of a neutral formula with an adduct at a
    // charge, its cluster from the library (the m/z shifted by `ppm`).
    void ion(int function, double apex, double height, const std::wstring& neutral, const std::wstring& adduct,
             int charge, double ppm = 0, double mplus1Scale = 1)
    {
        // The table is static because `c` keeps only its address. Building it once serves every
        // call.
        static const TKSElementTable table = elementTable();
        TKSIsotopeCluster c;
        c.setElementTable(&table);
        TKSMassSpectrum s;
        // ASSERT_TRUE inside a void member returns from ion() alone. The test then goes on with no
        // compound line written.
        ASSERT_TRUE(c.compute(neutral, adduct, charge, 0.3 / std::abs(charge), true, s));
        char head[64];
        // The head is "m/z/charge:", with the M+0 m/z shifted by `ppm`. For example, 195.087652 at
        // 20 ppm becomes 195.087652 × 1.00002 and prints as 195.09155. The charge is written as
        // its absolute value.
        std::snprintf(head, sizeof head, "%.5f/%d:", s.getMZValues()[0] * (1 + ppm * 1e-6), std::abs(charge));
        std::string cluster = head;
        // At most five lines are written, at three decimals. Only the M+1 line (i == 1) is scaled
        // by mplus1Scale, which the score-threshold test sets to 5.
        for (int i = 0; i < s.getCount() && i < 5; ++i) {
            char p[32];
            std::snprintf(p, sizeof p, "%s%.3f", i ? "," : "", s.getIntensities()[static_cast<size_t>(i)] * (i == 1 ? mplus1Scale : 1));
            cluster += p;
        }
        peaks(function, apex, height, "cluster=" + cluster);
    }
    void peaks(int function, double apex, double height, const std::string& peaks)
    {
        char line[128];
        std::snprintf(line, sizeof line, "compound function=%d apex=%g height=%g ", function, apex, height);
        // A default width=0.03 is added only when the caller's text names no width. The
        // single-scan compound overrides it with width=0.001.
        m_compounds += std::string(line) + (peaks.find("width=") == std::string::npos ? "width=0.03 " : "") + peaks + "\n";
    }
    std::string text() const
    {
        // Function lines must precede compound lines, which refer to them by number. The seed is
        // fixed, so every generated run is the same.
        return "kestrom-run 1\nrun seed=11\ninjection name=\"A\"\n" + m_functions + m_compounds;
    }

private:
    std::string m_functions;
    std::string m_compounds;
    int m_count = 0;
};

struct Molecule {
    const char* file;  // in data/molfiles, or below the tests' data/ ("marvin/...")
    // The id is what getMoleculeId() reports and what matchesOf() compares against.
    const wchar_t* id;
};

const Molecule kCaffeine{"caffeine.mol", L"{00000000-0000-0000-0000-00000000CAFE}"};
const Molecule kParacetamol{"paracetamol.mol", L"paracetamol"};
const Molecule kNicotine{"nicotine.mol", L"nicotine"};
const Molecule kIbuprofen{"ibuprofen.mol", L"ibuprofen"};
const Molecule kEnkephalin{"enkephalin.mol", L"enkephalin"};
const Molecule kGlucose{"glucose.mol", L"glucose"};
// Its name holds a '/', so match() reads it through dataPath rather than molfilePath.
const Molecule kBismuthCitrate{"marvin/bismuth_citrate.mol", L"bismuth citrate"};

// Holds one opened dataset and up to four collections. Each load() replaces them, and match()
// hands the current ones to a matcher.
class TindrelMatcher : public TindrelTest {
protected:
    // Opens the run and sets the matcher's spectra: the functions by their
    // number from 1 in the slots MS+, MS/MS+, MS-, MS/MS- (0: none).
    void load(const RunText& run, int msPositive, int msmsPositive = 0, int msNegative = 0, int msmsNegative = 0)
    {
        m_dataset = open(writeRun("match.run", run.text()), tindreltest::kRunProviderId);
        ASSERT_TRUE(m_dataset);
        // Slot order MS+, MS/MS+, MS-, MS/MS- is setSpectra's parameter order, so m_collections[k]
        // goes straight to the k-th parameter.
        const int slots[4] = {msPositive, msmsPositive, msNegative, msmsNegative};
        for (int k = 0; k < 4; ++k) {
            // Every slot is cleared first, so a slot given 0 keeps nothing from an earlier load().
            // For example, the second load in the polarity test drops the negative slot this way.
            m_collections[k].reset();
            if (slots[k] > 0) {
                // collection() takes injection 0 and a 0-based function index, hence slots[k] - 1.
                m_collections[k] = collection(*m_dataset, 0, slots[k] - 1);
                ASSERT_TRUE(m_collections[k]);
            }
        }
    }

    // Reads each molfile as bytes, widens it through latin1, sets the table and the four current
    // collections, and returns matchMolecules' result. The results stay in `matcher`.
    bool match(TKSMoleculeMatcher2& matcher, const std::vector<Molecule>& molecules)
    {
        // The table is static because the matcher keeps only the pointer, and its results are read
        // after match() returns.
        static const TKSElementTable table = elementTable();
        std::vector<std::wstring> molfiles, ids;
        for (const Molecule& m : molecules) {
            const std::string file = m.file;
            // A '/' in the name marks a file below the tests' data directory. Any other name is
            // taken from data/molfiles.
            molfiles.push_back(
                latin1(ks::test::readFile(file.find('/') != std::string::npos ? dataPath(file) : molfilePath(file))));
            ids.push_back(m.id);
        }
        matcher.setElementTable(&table);
        // Empty slots pass null. The tests show a null MS/MS slot gives a fragment score of -1.
        matcher.setSpectra(m_collections[0].get(), m_collections[1].get(), m_collections[2].get(),
                           m_collections[3].get());
        return matcher.matchMolecules(molfiles, ids);
    }

    // The matched results of a molecule.
    static std::vector<const TKSMoleculeMatchResult2*> matchesOf(const TKSMoleculeMatcher2& matcher, const wchar_t* id)
    {
        // The pointers point into getResults(), so they are valid only until the matcher matches
        // again or is destroyed. Unmatched results are skipped.
        std::vector<const TKSMoleculeMatchResult2*> out;
        for (const TKSMoleculeMatchResult2& r : matcher.getResults())
            if (r.getMoleculeId() == id && r.getIsMatched())
                out.push_back(&r);
        return out;
    }

    // The one match of a molecule, checked to be of the ion named; null
    // when there is none (checked to be so where `ion` is empty).
    static const TKSMoleculeMatchResult2* matchOfIon(const TKSMoleculeMatcher2& matcher, const wchar_t* id,
                                                     const wchar_t* ion)
    {
        const auto matches = matchesOf(matcher, id);
        if (std::wstring(ion).empty()) {
            EXPECT_TRUE(matches.empty()) << narrow(id);
            return nullptr;
        }
        EXPECT_EQ(matches.size(), 1u) << narrow(id);
        // Returning null after a failed count lets the caller skip its own checks rather than read
        // a wrong match.
        if (matches.size() != 1)
            return nullptr;
        EXPECT_EQ(matches[0]->getIonDescription(), ion);
        return matches[0];
    }

    std::unique_ptr<TKSDataset> m_dataset;
    // Indexed as in load(): 0 is MS+, 1 is MS/MS+, 2 is MS-, 3 is MS/MS-.
    std::unique_ptr<TKSMSCollection> m_collections[4];
};

TEST_F(TindrelMatcher, TwoCompoundsAtTheirRetentionTimesAndADecoyLeftUnmatched)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    // Caffeine [M+H]+ at apex 0.36, which is scan 0.36 / 0.02 = 18.
    run.ion(ms, 0.36, 48000, L"C8H10N4O2", L"H", 1);
    run.ion(ms, 0.80, 30000, L"C8H9NO2", L"H", 1);
    load(run, ms);
    TKSMoleculeMatcher2 matcher;
    // Nicotine gets no compound in the run and serves as the decoy.
    ASSERT_TRUE(match(matcher, {kCaffeine, kParacetamol, kNicotine}));
    const auto& results = matcher.getResults();
    // One result per molecule in input order, matched or not.
    ASSERT_EQ(results.size(), 3u);

    const TKSMoleculeMatchResult2& caffeine = results[0];
    EXPECT_EQ(caffeine.getMoleculeId(), kCaffeine.id);
    ASSERT_TRUE(caffeine.getIsMatched());
    EXPECT_EQ(caffeine.getIonDescription(), L"[M+H]+");
    // Caffeine's monoisotopic mass 194.080376 plus a proton (1.007276) gives 195.087652.
    EXPECT_NEAR(caffeine.getIonMZ(), 195.087652, 1e-5);
    EXPECT_NEAR(caffeine.getChromatogramPeak().apexRT, 0.36, 1e-9);
    EXPECT_EQ(caffeine.getChromatogramPeak().scan, 18);
    EXPECT_GT(caffeine.getMatchScore(), 0.95);
    EXPECT_GT(caffeine.getSimilarityScore(), 0.95);
    EXPECT_GT(caffeine.getPurityScore(), 0.95);
    EXPECT_EQ(caffeine.getFragmentScore(), -1);  // no MS/MS function
    // Close to the compound height of 48000, allowing for the function's noise of 50.
    EXPECT_NEAR(caffeine.GetMSMonoMassIntensity(), 48000, 100);

    const TKSMoleculeMatchResult2& paracetamol = results[1];
    EXPECT_EQ(paracetamol.getMoleculeId(), L"paracetamol");
    ASSERT_TRUE(paracetamol.getIsMatched());
    EXPECT_NEAR(paracetamol.getChromatogramPeak().apexRT, 0.80, 1e-9);
    // 0.80 / 0.02 = 40.
    EXPECT_EQ(paracetamol.getChromatogramPeak().scan, 40);

    const TKSMoleculeMatchResult2& decoy = results[2];
    EXPECT_EQ(decoy.getMoleculeId(), L"nicotine");
    EXPECT_FALSE(decoy.getIsMatched());
    // An empty error means the decoy is unmatched because nothing elutes, not because its molfile
    // failed to read.
    EXPECT_EQ(decoy.getMolfileError(), L"");

    // What the result carries for the plug-in.
    TKSMassSpectrum s;
    ASSERT_TRUE(caffeine.getMSPosSpectrum(s));
    EXPECT_EQ(s.getInjectionIndex(), 0);
    EXPECT_EQ(s.getFunctionIndex(), 0);
    // The spectrum's scan range starts at 19, while the peak reported scan 18 for the same apex.
    // The two numberings differ by one.
    EXPECT_EQ(s.getScanRanges().front().first, 19);
    ASSERT_TRUE(caffeine.getIsoClusterPosSpectrum(s));
    EXPECT_NEAR(s.getMZValues()[0], 195.087652, 1e-5);
    // The library cluster is scaled so that its tallest line is 100.
    EXPECT_DOUBLE_EQ(s.getMaximumIntensity(), 100.0);
    EXPECT_EQ(s.getFunctionIndex(), 0);
    TKSChromatogram mic;
    ASSERT_TRUE(caffeine.getMICPosChromatogram(mic));
    // One point per scan of the 60-scan function. The index of its highest point maps back to the
    // apex time.
    EXPECT_EQ(mic.getCount(), 60);
    EXPECT_EQ(mic.getFunctionIndex(), 0);
    EXPECT_NEAR(mic.getRTValues()[static_cast<size_t>(std::max_element(mic.getIntensities().begin(), mic.getIntensities().end()) - mic.getIntensities().begin())], 0.36, 1e-9);
    EXPECT_FALSE(caffeine.getMSNegSpectrum(s));
    // A getter that fails leaves `s` empty.
    EXPECT_EQ(s.getCount(), 0);
    EXPECT_FALSE(caffeine.getMSMSPosSpectrum(s));
    EXPECT_FALSE(caffeine.getFragmentPosSpectrum(s));
    EXPECT_FALSE(caffeine.getMICNegChromatogram(mic));
}

TEST_F(TindrelMatcher, ASingleScanAtTheIonsMZIsNoPeak)
{
    // A compound over one scan only (noise that falls within the
    // tolerance), and the same ion eluting properly later.
    RunText run;
    const int ms = run.function(kMSPositive);
    const int msms = run.function(kMSMSPositive);
    // Width 0.001 is far below the scan step of 0.02, so this hand-written cluster at caffeine's
    // m/z shows in one scan only.
    run.peaks(ms, 0.30, 40000, "width=0.001 cluster=195.08765/1:100,10.33,0.9");
    run.ion(ms, 0.70, 40000, L"C8H10N4O2", L"H", 1);
    run.peaks(msms, 0.70, 9000, "peaks=138.0662:100,150.5:100");  // half explained: a lower score
    load(run, ms, msms);
    TKSMoleculeMatcher2 matcher;
    ASSERT_TRUE(match(matcher, {kCaffeine}));
    const auto matches = matchesOf(matcher, kCaffeine.id);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_NEAR(matches[0]->getChromatogramPeak().apexRT, 0.70, 1e-9);
    // Of the two equal-height peaks, 138.0662 is a caffeine fragment and 150.5 is not, which gives
    // 0.5.
    EXPECT_NEAR(matches[0]->getFragmentScore(), 0.5, 1e-6);
}

TEST_F(TindrelMatcher, AdductAndLossLists)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    run.ion(ms, 0.50, 30000, L"C8H9NO2", L"Na", 1);  // paracetamol [M+Na]+
    run.ion(ms, 0.70, 30000, L"C6H10O5", L"H", 1);   // glucose [M+H-H2O]+
    load(run, ms);
    struct Case {
        const char* name;
        std::vector<TKSMoleculeMatcher2::CIonSpec> positive;
        const wchar_t* paracetamol;  // the ion matched, empty: none
        const wchar_t* glucose;
    };
    // The second member of each spec is a loss. An empty list matches nothing rather than falling
    // back to the default H+.
    const Case cases[] = {
        {"protons only", {{L"H+", L""}}, L"", L""},
        {"sodium too", {{L"H+", L""}, {L"Na+", L""}}, L"[M+Na]+", L""},
        {"water lost", {{L"H+", L"H2O"}}, L"", L"[M+H-H2O]+"},
        {"no list", {}, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKSMoleculeMatcher2 matcher;
        // Only the positive list is set. The negative list is emptied, which does not matter in a
        // positive-only run.
        matcher.setAdducts(c.positive, {});
        ASSERT_TRUE(match(matcher, {kParacetamol, kGlucose}));
        // matchOfIon checks the count and the ion name. The retention time is checked only when a
        // match is returned.
        for (const auto& [id, ion, apex] : {std::make_tuple(L"paracetamol", c.paracetamol, 0.5),
                                            std::make_tuple(L"glucose", c.glucose, 0.7)})
            if (const TKSMoleculeMatchResult2* r = matchOfIon(matcher, id, ion))
                EXPECT_NEAR(r->getChromatogramPeak().apexRT, apex, 1e-9);
    }
}

TEST_F(TindrelMatcher, DimersAndChargeStates)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    // C16H20N8O4 is caffeine's formula doubled.
    run.ion(ms, 0.40, 30000, L"C16H20N8O4", L"H", 1);  // caffeine [2M+H]+
    run.ion(ms, 0.90, 30000, L"C28H37N5O7", L"H", 2);  // enkephalin [M+2H]2+
    load(run, ms);
    struct Case {
        bool dimers;
        int maxCharge;
        bool caffeine;
        bool enkephalin;
    };
    // Caffeine's dimer needs dimers on. Enkephalin's doubly charged ion needs a largest positive
    // charge of at least 2.
    for (const Case c : {Case{false, 1, false, false}, Case{true, 1, true, false}, Case{false, 2, false, true},
                         Case{true, 3, true, true}}) {
        SCOPED_TRACE(std::to_string(c.dimers) + " " + std::to_string(c.maxCharge));
        TKSMoleculeMatcher2 matcher;
        matcher.setEnableDimers(c.dimers);
        // The second argument is the largest negative charge, which plays no part in this positive
        // run.
        matcher.setMaximumChargeStates(c.maxCharge, 1);
        ASSERT_TRUE(match(matcher, {kCaffeine, kEnkephalin}));
        const auto caffeine = matchesOf(matcher, kCaffeine.id);
        const auto enkephalin = matchesOf(matcher, L"enkephalin");
        ASSERT_EQ(caffeine.size(), c.caffeine ? 1u : 0u);
        ASSERT_EQ(enkephalin.size(), c.enkephalin ? 1u : 0u);
        if (c.caffeine) {
            EXPECT_EQ(caffeine[0]->getIonDescription(), L"[2M+H]+");
            // 2 × 194.080376 + 1.007276 = 389.168028.
            EXPECT_NEAR(caffeine[0]->getIonMZ(), 389.168027, 1e-5);
        }
        if (c.enkephalin) {
            // The doubly charged cluster: lines half a unit apart.
            EXPECT_EQ(enkephalin[0]->getIonDescription(), L"[M+2H]2+");
            EXPECT_NEAR(enkephalin[0]->getChromatogramPeak().apexRT, 0.90, 1e-9);
            TKSMassSpectrum cluster;
            ASSERT_TRUE(enkephalin[0]->getIsoClusterPosSpectrum(cluster));
            ASSERT_GE(cluster.getCount(), 3);
            // (555.269300 + 2 × 1.007276) / 2 = 278.641926.
            EXPECT_NEAR(cluster.getMZValues()[0], 278.641926, 1e-5);
            // The 1.0034 spacing between isotope lines, divided by the charge of 2, is about
            // 0.5017.
            EXPECT_NEAR(cluster.getMZValues()[1] - cluster.getMZValues()[0], 0.5017, 5e-4);
            EXPECT_GT(enkephalin[0]->getSimilarityScore(), 0.95);
        }
    }
}

// An adduct of charge 2 makes its ion at that charge whatever the largest
// charge (it was passed by without a word where the largest was 1), and
// ions are named as chemists write them: the charge and the parentheses
// of a lone group left out of the adduct, protons as nH.
TEST_F(TindrelMatcher, ChargeTwoAdductsAndHowIonsAreNamed)
{
    RunText run;
    // From m/z 50: caffeine's [M+2H]2+ lies at 98.05.
    const int ms = run.function(
        "name=\"MS+\" type=1 polarity=1 scans=60 start=0 step=0.02 low=50 high=800 noise=50 noisepeaks=10");
    run.ion(ms, 0.30, 30000, L"C8H10N4O2", L"H", 2);  // caffeine [M+2H]2+
    run.ion(ms, 0.50, 30000, L"C8H9NO2", L"Na", 1);   // paracetamol [M+Na]+
    run.ion(ms, 0.70, 30000, L"C8H9NO2", L"NH4", 1);  // paracetamol [M+NH4]+
    load(run, ms);
    struct Case {
        const wchar_t* adduct;
        int maxCharge;
        const wchar_t* caffeine;  // the ion matched, empty: none
        const wchar_t* paracetamol;
        double mz;  // of the ion matched
    };
    // "2H+" and "H2+2" name the same ion. Plain "H+" reaches charge 2 only when the largest charge
    // allows it. The m/z is (194.080376 + 2 × 1.007276) / 2 = 98.047464.
    const Case cases[] = {
        {L"2H+", 1, L"[M+2H]2+", L"", 98.047464},
        {L"H2+2", 1, L"[M+2H]2+", L"", 98.047464},
        {L"2H+", 3, L"[M+2H]2+", L"", 98.047464},
        {L"H+", 1, L"", L"", 0},
        {L"H+", 2, L"[M+2H]2+", L"", 98.047464},
        {L"2H+", 0, L"", L"", 0},  // a largest charge below 1: no positive ion
        {L"Na+1", 1, L"", L"[M+Na]+", 174.052550},
        {L"(NH4)+", 1, L"", L"[M+NH4]+", 169.097154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.adduct) + ", largest charge " + std::to_string(c.maxCharge));
        TKSMoleculeMatcher2 matcher;
        // A single adduct with no loss replaces the default list.
        matcher.setAdducts({{c.adduct, L""}}, {});
        matcher.setMaximumChargeStates(c.maxCharge, 1);
        ASSERT_TRUE(match(matcher, {kCaffeine, kParacetamol}));
        for (const auto& [id, ion] :
             {std::make_pair(kCaffeine.id, c.caffeine), std::make_pair(L"paracetamol", c.paracetamol)})
            if (const TKSMoleculeMatchResult2* r = matchOfIon(matcher, id, ion))
                EXPECT_NEAR(r->getIonMZ(), c.mz, 1e-5);
    }
}

TEST_F(TindrelMatcher, BothPolaritiesAndANegativeOnlyCompound)
{
    RunText run;
    const int positive = run.function(kMSPositive);
    const int negative = run.function(kMSNegative);
    run.ion(positive, 0.50, 40000, L"C8H10N4O2", L"H", 1);
    // Charge -1 with adduct H gives caffeine's [M-H]-, at 194.080376 - 1.007276 = 193.073100.
    run.ion(negative, 0.50, 20000, L"C8H10N4O2", L"H", -1);
    // Ibuprofen appears only in the negative function, at its own time of 0.31.
    run.ion(negative, 0.31, 25000, L"C13H18O2", L"H", -1);
    // The negative function goes into the third slot, MS-.
    load(run, positive, 0, negative);
    TKSMoleculeMatcher2 matcher;
    ASSERT_TRUE(match(matcher, {kCaffeine, kIbuprofen}));
    ASSERT_EQ(matcher.getResults().size(), 2u);
    const TKSMoleculeMatchResult2& caffeine = matcher.getResults()[0];
    ASSERT_TRUE(caffeine.getIsMatched());
    TKSMassSpectrum s;
    TKSChromatogram mic;
    EXPECT_TRUE(caffeine.getMSPosSpectrum(s));
    EXPECT_EQ(s.getFunctionIndex(), 0);
    EXPECT_TRUE(caffeine.getMSNegSpectrum(s));
    EXPECT_EQ(s.getFunctionIndex(), 1);
    EXPECT_TRUE(caffeine.getIsoClusterNegSpectrum(s));
    EXPECT_NEAR(s.getMZValues()[0], 193.073099, 1e-5);
    EXPECT_EQ(s.getPolarity(), 2);
    EXPECT_TRUE(caffeine.getMICNegChromatogram(mic));
    EXPECT_EQ(mic.getFunctionIndex(), 1);

    const TKSMoleculeMatchResult2& ibuprofen = matcher.getResults()[1];
    ASSERT_TRUE(ibuprofen.getIsMatched());
    EXPECT_EQ(ibuprofen.getIonDescription(), L"[M-H]-");
    // 206.130680 - 1.007276 = 205.123404 (rounded).
    EXPECT_NEAR(ibuprofen.getIonMZ(), 205.123403, 1e-5);
    EXPECT_NEAR(ibuprofen.getChromatogramPeak().apexRT, 0.31, 1e-9);
    EXPECT_FALSE(ibuprofen.getMSPosSpectrum(s));
    EXPECT_TRUE(ibuprofen.getMSNegSpectrum(s));

    // Without the negative function ibuprofen has nothing to match.
    load(run, positive);
    ASSERT_TRUE(match(matcher, {kCaffeine, kIbuprofen}));
    EXPECT_TRUE(matcher.getResults()[0].getIsMatched());
    EXPECT_FALSE(matcher.getResults()[1].getIsMatched());
    EXPECT_FALSE(matcher.getResults()[0].getMSNegSpectrum(s));
}

// Bismuth citrate as Marvin draws it, Bi3+ beside the citrate (C6H5BiO7,
// 397.984, as RDKit and Open Babel read it): its [M+H]+ is found, and an
// ion of the formula its cation's six hydrogens made (C6H11BiO7) is not.
TEST_F(TindrelMatcher, ASaltOfABareMetalCationMatchesItsOwnIon)
{
    struct Case {
        const wchar_t* neutral;
        bool matched;
    };
    // Each case writes a fresh run holding only that formula's [M+H]+, so any match can come only
    // from that ion.
    for (const Case c : {Case{L"C6H5BiO7", true}, Case{L"C6H11BiO7", false}}) {
        SCOPED_TRACE(narrow(c.neutral));
        RunText run;
        const int ms = run.function(kMSPositive);
        run.ion(ms, 0.44, 30000, c.neutral, L"H", 1);
        load(run, ms);
        TKSMoleculeMatcher2 matcher;
        ASSERT_TRUE(match(matcher, {kBismuthCitrate}));
        ASSERT_EQ(matcher.getResults().size(), 1u);
        const TKSMoleculeMatchResult2& r = matcher.getResults()[0];
        EXPECT_EQ(r.getMolfileError(), L"");
        EXPECT_EQ(r.getIsMatched(), c.matched);
        if (c.matched) {
            EXPECT_EQ(r.getIonDescription(), L"[M+H]+");
            // RDKit's ExactMolWt of C6H5BiO7, a proton added.
            EXPECT_NEAR(r.getIonMZ(), 397.983926 + 1.007276, 2e-5);
            EXPECT_NEAR(r.getChromatogramPeak().apexRT, 0.44, 1e-9);
        }
    }
}

TEST_F(TindrelMatcher, MSTolerancesInPpmAndDa)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    // 20 ppm of 195.087652 is about 0.0039 Da. So 5 ppm (0.00098 Da) and 0.001 Da miss, while 25
    // ppm (0.0049 Da) and 0.01 Da catch it.
    run.ion(ms, 0.50, 40000, L"C8H10N4O2", L"H", 1, 20);  // 20 ppm off
    load(run, ms);
    struct Case {
        double tolerance;
        bool inDa;
        bool matched;
    };
    for (const Case c : {Case{5, false, false}, Case{25, false, true}, Case{0.01, true, true}, Case{0.001, true, false}}) {
        SCOPED_TRACE(std::to_string(c.tolerance) + (c.inDa ? " Da" : " ppm"));
        TKSMoleculeMatcher2 matcher;
        // The arguments are the MS tolerance, the MS/MS tolerance, and whether both are in Da.
        matcher.setMZTolerance(c.tolerance, 10, c.inDa);
        ASSERT_TRUE(match(matcher, {kCaffeine}));
        EXPECT_EQ(matcher.getResults()[0].getIsMatched(), c.matched);
    }
}

TEST_F(TindrelMatcher, MSMSFragmentsAndTheirTolerance)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    const int msms = run.function(kMSMSPositive);
    run.ion(ms, 0.36, 48000, L"C8H10N4O2", L"H", 1);
    run.peaks(msms, 0.36, 9000, "peaks=138.0662:100,110.0713:40");
    load(run, ms, msms);
    struct Case {
        double tolerance;
        bool inDa;
        double score;
    };
    // Both peaks are pieces of two cuts in the pyrimidine ring, protonated:
    // C6H8N3O+ (138.0662) and C5H8N3+ (110.0713).
    for (const Case c : {Case{10, false, 1.0}, Case{0.01, true, 1.0}, Case{0.01, false, 0}}) {
        SCOPED_TRACE(c.tolerance);
        TKSMoleculeMatcher2 matcher;
        // The MS tolerance follows the unit, 5 ppm or 0.005 Da. This local `ms` hides the function
        // number of the same name.
        const double ms = c.inDa ? 0.005 : 5;
        matcher.setMZTolerance(ms, c.tolerance, c.inDa);
        ASSERT_TRUE(match(matcher, {kCaffeine}));
        const TKSMoleculeMatchResult2& r = matcher.getResults()[0];
        ASSERT_TRUE(r.getIsMatched());
        EXPECT_NEAR(r.getFragmentScore(), c.score, 1e-6);
        // The match score is the mean of the similarity, purity and fragment scores.
        EXPECT_NEAR(r.getMatchScore(), (r.getSimilarityScore() + r.getPurityScore() + c.score) / 3, 1e-9);
        TKSMassSpectrum s;
        ASSERT_TRUE(r.getMSMSPosSpectrum(s));
        EXPECT_EQ(s.getMSOrder(), 2);
        EXPECT_EQ(s.getFunctionIndex(), 1);
        EXPECT_NEAR(s.getPrecursorMZ(), 195.0877, 1e-9);
        if (c.score > 0) {
            ASSERT_TRUE(r.getFragmentPosSpectrum(s));
            ASSERT_EQ(s.getCount(), 2);
            EXPECT_NEAR(s.getMZValues()[0], 110.0713, 2e-4);
            EXPECT_NEAR(s.getMZValues()[1], 138.0662, 2e-4);
            // Lines are in m/z order, 110.0713 (40) then 138.0662 (100), so the ratio is 100 / 40
            // = 2.5.
            EXPECT_NEAR(s.getIntensities()[1] / s.getIntensities()[0], 2.5, 1e-6);
        } else {
            // A score of 0 leaves no fragment spectrum, although the MS/MS spectrum is still
            // attached.
            EXPECT_FALSE(r.getFragmentPosSpectrum(s));
        }
    }
}

TEST_F(TindrelMatcher, ScoreThreshold)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    run.ion(ms, 0.50, 40000, L"C8H10N4O2", L"H", 1, 0, 5);  // M+1 five times too high
    load(run, ms);
    double score = 0;
    // The order matters: the 0.5 pass records the score that the 0.99 pass must report unchanged.
    for (double threshold : {0.5, 0.99}) {
        TKSMoleculeMatcher2 matcher;
        matcher.setScoreThreshold(threshold);
        ASSERT_TRUE(match(matcher, {kCaffeine}));
        const TKSMoleculeMatchResult2& r = matcher.getResults()[0];
        if (threshold == 0.5) {
            ASSERT_TRUE(r.getIsMatched());
            score = r.getMatchScore();
            EXPECT_LT(score, 0.9);
        } else {
            EXPECT_FALSE(r.getIsMatched());
            EXPECT_NEAR(r.getMatchScore(), score, 1e-12);  // the best candidate's scores stay readable
        }
    }
}

TEST_F(TindrelMatcher, MatchesPerMoleculeAndPerSpectrum)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    run.ion(ms, 0.30, 40000, L"C8H10N4O2", L"H", 1);
    // The same ion a second time, at half the height.
    run.ion(ms, 0.90, 20000, L"C8H10N4O2", L"H", 1);
    load(run, ms);
    for (int cap : {1, 2, 5}) {
        SCOPED_TRACE(cap);
        TKSMoleculeMatcher2 matcher;
        matcher.setMaximumMatchesPerMolecule(cap);
        ASSERT_TRUE(match(matcher, {kCaffeine}));
        const auto matches = matchesOf(matcher, kCaffeine.id);
        // Only two peaks exist, so caps of 2 and 5 both keep two.
        ASSERT_EQ(matches.size(), cap == 1 ? 1u : 2u);
        std::set<double> times;
        for (const auto* m : matches)
            times.insert(std::round(m->getChromatogramPeak().apexRT * 100) / 100);
        EXPECT_TRUE(times.count(0.30));
        if (cap > 1) {
            EXPECT_TRUE(times.count(0.90));
        }
    }
    // Two molecules of one formula share every spectrum: with one match per
    // spectrum the second gets the other peak.
    const Molecule again{"caffeine.mol", L"caffeine again"};
    for (int cap : {1, 2}) {
        SCOPED_TRACE(cap);
        TKSMoleculeMatcher2 matcher;
        matcher.setMaximumMatchesPerSpectrum(cap);
        ASSERT_TRUE(match(matcher, {kCaffeine, again}));
        const auto first = matchesOf(matcher, kCaffeine.id), second = matchesOf(matcher, L"caffeine again");
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_NEAR(first[0]->getChromatogramPeak().apexRT, 0.30, 1e-9);
        // With one match per spectrum the first molecule takes the 0.30 peak, so the second gets
        // 0.90. With two per spectrum, both take 0.30.
        EXPECT_NEAR(second[0]->getChromatogramPeak().apexRT, cap == 1 ? 0.90 : 0.30, 1e-9);
    }
    // A cap below 1 counts as 1.
    TKSMoleculeMatcher2 matcher;
    matcher.setMaximumMatchesPerMolecule(0);
    matcher.setMaximumMatchesPerSpectrum(-4);
    ASSERT_TRUE(match(matcher, {kCaffeine}));
    EXPECT_EQ(matchesOf(matcher, kCaffeine.id).size(), 1u);
    // The getter reports the 0 as stored, while matching behaves as if it were 1.
    EXPECT_EQ(matcher.getMaximumMatchesPerMolecule(), 0);
}

TEST_F(TindrelMatcher, KeepsNoCollectionAndRefusesBadInput)
{
    RunText run;
    const int ms = run.function(kMSPositive);
    run.ion(ms, 0.36, 48000, L"C8H10N4O2", L"H", 1);
    load(run, ms);
    TKSMoleculeMatcher2 matcher;
    ASSERT_TRUE(match(matcher, {kCaffeine, kNicotine}));
    // The collections and the dataset go; the results stay whole.
    for (auto& c : m_collections)
        c.reset();
    m_dataset.reset();
    // This image, taken once the collections are gone, is the reference both for the failing call
    // and for every copy below.
    const std::vector<unsigned char> before = imageOf(matcher);
    ASSERT_EQ(matcher.getResults().size(), 2u);
    TKSMassSpectrum s;
    EXPECT_TRUE(matcher.getResults()[0].getMSPosSpectrum(s));

    const TKSElementTable table = elementTable();
    const std::wstring caffeine = latin1(ks::test::readFile(molfilePath("caffeine.mol")));
    // matchMolecules forgot the collections it was given: without new ones it fails.
    EXPECT_FALSE(matcher.matchMolecules({caffeine}, {L"id"}));
    // A failed call leaves the state unchanged, byte for byte.
    EXPECT_EQ(imageOf(matcher), before);

    // Fresh collections for the cases below. `matcher` itself is not changed by this.
    load(run, ms);
    struct Case {
        const char* name;
        std::vector<std::wstring> molfiles;
        std::vector<std::wstring> ids;
        void (*change)(TKSMoleculeMatcher2&);
    };
    // A null `change` means the input lists themselves are what the matcher must refuse.
    const Case cases[] = {
        {"lists of unequal length", {caffeine}, {L"a", L"b"}, nullptr},
        {"no molecules", {}, {}, nullptr},
        {"NaN MS tolerance", {caffeine}, {L"a"}, [](TKSMoleculeMatcher2& m) { m.setMZTolerance(NAN, 10, false); }},
        {"negative MS/MS tolerance", {caffeine}, {L"a"}, [](TKSMoleculeMatcher2& m) { m.setMZTolerance(5, -1, false); }},
        {"NaN threshold", {caffeine}, {L"a"}, [](TKSMoleculeMatcher2& m) { m.setScoreThreshold(NAN); }},
        {"no element table", {caffeine}, {L"a"}, [](TKSMoleculeMatcher2& m) { m.setElementTable(nullptr); }},
        {"no MS collection", {caffeine}, {L"a"},
         [](TKSMoleculeMatcher2& m) { m.setSpectra(nullptr, nullptr, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKSMoleculeMatcher2 copy;
        ASSERT_TRUE(copy.deserialize(before.data(), before.size()));
        // The table and the MS+ collection are set after deserialize, so each copy differs from a
        // working matcher only by its case's change.
        copy.setElementTable(&table);
        copy.setSpectra(m_collections[0].get(), nullptr, nullptr, nullptr);
        if (c.change)
            c.change(copy);
        const std::vector<unsigned char> settings = imageOf(copy);
        EXPECT_FALSE(copy.matchMolecules(c.molfiles, c.ids));
        // A refused call must change neither settings nor results.
        EXPECT_EQ(imageOf(copy), settings);
    }

    // A molfile that does not read: an unmatched result saying why.
    ASSERT_TRUE(match(matcher, {kCaffeine}));
    // matchMolecules is called directly below, so the spectra are set explicitly.
    matcher.setSpectra(m_collections[0].get(), nullptr, nullptr, nullptr);
    // A molfile that fails to read does not fail the call. The next molecule is still matched.
    ASSERT_TRUE(matcher.matchMolecules({L"not a molfile", caffeine}, {L"broken", L"caffeine"}));
    ASSERT_EQ(matcher.getResults().size(), 2u);
    EXPECT_FALSE(matcher.getResults()[0].getIsMatched());
    EXPECT_EQ(narrow(matcher.getResults()[0].getMolfileError()), "line 1: no counts line");
    EXPECT_TRUE(matcher.getResults()[1].getIsMatched());
}

// A reader claiming a million spectra of a function that holds sixty (a
// damaged file's header): the matcher reads the sixty, matches caffeine in
// them, and sizes nothing by the claim (a peak list per claimed spectrum
// took 56 MB).
TEST_F(TindrelMatcher, AClaimedCountSizesNothing)
{
    // Without the watcher this build cannot measure allocations, so the test skips.
    if (!tindreltest::LargestAllocation::available())
        GTEST_SKIP() << "allocations are watched in sanitizer builds";
    RunText run;
    // With claimed=1000000, getCount() reports a million spectra while the run holds 60.
    const int ms = run.function(std::string(kMSPositive) + " claimed=1000000");
    run.ion(ms, 0.36, 48000, L"C8H10N4O2", L"H", 1);
    load(run, ms);
    ASSERT_EQ(m_collections[0]->getCount(), 1000000);
    TKSMoleculeMatcher2 matcher;
    size_t largest = 0;
    {
        tindreltest::LargestAllocation watch;
        ASSERT_TRUE(match(matcher, {kCaffeine}));
        // The largest single allocation made while matching.
        largest = watch.bytes();
    }
    const auto matches = matchesOf(matcher, kCaffeine.id);
    ASSERT_EQ(matches.size(), 1u);
    // The tolerance of 0.021 is about one scan step of 0.02.
    EXPECT_NEAR(matches[0]->getChromatogramPeak().apexRT, 0.36, 0.021);
    // Less than 1 MiB.
    EXPECT_LT(largest, size_t(1) << 20);
}

// A library's molecules that do not elute keep nothing of the run: a mass
// chromatogram (a point per spectrum) stayed for every ion, so 100,000
// molecules against 3,000 scans held 5.6 GB.
TEST_F(TindrelMatcher, MoleculesWithoutACandidateKeepNoChromatogram)
{
    if (!tindreltest::LargestAllocation::available())
        GTEST_SKIP() << "allocations are watched in sanitizer builds";
    RunText run;
    // 5000 scans spaced 0.002 apart, with no noise. The apex at 5.0 falls on scan 2500.
    const int ms = run.function("name=\"MS+\" type=1 polarity=1 scans=5000 start=0 step=0.002 low=100 high=800");
    run.ion(ms, 5.0, 48000, L"C8H10N4O2", L"H", 1);
    load(run, ms);
    // 300 molecules whose ions the run does not hold: 300 x 5,000 x 2
    // doubles were 24 MB more than the run's own 4.5 MB.
    std::vector<Molecule> library(300, kNicotine);
    library.push_back(kCaffeine);
    TKSMoleculeMatcher2 matcher;
    size_t growth = 0;
    {
        tindreltest::LargestAllocation watch;
        ASSERT_TRUE(match(matcher, library));
        growth = watch.peakGrowth();
    }
    ASSERT_EQ(matcher.getResults().size(), library.size());
    EXPECT_FALSE(matcher.getResults()[0].getIsMatched());
    EXPECT_TRUE(matcher.getResults().back().getIsMatched());
    // Under 12 MiB, about half of what keeping every nicotine chromatogram would take.
    EXPECT_LT(growth, size_t(12) << 20);
}

TEST_F(TindrelMatcher, TextDatasetOfUnknownPolarityMatchesAsPositive)
{
    m_dataset = open(tindreltest::bundledTextDataset(), tindreltest::kTextProviderId);
    ASSERT_TRUE(m_dataset);
    // The dataset's only function goes into the MS+ slot, although its polarity is unknown.
    m_collections[0] = collection(*m_dataset, 0, 0);
    TKSMoleculeMatcher2 matcher;
    ASSERT_TRUE(match(matcher, {kCaffeine, kNicotine}));
    const TKSMoleculeMatchResult2& caffeine = matcher.getResults()[0];
    ASSERT_TRUE(caffeine.getIsMatched());
    EXPECT_NEAR(caffeine.getChromatogramPeak().apexRT, 0.35, 1e-9);
    EXPECT_EQ(caffeine.getChromatogramPeak().scan, 5);
    EXPECT_FALSE(matcher.getResults()[1].getIsMatched());
}

// The bundled text dataset's compounds are what a newcomer first reads a
// composition of: at each apex the spectrum holds the isotope cluster of
// the compound's formula (the generator's RDKit clusters against the
// library's own, each line within its 3 % scan-to-scan variation), and the
// composition of the M+0 m/z, default constraints, scored against that
// spectrum, puts the formula first.
TEST_F(TindrelMatcher, TextDatasetClustersAreTheirFormulas)
{
    struct Compound {
        const char* name;
        const wchar_t* formula;
        double mz, apex;
    };
    // Each m/z is the formula's [M+H]+, checked against the library to within 5e-5.
    const Compound compounds[] = {
        {"caffeine [M+H]+", L"C8H10N4O2", 195.0877, 0.35},
        {"Met-Arg-Phe-Ala [M+H]+", L"C23H37N7O5S", 524.2650, 0.70},
        {"reserpine [M+H]+", L"C33H40N2O9", 609.2807, 0.95},
    };
    m_dataset = open(tindreltest::bundledTextDataset(), tindreltest::kTextProviderId);
    ASSERT_TRUE(m_dataset);
    std::unique_ptr<TKSMSCollection> spectra = collection(*m_dataset, 0, 0);
    ASSERT_TRUE(spectra);
    const TKSElementTable table = elementTable();
    for (const Compound& c : compounds) {
        SCOPED_TRACE(c.name);
        TKSMSCollectionSelection selection;
        TKSMassSpectrum spectrum;
        ASSERT_TRUE(spectra->select(c.apex, false, selection, spectrum));
        TKSIsotopeCluster cluster;
        cluster.setElementTable(&table);
        TKSMassSpectrum expected;
        ASSERT_TRUE(cluster.compute(c.formula, L"H", 1, 0.5, true, expected));
        ASSERT_GE(expected.getCount(), 3);
        // Adds up every line within 0.002 of an m/z, so split centroids count as one line.
        auto observed = [&spectrum](double mz) {
            double sum = 0;
            for (int i = 0; i < spectrum.getCount(); ++i)
                if (std::fabs(spectrum.getMZValues()[size_t(i)] - mz) <= 0.002)
                    sum += spectrum.getIntensities()[size_t(i)];
            return sum;
        };
        const double m0 = observed(expected.getMZValues()[0]);
        ASSERT_GT(m0, 0);
        EXPECT_NEAR(expected.getMZValues()[0], c.mz, 5e-5);
        for (size_t k = 1; k < 3; ++k) {
            const double ratio = expected.getIntensities()[k] / expected.getIntensities()[0];
            // Two lines each varying by up to 3 % give a ratio off by up to 1.03 / 0.97 ≈ 6.2 %,
            // hence 6.5 %.
            EXPECT_NEAR(observed(expected.getMZValues()[k]) / m0, ratio, 0.065 * ratio) << "M+" << k;
        }

        TKSCompositionCalculator calculator;
        calculator.setElementTable(&table);
        calculator.setSpectrum(spectrum);
        // The composition is computed at the written M+0 m/z, not at the library's.
        ASSERT_TRUE(calculator.compute(c.mz));
        ASSERT_GE(calculator.getResults().size(), 2u);
        // Both are narrowed so a mismatch prints as readable text.
        EXPECT_EQ(narrow(calculator.getResults()[0].getFormula()), narrow(c.formula));
        EXPECT_GT(calculator.getResults()[0].getFitness(), 0.9);
    }
}

TEST_F(TindrelMatcher, SettingsDefaultsAndByteImage)
{
    TKSMoleculeMatcher2 matcher;
    std::vector<TKSMoleculeMatcher2::CIonSpec> positive, negative;
    matcher.getAdducts(positive, negative);
    // The defaults are an H+ adduct for positive ions and an H+ loss for negative ions.
    ASSERT_EQ(positive.size(), 1u);
    EXPECT_EQ(positive[0].adduct, L"H+");
    EXPECT_EQ(positive[0].loss, L"");
    ASSERT_EQ(negative.size(), 1u);
    EXPECT_EQ(negative[0].adduct, L"");
    EXPECT_EQ(negative[0].loss, L"H+");
    int maxPositive = 0, maxNegative = 0;
    matcher.getMaximumChargeStates(maxPositive, maxNegative);
    EXPECT_EQ(maxPositive, 1);
    EXPECT_EQ(maxNegative, 1);
    EXPECT_FALSE(matcher.getEnableDimers());
    EXPECT_EQ(matcher.getScoreThreshold(), 0.5);
    EXPECT_EQ(matcher.getMaximumMatchesPerMolecule(), 1);
    EXPECT_EQ(matcher.getMaximumMatchesPerSpectrum(), 1);
    double ms = 0, msms = 0;
    bool inDa = true;
    matcher.getMZTolerance(ms, msms, inDa);
    EXPECT_EQ(ms, 5.0);
    EXPECT_EQ(msms, 10.0);
    EXPECT_FALSE(inDa);
    EXPECT_TRUE(matcher.getResults().empty());

    // Entries that cannot be used are stored as given and reported.
    const TKSElementTable table = elementTable();
    matcher.setElementTable(&table);
    // The unknown element "Xx" and the empty entry make setAdducts return false, yet both are
    // stored.
    EXPECT_FALSE(matcher.setAdducts({{L"Xx+", L""}, {L"", L""}}, {{L"H+", L""}}));
    matcher.getAdducts(positive, negative);
    EXPECT_EQ(positive.size(), 2u);
    EXPECT_EQ(positive[0].adduct, L"Xx+");
    // A Cl- adduct and an H+ loss are both accepted in the negative list.
    EXPECT_TRUE(matcher.setAdducts({{L"Na+", L"H2O"}, {L"2H+", L""}}, {{L"Cl-", L""}, {L"", L"H+"}}));

    // A state with results round-trips byte for byte; damage is refused.
    RunText run;
    const int msFunction = run.function(kMSPositive);
    const int msmsFunction = run.function(kMSMSPositive);
    run.ion(msFunction, 0.36, 48000, L"C8H10N4O2", L"H", 1);
    run.peaks(msmsFunction, 0.36, 9000, "peaks=138.0662:100,110.0713:40");
    load(run, msFunction, msmsFunction);
    TKSMoleculeMatcher2 full;
    // Every setting is moved off its default, so the image carries non-default values.
    full.setEnableDimers(true);
    full.setMaximumChargeStates(2, 3);
    full.setMZTolerance(0.01, 0.02, true);
    full.setScoreThreshold(0.25);
    full.setMaximumMatchesPerMolecule(3);
    full.setMaximumMatchesPerSpectrum(4);
    ASSERT_TRUE(match(full, {kCaffeine, kNicotine}));
    const std::vector<unsigned char> image = imageOf(full);
    TKSMoleculeMatcher2 copy;
    ASSERT_TRUE(copy.deserialize(image.data(), image.size()));
    // Serializing the restored copy again gives the same bytes.
    EXPECT_EQ(imageOf(copy), image);
    ASSERT_EQ(copy.getResults().size(), full.getResults().size());
    EXPECT_EQ(copy.getResults()[0].getIonDescription(), full.getResults()[0].getIonDescription());
    EXPECT_EQ(copy.getResults()[0].getChromatogramPeak().scan, full.getResults()[0].getChromatogramPeak().scan);
    TKSMassSpectrum a, b;
    ASSERT_TRUE(copy.getResults()[0].getFragmentPosSpectrum(a));
    ASSERT_TRUE(full.getResults()[0].getFragmentPosSpectrum(b));
    EXPECT_EQ(a.getMZValues(), b.getMZValues());
    copy.getMZTolerance(ms, msms, inDa);
    // An exact comparison: 0.02 survives the round trip bit for bit.
    EXPECT_EQ(msms, 0.02);
    EXPECT_TRUE(inDa);

    TKSMoleculeMatcher2 other;
    expectDamageRefused(other, image);
    // After the damaged images, `other` still holds no results.
    EXPECT_TRUE(other.getResults().empty());
    // A buffer one byte short of the image.
    std::vector<unsigned char> small(image.size() - 1);
    EXPECT_FALSE(full.serialize(small.data(), small.size()));
}

}  // namespace
}  // namespace analysistest
