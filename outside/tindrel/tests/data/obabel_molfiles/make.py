#!/usr/bin/python3
"""Molfiles and SD files as Open Babel writes them, and RDKit's reading of
the committed bytes (expected.tsv).

Open Babel writes molfiles its own way: a header naming it, charges both
as atom-block codes and "M  CHG", isotopes as "M  ISO" only, radicals as a
valence field below the atom's own valence (a methyl radical is C with
valence 3, a lone F atom has valence 15) instead of "M  RAD", always
Kekule bonds, V3000 with -x3. Written once with Open Babel's Python module
(Debian's python3-openbabel) and committed; the tests never need it.

  make.py write [FOLDER]     the SD files and molfiles (Open Babel), then
                             expected.tsv and elements.tsv
  make.py expected [FOLDER]  expected.tsv and elements.tsv of this folder's
                             files, written into FOLDER (RDKit only; the
                             core library's tests run it and compare)

FOLDER defaults to this folder. Files (2D coordinates, LF line ends unless
named otherwise):
  obabel.sdf           every compound, hydrogens implicit: a library with
                       metals, one record (pertechnetate) of an element the
                       core library's table lacks
  obabel_h.sdf         hydrogens explicit (-h): EXPLICIT_H, the compounds
                       whose hydrogens a reader may count again beside the
                       drawn ones (charged, radical, labelled and
                       hypervalent atoms, metal hydrides, H alone)
  obabel_valence.sdf   a valence field on every atom (-xv): VALENCE_FIELDS,
                       the compounds where the field says more than the
                       element's valence (charged and hypervalent atoms,
                       metals); radicals have their field in obabel.sdf
  obabel_noprops.sdf   the charged and labelled compounds without a
                       properties block (-xm): charges in the atom block only
  obabel_data_crlf.sdf CR LF line ends and data items: a long one, one of
                       several lines with a blank one, one reading "M  END"
  obabel_v3000.sdf     V3000 records (-x3), which the readers refuse
  ethyl_radical.mol, tert_butoxyl.mol  radicals as single molfiles

expected.tsv, per SD record: the file, the record (from 1), the title,
RDKit's formula (Hill order, isotopes counted under their element,
without the charge), the average molecular weight, the monoisotopic mass
(ExactMolWt), the net charge, the hydrogen count, and per atom its
unpaired electrons (0, 1, or 2 for two and more), or "-" in every field
where RDKit does not read the record. elements.tsv: RDKit's average mass
of each element of the records, so that a test can bound the difference
its own element table makes.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Elements of the core library's element table (isotopes it holds), but for
# pertechnetate: technetium has no natural isotopic composition.
COMPOUNDS = [
    ("methane", "C"), ("ethanol", "CCO"), ("water", "O"), ("ammonia", "N"),
    ("nitromethane", "C[N+](=O)[O-]"), ("ammonium", "[NH4+]"), ("hydronium", "[OH3+]"),
    ("hydroxide", "[OH-]"), ("methoxide", "C[O-]"), ("methyl_cation", "[CH3+]"),
    ("methyl_anion", "[CH3-]"), ("borohydride", "[BH4-]"), ("tetrafluoroborate", "F[B-](F)(F)F"),
    ("glycine_zwitterion", "[NH3+]CC(=O)[O-]"), ("histidine_zwitterion", "[NH3+][C@@H](Cc1c[nH]cn1)C(=O)[O-]"),
    ("lysine_cation", "[NH3+]CCCC[C@H]([NH3+])C(=O)[O-]"), ("tryptophan", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O"),
    ("pyrrole", "c1cc[nH]c1"), ("indole", "c1ccc2[nH]ccc2c1"), ("imidazole", "c1c[nH]cn1"),
    ("pyrazole", "c1cn[nH]c1"), ("tetrazole", "c1nn[nH]n1"), ("carbazole", "c1ccc2c(c1)[nH]c1ccccc12"),
    ("adenine", "Nc1ncnc2[nH]cnc12"), ("uric_acid", "O=c1[nH]c(=O)c2[nH]cnc2[nH]1"),
    ("porphine", "c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3"),
    ("benzene", "c1ccccc1"), ("pyridine", "c1ccncc1"), ("thiophene", "c1ccsc1"), ("furan", "c1ccoc1"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"), ("pyridone", "O=c1cc[nH]cc1"),
    ("pyridine_n_oxide", "[O-][n+]1ccccc1"), ("n_methylpyridinium", "C[n+]1ccccc1"),
    ("pyrylium", "c1cc[o+]cc1"), ("pyrrolide", "c1ccc[n-]1"), ("cyclopentadienide", "[cH-]1cccc1"),
    ("tropylium", "C1=CC=C[CH+]C=C1"), ("benzenediazonium", "N#[N+]c1ccccc1"), ("methyl_azide", "CN=[N+]=[N-]"),
    ("azide", "[N-]=[N+]=[N-]"), ("nitrate", "[N+](=O)([O-])[O-]"), ("carbon_monoxide", "[C-]#[O+]"),
    ("trimethylsulfonium", "C[S+](C)C"), ("tetramethylphosphonium", "C[P+](C)(C)C"),
    ("phosphonium_ylide", "[CH2-][P+](c1ccccc1)(c1ccccc1)c1ccccc1"),
    ("tetraphenylborate", "[B-](c1ccccc1)(c1ccccc1)(c1ccccc1)c1ccccc1"), ("cyanoborohydride", "[BH3-]C#N"),
    ("ammonia_borane_zwitterion", "[NH3+][BH3-]"),
    ("sodium_acetate", "CC(=O)[O-].[Na+]"), ("sodium_chloride", "[Na+].[Cl-]"),
    ("ammonium_sulfate", "[NH4+].[NH4+].[O-]S(=O)(=O)[O-]"), ("potassium_iodide", "[K+].[I-]"),
    ("sodium_carbonate", "C(=O)([O-])[O-].[Na+].[Na+]"), ("sodium_sulfide", "[Na+].[Na+].[S-2]"),
    ("citrate", "[O-]C(=O)CC([O-])(CC(=O)[O-])C(=O)[O-]"), ("phosphate", "[O-]P([O-])([O-])=O"),
    ("tetramethylammonium_bromide", "C[N+](C)(C)C.[Br-]"), ("sodium_hydride", "[Na+].[H-]"),
    ("proton", "[H+]"), ("hydride", "[H-]"), ("hydrogen", "[H][H]"),
    ("methyl_radical", "[CH3]"), ("ethyl_radical", "C[CH2]"), ("methylene", "[CH2]"), ("nitric_oxide", "[N]=O"),
    ("hydroxyl", "[OH]"), ("tert_butoxyl", "CC(C)(C)[O]"), ("dioxygen", "[O][O]"), ("superoxide", "[O-][O]"),
    ("methylene_radical_cation", "[CH2+]"), ("aminium_radical", "[NH3+]"), ("methylnitrene", "C[N]"),
    ("trimethylphosphinyl", "C[P](C)C"), ("carbon_atom", "[C]"), ("nitrogen_atom", "[N]"), ("fluorine_atom", "[F]"),
    ("chlorine_atom", "[Cl]"), ("sulfur_atom", "[S]"), ("sodium_atom", "[Na]"), ("chloronium", "[Cl+]"),
    ("heavy_water", "[2H]O[2H]"), ("methanol_d3", "[2H]C([2H])([2H])O"), ("benzene_d6", "[2H]c1c([2H])c([2H])c([2H])c([2H])c1[2H]"),
    ("methane_13c", "[13CH4]"), ("glucose_13c6", "O[13CH2][13C@H]1O[13C@H](O)[13C@H](O)[13C@@H](O)[13C@@H]1O"),
    ("ammonium_15n", "[15NH4+]"), ("water_18o", "[18OH2]"), ("chloromethane_37cl", "[37Cl]C"),
    ("bromomethane_81br", "[81Br]C"), ("boron_trifluoride_10b", "[10B](F)(F)F"), ("dimethyl_sulfide_34s", "C[34S]C"),
    ("diethyl_phosphite", "CCOP(=O)OCC"), ("dimethylphosphine_oxide", "CP(C)=O"),
    ("phenylphosphinic_acid", "O[PH](=O)c1ccccc1"), ("dmso", "CS(C)=O"), ("sulfuric_acid", "OS(=O)(=O)O"),
    ("sulfur_hexafluoride", "FS(F)(F)(F)(F)F"), ("hexafluorophosphate", "F[P-](F)(F)(F)(F)F"),
    ("iodine_pentafluoride", "FI(F)(F)(F)F"), ("boric_acid", "B(O)(O)O"), ("tetramethylsilane", "C[Si](C)(C)C"),
    ("silane", "[SiH4]"), ("cyclododecane", "C1CCCCCCCCCCC1"), ("cyclooctatetraene", "C1=CC=CC=CC=C1"),
    ("trans_2_butene", "C/C=C/C"), ("cis_2_butene", "C/C=C\\C"), ("l_alanine", "C[C@H](N)C(=O)O"),
    ("glucose", "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O"), ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
    ("nicotine", "CN1CCC[C@H]1c1cccnc1"),
    # Metals and metalloids as libraries of real compounds hold them: salts,
    # complexes, organometallics, lone atoms and ions.
    ("copper_sulfate", "[Cu+2].[O-]S([O-])(=O)=O"), ("copper_chloride", "[Cu]Cl"),
    ("copper_acetate", "CC(=O)O[Cu]OC(C)=O"), ("copper_atom", "[Cu]"), ("cisplatin", "N.N.Cl[Pt]Cl"),
    ("ferrocene", "[cH-]1cccc1.[cH-]1cccc1.[Fe+2]"), ("iron_atom", "[Fe]"), ("cobalt_ion", "[Co+2]"),
    ("zinc_chloride", "Cl[Zn]Cl"), ("zinc_pyrithione", "[O-]n1ccccc1=S.[O-]n1ccccc1=S.[Zn+2]"),
    ("cadmium_chloride", "Cl[Cd]Cl"), ("mercury_chloride", "Cl[Hg]Cl"), ("methylmercury_chloride", "C[Hg]Cl"),
    ("silver_nitrate", "[Ag+].[O-][N+](=O)[O-]"), ("gold_chloride", "Cl[Au](Cl)Cl"),
    ("palladium_acetate", "CC(=O)O[Pd]OC(C)=O"), ("titanium_tetrachloride", "Cl[Ti](Cl)(Cl)Cl"),
    ("vanadyl", "O=[V+2]"), ("chromate", "[O-][Cr](=O)(=O)[O-]"), ("permanganate", "[O-][Mn](=O)(=O)=O"),
    ("molybdate", "[O-][Mo](=O)(=O)[O-]"), ("osmium_tetroxide", "O=[Os](=O)(=O)=O"),
    ("gadolinium_chloride", "[Gd+3].[Cl-].[Cl-].[Cl-]"), ("lanthanum_ion", "[La+3]"), ("uranyl", "O=[U+2]=O"),
    ("lithium_carbonate", "[Li+].[Li+].[O-]C([O-])=O"), ("cesium_chloride", "[Cs+].[Cl-]"),
    ("magnesium_sulfate", "[Mg+2].[O-]S(=O)(=O)[O-]"), ("methylmagnesium_bromide", "C[Mg]Br"),
    ("magnesium_atom", "[Mg]"), ("calcium_ion", "[Ca+2]"), ("barium_sulfate", "[Ba+2].[O-]S(=O)(=O)[O-]"),
    ("aluminium_chloride", "Cl[Al](Cl)Cl"), ("aluminium_atom", "[Al]"), ("gallium_chloride", "Cl[Ga](Cl)Cl"),
    ("thallium_ion", "[Tl+]"), ("tetramethylgermane", "C[Ge](C)(C)C"), ("tin_chloride", "Cl[Sn]Cl"),
    ("tributyltin_chloride", "CCCC[Sn](CCCC)(CCCC)Cl"), ("trimethyltin_hydride", "C[SnH](C)C"),
    ("tin_atom", "[Sn]"), ("stannane", "[SnH4]"), ("tetraethyllead", "CC[Pb](CC)(CC)CC"),
    ("plumbane", "[PbH4]"), ("arsenic_trioxide", "O=[As]O[As]=O"), ("antimony_trichloride", "Cl[Sb](Cl)Cl"),
    ("triphenylbismuth", "c1ccc(cc1)[Bi](c1ccccc1)c1ccccc1"), ("bismuthine", "[BiH3]"),
    ("selenomethionine", "C[Se]CCC(N)C(=O)O"), ("tellurium_atom", "[Te]"), ("xenon_difluoride", "F[Xe]F"),
    ("pertechnetate", "[O-][Tc](=O)(=O)=O"),
    # Salts of the group 15 metals, whose cations are bare (the records
    # were added after the others, at the files' ends).
    ("bismuth_acetate", "[Bi+3].CC(=O)[O-].CC(=O)[O-].CC(=O)[O-]"),
    ("antimony_acetate", "[Sb+3].CC(=O)[O-].CC(=O)[O-].CC(=O)[O-]"),
    ("bismuth_citrate", "[Bi+3].[O-]C(=O)CC(O)(CC(=O)[O-])C(=O)[O-]"),
]

# The compounds written again with explicit hydrogens, and with a valence
# field on every atom: a few for each way a reader may misread them (the
# others would repeat obabel.sdf).
EXPLICIT_H = [
    "methane", "ethanol", "ammonium", "hydronium", "hydroxide", "borohydride", "methyl_cation", "methyl_anion",
    "glycine_zwitterion", "ammonia_borane_zwitterion", "methyl_radical", "hydroxyl", "methylene",
    "aminium_radical", "heavy_water", "methanol_d3", "ammonium_15n", "methane_13c", "proton", "hydride",
    "hydrogen", "sodium_hydride", "diethyl_phosphite", "dimethylphosphine_oxide", "stannane",
    "trimethyltin_hydride", "bismuthine",
]
VALENCE_FIELDS = [
    "nitromethane", "ammonium", "hydroxide", "borohydride", "methyl_cation", "methyl_anion", "pyridine_n_oxide",
    "carbon_monoxide", "sodium_chloride", "dmso", "sulfuric_acid", "sulfur_hexafluoride", "hexafluorophosphate",
    "iodine_pentafluoride", "diethyl_phosphite", "copper_sulfate", "copper_atom", "ferrocene", "cobalt_ion",
    "vanadyl", "gold_chloride", "gadolinium_chloride", "thallium_ion", "tin_chloride", "stannane",
    "trimethyltin_hydride", "methylmercury_chloride", "xenon_difluoride", "bismuth_acetate",
]


def write(out):
    names = [n for n, _ in COMPOUNDS]
    assert all(n in names for n in EXPLICIT_H + VALENCE_FIELDS)
    from openbabel import openbabel as ob
    from openbabel import pybel

    ob.obErrorLog.SetOutputLevel(0)

    def molecule(name, smiles, hydrogens=False, data=None):
        m = pybel.readstring("smi", smiles)
        m.title = name
        if hydrogens:
            m.addh()
        m.make2D()
        for key, value in (data or {}).items():
            m.data[key] = value
        return m

    def text(m, fmt, options=()):
        conv = ob.OBConversion()
        conv.SetOutFormat(fmt)
        for o in options:
            conv.AddOption(o, ob.OBConversion.OUTOPTIONS)
        return conv.WriteString(m.OBMol)

    def save(name, chunks, crlf=False):
        body = "".join(chunks)
        if crlf:
            body = body.replace("\n", "\r\n")
        with open(os.path.join(out, name), "w", newline="") as f:
            f.write(body)

    save("obabel.sdf", [text(molecule(n, s), "sdf") for n, s in COMPOUNDS])
    save("obabel_h.sdf", [text(molecule(n, s, True), "sdf") for n, s in COMPOUNDS if n in EXPLICIT_H])
    save("obabel_valence.sdf", [text(molecule(n, s), "sdf", "v") for n, s in COMPOUNDS if n in VALENCE_FIELDS])
    save("obabel_noprops.sdf",
         [text(molecule(n, s), "sdf", "m") for n, s in COMPOUNDS if re.search(r"[-+]|\[\d", s)])
    data = {"SMILES": None, "LONG": "x" * 300, "NOTES": "line one\nline two\n\nline four after a blank one",
            "LOOKS_LIKE_END": "M  END"}
    save("obabel_data_crlf.sdf",
         [text(molecule(n, s, data=dict(data, SMILES=s)), "sdf")
          for n, s in COMPOUNDS if n in ("caffeine", "glycine_zwitterion", "ethyl_radical", "benzene_d6")],
         crlf=True)
    save("obabel_v3000.sdf", [text(molecule(n, s), "sdf", "3") for n, s in COMPOUNDS if n in ("ethanol", "ammonium")])
    for n, s in COMPOUNDS:
        if n in ("ethyl_radical", "tert_butoxyl"):
            save(n + ".mol", [text(molecule(n, s), "mol")])


def records(path):
    """The SD records of a file: up to each "$$$$" line."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines(keepends=True)
    record, out = [], []
    for line in lines:
        if line.strip() == "$$$$":
            out.append("".join(record))
            record = []
        else:
            record.append(line)
    if "".join(record).strip():
        out.append("".join(record))
    return out


def expected(source, out):
    from rdkit import Chem, RDLogger
    from rdkit.Chem import Descriptors, rdMolDescriptors

    RDLogger.DisableLog("rdApp.*")
    rows = []
    elements = set()
    for name in sorted(os.listdir(source)):
        if not name.endswith(".sdf"):
            continue
        for k, block in enumerate(records(os.path.join(source, name)), 1):
            title = block.splitlines()[0]
            mol = Chem.MolFromMolBlock(block, removeHs=False)
            if mol is None:
                rows.append("\t".join([name, str(k), title] + ["-"] * 6))
                continue
            elements.update(a.GetSymbol() for a in mol.GetAtoms())
            formula = re.sub(r"[+-]\d*$", "", rdMolDescriptors.CalcMolFormula(mol))
            hydrogens = sum(a.GetTotalNumHs() + (1 if a.GetAtomicNum() == 1 else 0) for a in mol.GetAtoms())
            radicals = ",".join(str(min(a.GetNumRadicalElectrons(), 2)) for a in mol.GetAtoms())
            rows.append("%s\t%d\t%s\t%s\t%.6f\t%.6f\t%d\t%d\t%s" % (
                name, k, title, formula, Descriptors.MolWt(mol), Descriptors.ExactMolWt(mol),
                Chem.GetFormalCharge(mol), hydrogens, radicals))
    with open(os.path.join(out, "expected.tsv"), "w", newline="\n") as f:
        f.write("# file\trecord\ttitle\tformula\taverage weight\tmonoisotopic mass\tcharge\thydrogens\t"
                "unpaired electrons per atom\n")
        f.write("\n".join(rows) + "\n")
    table = Chem.GetPeriodicTable()
    with open(os.path.join(out, "elements.tsv"), "w", newline="\n") as f:
        f.write("# element\taverage mass (RDKit)\n")
        for symbol in sorted(elements):
            f.write("%s\t%.6f\n" % (symbol, table.GetAtomicWeight(symbol)))


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("write", "expected"):
        sys.exit(__doc__)
    out = sys.argv[2] if len(sys.argv) > 2 else HERE
    os.makedirs(out, exist_ok=True)
    if sys.argv[1] == "write":
        write(out)
    expected(out if sys.argv[1] == "write" else HERE, out)


if __name__ == "__main__":
    main()
