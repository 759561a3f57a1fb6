#!/usr/bin/python3
"""Writes one synthetic dataset of a provider at a scale (1, 10, 100...):
the run of a lab grown that many times in scans, spectra, functions,
experiments or points, from the public layouts the providers read.

    grow_datasets.py KIND SCALE FOLDER

KIND and what scale 1 writes (scale n writes n times as many):
  msd        FOLDER/MSD1.MS: 2,500 scans of 10 points (ChemStation MSD)
  signal     FOLDER/ADC1A.ch (type 130 blocks) and FOLDER/MSD1.MS (one scan):
             4,000 points; 100 times that stays under the reader's size cap
  text       FOLDER/run.txt: 1,000 spectra of 20 points
  iontrap    FOLDER/Analysis.yep: 1,000 spectra of 10 points, four
             functions (polarity and MS level alternate)
  compass    FOLDER/analysis.baf: 1,000 spectra of 10 points
  masslynx   FOLDER/run.raw: 4 functions of 250 scans of 10 points, a TIC each
  xmass      FOLDER/xmass: 4 experiments of 4,096 points (processed 1r)
Prints the path to open, then the last spectrum's point count, its sum
and the sum of the last function's total-ion chromatogram (what a reader
must report).
"""
import os
import struct
import sys


def abundance(code):
    return (code & 0x3FFF) << (3 * (code >> 14))


def msd_file(path, scans, points):
    header = bytearray(512)
    header[0:2] = b"\x01\x32"
    text = b"MSD Spectral File"
    header[4] = len(text)
    header[5:5 + len(text)] = text
    words = (18 + 4 * points + 10) // 2
    mzs = [(100 + 10 * (points - 1 - k)) * 20 for k in range(points)]  # descending, as stored
    body = []
    directory = []
    at = 512
    tic = 0
    last = (0, 0)
    for s in range(scans):
        codes = [((((s * 31 + k * 17) % 3) << 14) | ((s * 131 + k * 7) % 0x3FFF + 1)) for k in range(points)]
        values = [abundance(c) for c in codes]
        total = sum(values)
        base = max(range(points), key=lambda k: values[k])
        rt = 600 + 120 * s
        record = struct.pack(">HiHHHhHH", words, rt, 0, 0x0101, 0, points, mzs[base], codes[base])
        record += struct.pack(">%dH" % (2 * points), *[v for pair in zip(mzs, codes) for v in pair])
        record += bytes(6) + struct.pack(">i", total)
        body.append(record)
        directory.append(struct.pack(">iii", at // 2 + 1, rt, total))
        at += len(record)
        tic += total
        last = (points, sum(values))
    struct.pack_into(">i", header, 260, at // 2 + 1)
    struct.pack_into(">i", header, 278, scans)
    struct.pack_into(">H", header, 280, scans & 0xFFFF)
    struct.pack_into(">i", header, 286, 600 + 120 * (scans - 1))
    with open(path, "wb") as f:
        f.write(bytes(header))
        f.write(b"".join(body))
        f.write(b"".join(directory))
    return last, tic


def signal_file(path, points):
    header = bytearray(1024)
    header[0] = 3
    header[1:4] = b"130"
    struct.pack_into(">i", header, 248, 130)
    struct.pack_into(">i", header, 264, 3)
    struct.pack_into(">i", header, 282, 0)
    struct.pack_into(">i", header, 286, 10 * (points - 1))
    data = []
    value = 0
    total = 0
    for start in range(0, points, 4000):
        n = min(4000, points - start)
        data.append(struct.pack(">H", 0x1000 | n))
        steps = [((start + i) * 37 % 601) - 300 for i in range(n)]
        data.append(struct.pack(">%dh" % n, *steps))
        for step in steps:
            value += step
            total += value
    data.append(b"\0\0")
    with open(path, "wb") as f:
        f.write(bytes(header))
        f.write(b"".join(data))
    return (points, value), total


def text_run(path, spectra, points):
    tic = 0
    out = ["Grown run\n"]
    for s in range(spectra):
        out.append("Scan %d, retention time = %.4f\nGrown, scan %d\n" % (s + 1, 0.01 * (s + 1), s + 1))
        ints = [(s * 31 + k * 17) % 1000 + 1 for k in range(points)]
        out.extend("%.4f\t%d\n" % (100 + 7.5 * k + (s % 10) * 0.001, v) for k, v in enumerate(ints))
        tic += sum(ints)
    with open(path, "w") as f:
        f.write("".join(out))
    return (points, sum(ints)), tic


def masses(points):
    return " ".join("%.2f" % (100 + 7.5 * k) for k in range(points))


def vendor_manifest(path, kind, spectra, points):
    """Ion trap or Compass: spectra alternate MS level, then polarity."""
    lines = ["ks-iontrap-analysis 1" if kind == "iontrap" else "ks-compass-analysis 1", "[analysis]",
             'name "grown"' if kind == "iontrap" else 'description "grown"']
    for s in range(spectra):
        level = s % 2
        positive = (s // 2) % 2 == 0
        ints = [(s * 31 + k * 17) % 1000 + 1 for k in range(points)]
        lines += ["[spectrum]", "time %.3f" % (0.5 * (s + 1)),
                  "level %d" % (level if kind == "iontrap" else level + 1),
                  "masses " + masses(points), "intensities " + " ".join(map(str, ints))]
        if kind == "iontrap":
            if level:
                lines.append("precursors 500.5")
            lines += ['param Mode "Ion Polarity" ' + ("Positive" if positive else "Negative"),
                      'param Mode "Mass Range Mode" Std/Normal']
        else:
            lines.append("polarity %d" % (0 if positive else 1))
    lines.append("[end]")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return (points, sum(ints)), None


def masslynx_run(folder, functions, scans, points):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "_header.txt"), "w") as f:
        f.write("$$ Version: 4.1\r\n$$ Acquired Name: grown\r\n")
    out = ["ks-masslynx-raw 1\n"]
    tics = []
    for fn in range(1, functions + 1):
        out.append('[function]\ntype "Scan"\n')
        times, totals = [], []
        for s in range(scans):
            t = 0.001 * (s + 1) + 0.0001 * fn
            ints = [(s * 31 + k * 17 + fn) % 1000 + 1 for k in range(points)]
            out.append("[scan]\ntime %.4f\nmasses %s\nintensities %s\n" % (t, masses(points), " ".join(map(str, ints))))
            times.append("%.4f" % t)
            totals.append(sum(ints))
        tics.append('[chromatogram]\nname "TIC"\nfunction %d\ntimes %s\nintensities %s\n'
                    % (fn, " ".join(times), " ".join(map(str, totals))))
    with open(os.path.join(folder, "_manifest.txt"), "w") as f:
        f.write("".join(out + tics) + "[end]\n")
    return (points, sum(ints)), sum(totals)


def xmass_dataset(root, experiments, points):
    def parameters(pairs):
        return ("##TITLE= XMASS Parameter file\r\n##JCAMPDX= 5.0\r\n" +
                "".join("##%s= %s \r\n" % p for p in pairs) + "##END=\r\n").encode()

    def write(path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    for e in range(1, experiments + 1):
        folder = os.path.join(root, str(e))
        acquisition = parameters([("$TD", points), ("$BYTORDA", 0), ("$NC", 0), ("$Calmet", 2), ("$ML1", 0),
                                  ("$ML2", 800), ("$ML3", 200), ("$CMT1", "<experiment %d>" % e)])
        values = [(k % 1000) + e for k in range(points)]
        data = struct.pack("<%di" % points, *values)
        write(os.path.join(folder, "acqu"), acquisition)
        write(os.path.join(folder, "acqus"), acquisition)
        write(os.path.join(folder, "SPTYPE"), b"icr\n")
        write(os.path.join(folder, "fid"), data)
        processing = parameters([("$SI", points), ("$BYTORDP", 0), ("$NC_proc", 0), ("$TI", "<grown>")])
        write(os.path.join(folder, "pdata", "1", "proc"), processing)
        write(os.path.join(folder, "pdata", "1", "procs"), processing)
        write(os.path.join(folder, "pdata", "1", "1r"), data)
    # The reader lists experiments by name: the last function is the one
    # whose name sorts last.
    last = int(max(str(e) for e in range(1, experiments + 1)))
    total = sum(k % 1000 for k in range(points)) + points * last
    return (points, total), total


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: grow_datasets.py KIND SCALE FOLDER")
    kind, scale, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    if kind == "msd":
        path = folder
        last, tic = msd_file(os.path.join(folder, "MSD1.MS"), 2500 * scale, 10)
    elif kind == "signal":
        path = folder
        msd_file(os.path.join(folder, "MSD1.MS"), 1, 10)
        last, tic = signal_file(os.path.join(folder, "ADC1A.ch"), 4000 * scale)
    elif kind == "text":
        path = os.path.join(folder, "run.txt")
        last, tic = text_run(path, 1000 * scale, 20)
    elif kind == "iontrap":
        path = folder
        last, tic = vendor_manifest(os.path.join(folder, "Analysis.yep"), kind, 1000 * scale, 10)
    elif kind == "compass":
        path = folder
        last, tic = vendor_manifest(os.path.join(folder, "analysis.baf"), kind, 1000 * scale, 10)
    elif kind == "masslynx":
        path = os.path.join(folder, "run.raw")
        last, tic = masslynx_run(path, 4, 250 * scale, 10)
    elif kind == "xmass":
        path = os.path.join(folder, "xmass")
        last, tic = xmass_dataset(path, 4 * scale, 4096)
    else:
        sys.exit("unknown kind " + kind)
    print(path)
    print(last[0], last[1], tic if tic is not None else "")


if __name__ == "__main__":
    main()
