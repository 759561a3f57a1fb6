/*
 * Measures how far stacked host spectra lie from one another by cumulative-distribution distances,
 * either over whole spectra or over a ppm region and its sub-regions. compareSpectra goes through
 * compare, which checks the mode and the stack. In global mode compare reads each real part and
 * measures it against spectrum 0 with cumulativeDistance. In the region modes it reads a
 * RegionSetup from params and runs regionDistances, collecting each distance through a sink.
 * spectrumGeometry maps ppm to points (point = zeroPoint − ppm × pointsPerPpm) for regionWeights
 * and regionDistances, and report text builds up in one string that is shown once at the end.
 */
#include "compare.h"
#include "arrayops.h"
#include "frame.h"
#include "hostadapters.h"
#include "numeric.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace yarbex {

namespace {

const char* const kTitle = "Comparison of spectra";

// Rounds v to the nearest count within the full 32-bit range through roundToUnsigned; its result
// code is ignored and r starts at 0.
uint32_t nearestCount(double v)
{
    uint32_t r = 0;
    roundToUnsigned(v, &r, 0, 0xFFFFFFFFu);
    return r;
}

// A null out makes this a no-op, so callers pass the optional report without checking it; each
// piece is formatted through a 512-byte buffer before it is appended.
void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* format, ...)
{
    if (!out)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    formatTextV(line, sizeof line, format, args);
    va_end(args);
    out->append(line);
}

// The signed power transform of every value.
void powerTransform(uint32_t n, double* v, double s)
{
    // Exponents below 0.1 are raised to 0.1; the sign of each value is kept and zeros stay zero,
    // e.g. −4 with s = 0.5 becomes −2.
    if (s < 0.1)
        s = 0.1;
    for (uint32_t i = 0; i < n; ++i) {
        if (v[i] > 0)
            v[i] = std::pow(v[i], s);
        else if (v[i] < 0)
            v[i] = -std::pow(-v[i], s);
    }
}

// Owns one malloc'd buffer and frees it at scope exit, so each early return inside the comparison
// loops releases what was read so far.
struct Freer {
    double* p = nullptr;
    ~Freer() { std::free(p); }
};

}  // namespace

ResultCode spectrumGeometry(IHostSpectrum* s, uint32_t* size, SpectrumGeometry* g)
{
    SpectrumDescription d{};
    if (!s || !s->describe(1, &d))
        return RcInternalLow;
    // A spectral width of 0 would put every shift at an infinite point.
    const double p = double(d.size) / double(d.spectralWidth);
    const double z = double(d.size) + double(d.offset) * p;
    const double P = p * double(d.frequency);
    // Example: size 1000 and width 5000 Hz give p = 0.2 points/Hz; at 500 MHz P = 100 points/ppm,
    // so 1 ppm lies 100 points below zeroPoint.
    if (!std::isfinite(p) || !std::isfinite(z) || !std::isfinite(P) || d.spectralWidth == 0)
        return RcInternalLow;
    if (size)
        *size = s->size(1);
    if (g) {
        g->pointsPerHz = p;
        g->zeroPoint = z;
        g->pointsPerPpm = P;
    }
    return RcOk;
}

// Every point starts at weight 1 and each multiplet multiplies in a dip: 0 across its span and 1 −
// exp(−t²) outside it, with t the distance from the span in units of half. *weights is set before
// the multiplet list is read, so the caller owns the all-ones array even when no list exists and
// only a warning is shown.
ResultCode regionWeights(IHostSpectrum* spectrum, double** weights)
{
    if (!spectrum)
        return RcMissingData;
    if (!weights)
        return RcMissingBuffer;
    *weights = nullptr;
    SpectrumGeometry g;
    uint32_t n = 0;
    if (ResultCode r = spectrumGeometry(spectrum, &n, &g))
        return r;
    double* w = allocDoubles(n);
    if (!w)
        return RcOutOfMemory;
    for (uint32_t k = 0; k < n; ++k)
        w[k] = 1.0;
    *weights = w;
    IHostMultipletList* list = spectrum->multiplets(1);
    if (!list) {
        showMessage(MessageWarning, "Undefined solvent", kTitle);
        return RcOk;
    }
    const uint32_t count = list->count();
    for (uint32_t i = 0; i < count; ++i) {
        IHostMultiplet* m = list->item(i);
        // The first null multiplet ends the scan; later ones are not weighted.
        if (!m)
            break;
        const double q = g.zeroPoint - m->centre() * g.pointsPerPpm;
        // Half the multiplet width in points, truncated; below 10, or NaN, it becomes 10, which
        // also sets the width of the edge fall-off.
        double half = std::trunc(m->width() * g.pointsPerPpm / 2);
        if (!(half >= 10))
            half = 10;
        uint32_t lines = m->lineCount();
        if (lines == 0)
            lines = 1;
        // For 2+ lines the span grows by half the spread of the lines: 3 lines of J = 7 Hz at 0.2
        // points/Hz give 2 × 1.4 / 2 = 1.4 points on top of half.
        const double J = lines >= 2 ? m->coupling() * g.pointsPerHz : 0.0;
        const double h = (lines - 1) * J / 2 + half;
        double lo = q - h, hi = q + h;
        if (!std::isfinite(lo) || !std::isfinite(hi))
            continue;
        if (lo < 0)
            lo = 0;
        else if (lo >= n)
            lo = n - 1.0;
        if (hi >= n)
            hi = n - 1.0;
        else if (hi < 0)
            hi = 0;
        // Points between lo and hi inclusive get weight 0; e.g. with half 10, the point 10 below
        // lo gets 1 − e⁻¹ ≈ 0.632.
        for (uint32_t k = 0; k < n; ++k) {
            double f = 0.0;
            if (k < lo) {
                const double t = (lo - k) / half;
                f = 1 - std::exp(-t * t);
            } else if (k > hi) {
                const double t = (k - hi) / half;
                f = 1 - std::exp(-t * t);
            }
            w[k] *= f;
        }
    }
    return RcOk;
}

// Two layouts: equal parts reads low, high, edge and parts from params[2..5] and spaces the bounds
// evenly (low 1, high 4, 3 parts give 1, 2, 3, 4); given boundaries reads edge and parts from
// params[2..3] and parts + 1 bounds from params[4] on. params[0] and params[1] are left for the
// transform and its exponent.
ResultCode readRegionSetup(const double* params, bool givenBoundaries, RegionSetup* setup)
{
    if (!params || !setup)
        return RcMissingInput;
    RegionSetup s;
    if (!givenBoundaries) {
        s.parts = nearestCount(params[5]);
        s.edge = params[4];
        s.low = params[2];
        s.high = params[3];
    } else {
        s.parts = nearestCount(params[3]);
        s.edge = params[2];
    }
    if (s.parts > kMaxSubRegions)
        return RcIllegalMode;
    s.bounds.resize(size_t(s.parts) + 1);
    if (!givenBoundaries) {
        s.bounds[0] = s.low;
        for (uint32_t k = 1; k < s.parts; ++k)
            s.bounds[k] = s.low + k * (s.high - s.low) / s.parts;
        s.bounds[s.parts] = s.high;
    } else {
        for (uint32_t k = 0; k <= s.parts; ++k)
            s.bounds[k] = params[4 + k];
        s.low = s.bounds[0];
        s.high = s.bounds[s.parts];
    }
    *setup = std::move(s);
    return RcOk;
}

// Geometry and weights come from spectrum 0 and apply to every spectrum. Each compared pair sends
// its whole-region distance to sink, then one per sub-region in bound order, so a pair yields
// parts + 1 values.
ResultCode regionDistances(IHostSpectraStack* stack, uint32_t flags, uint32_t transform, double exponent,
                           const RegionSetup& setup, const std::function<void(double)>& sink, std::string* report)
{
    const uint32_t c = stack ? stack->count() : 0;
    IHostSpectrum* first = c ? stack->item(0) : nullptr;
    uint32_t n = 0;
    SpectrumGeometry g;
    if (ResultCode r = spectrumGeometry(first, &n, &g))
        return r;
    Freer weights;
    if (flags & CompareWeights)
        if (ResultCode r = regionWeights(first, &weights.p))
            return r;
    // The edge is converted from ppm to points; the window bounds below map ppm to points the same
    // way, higher ppm to lower points, so low and high arrive in reverse order.
    const double z = g.zeroPoint, P = g.pointsPerPpm, edge = setup.edge * P;
    appendf(report, "Region [%3.2f,%3.2f] ppm; edge: %2.2f ppm; sub-regions: %" PRIu32 "\n", setup.low, setup.high,
            setup.edge, setup.parts);

    // Transform 1 applies the signed power first, then the weights, in the same way to reference
    // and compared spectrum.
    auto prepare = [&](double* v) {
        if (transform == 1)
            powerTransform(n, v, exponent);
        if (weights.p)
            multiplyArray(n, weights.p, v);
    };
    // Without CompareAllPairs only spectrum 0 is a reference; with it every spectrum up to the
    // last but one is, each compared with all later ones, e.g. 4 spectra give references 0, 1, 2
    // and 6 pairs.
    const uint32_t lastReference = (flags & CompareAllPairs) && c >= 2 ? c - 2 : 0;
    for (uint32_t r = 0; r <= lastReference; ++r) {
        Freer ref;
        if (ResultCode rc = readHostRealPart(stack->item(r), &ref.p, r == 0 ? 0 : n))
            return rc;
        prepare(ref.p);
        appendf(report, "Distance from Spectrum %" PRIu32 " to:\n", r);
        for (uint32_t k = r + 1; k < c; ++k) {
            Freer other;
            if (ResultCode rc = readHostRealPart(stack->item(k), &other.p, n))
                return rc;
            prepare(other.p);
            double d = 0;
            if (ResultCode rc = windowedCumulativeDistance(n, ref.p, other.p, &d, z - setup.low * P,
                                                           z - setup.high * P, edge))
                return rc;
            appendf(report, "   Spectrum %" PRIu32 ": global = %g\n", k, d);
            sink(d);
            for (uint32_t j = 1; j <= setup.parts; ++j) {
                double dj = 0;
                if (ResultCode rc = windowedCumulativeDistance(n, ref.p, other.p, &dj, z - setup.bounds[j - 1] * P,
                                                               z - setup.bounds[j] * P, edge))
                    return rc;
                appendf(report, "      %3.4f\tin [%3.2f,%3.2f] ppm\n", dj, setup.bounds[j - 1], setup.bounds[j]);
                sink(dj);
            }
        }
    }
    return RcOk;
}

namespace {

// A mode outside 20001..20003 answers RcMissingInput for an empty or null stack and
// RcUnknownCommand otherwise; fewer than 2 spectra raise a critical message.
ResultCode compare(IHostSpectraStack* stack, uint32_t mode, uint32_t flags, double* params, uint32_t capacity)
{
    const uint32_t c = stack ? stack->count() : 0;
    if (mode < CompareGlobal || mode > CompareBoundaries)
        return c == 0 ? RcMissingInput : RcUnknownCommand;
    if (!stack || !params)
        return RcMissingInput;
    if (c < 2) {
        showMessage(MessageCritical, "At least 2 stacked spectra are needed", kTitle);
        return RcMissingInput;
    }
    // params[0] chooses the transform and params[1] its exponent; both apply only to the region
    // modes.
    const uint32_t t = nearestCount(params[0]);
    const double s = params[1];
    std::string text;
    std::string* report = (flags & CompareReport) ? &text : nullptr;

    if (mode == CompareGlobal) {
        IHostSpectrum* first = stack->item(0);
        uint32_t n = 0;
        if (ResultCode r = spectrumGeometry(first, &n, nullptr))
            return r;
        if (flags & CompareWeights) {
            // Made (and their failure counted) as in the region modes, but
            // not applied to global distances.
            Freer weights;
            if (ResultCode r = regionWeights(first, &weights.p))
                return r;
        }
        // Global distances go only to the report; params is not written in this mode.
        appendf(report, "Distance (0-1) from Spectrum 0 to:\n\n");
        Freer ref;
        if (ResultCode r = readHostRealPart(first, &ref.p, n))
            return r;
        for (uint32_t i = 1; i < c; ++i) {
            Freer other;
            if (ResultCode r = readHostRealPart(stack->item(i), &other.p, n))
                return r;
            double d = 0;
            if (ResultCode r = cumulativeDistance(n, ref.p, other.p, &d))
                return r;
            appendf(report, "Spectrum %" PRIu32 ": %g\n", i, d);
        }
    } else {
        RegionSetup setup;
        if (ResultCode r = readRegionSetup(params, mode == CompareBoundaries, &setup))
            return r;
        // Written over the parameters only once every distance is had: a
        // failure leaves the caller's array as it was.
        std::vector<double> distances;
        // At most capacity distances are kept; later ones are dropped without error.
        auto sink = [&](double d) {
            if (distances.size() < capacity)
                distances.push_back(d);
        };
        if (ResultCode r = regionDistances(stack, flags, t, s, setup, sink, report))
            return r;
        // Distances overwrite params from index 0, so the region parameters read above are
        // replaced.
        std::copy(distances.begin(), distances.end(), params);
    }
    if (report)
        showMessage(MessageInformation, text.c_str(), kTitle);
    return RcOk;
}

}  // namespace

const char* distanceFailure(ResultCode r)
{
    // The one cause of 1 once the spectra are read: the general message of
    // 1 would say nothing about it.
    return r == RcFailed ? "Spectrum values sum to zero: no distance" : nullptr;
}

// *result is only ever cleared here; the returned status is the low 16 bits of what reportResult
// gives, with the zero-sum message when the code is RcFailed.
uint32_t compareSpectra(IHostSpectraStack* stack, uint32_t mode, uint32_t flags, double* params, uint32_t capacity,
                        uint32_t* result)
{
    if (result)
        *result = 0;
    const ResultCode r = compare(stack, mode, flags, params, capacity);
    return reportResult(r, distanceFailure(r)) & 0xFFFF;
}

}  // namespace yarbex
