// The composition calculator: brute-force reference sets (RDKit masses,
// data/compositions.tsv), electron modes, fitness against a spectrum, the
// ranking of real compounds' ions against measured clusters
// (data/ranking.tsv), ordering and caps, refused constraints, the default
// constraints and the byte image.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "analysistest.h"

namespace analysistest {
namespace {

// Splits the text on commas; in each item the characters before the first digit are the symbol,
// the digits up to the dash the minimum and the rest the maximum, so "C0-30,Cl0-2" gives {C, 0,
// 30} and {Cl, 0, 2}.
std::vector<TKSElementConstraint> parseRanges(const std::string& text)
{
    std::vector<TKSElementConstraint> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Skips to the first digit rather than taking one letter, so two-letter symbols such as Cl
        // or Si stay whole.
        size_t d = 0;
        while (d < item.size() && !std::isdigit(static_cast<unsigned char>(item[d])))
            ++d;
        const size_t dash = item.find('-', d);
        // The symbol is widened byte by byte into a wide string.
        out.emplace_back(std::wstring(item.begin(), item.begin() + static_cast<long>(d)),
                         std::stoi(item.substr(d, dash - d)), std::stoi(item.substr(dash + 1)));
    }
    return out;
}

// The table is a function-local static, loaded once on the first call; the pointer handed to
// setElementTable stays valid for every calculator returned, where a local table would be
// destroyed on return.
TKSCompositionCalculator calculatorWith(const TKSCompositionConstraints& c)
{
    static const TKSElementTable table = elementTable();
    TKSCompositionCalculator calculator;
    calculator.setElementTable(&table);
    calculator.setConstraints(c);
    return calculator;
}

// With the defaults, glucose's [M+H]+ ion is among the results, and it disappears once only
// odd-electron ions are allowed.
TEST(TindrelComposition, GlucoseProtonatedFoundAndRejectedAsOddElectron)
{
    TKSCompositionConstraints c;  // the defaults: CHNOS, adduct H, charge 1, 5 ppm
    TKSCompositionCalculator calculator = calculatorWith(c);
    // Trace: the neutral formula weighs 180.063388; adding H (1.007825) and removing one electron
    // (0.000549) gives the ion at 181.070665.
    ASSERT_TRUE(calculator.compute(181.0707));
    const TKSCompositionResult* glucose = nullptr;
    for (const TKSCompositionResult& r : calculator.getResults())
        if (r.getFormula() == L"C6H12O6")
            glucose = &r;
    ASSERT_NE(glucose, nullptr);
    EXPECT_NEAR(glucose->getCalculatedMass(), 181.070665, 2e-6);
    EXPECT_EQ(glucose->getDoubleBondEquivalent(), 1.0);
    // The measured 181.0707 lies 0.000035 u above the ion: 0.035 mDa, and 0.000035 / 181.07 x 1e6
    // is about 0.19 ppm.
    EXPECT_NEAR(glucose->getppmError(), 0.196, 0.01);
    EXPECT_NEAR(glucose->getmDaError(), 0.0355, 0.002);
    // Here the absolute error carries the ppm error's magnitude.
    EXPECT_NEAR(glucose->getAbsoluteError(), 0.196, 0.01);
    EXPECT_LE(std::fabs(glucose->getppmError()), 5.0);
    EXPECT_EQ(glucose->getFitness(), 0.0);  // no spectrum set
    // getMZ returns the value passed to compute.
    EXPECT_EQ(calculator.getMZ(), 181.0707);

    // The protonated ion of C6H12O6 has 96 + 1 - 1 = 96 electrons, an even count, so the
    // odd-electron mode must drop it, while other formulas within 5 ppm remain.
    c.setElectronMode(TKSCompositionConstraints::OddElectron);
    // New constraints take effect only on the next compute, hence the second call.
    calculator.setConstraints(c);
    ASSERT_TRUE(calculator.compute(181.0707));
    for (const TKSCompositionResult& r : calculator.getResults())
        EXPECT_NE(r.getFormula(), L"C6H12O6");
    EXPECT_FALSE(calculator.getResults().empty());
}

// Each calculator result set must match a reference list of formulas within the window, apart from
// formulas lying on the window's edge.
TEST(TindrelComposition, SameFormulasAsABruteForceSearch)
{
    const auto rows = readTable(dataPath("compositions.tsv"));
    ASSERT_FALSE(rows.empty());
    size_t cases = 0;
    // No increment in the header: the inner loop below moves i past the case's "=" rows onto the
    // next "case" row.
    for (size_t i = 0; i < rows.size();) {
        const auto& head = rows[i];
        ASSERT_EQ(head[0], "case");
        // A case row has eleven columns: name, m/z, charge, adduct, tolerance, its unit, element
        // ranges, DBE minimum, DBE maximum and electron mode.
        ASSERT_EQ(head.size(), 11u);
        SCOPED_TRACE(head[1]);
        const double mz = std::stod(head[2]);
        const double tolerance = std::stod(head[5]);
        const bool inDa = head[6] == "Da";
        TKSCompositionConstraints c;
        c.setChargeState(std::stoi(head[3]));
        c.setAdduct(std::wstring(head[4].begin(), head[4].end()));
        c.setTolerance(tolerance);
        c.setUseToleranceInDa(inDa);
        c.setElementConstraints(parseRanges(head[7]));
        c.setDBEMinimum(std::stof(head[8]));
        c.setDBEMaximum(std::stof(head[9]));
        c.setElectronMode(std::stoi(head[10]));
        std::map<std::string, double> expected;  // formula, ion m/z
        // Gathers the "=" rows that follow the case row, each a formula and its ion m/z, and stops
        // at the next case or at the end.
        for (++i; i < rows.size() && rows[i][0] == "="; ++i)
            expected[rows[i][1]] = std::stod(rows[i][2]);
        TKSCompositionCalculator calculator = calculatorWith(c);
        ASSERT_TRUE(calculator.compute(mz));
        std::map<std::string, double> found;
        for (const TKSCompositionResult& r : calculator.getResults())
            found[narrow(r.getFormula())] = r.getCalculatedMass();
        // The two isotope tables differ by up to 1e-6 u per atom: a formula
        // that close to the tolerance's edge may fall on either side.
        const double window = inDa ? tolerance : tolerance * 1e-6 * mz;
        // True when an ion's distance from the m/z is within 2e-5 u of the window, in either
        // direction.
        auto nearEdge = [&](double ionMZ) { return std::fabs(std::fabs(ionMZ - mz) - window) < 2e-5; };
        // A reference formula may be absent from the results only when it lies at the edge.
        for (const auto& [formula, ionMZ] : expected) {
            if (!nearEdge(ionMZ)) {
                EXPECT_TRUE(found.count(formula)) << formula << " missing";
            }
        }
        // A result missing from the reference is accepted only at the edge; a shared formula must
        // agree in mass within 2e-5 u.
        for (const auto& [formula, ionMZ] : found) {
            if (!expected.count(formula)) {
                EXPECT_TRUE(nearEdge(ionMZ)) << formula << " found, not in the reference";
                continue;
            }
            EXPECT_NEAR(ionMZ, expected[formula], 2e-5) << formula;
        }
        ++cases;
    }
    // The case count confirms the whole file was read.
    EXPECT_EQ(cases, 7u);
}

// A centroid spectrum, a threshold applied to the fitness, and a profile spectrum all put caffeine
// first at 195.0877.
TEST(TindrelComposition, FitnessOrdersByTheSpectrumsCluster)
{
    // A spectrum holding caffeine's [M+H]+ cluster (and noise): caffeine
    // comes first, close to 1; the other candidates at 195.0877 score lower.
    const TKSElementTable table = elementTable();
    TKSIsotopeCluster cluster;
    cluster.setElementTable(&table);
    TKSMassSpectrum caffeine;
    ASSERT_TRUE(cluster.compute(L"C8H10N4O2", L"H", 1, 0.3, true, caffeine));
    // The noise peaks at 150.1, 180.2 and 260.3 lie well away from the cluster near 195; the
    // cluster's intensities are scaled by 500.
    std::vector<double> mz = {150.1, 180.2}, y = {300, 250};
    for (int i = 0; i < caffeine.getCount(); ++i) {
        mz.push_back(caffeine.getMZValues()[static_cast<size_t>(i)]);
        y.push_back(caffeine.getIntensities()[static_cast<size_t>(i)] * 500);
    }
    mz.push_back(260.3);
    y.push_back(120);
    TKSMassSpectrum spectrum;
    spectrum.setPoints(mz, y);
    spectrum.setCentroid(true);

    TKSCompositionCalculator calculator = calculatorWith(TKSCompositionConstraints());
    calculator.setSpectrum(spectrum);
    ASSERT_TRUE(calculator.compute(195.0877));
    const auto& results = calculator.getResults();
    // The default constraints give exactly three candidates at this m/z.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].getFormula(), L"C8H10N4O2");
    EXPECT_GT(results[0].getFitness(), 0.99);
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_LT(results[i].getFitness(), results[0].getFitness() - 0.02);

    // The threshold drops the others; the cap keeps the first.
    TKSCompositionConstraints c;
    c.setFitnessThreshold(0.99f);
    // Only the constraints change; since a threshold above 0 leaves nothing without a spectrum,
    // the one remaining result shows that the spectrum set earlier survives setConstraints.
    calculator.setConstraints(c);
    ASSERT_TRUE(calculator.compute(195.0877));
    ASSERT_EQ(calculator.getResults().size(), 1u);
    EXPECT_EQ(calculator.getResults()[0].getFormula(), L"C8H10N4O2");

    // A profile spectrum scores through its centroids.
    std::vector<double> px, py;
    // A profile sampled every 0.005 from 190 to 200: a baseline of 5 plus a Gaussian of width 0.02
    // centred on each cluster line; setCentroid is not called.
    for (double x = 190; x < 200; x += 0.005) {
        double v = 5;
        for (int i = 0; i < caffeine.getCount(); ++i) {
            const double d = (x - caffeine.getMZValues()[static_cast<size_t>(i)]) / 0.02;
            v += caffeine.getIntensities()[static_cast<size_t>(i)] * 500 * std::exp(-0.5 * d * d);
        }
        px.push_back(x);
        py.push_back(v);
    }
    TKSMassSpectrum profile;
    profile.setPoints(px, py);
    // A fresh calculator replaces the old one, so the threshold set above no longer applies.
    calculator = calculatorWith(TKSCompositionConstraints());
    calculator.setSpectrum(profile);
    ASSERT_TRUE(calculator.compute(195.0877));
    ASSERT_FALSE(calculator.getResults().empty());
    EXPECT_EQ(calculator.getResults()[0].getFormula(), L"C8H10N4O2");
    EXPECT_GT(calculator.getResults()[0].getFitness(), 0.97);
}

// The ions of data/ranking.tsv: real compounds, their nominal clusters and
// a measured cluster (1.5 ppm high, intensities 3 to 5 % off), from
// RDKit's isotope table.
struct RankingIon {
    // The compound's name, used in traces and in allowedRank.
    std::string name;
    std::wstring formula;
    // The adduct, charge and element ranges taken from the ion row; all else keeps its default.
    TKSCompositionConstraints constraints;
    std::vector<double> mz, percent;                  // the reference cluster
    std::vector<double> measuredMz, measuredPercent;  // as measured
};

// An "ion" row starts a new ion; every other row adds one peak to the most recent ion: its shift
// index, reference m/z and percent, measured m/z and percent.
std::vector<RankingIon> rankingIons()
{
    std::vector<RankingIon> ions;
    for (const auto& row : readTable(dataPath("ranking.tsv"))) {
        if (row[0] == "ion") {
            EXPECT_EQ(row.size(), 6u);
            RankingIon ion;
            ion.name = row[1];
            ion.formula = std::wstring(row[2].begin(), row[2].end());
            ion.constraints.setAdduct(std::wstring(row[3].begin(), row[3].end()));
            ion.constraints.setChargeState(std::stoi(row[4]));
            ion.constraints.setElementConstraints(parseRanges(row[5]));
            ions.push_back(ion);
            continue;
        }
        EXPECT_EQ(row.size(), 6u);
        // Peak rows must come in shift order, so the vectors' indices equal the shifts.
        EXPECT_EQ(std::stoul(row[1]), ions.back().mz.size());  // shifts 0, 1, 2, ...
        ions.back().mz.push_back(std::stod(row[2]));
        ions.back().percent.push_back(std::stod(row[3]));
        ions.back().measuredMz.push_back(std::stod(row[4]));
        ions.back().measuredPercent.push_back(std::stod(row[5]));
    }
    return ions;
}

// The centroid spectrum of a cluster (percent x 1000) among peaks of other
// ions well away from it.
TKSMassSpectrum clusterSpectrum(const std::vector<double>& mz, const std::vector<double>& percent)
{
    // Adds three peaks at fixed offsets from the cluster's first and last m/z, with fixed
    // intensities, ahead of and after the cluster.
    std::vector<double> x = {mz.front() - 17.0265, mz.front() - 2.0157}, y = {41000, 3500};
    for (size_t i = 0; i < mz.size(); ++i) {
        x.push_back(mz[i]);
        // Percent is scaled to intensity; for example 100 % becomes 100000.
        y.push_back(percent[i] * 1000);
    }
    x.push_back(mz.back() + 21.9819);
    y.push_back(12000);
    TKSMassSpectrum s;
    s.setPoints(x, y);
    s.setCentroid(true);
    return s;
}

// The rank of the formula (1 for the first), 0 when it is not a candidate.
size_t rankOf(const TKSCompositionCalculator& calculator, const std::wstring& formula)
{
    // A linear search; the first result with this formula sets the rank.
    const auto& results = calculator.getResults();
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i].getFormula() == formula)
            return i + 1;
    return 0;
}

// Two ions have formulas within 5 ppm whose M+1/M and M+2/M lie within the
// intensity noise of the true ones and whose m/z lies closer to the
// measured one than the true formula's 1.5 ppm: reserpine's C34H36N6O5
// (M+1 39.6 % against 37.3 %, -0.7 ppm) and Leu-enkephalin's C29H33N9O3
// and C30H39N2O8 (35.2 % and 34.0 % against 32.8 %, -0.9 ppm). No spectrum
// of this quality tells them apart; the true formula comes right after.
size_t allowedRank(const std::string& name)
{
    // Every other ion must rank its true formula first.
    return name == "reserpine" ? 2 : name == "leu-enkephalin" ? 3 : 1;
}

// Each of the 14 ions with its measured cluster must give its true formula at or above the allowed
// rank, with a fitness above 0.45.
TEST(TindrelComposition, MeasuredClustersRankTheTrueFormulaFirst)
{
    const std::vector<RankingIon> ions = rankingIons();
    ASSERT_EQ(ions.size(), 14u);
    int protonated = 0, protonatedFirst = 0;
    for (const RankingIon& ion : ions) {
        SCOPED_TRACE(ion.name);
        TKSCompositionCalculator calculator = calculatorWith(ion.constraints);
        calculator.setSpectrum(clusterSpectrum(ion.measuredMz, ion.measuredPercent));
        // The search runs at the measured monoisotopic m/z, the cluster's first peak.
        ASSERT_TRUE(calculator.compute(ion.measuredMz.front()));
        // At least two candidates are required, so that ranking first means something.
        ASSERT_GT(calculator.getResults().size(), 1u);
        const size_t rank = rankOf(calculator, ion.formula);
        ASSERT_GE(rank, 1u);
        EXPECT_LE(rank, allowedRank(ion.name));
        // Ratios off by up to 10.5 % (5 % on each peak) cost less than a
        // chi-square of 1.6.
        EXPECT_GT(calculator.getResults()[rank - 1].getFitness(), 0.45);
        // The measured m/z is 1.5 ppm above the true ion, so the true formula's error is +1.5 ppm.
        EXPECT_NEAR(calculator.getResults()[rank - 1].getppmError(), 1.5, 0.01);
        // Tallies the singly charged ions and how many of them rank their formula first.
        if (ion.constraints.getChargeState() == 1) {
            ++protonated;
            protonatedFirst += rank == 1;
        }
    }
    EXPECT_EQ(protonated, 12);
    EXPECT_GE(protonatedFirst, 10);
}

// Every one of the 64 ways the three leading peaks can err must leave each ion's formula within
// its allowed rank.
TEST(TindrelComposition, RankingHoldsForEveryDirectionOfTheNoise)
{
    // The reference clusters 1.5 ppm high, M+0, M+1 and M+2 each 3 or 5 %
    // up or down (every combination; the ratios off by up to 10.5 %), the
    // lines after them 4 % up.
    const double offsets[] = {-0.05, -0.03, 0.03, 0.05};
    for (const RankingIon& ion : rankingIons()) {
        SCOPED_TRACE(ion.name);
        TKSCompositionCalculator calculator = calculatorWith(ion.constraints);
        // 64 = 4^3: two bits of the pattern choose each of the first three peaks' offsets. For
        // example, pattern 27 gives +0.05 for M+0 (bits 3), +0.03 for M+1 ((27 >> 2) & 3 = 2) and
        // -0.03 for M+2 ((27 >> 4) & 3 = 1).
        for (int pattern = 0; pattern < 64; ++pattern) {
            std::vector<double> mz, percent;
            for (size_t k = 0; k < ion.mz.size(); ++k) {
                const double off = k < 3 ? offsets[(pattern >> (2 * k)) & 3] : 0.04;
                mz.push_back(ion.mz[k] * (1 + 1.5e-6));
                percent.push_back(ion.percent[k] * (1 + off));
            }
            // The same calculator is reused; setSpectrum replaces the previous pattern's spectrum
            // before every compute.
            calculator.setSpectrum(clusterSpectrum(mz, percent));
            ASSERT_TRUE(calculator.compute(mz.front()));
            const size_t rank = rankOf(calculator, ion.formula);
            EXPECT_GE(rank, 1u) << "pattern " << pattern;
            EXPECT_LE(rank, allowedRank(ion.name)) << "pattern " << pattern;
        }
    }
}

// What a fitness threshold removes (the constraints dialog says it): the
// true formula of a cluster whose peaks lie 3 to 5 % off scores 0.6 to 1
// whichever way the noise goes, so 0.5 keeps it for every ion, where 0.9
// removes it in some direction for every one.
TEST(TindrelComposition, ThresholdKeepsTheTrueFormulaOnlyBelowItsFitness)
{
    // Same 64 noise patterns as above, now with the fitness threshold set to 0.5.
    const double offsets[] = {-0.05, -0.03, 0.03, 0.05};
    int removedAt09 = 0;
    for (const RankingIon& ion : rankingIons()) {
        SCOPED_TRACE(ion.name);
        // Tracks the true formula's lowest fitness across all patterns.
        double lowest = 1;
        for (int pattern = 0; pattern < 64; ++pattern) {
            std::vector<double> mz, percent;
            for (size_t k = 0; k < ion.mz.size(); ++k) {
                mz.push_back(ion.mz[k] * (1 + 1.5e-6));
                percent.push_back(ion.percent[k] * (1 + (k < 3 ? offsets[(pattern >> (2 * k)) & 3] : 0.04)));
            }
            TKSCompositionConstraints c = ion.constraints;
            c.setFitnessThreshold(0.5f);
            // Each pattern gets a new calculator with the ion's constraints and a threshold of
            // 0.5.
            TKSCompositionCalculator calculator = calculatorWith(c);
            calculator.setSpectrum(clusterSpectrum(mz, percent));
            ASSERT_TRUE(calculator.compute(mz.front()));
            const size_t rank = rankOf(calculator, ion.formula);
            ASSERT_GE(rank, 1u) << "pattern " << pattern;
            lowest = std::min(lowest, calculator.getResults()[rank - 1].getFitness());
            // No result below the threshold may survive.
            for (const TKSCompositionResult& r : calculator.getResults())
                EXPECT_GE(r.getFitness(), 0.5);
        }
        EXPECT_GT(lowest, 0.6);
        removedAt09 += lowest < 0.9;
    }
    // Each of the 14 ions falls below 0.9 in at least one pattern.
    EXPECT_EQ(removedAt09, 14);
}

// Matching M+0 earns no credit: wrong formulas score near zero, a missing M+1 keeps every fitness
// below 0.5, and a missing M+0 gives zero.
TEST(TindrelComposition, FitnessGivesNoCreditForTheMonoisotopicPeak)
{
    // Every candidate matches M+0; the fitness measures M+1/M and M+2/M.
    // Caffeine's [M+H]+ cluster: the true formula close to 1; C8H18OS2
    // (M+2 9.9 % against 0.9 %) and CH10N10S (M+1 5.4 %, M+2 4.6 %) far
    // below, where the summed patterns gave them 0.91 and 0.90.
    const std::vector<RankingIon> ions = rankingIons();
    // The first ion read from the file has to be caffeine; the name check fails early if the
    // file's order changes.
    const RankingIon& caffeine = ions.front();
    ASSERT_EQ(caffeine.name, "caffeine");
    TKSCompositionCalculator calculator = calculatorWith(caffeine.constraints);
    // Unlike the tests above, the reference cluster is used here with no shift and no noise.
    calculator.setSpectrum(clusterSpectrum(caffeine.mz, caffeine.percent));
    ASSERT_TRUE(calculator.compute(caffeine.mz.front()));
    std::map<std::wstring, double> fitness;
    for (const TKSCompositionResult& r : calculator.getResults())
        fitness[r.getFormula()] = r.getFitness();
    ASSERT_EQ(fitness.size(), 3u);
    EXPECT_GT(fitness[L"C8H10N4O2"], 0.99);
    EXPECT_LT(fitness[L"C8H18OS2"], 0.01);
    EXPECT_LT(fitness[L"CH10N10S"], 0.01);

    // M+1 missing from the spectrum: no formula with a carbon counts as
    // found; M+0 missing: nothing is observed, fitness 0.
    calculator.setSpectrum(clusterSpectrum({caffeine.mz[0], caffeine.mz[2]}, {100, caffeine.percent[2]}));
    ASSERT_TRUE(calculator.compute(caffeine.mz.front()));
    for (const TKSCompositionResult& r : calculator.getResults())
        EXPECT_LT(r.getFitness(), 0.5) << narrow(r.getFormula());
    // Only M+1 and M+2 are present; the helper's extra peaks now take their offsets from M+1.
    calculator.setSpectrum(clusterSpectrum({caffeine.mz[1], caffeine.mz[2]}, {10, 1}));
    ASSERT_TRUE(calculator.compute(caffeine.mz.front()));
    for (const TKSCompositionResult& r : calculator.getResults())
        EXPECT_EQ(r.getFitness(), 0.0) << narrow(r.getFormula());
}

// With no spectrum the results are ordered by absolute error; a cap keeps a prefix of that order,
// and a negative cap means no limit.
TEST(TindrelComposition, OrderWithoutSpectrumAndCaps)
{
    TKSCompositionConstraints c;
    // A 50 ppm tolerance admits more than ten candidates for glucose's m/z.
    c.setTolerance(50);
    TKSCompositionCalculator calculator = calculatorWith(c);
    ASSERT_TRUE(calculator.compute(181.0707));
    // auto drops the reference, so this is a copy that survives the recomputes below.
    const auto all = calculator.getResults();
    ASSERT_GT(all.size(), 10u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].getAbsoluteError(), all[i].getAbsoluteError());
    // A cap of 0 yields an empty list; it does not mean unlimited.
    for (int cap : {0, 1, 5}) {
        c.setMaximumResultCount(cap);
        calculator.setConstraints(c);
        ASSERT_TRUE(calculator.compute(181.0707));
        ASSERT_EQ(calculator.getResults().size(), static_cast<size_t>(cap));
        for (int i = 0; i < cap; ++i)
            EXPECT_EQ(calculator.getResults()[static_cast<size_t>(i)].getFormula(), all[static_cast<size_t>(i)].getFormula());
    }
    c.setMaximumResultCount(-7);  // any negative count: no limit
    calculator.setConstraints(c);
    ASSERT_TRUE(calculator.compute(181.0707));
    EXPECT_EQ(calculator.getResults().size(), all.size());
    // A fitness threshold above 0 without a spectrum leaves nothing.
    c.setFitnessThreshold(0.1f);
    calculator.setConstraints(c);
    ASSERT_TRUE(calculator.compute(181.0707));
    EXPECT_TRUE(calculator.getResults().empty());
}

TEST(TindrelComposition, UnsearchableConstraintsGiveNoResultsAndEnd)
{
    // Starts from the default constraints and applies one change to them.
    auto with = [](auto change) {
        TKSCompositionConstraints c;
        change(c);
        return c;
    };
    const std::vector<std::pair<const char*, TKSCompositionConstraints>> cases = {
        {"minimum above maximum", with([](auto& c) { c.setElementConstraints({{L"C", 10, 5}, {L"H", 0, 20}}); })},
        {"negative count", with([](auto& c) { c.setElementConstraints({{L"C", -1, 5}, {L"H", 0, 20}}); })},
        {"huge count", with([](auto& c) { c.setElementConstraints({{L"C", 0, 2000000000}}); })},
        {"unknown symbol", with([](auto& c) { c.setElementConstraints({{L"C", 0, 5}, {L"Xx", 0, 2}}); })},
        {"empty symbol", with([](auto& c) { c.setElementConstraints({{L"", 0, 5}}); })},
        {"symbol twice", with([](auto& c) { c.setElementConstraints({{L"C", 0, 5}, {L"C", 0, 5}}); })},
        {"no elements", with([](auto& c) { c.setElementConstraints({}); })},
        {"NaN tolerance", with([](auto& c) { c.setTolerance(NAN); })},
        {"negative tolerance", with([](auto& c) { c.setTolerance(-5); })},
        {"infinite tolerance", with([](auto& c) { c.setTolerance(INFINITY); })},
        {"DBE upside down", with([](auto& c) { c.setDBEMinimum(10); c.setDBEMaximum(2); })},
        {"NaN DBE", with([](auto& c) { c.setDBEMaximum(NAN); })},
        {"NaN fitness threshold", with([](auto& c) { c.setFitnessThreshold(NAN); })},
        {"charge beyond 100", with([](auto& c) { c.setChargeState(101); })},
        {"bad adduct", with([](auto& c) { c.setAdduct(L"Qq"); })},
        {"search beyond its bounds",
         with([](auto& c) {
             c.setElementConstraints({{L"C", 0, 5000}, {L"H", 0, 5000}, {L"N", 0, 5000}, {L"O", 0, 5000},
                                      {L"S", 0, 5000}, {L"P", 0, 5000}, {L"Si", 0, 5000}, {L"Cl", 0, 5000}});
             c.setTolerance(1);
             c.setUseToleranceInDa(true);
         })},
    };
    // Each case must make compute return false and clear the results left from the run before.
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        // A fresh calculator with default constraints gets a successful run first, so results
        // exist that the failed compute must clear.
        TKSCompositionCalculator calculator = calculatorWith(TKSCompositionConstraints());
        ASSERT_TRUE(calculator.compute(181.0707));  // results from before
        calculator.setConstraints(c);
        const auto start = std::chrono::steady_clock::now();
        // The bounds case searches at m/z 3000 with a 1 u window over eight elements up to 5000
        // atoms each; the 60-second limit checks that the refusal comes without running that
        // search out.
        EXPECT_FALSE(calculator.compute(name == std::string("search beyond its bounds") ? 3000.0 : 181.0707));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_TRUE(calculator.getResults().empty());
    }
    TKSCompositionCalculator calculator = calculatorWith(TKSCompositionConstraints());
    // An m/z of zero, below zero, NaN or infinite is refused.
    for (double mz : {0.0, -5.0, double(NAN), double(INFINITY)})
        EXPECT_FALSE(calculator.compute(mz)) << mz;
    // A calculator that has no element table refuses to compute.
    TKSCompositionCalculator noTable;
    EXPECT_FALSE(noTable.compute(181.0707));
}

// Negative, double, zero and sodium charges, a radical cation and an adduct written with its sign
// all find the expected neutral formula.
TEST(TindrelComposition, ChargesAndAdducts)
{
    struct Case {
        const char* name;
        double mz;
        int charge;
        const wchar_t* adduct;
        const wchar_t* formula;
    };
    const Case cases[] = {
        {"[M-H]-", 205.1234, -1, L"H", L"C13H18O2"},
        {"[M+2H]2+", 278.6419, 2, L"H", L"C28H37N5O7"},
        {"[M+Na]+", 203.0526, 1, L"Na", L"C6H12O6"},
        {"neutral mass", 194.0804, 0, L"H", L"C8H10N4O2"},
        {"radical cation", 194.0798, 1, L"", L"C8H10N4O2"},
        {"adduct with its charge sign", 181.0707, 1, L"H+", L"C6H12O6"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TKSCompositionConstraints c;
        // Na is searched with at most one atom, and DBE may reach 30 for the larger formula.
        c.setElementConstraints({{L"C", 0, 40}, {L"H", 0, 80}, {L"N", 0, 10}, {L"O", 0, 12}, {L"Na", 0, 1}});
        c.setDBEMaximum(30);
        c.setChargeState(k.charge);
        c.setAdduct(k.adduct);
        TKSCompositionCalculator calculator = calculatorWith(c);
        ASSERT_TRUE(calculator.compute(k.mz));
        std::set<std::wstring> formulas;
        for (const TKSCompositionResult& r : calculator.getResults())
            formulas.insert(r.getFormula());
        EXPECT_TRUE(formulas.count(k.formula));
    }
    // An adduct of an element not searched: the ions count it (the
    // candidates carry the elements searched and the adduct's alone).
    TKSCompositionConstraints c;
    c.setElementConstraints({{L"C", 0, 40}, {L"H", 0, 80}, {L"N", 0, 10}, {L"O", 0, 12}});
    c.setAdduct(L"Na");
    TKSCompositionCalculator calculator = calculatorWith(c);
    ASSERT_TRUE(calculator.compute(203.0526));
    const auto& results = calculator.getResults();
    const auto glucose = std::find_if(results.begin(), results.end(),
                                      [](const TKSCompositionResult& r) { return r.getFormula() == L"C6H12O6"; });
    ASSERT_NE(glucose, results.end());
    // The [M+Na]+ ion: 180.063388 + 22.989769 - 0.000549 = 203.052608, within 0.000008 of the
    // 203.0526 searched.
    EXPECT_NEAR(glucose->getCalculatedMass(), 180.063388 + 22.989769 - 0.000549, 2e-6);
    // The reported formula carries no sodium, and its DBE is glucose's: 6 - 12/2 + 1 = 1.
    EXPECT_NEAR(glucose->getDoubleBondEquivalent(), 1, 1e-12);
}

// Pins every default of the constraints and of an element constraint, and shows that a new
// calculator starts from them with no results.
TEST(TindrelComposition, DefaultConstraints)
{
    const TKSCompositionConstraints c;
    const std::vector<TKSElementConstraint> elements = {
        {L"C", 0, 100}, {L"H", 0, 200}, {L"N", 0, 10}, {L"O", 0, 10}, {L"S", 0, 5}};
    EXPECT_EQ(c.getElementConstraints(), elements);
    EXPECT_EQ(c.getDBEMinimum(), -0.5f);
    EXPECT_EQ(c.getDBEMaximum(), 20.0f);
    EXPECT_EQ(c.getAdduct(), L"H");
    EXPECT_EQ(c.getElectronMode(), 3);
    EXPECT_EQ(c.getTolerance(), 5.0);
    EXPECT_FALSE(c.getUseToleranceInDa());
    EXPECT_EQ(c.getChargeState(), 1);
    EXPECT_EQ(c.getMaximumResultCount(), -1);
    EXPECT_EQ(c.getFitnessThreshold(), 0.0f);
    const TKSElementConstraint e;
    EXPECT_EQ(e.getSymbol(), L"");
    EXPECT_EQ(e.getMinimumCount(), 0);
    EXPECT_EQ(e.getMaximumCount(), 0);
    TKSCompositionCalculator calculator;
    // A calculator that was never configured holds the default constraints.
    EXPECT_TRUE(calculator.getConstraints() == c);
    EXPECT_TRUE(calculator.getResults().empty());
}

// Constraints, m/z, spectrum and results survive a serialize and deserialize; short or null
// buffers, and damaged or foreign images, are refused.
TEST(TindrelComposition, ByteImageRoundTripAndDamage)
{
    TKSCompositionConstraints c;
    c.setElementConstraints({{L"C", 1, 30}, {L"H", 0, 60}, {L"O", 0, 8}, {L"N", 2, 4}});
    c.setDBEMinimum(-1.5f);
    c.setDBEMaximum(12.25f);
    c.setAdduct(L"Na");
    c.setElectronMode(1);
    c.setTolerance(0.01);
    c.setUseToleranceInDa(true);
    c.setChargeState(1);
    c.setMaximumResultCount(4);
    c.setFitnessThreshold(0.25f);
    TKSCompositionCalculator calculator = calculatorWith(c);
    TKSMassSpectrum spectrum;
    spectrum.setPoints({203.05, 204.05}, {1000, 90});
    spectrum.setCentroid(true);
    calculator.setSpectrum(spectrum);
    ASSERT_TRUE(calculator.compute(217.0682));
    // The image from imageOf must be exactly getSerializedSize bytes.
    const std::vector<unsigned char> image = imageOf(calculator);
    ASSERT_EQ(image.size(), calculator.getSerializedSize());

    TKSCompositionCalculator copy;
    ASSERT_TRUE(copy.deserialize(image.data(), image.size()));
    EXPECT_TRUE(copy.getConstraints() == c);
    EXPECT_EQ(copy.getMZ(), 217.0682);
    EXPECT_EQ(copy.getSpectrum().getMZValues(), spectrum.getMZValues());
    ASSERT_EQ(copy.getResults().size(), calculator.getResults().size());
    for (size_t i = 0; i < copy.getResults().size(); ++i) {
        EXPECT_EQ(copy.getResults()[i].getFormula(), calculator.getResults()[i].getFormula());
        EXPECT_EQ(copy.getResults()[i].getFitness(), calculator.getResults()[i].getFitness());
        EXPECT_EQ(copy.getResults()[i].getppmError(), calculator.getResults()[i].getppmError());
    }
    // Serializing the copy again reproduces the same bytes.
    EXPECT_EQ(imageOf(copy), image);
    // A buffer too small is not written.
    std::vector<unsigned char> small(image.size() - 1, 0xAB);
    EXPECT_FALSE(calculator.serialize(small.data(), small.size()));
    EXPECT_EQ(small, std::vector<unsigned char>(image.size() - 1, 0xAB));
    EXPECT_FALSE(calculator.serialize(nullptr, image.size()));

    TKSCompositionCalculator other;  // the defaults, no results
    expectDamageRefused(other, image);
    // The calculator still has its defaults after the damaged images were refused.
    EXPECT_TRUE(other.getConstraints() == TKSCompositionConstraints());
    // Another kind's image and an empty one are refused too.
    EXPECT_FALSE(other.deserialize(imageOf(spectrum).data(), imageOf(spectrum).size()));
    EXPECT_FALSE(other.deserialize(nullptr, 0));
}

}  // namespace
}  // namespace analysistest
