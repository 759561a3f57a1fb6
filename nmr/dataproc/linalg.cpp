// Dense linear algebra, the FIR filter and the distance measures.
#include "arrayops.h"
#include "numeric.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace yarbex {

// Writes the sum of x[i]*y[i] over n pairs; n == 0 gives 0.
ResultCode dotProduct(uint32_t n, const double* x, const double* y, double* out)
{
    // Clearing *out before the checks means a call that fails on missing input still leaves 0 in
    // it.
    if (out)
        *out = 0.0;
    if (!x || !y)
        return RcMissingData;
    if (!out)
        return RcMissingBuffer;
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        sum += x[i] * y[i];
    *out = sum;
    return RcOk;
}

ResultCode arrayDifference(uint32_t n, const double* x, const double* y, double* out)
{
    if (!x || !y)
        return RcMissingData;
    if (!out)
        return RcMissingBuffer;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = x[i] - y[i];
    return RcOk;
}

ResultCode arrayProduct(uint32_t n, const double* x, const double* y, double* out)
{
    if (!x || !y)
        return RcMissingData;
    if (!out)
        return RcMissingBuffer;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = x[i] * y[i];
    return RcOk;
}

// Centred FIR filter: y[i] is the sum of c[j] * x[i - h + j], so c[h] weighs x[i]; samples before
// the start repeat x[0], and samples past the end repeat x[n-1].
ResultCode firFilter(uint32_t n, const double* x, double* y, uint32_t m, const double* c)
{
    if (!x || !y || !c || n == 0 || m == 0)
        return RcFailed;
    // The buffer holds the current window of m samples and is released with std::free below.
    double* ring = allocDoubles(m);
    if (!ring)
        return RcOutOfMemory;
    // Points of the window before the centre; for m = 5, h = 2, so the window is x[i-2] .. x[i+2].
    const uint32_t h = (m - 1) / 2;
    // x[k] is x[0] before the start and x[n-1] past the end, also while
    // filling a window that is longer than the data.
    auto sample = [x, n](uint64_t k) { return k < n ? x[k] : x[n - 1]; };
    // With m = 5 the buffer starts as x0, x0, x0, x1, x2: the window for i = 0.
    for (uint32_t j = 0; j < h; ++j)
        ring[j] = x[0];
    for (uint32_t j = h; j < m; ++j)
        ring[j] = sample(j - h);
    // Slot of the window's oldest sample; the sum reads the buffer from here, wrapping at m, so
    // c[0] always meets the oldest sample.
    uint32_t start = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        uint32_t slot = start;
        for (uint32_t j = 0; j < m; ++j) {
            sum += c[j] * ring[slot];
            if (++slot == m)
                slot = 0;
        }
        y[i] = sum;
        // The oldest slot takes the sample the next window adds: for m = 5 and i = 0 it gets x[3],
        // and from start = 1 the buffer reads x0, x0, x1, x2, x3, centred on x1.
        ring[start] = sample(uint64_t(m - h) + i);
        if (++start == m)
            start = 0;
    }
    std::free(ring);
    return RcOk;
}

// In-place Gauss-Jordan with full pivoting on column-major storage (element (i, j) at i + j*n). A
// becomes its inverse, and the n-by-m B becomes the solutions. Singular or all-NaN input returns
// RcFailed with A and B part-way changed.
ResultCode gaussJordan(double* A, uint32_t n, double* B, uint32_t m)
{
    if (!A || n == 0 || (m > 0 && !B))
        return RcMissingData;
    std::vector<uint32_t> rowOf, colOf, used;
    try {
        rowOf.resize(n);
        colOf.resize(n);
        used.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return RcOutOfMemory;
    }
    auto a = [A, n](uint32_t i, uint32_t j) -> double& { return A[i + size_t(j) * n]; };
    auto b = [B, n](uint32_t i, uint32_t j) -> double& { return B[i + size_t(j) * n]; };

    for (uint32_t pass = 0; pass < n; ++pass) {
        double big = 0.0;
        uint32_t irow = 0, icol = 0;
        bool found = false;
        for (uint32_t j = 0; j < n; ++j) {
            if (used[j])
                continue;
            for (uint32_t k = 0; k < n; ++k) {
                if (used[k])
                    continue;
                // Using >= lets a zero element still be chosen, so singularity is caught by the
                // pivot test below, not here.
                if (std::fabs(a(j, k)) >= big) {
                    big = std::fabs(a(j, k));
                    irow = j;
                    icol = k;
                    found = true;
                }
            }
        }
        if (!found)
            return RcFailed;  // only NaN left to pivot on
        used[icol] = 1;
        // Swapping rows puts the pivot on the diagonal; the matching column swap is undone after
        // the last pass.
        if (irow != icol) {
            for (uint32_t l = 0; l < n; ++l)
                std::swap(a(irow, l), a(icol, l));
            for (uint32_t l = 0; l < m; ++l)
                std::swap(b(irow, l), b(icol, l));
        }
        rowOf[pass] = irow;
        colOf[pass] = icol;
        const double pivot = a(icol, icol);
        if (pivot == 0.0)
            return RcFailed;
        const double inverse = 1.0 / pivot;
        // Setting the diagonal to 1 before scaling leaves 1/pivot there: the inverse builds up in
        // A's own storage.
        a(icol, icol) = 1.0;
        for (uint32_t l = 0; l < n; ++l)
            a(icol, l) *= inverse;
        for (uint32_t l = 0; l < m; ++l)
            b(icol, l) *= inverse;
        for (uint32_t ll = 0; ll < n; ++ll) {
            if (ll == icol)
                continue;
            const double f = a(ll, icol);
            // Zeroing first makes this column end up as -f/pivot, the inverse's entry, after the
            // row update.
            a(ll, icol) = 0.0;
            for (uint32_t l = 0; l < n; ++l)
                a(ll, l) -= a(icol, l) * f;
            for (uint32_t l = 0; l < m; ++l)
                b(ll, l) -= b(icol, l) * f;
        }
    }
    // Column swaps are undone in reverse order of the passes, so that later swaps, which worked on
    // already-swapped columns, are unwound first.
    for (uint32_t l = n; l-- > 0;) {
        if (rowOf[l] != colOf[l])
            for (uint32_t k = 0; k < n; ++k)
                std::swap(a(k, rowOf[l]), a(k, colOf[l]));
    }
    return RcOk;
}

// Computes out[j] = sum over k of A[k*columns + j] * x[k], with x of length rows and out of length
// columns. When out is null, a new buffer is allocated and returned, and the caller owns it.
double* matrixTimesVector(const double* A, uint32_t rows, uint32_t columns, const double* x, double* out)
{
    if (!A || !x)
        return nullptr;
    if (!out) {
        out = allocDoubles(columns);
        if (!out)
            return nullptr;
    }
    for (uint32_t j = 0; j < columns; ++j) {
        double sum = 0.0;
        for (uint32_t k = 0; k < rows; ++k)
            sum += A[j + size_t(k) * columns] * x[k];
        out[j] = sum;
    }
    return out;
}

double* gramMatrix(const double* A, uint32_t length, uint32_t rows, double* out)
{
    if (!A)
        return nullptr;
    if (!out) {
        // The count must fit in 32 bits: rows = 65536 gives 2^32 and is refused.
        if (uint64_t(rows) * rows > 0xFFFFFFFFu)
            return nullptr;
        out = allocDoubles(rows * rows);
        if (!out)
            return nullptr;
    }
    // out[i][j] is the dot product of rows i and j, each length long and stored row after row in
    // A.
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < rows; ++j) {
            const double* ri = A + size_t(i) * length;
            const double* rj = A + size_t(j) * length;
            double sum = 0.0;
            for (uint32_t k = 0; k < length; ++k)
                sum += ri[k] * rj[k];
            out[size_t(i) * rows + j] = sum;
        }
    return out;
}

// z holds n real parts and then n imaginary parts. Strict > keeps the first point of equal maxima,
// and n == 0 reports power 0 at point 0.
ResultCode maximumPower(uint32_t n, const double* z, double* power, uint32_t* point)
{
    if (!z)
        return RcMissingData;
    double best = 0.0;
    uint32_t at = 0;
    if (n > 0) {
        best = z[0] * z[0] + z[n] * z[n];
        for (uint32_t k = 1; k < n; ++k) {
            const double p = z[k] * z[k] + z[n + k] * z[n + k];
            if (p > best) {
                best = p;
                at = k;
            }
        }
    }
    if (power)
        *power = best;
    if (point)
        *point = at;
    return RcOk;
}

// RMS difference of the two cumulative sums, each scaled to end at 1. For x = {1,1} and y = {2,0}:
// the differences are -0.5 and 0, so d = sqrt(0.25/2) ≈ 0.354.
ResultCode cumulativeDistance(uint32_t n, const double* x, const double* y, double* d)
{
    if (!x || !y)
        return RcMissingData;
    if (!d)
        return RcMissingBuffer;
    double X = 0.0, Y = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        X += x[i];
        Y += y[i];
    }
    // A zero sum leaves nothing to normalise by.
    if (n == 0 || X == 0.0 || Y == 0.0)
        return RcFailed;
    double sx = 0.0, sy = 0.0, D = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        const double diff = sx / X - sy / Y;
        D += diff * diff;
    }
    // A NaN or infinity anywhere makes every running sum NaN.
    const double result = std::sqrt(D / n);
    if (!std::isfinite(result))
        return RcNotFinite;
    *d = result;
    return RcOk;
}

// Like cumulativeDistance, but each point is weighted 1 inside [low, high] and exp(-t^2) outside,
// where t is its distance to the window divided by width. With low = 2 and width = 1, point 0
// weighs e^-4 ≈ 0.018.
ResultCode windowedCumulativeDistance(uint32_t n, const double* x, const double* y, double* d, double low,
                                      double high, double width)
{
    if (!x || !y)
        return RcMissingData;
    if (!d)
        return RcMissingBuffer;
    if (n == 0)
        return RcFailed;
    if (low > high)
        std::swap(low, high);
    // Clamping a window that lies wholly beyond the data would weigh every
    // point by the edge alone: a distance of nothing, refused. NaN bounds
    // fail the test as well.
    if (!(high >= 0 && low <= double(n) - 1))
        return RcRegionOutside;
    if (low < 0)
        low = 0;
    if (high >= n)
        high = double(n) - 1;
    // A width that is zero, negative or NaN falls back to one point.
    if (!(width > 0))
        width = 1.0;
    double X = 0.0, Y = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        X += x[i];
        Y += y[i];
    }
    if (X == 0.0 || Y == 0.0)
        return RcFailed;
    double W = 0.0, sx = 0.0, sy = 0.0, D = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        double w = 1.0;
        if (i < low) {
            const double t = (low - i) / width;
            w = std::exp(-t * t);
        } else if (i > high) {
            const double t = (i - high) / width;
            w = std::exp(-t * t);
        }
        W += w;
        // Each point enters already scaled by its sum; the mean of the squared differences is
        // taken over the weight W, not over n.
        sx += x[i] * w / X;
        sy += y[i] * w / Y;
        const double diff = sx - sy;
        D += diff * diff;
    }
    if (!std::isfinite(W) || !std::isfinite(D))
        return RcNotFinite;
    // A window between two points whose edge is too narrow to reach either
    // holds no weight of the data.
    if (!(W > 0))
        return RcRegionOutside;
    *d = std::sqrt(D / W);
    return RcOk;
}

}  // namespace yarbex
