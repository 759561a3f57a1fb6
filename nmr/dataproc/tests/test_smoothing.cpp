// Savitzky-Golay filtering against scipy, and the Resolution Booster.
#include "dpitest.h"
#include "frame.h"
#include "numeric.h"
#include "smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace yarbex;
using yarbex::test::DpiFixture;

namespace {

// One reference case from the scipy file: window, order and derivative come from its case line,
// and the expected coefficients and filtered signal come from the coeffs and filtered lines after
// it.
struct SavgolCase {
    uint32_t window, order, derivative;
    std::vector<double> coeffs, filtered;
};

// Reads doubles until the stream fails, so the rest of a line becomes one vector. A remainder with
// no numbers gives an empty vector.
std::vector<double> numbers(std::istringstream& in)
{
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// Each line starts with a keyword. Because coeffs and filtered lines fill the most recent case, a
// case line must come before them.
void loadSavgol(std::vector<double>& signal, std::vector<SavgolCase>& cases)
{
    std::ifstream in(KS_SOURCE_DIR "/data/savgol_reference.txt");
    // An ASSERT inside a void helper returns only from this helper, not from the test that called
    // it.
    ASSERT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        // The classic locale makes sure the decimal point is parsed as a point, whatever global
        // locale is currently set.
        f.imbue(std::locale::classic());
        std::string word;
        f >> word;
        if (word == "signal")
            signal = numbers(f);
        else if (word == "case") {
            cases.emplace_back();
            f >> cases.back().window >> cases.back().order >> cases.back().derivative;
        } else if (word == "coeffs")
            cases.back().coeffs = numbers(f);
        else if (word == "filtered")
            cases.back().filtered = numbers(f);
    }
}

class SmoothingTest : public DpiFixture {};

}  // namespace

TEST(Smoothing, CoefficientsMatchExactArithmeticAtEveryOrder)
{
    // Expectations solved in rational arithmetic (gen_savgol_exact.py):
    // every order up to the limit, derivatives up to the order, windows
    // just large enough for the order.
    std::ifstream in(KS_SOURCE_DIR "/data/savgol_exact.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    uint32_t highest = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        f.imbue(std::locale::classic());
        std::string word;
        uint32_t derivative = 0, points = 0, order = 0;
        // Blank lines and lines starting with any other keyword are skipped.
        if (!(f >> word) || word != "case")
            continue;
        f >> derivative >> points >> order;
        // After derivative, points and order, each case line holds one expected coefficient per
        // point, which the size check below enforces.
        std::vector<double> want = numbers(f);
        ASSERT_EQ(want.size(), points);
        SCOPED_TRACE(testing::Message() << "derivative " << derivative << ", " << points << " points, order " << order);
        double noise = 0;
        // The noise factor returned through the last argument must equal the Euclidean norm of the
        // coefficients, as checked below. The returned array is released with std::free.
        double* c = savitzkyGolayCoefficients(derivative, points, order, 0.0, &noise);
        ASSERT_NE(c, nullptr);
        double largest = 0, worst = 0, sq = 0;
        for (uint32_t j = 0; j < points; ++j) {
            largest = std::max(largest, std::fabs(want[j]));
            worst = std::max(worst, std::fabs(c[j] - want[j]));
            sq += want[j] * want[j];
        }
        std::free(c);
        // The error is measured relative to the largest expected coefficient, so cases with small
        // coefficients are held to the same relative accuracy.
        EXPECT_LE(worst, 1e-9 * largest);
        EXPECT_NEAR(noise, std::sqrt(sq), 1e-9 * std::sqrt(sq));
        highest = std::max(highest, order);
        ++cases;
    }
    // The file must reach the library's order limit and contain at least 30 cases, so a truncated
    // file fails instead of passing with fewer checks.
    EXPECT_EQ(highest, kMaxSmoothingOrder);
    EXPECT_GE(cases, 30);
}

TEST(Smoothing, CoefficientsMatchScipy)
{
    std::vector<double> signal;
    std::vector<SavgolCase> cases;
    loadSavgol(signal, cases);
    ASSERT_EQ(cases.size(), 10u);
    for (const SavgolCase& c : cases) {
        double noise = 0;
        double* coeffs = savitzkyGolayCoefficients(c.derivative, c.window, c.order, 0.0, &noise);
        ASSERT_NE(coeffs, nullptr);
        double sq = 0;
        for (uint32_t j = 0; j < c.window; ++j) {
            EXPECT_NEAR(coeffs[j], c.coeffs[j], 1e-9) << c.window << "/" << c.order << "/" << c.derivative;
            sq += c.coeffs[j] * c.coeffs[j];
        }
        EXPECT_NEAR(noise, std::sqrt(sq), 1e-9);
        std::free(coeffs);
    }
}

TEST(Smoothing, FilteringMatchesScipyScaledAsDocumented)
{
    std::vector<double> signal;
    std::vector<SavgolCase> cases;
    loadSavgol(signal, cases);
    const uint32_t n = uint32_t(signal.size());
    for (const SavgolCase& c : cases) {
        const std::string name = std::to_string(c.window) + "/" + std::to_string(c.order) + "/" +
                                 std::to_string(c.derivative);
        // Real variant, kept window, per point.
        uint32_t order = c.order, points = c.window;
        double noise = 0;
        std::vector<double> out(n);
        // With ModeUnscaledDerivative the output equals scipy's filtered signal directly. Without
        // it, each derivative is divided by d!, for example by 2 when d = 2.
        ASSERT_EQ(savitzkyGolayReal(n, signal.data(), out.data(), 1.0, c.derivative, &order, &points, &noise,
                                    ModeKeepWindow | ModeUnscaledDerivative),
                  0u)
            << name;
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], c.filtered[i], 1e-9) << name << " " << i;
        // Scaled by 1/d!.
        ASSERT_EQ(savitzkyGolayReal(n, signal.data(), out.data(), 1.0, c.derivative, &order, &points, &noise,
                                    ModeKeepWindow),
                  0u);
        const double f = 1.0 / factorial(c.derivative);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], c.filtered[i] * f, 1e-9) << name << " " << i;

        // Complex variant: both halves, scaled by r^d / d!.
        const double r = 2.5;
        // The complex routine takes split halves: n real values followed by n imaginary ones. The
        // imaginary half is -2 times the signal, so the two halves are checked against different
        // data.
        std::vector<double> z(2 * n), zout(2 * n);
        for (uint32_t i = 0; i < n; ++i) {
            z[i] = signal[i];
            z[n + i] = -2 * signal[i];
        }
        ASSERT_EQ(savitzkyGolay(n, z.data(), zout.data(), r, c.derivative, &order, &points, &noise,
                                ModeKeepWindow),
                  0u);
        // g = r^d / d!. For r = 2.5 and d = 2 that is 6.25 / 2 = 3.125, and the tolerance grows
        // with 1 + g.
        const double g = std::pow(r, c.derivative) / factorial(c.derivative);
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(zout[i], c.filtered[i] * g, 1e-9 * (1 + g)) << name << " " << i;
            ASSERT_NEAR(zout[n + i], -2 * c.filtered[i] * g, 2e-9 * (1 + g)) << name << " " << i;
        }
        // Real half only.
        std::fill(zout.begin(), zout.end(), 0.0);
        ASSERT_EQ(savitzkyGolay(n, z.data(), zout.data(), r, c.derivative, &order, &points, &noise,
                                ModeKeepWindow | ModeRealOnly),
                  0u);
        EXPECT_EQ(zout[n + 3], 0.0);
    }
}

TEST(Smoothing, EvenKeptWindowWritesEachPointsOwnFit)
{
    // The FIR centres a window of p points on its point (p - 1) / 2. A
    // polynomial of the filter's order is fitted exactly, so every point
    // whose window lies inside the data must come out as the polynomial's
    // value or derivative at that same point, not at the next one.
    struct Case {
        uint32_t points, order, derivative;
    } cases[] = {
        {2, 1, 0}, {2, 1, 1}, {4, 1, 0}, {4, 3, 1}, {4, 2, 2}, {6, 3, 0}, {6, 5, 3}, {8, 4, 2}, {10, 3, 1}, {5, 3, 1},
    };
    const uint32_t n = 40;
    const double a[] = {0.7, -1.3, 0.4, 0.25, -0.05, 0.01};
    // Point i maps to t = (i - 20) / 10, so one index step is 0.1 in t, and the chain rule gives
    // the 1 / 10^d factor used below.
    auto t = [](double i) { return (i - 20.0) / 10.0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, order " << c.order << ", derivative "
                                        << c.derivative);
        std::vector<double> x(n), y(n);
        for (uint32_t i = 0; i < n; ++i) {
            double v = 0;
            // Horner evaluation of a[0] + a[1] t + ... up to the case's order, so a filter of that
            // order fits the data exactly.
            for (uint32_t k = c.order + 1; k-- > 0;)
                v = v * t(i) + a[k];
            x[i] = v;
        }
        uint32_t order = c.order, points = c.points;
        double noise = 0;
        ASSERT_EQ(savitzkyGolayReal(n, x.data(), y.data(), 1.0, c.derivative, &order, &points, &noise,
                                    ModeKeepWindow | ModeUnscaledDerivative),
                  0u);
        // For p = 4, before is 1 and after is 2; for p = 5 both are 2. The loop visits only points
        // whose whole window lies inside the data.
        const uint32_t before = (c.points - 1) / 2, after = c.points - 1 - before;
        for (uint32_t i = before; i + after < n; ++i) {
            // d-th derivative with respect to the point index at i
            double want = 0;
            for (uint32_t k = c.derivative; k <= c.order; ++k) {
                // Each term of the d-th derivative is a[k] times k (k-1) ... (k-d+1) t^(k-d),
                // divided by 10^d. The inner loop multiplies in the falling factorial.
                double term = a[k] * std::pow(t(i), double(k - c.derivative)) / std::pow(10.0, c.derivative);
                for (uint32_t m = 0; m < c.derivative; ++m)
                    term *= double(k - m);
                want += term;
            }
            ASSERT_NEAR(y[i], want, 1e-9) << "point " << i;
        }
    }
}

TEST(Smoothing, AutomaticWindow)
{
    struct Case {
        double r;
        uint32_t derivative, order, points;
    } cases[] = {
        {3.0, 0, 3, 7}, {3.0, 2, 5, 9}, {0.1, 0, 3, 5}, {0.5, 0, 3, 5}, {4.2, 1, 4, 9}, {-3.0, 0, 3, 5},
    };
    std::vector<double> x(64, 1.0), y(64);
    for (const Case& c : cases) {
        // Zero order and points with mode 0 let the routine choose both from the ratio r and
        // report them back. The negative ratio is expected to give the same 3 and 5 as 0.1 and
        // 0.5.
        uint32_t order = 0, points = 0;
        double noise = 0;
        ASSERT_EQ(savitzkyGolayReal(64, x.data(), y.data(), c.r, c.derivative, &order, &points, &noise, 0), 0u);
        EXPECT_EQ(order, c.order) << c.r;
        EXPECT_EQ(points, c.points) << c.r;
    }
    uint32_t order = 0;
    EXPECT_EQ(smoothingWindow(0, 3.0, &order), 7u);
    EXPECT_EQ(order, 3u);
    // Even an extreme ratio must still give an odd window count rather than one that has wrapped.
    EXPECT_EQ(smoothingWindow(0, 1e300, &order) & 1u, 1u);  // no overflow
}

TEST(Smoothing, KeptWindowAndCubicReproduction)
{
    double noise = 0;
    double* c = savitzkyGolayCoefficients(0, 5, 3, 0.0, &noise);
    ASSERT_NE(c, nullptr);
    double sum = 0;
    // The smoothing coefficients sum to 1, so a constant signal passes through unchanged.
    for (int j = 0; j < 5; ++j)
        sum += c[j];
    EXPECT_NEAR(sum, 1.0, 1e-14);
    std::free(c);

    const uint32_t n = 32;
    std::vector<double> cubic(n), out(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double x = i * 0.1;
        cubic[i] = 2 - x + 0.5 * x * x - 0.3 * x * x * x;
    }
    uint32_t order = 3, points = 5;
    ASSERT_EQ(savitzkyGolayReal(n, cubic.data(), out.data(), 1, 0, &order, &points, &noise, ModeKeepWindow), 0u);
    // An order-3 fit over 5 points reproduces a cubic exactly at every interior point, from 2 to n
    // - 3.
    for (uint32_t i = 2; i + 2 < n; ++i)
        EXPECT_NEAR(out[i], cubic[i], 1e-12) << i;

    order = 2;
    points = 5;
    // With ModeKeepWindow the ratio 7 does not change the given order 2 and window of 5 points.
    ASSERT_EQ(savitzkyGolayReal(n, cubic.data(), out.data(), 7, 0, &order, &points, &noise, ModeKeepWindow), 0u);
    EXPECT_EQ(order, 2u);
    EXPECT_EQ(points, 5u);

    // First derivative of a line: per point unscaled, times r otherwise.
    std::vector<double> line(2 * n, 0.0), d(2 * n);
    for (uint32_t i = 0; i < n; ++i)
        line[i] = 3.0 * i;
    order = 2;
    points = 5;
    ASSERT_EQ(savitzkyGolay(n, line.data(), d.data(), 4, 1, &order, &points, &noise,
                            ModeKeepWindow | ModeUnscaledDerivative),
              0u);
    EXPECT_NEAR(d[10], 3.0, 1e-12);
    ASSERT_EQ(savitzkyGolay(n, line.data(), d.data(), 4, 1, &order, &points, &noise, ModeKeepWindow), 0u);
    // The scaled output is the per-point slope 3 times r = 4, which is 12.
    EXPECT_NEAR(d[10], 12.0, 1e-12);
}

TEST(Smoothing, IllegalWindowsAndRatios)
{
    std::vector<double> x(64, 1.0), y(64, 0.0);
    struct Case {
        const char* name;
        double r;
        uint32_t derivative, order, points, mode;
        ResultCode result;
    } cases[] = {
        {"derivative above order", 1, 4, 3, 7, ModeKeepWindow, 25},
        {"window not above order", 1, 0, 5, 5, ModeKeepWindow, 12},
        {"empty window", 1, 0, 0, 0, ModeKeepWindow, 12},
        {"window far wider than data", 1, 0, 3, 201, ModeKeepWindow, 12},
        {"order beyond the limit", 1, 0, 40, 101, ModeKeepWindow, 12},
        {"infinite ratio", INFINITY, 0, 0, 0, 0, 12},
        {"ratio not a number", NAN, 0, 0, 0, 0, 12},
    };
    // Each case goes through both the real and the complex routine, and both must return the same
    // code. A derivative above the order gives one code, and every other illegal window or
    // non-finite ratio in the table gives another.
    for (const Case& c : cases) {
        uint32_t order = c.order, points = c.points;
        double noise = 0;
        EXPECT_EQ(savitzkyGolayReal(64, x.data(), y.data(), c.r, c.derivative, &order, &points, &noise, c.mode),
                  c.result)
            << c.name;
        std::vector<double> z(128, 1.0), zo(128);
        EXPECT_EQ(savitzkyGolay(64, z.data(), zo.data(), c.r, c.derivative, &order, &points, &noise, c.mode),
                  c.result)
            << c.name;
    }
    // The coefficient routine returns null for the same derivative-above-order and
    // window-not-above-order cases.
    EXPECT_EQ(savitzkyGolayCoefficients(4, 7, 3, 0, nullptr), nullptr);
    EXPECT_EQ(savitzkyGolayCoefficients(0, 3, 3, 0, nullptr), nullptr);
}

TEST(Smoothing, ResolutionBoosterFormula)
{
    const uint32_t n = 64;
    std::vector<double> z(2 * n, 0.0);
    for (uint32_t i = 0; i < n; ++i)
        z[i] = 10.0 / (1 + std::pow((i - 30.0) / 3, 2)) + 0.01 * i;
    const double r = 2.0;
    uint32_t order = 0, points = 0;
    double noise = 0;
    std::vector<double> d2(2 * n), boosted(2 * n);
    ASSERT_EQ(savitzkyGolay(n, z.data(), d2.data(), r, 2, &order, &points, &noise,
                            ModeUnscaledDerivative | ModeRealOnly),
              0u);
    uint32_t bo = 0, bp = 0;
    double bn = 0;
    // The booster must choose the same window as the derivative call above. It scales the output
    // by -(r^2 / 2), here -2, and the noise by r^2 / 2, here 2.
    ASSERT_EQ(resolutionBooster(n, z.data(), boosted.data(), r, 1.0, 0.0, 2, &bo, &bp, &bn, 0), 0u);
    EXPECT_EQ(bo, order);
    EXPECT_EQ(bp, points);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_NEAR(boosted[i], -(r * r / 2) * d2[i], 1e-12) << i;
    EXPECT_NEAR(bn, noise * r * r / 2, 1e-12);

    // With a floor factor no value lies below 2 f noiseFactor sigma.
    const double sigma = 0.5, f = 3.0;
    ASSERT_EQ(resolutionBooster(n, z.data(), boosted.data(), r, sigma, f, 2, &bo, &bp, &bn, 0), 0u);
    // floor = 2 f bn sigma. Values the formula would put below it are raised to it, at least one
    // of them must be, and every value above it must still match the formula.
    const double floor = 2 * f * bn * sigma;
    bool clipped = false;
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_GE(boosted[i], floor - 1e-15);
        clipped |= boosted[i] == floor;
        if (boosted[i] > floor) {
            EXPECT_NEAR(boosted[i], -(r * r / 2) * d2[i], 1e-12);
        }
    }
    EXPECT_TRUE(clipped);
    // A derivative of 1 is rejected with the same code as the illegal windows above.
    EXPECT_EQ(resolutionBooster(n, z.data(), boosted.data(), r, sigma, f, 1, &bo, &bp, &bn, 0), 12u);
}

TEST_F(SmoothingTest, Command131)
{
    const uint32_t n = 1024;
    std::vector<float> data(n);
    for (uint32_t i = 0; i < n; ++i)
        data[i] = float(100.0 / (1 + std::pow((i - 500.3) / 3, 2)));
    setData(data, n, KindReal);
    // A fresh instance has width divisor 0: the ratio is infinite.
    EXPECT_EQ(dpi->instanceCommand(131), 12u);
    setDouble(0, 1.0);
    ASSERT_EQ(dpi->instanceCommand(131), 0u);
    const double width = work(WkLineWidth).value;
    EXPECT_NEAR(width, 6.0, 0.5);
    uint32_t order = 0;
    // The stored order and points must equal what the window rule gives for the measured width.
    const uint32_t points = smoothingWindow(0, width, &order);
    EXPECT_EQ(work(WkOrder).words.second, order);
    EXPECT_EQ(work(WkPoints2).words.second, points);
    EXPECT_GT(work(WkNoiseFactor).value, 0.0);
    ASSERT_NE(dpi->realOutput, nullptr);
    std::vector<double> in(data.begin(), data.end()), expected(n);
    uint32_t o = order, p = points;
    double nf = 0;
    // Filtering the same data in double precision must match the instance's float output to within
    // 1e-4, and the stored noise factor must match exactly.
    ASSERT_EQ(savitzkyGolayReal(n, in.data(), expected.data(), width, 0, &o, &p, &nf, ModeKeepWindow), 0u);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_NEAR(dpi->realOutput[i], expected[i], 1e-4) << i;
    EXPECT_DOUBLE_EQ(work(WkNoiseFactor).value, nf);
    EXPECT_EQ(dpi->outputDoubles(), nullptr);

    // Kept window with a derivative above the order.
    dpi->mode = ModeKeepWindow;
    // Int slots 0, 1 and 2 give derivative 3, order 2 and 7 points here. The derivative above the
    // order returns the same code as in IllegalWindowsAndRatios.
    setInt(0, 3);
    setInt(1, 2);
    setInt(2, 7);
    EXPECT_EQ(dpi->instanceCommand(131), 25u);
    EXPECT_EQ(dpi->outputDoubles(), nullptr);
    setInt(0, 1);
    // Derivative 1 is accepted, and the kept order and points are stored unchanged.
    ASSERT_EQ(dpi->instanceCommand(131), 0u);
    EXPECT_EQ(work(WkOrder).words.second, 2u);
    EXPECT_EQ(work(WkPoints2).words.second, 7u);
}

TEST_F(SmoothingTest, Command132)
{
    const uint32_t n = 1024;
    std::vector<float> data(n);
    for (uint32_t i = 0; i < n; ++i)
        data[i] = float(100.0 / (1 + std::pow((i - 500.3) / 3, 2)) + 60.0 / (1 + std::pow((i - 508.0) / 3, 2)));
    setData(data, n, KindReal, DomainTime);
    setDouble(0, 1.0);
    setInt(0, 2);
    // Time-domain data are refused with their own code. After the domain is switched, derivative 1
    // is refused like resolutionBooster with derivative 1, and derivative 2 runs.
    EXPECT_EQ(dpi->instanceCommand(132), 20u);
    dpi->parameters->slot[InDomain].words.second = DomainFrequency;
    setInt(0, 1);
    EXPECT_EQ(dpi->instanceCommand(132), 12u);
    setInt(0, 2);
    ASSERT_EQ(dpi->instanceCommand(132), 0u);
    ASSERT_NE(dpi->realOutput, nullptr);
    // Sharper than the data: the dip between the lines deepens.
    const double dipData = data[504] / data[500];
    const double dipBoosted = dpi->realOutput[504] / dpi->realOutput[500];
    EXPECT_LT(dipBoosted, dipData);
    EXPECT_TRUE(dpi->cache & CacheNoise);
}

TEST_F(SmoothingTest, RealHalfOnlyKeepsTheImaginaryPartOfComplexData)
{
    // Mode 0x4 filters the real half; the written-back spectrum must still
    // carry the imaginary part it came with, in place and in realOutput.
    const uint32_t n = 1024;
    // The instance takes interleaved real and imaginary floats, unlike the split halves the direct
    // routines take.
    std::vector<float> original(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
        const double t = (i - 500.3) / 3;
        original[2 * i] = float(100.0 / (1 + t * t));
        original[2 * i + 1] = float(100.0 * t / (1 + t * t));
    }
    struct Case {
        uint32_t command, mode;
    } cases[] = {
        {131, ModeRealOnly}, {131, ModeRealOnly | ModeInPlace}, {132, ModeRealOnly}, {132, ModeRealOnly | ModeInPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << ", mode " << c.mode);
        std::vector<float> data = original;
        setData(data, n, KindComplex);
        dpi->instanceCommand(33);
        dpi->mode = c.mode;
        // Derivative 2 is given for the booster command and 0 for the smoothing command.
        setInt(0, c.command == 132 ? 2 : 0);
        setDouble(0, 1.0);
        setDouble(1, 0.0);
        ASSERT_EQ(dpi->instanceCommand(c.command), 0u);
        // With ModeInPlace the result is written back into the caller's buffer; otherwise it goes
        // to realOutput.
        const float* out = (c.mode & ModeInPlace) ? data.data() : dpi->realOutput;
        ASSERT_NE(out, nullptr);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(out[2 * i + 1], original[2 * i + 1]) << "point " << i;
        // the real half was processed
        EXPECT_NE(out[2 * 505], original[2 * 505]);
    }
}
