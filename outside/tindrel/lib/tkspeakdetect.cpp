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
// README (outside/tindrel/README.md, "Peak detection", rules 1 to 11); the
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
// Rule 1 for chromatograms: runs of 32 points, at least four of them,
// widened until they span four correlation times (to 128 points, while
// the series holds 16 of them); their lower quartile (z of the normal
// distribution at 25 %).
const size_t kQuietWindow = 32;
const size_t kMinQuietWindows = 4;
const size_t kMinQuietBins = 8;
const double kQuietQuantile = 0.25;
const double kQuietQuantileZ = -0.67448975019608171;
const double kCorrelationTimes = 4;
const size_t kMaxQuietWindow = 128;
const size_t kMinWidenedWindows = 16;
// A valley that splits two peaks lies this share of the smaller one's
// height above the baseline below it (rules 7 and 9).
const double kValleyShare = 0.1;
// A dip is judged by at least this many points beside it, against the
// median of this many baseline windows (rule 5).
const size_t kMinDipSide = 4;
const size_t kDipWindows = 4;
const size_t kMinLoneCounts = 4;
// A sigma within this share of the values' magnitude is their rounding.
const double kRounding = 1e-12;
const double kLargeValues = 1e150;
// The lowest value that caps a chromatogram's baseline (rule 4) is sought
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

bool smoothSeries(const std::vector<double>& y);
double smoothingSigma(const std::vector<double>& y, bool present);

// The noise of a series whose differences are mostly 0 (a mass chromatogram
// of an ion absent from most scans, rule 1) and whose noise shows as counts
// standing alone (kMinLoneCounts at least): the robust spread of the
// differences that are not 0, over sqrt(2); 0 for any other series. Its
// sigma from all differences is 0, and its windows of zeros are quiet:
// every count standing alone would be a peak. An ion that only elutes has
// no noise to show: its floor stands.
double sparseSigma(const std::vector<double>& y)
{
    std::vector<double> differences;
    for (size_t i = 0; i + 1 < y.size(); ++i)
        if (y[i + 1] != y[i])
            differences.push_back(y[i + 1] - y[i]);
    size_t lone = 0;
    for (size_t i = 1; i + 1 < y.size(); ++i)
        lone += y[i] != 0 && y[i - 1] == 0 && y[i + 1] == 0;
    if (2 * differences.size() > y.size() - 1 || lone < kMinLoneCounts)
        return 0;
    double centre = 0, sigma = 0;
    robustSpread(std::move(differences), centre, sigma);
    sigma /= std::sqrt(2.0);
    return smoothSeries(y) ? std::min(sigma, smoothingSigma(y, true)) : sigma;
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

// Sigma from what a five-point quadratic (Savitzky-Golay) smoothing leaves;
// from what it leaves that is not 0 when `present`.
double smoothingSigma(const std::vector<double>& y, bool present = false)
{
    std::vector<double> residuals;
    residuals.reserve(y.size());
    for (size_t i = 2; i + 2 < y.size(); ++i) {
        const double r = y[i] - (-3 * y[i - 2] + 12 * y[i - 1] + 17 * y[i] + 12 * y[i + 1] - 3 * y[i + 2]) / 35;
        if (!present || r != 0)
            residuals.push_back(r);
    }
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

// The largest residual of the points [lo, hi) about their least-squares
// line.
double worstResidual(const std::vector<double>& y, size_t lo, size_t hi)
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
    double worst = 0;
    for (size_t i = lo; i < hi; ++i)
        worst = std::max(worst, std::fabs(y[i] - (yMean + slope * (double(i - lo) - xMean))));
    return worst;
}

// The residual sums of squares of every run of `window` points (from each
// start) about its least-squares line, or parabola when `parabola`, from
// sums kept as the run slides point by point. The sums are taken afresh,
// about the run's first value, at every window-th start, so that rounding
// does not build up from run to run. x^2 less its mean and x, centred on
// the run, are orthogonal: each coefficient is its own projection.
std::vector<double> slidingResiduals(const std::vector<double>& y, size_t window, bool parabola)
{
    const size_t n = y.size();
    const double w = double(window);
    const double xMean = (w - 1) / 2;
    const double squareMean = (w * w - 1) / 12;
    const double sxx = w * squareMean;
    const double sqq = w * (w * w - 1) * (3 * w * w - 7) / 240 - w * squareMean * squareMean;
    std::vector<double> rss(n - window + 1);
    double c = 0, s0 = 0, s1 = 0, s2 = 0, syy = 0;
    for (size_t a = 0; a + window <= n; ++a) {
        if (a % window == 0) {
            c = y[a];
            s0 = s1 = s2 = syy = 0;
            for (size_t k = 0; k < window; ++k) {
                const double v = y[a + k] - c, x = double(k);
                s0 += v;
                s1 += x * v;
                s2 += x * x * v;
                syy += v * v;
            }
        } else {
            const double out = y[a - 1] - c, in = y[a + window - 1] - c;
            s0 -= out;
            syy -= out * out;
            s2 = s2 - 2 * s1 + s0;
            s1 -= s0;
            s0 += in;
            s1 += (w - 1) * in;
            s2 += (w - 1) * (w - 1) * in;
            syy += in * in;
        }
        const double sxy = s1 - xMean * s0;
        double r = syy - s0 * s0 / w - sxy * sxy / sxx;
        if (parabola) {
            const double sqy = s2 - 2 * xMean * s1 + xMean * xMean * s0 - squareMean * s0;
            r -= sqy * sqy / sqq;
        }
        rss[a] = std::max(r, 0.0);
    }
    return rss;
}

// Noise sigma of the quietest stretches (rule 1): the spreads of the runs
// of `window` points from every start about their lines (parabolas when
// `parabola`), their lower quartile over what it is for white noise (chi
// with the residuals' degrees of freedom, Wilson and Hilferty's cube); 0
// for a series shorter than kMinQuietWindows windows. Peaks, bends and
// steps raise the spread of their runs only; runs from every start, not
// windows laid from the first point, read the same noise wherever the
// series starts.
double quietSigma(const std::vector<double>& y, size_t window, bool parabola = false)
{
    const size_t fitted = parabola ? 3 : 2;
    if (y.size() / window < kMinQuietWindows || window < 2 * fitted)
        return 0;
    const double k = double(window - fitted);
    std::vector<double> spreads = slidingResiduals(y, window, parabola);
    for (double& spread : spreads) {
        spread = std::sqrt(spread / k);
        // Values near the doubles' limit overflow the squares: no quiet stretch.
        if (!(spread <= std::numeric_limits<double>::max()))
            spread = std::numeric_limits<double>::infinity();
    }
    const size_t rank = static_cast<size_t>(kQuietQuantile * double(spreads.size() - 1));
    std::nth_element(spreads.begin(), spreads.begin() + static_cast<std::ptrdiff_t>(rank), spreads.end());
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
// white noise), which the bins' noise needs as well; to kMaxQuietWindow
// points at most, kMinWidenedWindows of them at least, each about its own
// parabola: a wider window holds more of a wandering baseline's bend,
// which its line would read as noise, and a wider window's larger spread
// a longer tau, and so on to windows that hold peaks.
double chromatogramSigma(const std::vector<double>& y, double pointSigma, double& tau, bool& shapes)
{
    tau = 1;
    shapes = false;
    const double differences = differenceSigma(y);
    double quiet = quietSigma(y, kQuietWindow);
    if (differences > 0 && quiet > differences) {
        tau = 2 * (quiet / differences) * (quiet / differences) - 1;
        for (size_t window = kQuietWindow; double(window) < kCorrelationTimes * tau &&
                                           2 * window <= kMaxQuietWindow &&
                                           2 * window * kMinWidenedWindows <= y.size();) {
            window *= 2;
            quiet = std::max(quiet, quietSigma(y, window, true));
            tau = 2 * (quiet / differences) * (quiet / differences) - 1;
        }
        shapes = double(kMaxQuietWindow) < kCorrelationTimes * tau;
    }
    return std::max(pointSigma, quiet);
}

// Rule 2: the widest bin (a power of two, at least kMinBins bins) whose
// points stay within the allowance of their bin's line; 1 when even pairs
// do not. A chromatogram's points are judged over every two neighbouring
// bins: a line through one bin of two points fits them exactly, whatever
// they hold, and two apexes that share a pair would vanish in its mean or
// not as the points fall.
size_t binWidth(const std::vector<double>& y, double sigma, Series series)
{
    const size_t n = y.size();
    const double allowance = sigma * (std::sqrt(2 * std::log(double(n))) + kBinAllowance);
    const size_t span = series == Series::Chromatogram ? 2 : 1;
    size_t width = 1;
    while (n / (2 * width) >= kMinBins) {
        const size_t next = 2 * width;
        const size_t bins = n / next;
        bool quiet = true;
        for (size_t b = 0; b + span <= bins && quiet; ++b)
            quiet = worstResidual(y, b * next, binEnd(b + span - 1, bins, next, n)) <= allowance;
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

// The baseline window of rule 4 for a series of n values.
size_t defaultBaselineWindow(size_t n)
{
    return std::max(n / kBaselineWindows, kMinBaselineWindow);
}

// The baseline level of every point (rule 4): the low percentile of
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

// The baseline levels of rule 4; detrended, the levels are taken again of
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

// The lowest value of y from `before` points before each point to `after`
// points after it (a monotone deque: linear in the points), the points
// marked in `skip` left out (infinity where every point within reach is).
std::vector<double> runningMinimum(const std::vector<double>& y, size_t before, size_t after,
                                   const std::vector<char>& skip)
{
    const size_t n = y.size();
    std::vector<double> low(n);
    std::vector<size_t> queue(n);
    size_t head = 0, tail = 0, next = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t last = std::min(n - 1, i + after);
        for (; next <= last; ++next) {
            if (skip[next])
                continue;
            while (tail > head && y[queue[tail - 1]] >= y[next])
                --tail;
            queue[tail++] = next;
        }
        while (head < tail && queue[head] + before < i)
            ++head;
        low[i] = head < tail ? y[queue[head]] : std::numeric_limits<double>::infinity();
    }
    return low;
}

// The points of the dips below a chromatogram's baseline (rule 5): runs of
// points more than the noise level T below their windows' median
// (`level`), reaching down to the windows' 10th percentile (`low`), beside
// which the trace stays above the run's lowest point by half the run's
// depth on both sides, over as many points as the run holds (kMinDipSide
// at least). A band that absorbs less than the mobile phase leaves such a
// dip. The gap between two peaks in a crowded window lies as low below the
// window's median, but so do the gaps beside it; the foot of a wide hump
// falls below its median and stays there; a dent in a peak's top does not
// reach down to the baseline.
std::vector<char> dipPoints(const std::vector<double>& y, const std::vector<double>& level,
                            const std::vector<double>& low, double noise)
{
    const size_t n = y.size();
    std::vector<char> dip(n, 0);
    auto lowest = [&](size_t from, size_t to) {
        return *std::min_element(y.begin() + static_cast<std::ptrdiff_t>(from),
                                 y.begin() + static_cast<std::ptrdiff_t>(to));
    };
    for (size_t i = 0; i < n;) {
        if (!(y[i] < level[i] - noise)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end + 1 < n && y[end + 1] < level[end + 1] - noise)
            ++end;
        double depth = 0, bottom = y[i];
        bool below = false;
        for (size_t k = i; k <= end; ++k) {
            depth = std::max(depth, level[k] - y[k]);
            bottom = std::min(bottom, y[k]);
            below = below || y[k] <= low[k];
        }
        const size_t side = std::max(end - i + 1, kMinDipSide);
        if (below && i >= side && end + side < n && lowest(i - side, i) - bottom >= depth / 2 &&
            lowest(end + 1, end + 1 + side) - bottom >= depth / 2)
            std::fill(dip.begin() + static_cast<std::ptrdiff_t>(i), dip.begin() + static_cast<std::ptrdiff_t>(end + 1), 1);
        i = end + 1;
    }
    return dip;
}

// For each point, the value at `share` of the way up the sorted values of
// the window of `window` points centred on it (rank share (count - 1)
// rounded down), the values marked in `skip` left out; NaN where the
// window holds none. Near the series' ends the window is cut by them, or,
// when `symmetric`, narrowed to as many points on either side: a median
// of a window reaching further to one side lies off a sloping baseline. A
// Fenwick tree over the values' ranks counts the window's values as it
// slides: n log n, and the same levels wherever the series starts.
struct Ranks {
    std::vector<size_t> order, rank;  // the points by value, and each one's place
};

Ranks ranksOf(const std::vector<double>& y)
{
    Ranks r;
    r.order.resize(y.size());
    std::iota(r.order.begin(), r.order.end(), size_t(0));
    std::stable_sort(r.order.begin(), r.order.end(), [&y](size_t a, size_t b) { return y[a] < y[b]; });
    r.rank.resize(y.size());
    for (size_t k = 0; k < y.size(); ++k)
        r.rank[r.order[k]] = k;
    return r;
}

std::vector<double> slidingLevel(const std::vector<double>& y, const Ranks& ranks, size_t window, double share,
                                 const std::vector<char>& skip, bool symmetric = false)
{
    const size_t n = y.size();
    const std::vector<size_t>& order = ranks.order;
    const std::vector<size_t>& rank = ranks.rank;
    std::vector<size_t> tree(n + 1, 0);
    size_t count = 0;
    auto change = [&](size_t i, bool add) {
        if (skip[i])
            return;
        for (size_t r = rank[i] + 1; r <= n; r += r & (~r + 1))
            add ? ++tree[r] : --tree[r];
        add ? ++count : --count;
    };
    size_t top = 1;
    while (top * 2 <= n)
        top *= 2;
    // The rank of the (k + 1)-th smallest value counted.
    auto kth = [&](size_t k) {
        size_t at = 0;
        for (size_t step = top; step > 0; step /= 2)
            if (at + step <= n && tree[at + step] <= k) {
                at += step;
                k -= tree[at];
            }
        return at;
    };
    std::vector<double> level(n);
    size_t from = 0, to = 0;  // the window [from, to)
    for (size_t i = 0; i < n; ++i) {
        size_t half = std::max<size_t>(window / 2, 1);
        if (symmetric)
            half = std::min({half, i, n - 1 - i});
        const size_t wantFrom = i > half ? i - half : 0, wantTo = std::min(n, i + half + 1);
        for (; to < wantTo; ++to)
            change(to, true);
        for (; from < wantFrom; ++from)
            change(from, false);
        level[i] = count == 0 ? std::numeric_limits<double>::quiet_NaN()
                              : y[order[kth(static_cast<size_t>(share * double(count - 1)))]];
    }
    return level;
}

// The background of a series (rules 4 and 5): its baseline level B at each point
// and, for a chromatogram, its dips.
struct Background {
    std::vector<double> level;
    std::vector<char> dip;
};

// The background of a series of windows of `window` values, detrended or
// not, under the noise level T. A chromatogram's levels are those of a
// window centred on each point, so that they do not depend on where the
// trace starts, always detrended; the baseline at a point lies at most T
// above the higher of the lowest values, dips left out, within an eighth
// of a window before and after it: a window crowded with tall peaks, whose
// low percentile lies on their flanks, keeps the smaller peaks between
// them, no baseline follows a dip down, and on a climbing baseline the
// lowest value behind lies under the baseline by the climb.
Background backgroundOf(const std::vector<double>& y, double noise, size_t window, bool detrend, Series series)
{
    Background background;
    background.dip.assign(y.size(), 0);
    if (series != Series::Chromatogram) {
        background.level = baselineLevels(y, window, detrend);
        return background;
    }
    window = std::max(window, kMinBaselineWindow);
    // Dips are judged against the windows' medians (a dip of a tenth of a
    // window or more holds its 10th percentile), and left out of the
    // percentile; a window of dips alone keeps it.
    const Ranks ranks = ranksOf(y);
    background.level = slidingLevel(y, ranks, window, kBaselinePercentile, background.dip);
    background.dip = dipPoints(y, slidingLevel(y, ranks, kDipWindows * window, 0.5, background.dip, true),
                               background.level, noise);
    if (std::find(background.dip.begin(), background.dip.end(), 1) != background.dip.end()) {
        const std::vector<double> outside = slidingLevel(y, ranks, window, kBaselinePercentile, background.dip);
        for (size_t i = 0; i < y.size(); ++i)
            if (!std::isnan(outside[i]))
                background.level[i] = outside[i];
    }
    // Detrended: on a slope a window's 10th percentile lies below the
    // baseline at its middle by two fifths of the climb across the window.
    {
        std::vector<double> left(y.size());
        for (size_t i = 0; i < y.size(); ++i)
            left[i] = y[i] - background.level[i];
        const std::vector<double> correction =
            slidingLevel(left, ranksOf(left), window, kBaselinePercentile, background.dip);
        for (size_t i = 0; i < y.size(); ++i)
            if (!std::isnan(correction[i]))
                background.level[i] += correction[i];
    }
    const size_t reach = window / kEnvelopeReach;
    const std::vector<double> before = runningMinimum(y, reach, 0, background.dip);
    const std::vector<double> after = runningMinimum(y, 0, reach, background.dip);
    for (size_t i = 0; i < y.size(); ++i) {
        const double lowest = std::isinf(before[i])  ? after[i]
                              : std::isinf(after[i]) ? before[i]
                                                     : std::max(before[i], after[i]);
        background.level[i] = std::min(background.level[i], lowest + noise);
    }
    return background;
}

// The peaks of a series over its background (rules 6 to 8) and the noise
// level T. An apex stands out of its surroundings by T, and a
// chromatogram's by a share of its own height above the baseline too: a
// ripple on a tall peak's flank or top, however many times T it is, is
// part of that peak.
std::vector<Span> spansAbove(const std::vector<double>& y, double noise, const Background& background,
                             Series series)
{
    std::vector<Span> spans;
    const size_t n = y.size();
    std::vector<double> level = background.level;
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
        // Maxima standing out by T; those of them that stand out by less
        // than a share of their height merge into a higher one of them on
        // the side of their higher low point (a ripple on a peak cut by the
        // series' start or end stays a peak: there is none to merge into).
        std::vector<size_t> maxima;
        std::vector<char> shallow;
        for (size_t k = s; k <= e; ++k) {
            const bool rising = k == s ? k == 0 : y[k - 1] < y[k];
            size_t plateau = k;
            while (plateau < e && y[plateau + 1] == y[k])
                ++plateau;
            const bool falling = plateau == e ? plateau == n - 1 : y[plateau + 1] < y[k];
            const double depth = y[k] - std::max(leftMin[k - s], rightMin[k - s]);
            if (rising && falling && depth >= noise) {
                maxima.push_back(k);
                shallow.push_back(series == Series::Chromatogram &&
                                  depth < kValleyShare * (y[k] - background.level[k]));
            }
            k = plateau;
        }
        std::vector<double> higherBefore(maxima.size()), higherAfter(maxima.size());
        double highest = -std::numeric_limits<double>::infinity();
        for (size_t m = 0; m < maxima.size(); ++m) {
            higherBefore[m] = highest;
            highest = std::max(highest, y[maxima[m]]);
        }
        highest = -std::numeric_limits<double>::infinity();
        for (size_t m = maxima.size(); m-- > 0;) {
            higherAfter[m] = highest;
            highest = std::max(highest, y[maxima[m]]);
        }
        std::vector<size_t> apexes;
        for (size_t m = 0; m < maxima.size(); ++m) {
            const size_t k = maxima[m];
            const bool leftKey = leftMin[k - s] >= rightMin[k - s];
            if (!shallow[m] || !((leftKey ? higherBefore[m] : higherAfter[m]) > y[k]))
                apexes.push_back(k);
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

std::vector<Span> peaksOverNoise(const std::vector<double>& y, Series series, double sigma, double tau, bool smooth,
                                 double floor, double* pointNoise, size_t window, bool detrend,
                                 Background* pointBackground);

// The peaks of the series; `pointNoise` (when given) receives the noise
// level of its points (rule 3 for the points themselves). The baseline's
// windows hold `window` points (0: rule 4's eighth of the series), its
// levels detrended or not. A chromatogram's noise is taken as rule 1 says
// for filtered noise, a profile spectrum's from its differences alone.
std::vector<Span> findPeaks(const std::vector<double>& y, Series series, double* pointNoise = nullptr,
                            size_t window = 0, bool detrend = false, Background* pointBackground = nullptr)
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
        std::vector<Span> spans = findPeaks(scaled, series, pointNoise, window, detrend, pointBackground);
        if (pointNoise)
            *pointNoise = std::ldexp(*pointNoise, exponent);
        if (pointBackground)
            for (double& l : pointBackground->level)
                l = std::ldexp(l, exponent);
        return spans;
    }

    double sigma = differenceSigma(y);
    const bool smooth = smoothSeries(y);
    if (smooth)
        sigma = std::min(sigma, smoothingSigma(y));
    if (window == 0)
        window = defaultBaselineWindow(n);
    double floor = kRelativeNoiseFloor * (high - low);
    if (series == Series::ProfileSpectrum)
        return peaksOverNoise(y, series, sigma, 1, smooth, floor, pointNoise, window, detrend, pointBackground);
    double tau = 1;
    bool shapes = false;
    const double pointSigma = std::max(sigma, sparseSigma(y));
    sigma = chromatogramSigma(y, pointSigma, tau, shapes);
    // The floor stands in for a noise that does not show (exact values);
    // where it shows, a tall peak does not raise the level of the rest.
    if (sigma > kRounding * magnitude)
        floor = 0;
    std::vector<Span> spans = peaksOverNoise(y, series, sigma, tau, smooth, floor, pointNoise, window, detrend, pointBackground);
    // Windows too short for the correlation their spread implies hold the
    // trace's own shapes, not noise (peaks back to back, no quiet stretch
    // between): where nothing stands out of that, the points' sigma stands.
    if (shapes && spans.empty() && pointSigma < sigma) {
        floor = pointSigma > kRounding * magnitude ? 0 : kRelativeNoiseFloor * (high - low);
        spans = peaksOverNoise(y, series, pointSigma, 1, smooth, floor, pointNoise, window, detrend, pointBackground);
    }
    return spans;
}

// The peaks of the series over a noise sigma (rules 2 to 8): `tau` the
// noise's correlation time in points, `smooth` whether the series passed
// rule 1's smoothness test, `floor` the least noise level.
std::vector<Span> peaksOverNoise(const std::vector<double>& y, Series series, double sigma, double tau, bool smooth,
                                 double floor, double* pointNoise, size_t window, bool detrend,
                                 Background* pointBackground)
{
    const size_t n = y.size();
    const size_t width = binWidth(y, sigma, series);
    const double factor = n >= kManyPoints          ? kManyPointsThreshold
                          : smooth && width == 1 ? kSmoothThreshold
                                                 : kFewPointsThreshold;
    const double level = std::max(factor * sigma, floor);
    if (pointNoise)
        *pointNoise = level;
    if (width == 1) {
        Background background = backgroundOf(y, level, window, detrend, series);
        std::vector<Span> spans = spansAbove(y, level, background, series);
        if (pointBackground)
            *pointBackground = std::move(background);
        return spans;
    }
    if (pointBackground)
        *pointBackground = backgroundOf(y, level, window, detrend, series);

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
    const double binLevel = std::max(factor * binSigma, floor);
    std::vector<Span> spans =
        spansAbove(means, binLevel, backgroundOf(means, binLevel, binWindow, detrend, series), series);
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

// The profile values above their local baseline level (rule 4) of windows of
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
// before the signal rises again by more than `rise` above it, and by more
// than a share of its own height above the baseline, or enters a dip. A
// peak on a drifting background ends where its flank meets the
// background, not where the drift happens to cross the noise level; a
// ripple on a tall peak's flank is no end, however many times the noise
// level it is; and a peak beside a dip ends where it meets the baseline,
// not at the dip's bottom.
size_t flankEnd(const std::vector<double>& y, const Background& background, size_t apex, size_t boundary,
                size_t limit, int step, double rise)
{
    size_t lowest = apex;
    for (size_t j = apex; j != limit;) {
        j = step < 0 ? j - 1 : j + 1;
        if (background.dip[j])
            break;
        // Past the region's boundary, down the foot to the baseline only.
        const bool beyond = step < 0 ? j < boundary : j > boundary;
        if (beyond && !(y[j] < y[lowest] && y[lowest] > background.level[lowest]))
            break;
        if (y[j] < y[lowest])
            lowest = j;
        else if (y[j] - y[lowest] > rise && y[j] - y[lowest] > kValleyShare * (y[j] - background.level[j]))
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
    Background background;
    const std::vector<Span> found = findPeaks(y, Series::Chromatogram, &noise, 0, false, &background);
    for (Span span : found) {
        const size_t k = span.apex;
        // Rule 9. Twice the noise level: noise alone does not rise that far
        // above the lowest point of a flank, a drifting background does. A
        // region's boundary lies up to T above the baseline: the walk goes
        // on beyond it while the foot still falls and stands above B.
        const size_t start =
            flankEnd(y, background, k, span.start, span.valleyStart ? span.start : 0, -1, 2 * noise);
        const size_t stop =
            flankEnd(y, background, k, span.stop, span.valleyEnd ? span.stop : n - 1, +1, 2 * noise);
        span.valleyStart = span.valleyStart && start == span.start;
        span.valleyEnd = span.valleyEnd && stop == span.stop;
        span.start = start;
        span.stop = stop;
        if (span.start == k || span.stop == k)
            continue;
        // Rule 10: a baseline never runs above the signal: while a point lies below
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
        // Rule 11: an apex that does not stand above its baseline, or stands above it
        // by nothing a trapezoid can hold, is no peak.
        if (!(p.height > 0) || !(p.area > 0))
            continue;
        p.type = span.valleyStart ? (span.valleyEnd ? PeakTypeVV : PeakTypeVB)
                                  : (span.valleyEnd ? PeakTypeBV : PeakTypeBB);
        m_peaks.push_back(p);
    }
    return static_cast<int>(m_peaks.size());
}
