#include "measure.h"
#include "arrayops.h"
#include "dpi.h"
#include "frame.h"
#include "numeric.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace yarbex;

// ---- plain routines -------------------------------------------------------

ResultCode yarbex::arrayStatistics(uint32_t n, const double* x, ArrayStatistics* out)
{
    if (!x)
        return RcMissingData;
    if (!out)
        return RcMissingBuffer;
    if (n == 0)
        return RcFailed;
    ArrayStatistics s{};
    s.maximum = s.minimum = x[0];
    double sum = x[0], sumSq = x[0] * x[0], variation = 0.0;
    for (uint32_t k = 1; k < n; ++k) {
        const double v = x[k];
        if (v > s.maximum) {
            s.maximum = v;
            s.maximumPoint = k;
        } else if (v < s.minimum) {
            s.minimum = v;
            s.minimumPoint = k;
        }
        sum += v;
        sumSq += v * v;
        variation += std::fabs(v - x[k - 1]);
    }
    s.peak = std::fabs(s.maximum);
    if (std::fabs(s.minimum) > std::fabs(s.maximum))
        s.peak = s.minimum;
    s.range = s.maximum - s.minimum;
    s.mean = sum / n;
    // About the mean, not sumSq / n - mean^2: on a baseline far from zero
    // that difference cancels every digit of a small spread (1e6 + noise
    // of 1 over 2^20 points read a variance of 3.8).
    double centred = 0.0, drift = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        const double d = x[k] - s.mean;
        centred += d * d;
        drift += d;
    }
    s.variance = (centred - drift * drift / n) / n;
    s.rms = std::sqrt(sumSq / n);
    s.variation = variation;
    *out = s;
    return RcOk;
}

namespace {

// Value at rank r of n sorted values. A run of equal values (data that
// are whole counts, or quantised) is spread evenly over its cell, from
// halfway to the value below to halfway to the value above, so that its
// ranks keep a slope; other ranks give their value as it is.
double spreadQuantile(const double* d, uint32_t n, uint32_t r)
{
    const double v = d[r];
    uint32_t a = r, b = r;
    while (a > 0 && d[a - 1] == v)
        --a;
    while (b + 1 < n && d[b + 1] == v)
        ++b;
    if (a == b)
        return v;
    double below = a > 0 ? (v - d[a - 1]) / 2 : -1.0;
    double above = b + 1 < n ? (d[b + 1] - v) / 2 : -1.0;
    if (below < 0)
        below = above < 0 ? 0.0 : above;
    if (above < 0)
        above = below;
    return v - below + (below + above) * (double(r - a) + 0.5) / double(b - a + 1);
}

}  // namespace

namespace {

// Windows longer than this times the noise's correlation length lose
// little of its spread to their straight lines.
constexpr double kWindowsPerCorrelation = 32;
// The reference spread: this fraction of the windows spreads less. Lines
// may leave few quiet stretches (a crowded region), so it is low.
constexpr double kQuietFraction = 0.02;
// A window is quiet when its variance is at most this times the
// reference: for windows 32 correlation lengths long, noise alone stays
// below it but about once in a thousand.
constexpr double kQuietVarianceFactor = 3;

// Residuals of x[0 .. B-1] about their least-squares straight line, into r
// (when given); returns their sum of squares.
double windowResidual(uint32_t B, const double* x, double* r)
{
    const double centre = (double(B) - 1) / 2;
    double sum = 0, moment = 0;
    for (uint32_t i = 0; i < B; ++i) {
        sum += x[i];
        moment += (i - centre) * x[i];
    }
    const double mean = sum / B;
    const double slope = moment / (double(B) * (double(B) * B - 1) / 12);
    double squares = 0;
    for (uint32_t i = 0; i < B; ++i) {
        const double d = x[i] - mean - slope * (i - centre);
        squares += d * d;
        if (r)
            r[i] = d;
    }
    return squares;
}

// Variances about their least-squares straight lines of the windows of
// B = 4 m points that start every m points, into variance; returns their
// number. Sums over each quarter (m points, taken about its first value)
// are made once and combined, so a window costs four steps, not B.
uint32_t windowVariances(uint32_t n, const double* x, uint32_t m, double* sums, double* variance)
{
    const uint32_t quarters = n / m;
    for (uint32_t q = 0; q < quarters; ++q) {
        const double* v = x + size_t(q) * m;
        double s0 = 0, s1 = 0, s2 = 0;
        for (uint32_t j = 0; j < m; ++j) {
            const double d = v[j] - v[0];
            s0 += d;
            s1 += j * d;
            s2 += d * d;
        }
        double* s = sums + 4 * size_t(q);
        s[0] = v[0];
        s[1] = s0;
        s[2] = s1;
        s[3] = s2;
    }
    const double B = 4.0 * m, centre = (B - 1) / 2, spread = B * (B * B - 1) / 12;
    const uint32_t windows = quarters - 3;
    for (uint32_t w = 0; w < windows; ++w) {
        // About the window's first value: a quiet window keeps its digits.
        const double r = sums[4 * size_t(w)];
        double S0 = 0, S1 = 0, S2 = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const double* s = sums + 4 * (size_t(w) + k);
            const double shift = s[0] - r, offset = double(k) * m;
            S0 += s[1] + m * shift;
            S1 += offset * s[1] + s[2] + shift * (offset * m + double(m) * (m - 1) / 2);
            S2 += s[3] + 2 * shift * s[1] + m * shift * shift;
        }
        const double moment = S1 - centre * S0;
        variance[w] = std::max((S2 - S0 * S0 / B - moment * moment / spread) / B, 0.0);
    }
    return windows;
}

// Sum of r[i] r[i + k] over windows of B residuals laid end to end, pairs
// within one window only.
double windowLagProduct(size_t points, uint32_t B, const double* r, uint32_t k)
{
    double sum = 0;
    for (size_t b = 0; b < points; b += B)
        for (uint32_t i = 0; i + k < B; ++i)
            sum += r[b + i] * r[b + i + k];
    return sum;
}

// The residuals of the windows (B points, one every `stride`) whose
// variance is above 0 and at most `limit`, taken from left to right
// without overlap, into r; their number of points.
size_t quietResiduals(const double* x, uint32_t B, uint32_t stride, uint32_t windows, const double* variance,
                      double limit, double* r)
{
    size_t points = 0, next = 0;
    for (uint32_t w = 0; w < windows; ++w) {
        const size_t at = size_t(w) * stride;
        if (at < next || !(variance[w] > 0) || !(variance[w] <= limit))
            continue;
        windowResidual(B, x + at, r + points);
        points += B;
        next = at + B;
    }
    return points;
}

// Correlation length (1 + twice the sum of the autocorrelation while it
// stays positive) of windows of B residuals.
double correlationLength(size_t points, uint32_t B, const double* r)
{
    double squares = 0;
    for (size_t i = 0; i < points; ++i)
        squares += r[i] * r[i];
    double length = 1;
    if (!(squares > 0))
        return length;
    for (uint32_t k = 1; k < B / 4; ++k) {
        const double rho = windowLagProduct(points, B, r, k) / squares;
        if (!(rho > 0))
            break;
        length += 2 * rho;
    }
    return length;
}

}  // namespace

ResultCode yarbex::noiseCorrelation(uint32_t n, const double* x, uint32_t maxLags, NoiseCorrelation* out)
{
    if (!x)
        return RcMissingData;
    if (!out)
        return RcMissingBuffer;
    std::free(out->rho);
    *out = NoiseCorrelation{};
    if (n < kQuietNoiseMinimumPoints)
        return RcOk;
    // NaN or infinity has no spread to measure.
    for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return RcOk;
    // Windows of at least 32 points, one every quarter window.
    const uint32_t most = n / 8 + 2;
    double* variance = allocDoubles(most);
    double* order = allocDoubles(most);
    double* sums = allocDoubles(4 * most);
    double* residual = allocDoubles(n);
    const uint32_t keep = std::max<uint32_t>(maxLags, 5);
    double* rho = allocDoubles(keep);
    if (!variance || !order || !sums || !residual || !rho) {
        std::free(variance);
        std::free(order);
        std::free(sums);
        std::free(residual);
        std::free(rho);
        return RcOutOfMemory;
    }
    // Windows of 32 points first; then 32 correlation lengths long, the
    // length measured on the quietest windows (those of the reference
    // spread: more would hold lines in a crowded spectrum, whose shapes
    // read as a longer correlation), at most an eighth of the spectrum.
    uint32_t B = 32, stride = 8, windows = 0;
    double reference = 0, length = 1;
    for (int round = 0;; ++round) {
        stride = std::min(B, n / 8) / 4;
        B = 4 * stride;
        windows = windowVariances(n, x, stride, sums, variance);
        uint32_t spread = 0;
        for (uint32_t w = 0; w < windows; ++w)
            // Windows without any spread (a region set to zero) hold no noise.
            if (variance[w] > 0)
                order[spread++] = variance[w];
        reference = 0;
        if (spread == 0)
            break;
        const uint32_t rank = uint32_t(spread * kQuietFraction);
        std::nth_element(order, order + rank, order + spread);
        reference = order[rank];
        const size_t quietest = quietResiduals(x, B, stride, windows, variance, reference, residual);
        length = correlationLength(quietest, B, residual);
        if (B >= kWindowsPerCorrelation * length || B + 4 > n / 8 || round == 7)
            break;
        B = uint32_t(std::min<double>(std::ceil(kWindowsPerCorrelation * length) + 3, n / 8));
    }
    std::free(sums);
    size_t points = 0;
    double squares = 0;
    if (reference > 0) {
        points = quietResiduals(x, B, stride, windows, variance, kQuietVarianceFactor * reference, residual);
        for (size_t i = 0; i < points; ++i)
            squares += residual[i] * residual[i];
    }
    const uint32_t lags = std::min(keep, B / 4);
    if (squares > 0) {
        rho[0] = 1;
        for (uint32_t k = 1; k < lags; ++k)
            rho[k] = windowLagProduct(points, B, residual, k) / squares;
    }
    std::free(variance);
    std::free(order);
    std::free(residual);
    if (!(squares > 0) || lags < 5) {
        std::free(rho);
        return RcOk;
    }
    // Each window's straight line takes about two correlation lengths of
    // the noise's spread with it.
    const double kept = std::max(1 - 2 * length / B, 0.5);
    out->measured = true;
    out->sigma = std::sqrt(squares / double(points) / kept);
    out->lags = lags;
    out->rho = rho;
    // Neighbours of uncorrelated noise correlate by chance about
    // 1 / sqrt(points).
    const double chance = std::max(0.2, 4 / std::sqrt(double(points)));
    for (uint32_t k = 1; k <= 4; ++k)
        if (std::fabs(rho[k]) > chance)
            out->correlated = true;
    return RcOk;
}

double yarbex::correlatedGain(const NoiseCorrelation& noise, uint32_t points, const double* c)
{
    if (!noise.measured || !noise.correlated || !c || points == 0)
        return 1.0;
    double white = 0, coloured = 0;
    for (uint32_t i = 0; i < points; ++i)
        white += c[i] * c[i];
    coloured = white;
    for (uint32_t k = 1; k < points && k < noise.lags; ++k) {
        double a = 0;
        for (uint32_t i = 0; i + k < points; ++i)
            a += c[i] * c[i + k];
        coloured += 2 * noise.rho[k] * a;
    }
    // A measured correlation that makes the gain vanish is not trusted.
    if (!(white > 0) || !(coloured > 0) || !std::isfinite(coloured))
        return 1.0;
    return std::sqrt(coloured / white);
}

ResultCode yarbex::noiseEstimate(uint32_t n, const double* x, double* sigma)
{
    if (!x)
        return RcMissingData;
    if (!sigma)
        return RcMissingBuffer;
    if (n < kNoiseMinimumPoints)
        return RcFailed;
    NoiseCorrelation quiet;
    if (ResultCode r = noiseCorrelation(n, x, 0, &quiet))
        return r;
    std::free(quiet.rho);
    if (quiet.correlated) {
        *sigma = quiet.sigma;
        return RcOk;
    }
    uint32_t w = n / 20;
    if (w < 20)
        w = n / 4;
    if (w == 0)
        w = 1;
    double* d = allocDoubles(n);
    if (!d)
        return RcOutOfMemory;
    double S[2];
    for (uint32_t lag = 1; lag <= 2; ++lag) {
        // Only true differences: the first points themselves, sorted in
        // with them, sat at the window's ends for a handful of points on
        // an offset and gave a sigma of the size of the offset.
        const uint32_t m = n - lag;
        for (uint32_t i = 0; i < m; ++i)
            d[i] = x[i + lag] - x[i];
        heapSort(d, m);
        // From 5 points on the window fits: w <= ceil(m / 2) - 1.
        const uint32_t hi = m / 2 + w, lo = m / 2 - w;
        S[lag - 1] = double(m - 1) * (spreadQuantile(d, m, hi) - spreadQuantile(d, m, lo)) / double(2 * w - 1);
    }
    std::free(d);
    *sigma = (2 * S[1] - S[0]) / (2 * std::sqrt(M_PI));
    return RcOk;
}

namespace {

// Subtracts the median of n values from them (a level that lines cover
// less than half of); values that are not all finite are left as they are.
bool subtractMedian(uint32_t n, double* v)
{
    for (uint32_t k = 0; k < n; ++k)
        if (!std::isfinite(v[k]))
            return true;
    double* scratch = allocDoubles(n);
    if (!scratch)
        return false;
    copyArray(n, v, scratch);
    std::nth_element(scratch, scratch + n / 2, scratch + n);
    const double level = scratch[n / 2];
    std::free(scratch);
    for (uint32_t k = 0; k < n; ++k)
        v[k] -= level;
    return true;
}

}  // namespace

namespace {

// The decay time, and the points of the time signal it is counted in: a
// spectrum whose point count is not a power of two is transformed padded
// with zeros (its baseline once the median is off) to the next one.
ResultCode decayOf(uint32_t n, const double* data, uint32_t fromSpectrum, double* t, uint32_t* transformPoints)
{
    if (!data)
        return RcMissingData;
    if (!t)
        return RcMissingBuffer;
    const double* z = data;
    double* copy = nullptr;
    uint32_t m = n, N = n;
    if (fromSpectrum) {
        if (n > 0x40000000u)
            return RcOutOfMemory;
        while (N & (N - 1))
            N = (N | (N - 1)) + 1;  // the next power of two
        copy = allocDoublesZeroed(2 * N);
        if (!copy)
            return RcOutOfMemory;
        copyArray(n, data, copy);
        copyArray(n, data + n, copy + N);
        // The spectrum's baseline level is no line: it is all at time 0
        // and made the decay look fast (lines of 4 to 20 points on an
        // offset of 1000 measured 1645 points wide).
        if (!subtractMedian(n, copy) || !subtractMedian(n, copy + N)) {
            std::free(copy);
            return RcOutOfMemory;
        }
        if (ResultCode r = fft(N, copy, 1)) {
            std::free(copy);
            return r;
        }
        z = copy;
        m = N / 2;
    }
    double S0 = 0, S1 = 0, A0 = 0, A1 = 0;
    for (uint32_t k = 0; k < m; ++k) {
        const double p = z[k] * z[k] + z[N + k] * z[N + k];
        const double a = std::sqrt(p);
        S0 += p;
        S1 += k * p;
        A0 += a;
        A1 += k * a;
    }
    std::free(copy);
    // A signal that is all at time 0 (a constant spectrum) has no decay.
    if (S0 == 0 || S1 == 0 || A1 == 0)
        return RcFailed;
    const double v = 1.0 / std::sqrt(0.5 * (S0 / S1) * (A0 / A1));
    if (!std::isfinite(v))
        return RcFailed;
    *t = v;
    if (transformPoints)
        *transformPoints = N;
    return RcOk;
}

}  // namespace

ResultCode yarbex::decayTime(uint32_t n, const double* data, uint32_t fromSpectrum, double* t)
{
    return decayOf(n, data, fromSpectrum, t, nullptr);
}

ResultCode yarbex::meanLineWidth(uint32_t n, const double* data, uint32_t fromSpectrum, double* width)
{
    if (!width)
        return RcMissingBuffer;
    double t = 0;
    uint32_t N = n;
    if (ResultCode r = decayOf(n, data, fromSpectrum, &t, &N))
        return r;
    // A line w points wide decays as exp(-pi w k / N) over the N points
    // of the transform, padded or not.
    *width = N / (M_PI * t);
    return RcOk;
}

// ---- extremum tracker -----------------------------------------------------

ExtremumTracker* ExtremumTracker::create(double delta)
{
    auto* t = new (std::nothrow) ExtremumTracker{};
    if (t) {
        t->delta = delta;
        t->lastPoint = Flush;
    }
    return t;
}

void ExtremumTracker::destroy(ExtremumTracker* tracker)
{
    delete tracker;
}

uint32_t ExtremumTracker::feed(uint32_t i, double v)
{
    if (i == Flush || lastPoint == Flush || i <= lastPoint) {
        const bool flush = i == Flush;
        const Point maxSide{i, flush ? -1e300 : v};
        const Point minSide{i, flush ? 1e300 : v};
        candidateMax = lowest = referenceMax = maxSide;
        candidateMin = highest = referenceMin = minSide;
        lastPoint = i;
        return 0;
    }
    uint32_t found = 0;
    const Point here{i, v};

    if (referenceMax.value > v) {
        referenceMax = here;
        bool isMax = false;
        if (v + delta < candidateMax.value && lowest.value + delta < candidateMax.value) {
            found |= FoundMaximum;
            foundMaximum = candidateMax;
            isMax = true;
        }
        if (v < lowest.value || isMax)
            candidateMax = lowest = here;
    } else if (v > candidateMax.value) {
        referenceMax = candidateMax = here;
    }

    if (v > referenceMin.value) {
        referenceMin = here;
        bool isMin = false;
        if (v - delta > candidateMin.value && highest.value - delta > candidateMin.value) {
            found |= FoundMinimum;
            foundMinimum = candidateMin;
            isMin = true;
        }
        if (v > highest.value || isMin)
            candidateMin = highest = here;
    } else if (v < candidateMin.value) {
        referenceMin = candidateMin = here;
    }

    lastPoint = i;
    return found;
}

// ---- instance commands ----------------------------------------------------

namespace {

void showReport(const char* text)
{
    showMessage(MessageInformation, text, "Data Processing");
}

bool allFinite(size_t count, const double* v)
{
    if (!v)
        return true;
    for (size_t k = 0; k < count; ++k)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

// What is wrong with a spectrum whose line width failed with 1: reported
// instead of the general message of 1 ("Can't load DLL").
void lineWidthRefusal(uint32_t n, const double* staged, char* text, size_t size)
{
    if (!allFinite(2 * size_t(n), staged))
        formatText(text, size, "Spectrum holds a NaN or infinite value");
    else
        formatText(text, size, "Spectrum is flat: no line width");
}

}  // namespace

ResultCode DPI::statistics()
{
    dropStagedIfStale();
    DpiBlock& w = *results;
    if (mode & ModeRecompute)
        cache &= ~uint32_t(CacheStatistics);
    if (!w.slot[WkStatistics].words.first)
        cache &= ~uint32_t(CacheStatistics);
    if (!(cache & CacheStatistics)) {
        release(StageStatistics);
        if (ResultCode r = prepare(0x30003))
            return r;
        const uint32_t n = pointCount();
        const uint32_t kind = dataKind();
        if (kind != KindReal && kind != KindComplex)
            return RcIllegalItemsType;
        const double* z = staged();
        auto* real = static_cast<ArrayStatistics*>(std::calloc(1, sizeof(ArrayStatistics)));
        if (!real)
            return RcOutOfMemory;
        w.slot[WkStatistics].words.first = pointerWord(real);
        if (ResultCode r = arrayStatistics(n, z, real))
            return r;
        if (kind == KindComplex) {
            auto* imag = static_cast<ArrayStatistics*>(std::calloc(1, sizeof(ArrayStatistics)));
            if (!imag)
                return RcOutOfMemory;
            w.slot[WkStatistics].words.second = pointerWord(imag);
            if (ResultCode r = arrayStatistics(n, z + n, imag))
                return r;
        }
    }
    cache |= CacheStatistics;
    if (mode & ModeReport) {
        const auto* re = wordPointer<ArrayStatistics>(w.slot[WkStatistics].words.first);
        const auto* im = wordPointer<ArrayStatistics>(w.slot[WkStatistics].words.second);
        const char* part =
            "\n   Maximum:\t%9.4e at point %" PRIu32 "\n   Minimum:\t%9.4e at point %" PRIu32
            "\n   Total rms:\t%9.4e\n   Variance:\t%9.4e\n   Variation:\t%9.4e";
        char line[512];
        char text[1200];
        formatText(text, sizeof text, "Number of points:\t%" PRIu32 "\n\nARRAY STATISTICS of REAL part:",
                      pointCount());
        formatText(line, sizeof line, part, re->maximum, re->maximumPoint, re->minimum, re->minimumPoint,
                      re->rms, re->variance, re->variation);
        std::strncat(text, line, sizeof text - std::strlen(text) - 1);
        if (im) {
            std::strncat(text, "\n\nARRAY STATISTICS of IMAGINARY part:", sizeof text - std::strlen(text) - 1);
            formatText(line, sizeof line, part, im->maximum, im->maximumPoint, im->minimum, im->minimumPoint,
                          im->rms, im->variance, im->variation);
            std::strncat(text, line, sizeof text - std::strlen(text) - 1);
        }
        showReport(text);
    }
    return RcOk;
}

ResultCode DPI::noise()
{
    dropStagedIfStale();
    DpiBlock& w = *results;
    if (mode & ModeRecompute)
        cache &= ~uint32_t(CacheNoise);
    if (cache & CacheNoise)
        return RcOk;
    ResultCode r = prepare(0x30000);
    if (!r) {
        const uint32_t n = pointCount();
        const double* z = staged();
        double re = 0, im = 0;
        switch (dataKind()) {
        case KindReal:
            r = noiseEstimate(n, z, &re);
            break;
        case KindComplex:
            r = noiseEstimate(n, z, &re);
            if (!r)
                r = noiseEstimate(n, z + n, &im);
            break;
        default:
            r = RcIllegalItemsType;
        }
        // NaN sorts nowhere: the differences' order, and so sigma, would
        // be arbitrary.
        if (!r && !allFinite(2 * size_t(n), z))
            r = RcFailed;
        if (!r) {
            w.slot[WkNoiseReal].value = re;
            w.slot[WkNoiseImag].value = im;
            cache |= CacheNoise;
            if (mode & ModeReport) {
                char text[256];
                formatText(text, sizeof text, "NOISE standard deviations:\nReal part\t %10.3g\nImag part\t %10.3g",
                              re, im);
                showReport(text);
            }
        }
    }
    char cause[128] = "";
    if (r == RcFailed) {
        if (!allFinite(2 * size_t(pointCount()), staged()))
            formatText(cause, sizeof cause, "Spectrum holds a NaN or infinite value");
        else
            formatText(cause, sizeof cause, "Spectrum of %" PRIu32 " points: noise needs at least %" PRIu32,
                       pointCount(), kNoiseMinimumPoints);
    }
    return reportResult(r, *cause ? cause : nullptr);
}

ResultCode DPI::lineWidth()
{
    dropStagedIfStale();
    DpiBlock& w = *results;
    if (mode & ModeRecompute)
        cache &= ~uint32_t(CacheLineWidth);
    if (cache & CacheLineWidth)
        return RcOk;
    ResultCode r = prepare(0x30000);
    if (!r) {
        const uint32_t kind = dataKind();
        double width = 0;
        if (kind != KindReal && kind != KindComplex)
            r = RcIllegalItemsType;
        else
            r = meanLineWidth(pointCount(), staged(), 1, &width);
        if (!r) {
            w.slot[WkLineWidth].value = width;
            cache |= CacheLineWidth;
            if (mode & ModeReport) {
                char text[256];
                formatText(text, sizeof text, "Mean linewidth [points]:%10.3g\nMean T2_star [1/points]:%10.3g", width,
                              1.0 / (width * M_PI));
                showReport(text);
            }
        }
    }
    char cause[128] = "";
    if (r == RcFailed)
        lineWidthRefusal(pointCount(), staged(), cause, sizeof cause);
    return reportResult(r, *cause ? cause : nullptr);
}

ResultCode DPI::arrayOp(uint32_t code)
{
    ResultCode r = prepare(0x30011);
    if (!r) {
        const uint32_t kind = dataKind();
        DpiBlock& w = *results;
        double* out = nullptr;
        if (kind != KindReal && kind != KindComplex) {
            r = RcIllegalItemsType;
        } else if (dimensionCount() == 1) {
            r = newComplexOp1D(pointCount(), staged(), &out, code, doubleParameter(0), doubleParameter(1));
        } else if (dimensionCount() == 2) {
            // The two dimensions that count, in order.
            uint32_t dims[2] = {0, 0}, found = 0;
            for (uint32_t s : sizes)
                if (s && found < 2)
                    dims[found++] = s;
            if (uint64_t(dims[0]) * dims[1] != pointCount())
                r = RcSizeMismatch;
            else
                r = newComplexOp2D(dims[0], dims[1], staged(), &out, code, doubleParameter(0), doubleParameter(1));
        } else {
            r = RcTooManyDimensions;
        }
        if (out) {
            w.slot[WkOutput].words.first = pointerWord(out);
            w.slot[WkOutputPoints].words.first = pointCount();
        }
    }
    if (r) {
        finish(StageOutputDoubles);
        return r;
    }
    return finish(0x3000010);
}
