#!/usr/bin/python3
"""Prints RDKit's drawing of a molfile as JSON, read back from its SVG.

Per atom: its symbol, the hydrogens written beside it (0 for none) and on
which side of the symbol they stand ("right", "left", "above", "below").
Per bond: its order, "plain", "wedge" (a filled wedge) or "hash" (strokes
across it) and the atom at the narrow end of a wedge. The molecule is
drawn as the molfile gives it: its coordinates, its wedges, no hydrogens
added and no bonds changed.
"""
import json
import re
import sys
from collections import defaultdict

from rdkit import Chem, RDLogger
from rdkit.Chem.Draw import rdMolDraw2D

RDLogger.DisableLog("rdApp.*")

mol = Chem.MolFromMolFile(sys.argv[1], sanitize=False, removeHs=False)
mol.UpdatePropertyCache(strict=False)
Chem.GetSymmSSSR(mol)  # the ring information the drawing asks
Chem.ReapplyMolBlockWedging(mol)
drawer = rdMolDraw2D.MolDraw2DSVG(600, 450, -1, -1, True)  # texts as <text>, not outlines
drawer.drawOptions().prepareMolsBeforeDrawing = False
drawer.DrawMolecule(mol)
drawer.FinishDrawing()
svg = drawer.GetDrawingText()

texts = defaultdict(list)
for x, y, atom, size, text in re.findall(
        r"<text x='([-\d.]+)' y='([-\d.]+)' class='atom-(\d+)' style='font-size:(\d+)px[^>]*>([^<]*)</text>", svg):
    texts[int(atom)].append((float(x), float(y), float(size), text))

atoms = []
for a in mol.GetAtoms():
    symbol = a.GetSymbol()
    mine = texts.get(a.GetIdx(), [])
    large = max((t[2] for t in mine), default=0)
    letters = [t for t in mine if t[2] == large and t[3].isalpha()]
    hydrogens, side = 0, ""
    first = [t for t in letters if t[3] == symbol[0]]
    group = [t for t in letters if t[3] == "H"] if symbol[0] != "H" else []
    if first and group:
        s, h = first[0], group[0]
        hydrogens = 1
        for t in mine:
            # The number stands after the H, below its baseline.
            if t[3].isdigit() and t[2] < large and h[0] < t[0] < h[0] + 1.5 * large and t[1] > h[1]:
                hydrogens = int(t[3])
        if abs(h[1] - s[1]) > 0.5 * large:
            side = "above" if h[1] < s[1] else "below"
        else:
            side = "left" if h[0] < s[0] else "right"
    atoms.append({"symbol": symbol, "hydrogens": hydrogens, "side": side})

paths = defaultdict(list)
for cls, d, style in re.findall(r"<path class='bond-(\d+)[^']*' d='([^']*)' style='([^']*)'", svg):
    paths[int(cls)].append((d, style))
bonds = []
for b in mol.GetBonds():
    drawn = paths.get(b.GetIdx(), [])
    filled = [d for d, style in drawn if "fill:none" not in style]
    kind = "wedge" if filled else "hash" if len(drawn) > 4 else "plain"
    bonds.append({"order": b.GetBondTypeAsDouble(), "kind": kind,
                  "narrow": b.GetBeginAtomIdx() if kind != "plain" else -1})
print(json.dumps({"atoms": atoms, "bonds": bonds}))
