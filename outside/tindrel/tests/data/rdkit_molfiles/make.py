#!/usr/bin/python3
"""Writes the molfiles of this folder as RDKit writes them, and
expected.tsv with RDKit's formula and weights of each (run once, output
committed; the core library's tests run it again where RDKit is installed
and check that the committed files are what it writes).

Each compound is written by RDKit (2D coordinates); some are written again
the way other programs write the same molecule: aromatic bonds kept
(type 4) beside the Kekule form, charges in the atom block instead of
"M  CHG" lines, radicals without the valence field RDKit adds, explicit
hydrogens. Every file is read back by RDKit, which must find the
molecule it was written from.

valences.tsv: RDKit's implicit hydrogen count of one atom of each element
with a natural isotopic composition but H (charge -3 to 3, 0 to 7 single
bonds to carbon, with and without a doublet radical, no valence field),
where RDKit reads the molecule at all; the tests write the same molfile (valence_molfile).

expected.tsv, per file: the formula (Hill order, isotopes counted under
their element, without the charge), the average molecular weight (a
labelled atom at its isotope's mass), the monoisotopic mass (as
ExactMolWt gives it: less an electron per positive charge), the net charge
and the hydrogen count. elements.tsv: RDKit's
average mass of each element used, so that a test can bound the
difference its own element table makes.

Usage: make.py [OUTPUT_FOLDER]  (default: this folder).
"""
import os
import re
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, Descriptors, rdMolDescriptors

RDLogger.DisableLog("rdApp.*")

HERE = os.path.dirname(os.path.abspath(__file__))

# name, SMILES, variants (k: Kekule bonds, a: aromatic bonds, b: charges in
# the atom block, r: radicals without the valence field, h: explicit
# hydrogens).
COMPOUNDS = [
    ("nitromethane", "C[N+](=O)[O-]", "kbh"),
    ("ammonium", "[NH4+]", "kbh"),
    ("hydronium", "[OH3+]", "k"),
    ("hydroxide", "[OH-]", "kb"),
    ("methoxide", "C[O-]", "k"),
    ("methyl_cation", "[CH3+]", "kb"),
    ("methyl_anion", "[CH3-]", "kb"),
    ("borohydride", "[BH4-]", "kb"),
    ("tetrafluoroborate", "F[B-](F)(F)F", "kb"),
    ("tnt", "Cc1c(cc(cc1[N+](=O)[O-])[N+](=O)[O-])[N+](=O)[O-]", "kab"),
    ("glycine_zwitterion", "[NH3+]CC(=O)[O-]", "kbh"),
    ("tropylium", "C1=CC=C[CH+]C=C1", "kb"),
    ("benzenediazonium", "N#[N+]c1ccccc1", "kab"),
    ("methyl_azide", "CN=[N+]=[N-]", "kb"),
    ("pyridine_n_oxide", "[O-][n+]1ccccc1", "kabh"),
    ("trimethylamine_n_oxide", "C[N+](C)(C)[O-]", "k"),
    ("trimethylsulfonium", "C[S+](C)C", "kb"),
    ("tetramethylphosphonium", "C[P+](C)(C)C", "kb"),
    ("methylene_ylide", "[CH2-][P+](c1ccccc1)(c1ccccc1)c1ccccc1", "kb"),
    ("sodium_acetate", "CC(=O)[O-].[Na+]", "kb"),
    ("benzene", "c1ccccc1", "kah"),
    ("pyridine", "c1ccncc1", "ka"),
    ("caffeine", "Cn1c(=O)c2c(ncn2C)n(C)c1=O", "ka"),
    ("naphthalene", "c1ccc2ccccc2c1", "ka"),
    ("thiophene", "c1ccsc1", "ka"),
    ("methyl_radical", "[CH3]", "kr"),
    ("nitric_oxide", "[N]=O", "kr"),
    ("hydroxyl_radical", "[OH]", "kr"),
    ("ethyl_radical", "C[CH2]", "kr"),
    ("methylene_singlet", "[CH2]", "kr"),
    ("heavy_water", "[2H]O[2H]", "k"),
    ("methanol_d3", "[2H]C([2H])([2H])O", "k"),
    ("glucose_13c6", "O[13CH2][13C@H]1O[13C@H](O)[13C@H](O)[13C@@H](O)[13C@@H]1O", "k"),
    ("ammonium_15n", "[15NH4+]", "k"),
    ("water_18o", "[18OH2]", "k"),
    ("ethanol", "CCO", "kh"),
    # Phosphorus, sulfur and iodine above their first valence: the
    # hydrogen of an H-phosphonate or phosphinic acid is left implicit.
    ("diethyl_phosphite", "CCOP(=O)OCC", "kh"),
    ("dimethylphosphine_oxide", "CP(C)=O", "k"),
    ("phenylphosphinic_acid", "O[PH](=O)c1ccccc1", "ka"),
    ("trimethylsulfonium_hydride", "C[SH](C)C", "kr"),
    ("diphenyl_iodane", "[IH](c1ccccc1)c1ccccc1", "kr"),
]

CHARGE_CODE = {3: 1, 2: 2, 1: 3, -1: 5, -2: 6, -3: 7}


def block_of(mol, kekulize):
    return Chem.MolToMolBlock(mol, kekulize=kekulize)


def charges_in_atom_block(block):
    """The atom block's charge codes instead of "M  CHG" lines."""
    lines = block.split("\n")
    counts = lines[3]
    atoms = int(counts[0:3])
    charges = {}
    kept = []
    for line in lines:
        if line.startswith("M  CHG"):
            n = int(line[6:9])
            for k in range(n):
                at = int(line[9 + 8 * k:13 + 8 * k])
                charges[at] = int(line[13 + 8 * k:17 + 8 * k])
        else:
            kept.append(line)
    for at, q in charges.items():
        i = 3 + at
        line = kept[i]
        kept[i] = line[:36] + "%3d" % CHARGE_CODE[q] + line[39:]
    assert atoms >= max(charges) if charges else True
    return "\n".join(kept)


def without_valence_fields(block):
    lines = block.split("\n")
    atoms = int(lines[3][0:3])
    for i in range(4, 4 + atoms):
        lines[i] = lines[i][:48] + "  0" + lines[i][51:]
    return "\n".join(lines)


def valence_molfile(symbol, charge, bonds, radical):
    """One atom of `symbol` bonded to `bonds` carbons, without valence fields."""
    lines = ["valence", "  grid", "", "%3d%3d  0  0  0  0  0  0  0  0999 V2000" % (bonds + 1, bonds)]
    lines.append("    0.0000    0.0000    0.0000 %-3s 0  0  0  0  0  0  0  0  0  0  0  0" % symbol)
    for i in range(bonds):
        lines.append("%10.4f    1.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0" % i)
    for i in range(bonds):
        lines.append("  1%3d  1  0" % (i + 2))
    if charge:
        lines.append("M  CHG  1   1%4d" % charge)
    if radical:
        lines.append("M  RAD  1   1   2")
    lines.append("M  END")
    return "\n".join(lines) + "\n"


def valence_rows():
    rows = []
    table = Chem.GetPeriodicTable()
    # Every element with a natural isotopic composition but hydrogen (a
    # lone H bonded to carbon is removed as RDKit reads it).
    symbols = [table.GetElementSymbol(z) for z in range(2, 119)
               if any(table.GetAbundanceForIsotope(z, a) > 0 for a in range(1, 300))]
    for symbol in symbols:
        for charge in range(-3, 4):
            for bonds in range(8):
                for radical in (0, 1):
                    mol = Chem.MolFromMolBlock(valence_molfile(symbol, charge, bonds, radical))
                    if mol is not None:
                        rows.append("%s\t%d\t%d\t%d\t%d" % (symbol, charge, bonds, radical,
                                                              mol.GetAtomWithIdx(0).GetTotalNumHs()))
    return rows


def formula(mol):
    return re.sub(r"[+-]\d*$", "", rdMolDescriptors.CalcMolFormula(mol))


def hydrogens(mol):
    return sum(a.GetTotalNumHs() + (1 if a.GetAtomicNum() == 1 else 0) for a in mol.GetAtoms())


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    rows = []
    elements = set()
    table = Chem.GetPeriodicTable()
    for name, smiles, variants in COMPOUNDS:
        mol = Chem.MolFromSmiles(smiles)
        AllChem.Compute2DCoords(mol)
        mol.SetProp("_Name", name)
        files = []
        kekule = block_of(mol, True)
        if "k" in variants:
            files.append((name, kekule))
        if "a" in variants:
            files.append((name + "_aromatic", block_of(mol, False)))
        if "b" in variants:
            files.append((name + "_atom_block_charges", charges_in_atom_block(kekule)))
        if "r" in variants:
            files.append((name + "_no_valence", without_valence_fields(kekule)))
        if "h" in variants:
            with_h = Chem.AddHs(mol)
            AllChem.Compute2DCoords(with_h)
            files.append((name + "_explicit_h", block_of(with_h, True)))
        for label, text in files:
            read = Chem.MolFromMolBlock(text, removeHs=False)
            assert read is not None, label
            assert formula(read) == formula(mol), (label, formula(read), formula(mol))
            assert abs(Descriptors.MolWt(read) - Descriptors.MolWt(mol)) < 1e-9, label
            with open(os.path.join(out, label + ".mol"), "w", newline="\n") as f:
                f.write(text)
            for a in read.GetAtoms():
                elements.add(a.GetSymbol())
            rows.append("%s\t%s\t%.6f\t%.6f\t%d\t%d" % (label, formula(read), Descriptors.MolWt(read),
                                                       Descriptors.ExactMolWt(read), Chem.GetFormalCharge(read),
                                                       hydrogens(read)))
    with open(os.path.join(out, "expected.tsv"), "w", newline="\n") as f:
        f.write("# molfile\tformula\taverage weight\tmonoisotopic mass\tcharge\thydrogens\n")
        f.write("\n".join(rows) + "\n")
    with open(os.path.join(out, "valences.tsv"), "w", newline="\n") as f:
        f.write("# symbol\tcharge\tsingle bonds\tdoublet radical\thydrogens (RDKit)\n")
        f.write("\n".join(valence_rows()) + "\n")
    with open(os.path.join(out, "elements.tsv"), "w", newline="\n") as f:
        f.write("# element\taverage mass (RDKit)\n")
        for symbol in sorted(elements):
            f.write("%s\t%.6f\n" % (symbol, table.GetAtomicWeight(symbol)))


if __name__ == "__main__":
    main()
