// Statistics, noise, line width and the extremum tracker.
#include "correlatedspectra.h"
#include "dpitest.h"
#include "frame.h"
#include "kstest.h"
#include "measure.h"
#include "peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace yarbex;
using yarbex::test::DpiFixture;

namespace {

class MeasureTest : public DpiFixture {};

std::vector<float> lorentzian(uint32_t n, double position, double width, double amplitude)
{
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double t = 2 * (i - position) / width;
        v[i] = float(amplitude / (1 + t * t));
    }
    return v;
}

struct MeanAndVariance {
    double mean, variance;
};

// As numpy's mean and var give them: the variance about the mean.
template <class T>
MeanAndVariance meanAndVariance(const std::vector<T>& v)
{
    long double mean = 0, centred = 0;
    for (T x : v)
        mean += x;
    mean /= v.size();
    for (T x : v)
        centred += (x - mean) * (x - mean);
    return {double(mean), double(centred / v.size())};
}

}  // namespace

TEST_F(MeasureTest, StatisticsOfTheWorkedExample)
{
    std::vector<float> data = {1, 5, -7, 5};
    setData(data, 4, KindReal);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    const auto* s = wordPointer<ArrayStatistics>(work(WkStatistics).words.first);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->maximum, 5.0);
    EXPECT_EQ(s->maximumPoint, 1u);
    EXPECT_EQ(s->minimum, -7.0);
    EXPECT_EQ(s->minimumPoint, 2u);
    EXPECT_EQ(s->peak, -7.0);
    EXPECT_EQ(s->range, 12.0);
    EXPECT_EQ(s->mean, 1.0);
    EXPECT_EQ(s->rms, 5.0);
    EXPECT_EQ(s->variance, 24.0);
    EXPECT_EQ(s->variation, 28.0);
    EXPECT_EQ(work(WkStatistics).words.second, 0u);  // real data: no imaginary record
    EXPECT_TRUE(dpi->cache & CacheStatistics);
    // Cached: the second run computes nothing.
    data[0] = 50;
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    EXPECT_EQ(wordPointer<ArrayStatistics>(work(WkStatistics).words.first)->maximum, 5.0);
    dpi->mode = ModeRecompute;
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    EXPECT_EQ(wordPointer<ArrayStatistics>(work(WkStatistics).words.first)->maximum, 50.0);
}

TEST_F(MeasureTest, StatisticsOfComplexData)
{
    std::vector<float> data = {1, -1, 5, 2, -7, 4, 5, 0};
    setData(data, 4, KindComplex);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    const auto* im = wordPointer<ArrayStatistics>(work(WkStatistics).words.second);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->maximum, 4.0);
    EXPECT_EQ(im->maximumPoint, 2u);
    EXPECT_EQ(im->minimum, -1.0);
    EXPECT_EQ(im->variation, 3.0 + 2.0 + 4.0);
    ArrayStatistics s{};
    EXPECT_EQ(arrayStatistics(0, data.empty() ? nullptr : reinterpret_cast<const double*>(&s), &s), 1u);
    EXPECT_EQ(arrayStatistics(3, nullptr, &s), 10u);
}

TEST_F(MeasureTest, StatisticsOfARealSpectrumMatchNumpy)
{
    // A time-of-flight profile another program wrote: 80478 counts as
    // little-endian 32-bit integers. Reference: numpy over the same counts
    // (max, argmax, min, argmin, sum / n, sqrt(mean(y**2)), var,
    // sum(abs(diff))); their sum, 11446435, is also a fact of the source.
    const std::string bytes = ks::test::readFile(ks::test::realData("xmass/openms-XMassFile_test/fid"));
    const uint32_t n = 80478;
    ASSERT_EQ(bytes.size(), 4u * n);
    std::vector<float> counts(n);
    for (uint32_t i = 0; i < n; ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * size_t(i);
        counts[i] = float(int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24));
    }
    setData(counts, n, KindReal);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    const auto* s = wordPointer<ArrayStatistics>(work(WkStatistics).words.first);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->maximum, 1610.0);
    EXPECT_EQ(s->maximumPoint, 16886u);
    EXPECT_EQ(s->minimum, 80.0);
    EXPECT_EQ(s->minimumPoint, 63561u);
    EXPECT_NEAR(s->mean, 11446435.0 / n, 1e-12);
    EXPECT_NEAR(s->rms, 148.0577567840337, 1e-10);
    EXPECT_NEAR(s->variance, 1691.55303457209, 1e-9);
    EXPECT_EQ(s->variation, 1016205.0);
}

TEST_F(MeasureTest, NoiseOfGaussianNoise)
{
    const uint32_t n = 65536;
    std::mt19937 rng(42);
    std::normal_distribution<double> g(0.0, 2.0);
    std::vector<float> data(n);
    for (float& v : data)
        v = float(g(rng));
    setData(data, n, KindReal);
    ASSERT_EQ(dpi->instanceCommand(50), 0u);
    EXPECT_NEAR(work(WkNoiseReal).value, 2.0, 0.2);
    EXPECT_EQ(work(WkNoiseImag).value, 0.0);
    EXPECT_TRUE(dpi->cache & CacheNoise);

    // A sloping baseline barely moves the estimate.
    std::vector<double> sloped(n);
    for (uint32_t i = 0; i < n; ++i)
        sloped[i] = data[i] + 0.01 * i;
    double sigma = 0;
    ASSERT_EQ(noiseEstimate(n, sloped.data(), &sigma), 0u);
    EXPECT_NEAR(sigma, 2.0, 0.2);
}

TEST_F(MeasureTest, NoiseOfComplexDataAndTinyArrays)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<float> data(2 * 16384);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = float(g(rng) * (k % 2 ? 3.0 : 1.0));
    setData(data, 16384, KindComplex);
    ASSERT_EQ(dpi->instanceCommand(50), 0u);
    EXPECT_NEAR(work(WkNoiseReal).value, 1.0, 0.1);
    EXPECT_NEAR(work(WkNoiseImag).value, 3.0, 0.3);

    double sigma = -1;
    const double two[2] = {1, 2};
    EXPECT_EQ(noiseEstimate(2, two, &sigma), 1u);
    EXPECT_EQ(noiseEstimate(1, two, &sigma), 1u);
    EXPECT_EQ(sigma, -1);
    // Below 5 points the lag-2 differences leave no central window.
    const double four[4] = {1, 4, 2, 3};
    EXPECT_EQ(noiseEstimate(3, four, &sigma), 1u);
    EXPECT_EQ(noiseEstimate(4, four, &sigma), 1u);
    EXPECT_EQ(sigma, -1);

    // Through the instance the refusal is reported once.
    std::vector<float> tiny = {1, 2};
    dpi->instanceCommand(33);
    setData(tiny, 2, KindReal);
    dllCommand(8, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dllCommand(50, dpi), 0x80000001u);
    EXPECT_EQ(testing::internal::GetCapturedStderr().size() > 0, true);
    dllCommand(8, nullptr);
}

TEST_F(MeasureTest, StatisticsOnAFarBaselineMatchTheCentredVariance)
{
    // Noise of 3 on a baseline of 1e7: the mean square less the squared
    // mean kept no digit of the spread (it read 0.125 for about 9).
    const uint32_t n = 4096;
    std::mt19937 rng(3);
    std::normal_distribution<double> g(0.0, 3.0);
    std::vector<float> data(n);
    for (float& v : data)
        v = float(1e7 + g(rng));
    const MeanAndVariance reference = meanAndVariance(data);
    setData(data, n, KindReal);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    const auto* s = wordPointer<ArrayStatistics>(work(WkStatistics).words.first);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->mean, reference.mean, 1e-9);
    EXPECT_NEAR(s->variance, reference.variance, 1e-9 * reference.variance);
}

TEST_F(MeasureTest, NoiseOfWholeCountsAndOfAFewPointsOnAnOffset)
{
    // Spectrometer data are whole counts: with a noise of 2 counts or
    // less most differences are exactly 0 and the central window of the
    // sorted differences held only zeros (sigma 0); 3 and 5 counts both
    // read 5.65.
    const uint32_t n = 16384;
    for (double sd : {0.5, 1.0, 2.0, 3.0, 5.0}) {
        std::mt19937 rng(11);
        std::normal_distribution<double> g(0.0, sd);
        std::vector<double> counts(n);
        for (double& v : counts)
            v = std::round(1000.0 + g(rng));
        const double spread = std::sqrt(meanAndVariance(counts).variance);
        double sigma = 0;
        ASSERT_EQ(noiseEstimate(n, counts.data(), &sigma), 0u) << sd;
        EXPECT_NEAR(sigma, spread, 0.15 * spread) << sd;
    }
    // The first points, sorted in with the differences, sat at the edge of
    // a few points' window: 5 to 8 points on 1000 read sigmas of 1300 to 2800.
    const double few[8] = {1000.5, 1001.25, 999.5, 1000.0, 1001.75, 1000.25, 999.0, 1000.75};
    for (uint32_t count : {5u, 6u, 8u}) {
        double sigma = -1;
        ASSERT_EQ(noiseEstimate(count, few, &sigma), 0u) << count;
        // A window of so few ranks is coarse: the spread's order, not the offset's.
        EXPECT_LT(std::fabs(sigma), 10.0) << count;
    }
    // No spread at all stays 0.
    const std::vector<double> flat(64, 7.0);
    double sigma = -1;
    ASSERT_EQ(noiseEstimate(64, flat.data(), &sigma), 0u);
    EXPECT_EQ(sigma, 0.0);
}

TEST_F(MeasureTest, LineWidthOfLorentzians)
{
    for (double w : {3.0, 8.0, 20.0}) {
        std::vector<float> data = lorentzian(4096, 1500.3, w, 100.0);
        dpi->instanceCommand(33);
        setData(data, 4096, KindReal);
        ASSERT_EQ(dpi->instanceCommand(51), 0u) << w;
        EXPECT_NEAR(work(WkLineWidth).value, w, 0.05 * w) << w;
        EXPECT_TRUE(dpi->cache & CacheLineWidth);
    }
}

TEST_F(MeasureTest, LineWidthIgnoresTheBaselineLevel)
{
    // A level under the lines is all at time 0 of the signal: 8-point
    // lines on 100 measured 189 points wide, on 10000 132164.
    for (float offset : {0.0f, 100.0f, -3000.0f, 10000.0f}) {
        std::vector<float> data = lorentzian(4096, 1500.3, 8.0, 100.0);
        const std::vector<float> second = lorentzian(4096, 2800.0, 8.0, 40.0);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] += second[i] + offset;
        dpi->instanceCommand(33);
        setData(data, 4096, KindReal);
        ASSERT_EQ(dpi->instanceCommand(51), 0u) << offset;
        EXPECT_NEAR(work(WkLineWidth).value, 8.0, 0.4) << offset;
    }
}

TEST_F(MeasureTest, LineWidthOfAnyPointCount)
{
    // The transform needs a power of two: a spectrum of any other length
    // (a JCAMP-DX file of 52430 points, a region cut out) was refused for
    // line width, smoothing and picking with 1. It is measured padded with
    // its baseline to the next power of two.
    for (uint32_t n : {1000u, 5000u, 12000u, 52430u}) {
        for (double w : {4.0, 8.0, 16.0}) {
            std::vector<float> data = lorentzian(n, 0.3 * n, w, 100.0);
            const std::vector<float> second = lorentzian(n, 0.55 * n + 0.4, w, 60.0);
            for (uint32_t i = 0; i < n; ++i)
                data[i] += second[i];
            dpi->instanceCommand(33);
            setData(data, n, KindReal);
            ASSERT_EQ(dpi->instanceCommand(51), 0u) << n << " " << w;
            EXPECT_NEAR(work(WkLineWidth).value, w, 0.05 * w) << n << " " << w;
        }
    }
    // Smoothing chooses its window from the width: the line comes out as
    // it does from a spectrum of 65536 points.
    std::vector<float> smoothed[2];
    for (uint32_t n : {52430u, 65536u}) {
        std::vector<float> data = lorentzian(n, 20000.3, 7.5, 100.0);
        dpi->instanceCommand(33);
        setData(data, n, KindReal);
        setDouble(0, 1.0);
        ASSERT_EQ(dpi->instanceCommand(131), 0u) << n;
        ASSERT_NE(dpi->realOutput, nullptr);
        smoothed[n == 65536].assign(dpi->realOutput + 19950, dpi->realOutput + 20050);
    }
    for (size_t i = 0; i < smoothed[0].size(); ++i)
        EXPECT_NEAR(smoothed[0][i], smoothed[1][i], 1e-3) << 19950 + i;
    // Peak picking.
    setDouble(1, 0.02);
    std::vector<float> fresh = lorentzian(52430, 20000.3, 8.0, 100.0);
    dpi->instanceCommand(33);
    setData(fresh, 52430, KindReal);
    ASSERT_EQ(dpi->instanceCommand(161), 0u);
    const auto* list = wordPointer<TPeak1DList>(work(WkPeakList).words.first);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->peakCount, 1u);
    EXPECT_NEAR(list->firstRecord->position, 20000.3, 1.0);
}

TEST_F(MeasureTest, NoiseOfCorrelatedNoiseIsThatOfItsEmptyRegion)
{
    // Apodised and zero-filled, a spectrum's noise is correlated from
    // point to point (lag-1 correlation 0.9 and more) and its differences
    // are small: the formula over them read 0.3 to 0.8 of the noise
    // numpy measures where the spectrum is empty. White noise is read as
    // before.
    for (const test::CorrelatedSpectrum& c : test::correlatedSpectra()) {
        std::vector<float> data = c.points;
        dpi->instanceCommand(33);
        setData(data, uint32_t(data.size()), KindReal);
        ASSERT_EQ(dpi->instanceCommand(50), 0u) << c.name;
        EXPECT_NEAR(work(WkNoiseReal).value, c.emptyStd, 0.1 * c.emptyStd) << c.name;
    }
}

TEST_F(MeasureTest, LineWidthOfFlatSpectraIsRefused)
{
    struct Case {
        float value;
    } cases[] = {{0.0f}, {3.0f}};
    for (const Case& c : cases) {
        std::vector<float> data(64, c.value);
        dpi->instanceCommand(33);
        setData(data, 64, KindReal);
        EXPECT_EQ(dpi->instanceCommand(51), 1u) << c.value;
        EXPECT_FALSE(dpi->cache & CacheLineWidth);
    }
    double t = 0;
    std::vector<double> spike(16, 0.0);
    spike[0] = 1;  // all at time 0
    EXPECT_EQ(decayTime(8, spike.data(), 0, &t), 1u);
}

TEST(ExtremumTracker, WorkedExampleAndResets)
{
    ExtremumTracker* t = ExtremumTracker::create(1.0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lastPoint, 0xFFFFFFFFu);
    EXPECT_EQ(t->feed(0, 0.0), 0u);
    EXPECT_EQ(t->feed(1, 3.0), 0u);
    EXPECT_EQ(t->feed(2, 0.5), uint32_t(ExtremumTracker::FoundMaximum));
    EXPECT_EQ(t->foundMaximum.point, 1u);
    EXPECT_EQ(t->foundMaximum.value, 3.0);
    EXPECT_EQ(t->feed(3, 0.2), 0u);
    // Rising again by more than delta reports the minimum at 3.
    EXPECT_EQ(t->feed(4, 2.0), uint32_t(ExtremumTracker::FoundMinimum));
    EXPECT_EQ(t->foundMinimum.point, 3u);
    EXPECT_EQ(t->foundMinimum.value, 0.2);
    // The same point twice resets: no report although the value fell.
    EXPECT_EQ(t->feed(4, -5.0), 0u);
    EXPECT_EQ(t->candidateMax.value, -5.0);
    EXPECT_EQ(t->feed(5, -4.5), 0u);
    // A flush never reports and restarts.
    EXPECT_EQ(t->feed(ExtremumTracker::Flush, 0.0), 0u);
    EXPECT_EQ(t->candidateMax.value, -1e300);
    EXPECT_EQ(t->candidateMin.value, 1e300);
    EXPECT_EQ(t->feed(0, 1.0), 0u);
    ExtremumTracker::destroy(t);
}

TEST(ExtremumTracker, SmallWigglesStayBelowDelta)
{
    ExtremumTracker* t = ExtremumTracker::create(1.0);
    const double values[] = {0, 0.6, 0.1, 0.8, 0.2, 0.9, 0.0};
    uint32_t all = 0;
    for (uint32_t i = 0; i < 7; ++i)
        all |= t->feed(i, values[i]);
    EXPECT_EQ(all, 0u);
    ExtremumTracker::destroy(t);
}

TEST_F(MeasureTest, RefusedLineWidthNamesWhatIsWrongWithTheSpectrum)
{
    // Line width and peak picking (which measures it) keep the code 1;
    // the box says why instead of the general message of 1. (A point count
    // that is not a power of two is measured: LineWidthOfAnyPointCount.)
    struct Case {
        const char* name;
        uint32_t n;
        float odd;  // written at point n / 3 unless 0
        uint32_t command;
        const char* text;
    } cases[] = {
        {"a NaN, line width", 4096, NAN, 51, "Spectrum holds a NaN or infinite value"},
        {"a NaN, peak picking", 4096, NAN, 161, "Spectrum holds a NaN or infinite value"},
        {"infinity, noise", 1024, INFINITY, 50, "Spectrum holds a NaN or infinite value"},
        {"flat, line width", 64, 0, 51, "Spectrum is flat: no line width"},
        {"two points, noise", 2, 0, 50, "Spectrum of 2 points: noise needs at least 5"},
        {"four points, noise", 4, 0, 50, "Spectrum of 4 points: noise needs at least 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> data =
            std::string(c.name).rfind("flat", 0) == 0 ? std::vector<float>(c.n, 2.0f) : lorentzian(c.n, c.n / 2.0, 8, 100);
        if (c.odd != 0)
            data[c.n / 3] = c.odd;
        dpi->instanceCommand(33);
        setData(data, c.n, KindReal);
        setDouble(0, 1.0);
        setDouble(1, 0.02);
        dllCommand(8, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dllCommand(int32_t(c.command), dpi), 0x80000001u);
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, std::string("VqDll: ") + c.text + "\n");
        EXPECT_FALSE(dpi->cache & (c.command == 50 ? CacheNoise : CacheLineWidth));
    }
    dllCommand(8, nullptr);

    // A host's error map that turns the code into another number gets that
    // number's message, not the cause of 1.
    std::vector<float> flat(64, 2.0f);
    dpi->instanceCommand(33);
    setData(flat, 64, KindReal);
    FrameInitRecord init{[](uint32_t) -> int32_t { return 3; }, 0, nullptr, 0};
    ASSERT_EQ(dllCommand(FrameInit, &init), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dllCommand(51, dpi), 0x80000003u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DataProc: Allocation failure\n");
    dllCommand(8, nullptr);
}
