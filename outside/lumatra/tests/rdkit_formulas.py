#!/usr/bin/python3
"""Prints RDKit's molecular formula of each molfile given: "NAME FORMULA".

Hill order, implicit hydrogens included, deuterium written "D" (as the
structure drawings write it), without the charge RDKit appends. A file
RDKit cannot read gives "NAME -".
"""
import os
import re
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdMolDescriptors

RDLogger.DisableLog("rdApp.*")

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        mol = Chem.MolFromMolBlock(f.read().decode("latin-1"))
    if mol is None:
        print(os.path.basename(path), "-")
        continue
    formula = rdMolDescriptors.CalcMolFormula(mol, separateIsotopes=True, abbreviateHIsotopes=True)
    print(os.path.basename(path), re.sub(r"[+-]\d*$", "", formula))
