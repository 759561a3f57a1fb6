// The chromatogram peak search counts its steps (the library's source
// compiled with TKS_PEAK_WORK_COUNTER): they grow with the points, not with
// their square.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tindrel.h"

size_t tksPeakWork = 0;

namespace {

// A ramp under a ripple of four scans (two up, two down) and one tall
// spike: the spike keeps the bins at two points, whose means rise as a run
// of ever higher local maxima, each of which walked back to the start of
// the region before.
TKSChromatogram rippledRamp(size_t n)
{
    std::vector<double> times(n), values(n);
    for (size_t i = 0; i < n; ++i) {
        times[i] = 0.001 * double(i);
        values[i] = 0.1 * double(i) + (i % 4 < 2 ? 0.5 : -0.5);
    }
    values[n / 2] += 1e5;
    TKSChromatogram c;
    EXPECT_TRUE(c.setPoints(times, values));
    return c;
}

TEST(TindrelChromatogramPeakWork, ApexSearchIsLinearOnARippledRamp)
{
    for (size_t n : {5000u, 20000u, 80000u}) {
        tksPeakWork = 0;
        TKSChromatogramPeakDetect detect;
        ASSERT_EQ(1, detect.detect(rippledRamp(n))) << n;
        EXPECT_EQ(n / 2, size_t(detect.getPeaks().front().scan)) << n;
        EXPECT_GT(tksPeakWork, 0u) << n;
        EXPECT_LE(tksPeakWork, 4 * n) << n;
    }
}

}  // namespace
