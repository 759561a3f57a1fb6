/*
 * Scalar helpers for the array, measurement and fitting code: rounding clamped to a range, a
 * quadrant-aware phase, integer powers and factorials, the vertex of a three-point parabola, an
 * in-place heap sort, allocation with a 32-bit byte limit, and formatting in the "C" locale. The
 * functions share no state except the "C" locale object that formatTextV creates on its first call
 * and keeps for the life of the process.
 */
#include "numeric.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <locale.h>

namespace yarbex {

// Rounds half up with floor(x + 0.5), then clamps to [low, high]; returns true only when no
// clamping happened. For example, 2.5 gives 3 and true, while 7.6 with high 5 gives 5 and false.
bool roundToUnsigned(double x, uint32_t* out, uint32_t low, uint32_t high)
{
    uint32_t v = low;
    bool ok = false;
    if (x >= 0) {
        const double r = std::floor(x + 0.5);
        if (r > high)
            v = high;
        else if (r < low)
            v = low;
        else {
            v = static_cast<uint32_t>(r);
            ok = true;
        }
    }
    // Negative and NaN inputs give low.
    if (out)
        *out = v;
    return ok;
}

bool roundToSigned(double x, int32_t* out, int32_t low, int32_t high)
{
    int32_t v = low;
    bool ok = false;
    if (!std::isnan(x)) {
        // Halves round away from zero: -2.5 gives -floor(3.0) = -3.
        const double r = x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
        if (r > high)
            v = high;
        else if (r < low)
            v = low;
        else {
            v = static_cast<int32_t>(r);
            ok = true;
        }
    }
    if (out)
        *out = v;
    return ok;
}

namespace {

// Callers pass x >= 0. When either coordinate is more than 1e18 times the other, the limit 0 or
// +-pi/2 is returned without dividing, so y / x never overflows.
double guardedAtan(double x, double y)
{
    if (x * 1e-18 > std::fabs(y))
        return 0.0;
    if (std::fabs(y) * 1e-18 > x)
        return y > 0 ? M_PI / 2 : -M_PI / 2;
    if (x == 0.0)
        return 0.0;  // only (0, 0) gets here
    return std::atan(y / x);
}

}  // namespace

// Mirrors the left half-plane onto guardedAtan's right half-plane. re = -1, im = 0 gives pi - 0 =
// pi, so the negative real axis lands on the open end of (-pi, pi].
double phase(double re, double im)
{
    if (re >= 0)
        return guardedAtan(re, im);
    if (im >= 0)
        return M_PI - guardedAtan(-re, im);
    return -M_PI - guardedAtan(-re, im);
}

// Square and multiply. k = 5 (binary 101) multiplies in x and x^4. The base is squared only while
// bits remain, and k = 0 gives 1.
double integerPower(double x, uint32_t k)
{
    double result = 1.0;
    double base = x;
    while (k) {
        if (k & 1u)
            result *= base;
        k >>= 1;
        if (k)
            base *= base;
    }
    return result;
}

double factorial(uint32_t k)
{
    double f = 1.0;
    for (uint32_t i = 2; i <= k; ++i)
        f *= i;
    return f;
}

double parabolaVertex(double x0, double x1, double x2, double y0, double y1, double y2, double* xv, double* yv)
{
    // s12 and s01 are chord slopes from the middle point, c is the second derivative, g is the
    // slope at x1, and d = g / c is the vertex's offset from x1. For (0,0), (1,1), (2,0): s12 =
    // -1, s01 = 1, c = -2, g = 0, so xv = 1 and yv = 1.
    const double s12 = (y2 - y1) / (x2 - x1);
    const double s01 = (y0 - y1) / (x0 - x1);
    const double c = 2 * (s12 - s01) / (x2 - x0);
    const double g = s12 - (x2 - x1) * c / 2;
    const double d = g / c;
    if (xv)
        *xv = x1 - d;
    if (yv)
        *yv = y1 - d * g / 2;
    return c;
}

double* heapSort(double* a, uint32_t n)
{
    if (!a || n <= 1)
        return a;
    // Holds the root value aside and moves larger children up until none exceeds it. The negated
    // comparison also stops on NaN.
    auto siftDown = [a](uint32_t root, uint32_t end) {
        const double v = a[root];
        uint32_t i = root;
        for (;;) {
            uint32_t child = 2 * i + 1;
            if (child >= end)
                break;
            if (child + 1 < end && a[child + 1] > a[child])
                ++child;
            if (!(a[child] > v))
                break;
            a[i] = a[child];
            i = child;
        }
        a[i] = v;
    };
    // Builds a max-heap from the last parent, n/2 - 1, down to 0.
    for (uint32_t i = n / 2; i-- > 0;)
        siftDown(i, n);
    // Each pass moves the current maximum to the end and shrinks the heap, giving ascending order.
    for (uint32_t end = n - 1; end > 0; --end) {
        const double t = a[0];
        a[0] = a[end];
        a[end] = t;
        siftDown(0, end);
    }
    return a;
}

double* allocDoubles(uint32_t n)
{
    // The byte limit admits at most 536870911 doubles.
    if (n == 0 || uint64_t(n) * sizeof(double) > 0xFFFFFFFFull)
        return nullptr;
    return static_cast<double*>(std::malloc(size_t(n) * sizeof(double)));
}

double* allocDoublesZeroed(uint32_t n)
{
    if (n == 0 || uint64_t(n) * sizeof(double) > 0xFFFFFFFFull)
        return nullptr;
    return static_cast<double*>(std::calloc(n, sizeof(double)));
}

uint32_t* allocWordsZeroed(uint32_t n)
{
    if (n == 0 || uint64_t(n) * sizeof(uint32_t) > 0xFFFFFFFFull)
        return nullptr;
    return static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
}

// Nulling the pointer makes a second call on it do nothing.
void freeAndClear(void** p)
{
    if (p && *p) {
        std::free(*p);
        *p = nullptr;
    }
}

int formatTextV(char* out, size_t size, const char* format, va_list args)
{
    // The calling thread alone switches, for this one call.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // uselocale affects only the calling thread. If newlocale failed, the current locale is used
    // unchanged.
    const locale_t old = c ? uselocale(c) : static_cast<locale_t>(0);
    const int n = std::vsnprintf(out, size, format, args);
    if (c)
        uselocale(old);
    return n;
}

int formatText(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatTextV(out, size, format, args);
    va_end(args);
    return n;
}

}  // namespace yarbex
