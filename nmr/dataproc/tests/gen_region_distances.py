#!/usr/bin/python3
"""Writes data/region_distances.txt: region distances of two stacked spectra.

Run with Debian's /usr/bin/python3 (numpy from the Debian package):
    /usr/bin/python3 gen_region_distances.py

The two spectra are sums of triangular lines on a small baseline, every
value a multiple of 1/64 (exact in float32), built the same way by the
comparison test. The geometry is the test's: 1024 points, 1 point per Hz,
100 MHz, so 100 points per ppm and 0 ppm at point 1000 (10 ppm at point
0, -0.23 ppm at point 1023).

Each row is one region of comparison mode 20002 (low and high bound and
edge in ppm, number of equal sub-regions): either "outside" when the region
or one of its sub-regions holds no part of the data (its interval in points
does not meet [0, n - 1], or a bound is not a number), or the region
distance followed by the sub-region distances, computed here with numpy
straight from the definition: weight 1 inside the clamped window,
exp(-(distance / edge)^2) outside it, running sums of weight x value / sum,
root of the summed squared difference over the summed weights.
"""
import math
import os
import numpy as np

N = 1024
ZERO_POINT = 1000.0
POINTS_PER_PPM = 100.0


def triangles(lines):
    v = np.full(N, 1.0 / 64)
    i = np.arange(N)
    for centre, height in lines:
        v += np.maximum(0, height - np.abs(i - centre)) / 64.0
    return v


A = triangles([(300, 40), (700, 20)])
B = triangles([(330, 40), (600, 20), (8, 12)])


def point(ppm):
    return ZERO_POINT - ppm * POINTS_PER_PPM


def overlaps(x1, x2):
    if math.isnan(x1) or math.isnan(x2):
        return False
    lo, hi = min(x1, x2), max(x1, x2)
    return hi >= 0 and lo <= N - 1


def windowed(a, b, x1, x2, edge):
    lo, hi = min(x1, x2), max(x1, x2)
    lo = max(lo, 0.0)
    hi = min(hi, N - 1.0)
    if not edge > 0:
        edge = 1.0
    i = np.arange(N, dtype=float)
    w = np.ones(N)
    below, above = i < lo, i > hi
    w[below] = np.exp(-((lo - i[below]) / edge) ** 2)
    w[above] = np.exp(-((i[above] - hi) / edge) ** 2)
    sa = np.cumsum(w * a / a.sum())
    sb = np.cumsum(w * b / b.sum())
    return math.sqrt(np.sum((sa - sb) ** 2) / w.sum())


# name, low, high, edge (ppm), sub-regions
REGIONS = [
    ("inside", 8.0, 2.0, 0.1, 2),
    ("inside_wide_edge", 6.0, 5.0, 1.0, 1),
    ("across_the_high_end", 12.0, 8.0, 0.5, 2),
    ("across_the_low_end", 2.0, -0.5, 0.5, 2),
    ("touching_point_0", 10.5, 10.0, 0.1, 1),
    ("beyond_the_high_end", 12.0, 14.0, 1.0, 1),
    ("beyond_the_high_end_narrow_edge", 12.0, 14.0, 0.1, 2),
    ("beyond_the_low_end", -5.0, -3.0, 1.0, 1),
    ("far_beyond", 20.0, 40.0, 1.0, 0),
    ("just_beyond_point_0", 10.5, 10.01, 0.1, 0),
    ("a_sub_region_beyond", 12.0, 8.0, 0.5, 4),
    ("bound_not_a_number", float("nan"), 2.0, 0.1, 0),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = []
    for name, low, high, edge, parts in REGIONS:
        bounds = [low] + [low + k * (high - low) / parts for k in range(1, parts)] + ([high] if parts else [])
        regions = [(low, high)] + [(bounds[j - 1], bounds[j]) for j in range(1, parts + 1)]
        fields = [name, repr(low), repr(high), repr(edge), str(parts)]
        if all(overlaps(point(x1), point(x2)) for x1, x2 in regions):
            fields += ["%.17g" % windowed(A, B, point(x1), point(x2), edge * POINTS_PER_PPM) for x1, x2 in regions]
        else:
            fields.append("outside")
        rows.append(" ".join(fields))
    with open(os.path.join(here, "data", "region_distances.txt"), "w") as f:
        f.write("# name low high edge sub-regions, then the distances or \"outside\"\n")
        f.write("# written by gen_region_distances.py\n")
        for row in rows:
            f.write(row + "\n")


if __name__ == "__main__":
    main()
