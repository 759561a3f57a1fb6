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

ResultCode yarbex::noiseEstimate(uint32_t n, const double* x, double* sigma)
{
    if (!x)
        return RcMissingData;
    if (!sigma)
        return RcMissingBuffer;
    if (n < kNoiseMinimumPoints)
        return RcFailed;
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

ResultCode yarbex::decayTime(uint32_t n, const double* data, uint32_t fromSpectrum, double* t)
{
    if (!data)
        return RcMissingData;
    if (!t)
        return RcMissingBuffer;
    const double* z = data;
    double* copy = nullptr;
    uint32_t m = n;
    if (fromSpectrum) {
        if (n > 0x7FFFFFFFu)
            return RcOutOfMemory;
        copy = allocDoubles(2 * n);
        if (!copy)
            return RcOutOfMemory;
        copyArray(2 * n, data, copy);
        // The spectrum's baseline level is no line: it is all at time 0
        // and made the decay look fast (lines of 4 to 20 points on an
        // offset of 1000 measured 1645 points wide).
        if (!subtractMedian(n, copy) || !subtractMedian(n, copy + n)) {
            std::free(copy);
            return RcOutOfMemory;
        }
        if (ResultCode r = fft(n, copy, 1)) {
            std::free(copy);
            return r;
        }
        z = copy;
        m = n / 2;
    }
    double S0 = 0, S1 = 0, A0 = 0, A1 = 0;
    for (uint32_t k = 0; k < m; ++k) {
        const double p = z[k] * z[k] + z[n + k] * z[n + k];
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
    return RcOk;
}

ResultCode yarbex::meanLineWidth(uint32_t n, const double* data, uint32_t fromSpectrum, double* width)
{
    if (!width)
        return RcMissingBuffer;
    double t = 0;
    if (ResultCode r = decayTime(n, data, fromSpectrum, &t))
        return r;
    *width = n / (M_PI * t);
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
    else if (n & (n - 1))
        formatText(text, size, "Spectrum of %" PRIu32 " points: line width needs a power of two", n);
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
