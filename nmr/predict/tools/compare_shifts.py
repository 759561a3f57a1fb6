#!/usr/bin/python3
"""Predicted proton shifts of the fixture molecules beside the published
CDCl3 values of fit_shifts.txt.

Usage: compare_shifts.py [--all] VELMAR [PARAMS]
  Runs the program (with the bundled parameter file unless PARAMS is
  given) on every molecule of fit_shifts.txt and prints, for each row, the
  predicted shift, the published one and the difference, then the mean,
  RMS and largest error of the non-labile protons the scale factors are
  fitted to and of those held out of the fit, and how many labile protons
  fall within their bands; then the same figures for each class of
  molecules of the table, and for the rows beyond the rules' reach.
  With --all every fixture molecule is run and every heavy atom that
  carries hydrogens is listed, with "-" where no published value is kept.
  fit_scales.py uses the same reading and prediction.
"""
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, "..", "tests", "fixtures")
PARAMS = os.path.join(HERE, "..", "data", "velmar.par")


class Row:
    def __init__(self, molecule, atom, shift, band=None, fitted=True, beyond=False, group="earlier"):
        self.molecule, self.shift = molecule, shift
        # the heavy atoms whose hydrogens are compared (one, or two the
        # published table does not tell apart); "h7" in the table: hydrogen
        # 7 itself, kept as -7
        self.atoms = tuple(atom) if isinstance(atom, (tuple, list)) else (atom,)
        self.atom = abs(self.atoms[0])
        self.band = band          # (lo, hi) of a labile proton
        self.fitted = fitted      # False: held out of the fit
        self.beyond = beyond      # out of the rules' reach: reported apart
        self.group = group        # class of molecules

    def label(self, sym):
        return ",".join("%s%d" % (sym(abs(a)), abs(a)) for a in self.atoms)

    def covers(self, h, c):
        """The row compares hydrogen h, which sits on atom c."""
        return c in self.atoms or -h in self.atoms

    def error(self, predicted):
        """Predicted minus published; for a labile proton the distance to
        its band (0 inside it)."""
        if self.band:
            lo, hi = self.band
            return predicted - lo if predicted < lo else predicted - hi if predicted > hi else 0.0
        return predicted - self.shift


def read_rows(path=os.path.join(HERE, "fit_shifts.txt")):
    rows = []
    group = "earlier"
    with open(path) as f:
        for line in f:
            p = line.split("#", 1)[0].split()
            if not p:
                continue
            if p[0] == "class" and len(p) == 2:
                group = p[1]
                continue
            atoms = [-int(a[1:]) if a.startswith("h") else int(a) for a in p[1].split(",")]
            if len(p) == 5:
                rows.append(Row(p[0], atoms, float(p[2]), band=(float(p[3]), float(p[4])), group=group))
            elif len(p) == 4 and p[3] in ("test", "beyond"):
                rows.append(Row(p[0], atoms, float(p[2]), fitted=False, beyond=p[3] == "beyond", group=group))
            elif len(p) == 3:
                rows.append(Row(p[0], atoms, float(p[2]), group=group))
            else:
                raise ValueError("bad row in fit_shifts.txt: " + line.strip())
    return rows


def molfile(name):
    with open(os.path.join(FIX, name + ".mol")) as f:
        return f.read()


def hydrogens(mol):
    """(hydrogen, heavy atom it sits on) for every hydrogen, in atom order."""
    lines = mol.split("\n")
    na, nb = int(lines[3][0:3]), int(lines[3][3:6])
    sym = [lines[4 + k][31:34].strip() for k in range(na)]
    on = {}
    for k in range(nb):
        l = lines[4 + na + k]
        a, b = int(l[0:3]), int(l[3:6])
        if sym[a - 1] == "H":
            on[a] = b
        if sym[b - 1] == "H":
            on[b] = a
    return [(h, on[h]) for h in range(1, na + 1) if sym[h - 1] == "H"]


def predict(velmar, params, molecules, work):
    """{molecule: {hydrogen: (shift, heavy atom)}} from one run."""
    text = "40000\n" + "   0\n".join(molfile(m) for m in molecules) + "1111\n"
    inp = os.path.join(work, "compare.inp")
    with open(inp, "w") as f:
        f.write(text)
    out = [os.path.join(work, x) for x in ("l", "s", "c", "p", "v")]
    subprocess.run([velmar, params, inp] + out, check=True, stdout=subprocess.DEVNULL)
    with open(out[1]) as f:
        values = [float(l.split()[0]) for l in f if l.strip()]
    result, k = {}, 0
    for m in molecules:
        hs = hydrogens(molfile(m))
        result[m] = {h: (values[k + i], c) for i, (h, c) in enumerate(hs)}
        k += len(hs)
    if k != len(values):
        raise ValueError("the shift file holds %d values for %d hydrogens" % (len(values), k))
    return result


def predicted(pred, row):
    vals = [v for h, (v, c) in pred[row.molecule].items() if row.covers(h, c)]
    if not vals:
        raise ValueError("no hydrogen on atom %s of %s" % (row.atoms, row.molecule))
    return sum(vals) / len(vals)


def rms(errors):
    return math.sqrt(sum(e * e for e in errors) / len(errors)) if errors else 0.0


class Figures:
    """Mean absolute, root-mean-square and largest error of a set of
    non-labile rows."""

    def __init__(self, pred, rows):
        self.errors = [predicted(pred, r) - r.shift for r in rows]
        self.n = len(rows)
        self.mean = sum(abs(e) for e in self.errors) / self.n if rows else 0.0
        self.rms = rms(self.errors)
        self.worst = max(rows, key=lambda r: abs(predicted(pred, r) - r.shift)) if rows else None
        self.max = max(abs(e) for e in self.errors) if rows else 0.0
        self.over = sum(1 for e in self.errors if abs(e) > 0.5)

    def line(self, what):
        return ("%s: %d shifts, mean error %.2f ppm, RMS %.2f ppm, largest %.2f ppm (%s), "
                "%d off by more than 0.5 ppm\n" % (what, self.n, self.mean, self.rms, self.max,
                                                   "%s %s" % (self.worst.molecule, ",".join(
                                                       "h%d" % -a if a < 0 else str(a) for a in self.worst.atoms))
                                                   if self.worst else "-", self.over))


def summary(pred, rows):
    """(fitted rows, held-out rows, labile protons within their bands,
    labile protons)"""
    fitted = Figures(pred, [r for r in rows if r.fitted and not r.band])
    held = Figures(pred, [r for r in rows if not r.fitted and not r.band and not r.beyond])
    labile = [r for r in rows if r.band]
    inside = sum(1 for r in labile if r.error(predicted(pred, r)) == 0.0)
    return fitted, held, inside, len(labile)


def groups(rows):
    """The classes of molecules in the order the table names them."""
    return list(dict.fromkeys(r.group for r in rows))


def fixture_names():
    return sorted(f[:-4] for f in os.listdir(FIX) if f.endswith(".mol"))


def with_unpublished(pred, rows):
    """Rows for every heavy atom with hydrogens of the predicted molecules,
    molecule by molecule: the published rows, and a row without a value
    (shift None) for every other atom whose hydrogens do not come out equal
    to those of an atom already listed (symmetry-equivalent positions are
    not repeated)."""
    out = []
    for m in sorted(pred):
        known = [r for r in rows if r.molecule == m]
        covered = {c for r in known for h, (v, c) in pred[m].items() if r.covers(h, c)}
        carriers = sorted({c for v, c in pred[m].values()})
        listed = list(known)
        values = [predicted(pred, r) for r in listed]
        for a in carriers:
            if a in covered:
                continue
            r = Row(m, a, None, fitted=False)
            v = predicted(pred, r)
            if all(abs(v - w) > 0.005 for w in values):
                listed.append(r)
                values.append(v)
        out += sorted(listed, key=lambda r: (r.band is not None, r.atom))
    return out


def report(pred, rows, out=sys.stdout, everything=False):
    shown = with_unpublished(pred, rows) if everything else rows
    out.write("%-18s %-7s %9s %9s %7s\n" % ("molecule", "H on", "predicted", "published", "diff"))
    for r in shown:
        lines = molfile(r.molecule).split("\n")
        label = r.label(lambda a: lines[3 + a][31:34].strip())
        p = predicted(pred, r)
        if r.shift is None:
            out.write("%-18s %-7s %9.2f %9s %7s\n" % (r.molecule, label, p, "-", ""))
            continue
        note = ""
        if r.band:
            note = "  labile, %.1f to %.1f%s" % (r.band[0], r.band[1], "" if r.error(p) == 0.0 else ", outside")
        elif r.beyond:
            note = "  beyond the rules"
        elif not r.fitted:
            note = "  held out"
        out.write("%-18s %-7s %9.2f %9.2f %+7.2f%s\n" % (r.molecule, label, p, r.shift, p - r.shift, note))
    fitted, held, inside, nl = summary(pred, rows)
    out.write(fitted.line("Fitted non-labile protons"))
    out.write(held.line("Held-out non-labile protons"))
    out.write("Labile protons within their bands: %d of %d\n" % (inside, nl))
    for g in groups(rows):
        for what, keep in (("fitted", lambda r: r.fitted), ("held out", lambda r: not r.fitted and not r.beyond),
                           ("beyond the rules", lambda r: r.beyond)):
            chosen = [r for r in rows if r.group == g and not r.band and keep(r)]
            if chosen:
                out.write(Figures(pred, chosen).line("  class %s, %s" % (g, what)))


def main():
    args = [a for a in sys.argv[1:] if a != "--all"]
    everything = len(args) < len(sys.argv) - 1
    if not args:
        sys.exit(__doc__)
    velmar = args[0]
    params = args[1] if len(args) > 1 else PARAMS
    rows = read_rows()
    molecules = fixture_names() if everything else sorted({r.molecule for r in rows})
    with tempfile.TemporaryDirectory() as work:
        report(predict(velmar, params, molecules, work), rows, everything=everything)


if __name__ == "__main__":
    main()
