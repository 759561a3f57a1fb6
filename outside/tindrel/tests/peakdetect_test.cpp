// Peak detection: chromatogram peaks of analytic Gaussians (positions,
// boundaries and types, heights and areas) and centroids of synthetic
// profile spectra.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tindreltest.h"

namespace tindreltest {
namespace {

TKSChromatogram sampled(const std::vector<Gaussian>& peaks, double start, double step, int points,
                        double baseline = 0, double noise = 0, uint32_t seed = 1)
{
    std::vector<double> t(static_cast<size_t>(points)), y(static_cast<size_t>(points));
    uint32_t x = seed;
    for (int i = 0; i < points; ++i) {
        t[i] = start + i * step;
        y[i] = baseline;
        for (const Gaussian& g : peaks)
            y[i] += g.at(t[i]);
        if (noise > 0) {
            x = x * 1664525u + 1013904223u;
            y[i] += noise * (x / 4294967296.0 - 0.5);
        }
    }
    TKSChromatogram c;
    c.setPoints(t, y);
    return c;
}

struct Expected {
    double apex;
    int type;
    double area;       // 0: not checked
    double tolerance;  // relative, for the area
};

struct ChromatogramCase {
    const char* name;
    std::vector<Gaussian> peaks;
    double baseline, noise;
    std::vector<Expected> expected;
};

TEST(TindrelChromatogramPeaks, AnalyticGaussians)
{
    const Gaussian a{1.0, 0.05, 1000}, b{2.0, 0.08, 250}, c{3.0, 0.03, 40};
    const Gaussian left{4.0, 0.05, 800}, right{4.2, 0.05, 500};
    const Gaussian p1{5.0, 0.04, 600}, p2{5.15, 0.04, 900}, p3{5.3, 0.04, 400};
    const ChromatogramCase cases[] = {
        {"three separated", {a, b, c}, 0, 0,
         {{1.0, PeakTypeBB, a.area(), 0.01}, {2.0, PeakTypeBB, b.area(), 0.01}, {3.0, PeakTypeBB, c.area(), 0.01}}},
        {"on a constant baseline", {a, b}, 300, 0,
         {{1.0, PeakTypeBB, a.area(), 0.01}, {2.0, PeakTypeBB, b.area(), 0.01}}},
        {"two overlapping", {left, right}, 0, 0, {{4.0, PeakTypeBV, 0, 0}, {4.2, PeakTypeVB, 0, 0}}},
        {"three overlapping", {p1, p2, p3}, 0, 0,
         {{5.0, PeakTypeBV, 0, 0}, {5.15, PeakTypeVV, 0, 0}, {5.3, PeakTypeVB, 0, 0}}},
        // Noise moves the boundaries up to the noise level, which cuts the
        // tails and lifts the baseline of the smaller peak by a few per cent.
        {"with noise", {a, b}, 50, 10,
         {{1.0, PeakTypeBB, a.area(), 0.03}, {2.0, PeakTypeBB, b.area(), 0.10}}},
    };
    for (const ChromatogramCase& k : cases) {
        SCOPED_TRACE(k.name);
        const TKSChromatogram chrom = sampled(k.peaks, 0, 0.005, 1300, k.baseline, k.noise);
        TKSChromatogramPeakDetect detector;
        ASSERT_EQ(detector.detect(chrom), static_cast<int>(k.expected.size()));
        const auto& found = detector.getPeaks();
        for (size_t i = 0; i < k.expected.size(); ++i) {
            const TKSChromatogramPeak& p = found[i];
            EXPECT_NEAR(p.apexRT, k.expected[i].apex, 0.0051) << i;
            EXPECT_EQ(p.type, k.expected[i].type) << i;
            EXPECT_EQ(chrom.getRTValues()[static_cast<size_t>(p.scan)], p.apexRT) << i;
            EXPECT_EQ(chrom.getIntensities()[static_cast<size_t>(p.scan)], p.apexIntensity) << i;
            EXPECT_LT(p.startRT, p.apexRT);
            EXPECT_GT(p.endRT, p.apexRT);
            if (k.expected[i].area > 0) {
                EXPECT_NEAR(p.area, k.expected[i].area, k.expected[i].tolerance * k.expected[i].area) << i;
                EXPECT_NEAR(p.height, k.peaks[i].height, 0.02 * k.peaks[i].height + k.noise) << i;
            }
            if (i > 0) {
                // Neighbours share a valley or are apart.
                EXPECT_LE(found[i - 1].endRT, p.startRT) << i;
            }
        }
    }
}

// Two peaks meeting at a valley share the lowest point between them; the
// heights stand over the straight line through start and end.
TEST(TindrelChromatogramPeaks, ValleyAndLinearBaseline)
{
    const Gaussian left{1.0, 0.05, 800}, right{1.2, 0.05, 500};
    const TKSChromatogram chrom = sampled({left, right}, 0, 0.01, 250);
    TKSChromatogramPeakDetect detector;
    ASSERT_EQ(detector.detect(chrom), 2);
    const auto& p = detector.getPeaks();
    EXPECT_EQ(p[0].endRT, p[1].startRT);
    double lowest = 1e300, at = 0;
    for (int i = 0; i < chrom.getCount(); ++i) {
        const double t = chrom.getRTValues()[i];
        if (t > 1.0 && t < 1.2 && chrom.getIntensities()[i] < lowest) {
            lowest = chrom.getIntensities()[i];
            at = t;
        }
    }
    EXPECT_DOUBLE_EQ(p[0].endRT, at);
    EXPECT_DOUBLE_EQ(p[0].endIntensity, lowest);
    const double base = p[1].startIntensity +
                        (p[1].endIntensity - p[1].startIntensity) * (p[1].apexRT - p[1].startRT) /
                            (p[1].endRT - p[1].startRT);
    EXPECT_DOUBLE_EQ(p[1].height, p[1].apexIntensity - base);
}

// A TIC falling steeply from its first scan with a small bump on the way
// down: the bump's apex lies below the line from the run's start to its
// valley and is not reported as a peak of negative height; the real peak
// after it is.
TEST(TindrelChromatogramPeaks, NoPeakBelowItsOwnBaseline)
{
    std::vector<double> t, y = {20000, 4000, 3500, 4200, 3000, 2500, 6000, 12000, 6000, 2500};
    for (int i = 0; i < 30; ++i)
        y.push_back(1000 + (i % 2 ? 15 : -15));
    for (size_t i = 0; i < y.size(); ++i)
        t.push_back(0.01 * static_cast<double>(i));
    TKSChromatogram tic;
    ASSERT_TRUE(tic.setPoints(t, y));
    TKSChromatogramPeakDetect detector;
    detector.detect(tic);
    bool found = false;
    for (const TKSChromatogramPeak& p : detector.getPeaks()) {
        EXPECT_GT(p.height, 0) << "apex at " << p.apexRT;
        found = found || p.scan == 7;
    }
    EXPECT_TRUE(found) << "the peak at scan 7";
}

// Every peak's baseline lies on or below the trace, and its area is that
// of the trapezoids above it, above 0. Both fixtures are the shapes of a
// real GC SIM run's TIC: a bump at the end of 300 scans of background
// drifting down, cut off by a dropout (it was one peak from the run's start
// to the dropout, the drift's area its own), and a small apex after a
// valley whose signal then falls below the next valley's level (the line
// between the valleys ran above the trace: a peak of negative area).
TEST(TindrelChromatogramPeaks, BaselinesStayUnderTheTrace)
{
    struct Case {
        const char* name;
        std::vector<double> y;
        size_t apex;       // of the peak looked at
        size_t notBefore;  // its start lies here or later
    };
    std::vector<Case> cases;
    {
        std::vector<double> y;
        for (int i = 0; i < 300; ++i)
            y.push_back(11000 - 10.0 * i + (i % 2 ? 20 : -20) + 2900 * std::exp(-0.5 * std::pow((i - 290) / 3.0, 2)));
        for (int i = 0; i < 20; ++i)
            y.push_back(450 + (i % 2 ? 5 : -5));
        for (int i = 0; i < 100; ++i)
            y.push_back(7000 + (i % 2 ? 20 : -20));
        cases.push_back({"bump on a drifting background", y, 290, 275});
    }
    {
        std::vector<double> y;
        auto gauss = [](int i, double centre, double width, double height) {
            return height * std::exp(-0.5 * std::pow((i - centre) / width, 2));
        };
        // On a background decaying from 4,000 to 1,000: a peak, the small
        // apex at scan 25, 180 scans of decay, the next peak.
        for (int i = 0; i < 300; ++i)
            y.push_back(1000 + 3000 * std::exp(-i / 60.0) + (i % 2 ? 10 : -10) + gauss(i, 10, 3, 5000) +
                        gauss(i, 25, 2, 800) + gauss(i, 220, 4, 6000));
        cases.push_back({"small apex after a valley", y, 25, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> t;
        for (size_t i = 0; i < c.y.size(); ++i)
            t.push_back(0.01 * static_cast<double>(i));
        TKSChromatogram tic;
        ASSERT_TRUE(tic.setPoints(t, c.y));
        TKSChromatogramPeakDetect detector;
        ASSERT_GT(detector.detect(tic), 0);
        bool found = false;
        for (const TKSChromatogramPeak& p : detector.getPeaks()) {
            SCOPED_TRACE("apex at scan " + std::to_string(p.scan));
            const size_t s = static_cast<size_t>(std::lround(p.startRT / 0.01));
            const size_t e = static_cast<size_t>(std::lround(p.endRT / 0.01));
            auto above = [&](size_t j) {
                return c.y[j] - (p.startIntensity + (p.endIntensity - p.startIntensity) * double(j - s) / double(e - s));
            };
            double area = 0, lowest = 0;
            for (size_t j = s; j <= e; ++j) {
                lowest = std::min(lowest, above(j));
                if (j < e)
                    area += 0.01 * (above(j) + above(j + 1)) / 2;
            }
            EXPECT_GE(lowest, -1e-9 * p.apexIntensity) << "the baseline runs above the trace";
            EXPECT_GT(p.height, 0);
            EXPECT_GT(p.area, 0);
            EXPECT_NEAR(p.area, area, 1e-9 * area);
            if (p.scan == static_cast<int>(c.apex)) {
                found = true;
                EXPECT_GE(s, c.notBefore);
            }
        }
        EXPECT_TRUE(found) << "the peak at scan " << c.apex;
    }
}

// A chromatogram of few points, whose peaks dominate its point-to-point
// differences (the TIC of the bundled text dataset, as it is and as it was
// before its clusters followed its compounds' formulas): the noise comes
// from the baseline around the peaks, and all three peaks are found.
TEST(TindrelChromatogramPeaks, FewPoints)
{
    struct Case {
        const char* name;
        std::vector<double> y;
        double firstEnd;
        // Where the middle peak starts, and its type: in the bundled
        // dataset the line from the valley at 0.50 to the one at 0.85
        // would run above 0.55 (24164 under 26063), so it starts there, on
        // the baseline.
        double middleStart;
        int middleType;
    };
    const Case cases[] = {
        {"bundled text dataset",
         {1805.74,  5666.12,  16483.72, 40437.47, 72049.36, 88676.17, 71166.83, 42596.13,
          23865.00, 24164.30, 35991.27, 51235.06, 58301.54, 51271.32, 41442.55, 39248.66,
          51814.62, 59128.10, 44755.03, 21431.76, 7405.58,  2777.16,  1950.79,  2076.34},
         0.50, 0.55, PeakTypeBV},
        {"clusters of 1 : 0.55 : 0.18 : 0.04",
         {1805.74,  5654.08,  16384.16, 40863.23, 72606.81, 88297.00, 70944.94, 42799.26,
          23917.14, 23670.05, 35308.10, 50255.08, 57059.09, 50271.99, 39362.28, 33347.53,
          39816.93, 43744.94, 32999.10, 15904.76, 5874.02,  2526.08,  1950.79,  2076.34},
         0.55, 0.55, PeakTypeVV},
    };
    std::vector<double> t;
    for (int i = 0; i < 24; ++i)
        t.push_back(0.1 + 0.05 * i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKSChromatogram tic;
        ASSERT_TRUE(tic.setPoints(t, c.y));
        TKSChromatogramPeakDetect detector;
        ASSERT_EQ(detector.detect(tic), 3);
        const auto& p = detector.getPeaks();
        const double apexes[] = {0.35, 0.70, 0.95};
        const int types[] = {PeakTypeBV, c.middleType, PeakTypeVB};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i].apexRT, apexes[i], 1e-9) << i;
            EXPECT_EQ(p[i].type, types[i]) << i;
        }
        EXPECT_NEAR(p[0].endRT, c.firstEnd, 1e-9);
        EXPECT_NEAR(p[1].startRT, c.middleStart, 1e-9);
        EXPECT_NEAR(p[1].endRT, 0.85, 1e-9);
    }
}

TEST(TindrelChromatogramPeaks, NothingToFind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> t, y;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"two points", {0, 1}, {0, 5}},
        {"flat", {0, 1, 2, 3}, {7, 7, 7, 7}},
        {"times not ascending", {0, 2, 1, 3}, {0, 5, 0, 0}},
        {"NaN intensity", {0, 1, 2, 3}, {0, nan, 0, 0}},
        {"infinite time", {0, 1, 2, HUGE_VAL}, {0, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        TKSChromatogram chrom;
        ASSERT_TRUE(chrom.setPoints(c.t, c.y));
        TKSChromatogramPeakDetect detector;
        EXPECT_EQ(detector.detect(chrom), 0) << c.name;
        EXPECT_TRUE(detector.getPeaks().empty()) << c.name;
    }
    // Pure noise on a baseline gives no peak.
    TKSChromatogramPeakDetect detector;
    EXPECT_EQ(detector.detect(sampled({}, 0, 0.01, 5000, 1000, 100, 77)), 0);
}

// Normally distributed noise of a fixed seed (an LCG through Box-Muller), the
// same on every platform.
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed) {}
    double next()
    {
        const double u1 = (uniform() + 0.5) / 4294967296.0, u2 = uniform() / 4294967296.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

private:
    double uniform()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state;
    }
    uint32_t m_state;
};

// The TIC of the bundled text dataset, 0.05 min apart from 0.1 min. Its three
// compounds elute at 0.35, 0.70 and 0.95 min (make_sample.py), the peaks
// spanning scans 2-8, 8-15 and 15-20 (from 0); a noise floor of about 2000.
const std::vector<double> kBundledTic = {
    1805.74,  5666.12,  16483.72, 40437.47, 72049.36, 88676.17, 71166.83, 42596.13,
    23865.00, 24164.30, 35991.27, 51235.06, 58301.54, 51271.32, 41442.55, 39248.66,
    51814.62, 59128.10, 44755.03, 21431.76, 7405.58,  2777.16,  1950.79,  2076.34};

// A clear peak is found however many scans the run has and wherever it
// starts or stops, as long as the peak is inside it; noise alone gives none.
// Each case lists the apexes that must be found (a peak whose start and end
// lie in the run) and those that may be (a peak cut by the run's end); any
// other apex is a fault.
TEST(TindrelChromatogramPeaks, ClearPeaksInShortNoisyAndLongRuns)
{
    struct Case {
        std::string name;
        std::vector<double> t, y;
        std::vector<double> found, allowed;
        double within;  // of the true apex, minutes
    };
    std::vector<Case> cases;
    auto bundled = [&](const std::string& name, size_t first, size_t end, double noise, uint32_t seed) {
        Case c{name, {}, {}, {}, {}, 1e-9};
        Noise n(seed);
        for (size_t i = first; i < end; ++i) {
            c.t.push_back(0.1 + 0.05 * double(i));
            c.y.push_back(kBundledTic[i] + noise * n.next());
        }
        const double apex[] = {0.35, 0.70, 0.95};
        const size_t from[] = {2, 8, 15}, to[] = {8, 15, 20};
        for (int k = 0; k < 3; ++k) {
            if (from[k] >= first && to[k] < end)
                c.found.push_back(apex[k]);
            c.allowed.push_back(apex[k]);
        }
        cases.push_back(c);
    };
    bundled("whole run", 0, 24, 0, 0);
    bundled("last scan removed", 0, 23, 0, 0);
    bundled("last two removed", 0, 22, 0, 0);
    bundled("last three removed", 0, 21, 0, 0);
    bundled("last four removed", 0, 20, 0, 0);
    bundled("first scan removed", 1, 24, 0, 0);
    bundled("first two removed", 2, 24, 0, 0);
    bundled("two removed at either end", 2, 22, 0, 0);
    bundled("first 15 scans", 0, 15, 0, 0);
    bundled("last 15 scans", 9, 24, 0, 0);
    // Noise of 1,000 on top: the smallest peak still stands 19 times that
    // above its valley.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        bundled("noise, seed " + std::to_string(seed), 0, 24, 1000, seed);
        bundled("noise, last two removed, seed " + std::to_string(seed), 0, 22, 1000, 100 + seed);
        bundled("noise, first two removed, seed " + std::to_string(seed), 2, 24, 1000, 200 + seed);
    }
    // The same compounds acquired 15,000 times with the sample's noise floor
    // (a spread of 220), and a run of 2,000 scans with one peak ten times
    // its noise.
    const Gaussian compounds[] = {{0.35, 0.08, 85000}, {0.70, 0.10, 56000}, {0.95, 0.07, 54000}};
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        Case c{"15,000 scans, seed " + std::to_string(seed), {}, {}, {0.35, 0.70, 0.95}, {}, 0.02};
        Noise n(seed);
        for (int i = 0; i < 15000; ++i) {
            c.t.push_back(0.1 + 1.15 * i / 14999.0);
            double v = 2000 + 220 * n.next();
            for (const Gaussian& g : compounds)
                v += g.at(c.t.back());
            c.y.push_back(v);
        }
        c.allowed = c.found;
        cases.push_back(c);
    }
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        Case c{"2,000 scans, a peak ten times the noise, seed " + std::to_string(seed), {}, {}, {2.0}, {2.0}, 0.02};
        Noise n(seed);
        const Gaussian small{2.0, 0.04, 1000};
        for (int i = 0; i < 2000; ++i) {
            c.t.push_back(i * 0.002);
            c.y.push_back(500 + 100 * n.next() + small.at(c.t.back()));
        }
        cases.push_back(c);
    }
    // A baseline that climbs from 500 to 5,000 early in the run (a GC oven
    // ramp): peaks fifteen times the noise before, on and after the climb,
    // and the same run backwards. One level for the whole run (the 10th
    // percentile of its values, on the climb) lost the first peak under it.
    for (bool backwards : {false, true})
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            const std::vector<double> apexes = backwards ? std::vector<double>{0.8, 3.6, 3.9}
                                                         : std::vector<double>{0.1, 0.4, 3.2};
            Case c{std::string(backwards ? "falling" : "climbing") + " baseline, seed " + std::to_string(seed), {}, {},
                   apexes, apexes, 0.02};
            Noise n(300 + seed);
            for (int i = 0; i < 2000; ++i) {
                c.t.push_back(i * 0.002);
                const int from = backwards ? 1999 - i : i;
                double v = 500 + 4500 * std::clamp((from - 100) / 200.0, 0.0, 1.0) + 100 * n.next();
                for (double a : apexes)
                    v += Gaussian{a, 0.01, 1500}.at(c.t.back());
                c.y.push_back(v);
            }
            cases.push_back(c);
        }
    // Noise alone, normally distributed, of every length.
    for (int points : {15, 24, 60, 250, 1000, 15000})
        for (uint32_t seed = 1; seed <= (points > 1000 ? 5u : 25u); ++seed) {
            Case c{"noise alone, " + std::to_string(points) + " scans, seed " + std::to_string(seed), {}, {}, {}, {}, 0};
            Noise n(seed * 7919u + static_cast<uint32_t>(points));
            for (int i = 0; i < points; ++i) {
                c.t.push_back(0.01 * i);
                c.y.push_back(1000 + 100 * n.next());
            }
            cases.push_back(c);
        }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKSChromatogram chrom;
        ASSERT_TRUE(chrom.setPoints(c.t, c.y));
        TKSChromatogramPeakDetect detector;
        detector.detect(chrom);
        std::vector<double> apexes;
        for (const TKSChromatogramPeak& p : detector.getPeaks()) {
            apexes.push_back(p.apexRT);
            EXPECT_EQ(c.y[static_cast<size_t>(p.scan)], p.apexIntensity);
            EXPECT_EQ(c.t[static_cast<size_t>(p.scan)], p.apexRT);
            EXPECT_LT(p.startRT, p.apexRT);
            EXPECT_GT(p.endRT, p.apexRT);
            const bool expected = std::any_of(c.allowed.begin(), c.allowed.end(),
                                              [&](double a) { return std::fabs(a - p.apexRT) <= c.within; });
            EXPECT_TRUE(expected) << "a peak at " << p.apexRT << " min";
        }
        for (double a : c.found)
            EXPECT_TRUE(std::any_of(apexes.begin(), apexes.end(), [&](double x) { return std::fabs(x - a) <= c.within; }))
                << "no peak at " << a << " min";
    }
}

// The apexes of the peaks found, in minutes.
std::vector<double> apexTimes(const std::vector<double>& t, const std::vector<double>& y)
{
    TKSChromatogram chrom;
    EXPECT_TRUE(chrom.setPoints(t, y));
    TKSChromatogramPeakDetect detector;
    detector.detect(chrom);
    std::vector<double> apexes;
    for (const TKSChromatogramPeak& p : detector.getPeaks())
        apexes.push_back(p.apexRT);
    return apexes;
}

// The first ten apexes, for a message.
std::string listed(const std::vector<double>& apexes)
{
    std::string text;
    for (size_t i = 0; i < apexes.size() && i < 10; ++i)
        text += " " + std::to_string(apexes[i]);
    return apexes.size() > 10 ? text + " ..." : text;
}

// Noise a detector filtered (normally distributed noise through a moving
// average of 3, 5 or 9 points, 20,000 points, so that each point follows
// its neighbours as in a DAD or FID trace) gives no peak, and a peak of
// fifteen times that noise's standard deviation on it is found. Before, the
// noise of a series whose differences follow each other was read from what
// a five-point smoothing leaves, a fraction of it, and noise alone gave 348,
// 703 and 653 peaks; white noise gave none.
TEST(TindrelChromatogramPeaks, FilteredNoiseAloneGivesNoPeaks)
{
    for (int average : {1, 3, 5, 9})
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("moving average of " + std::to_string(average) + ", seed " + std::to_string(seed));
            Noise noise(seed * 101u + static_cast<uint32_t>(average));
            std::vector<double> white(20000 + static_cast<size_t>(average) - 1);
            for (double& v : white)
                v = 100 * noise.next();
            std::vector<double> t(20000), y(20000);
            for (size_t i = 0; i < t.size(); ++i) {
                t[i] = 0.001 * double(i);
                double sum = 0;
                for (int k = 0; k < average; ++k)
                    sum += white[i + static_cast<size_t>(k)];
                y[i] = 1000 + sum / average;
            }
            const std::vector<double> none = apexTimes(t, y);
            EXPECT_TRUE(none.empty()) << none.size() << " peaks:" << listed(none);

            const Gaussian peak{12.0, 0.02, 15 * 100 / std::sqrt(double(average))};
            for (size_t i = 0; i < t.size(); ++i)
                y[i] += peak.at(t[i]);
            const std::vector<double> one = apexTimes(t, y);
            ASSERT_EQ(one.size(), 1u) << listed(one);
            EXPECT_NEAR(one[0], 12.0, 0.015);
        }
}

// A GC-FID run whose solvent peak at 2.0 min stands 6.27e8 counts, over a
// noise of 50: the sharp peaks between 4.3 and 8.5 min, 40 to 115 times the
// noise, are all found. Before, the noise level was at least 0.001 % of the
// value range, 6,270 counts here, and only the solvent peak was.
TEST(TindrelChromatogramPeaks, ATallPeakDoesNotRaiseTheLevelOfTheRest)
{
    const double apexes[] = {2.0, 4.3, 5.0, 5.8, 6.5, 7.2, 7.9, 8.5};
    const double heights[] = {6.27e8, 40 * 50, 55 * 50, 70 * 50, 85 * 50, 100 * 50, 115 * 50, 60 * 50};
    std::vector<double> t(12000), y(12000);
    Noise noise(5);
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = double(i) / 600;
        y[i] = 1000 + 50 * noise.next();
        for (size_t k = 0; k < 8; ++k)
            y[i] += Gaussian{apexes[k], k == 0 ? 0.03 : 0.01, heights[k]}.at(t[i]);
    }
    const std::vector<double> found = apexTimes(t, y);
    ASSERT_EQ(found.size(), 8u) << listed(found);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_NEAR(found[k], apexes[k], 0.01) << k;
}

// The first baseline window (the first eighth of the run, 2.5 min) crowded
// with tall peaks: its 10th percentile lies on their flanks, above the
// apexes of the two small peaks in the gaps between them, 1,400 and 5,200
// times the noise. Before, both were lost and every tall peak found.
TEST(TindrelChromatogramPeaks, ACrowdedFirstWindowKeepsThePeaksBetween)
{
    const std::vector<double> tall = {0.05, 0.2, 0.35, 0.5, 0.76, 0.91, 1.06, 1.21, 1.36, 1.62, 1.77, 1.92, 2.07, 2.22, 2.37};
    const Gaussian small[] = {{0.63, 0.012, 14000}, {1.49, 0.012, 52000}};
    std::vector<double> t(12000), y(12000);
    Noise noise(9);
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = double(i) / 600;
        y[i] = 1000 + 10 * noise.next() + small[0].at(t[i]) + small[1].at(t[i]);
        for (double a : tall)
            y[i] += Gaussian{a, 0.035, 1e6}.at(t[i]);
    }
    std::vector<double> expected = tall;
    expected.push_back(small[0].apex);
    expected.push_back(small[1].apex);
    std::sort(expected.begin(), expected.end());
    const std::vector<double> found = apexTimes(t, y);
    ASSERT_EQ(found.size(), expected.size()) << listed(found);
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(found[k], expected[k], 0.005) << k;
}

// A peak of 1.7e308 on a baseline of -1e308 over a noise of 1e302 (values
// a damaged or converted file may hold): the quiet stretches' squares and
// the bins' sums would overflow, and the peak be lost with every other;
// it is found at its apex.
TEST(TindrelChromatogramPeaks, ValuesNearTheLimitOfDoubles)
{
    std::vector<double> t(3000), y(3000);
    Noise noise(3);
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = 0.01 * double(i);
        y[i] = -1e308 + 1e302 * noise.next() + Gaussian{15, 0.1, 1.7e308}.at(t[i]);
    }
    const std::vector<double> found = apexTimes(t, y);
    ASSERT_EQ(found.size(), 1u) << listed(found);
    EXPECT_NEAR(found[0], 15, 0.011);
}

// The peaks found in the points.
std::vector<TKSChromatogramPeak> peaksOf(const std::vector<double>& t, const std::vector<double>& y)
{
    TKSChromatogram chrom;
    EXPECT_TRUE(chrom.setPoints(t, y));
    TKSChromatogramPeakDetect detector;
    detector.detect(chrom);
    return detector.getPeaks();
}

// The area between the points and the straight line from the first to the
// last (trapezoids).
double areaAboveChord(const std::vector<double>& t, const std::vector<double>& y, size_t from, size_t to)
{
    double area = 0;
    auto above = [&](size_t j) { return y[j] - (y[from] + (y[to] - y[from]) * (t[j] - t[from]) / (t[to] - t[from])); };
    for (size_t j = from; j < to; ++j)
        area += (t[j + 1] - t[j]) * (above(j) + above(j + 1)) / 2;
    return area;
}

// A ripple on a tall peak, however many times the noise it is, is part of
// that peak: one peak holding the whole area. A valley is judged against
// the smaller of the two apexes beside it, not against the baseline's
// noise. Before, each dip of the ripple was a valley or ended the flank
// walk at twice the noise level, and the baseline then climbed the flank:
// the peak came out in slivers holding a few per cent of its area.
TEST(TindrelChromatogramPeaks, RipplesAndFlatTopsAreOnePeak)
{
    struct Case {
        const char* name;
        double height, clip;         // the peak's, and where a saturated detector cuts it
        double ripple, from, to;     // a sine of this share of the height (3 points a period), between these times
    } cases[] = {
        {"a 2 % ripple over the top", 1e6, 0, 0.02, 4.97, 5.03},
        {"a 7 % ripple on the back flank", 2e5, 0, 0.07, 5.02, 5.07},
        {"flat top, saturated at a fifth of the height", 5e6, 1e6, 0, 0, 0},
        {"flat top with a 1 % ripple on it", 5e6, 1e6, 0.01, 4.9, 5.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> t(3000), y(3000);
        Noise noise(11);
        for (size_t i = 0; i < t.size(); ++i) {
            t[i] = 0.004 * double(i);
            double v = Gaussian{5.0, 0.05, c.height}.at(t[i]);
            if (c.clip > 0)
                v = std::min(v, c.clip);
            if (t[i] >= c.from && t[i] <= c.to)
                v += c.ripple * c.height * std::sin(2 * M_PI * (t[i] - c.from) / 0.012);
            y[i] = 1000 + v + 20 * noise.next();
        }
        const std::vector<TKSChromatogramPeak> peaks = peaksOf(t, y);
        ASSERT_EQ(peaks.size(), 1u);
        const TKSChromatogramPeak& p = peaks[0];
        EXPECT_LE(p.startRT, 4.8);
        EXPECT_GE(p.endRT, 5.2);
        // The whole peak: its area between the run's ends above their chord.
        const double whole = areaAboveChord(t, y, 0, t.size() - 1);
        EXPECT_NEAR(p.area, whole, 0.01 * whole);
    }
}

// A dip below the baseline (a band that absorbs less than the mobile phase,
// as a DAD or refractive-index trace shows it) is no peak, and no baseline
// is drawn into it: a peak beside it is measured above the baseline. The
// dip of 4e6 lies between two peaks of 1.1e5, as on a DAD trace. Before,
// baselines ran down into the dip, the return from it was reported as the
// largest peak, and the peaks beside it read ten times their height.
TEST(TindrelChromatogramPeaks, ADipIsNoPeakAndNoBaseline)
{
    const Gaussian dip{3.0, 0.1, -4e6};
    const Gaussian before{2.45, 0.03, 1.1e5}, after{3.45, 0.03, 1.1e5}, alone{6.0, 0.03, 1.1e5};
    std::vector<double> t(4000), y(4000);
    Noise noise(5);
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = 0.002 * double(i);
        y[i] = 2e4 + dip.at(t[i]) + before.at(t[i]) + after.at(t[i]) + alone.at(t[i]) + 100 * noise.next();
    }
    const std::vector<TKSChromatogramPeak> peaks = peaksOf(t, y);
    ASSERT_EQ(peaks.size(), 3u);
    const Gaussian* expected[] = {&before, &after, &alone};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(peaks[k].apexRT, expected[k]->apex, 0.005);
        EXPECT_NEAR(peaks[k].height, expected[k]->height, 0.03 * expected[k]->height);
        EXPECT_NEAR(peaks[k].area, expected[k]->area(), 0.05 * expected[k]->area());
        // Neither end lies in the dip.
        EXPECT_GT(std::min(peaks[k].startIntensity, peaks[k].endIntensity), 2e4 - 1e4);
    }
}

// A baseline wandering by hundreds of times the noise (a random walk
// smoothed over 11 points, under noise through a moving average of 3) does
// not make the noise level run away, and what is found does not depend on
// where the trace starts: peaks of 40 to 1,600 times the noise are found in
// the whole trace and in the trace from 2 min. Before, each wider window
// of the quiet stretches read more of the wander as noise, the windows
// widened to 1,024 points and took the lower quartile of the 5 left, which
// held the wander's bends: a noise of 9 to 13 where it is 0.58.
TEST(TindrelChromatogramPeaks, AWanderingBaselineDoesNotRaiseTheNoise)
{
    const double sigma = 1 / std::sqrt(3.0);
    const double apexes[] = {1.0, 3.0, 4.0, 5.0, 7.0, 8.0, 9.5, 11.0};
    const double heights[] = {40, 60, 1600, 80, 100, 1400, 50, 70};
    const size_t n = 6001;
    Noise noise(1);
    std::vector<double> white(n + 2), walk(n + 10);
    for (double& w : white)
        w = noise.next();
    double level = 0;
    for (double& w : walk) {
        level += 1.2 * noise.next();
        w = level;
    }
    std::vector<double> t(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        t[i] = 0.002 * double(i);
        y[i] = (white[i] + white[i + 1] + white[i + 2]) / 3;
        for (size_t k = 0; k < 11; ++k)
            y[i] += walk[i + k] / 11;
        for (size_t k = 0; k < 8; ++k)
            y[i] += Gaussian{apexes[k], 0.015, heights[k] * sigma}.at(t[i]);
    }
    for (double from : {0.0, 2.0}) {
        SCOPED_TRACE("from " + std::to_string(from) + " min");
        const size_t first = static_cast<size_t>(from / 0.002);
        const std::vector<double> found =
            apexTimes(std::vector<double>(t.begin() + static_cast<std::ptrdiff_t>(first), t.end()),
                      std::vector<double>(y.begin() + static_cast<std::ptrdiff_t>(first), y.end()));
        for (double apex : apexes) {
            if (apex < from + 0.1)
                continue;
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](double a) { return std::fabs(a - apex) < 0.01; }))
                << "no peak at " << apex << " min:" << listed(found);
        }
    }
}

// A TIC of 100 peaks four scans wide, back to back (10, 500, 1,000, 500
// counts): no stretch of it is quiet, and the spread of its windows is
// that of its peaks. All 100 are found. Before, the quiet windows' spread
// stood as the noise and none was.
TEST(TindrelChromatogramPeaks, PeaksBackToBackWithoutAQuietStretch)
{
    std::vector<double> t(400), y(400);
    const double pattern[] = {10, 500, 1000, 500};
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = 0.01 * double(i);
        y[i] = pattern[i % 4];
    }
    const std::vector<double> found = apexTimes(t, y);
    ASSERT_EQ(found.size(), 100u) << listed(found);
    for (size_t k = 0; k < found.size(); ++k)
        EXPECT_NEAR(found[k], 0.02 + 0.04 * double(k), 1e-9) << k;
}

// Two sharp peaks whose apexes lie two points apart, in a run long enough
// to be averaged in pairs: both are found, whichever point the run starts
// with. Before, a pair of points always fitted its line, every run of 32
// points or more was averaged in pairs, and the two apexes vanished into
// one pair's mean or not as the points fell.
TEST(TindrelChromatogramPeaks, CloseApexesWhateverThePhase)
{
    std::vector<double> t(400), y(400);
    Noise noise(4);
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = 0.01 * double(i);
        y[i] = 100 + noise.next();
    }
    // Apexes at points 200 and 202, a valley at 201 (as a GC-MS TIC of a
    // few scans per peak has them).
    const double shape[] = {120, 600, 1000, 450, 900, 500, 110};
    for (size_t k = 0; k < 7; ++k)
        y[198 + k] += shape[k];
    for (size_t drop = 0; drop < 4; ++drop) {
        SCOPED_TRACE("first " + std::to_string(drop) + " points dropped");
        const std::vector<double> found =
            apexTimes(std::vector<double>(t.begin() + static_cast<std::ptrdiff_t>(drop), t.end()),
                      std::vector<double>(y.begin() + static_cast<std::ptrdiff_t>(drop), y.end()));
        ASSERT_EQ(found.size(), 2u) << listed(found);
        EXPECT_NEAR(found[0], 2.00, 1e-9);
        EXPECT_NEAR(found[1], 2.02, 1e-9);
    }
}

// Synthetic profile spectra: Gaussian lines of known centre and width.
TKSMassSpectrum profile(const std::vector<std::pair<double, double>>& lines, double fwhm, double low, double high,
                        double spacing, double noise = 0)
{
    std::vector<double> mz, y;
    uint32_t x = 3;
    const double c = 4 * std::log(2.0) / (fwhm * fwhm);
    for (double m = low; m <= high; m += spacing) {
        double v = 0;
        for (const auto& l : lines)
            v += l.second * std::exp(-c * (m - l.first) * (m - l.first));
        x = x * 1664525u + 1013904223u;
        v += noise * (x / 4294967296.0);
        mz.push_back(m);
        y.push_back(v);
    }
    TKSMassSpectrum s;
    s.setPoints(mz, y);
    s.setSource(2, 1);
    s.setMSOrder(1);
    s.setPolarity(1);
    s.setScanRanges({{5, 7}}, {{0.1, 0.14}});
    return s;
}

TEST(TindrelMSPeaks, CentresAndWidthOfProfilePeaks)
{
    const std::vector<std::pair<double, double>> lines = {
        {195.0877, 10000}, {196.0911, 1100}, {301.1410, 5000}, {302.1444, 850}};
    struct Case {
        const char* name;
        double fwhm, spacing, noise;
        bool automatic;
        size_t peaks;
    };
    for (const Case& c : {Case{"fine sampling", 0.05, 0.001, 0, false, 4}, Case{"coarse sampling", 0.1, 0.013, 0, false, 4},
                          Case{"noise, automatic", 0.05, 0.002, 20, true, 4}}) {
        SCOPED_TRACE(c.name);
        const TKSMassSpectrum in = profile(lines, c.fwhm, 150, 350, c.spacing, c.noise);
        TKSMSPeakDetect detect;
        detect.setAutoPeakParameters(c.automatic);
        TKSMassSpectrum out;
        ASSERT_TRUE(detect.detectPeaks(in, out));
        EXPECT_TRUE(out.isCentroid());
        ASSERT_EQ(static_cast<size_t>(out.getCount()), c.peaks);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NEAR(out.getMZValues()[i], lines[i].first, c.spacing / 2) << i;
            EXPECT_NEAR(out.getIntensities()[i], lines[i].second + c.noise, 0.02 * lines[i].second + c.noise) << i;
        }
        EXPECT_NEAR(detect.getPeakWidth(), c.fwhm, 0.05 * c.fwhm);
        EXPECT_EQ(out.getInjectionIndex(), 2);
        EXPECT_EQ(out.getFunctionIndex(), 1);
        EXPECT_EQ(out.getScanRanges(), in.getScanRanges());
    }

    // Without automatic parameters every noise maximum is a peak.
    const TKSMassSpectrum noisy = profile(lines, 0.05, 150, 350, 0.002, 20);
    TKSMSPeakDetect every;
    TKSMassSpectrum all;
    ASSERT_TRUE(every.detectPeaks(noisy, all));
    EXPECT_GT(all.getCount(), 1000);
}

// The plug-in's centroids of a profile spectrum of these points, and the
// peak width; false when the detection fails.
bool automaticCentroids(const std::vector<double>& mz, const std::vector<double>& y, TKSMassSpectrum& out,
                        double* width = nullptr)
{
    TKSMassSpectrum in;
    in.setPoints(mz, y);
    TKSMSPeakDetect detect;
    detect.setAutoPeakParameters(true);
    const bool found = detect.detectPeaks(in, out);
    if (width)
        *width = detect.getPeakWidth();
    return found;
}

// Gaussian lines of known centre and height (m/z 500 to 900, a point every
// 0.01, full width at half height 0.08) on baselines that drift as real
// profile spectra do, with normally distributed noise: every line has one
// centroid, at its centre within a fraction of the point spacing and with
// its height above the baseline, and nothing else is a centroid; a
// baseline with noise alone has none. Before, half height was taken from
// zero and the baseline's windows spanned an eighth of the spectrum: on
// MALDI's steep baseline the noise below m/z 560 gave centroids of its own
// and the lines there were centred up to a tenth of a unit off, averaged
// with the baseline beside them, and every intensity held the baseline.
TEST(TindrelMSPeaks, CentroidsOfLinesOnDriftingBaselines)
{
    const double fwhm = 0.083, spacing = 0.01;
    struct Line {
        double centre, height;
    };
    struct Case {
        const char* name;
        std::function<double(double)> baseline;
        double noise;  // standard deviation
        std::vector<Line> lines;
        double tolerance;  // of the centre, in point spacings
        double noiseShare = 0;  // of the baseline, added to the noise
        double sigma(double baseline) const { return noise + noiseShare * baseline; }
    };
    const std::vector<Line> spread = {{512, 600}, {531, 2000}, {548, 400}, {650, 3000}, {780, 500}, {880, 1500}};
    const std::vector<Case> cases = {
        {"flat", [](double) { return 0.0; }, 0, spread, 0.01},
        // Noise moves a point across half height now and then, which moves
        // a centroid by up to a third of a spacing.
        {"linear drift", [](double m) { return 1500 - 1.5 * (m - 500); }, 10, spread, 0.4},
        {"steep MALDI baseline", [](double m) { return 150 + 4000 * std::exp(-(m - 500) / 30); }, 10, spread, 0.4},
        {"hump", [](double m) { return 200 + 1500 * std::exp(-0.5 * std::pow((m - 650) / 25, 2)); }, 10,
         {{612, 500}, {640, 900}, {650, 3000}, {663, 700}, {690, 400}}, 0.4},
        // Resolved isotope clusters: singly and doubly charged, 1.00336 and
        // 0.50168 apart.
        {"isotope clusters", [](double m) { return 300 + 0.2 * (m - 500); }, 10,
         {{700.3, 3000}, {701.30336, 1650}, {702.30672, 520}, {800.2, 2000}, {800.70168, 1300}, {801.20336, 480}},
         0.4},
        // Half resolved: lines 1.45 widths apart share a valley at about
        // half their height; each line's tail pulls its neighbour's
        // centroid by up to a spacing and widens its upper half.
        {"half-resolved cluster", [](double m) { return 300 + 0.2 * (m - 500); }, 10,
         {{700.3, 3000}, {700.42, 2400}, {700.54, 1200}}, 1.0},
        // Noise centred on zero, as a background subtraction leaves it.
        {"negative values", [](double) { return 0.0; }, 10, spread, 0.4},
        // Noise that grows with the signal, as a linear-mode MALDI
        // spectrum's: 250 at m/z 500, 6 from m/z 750 on.
        {"noise growing with the baseline", [](double m) { return 25 + 6000 * std::exp(-(m - 500) / 60); }, 5,
         {{512, 5000}, {531, 3000}, {548, 2000}, {650, 3000}, {780, 500}, {880, 1500}}, 0.5, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> mz, y;
        Noise noise(11);
        const double k = 4 * std::log(2.0) / (fwhm * fwhm);
        for (int i = 0; i <= 40000; ++i) {
            const double m = 500 + i * spacing;
            double v = c.baseline(m) + c.sigma(c.baseline(m)) * noise.next();
            for (const Line& l : c.lines)
                v += l.height * std::exp(-k * (m - l.centre) * (m - l.centre));
            mz.push_back(m);
            y.push_back(v);
        }
        TKSMassSpectrum out;
        double width = 0;
        ASSERT_TRUE(automaticCentroids(mz, y, out, &width));
        const std::vector<double>& centres = out.getMZValues();
        const std::vector<double>& heights = out.getIntensities();
        std::string found;
        for (size_t i = 0; i < centres.size(); ++i)
            found += " " + std::to_string(centres[i]) + " (" + std::to_string(heights[i]) + ")";
        ASSERT_EQ(centres.size(), c.lines.size()) << found;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_NEAR(centres[i], c.lines[i].centre, c.tolerance * spacing) << i;
            // The baseline level sits a little under the noise's middle.
            EXPECT_NEAR(heights[i], c.lines[i].height,
                        0.01 * c.lines[i].height + 3 * c.sigma(c.baseline(c.lines[i].centre)))
                << i;
        }
        EXPECT_NEAR(width, fwhm, (c.tolerance < 1 ? 0.1 : 0.2) * fwhm);

        // The baseline and its noise alone: nothing stands out.
        std::vector<double> bare(mz.size());
        Noise again(11);
        for (size_t i = 0; i < mz.size(); ++i)
            bare[i] = c.baseline(mz[i]) + c.sigma(c.baseline(mz[i])) * again.next();
        TKSMassSpectrum none;
        EXPECT_FALSE(automaticCentroids(mz, bare, none)) << none.getCount() << " centroids, the first at m/z "
                                                         << (none.getCount() ? none.getMZValues()[0] : 0);
    }
}

// A line whose apex is the spectrum's first or last point, cut in half by
// the acquired range, is no centroid (scipy's find_peaks takes no end point
// either); two points inside, it is one, the weighted mean of the half
// acquired lying inside its apex. A spectrum of one point above zero is
// that point; all zeros give nothing.
TEST(TindrelMSPeaks, LinesAtTheEndsOneAndZeroPoints)
{
    for (double inside : {0.0, 0.02}) {
        SCOPED_TRACE(inside);
        std::vector<double> mz, y;
        const double k = 4 * std::log(2.0) / (0.08 * 0.08);
        const double first = 500 + inside, last = 520 - inside;
        for (int i = 0; i <= 2000; ++i) {
            const double m = 500 + i * 0.01;
            mz.push_back(m);
            y.push_back(100 + 1000 * std::exp(-k * (m - first) * (m - first)) +
                        800 * std::exp(-k * (m - last) * (m - last)) + 500 * std::exp(-k * (m - 510) * (m - 510)));
        }
        TKSMassSpectrum out;
        ASSERT_TRUE(automaticCentroids(mz, y, out));
        const std::vector<double>& centres = out.getMZValues();
        const std::vector<double>& heights = out.getIntensities();
        if (inside == 0) {
            ASSERT_EQ(centres.size(), 1u);
            EXPECT_NEAR(centres[0], 510, 1e-9);
            EXPECT_NEAR(heights[0], 500, 1e-9);
            continue;
        }
        ASSERT_EQ(centres.size(), 3u);
        EXPECT_GT(centres[0], first);
        EXPECT_LT(centres[0], first + 0.01);
        EXPECT_NEAR(centres[1], 510, 1e-9);
        EXPECT_LT(centres[2], last);
        EXPECT_GT(centres[2], last - 0.01);
        const double expected[] = {1000, 500, 800};
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(heights[i], expected[i], 1) << i;
    }

    TKSMSPeakDetect detect;
    detect.setAutoPeakParameters(true);
    TKSMassSpectrum out;
    TKSMassSpectrum one;
    one.setPoints({402.5}, {17});
    ASSERT_TRUE(detect.detectPeaks(one, out));
    EXPECT_EQ(out.getMZValues(), std::vector<double>{402.5});
    EXPECT_EQ(out.getIntensities(), std::vector<double>{17});
    TKSMassSpectrum zeros;
    std::vector<double> mz(100);
    for (size_t i = 0; i < mz.size(); ++i)
        mz[i] = 500 + 0.01 * double(i);
    zeros.setPoints(mz, std::vector<double>(100, 0.0));
    EXPECT_FALSE(detect.detectPeaks(zeros, out));
}

// A line of 1.7e308 on a baseline of -1e308 (values a damaged or converted
// file may hold) has its centroid at its centre and its height above the
// baseline. Before, the weighted sums overflowed and the centroid's m/z was
// not a number (NaN), or infinite for other such spectra.
TEST(TindrelMSPeaks, ValuesNearTheLimitOfDoubles)
{
    std::vector<double> mz, y;
    const double k = 4 * std::log(2.0) / (0.083 * 0.083);
    for (int i = 0; i <= 2000; ++i) {
        mz.push_back(500 + i * 0.01);
        y.push_back(-1e308 + 1.7e308 * std::exp(-k * (mz.back() - 510) * (mz.back() - 510)));
    }
    TKSMassSpectrum out;
    double width = 0;
    ASSERT_TRUE(automaticCentroids(mz, y, out, &width));
    ASSERT_EQ(out.getCount(), 1);
    EXPECT_NEAR(out.getMZValues()[0], 510, 1e-9);
    EXPECT_NEAR(out.getIntensities()[0], 1.7e308, 1e306);
    EXPECT_NEAR(width, 0.083, 0.01);
}

// With automatic parameters, a profile spectrum in which nothing stands out
// of the noise has no centroids to give: the detection fails and leaves the
// output as it was, so that a caller keeps the spectrum as acquired. One of
// fewer than five points has neither a shape nor a noise level: its points
// are its centroids. Before, both answered an empty spectrum, which the
// host drew as an empty plot (the bundled Compass analysis).
TEST(TindrelMSPeaks, AutomaticModeOnSpectraWithoutPeaksToFind)
{
    // The first spectrum of the bundled Compass analysis, which its reader
    // calls a profile.
    TKSMassSpectrum sparse;
    sparse.setPoints({138.0662, 195.0877, 196.0910, 217.0696}, {3900, 88000, 9200, 12400});
    TKSMassSpectrum zeros;
    zeros.setPoints({100, 101, 102}, {0, 0, 0});
    std::vector<double> noiseMz, noiseY;
    Noise n(5);
    for (int i = 0; i < 2000; ++i) {
        noiseMz.push_back(100 + 0.05 * i);
        noiseY.push_back(300 + 20 * n.next());
    }
    TKSMassSpectrum noise;
    noise.setPoints(noiseMz, noiseY);

    TKSMSPeakDetect detect;
    detect.setAutoPeakParameters(true);
    TKSMassSpectrum out;
    ASSERT_TRUE(detect.detectPeaks(sparse, out));
    EXPECT_TRUE(out.isCentroid());
    EXPECT_EQ(out.getMZValues(), sparse.getMZValues());
    EXPECT_EQ(out.getIntensities(), sparse.getIntensities());
    for (const TKSMassSpectrum* in : {&noise, &zeros}) {
        out.setPoints({1}, {2});
        EXPECT_FALSE(detect.detectPeaks(*in, out)) << in->getCount() << " points";
        EXPECT_EQ(out.getMZValues(), std::vector<double>{1});
    }
}

TEST(TindrelMSPeaks, RefusedAndCentroidInput)
{
    TKSMSPeakDetect detect;
    TKSMassSpectrum out;
    out.setPoints({1}, {2});
    TKSMassSpectrum empty;
    EXPECT_FALSE(detect.detectPeaks(empty, out));
    TKSMassSpectrum descending;
    descending.setPoints({3, 2, 1}, {0, 5, 0});
    EXPECT_FALSE(detect.detectPeaks(descending, out));
    TKSMassSpectrum nan;
    nan.setPoints({1, 2, 3}, {0, std::nan(""), 0});
    EXPECT_FALSE(detect.detectPeaks(nan, out));
    EXPECT_EQ(out.getCount(), 1);
    EXPECT_EQ(detect.getPeakWidth(), 0);

    TKSMassSpectrum sticks;
    sticks.setPoints({100, 200}, {5, 7});
    sticks.setCentroid(true);
    ASSERT_TRUE(detect.detectPeaks(sticks, out));
    EXPECT_EQ(out.getMZValues(), sticks.getMZValues());
}

}  // namespace
}  // namespace tindreltest
