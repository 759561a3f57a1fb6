#!/usr/bin/python3
"""A profile spectrum's peaks found again by scipy, and measured by numpy.

    spectrum_peaks.py POINTS
    spectrum_peaks.py --flex EXPERIMENT

POINTS holds the spectrum, an m/z and an intensity a line. With --flex,
prints the points of a time-of-flight experiment folder instead (its
"acqu" parameters and its "fid" of little-endian 32-bit counts), m/z by
the quadratic time-of-flight calibration of ML1, ML2 and ML3 at the times
DELAY + i DW.

The independent detector: the noise sigma, local, is the robust spread
(1.4826 times the median absolute deviation) of the point-to-point
differences over sqrt(2) in blocks of about 1,024 points (at most 32),
interpolated between the blocks' middles; the local baseline is the
running 10th percentile over a window of a 128th of the spectrum (at
least 31 points), smoothed by a running mean of the same width and kept
under the spectrum; scipy.signal.find_peaks finds the maxima standing at
least 3 sigma above their surroundings (their prominence). A peak's
upper half is the run of points around its apex standing at least half
its height above the baseline; its centroid the mean m/z of those points
weighted by their height above the baseline, its height the apex's.

Prints, for each peak: "peak APEX_MZ PROMINENCE ABOVE CENTROID HEIGHT
FIRST_MZ LAST_MZ SPACING SIGMA", PROMINENCE and ABOVE (the apex's height
above the baseline) in sigmas, FIRST_MZ and LAST_MZ the ends of its
upper half, SPACING the mean m/z step beside the apex.
"""
import sys

import numpy as np
from scipy import ndimage, signal


def spread(v):
    return 1.4826 * np.median(np.abs(v - np.median(v)))


def flex(folder):
    parameters = {}
    for line in open(folder + "/acqu", encoding="latin-1"):
        if line.startswith("##$") and "=" in line:
            key, value = line[3:].split("=", 1)
            parameters[key.strip()] = value.strip()
    counts = np.fromfile(folder + "/fid", dtype="<i4").astype(float)
    assert len(counts) == int(parameters["TD"]) and int(parameters["BYTORDA"]) == 0
    t = float(parameters["DELAY"]) + np.arange(len(counts)) * float(parameters["DW"])
    a, b = float(parameters["ML3"]), np.sqrt(1e12 / float(parameters["ML1"]))
    c = float(parameters["ML2"]) - t
    mz = (c / b) ** 2 if a == 0 else ((-b + np.sqrt(b * b - 4 * a * c)) / (2 * a)) ** 2
    for m, v in zip(mz, counts):
        print("%.17g %.17g" % (m, v))


def main():
    if sys.argv[1] == "--flex":
        flex(sys.argv[2])
        return
    data = np.loadtxt(sys.argv[1], ndmin=2)
    mz, y = data[:, 0], data[:, 1]
    n = len(y)
    blocks = min(32, max(1, n // 1024))
    edges = np.linspace(0, n, blocks + 1).astype(int)
    middles = [(a + b - 1) / 2 for a, b in zip(edges[:-1], edges[1:])]
    sigmas = [spread(np.diff(y[a:b])) / np.sqrt(2) for a, b in zip(edges[:-1], edges[1:])]
    sigma = np.maximum(np.interp(np.arange(n), middles, sigmas), 1e-6 * (y.max() - y.min()))
    width = max(31, n // 128) | 1
    baseline = ndimage.uniform_filter1d(ndimage.percentile_filter(y, 10, size=width, mode="nearest"), width,
                                        mode="nearest")
    baseline = np.minimum(baseline, y)
    above = y - baseline
    found, props = signal.find_peaks(y, prominence=3 * sigma)
    for k, prominence in zip(found, props["prominences"]):
        half = above[k] / 2
        a = k
        while a > 0 and above[a - 1] >= half:
            a -= 1
        b = k
        while b < n - 1 and above[b + 1] >= half:
            b += 1
        w = above[a:b + 1]
        centroid = np.sum(w * mz[a:b + 1]) / np.sum(w) if np.sum(w) > 0 else mz[k]
        spacing = (mz[min(k + 1, n - 1)] - mz[max(k - 1, 0)]) / (min(k + 1, n - 1) - max(k - 1, 0))
        print("peak %.17g %.3f %.3f %.17g %.17g %.17g %.17g %.17g %.17g" %
              (mz[k], prominence / sigma[k], above[k] / sigma[k], centroid, above[k], mz[a], mz[b], spacing,
               sigma[k]))


if __name__ == "__main__":
    main()
