#include "tkspeakdetect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "peakcentroid.h"

// A test build counts the steps of the apex search to check that it stays
// linear in the points; the library itself counts nothing.
#ifdef TKS_PEAK_WORK_COUNTER
extern size_t TKS_PEAK_WORK_COUNTER;
#define TKS_COUNT_PEAK_WORK(steps) (TKS_PEAK_WORK_COUNTER += (steps))
#else
#define TKS_COUNT_PEAK_WORK(steps) ((void)0)
#endif

namespace {

// The median of the values (which it reorders); 0 for none.
double median(std::vector<double>& values)
{
    if (values.empty())
        return 0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    double m = values[mid];
    if (values.size() % 2 == 0) {
        const double below = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
        m = below + (m - below) / 2;
    }
    return m;
}

// Scale of the median absolute deviation that estimates the standard
// deviation of normally distributed values.
const double kMadToSigma = 1.4826;

// Median and robust standard deviation (scaled median absolute deviation).
void robustSpread(std::vector<double> values, double& centre, double& sigma)
{
    centre = median(values);
    for (double& v : values)
        v = std::fabs(v - centre);
    sigma = kMadToSigma * median(values);
}

bool allFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Where the straight line through (x0, y0) and (x1, y1) reaches y.
double crossing(double x0, double y0, double x1, double y1, double y)
{
    return y1 == y0 ? x0 : x0 + (y - y0) * (x1 - x0) / (y1 - y0);
}

}  // namespace

// --- Finding peaks above the noise ---------------------------------------
//
// Shared by the chromatogram detector and the automatic mode of the MS
// detector, over any ascending x axis. The rules are stated once, in the
// README (outside/tindrel/README.md, "Peak detection", rules 1 to 9); the
// functions below name the rule they carry out.

namespace {

const double kRelativeNoiseFloor = 1e-5;
const double kBaselinePercentile = 0.10;
// The baseline's window: an eighth of the series, at least 64 values.
const size_t kBaselineWindows = 8;
const size_t kMinBaselineWindow = 64;
// White noise makes the lag-one correlation of its differences -1/2; 2.8
// standard errors (sqrt(1/2 / (n - 1)) each, and a little for the skew of
// short series) above that it happens less than once in a thousand series.
const double kSmoothCorrelation = 2.8;
const size_t kMinSmoothPoints = 5;
// Residual spread of a five-point quadratic smoothing over white noise:
// sqrt(1 - 17/35) sigma.
const double kSmoothingResidual = 0.71713716560063612;
const size_t kMinBins = 16;
// A bin's points may stray from its line by what noise reaches among n
// points, sqrt(2 ln n) sigma, and one sigma more.
const double kBinAllowance = 1;
// Rule 1 for chromatograms: windows of 32 points, at least four of them,
// widened until they span four correlation times; their lower quartile
// (z of the normal distribution at 25 %).
const size_t kQuietWindow = 32;
const size_t kMinQuietWindows = 4;
const size_t kMinQuietBins = 8;
const double kQuietQuantile = 0.25;
const double kQuietQuantileZ = -0.67448975019608171;
const double kCorrelationTimes = 4;
// A sigma within this share of the values' magnitude is their rounding.
const double kRounding = 1e-12;
const double kLargeValues = 1e150;
// The lowest value that caps a chromatogram's baseline (rule 3) is sought
// within an eighth of a baseline window on either side.
const size_t kEnvelopeReach = 8;
const double kSmoothThreshold = 5;
const double kFewPointsThreshold = 7;
const double kManyPointsThreshold = 5.5;
const size_t kManyPoints = 200;

struct Span {
    size_t start, apex, stop;
    bool valleyStart, valleyEnd;
};

// What a series is: its rules for the noise and the baseline.
enum class Series { ProfileSpectrum, Chromatogram };

double differenceSigma(const std::vector<double>& y)
{
    std::vector<double> differences(y.size() - 1);
    for (size_t i = 0; i + 1 < y.size(); ++i)
        differences[i] = y[i + 1] - y[i];
    double centre = 0, sigma = 0;
    robustSpread(std::move(differences), centre, sigma);
    return sigma / std::sqrt(2.0);
}

// Whether the differences follow each other beyond what noise does (rule 1).
bool smoothSeries(const std::vector<double>& y)
{
    const size_t n = y.size();
    if (n < kMinSmoothPoints)
        return false;
    double lagged = 0, squares = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double d = y[i + 1] - y[i];
        squares += d * d;
        if (i + 2 < n)
            lagged += d * (y[i + 2] - y[i + 1]);
    }
    if (!(squares > 0) || !std::isfinite(squares) || !std::isfinite(lagged))
        return false;
    return lagged / squares > -0.5 + kSmoothCorrelation / std::sqrt(double(n - 1));
}

// Sigma from what a five-point quadratic (Savitzky-Golay) smoothing leaves.
double smoothingSigma(const std::vector<double>& y)
{
    std::vector<double> residuals;
    residuals.reserve(y.size());
    for (size_t i = 2; i + 2 < y.size(); ++i)
        residuals.push_back(y[i] - (-3 * y[i - 2] + 12 * y[i - 1] + 17 * y[i] + 12 * y[i + 1] - 3 * y[i + 2]) / 35);
    double centre = 0, sigma = 0;
    robustSpread(std::move(residuals), centre, sigma);
    return sigma / kSmoothingResidual;
}

// Bin b of m bins of width w over n points: [b w, (b + 1) w), the last one
// to the end.
size_t binEnd(size_t bin, size_t bins, size_t width, size_t n)
{
    return bin + 1 == bins ? n : (bin + 1) * width;
}

// The residuals of the points [lo, hi) about their least-squares line: the
// largest in magnitude and their sum of squares.
struct LineResiduals {
    double worst = 0, squares = 0;
};

LineResiduals lineResiduals(const std::vector<double>& y, size_t lo, size_t hi)
{
    const double count = double(hi - lo);
    const double xMean = (count - 1) / 2;
    double yMean = 0;
    for (size_t i = lo; i < hi; ++i)
        yMean += y[i];
    yMean /= count;
    double sxy = 0, sxx = 0;
    for (size_t i = lo; i < hi; ++i) {
        const double x = double(i - lo) - xMean;
        sxy += x * (y[i] - yMean);
        sxx += x * x;
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    LineResiduals r;
    for (size_t i = lo; i < hi; ++i) {
        const double d = y[i] - (yMean + slope * (double(i - lo) - xMean));
        r.worst = std::max(r.worst, std::fabs(d));
        r.squares += d * d;
    }
    return r;
}

// Noise sigma of the quietest stretches (rule 1): the spreads of windows of
// `window` points about their lines, their lower quartile over what it is
// for white noise (chi with window - 2 degrees of freedom, Wilson and
// Hilferty's cube); 0 when fewer than kMinQuietWindows windows fit. Peaks,
// bends and steps raise the spread of their windows only.
double quietSigma(const std::vector<double>& y, size_t window)
{
    const size_t windows = y.size() / window;
    if (windows < kMinQuietWindows || window < 4)
        return 0;
    std::vector<double> spreads(windows);
    for (size_t w = 0; w < windows; ++w) {
        spreads[w] = std::sqrt(lineResiduals(y, w * window, (w + 1) * window).squares / double(window - 2));
        // Values near the doubles' limit overflow the squares: no quiet stretch.
        if (!(spreads[w] <= std::numeric_limits<double>::max()))
            spreads[w] = std::numeric_limits<double>::infinity();
    }
    const size_t rank = static_cast<size_t>(kQuietQuantile * double(windows - 1));
    std::nth_element(spreads.begin(), spreads.begin() + static_cast<std::ptrdiff_t>(rank), spreads.end());
    const double k = double(window - 2);
    const double cube = 1 - 2 / (9 * k) + kQuietQuantileZ * std::sqrt(2 / (9 * k));
    return spreads[rank] / std::sqrt(cube * cube * cube);
}

// The noise of a chromatogram (rule 1): the point-to-point sigma, or the
// quiet stretches' where that is larger. Noise the instrument filtered
// follows itself from point to point: its differences, and what a
// smoothing leaves, read a fraction of it, and what a line through a few
// correlation times leaves reads it nearly whole. The windows widen while
// they span fewer than kCorrelationTimes of the noise's correlation time
// `tau` (from the two sigmas: 2 (quiet / difference)^2 - 1 points, 1 for
// white noise), which the bins' noise needs as well.
double chromatogramSigma(const std::vector<double>& y, double pointSigma, double& tau)
{
    tau = 1;
    const double differences = differenceSigma(y);
    double quiet = quietSigma(y, kQuietWindow);
    if (differences > 0 && quiet > differences) {
        tau = 2 * (quiet / differences) * (quiet / differences) - 1;
        for (size_t window = kQuietWindow;
             double(window) < kCorrelationTimes * tau && 2 * window * kMinQuietWindows <= y.size();) {
            window *= 2;
            quiet = std::max(quiet, quietSigma(y, window));
            tau = 2 * (quiet / differences) * (quiet / differences) - 1;
        }
    }
    return std::max(pointSigma, quiet);
}

// Rule 2: the widest bin (a power of two, at least kMinBins bins) whose points all
// stay within the allowance of their bin's line; 1 when even pairs do not.
size_t binWidth(const std::vector<double>& y, double sigma)
{
    const size_t n = y.size();
    const double allowance = sigma * (std::sqrt(2 * std::log(double(n))) + kBinAllowance);
    size_t width = 1;
    while (n / (2 * width) >= kMinBins) {
        const size_t next = 2 * width;
        const size_t bins = n / next;
        bool quiet = true;
        for (size_t b = 0; b < bins && quiet; ++b)
            quiet = lineResiduals(y, b * next, binEnd(b, bins, next, n)).worst <= allowance;
        if (!quiet)
            break;
        width = next;
    }
    return width;
}

// The 10th percentile of y[from, to).
double lowPercentile(const std::vector<double>& y, size_t from, size_t to)
{
    std::vector<double> sorted(y.begin() + static_cast<std::ptrdiff_t>(from),
                               y.begin() + static_cast<std::ptrdiff_t>(to));
    const size_t rank = static_cast<size_t>(kBaselinePercentile * double(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    return sorted[rank];
}

// The baseline window of rule 3 for a series of n values.
size_t defaultBaselineWindow(size_t n)
{
    return std::max(n / kBaselineWindows, kMinBaselineWindow);
}

// The baseline level of every point (rule 3): the low percentile of
// half-overlapping windows of `window` values (at least kMinBaselineWindow),
// interpolated between their middles and level beyond the first and last;
// one level for a series of one window. Each value is sorted in two
// windows: twice the series' cost.
std::vector<double> windowLevels(const std::vector<double>& y, size_t window,
                                 double (*statistic)(const std::vector<double>&, size_t, size_t) = lowPercentile)
{
    const size_t n = y.size();
    window = std::max(window, kMinBaselineWindow);
    if (window >= n)
        return std::vector<double>(n, statistic(y, 0, n));
    const size_t step = window / 2;
    std::vector<double> middles, levels;
    for (size_t from = 0;; from += step) {
        const size_t to = std::min(from + window, n);
        middles.push_back(0.5 * double(from + to - 1));
        levels.push_back(statistic(y, from, to));
        if (to == n)
            break;
    }
    std::vector<double> b(n);
    size_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = double(i);
        while (w + 1 < middles.size() && middles[w + 1] <= x)
            ++w;
        if (x <= middles.front())
            b[i] = levels.front();
        else if (w + 1 >= middles.size())
            b[i] = levels.back();
        else
            b[i] = levels[w] + (levels[w + 1] - levels[w]) * (x - middles[w]) / (middles[w + 1] - middles[w]);
    }
    return b;
}

// The baseline levels of rule 3; detrended, the levels are taken again of
// what is left above them and added: on a slope a window's 10th percentile
// lies below the baseline at its middle by two fifths of the fall across
// the window (90 counts for a window of 2.5 m/z on MALDI's baseline at m/z
// 510), which the second pass, over a series made level, puts back.
std::vector<double> baselineLevels(const std::vector<double>& y, size_t window, bool detrend = false)
{
    std::vector<double> b = windowLevels(y, window);
    if (!detrend)
        return b;
    std::vector<double> left(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        left[i] = y[i] - b[i];
    const std::vector<double> correction = windowLevels(left, window);
    for (size_t i = 0; i < y.size(); ++i)
        b[i] += correction[i];
    return b;
}

// For each point of y[s, e]: the lowest value from it towards the nearest
// higher point on one side (leftwards, or rightwards when `rightwards`),
// that point left out, or to the region's boundary. A stack of the points
// not yet passed by a higher one keeps it linear: walking from each local
// maximum to its higher neighbour made a long run of rising maxima (a
// ramp under a ripple) quadratic.
std::vector<double> lowestBeforeHigher(const std::vector<double>& y, size_t s, size_t e, bool rightwards)
{
    const size_t count = e - s + 1;
    std::vector<double> lowest(count);
    struct Entry {
        double value, lowest;
    };
    std::vector<Entry> stack;
    for (size_t step = 0; step < count; ++step) {
        const size_t k = rightwards ? count - 1 - step : step;
        const double v = y[s + k];
        double low = v;
        while (!stack.empty() && stack.back().value <= v) {
            low = std::min(low, stack.back().lowest);
            stack.pop_back();
        }
        lowest[k] = low;
        stack.push_back({v, low});
        TKS_COUNT_PEAK_WORK(1);
    }
    return lowest;
}

// The lowest value of y within h points of each point (a monotone deque:
// linear in the points).
std::vector<double> runningMinimum(const std::vector<double>& y, size_t h)
{
    const size_t n = y.size();
    std::vector<double> low(n);
    std::vector<size_t> queue(n);
    size_t head = 0, tail = 0, next = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t last = std::min(n - 1, i + h);
        for (; next <= last; ++next) {
            while (tail > head && y[queue[tail - 1]] >= y[next])
                --tail;
            queue[tail++] = next;
        }
        while (queue[head] + h < i)
            ++head;
        low[i] = y[queue[head]];
    }
    return low;
}

// The peaks of a series whose noise level is known (rules 3 to 6), over a
// baseline of windows of `window` values, detrended or not. Under the
// chromatogram's rules the baseline at a point lies at most the noise level
// above the lowest value within an eighth of a window (rule 3): a window
// crowded with tall peaks, whose low percentile lies on their flanks, keeps
// the smaller peaks between them.
std::vector<Span> spansAbove(const std::vector<double>& y, double noise, size_t window, bool detrend,
                             Series series)
{
    std::vector<Span> spans;
    const size_t n = y.size();
    std::vector<double> level = baselineLevels(y, window, detrend);
    if (series == Series::Chromatogram) {
        const size_t reach = std::max(window, kMinBaselineWindow) / kEnvelopeReach;
        const std::vector<double> lowest = runningMinimum(y, reach);
        for (size_t i = 0; i < n; ++i)
            level[i] = std::min(level[i], lowest[i] + noise);
    }
    for (double& l : level)
        l += noise;

    size_t i = 0;
    while (i < n) {
        if (!(y[i] > level[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end + 1 < n && y[end + 1] > level[end + 1])
            ++end;
        const size_t s = i > 0 ? i - 1 : 0;  // region boundaries
        const size_t e = end + 1 < n ? end + 1 : end;
        i = end + 1;

        const std::vector<double> leftMin = lowestBeforeHigher(y, s, e, false);
        const std::vector<double> rightMin = lowestBeforeHigher(y, s, e, true);
        std::vector<size_t> apexes;
        for (size_t k = s; k <= e; ++k) {
            const bool rising = k == s ? k == 0 : y[k - 1] < y[k];
            size_t plateau = k;
            while (plateau < e && y[plateau + 1] == y[k])
                ++plateau;
            const bool falling = plateau == e ? plateau == n - 1 : y[plateau + 1] < y[k];
            if (rising && falling && y[k] - std::max(leftMin[k - s], rightMin[k - s]) >= noise)
                apexes.push_back(k);
            k = plateau;
        }

        auto lowestBetween = [&](size_t a, size_t b) {
            return static_cast<size_t>(std::min_element(y.begin() + static_cast<std::ptrdiff_t>(a),
                                                        y.begin() + static_cast<std::ptrdiff_t>(b)) -
                                       y.begin());
        };
        for (size_t a = 0; a < apexes.size(); ++a) {
            Span span{s, apexes[a], e, false, false};
            if (a > 0) {
                span.start = lowestBetween(apexes[a - 1], apexes[a]);
                span.valleyStart = true;
            }
            if (a + 1 < apexes.size()) {
                span.stop = lowestBetween(apexes[a], apexes[a + 1]);
                span.valleyEnd = true;
            }
            spans.push_back(span);
        }
    }
    return spans;
}

// The peaks of the series; `pointNoise` (when given) receives the noise
// level of its points (rule 3 for the points themselves). The baseline's
// windows hold `window` points (0: rule 3's eighth of the series), its
// levels detrended or not. A chromatogram's noise is taken as rule 1 says
// for filtered noise, a profile spectrum's from its differences alone.
std::vector<Span> findPeaks(const std::vector<double>& y, Series series, double* pointNoise = nullptr,
                            size_t window = 0, bool detrend = false)
{
    const size_t n = y.size();
    if (n < 3)
        return {};
    const double low = *std::min_element(y.begin(), y.end());
    const double high = *std::max_element(y.begin(), y.end());
    if (!(high > low))
        return {};
    // Values near the doubles' limit overflow the quiet windows' squares and
    // the bins' sums: the series is searched scaled by a power of two, which
    // keeps every ratio, and its noise level scaled back.
    const double magnitude = std::max(std::fabs(low), std::fabs(high));
    if (series == Series::Chromatogram && magnitude > kLargeValues) {
        const int exponent = std::ilogb(magnitude);
        std::vector<double> scaled(n);
        for (size_t i = 0; i < n; ++i)
            scaled[i] = std::ldexp(y[i], -exponent);
        std::vector<Span> spans = findPeaks(scaled, series, pointNoise, window, detrend);
        if (pointNoise)
            *pointNoise = std::ldexp(*pointNoise, exponent);
        return spans;
    }

    double sigma = differenceSigma(y);
    const bool smooth = smoothSeries(y);
    if (smooth)
        sigma = std::min(sigma, smoothingSigma(y));
    double tau = 1;
    double floor = kRelativeNoiseFloor * (high - low);
    if (series == Series::Chromatogram) {
        sigma = chromatogramSigma(y, sigma, tau);
        // The floor stands in for a noise that does not show (exact values);
        // where it shows, a tall peak does not raise the level of the rest.
        if (sigma > kRounding * magnitude)
            floor = 0;
    }
    const size_t width = binWidth(y, sigma);
    const double factor = smooth && width == 1 ? kSmoothThreshold
                          : n < kManyPoints     ? kFewPointsThreshold
                                                : kManyPointsThreshold;
    if (pointNoise)
        *pointNoise = std::max(factor * sigma, floor);
    if (window == 0)
        window = defaultBaselineWindow(n);
    if (width == 1)
        return spansAbove(y, std::max(factor * sigma, floor), window, detrend, series);

    // Peaks of the bins' means, placed back on the points.
    const size_t bins = n / width;
    std::vector<double> means(bins);
    for (size_t b = 0; b < bins; ++b) {
        const size_t lo = b * width, hi = binEnd(b, bins, width, n);
        means[b] = std::accumulate(y.begin() + static_cast<std::ptrdiff_t>(lo),
                                   y.begin() + static_cast<std::ptrdiff_t>(hi), 0.0) /
                   double(hi - lo);
    }
    // The bins' noise: sigma / sqrt(width) for white noise; filtered noise
    // averages down only over its correlation time, and its bins' own quiet
    // stretches tell what is left (never more than sigma).
    double binSigma = sigma / std::sqrt(double(width));
    if (series == Series::Chromatogram) {
        binSigma = std::max(binSigma, sigma * std::sqrt(std::min(double(width), tau) / double(width)));
        binSigma =
            std::max(binSigma, std::min(sigma, quietSigma(means, std::max(kMinQuietBins, kQuietWindow / width))));
    }
    const size_t binWindow = window == defaultBaselineWindow(n) ? defaultBaselineWindow(bins) : window / width;
    std::vector<Span> spans =
        spansAbove(means, std::max(factor * binSigma, floor), binWindow, detrend, series);
    auto extreme = [&](size_t firstBin, size_t lastBin, bool highest) {
        const auto from = y.begin() + static_cast<std::ptrdiff_t>(firstBin * width);
        const auto to = y.begin() + static_cast<std::ptrdiff_t>(binEnd(lastBin, bins, width, n));
        return static_cast<size_t>((highest ? std::max_element(from, to) : std::min_element(from, to)) - y.begin());
    };
    for (Span& span : spans) {
        span.apex = extreme(std::max(span.apex - 1, span.start + 1), std::min(span.apex + 1, span.stop - 1), true);
        span.start = extreme(span.start, span.start, false);
        span.stop = extreme(span.stop, span.stop, false);
    }
    return spans;
}

// Full width at half height between two interpolated crossings: the last
// point at or above half height on each side and the next one below.
double halfWidth(const std::vector<double>& x, const std::vector<double>& y, size_t first, size_t last, double half)
{
    double left = x[first], right = x[last];
    if (first > 0 && y[first - 1] < half)
        left = crossing(x[first - 1], y[first - 1], x[first], y[first], half);
    if (last + 1 < x.size() && y[last + 1] < half)
        right = crossing(x[last], y[last], x[last + 1], y[last + 1], half);
    return right - left;
}

// The local noise's windows span this many baseline windows and at least
// 1,024 points, so that a sigma from integer counts (in steps of 1.05)
// holds still between them and a sigma from few differences does not come
// out low enough to let noise through.
const size_t kNoiseWindows = 4;
const size_t kMinNoiseWindow = 1024;
// The local noise lowers the noise level by at most this factor: a stretch
// of zeros has a sigma of 0, and none of its points is a peak for that.
const double kQuietestNoise = 8;

// Noise sigma of y[from, to) (rule 1 without the smoothing).
double windowSigma(const std::vector<double>& y, size_t from, size_t to)
{
    if (to - from < 3)
        return 0;
    return differenceSigma(std::vector<double>(y.begin() + static_cast<std::ptrdiff_t>(from),
                                               y.begin() + static_cast<std::ptrdiff_t>(to)));
}

// The local noise sigma of a profile spectrum (rule 1 without the
// smoothing) in half-overlapping windows of `window` points, interpolated
// between the windows' middles. All of a window's differences count: the
// median passes over its peaks' slopes, while leaving the peaks found with
// one noise level out would leave out the noisiest stretches.
std::vector<double> localNoise(const std::vector<double>& y, size_t window)
{
    return windowLevels(y, window, windowSigma);
}

// The profile values above their local baseline level (rule 3) of windows of
// `window` points.
std::vector<double> aboveBaseline(const std::vector<double>& y, size_t window)
{
    std::vector<double> above = baselineLevels(y, window, true);
    for (size_t k = 0; k < y.size(); ++k)
        above[k] = y[k] - above[k];
    return above;
}

// The points around the span's apex, within the span, standing at least
// half the apex's height.
void upperHalf(const std::vector<double>& above, const Span& span, size_t& first, size_t& last)
{
    const double half = above[span.apex] / 2;
    first = last = span.apex;
    while (first > span.start && above[first - 1] >= half)
        --first;
    while (last < span.stop && above[last + 1] >= half)
        ++last;
}

// Baseline windows of a profile spectrum span this many times the median
// number of points over its peaks' upper halves: a cluster of isotope peaks
// covers well under nine tenths of a window, so the window's 10th percentile
// stays on the baseline beside it.
const size_t kPeakWidthsPerBaselineWindow = 32;

size_t baselineWindowForPeaks(const std::vector<double>& above, const std::vector<Span>& spans)
{
    std::vector<double> widths;
    for (const Span& span : spans) {
        if (!(above[span.apex] > 0))
            continue;
        size_t first = 0, last = 0;
        upperHalf(above, span, first, last);
        widths.push_back(double(last - first + 1));
    }
    if (widths.empty())
        return std::numeric_limits<size_t>::max();
    return std::max(kMinBaselineWindow, static_cast<size_t>(kPeakWidthsPerBaselineWindow * median(widths)));
}

}  // namespace

// --- TKSMSPeakDetect ---------------------------------------------------------

TKSMSPeakDetect::TKSMSPeakDetect() : m_auto(false), m_peakWidth(0) {}

bool TKSMSPeakDetect::detectPeaks(const TKSMassSpectrum& in, TKSMassSpectrum& out)
{
    const std::vector<double>& mz = in.getMZValues();
    const std::vector<double>& y = in.getIntensities();
    if (mz.empty() || !allFinite(mz) || !allFinite(y))
        return false;
    for (size_t i = 1; i < mz.size(); ++i)
        if (!(mz[i] > mz[i - 1]))
            return false;
    if (in.isCentroid()) {
        out = in;
        return true;
    }
    std::vector<double> centres, heights, widths;
    if (!m_auto) {
        // Every local maximum, the half-height rule of the spectrum-object
        // stand-in.
        std::vector<kscontrols::Peak> peaks;
        if (!kscontrols::detectPeaks(mz, y, &peaks))
            return false;
        for (const kscontrols::Peak& p : peaks) {
            centres.push_back(p.mz);
            heights.push_back(p.intensity);
            widths.push_back(halfWidth(mz, y, p.first, p.last, p.intensity / 2));
        }
    } else if (mz.size() < kMinSmoothPoints) {
        // Too few points to have a profile's shape or a noise level: each
        // point (above zero) stands for itself, as a single point does.
        for (size_t k = 0; k < mz.size(); ++k)
            if (y[k] > 0) {
                centres.push_back(mz[k]);
                heights.push_back(y[k]);
            }
        if (centres.empty())
            return false;
    } else {
        // Peaks that stand out of the noise, measured above the local
        // baseline; on a noisy top the walk down to half height passes over
        // the noise instead of stopping at it. Where nothing stands out of
        // the noise there are no centroids to give: the detection fails and
        // the caller keeps the spectrum as it is.
        std::vector<Span> spans = findPeaks(y, Series::ProfileSpectrum);
        if (spans.empty())
            return false;
        size_t window = defaultBaselineWindow(y.size());
        std::vector<double> above = aboveBaseline(y, window);
        // A baseline that falls steeply (MALDI's at low m/z) bends within an
        // eighth of the spectrum: the windows narrow to a multiple of the
        // peaks' own width, so that the baseline follows the bend and its
        // noise is not taken for peaks.
        const size_t narrower = baselineWindowForPeaks(above, spans);
        if (narrower < window) {
            window = narrower;
            spans = findPeaks(y, Series::ProfileSpectrum, nullptr, window, true);
            if (spans.empty())
                return false;
            above = aboveBaseline(y, window);
            // Noise that grows with the signal (a linear-mode spectrum's,
            // six to two hundred counts) makes one noise level too low where
            // the signal is high: the peaks are found once more with every
            // point's height scaled by the local noise against the typical.
            const std::vector<double> sigma = localNoise(y, std::max(kNoiseWindows * window, kMinNoiseWindow));
            std::vector<double> sorted = sigma;
            const double typical = median(sorted);
            if (typical > 0) {
                std::vector<double> scaled(y.size());
                for (size_t i = 0; i < y.size(); ++i)
                    scaled[i] = above[i] * typical / std::max(sigma[i], typical / kQuietestNoise);
                spans = findPeaks(scaled, Series::ProfileSpectrum, nullptr, window, true);
                if (spans.empty())
                    return false;
            }
        }
        for (const Span& span : spans) {
            const double height = above[span.apex];
            if (!(height > 0) || !std::isfinite(height))
                continue;
            size_t first = 0, last = 0;
            upperHalf(above, span, first, last);
            // Weights as shares of the height: values near the doubles'
            // limit would otherwise sum to infinity.
            double sum = 0, weighted = 0;
            for (size_t k = first; k <= last; ++k) {
                sum += above[k] / height;
                weighted += above[k] / height * mz[k];
            }
            const double centre = weighted / sum;
            if (!std::isfinite(centre))
                continue;
            centres.push_back(centre);
            heights.push_back(height);
            widths.push_back(halfWidth(mz, above, first, last, height / 2));
        }
        if (centres.empty())
            return false;
    }
    TKSMassSpectrum result = in;
    result.setPoints(std::move(centres), std::move(heights));
    result.setCentroid(true);
    out = std::move(result);
    m_peakWidth = median(widths);
    return true;
}

// --- TKSChromatogramPeakDetect -----------------------------------------------
//
// The peaks above the noise (findPeaks), each then bounded where it leaves
// its background and cut back until its baseline, the straight line from
// start to end point, nowhere runs above the signal; types BB, BV, VB, VV
// from the boundaries; height and area above that baseline, both above 0.

namespace {

// From the apex outward (step -1 or +1) to `limit`: the flank's lowest point
// before the signal rises again by more than `rise` above it. A peak on a
// drifting background ends where its flank meets the background, not where
// the drift happens to cross the noise level.
size_t flankEnd(const std::vector<double>& y, size_t apex, size_t limit, int step, double rise)
{
    size_t lowest = apex;
    for (size_t j = apex; j != limit;) {
        j = step < 0 ? j - 1 : j + 1;
        if (y[j] < y[lowest])
            lowest = j;
        else if (y[j] - y[lowest] > rise)
            break;
    }
    return lowest;
}

}  // namespace

int TKSChromatogramPeakDetect::detect(const TKSChromatogram& chromatogram)
{
    m_peaks.clear();
    const std::vector<double>& t = chromatogram.getRTValues();
    const std::vector<double>& y = chromatogram.getIntensities();
    const size_t n = t.size();
    if (n < 3 || !allFinite(t) || !allFinite(y))
        return 0;
    for (size_t i = 1; i < n; ++i)
        if (!(t[i] > t[i - 1]))
            return 0;
    double noise = 0;
    for (Span span : findPeaks(y, Series::Chromatogram, &noise)) {
        const size_t k = span.apex;
        // Twice the noise level: noise alone does not rise that far above
        // the lowest point of a flank, a drifting background does.
        const size_t start = flankEnd(y, k, span.start, -1, 2 * noise);
        const size_t stop = flankEnd(y, k, span.stop, +1, 2 * noise);
        span.valleyStart = span.valleyStart && start == span.start;
        span.valleyEnd = span.valleyEnd && stop == span.stop;
        span.start = start;
        span.stop = stop;
        if (span.start == k || span.stop == k)
            continue;
        // A baseline never runs above the signal: while a point lies below
        // the line, the boundary on its side of the apex moves to the point
        // lying deepest below it (a baseline point from then on).
        auto below = [&](size_t j) {
            const double f = (t[j] - t[span.start]) / (t[span.stop] - t[span.start]);
            return y[j] - (y[span.start] + f * (y[span.stop] - y[span.start]));
        };
        // Rounding leaves a point on the line a hair below it.
        const double onLine = 1e-12 * std::max(std::fabs(y[span.start]), std::fabs(y[span.stop]));
        bool apexBelow = false;
        for (;;) {
            size_t deepest = span.start;
            double depth = -onLine;
            for (size_t j = span.start + 1; j < span.stop; ++j) {
                const double d = below(j);
                if (d < depth) {
                    depth = d;
                    deepest = j;
                }
            }
            if (deepest == span.start)
                break;
            if (deepest == k) {
                apexBelow = true;
                break;
            }
            if (deepest < k) {
                span.start = deepest;
                span.valleyStart = false;
            } else {
                span.stop = deepest;
                span.valleyEnd = false;
            }
        }
        if (apexBelow)
            continue;
        TKSChromatogramPeak p;
        p.startRT = t[span.start];
        p.startIntensity = y[span.start];
        p.apexRT = t[k];
        p.apexIntensity = y[k];
        p.endRT = t[span.stop];
        p.endIntensity = y[span.stop];
        p.scan = static_cast<int>(k);
        p.height = below(k);
        for (size_t j = span.start; j < span.stop; ++j)
            p.area += (t[j + 1] - t[j]) * (below(j) + below(j + 1)) / 2;
        // An apex that does not stand above its baseline, or stands above it
        // by nothing a trapezoid can hold, is no peak.
        if (!(p.height > 0) || !(p.area > 0))
            continue;
        p.type = span.valleyStart ? (span.valleyEnd ? PeakTypeVV : PeakTypeVB)
                                  : (span.valleyEnd ? PeakTypeBV : PeakTypeBB);
        m_peaks.push_back(p);
    }
    return static_cast<int>(m_peaks.size());
}
