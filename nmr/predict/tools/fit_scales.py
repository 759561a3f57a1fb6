#!/usr/bin/python3
"""Least-squares fit of the scale factors of the bundled parameter file.

Only the "scale" entries at the end of param_table.txt are fitted: the
factors of the rules (bondscale, parx1, the factors of the bonds of
hydrogen to oxygen, nitrogen, trigonal and digonal carbon, and of the
carbon-fluorine bond), the electronegativities and polarisabilities that
the fit sets instead of the tabulated values (el<type>, pol<type>), the
Coulomb parameter of fluorine (ah9) and the resonance parameter of the
bond of a two-electron oxygen to a trigonal carbon (ak8_55); every other
value keeps following its rule. The
residuals are those of the fitted rows of fit_shifts.txt: predicted minus
published shift for a non-labile proton (mean over the hydrogens of one
heavy atom), the distance to its band for a labile one. Rows marked "test"
are held out: reported, never fitted.

Usage: fit_scales.py VELMAR [--write] [name ...]
  name     fit only these entries (default: all of FITTED)
  --write  stores the fitted values in param_table.txt and regenerates
           data/velmar.par.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import least_squares

from compare_shifts import predict, predicted, read_rows, report

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "param_table.txt")
# polscale and parx2 stay at 1: for a hydrogen only polscale / parx1
# counts, and the shifts barely depend on parx2
FITTED = ["bondscale", "parx1", "hoscale", "hnscale", "hnpscale", "hcscale", "hspscale", "cfscale",
          "el8", "el9", "el14", "el16", "el17", "el35", "el36", "el57", "el60", "pol17", "pol35", "pol36",
          "ah9", "ak8_55"]


def make_params(scales, path):
    subprocess.run([sys.executable, os.path.join(HERE, "make_params.py"), TABLE, path] +
                   ["%s=%r" % (k, v) for k, v in scales.items()], check=True)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    velmar = args[0]
    names = args[1:] or FITTED
    rows = read_rows()
    fitted_rows = [r for r in rows if r.fitted]
    molecules = sorted({r.molecule for r in rows})
    scales = {}
    with open(TABLE) as f:
        for line in f:
            p = line.split()
            if p and p[0] == "scale":
                scales[p[1]] = float(p[2])
    with tempfile.TemporaryDirectory() as work:
        params = os.path.join(work, "fit.par")

        def run(s):
            make_params(s, params)
            return predict(velmar, params, molecules, work)

        def residuals(x):
            s = dict(scales)
            s.update({k: float(np.exp(v)) for k, v in zip(names, x)})
            try:
                pred = run(s)
                return np.array([r.error(predicted(pred, r)) for r in fitted_rows])
            except (subprocess.CalledProcessError, ValueError):
                return np.full(len(fitted_rows), 10.0)

        # in logarithms: every entry stays positive, steps are relative
        x0 = np.log([scales[k] for k in names])
        print("start rms %.3f" % np.sqrt(np.mean(residuals(x0) ** 2)))
        best = least_squares(residuals, x0, diff_step=2e-2, max_nfev=400)
        fitted = dict(scales)
        fitted.update({k: round(float(np.exp(v)), 4) for k, v in zip(names, best.x)})
        print("fitted", {k: fitted[k] for k in names},
              "rms %.3f" % np.sqrt(np.mean(residuals(np.log([fitted[k] for k in names])) ** 2)))
        report(run(fitted), rows)
    if "--write" in sys.argv:
        with open(TABLE) as f:
            lines = f.readlines()
        with open(TABLE, "w") as f:
            for line in lines:
                p = line.split()
                if p and p[0] == "scale" and p[1] in names:
                    line = "scale %-11s %s\n" % (p[1], fitted[p[1]])
                f.write(line)
        subprocess.run([sys.executable, os.path.join(HERE, "make_params.py")], check=True)


if __name__ == "__main__":
    main()
