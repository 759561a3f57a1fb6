#!/usr/bin/python3
"""A chromatogram's peaks found again by scipy, and measured by numpy.

    chromatogram_peaks.py POINTS PEAKS [POINTS PEAKS ...]

POINTS holds a chromatogram, a time and a value a line; PEAKS the
peaks found, a line each: start time, start value, apex time, apex value,
end time, end value, height, area.

The independent detector: the noise sigma (noise() below); the local
baseline is the running minimum over a window of
an eighth of the run (at least 31 points), smoothed by a running mean of
the same width and kept under the trace; scipy.signal.find_peaks finds
the peaks standing at least PROMINENCE times the noise above their
surroundings (their prominence) and above that baseline.

Prints "sigma S", then for each scipy peak of that prominence that lies
in no peak of PEAKS (between its start and end), "missed TIME
PROMINENCE/SIGMA"; for each peak of PEAKS its start, apex and end point
(from 0, -1 where no point has that time and value), the height and area
(numpy trapezoids of the file's own points) above the straight line from
start to end point, and the prominence of the highest scipy peak (of a
prominence of 3 sigma or more) within it in sigmas (0: none); and "end"
after each chromatogram.
"""
import sys

import numpy as np
from scipy import ndimage, signal, stats

PROMINENCE = 20
QUIET_WINDOW = 40


def spread(v):
    return 1.4826 * np.median(np.abs(v - np.median(v)))


def point_noise(values):
    """The robust spread of the differences (those not 0 where most are)
    over sqrt(2); for a series smooth from point to point (the lag-one
    correlation of its differences above -1/2 + 2.8 / sqrt(n - 1), as white
    noise's is not), the smaller of that and the robust spread of what a
    five-point quadratic smoothing leaves over sqrt(18/35)."""
    n = len(values)
    diffs = np.diff(values)
    # A mass chromatogram mostly of zeros (the ion absent from most scans)
    # has a spread of 0; the differences where it is present tell its noise.
    nonzero = diffs[diffs != 0]
    sigma = spread(diffs if 2 * len(nonzero) > len(diffs) else nonzero) / np.sqrt(2)
    if n >= 5:
        d = diffs - diffs.mean()
        denominator = np.dot(d, d)
        if denominator > 0 and np.dot(d[:-1], d[1:]) / denominator > -0.5 + 2.8 / np.sqrt(n - 1):
            residual = values - signal.savgol_filter(values, 5, 2, mode="interp")
            residual = residual[2:-2]
            if 2 * np.count_nonzero(residual) <= len(residual):
                residual = residual[residual != 0]
            sigma = min(sigma, spread(residual) / np.sqrt(18.0 / 35.0))
    return sigma


def quiet_noise(values, width=QUIET_WINDOW):
    """The standard deviation of the quietest stretches: the spread about
    their straight line of half-overlapping windows of WIDTH points (wider
    than the correlation of a detector's filtered noise), their lower
    quartile scaled by that quartile of white noise's (chi with WIDTH - 2
    degrees of freedom); 0 for fewer than four windows."""
    if len(values) < 4 * width:
        return 0.0
    spreads = [np.std(signal.detrend(values[a:a + width]), ddof=2)
               for a in range(0, len(values) - width + 1, width // 2)]
    k = width - 2
    return np.percentile(spreads, 25) / np.sqrt(stats.chi2.ppf(0.25, k) / k)


def noise(values):
    """The larger of the two: a series whose noise the instrument filtered
    (correlated from point to point) passes the smoothness test above and
    reads a fraction of its noise there; at least a millionth of the value
    range."""
    sigma = max(point_noise(values), quiet_noise(values))
    return max(sigma, 1e-6 * (values.max() - values.min()))


def compare(points, peaks):
    data = np.loadtxt(points, ndmin=2)
    times, values = data[:, 0], data[:, 1]
    n = len(values)
    sigma = noise(values)
    width = max(31, n // 8)
    baseline = ndimage.uniform_filter1d(ndimage.minimum_filter1d(values, width, mode="nearest"), width,
                                        mode="nearest")
    baseline = np.minimum(baseline, values)
    above = values - baseline
    # Prominence is measured on the trace itself (subtracting a baseline
    # that follows a gradient's ramp would make maxima of its bends).
    found, props = signal.find_peaks(values, prominence=3 * sigma)
    prominences = props["prominences"] / sigma
    print("sigma %.17g" % sigma)

    ours = []
    for line in open(peaks):
        if line.strip():
            ours.append(list(map(float, line.split())))

    def point(t, v):
        hits = np.nonzero((np.abs(times - t) <= 1e-9 * max(1.0, abs(t))) & (values == v))[0]
        return int(hits[0]) if len(hits) else -1

    spans = []
    for st, sv, at, av, et, ev, _, _ in ours:
        spans.append((point(st, sv), point(at, av), point(et, ev)))
    for k, p in zip(found, prominences):
        if p >= PROMINENCE and above[k] >= PROMINENCE * sigma and not any(s <= k <= e for s, _, e in spans):
            print("missed %.6f %.1f" % (times[k], p))
    for s, a, e in spans:
        if min(s, a, e) < 0 or not s < a < e:
            print("peak %d %d %d" % (s, a, e))
            continue
        t, y = times[s:e + 1], values[s:e + 1]
        line = y[0] + (t - t[0]) * (y[-1] - y[0]) / (t[-1] - t[0])
        inside = [p for k, p in zip(found, prominences) if s <= k <= e]
        print("peak %d %d %d %.17g %.17g %.1f" % (s, a, e, values[a] - line[a - s], np.trapz(y - line, t),
                                                max(inside, default=0)))


def main():
    arguments = sys.argv[1:]
    for k in range(0, len(arguments) - 1, 2):
        compare(arguments[k], arguments[k + 1])
        print("end")


if __name__ == "__main__":
    main()
