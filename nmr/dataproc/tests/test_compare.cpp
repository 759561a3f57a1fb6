// Comparison of stacked spectra, region weights and the verification
// score, over the host stand-in.
#include "arrayops.h"
#include "compare.h"
#include "dataproclib.h"
#include "frame.h"
#include "kstest.h"
#include "lumatrahost.h"
#include "verification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace yarbex;
using namespace lumatra;

namespace {

// 1024 points; 1 point per Hz, 100 MHz: 100 points per ppm, 0 ppm at 1000.
constexpr uint32_t kN = 1024;

// Builds a 1024-point spectrum with a description and a baseline of 0.01. Each {position, height}
// adds height / (1 + ((i - position) / 4)^2), so the line {300, 10} gives about 10.01 at point 300
// and half its height, about 5.01, at points 296 and 304.
std::unique_ptr<HostSpectrum> spectrum(std::initializer_list<std::array<double, 2>> lines)
{
    auto s = std::make_unique<HostSpectrum>(kN, true);
    s->hasDescription = true;
    s->description = SpectrumDescription{kN, kN, 0.0f, 1024.0f, -24.0f, 100.0f};
    for (uint32_t i = 0; i < kN; ++i) {
        double v = 0.01;
        for (const auto& l : lines)
            v += l[1] / (1 + std::pow((i - l[0]) / 4.0, 2));
        s->samples[i] = float(v);
    }
    return s;
}

// Each test starts and ends with FrameDelete so library frame state does not leak between tests.
// The four spectra share a line at point 700 and move a second line to 300, 310, 330 and 600.
class CompareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dllCommand(FrameDelete, nullptr);
        VersionRecord v{};
        dllCommand(FrameVersion, &v);
        for (double pos : {300.0, 310.0, 330.0, 600.0})
            owned.push_back(spectrum({{pos, 10}, {700, 5}}));
    }
    void TearDown() override { dllCommand(FrameDelete, nullptr); }

    // The stack holds non-owning pointers into owned. An index may repeat, which builds a stack of
    // identical spectra.
    HostStack stackOf(std::initializer_list<size_t> which)
    {
        HostStack s;
        for (size_t k : which)
            s.spectra.push_back(owned[k].get());
        return s;
    }
    // Runs a comparison, capturing what would have been shown.
    uint32_t run(HostStack* stack, uint32_t mode, uint32_t flags, double* params, uint32_t capacity)
    {
        // Preset to nonzero so the expectation below proves compareSpectra wrote 0. Whatever the
        // comparison prints to stderr is kept in shown for the tests to search.
        uint32_t result = 7;
        testing::internal::CaptureStderr();
        const uint32_t r = compareSpectra(stack, mode, flags, params, capacity, &result);
        shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0u);
        return r;
    }

    std::vector<std::unique_ptr<HostSpectrum>> owned;
    std::string shown;
};

}  // namespace

// Codes seen here: 18 for fewer than two spectra, no stack or no parameters; 6 for the unknown
// mode 12345; 5 for a zero spectral width; 27 for a size mismatch. The empty stack gives 18 even
// with the unknown mode, so the stack is checked before the mode.
TEST_F(CompareTest, RefusalsAndCounts)
{
    double params[8] = {0, 1, 8, 2, 0.1, 1, 0, 0};
    HostStack one = stackOf({0});
    EXPECT_EQ(run(&one, 20002, 0, params, 8), 18u);
    EXPECT_NE(shown.find("At least 2 stacked spectra are needed"), std::string::npos);
    HostStack empty;
    EXPECT_EQ(run(&empty, 12345, 0, params, 8), 18u);
    HostStack two = stackOf({0, 1});
    EXPECT_EQ(run(&two, 12345, 0, params, 8), 6u);
    EXPECT_EQ(run(&two, 20002, 0, nullptr, 8), 18u);
    EXPECT_EQ(run(nullptr, 20002, 0, params, 8), 18u);

    // A spectral width of 0 gives no geometry.
    owned[1]->description.spectralWidth = 0;
    HostStack bad = stackOf({1, 0});
    EXPECT_EQ(run(&bad, 20002, 0, params, 8), 5u);
    // Another size than spectrum 0: 27.
    HostSpectrum shorter(512, true);
    shorter.samples.assign(512, 1.0f);
    HostStack mixed;
    mixed.spectra = {owned[0].get(), &shorter};
    EXPECT_EQ(run(&mixed, 20002, 0, params, 8), 27u);
}

TEST_F(CompareTest, IdenticalSpectraAndOneSubRegion)
{
    HostStack same = stackOf({0, 0, 0});
    // Parameters: t, s, the region from 8 to 2 ppm, an edge of 0.1 ppm and one sub-region (m).
    double params[8] = {0, 1, 8, 2, 0.1, 1, 0, 0};
    ASSERT_EQ(run(&same, 20002, 0, params, 8), 0u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(params[k], 0.0) << k;

    HostStack two = stackOf({0, 1});
    double p2[8] = {0, 1, 8, 2, 0.1, 1, 0, 0};
    ASSERT_EQ(run(&two, 20002, 0, p2, 8), 0u);
    EXPECT_GT(p2[0], 0.0);
    EXPECT_DOUBLE_EQ(p2[0], p2[1]);  // one sub-region: the region itself

    // The region distance is the windowed distance over the region's points.
    std::vector<double> a(owned[0]->samples.begin(), owned[0]->samples.end());
    std::vector<double> b(owned[1]->samples.begin(), owned[1]->samples.end());
    double d = 0;
    // The region maps to points 1000 - 800 = 200 and 1000 - 200 = 800, and the 0.1 ppm edge to 0.1
    // * 100 = 10 points.
    ASSERT_EQ(windowedCumulativeDistance(kN, a.data(), b.data(), &d, 1000 - 800, 1000 - 200, 0.1 * 100), 0u);
    EXPECT_DOUBLE_EQ(p2[0], d);
}

// Mode 20001 with flag 0x10 reports one distance per spectrum. The line for Spectrum 2 is checked
// against cumulativeDistance over all points of owned[0] and owned[3], the third spectrum of this
// stack.
TEST_F(CompareTest, GlobalModeReportsAndWritesNothing)
{
    HostStack s = stackOf({0, 1, 3});
    double params[4] = {0, 1, 42, 43};
    ASSERT_EQ(run(&s, 20001, 0x10, params, 4), 0u);
    EXPECT_EQ(params[2], 42.0);
    EXPECT_EQ(params[0], 0.0);
    std::vector<double> a(owned[0]->samples.begin(), owned[0]->samples.end());
    std::vector<double> b(owned[3]->samples.begin(), owned[3]->samples.end());
    double d = 0;
    cumulativeDistance(kN, a.data(), b.data(), &d);
    char line[64];
    std::snprintf(line, sizeof line, "Spectrum 2: %g\n", d);
    EXPECT_NE(shown.find("Distance (0-1) from Spectrum 0 to:\n\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(line), std::string::npos) << shown;
}

// Inside a Qt host the process runs in the user's locale; under de_DE the
// report read "Region [8,00,2,00] ppm; edge: 0,10 ppm".
TEST_F(CompareTest, ReportReadsTheSameUnderACommaLocale)
{
    // The comma locale holds only around the run. The report must still print dot decimals, and
    // compareSpectra must leave the locale as it found it. "C" is restored before any assertion
    // can end the test early.
    std::string why;
    const std::string comma = ks::test::makeCommaLocale(&why);
    ASSERT_FALSE(comma.empty()) << why;
    HostStack three = stackOf({0, 1, 2});
    // Mode 20003 layout: t, s, edge 0.1, two sub-regions, then the boundaries 8, 5 and 2 ppm.
    double params[10] = {0, 1, 0.1, 2, 8, 5, 2, 0, 0, 0};
    ASSERT_NE(setlocale(LC_ALL, comma.c_str()), nullptr);
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    const uint32_t rc = run(&three, 20003, 0x10, params, 10);
    const std::string decimalPoint = localeconv()->decimal_point;
    setlocale(LC_ALL, "C");
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(decimalPoint, ",");  // the host's locale is left as it was
    EXPECT_NE(shown.find("Region [8.00,2.00] ppm; edge: 0.10 ppm; sub-regions: 2\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("in [8.00,5.00] ppm\n"), std::string::npos) << shown;
}

TEST_F(CompareTest, BoundariesPairsCapacityAndTransform)
{
    HostStack three = stackOf({0, 1, 2});
    // Mode 20003 with m = 2 and boundaries (8, 5, 2) ppm.
    double params[10] = {0, 1, 0.1, 2, 8, 5, 2, 0, 0, 0};
    ASSERT_EQ(run(&three, 20003, 0x10, params, 10), 0u);
    EXPECT_NE(shown.find("Region [8.00,2.00] ppm; edge: 0.10 ppm; sub-regions: 2\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("in [8.00,5.00] ppm\n"), std::string::npos);
    EXPECT_NE(shown.find("in [5.00,2.00] ppm\n"), std::string::npos);
    EXPECT_NE(shown.find("   Spectrum 2: global = "), std::string::npos);

    // Every pair with m = 0: (0,1), (0,2), (1,2).
    double pairs[8] = {0, 1, 8, 2, 0.1, 0, 0, 0};
    // Flag 0x1000 compares every pair instead of spectrum 0 against the rest, so pairs[2] must
    // equal a separate comparison of spectra 1 and 2.
    ASSERT_EQ(run(&three, 20002, 0x1000, pairs, 8), 0u);
    double single[8] = {0, 1, 8, 2, 0.1, 0, 0, 0};
    HostStack oneTwo = stackOf({1, 2});
    ASSERT_EQ(run(&oneTwo, 20002, 0, single, 8), 0u);
    EXPECT_DOUBLE_EQ(pairs[2], single[0]);
    EXPECT_GT(pairs[1], pairs[0]);  // 0-2 are further apart than 0-1
    EXPECT_EQ(pairs[3], 2.0);  // past the results: the input stays

    // Capacity 0: nothing written, the report lists everything.
    double none[8] = {0, 1, 8, 2, 0.1, 1, 0, 0};
    ASSERT_EQ(run(&three, 20002, 0x10, none, 0), 0u);
    EXPECT_EQ(none[0], 0.0);
    EXPECT_EQ(none[2], 8.0);
    EXPECT_NE(shown.find("   Spectrum 2: global = "), std::string::npos);

    // t = 1 with s = 0.05 uses the exponent 0.1.
    double low[8] = {1, 0.05, 8, 2, 0.1, 0, 0, 0};
    double tenth[8] = {1, 0.1, 8, 2, 0.1, 0, 0, 0};
    double plain[8] = {0, 0.1, 8, 2, 0.1, 0, 0, 0};
    HostStack two = stackOf({0, 1});
    ASSERT_EQ(run(&two, 20002, 0, low, 8), 0u);
    ASSERT_EQ(run(&two, 20002, 0, tenth, 8), 0u);
    // Only t differs from tenth, so a different result shows that t switches the transform on.
    ASSERT_EQ(run(&two, 20002, 0, plain, 8), 0u);
    EXPECT_DOUBLE_EQ(low[0], tenth[0]);
    EXPECT_NE(low[0], plain[0]);
}

// Four spectra and 300 sub-regions over 9 to 1 ppm with capacity 0: nothing is written. The report
// for the three compared spectra must still hold all 900 sub-region lines.
TEST_F(CompareTest, ReportGrowsBeyondItsFirstBuffer)
{
    HostStack s = stackOf({0, 1, 2, 3});
    double params[8] = {0, 1, 9, 1, 0.1, 300, 0, 0};
    ASSERT_EQ(run(&s, 20002, 0x10, params, 0), 0u);
    // 3 spectra x 300 sub-region lines of about 30 characters each.
    EXPECT_GT(shown.size(), 20000u);
    size_t lines = 0;
    for (size_t at = shown.find("\tin ["); at != std::string::npos; at = shown.find("\tin [", at + 1))
        ++lines;
    EXPECT_EQ(lines, 900u);
}

TEST_F(CompareTest, RegionWeights)
{
    HostSpectrum& s = *owned[0];
    double* w = nullptr;
    // No multiplet list: a warning and weights of 1.
    testing::internal::CaptureStderr();
    ASSERT_EQ(regionWeights(&s, &w), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Undefined solvent"), std::string::npos);
    for (uint32_t k = 0; k < kN; ++k)
        ASSERT_EQ(w[k], 1.0);
    std::free(w);

    // A singlet of width 0 at 5 ppm (point 500): 21 points zeroed.
    HostMultipletList m;
    // 5 ppm lies at point 1000 - 500 = 500. The zeroed band reaches 10 points each side, and 20
    // points from the centre the weight has risen to 1 - e^-1.
    m.add(5.0, 0.0, 1, 0.0);
    s.multipletList = &m;
    ASSERT_EQ(regionWeights(&s, &w), 0u);
    for (uint32_t k = 490; k <= 510; ++k)
        EXPECT_EQ(w[k], 0.0) << k;
    EXPECT_NEAR(w[520], 1 - std::exp(-1.0), 1e-15);
    EXPECT_NEAR(w[480], 1 - std::exp(-1.0), 1e-15);
    EXPECT_NEAR(w[100], 1.0, 1e-15);
    std::free(w);

    // Codes: 10 for no spectrum, 11 for no output pointer, 0x40000005 for a spectrum without a
    // description.
    EXPECT_EQ(regionWeights(nullptr, &w), 10u);
    EXPECT_EQ(regionWeights(&s, nullptr), 11u);
    s.hasDescription = false;
    EXPECT_EQ(regionWeights(&s, &w), 0x40000005u);
    // m is local while the spectrum lives in the fixture, so its pointer is cleared before m goes
    // out of scope.
    s.multipletList = nullptr;
}

TEST_F(CompareTest, WeightedComparisonMasksTheSolvent)
{
    // The spectra differ only inside the multiplet: masked, they agree.
    auto a = spectrum({{300, 10}});
    auto b = spectrum({{300, 10}});
    a->samples[500] += 50.0f;
    b->samples[505] += 50.0f;
    HostMultipletList m;
    m.add(5.0, 0.6, 1, 0.0);  // 60 points wide, 30 each side
    a->multipletList = &m;
    HostStack s;
    s.spectra = {a.get(), b.get()};
    double masked[8] = {0, 1, 9, 1, 0.1, 0, 0, 0};
    double open[8] = {0, 1, 9, 1, 0.1, 0, 0, 0};
    // Flag 0x800 applies the weights from a's multiplet list. Both added peaks, at points 500 and
    // 505, fall inside the band around 500, so only the masked run sees no difference.
    ASSERT_EQ(run(&s, 20002, 0x800, masked, 8), 0u);
    ASSERT_EQ(run(&s, 20002, 0, open, 8), 0u);
    EXPECT_GT(open[0], 0.0);
    EXPECT_EQ(masked[0], 0.0);
}

TEST_F(CompareTest, VerificationScores)
{
    HostStack three = stackOf({0, 1, 2});
    cVqNmrVerification v(0);
    ASSERT_TRUE(v.valid());
    VerificationRecord& r = v.record;
    EXPECT_EQ(r.owner, &v);
    EXPECT_EQ(r.capacity, 1000u);
    EXPECT_EQ(r.word12, 256u);
    EXPECT_EQ(r.word14, 1.0);

    // Mode 0 does nothing; counts[0] is 0.
    EXPECT_EQ(v.run(), 0u);
    EXPECT_EQ(r.counts[0], 0u);

    // Mode 1 equals comparison mode 20002 on the same stack.
    double params[8] = {0, 1, 8, 2, 0.1, 2, 0, 0};
    double compared[8] = {0, 1, 8, 2, 0.1, 2, 0, 0};
    r.mode = 1;
    r.params = params;
    r.stack = &three;
    ASSERT_EQ(v.run(), 0u);
    EXPECT_EQ(r.mode, 0u);
    // Each of the two compared spectra gets m + 1 scores, so (3 - 1) * (2 + 1) = 6. The run also
    // resets the mode to 0.
    ASSERT_EQ(r.counts[1], (3u - 1) * (2 + 1));
    ASSERT_EQ(run(&three, 20002, 0, compared, 8), 0u);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(r.results[1][k], compared[k]) << k;
    // A second run without a mode does nothing to the scores.
    EXPECT_EQ(v.run(), 0u);
    EXPECT_EQ(r.counts[1], 6u);

    // Identical spectra with m = 2: six zero scores.
    HostStack same = stackOf({0, 0, 0});
    r.mode = 1;
    r.stack = &same;
    ASSERT_EQ(v.run(), 0u);
    ASSERT_EQ(r.counts[1], 6u);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(r.results[1][k], 0.0);

    // Mode 2 with boundaries (8, 5, 2).
    double bounds[8] = {0, 1, 0.1, 2, 8, 5, 2, 0};
    r.mode = 2;
    r.params = bounds;
    r.stack = &three;
    ASSERT_EQ(v.run(), 0u);
    EXPECT_EQ(r.counts[2], 6u);

    // More than 1000 scores: the first 1000 are kept.
    double many[8] = {0, 1, 9, 1, 0.1, 600, 0, 0};
    // 600 sub-regions on two compared spectra would give 2 * 601 = 1202 scores; counts[1] stops at
    // the record's capacity of 1000.
    r.mode = 1;
    r.params = many;
    ASSERT_EQ(v.run(), 0u);
    EXPECT_EQ(r.counts[1], 1000u);

    // Mode 3: 6, no box, the mode stays.
    r.mode = 3;
    EXPECT_EQ(v.run(), 6u);
    EXPECT_EQ(r.mode, 3u);

    // Missing stack or parameters: 18 with the box; counts cleared.
    r.mode = 1;
    r.stack = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(v.run(), 18u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("At least 2 stacked spectra"), std::string::npos);
    EXPECT_EQ(r.counts[1], 0u);
    r.mode = 1;
    r.stack = &three;
    r.params = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(v.run(), 18u);
    testing::internal::GetCapturedStderr();
    // A spectral width of 0 is refused.
    owned[0]->description.spectralWidth = 0;
    r.mode = 1;
    r.params = params;
    testing::internal::CaptureStderr();
    EXPECT_EQ(v.run(), 5u);
    testing::internal::GetCapturedStderr();
}

// The static interface behaves like direct use: counts[1] is (2 - 1) * (1 + 1) = 2.
// releaseVerification nulls the caller's pointer and returns 0 again for a pointer to null and for
// null itself.
TEST_F(CompareTest, VerificationThroughTheStaticInterface)
{
    Host host;
    IDataProcLib* lib = setupLibrary(&host);
    ASSERT_NE(lib, nullptr);
    IDataProcStatic* s = lib->staticInterface();
    VerificationRecord* r = s->createVerification();
    ASSERT_NE(r, nullptr);
    HostStack two = stackOf({0, 1});
    double params[8] = {0, 1, 8, 2, 0.1, 1, 0, 0};
    r->mode = 1;
    r->stack = &two;
    r->params = params;
    EXPECT_EQ(s->runVerification(r), 0u);
    EXPECT_EQ(r->counts[1], 2u);
    double compared[8] = {0, 1, 8, 2, 0.1, 1, 0, 0};
    uint32_t result = 9;
    EXPECT_EQ(s->compareSpectra(&two, 20002, 0, compared, 8, &result), 0u);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(compared[0], r->results[1][0]);
    EXPECT_EQ(s->releaseVerification(&r), 0u);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(s->releaseVerification(&r), 0u);
    EXPECT_EQ(s->releaseVerification(nullptr), 0u);
    lib->release();
}

namespace {

// The spectra of tests/gen_region_distances.py: triangular lines on a
// baseline, every value a multiple of 1/64.
std::unique_ptr<HostSpectrum> triangles(std::initializer_list<std::array<int, 2>> lines)
{
    // Each {position, height} adds max(0, height - |i - position|) over a baseline of 1, and the
    // total is divided by 64, so every value is exact. For example, {300, 40} gives 41/64 at point
    // 300 and 1/64 from point 340 on.
    auto s = std::make_unique<HostSpectrum>(kN, true);
    s->hasDescription = true;
    s->description = SpectrumDescription{kN, kN, 0.0f, 1024.0f, -24.0f, 100.0f};
    for (uint32_t i = 0; i < kN; ++i) {
        int v = 1;
        for (const auto& l : lines)
            v += std::max(0, l[1] - std::abs(int(i) - l[0]));
        s->samples[i] = float(v / 64.0);
    }
    return s;
}

// One row of region_distances.txt: name, low and high ppm (possibly nan), edge and sub-region
// count. These are followed by either the word outside or the parts + 1 expected distances.
struct RegionRow {
    std::string name;
    double low = 0, high = 0, edge = 0;
    uint32_t parts = 0;
    bool outside = false;
    std::vector<double> distances;
};

std::vector<RegionRow> regionRows()
{
    std::ifstream in(KS_SOURCE_DIR "/data/region_distances.txt");
    std::vector<RegionRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        RegionRow row;
        std::string low, high, rest;
        fields >> row.name >> low >> high >> row.edge >> row.parts;
        row.low = std::strtod(low.c_str(), nullptr);  // "nan" as well
        row.high = std::strtod(high.c_str(), nullptr);
        while (fields >> rest) {
            if (rest == "outside")
                row.outside = true;
            else
                row.distances.push_back(std::strtod(rest.c_str(), nullptr));
        }
        rows.push_back(row);
    }
    return rows;
}

// Compares bytes, not values, so parameters holding nan, which never equals itself under ==, still
// count as unchanged.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

TEST_F(CompareTest, RegionsAgainstNumpyAndBeyondTheData)
{
    // The spectrum covers 10 to -0.23 ppm; the regions of the table lie
    // inside it, across either end or beyond it.
    const std::vector<RegionRow> rows = regionRows();
    ASSERT_GE(rows.size(), 10u);
    auto a = triangles({{300, 40}, {700, 20}});
    auto b = triangles({{330, 40}, {600, 20}, {8, 12}});
    HostStack s;
    s.spectra = {a.get(), b.get()};
    cVqNmrVerification v(0);
    ASSERT_TRUE(v.valid());
    // Scores of an earlier run, which a refused run must leave.
    const double earlier[8] = {0, 1, 9, 1, 0.1, 20, 0, 0};
    v.record.mode = 1;
    v.record.stack = &s;
    v.record.params = earlier;
    ASSERT_EQ(v.run(), 0u);
    // For each row the comparison gets capacity parts + 1, with params padded by 99.0. An outside
    // row must give 28 with params and earlier scores untouched, counts zeroed and no report box.
    // Any other row must match the table within a relative 1e-11 and the verification scores
    // exactly, and must leave the padding unchanged.
    for (const RegionRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> params(8 + row.parts, 99.0);
        params[0] = 0;
        params[1] = 1;
        params[2] = row.low;
        params[3] = row.high;
        params[4] = row.edge;
        params[5] = row.parts;
        const std::vector<double> before = params;
        const uint32_t r = run(&s, 20002, 0x10, params.data(), row.parts + 1);

        v.record.mode = 1;
        v.record.stack = &s;
        // The verification gets the untouched copy, because the comparison has just written its
        // results into params.
        v.record.params = before.data();
        const std::vector<double> kept(v.record.results[1], v.record.results[1] + row.parts + 1);
        testing::internal::CaptureStderr();
        const uint32_t scored = v.run();
        const std::string scoredBox = testing::internal::GetCapturedStderr();

        if (row.outside) {
            EXPECT_EQ(r, 28u);
            EXPECT_TRUE(sameBits(params, before)) << "the parameters were written";
            EXPECT_NE(shown.find("Region holds no point of the spectrum"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("Comparison of spectra: Region ["), std::string::npos) << "report box shown";
            EXPECT_EQ(scored, 28u);
            EXPECT_EQ(v.record.counts[1], 0u);
            EXPECT_TRUE(sameBits(std::vector<double>(v.record.results[1], v.record.results[1] + row.parts + 1), kept))
                << "the scores were written";
            EXPECT_NE(scoredBox.find("Region holds no point of the spectrum"), std::string::npos) << scoredBox;
            continue;
        }
        ASSERT_EQ(r, 0u) << shown;
        ASSERT_EQ(row.distances.size(), row.parts + 1u);
        ASSERT_EQ(scored, 0u) << scoredBox;
        ASSERT_EQ(v.record.counts[1], row.parts + 1);
        for (uint32_t k = 0; k <= row.parts; ++k) {
            EXPECT_NEAR(params[k], row.distances[k], 1e-11 * row.distances[k] + 1e-18) << k;
            EXPECT_EQ(v.record.results[1][k], params[k]) << k;
        }
        for (size_t k = row.parts + 1; k < params.size(); ++k)  // beyond the results: as given
            EXPECT_TRUE(std::memcmp(&params[k], &before[k], sizeof(double)) == 0) << k;
    }
}

TEST_F(CompareTest, SpectraHoldingNaNOrInfinityAreRefused)
{
    struct Case {
        const char* name;
        uint32_t mode;
        float value;
    } cases[] = {
        {"global, NaN", 20001, NAN},
        {"region, NaN", 20002, NAN},
        {"boundaries, infinity", 20003, INFINITY},
        {"region, minus infinity", 20002, -INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = spectrum({{300, 10}});
        bad->samples[900] = c.value;  // far from the region, weighed all the same
        HostStack s;
        s.spectra = {owned[0].get(), bad.get()};
        // Mode 20003 reads the edge, the count and the boundaries from 2.
        std::vector<double> params = c.mode == 20003 ? std::vector<double>{0, 1, 0.1, 1, 8, 2, 7, 7}
                                                     : std::vector<double>{0, 1, 8, 2, 0.1, 1, 7, 7};
        const std::vector<double> before = params;
        // The refusal code is 29 in every mode, and the parameters come back bit for bit as given.
        EXPECT_EQ(run(&s, c.mode, 0, params.data(), 8), 29u);
        EXPECT_TRUE(sameBits(params, before));
        EXPECT_NE(shown.find("Spectrum holds a NaN or infinite value"), std::string::npos) << shown;

        if (c.mode == 20002) {
            cVqNmrVerification v(0);
            v.record.mode = 1;
            v.record.stack = &s;
            v.record.params = before.data();
            testing::internal::CaptureStderr();
            EXPECT_EQ(v.run(), 29u);
            EXPECT_NE(testing::internal::GetCapturedStderr().find("Spectrum holds a NaN or infinite value"),
                      std::string::npos);
            EXPECT_EQ(v.record.counts[1], 0u);
        }
    }
}

TEST_F(CompareTest, ZeroSumNamesItsCause)
{
    HostSpectrum silent(kN, true);
    silent.samples.assign(kN, 0.0f);
    HostStack s;
    s.spectra = {owned[0].get(), &silent};
    double params[8] = {0, 1, 8, 2, 0.1, 1, 7, 7};
    // An all-zero spectrum gives code 1 and a message naming the zero sum rather than a
    // library-load message; the first parameter stays 0.
    EXPECT_EQ(run(&s, 20002, 0, params, 8), 1u);
    EXPECT_EQ(params[0], 0.0);
    EXPECT_NE(shown.find("Spectrum values sum to zero: no distance"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Can't load DLL"), std::string::npos) << shown;
}
