// Measurements of a spectrum: statistics, noise, line width, and the
// streaming extremum tracker.
#pragma once

#include "resultcode.h"

#include <cstdint>

namespace yarbex {

struct ArrayStatistics {
    double maximum;
    double minimum;
    uint32_t maximumPoint;
    uint32_t minimumPoint;
    double peak;
    double range;
    double mean;
    double rms;
    double variance;
    double variation;
};

ResultCode arrayStatistics(uint32_t n, const double* x, ArrayStatistics* out);
// Robust noise standard deviation from the central part of the sorted
// lag-1 and lag-2 differences (runs of equal differences spread over
// their cell, so whole-count data keep a spread); 1 for fewer than
// kNoiseMinimumPoints points, whose lag-2 differences leave no window.
// Noise that is correlated from point to point (an apodised, zero-filled
// spectrum, a filtered trace) is measured instead from its quiet stretches
// (NoiseCorrelation below): the differences of smooth noise are small,
// and the formula read such noise at a fraction of its size.
constexpr uint32_t kNoiseMinimumPoints = 5;
ResultCode noiseEstimate(uint32_t n, const double* x, double* sigma);

// The noise of a spectrum measured over its quiet stretches: windows of
// points whose spread about their own straight line is near the lowest
// found (those with lines, or a line's tail, spread more), pooled.
// Windows are made 32 times as long as the noise stays correlated.
struct NoiseCorrelation {
    bool measured = false;    // false: too few points, or no spread
    bool correlated = false;  // neighbours' correlation beyond chance
    double sigma = 0.0;       // standard deviation of the pooled windows
    uint32_t lags = 0;        // rho[0 .. lags-1], rho[0] = 1
    double* rho = nullptr;    // autocorrelation (free with std::free)
};
constexpr uint32_t kQuietNoiseMinimumPoints = 256;
// Autocorrelation up to maxLags lags (fewer where the windows are
// shorter: a quarter of a window at most); out's former rho is freed.
// 0x40000003 when scratch is missing.
ResultCode noiseCorrelation(uint32_t n, const double* x, uint32_t maxLags, NoiseCorrelation* out);
// The noise gain of filter coefficients c[0 .. points-1] for this noise,
// relative to their gain for uncorrelated noise (sqrt(sum c^2)): 1 when
// the noise is uncorrelated.
double correlatedGain(const NoiseCorrelation& noise, uint32_t points, const double* c);
// Decay time of the time signal (from a spectrum of n split complex
// points when fromSpectrum is set, less the median of each half: its
// baseline level, padded with zeros to the next power of two; t counts
// points of that transform); 1 for silent or unusable data.
ResultCode decayTime(uint32_t n, const double* data, uint32_t fromSpectrum, double* t);
ResultCode meanLineWidth(uint32_t n, const double* data, uint32_t fromSpectrum, double* width);

// Streaming detector of maxima and minima with a hysteresis.
struct ExtremumTracker {
    enum : uint32_t { FoundMinimum = 0x1, FoundMaximum = 0x2, Flush = 0xFFFFFFFFu };

    struct Point {
        uint32_t point;
        double value;
    };

    Point foundMinimum;
    Point foundMaximum;
    double delta;
    uint32_t lastPoint;
    // Maximum side.
    Point candidateMax, lowest, referenceMax;
    // Minimum side.
    Point candidateMin, highest, referenceMin;

    static ExtremumTracker* create(double delta);
    static void destroy(ExtremumTracker* tracker);
    uint32_t feed(uint32_t point, double value);
};

}  // namespace yarbex
