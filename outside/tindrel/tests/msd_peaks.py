#!/usr/bin/python3
"""Chromatogram peaks measured again on an MSD file's own chromatogram.

    msd_peaks.py MSDFILE tic|bpc PEAKS

MSDFILE is read here (big-endian: the directory position in 16-bit words
from 1 at 260, the scan count at 278; per scan 12 bytes of directory: scan
header position, retention time in ms, total abundance; a scan header's
point count at 12, then 4 bytes per point: m/z x 20 and an abundance code
of a 14-bit mantissa and a 2-bit exponent of 8). The TIC is the
directory's total abundance, the BPC each scan's largest point.

PEAKS holds one peak a line: start time, start intensity, apex time, apex
intensity, end time, end intensity, height, area. For each one this
prints its start, apex and end scan (from 0, -1 where no scan has that
time and intensity), the height and the area (numpy trapezoids) above the
straight line from start to end point, and the most the line runs above
the chromatogram between them (0 or less: never).
"""
import struct
import sys

import numpy as np


def chromatogram(path, kind):
    data = open(path, "rb").read()
    directory = (struct.unpack_from(">i", data, 260)[0] - 1) * 2
    count = struct.unpack_from(">i", data, 278)[0]
    times, values = [], []
    for i in range(count):
        header, ms, total = struct.unpack_from(">iii", data, directory + 12 * i)
        times.append(ms / 60000.0)
        if kind == "tic":
            values.append(float(total))
            continue
        at = (header - 1) * 2
        points = struct.unpack_from(">H", data, at + 12)[0]
        codes = np.frombuffer(data, dtype=">u2", count=2 * points, offset=at + 18)[1::2].astype(np.int64)
        abundances = (codes & 0x3FFF) << (3 * (codes >> 14))
        values.append(float(abundances.max()) if points else 0.0)
    return np.array(times), np.array(values)


def scan(times, values, t, v):
    hits = np.nonzero((np.abs(times - t) <= 1e-9 * max(1.0, abs(t))) & (values == v))[0]
    return int(hits[0]) if len(hits) else -1


def main():
    path, kind, peaks = sys.argv[1:4]
    times, values = chromatogram(path, kind)
    print("points %d" % len(times))
    for line in open(peaks):
        if not line.strip():
            continue
        st, sv, at, av, et, ev, _, _ = map(float, line.split())
        s, a, e = scan(times, values, st, sv), scan(times, values, at, av), scan(times, values, et, ev)
        if min(s, a, e) < 0 or not s < a < e:
            print("peak %d %d %d" % (s, a, e))
            continue
        t, y = times[s:e + 1], values[s:e + 1]
        line_ = y[0] + (t - t[0]) * (y[-1] - y[0]) / (t[-1] - t[0])
        height = values[a] - line_[a - s]
        area = np.trapz(y - line_, t)
        above = np.max(line_ - y)
        print("peak %d %d %d %.17g %.17g %.17g" % (s, a, e, height, area, above))


if __name__ == "__main__":
    main()
