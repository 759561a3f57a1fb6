// Line lists from detection, model synthesis, fit ranges and the
// one-dimensional line searches.
#include "detect.h"
#include "numeric.h"
#include "peak.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>

namespace yarbex {

// ---- neighbours -----------------------------------------------------------

cPeak1D* cPeak1D::nextPeak() const
{
    // Null at either end of the list, or when the neighbouring item is not a cPeak1D; every list
    // walk in this file stops at that null.
    return dynamic_cast<cPeak1D*>(next);
}

cPeak1D* cPeak1D::previousPeak() const
{
    return dynamic_cast<cPeak1D*>(previous);
}

cPeak1DList* cPeak1D::list() const
{
    return dynamic_cast<cPeak1DList*>(owner);
}

cPeak1D* cPeak1DList::firstPeak() const
{
    return dynamic_cast<cPeak1D*>(first);
}

// The trailing unnamed count and two doubles are ignored; the line's own point range decides which
// entries of array render touches.
ResultCode cPeak1D::renderRange(uint32_t n, double* array, int32_t* first, int32_t* last, int32_t mode,
                                uint32_t lineMode, double q, uint32_t, double, double)
{
    int32_t a = 0, b = 0;
    // n is capped at the largest int32_t so a large unsigned count cannot turn negative in the
    // signed range computation.
    pointRange(int32_t(std::min<uint32_t>(n, 0x7FFFFFFF)), &a, &b);
    if (first)
        *first = a;
    if (last)
        *last = b;
    return render(n, array, a, b, mode, lineMode, q);
}

// ---- building the list ----------------------------------------------------

ResultCode cPeak1DList::addDetectedPeaks(int32_t n, const uint32_t* flags, const double* S, double w, double sigma)
{
    // Empty or missing input adds no line and still succeeds.
    if (n < 1 || !flags || !S)
        return RcOk;
    // The half-width q of the search for the lowest neighbour is 4 w points, held inside the
    // int32_t range; a NaN width gives 0. For w = 2, q = 8.
    double q4 = 4 * w;
    if (!(q4 < 0x7FFFFFFF))
        q4 = std::isnan(q4) ? 0 : 0x7FFFFFFF;
    const int64_t q = int64_t(q4 < -0x7FFFFFFF ? -0x7FFFFFFF : q4);
    // Reads the smoothed array with the index clamped to its ends, so the q ≤ 0 branch never reads
    // outside S.
    auto at = [&](int64_t k) { return S[std::clamp<int64_t>(k, 0, n - 1)]; };
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t fi = flags[i];
        if (!(fi & FlagCandidate))
            continue;
        // When one point carries several flags, curvature wins over maximum, and maximum wins over
        // rise/fall.
        const uint32_t origin = (fi & FlagCurvature) ? OriginCurvature
                                : (fi & FlagMaximum)  ? OriginMaximum
                                                      : OriginRiseFall;
        // Without a FlagLeft point before i the left bound is 0; without a FlagRight point after
        // it the right bound is n.
        int64_t left = 0, right = n;
        for (int64_t k = i - 1; k >= 0; --k)
            if (flags[k] & FlagLeft) {
                left = k;
                break;
            }
        for (int64_t k = i + 1; k < n; ++k)
            if (flags[k] & FlagRight) {
                right = k;
                break;
            }
        // Example: a left marker at 10 and a right marker at 20 give a width of 11; a candidate
        // with no markers at all gets n + 1.
        const double width = double(right - left + 1);
        // The lowest smoothed value on each side within 4 w; a side with no
        // points (at an edge) is left out.
        double lmin = HUGE_VAL, rmin = HUGE_VAL;
        // With q zero or negative there is no window, and each side takes the single clamped point
        // at i − q or i + q. For q = 0 both sides are S[i] itself, so the amplitude is 0.
        if (q <= 0) {
            lmin = at(i - q);
            rmin = at(i + q);
        } else {
            for (int64_t k = std::max<int64_t>(i - q, 0); k < i; ++k)
                lmin = std::min(lmin, S[k]);
            for (int64_t k = i + 1; k <= std::min<int64_t>(i + q, n - 1); ++k)
                rmin = std::min(rmin, S[k]);
        }
        const double low = std::min(lmin, rmin);
        // Example: S[i] = 10 with a lowest neighbour of 3 gives amplitude 7. In a one-point array
        // both windows are empty, so the amplitude is 0.
        const double amplitude = low == HUGE_VAL ? 0.0 : S[i] - low;
        // Only lines of at least twice the noise level sigma are kept. They are appended in
        // ascending point order.
        if (amplitude >= 2 * sigma) {
            auto* line = new (std::nothrow) cPeak1D(origin, double(i), width, amplitude, 0.0, 0, 0, 0, 0);
            if (!line)
                return RcOutOfMemory;
            appendPeak(line);
        }
    }
    return RcOk;
}

// model, data and residual each hold 2n doubles: the real parts in the first n and the imaginary
// parts in the next n.
ResultCode cPeak1DList::synthesise(uint32_t n, double* model, const double* data, double* residual)
{
    if (!model)
        return RcMissingBuffer;
    const int32_t ni = int32_t(std::min<uint32_t>(n, 0x7FFFFFFF));
    // The whole model is cleared first, because each line only adds into its own point range.
    for (size_t k = 0; k < 2 * size_t(n); ++k)
        model[k] = 0.0;
    for (cPeak1D* p = firstPeak(); p; p = p->nextPeak()) {
        int32_t first = 0, last = 0;
        p->pointRange(ni, &first, &last);
        for (int32_t i = first; i <= last; ++i) {
            double re = 0, im = 0;
            // A failing line ends the synthesis with the model partly built and the residual not
            // written.
            if (ResultCode r = p->value(i, &re, &im))
                return r;
            model[i] += re;
            model[n + i] += im;
        }
    }
    // The residual is written only when both data and residual are given; otherwise only the model
    // is produced.
    if (data && residual)
        for (size_t k = 0; k < 2 * size_t(n); ++k)
            residual[k] = data[k] - model[k];
    return RcOk;
}

ResultCode cPeak1DList::setFitRanges(uint32_t n)
{
    size_t count = 0;
    for (cPeak1D* p = firstPeak(); p; p = p->nextPeak()) {
        // Each line first gets position ± max(7 width, 3), held inside [1, n − 2]. Example:
        // position 10, width 0.5 and n = 100 give h = 3.5 and the range [6.5, 13.5].
        const double h = std::max(7 * p->width, 3.0);
        p->fitHigh = std::min(p->position + h, double(n) - 2);
        p->fitLow = std::max(p->position - h, 1.0);
        ++count;
    }
    // With fewer than two lines, no two ranges can overlap.
    if (count < 2)
        return RcOk;
    // Consecutive lines (a, b) whose ranges overlap (b's low below a's
    // high) take the union of both until nothing changes; a line whose
    // range is not finite merges with neither neighbour. Passes over the
    // pairs spread a union one line per pass, so a chain of L lines took L
    // passes (16382 lines 16 points apart: 5 s). One sweep with a stack of
    // runs gives the same ranges: a line joins the run before it while
    // they overlap, and the grown run is checked against the one before.
    struct Run {
        cPeak1D* first;
        double low, high;
        bool finite;
    };
    // There is at most one run per line, so count entries always suffice for the stack.
    auto* runs = static_cast<Run*>(std::malloc(count * sizeof(Run)));
    if (!runs)
        return RcOutOfMemory;
    size_t top = 0;
    for (cPeak1D* p = firstPeak(); p; p = p->nextPeak()) {
        Run run{p, p->fitLow, p->fitHigh, std::isfinite(p->fitLow) && std::isfinite(p->fitHigh)};
        // Example: for ranges [0,5], [4,9] and [8,12], the second pops [0,5] and becomes [0,9],
        // and the third pops that and becomes [0,12], leaving one run for all three. A non-finite
        // run is never merged, so it holds only its own line.
        while (top > 0 && run.finite && runs[top - 1].finite && run.low < runs[top - 1].high) {
            const Run& before = runs[--top];
            run = Run{before.first, std::min(before.low, run.low), std::max(before.high, run.high), true};
        }
        runs[top++] = run;
    }
    // Runs sit on the stack in list order, each starting at its first line, so one walk advances k
    // whenever it meets the next run's first line.
    size_t k = 0;
    for (cPeak1D* p = firstPeak(); p; p = p->nextPeak()) {
        if (k + 1 < top && p == runs[k + 1].first)
            ++k;
        // A line in a non-finite run keeps its own range.
        if (runs[k].finite) {
            p->fitLow = runs[k].low;
            p->fitHigh = runs[k].high;
        }
    }
    std::free(runs);
    return RcOk;
}

// array holds 2n doubles, real parts then imaginary parts, and is cleared before any line is
// drawn.
ResultCode cPeak1DList::renderWithLineMode(uint32_t n, double* array, uint32_t lineMode, double q)
{
    if (!array)
        return RcMissingBuffer;
    for (size_t k = 0; k < 2 * size_t(n); ++k)
        array[k] = 0.0;
    uint32_t m = lineMode;
    for (cPeak1D* p = firstPeak(); p; p = p->nextPeak()) {
        // Without a positive q, every mode other than LineAsIs falls back to sticks. Because q is
        // the same for all lines, this happens at the first line or not at all.
        if (m != LineAsIs && q <= 0)
            m = LineStick;
        if (m == LineStick) {
            double area = 0;
            if (ResultCode r = p->area(&area))
                return r;
            // A stick puts the line's whole area on the nearest point: position 4.5 lands on 5 and
            // 4.4 on 4. Positions outside [0, n) are dropped.
            const double k = std::floor(p->position + 0.5);
            if (k >= 0 && k < n)
                array[size_t(k)] += area;
            continue;
        }
        int32_t first = 0, last = 0;
        // Other modes draw through renderRange with mode 1 over the line's own point range.
        if (ResultCode r = p->renderRange(n, array, &first, &last, 1, m, q))
            return r;
    }
    return RcOk;
}

// ---- line searches --------------------------------------------------------

double cPeak1D::residualCost(int32_t start, uint32_t count, double* scratch, const double* target) const
{
    // Evaluates the line's real part at count consecutive points from start, leaves target minus
    // model in scratch and scores that with fitCost. Any failing evaluation gives HUGE_VAL, so a
    // search never prefers that value.
    for (uint32_t j = 0; j < count; ++j) {
        double re = 0;
        if (value(double(start) + j, &re, nullptr))
            return HUGE_VAL;
        scratch[j] = target[j] - re;
    }
    return fitCost(count, scratch);
}

namespace {

// Step rules for one line search. up and down give the next trial value, the allowed tests reject
// a trial without costing it, and the stop tests end a run of improving steps.
struct SearchRules {
    std::function<double(double)> up, down;
    // Whether a step to the value may be taken at all.
    std::function<bool(double)> upAllowed = [](double) { return true; };
    std::function<bool(double)> downAllowed = [](double) { return true; };
    // Checked after an improving step.
    std::function<bool(double)> stopUp, stopDown;
    bool multiplicative = false;  // abscissas down(v), v, up(v); else -step, 0, +step
    double factor = 1.0;          // the multiplicative step
    double step = 0.0;            // the additive step
    // Fits the parabola even when the best value is not a strict minimum between its two
    // neighbours.
    bool alwaysVertex = false;
};

// One search over one value; cost(v) sets the value and judges it.
double search(double s, const SearchRules& r, const std::function<double(double)>& cost)
{
    // Starts at s and steps up while the cost falls. Only when the first up-step does not improve
    // does it step down instead. The best value v ends with its cost cv and, where known, the
    // costs cd below it and cu above it.
    const double cs = cost(s);
    double v = s, cv = cs;
    bool haveUp = false, haveDown = false;
    double cu = 0, cd = 0;

    double nv = r.up(v);
    bool taken = r.upAllowed(nv);
    double cn = taken ? cost(nv) : 0.0;
    if (taken && cn < cv) {
        for (;;) {
            const double previousCost = cv;
            v = nv;
            cv = cn;
            haveDown = true;
            // While stepping up, the previous best becomes the lower neighbour.
            cd = previousCost;
            if (r.stopUp(v))
                break;
            nv = r.up(v);
            taken = r.upAllowed(nv);
            cn = taken ? cost(nv) : 0.0;
            if (!(taken && cn < cv)) {
                haveUp = taken;
                cu = cn;
                break;
            }
        }
    } else {
        haveUp = taken;
        cu = cn;
        nv = r.down(s);
        taken = r.downAllowed(nv);
        cn = taken ? cost(nv) : 0.0;
        if (taken && cn < cv) {
            for (;;) {
                const double previousCost = cv;
                v = nv;
                cv = cn;
                haveUp = true;
                cu = previousCost;
                if (r.stopDown(v))
                    break;
                nv = r.down(v);
                taken = r.downAllowed(nv);
                cn = taken ? cost(nv) : 0.0;
                if (!(taken && cn < cv)) {
                    haveDown = taken;
                    cd = cn;
                    break;
                }
            }
        } else {
            haveDown = taken;
            cd = cn;
        }
    }
    // A neighbour whose cost was never computed counts as no lower.
    if (!haveUp)
        cu = cv;
    if (!haveDown)
        cd = cv;

    double result = v;
    if (r.alwaysVertex || (cv < cu && cv < cd)) {
        double x0, x2, x1 = 0;
        if (r.multiplicative) {
            // Multiplicative rules use the actual values v/factor, v and v·factor. Example:
            // starting at 10 with factor 1.05, 10.5 improves but 11.025 does not, so the parabola
            // runs through (10, cd), (10.5, cv) and (11.025, cu).
            x0 = v / r.factor;
            x1 = v;
            x2 = v * r.factor;
        } else {
            // Additive rules use the offsets −step, 0 and +step around v, so the vertex is added
            // to v.
            x0 = -r.step;
            x2 = r.step;
        }
        double xv = 0, yv = 0;
        const double c = parabolaVertex(x0, x1, x2, cd, cv, cu, &xv, &yv);
        // Equal costs (no curvature) or a vertex that is not a number keep
        // the value.
        if (c != 0 && std::isfinite(c) && std::isfinite(xv))
            result = r.multiplicative ? xv : v + xv;
    }
    // cost sets the parameter as it judges it, so this last call leaves the line holding the
    // result rather than the last trial value.
    cost(result);
    return result;
}

}  // namespace

// Amplitude moves in 5 % steps and stops above twice its start or below twice the noise level. The
// parabola is always tried.
void cPeak1D::fitAmplitude(int32_t start, uint32_t count, double* scratch, const double* target, double sigma)
{
    const double s = amplitude;
    SearchRules r;
    r.up = [](double v) { return v * 1.05; };
    r.down = [](double v) { return v / 1.05; };
    r.stopUp = [s](double v) { return v > 2 * s; };
    r.stopDown = [sigma](double v) { return v < 2 * sigma; };
    r.multiplicative = true;
    r.factor = 1.05;
    r.alwaysVertex = true;
    search(s, r, [&](double v) {
        amplitude = v;
        return residualCost(start, count, scratch, target);
    });
}

// Width moves in 2 % steps, held between half and one and a half times its start.
void cPeak1D::fitWidth(int32_t start, uint32_t count, double* scratch, const double* target)
{
    const double s = width;
    SearchRules r;
    r.up = [](double v) { return v * 1.02; };
    r.down = [](double v) { return v / 1.02; };
    r.stopUp = [s](double v) { return v > 1.5 * s; };
    r.stopDown = [s](double v) { return v < 0.5 * s; };
    r.multiplicative = true;
    r.factor = 1.02;
    search(s, r, [&](double v) {
        width = v;
        return residualCost(start, count, scratch, target);
    });
}

void cPeak1D::fitPosition(int32_t start, uint32_t count, double* scratch, const double* target)
{
    const double s = position;
    // Position moves in steps of 5 % of the width and stops beyond half a width from its start:
    // width 2 gives steps of 0.1 and a limit of 1.
    const double step = 0.05 * width;
    const cPeak1D* after = nextPeak();
    const cPeak1D* before = previousPeak();
    SearchRules r;
    r.up = [step](double v) { return v + step; };
    r.down = [step](double v) { return v - step; };
    // A trial beyond the next line's position or before the previous line's is never costed.
    r.upAllowed = [after](double v) { return !(after && v > after->position); };
    r.downAllowed = [before](double v) { return !(before && v < before->position); };
    const double limit = 0.5 * width;
    r.stopUp = [s, limit](double v) { return std::fabs(v - s) > limit; };
    r.stopDown = r.stopUp;
    r.step = step;
    search(s, r, [&](double v) {
        position = v;
        return residualCost(start, count, scratch, target);
    });
}

void cPeak1D::fitPhase(int32_t start, uint32_t count, double* scratch, const double* target)
{
    const double s = phase;
    // Phase moves in steps of π/40.
    const double step = M_PI / 2 / 20;
    SearchRules r;
    r.up = [step](double v) { return v + step; };
    r.down = [step](double v) { return v - step; };
    r.stopUp = [s](double v) { return std::fabs(v - s) > 180.0; };
    r.stopDown = r.stopUp;
    r.step = step;
    search(s, r, [&](double v) {
        phase = v;
        return residualCost(start, count, scratch, target);
    });
}

// ---- splitting and refinement ----------------------------------------------

ResultCode cPeak1D::split(int32_t n, const double* residual, double sigma)
{
    // A line already split, or the copy a split made, is not split again until refine clears the
    // mark.
    if (itemFlags & SplitMark)
        return RcOk;
    double d = 0;
    if (amplitude > 100 * sigma && residual) {
        // Example: position 50 and width 3 give c = 50, l = 46 and h = 53. d is how far the
        // residual at the centre sits from the mean of the two flanks.
        const double c = std::floor(position + 0.5);
        const double l = std::floor(position - width - 0.5);
        const double h = std::floor(position + width + 0.5);
        // A line that close to an edge is not split.
        if (!(l >= 0 && h < n && c >= 0 && c < n))
            return RcOk;
        d = std::fabs(residual[size_t(c)] - (residual[size_t(l)] + residual[size_t(h)]) / 2);
    }
    // A line whose residual at the centre stays within 50 sigma of the flanks is kept whole.
    if (!(d > 50 * sigma))
        return RcOk;
    auto* copy = new (std::nothrow) cPeak1D(*this);
    if (!copy)
        return RcOutOfMemory;
    // The line becomes two halves of equal amplitude, 0.2 apart and centred on the old position.
    amplitude /= 2;
    copy->amplitude = amplitude;
    copy->position = position + 0.1;
    position -= 0.1;
    itemFlags |= SplitMark;
    copy->itemFlags |= SplitMark;
    cPeak1DList* l = list();
    if (!l) {
        delete copy;
        return RcOk;
    }
    ResultCode r = 0;
    // The copy goes directly after this line in list order.
    if (cPeak1D* successor = nextPeak())
        r = l->insertPeakBefore(copy, successor);
    else
        r = l->appendPeak(copy);
    if (r)
        return r;
    updateExtent(l->extentThreshold);
    return RcOk;
}

ResultCode cPeak1D::refine(int32_t n, double* residual, double sigma, uint32_t fitPhaseToo, uint32_t trySplit)
{
    // Nothing is refined without points or a residual.
    if (n <= 0 || !residual)
        return RcOk;
    ResultCode status = trySplit ? split(n, residual, sigma) : RcOk;
    const double p = position, w = width;
    if (!std::isfinite(p) || !std::isfinite(w))
        return status;
    // The window is position ± 3 width, narrowed to a neighbour's position where that lies inside
    // it, then widened to at least 3 points on each side.
    double lo = p - 3 * w, hi = p + 3 * w;
    if (const cPeak1D* before = previousPeak())
        if (before->position > lo && before->position < hi)
            lo = before->position;
    if (const cPeak1D* after = nextPeak())
        if (after->position < hi && after->position > lo)
            hi = after->position;
    if (p - lo < 3)
        lo = p - 3;
    if (hi - p < 3)
        hi = p + 3;
    // Example: lo = −2.5 and hi = 7.2 with n = 100 give points 0 to 7.
    const int32_t first = lo < 0 ? 0 : lo >= n ? n - 1 : int32_t(lo);
    const int32_t last = hi >= n ? n - 1 : hi < 0 ? 0 : int32_t(hi);
    if (last - first + 1 < 3)
        return RcOk;
    const uint32_t count = uint32_t(last - first + 1);

    double* target = allocDoubles(2 * count);
    double* scratch = allocDoubles(2 * count);
    if (!target || !scratch)
        status = RcOutOfMemory;
    if (!status) {
        // A fit range that rounds to one point gives a flat baseline.
        const int32_t i1 = std::clamp<int32_t>(int32_t(std::floor(fitLow + 0.5)), 0, n - 1);
        const int32_t i2 = std::clamp<int32_t>(int32_t(std::floor(fitHigh + 0.5)), 0, n - 1);
        // Example: i1 = 10 and i2 = 20 with residuals 1 and 3 give a slope of 0.2, so the baseline
        // at point 15 is 2.
        const double slope = i2 != i1 ? (residual[i2] - residual[i1]) / double(i2 - i1) : 0.0;
        for (uint32_t j = 0; j < count; ++j) {
            const int32_t x = first + int32_t(j);
            double re = 0;
            value(x, &re, nullptr);
            // The target is what this line alone should explain: the residual minus the baseline,
            // with the line's own current contribution added back in.
            target[j] = residual[x] - (residual[i1] + double(x - i1) * slope) + re;
        }
        // The searches run on a copy, so this line and the residual stay as they were until the
        // fit ends.
        cPeak1D* work = workingCopy(*this);
        if (!work) {
            status = RcOutOfMemory;
        } else {
            // A freshly split line gets two rounds of amplitude, width, position and optional
            // phase; any other line gets one.
            const int runs = (itemFlags & SplitMark) ? 2 : 1;
            for (int run = 0; run < runs; ++run) {
                work->fitAmplitude(first, count, scratch, target, sigma);
                work->fitWidth(first, count, scratch, target);
                work->fitPosition(first, count, scratch, target);
                if (fitPhaseToo)
                    work->fitPhase(first, count, scratch, target);
            }
            itemFlags &= ~uint32_t(SplitMark);

            // Keeps the residual equal to data minus model: the old line is added back over its
            // own range, then the fitted line is subtracted over its new range, which may differ.
            int32_t a = 0, b = 0;
            pointRange(n, &a, &b);
            for (int32_t i = a; i <= b; ++i) {
                double re = 0, im = 0;
                if (value(i, &re, &im))
                    break;
                residual[i] += re;
                residual[n + i] += im;
            }
            position = work->position;
            width = work->width;
            amplitude = work->amplitude;
            phase = work->phase;
            pointRange(n, &a, &b);
            for (int32_t i = a; i <= b; ++i) {
                double re = 0, im = 0;
                if (value(i, &re, &im))
                    break;
                residual[i] -= re;
                residual[n + i] -= im;
            }
            delete work;
        }
    }
    std::free(target);
    std::free(scratch);
    return status;
}

// Refines each line in list order and ignores the result codes. The next line is read after
// refine, so a copy inserted by a split is visited next and, being marked, gets two rounds without
// being split again.
ResultCode cPeak1DList::refineAll(int32_t n, double* residual, double sigma, uint32_t fitPhase, uint32_t trySplit)
{
    for (cPeak1D* p = firstPeak(); p;) {
        p->refine(n, residual, sigma, fitPhase, trySplit);
        p = p->nextPeak();
    }
    return RcOk;
}

}  // namespace yarbex
