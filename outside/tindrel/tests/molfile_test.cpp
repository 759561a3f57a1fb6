// The V2000 reader: the real molfiles and the committed ones against
// RDKit's formulas and masses (data/molfile_masses.tsv), files other
// programs wrote (data/rdkit_molfiles, data/obabel_molfiles,
// data/marvin), implicit hydrogens, and a table of damaged files, every
// cut and random damage.
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "analysistest.h"
#include "ksvalence.h"

namespace analysistest {
namespace {

// The real files, other programs' files below data/ ("marvin/..."), the
// library's own molfiles.
std::string realOrCommitted(const std::string& label)
{
    if (label.rfind("realdata/", 0) == 0)
        return ks::test::realData("molfile/rdkit/" + label.substr(9));
    if (label.find('/') != std::string::npos)
        return dataPath(label);
    return molfilePath(label);
}

// Among them Marvin's bismuth citrate (data/marvin): its Bi3+ took six
// hydrogens (C6H11BiO7, 404.031; RDKit and Open Babel C6H5BiO7, 397.984).
TEST(TindrelMolfile, FormulasAndMassesAsRDKitGivesThem)
{
    const TKSElementTable table = elementTable();
    const auto rows = readTable(dataPath("molfile_masses.tsv"));
    ASSERT_EQ(rows.size(), 12u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        const std::string bytes = ks::test::readFile(realOrCommitted(row[0]));
        ASSERT_FALSE(bytes.empty());
        TKSMolecule m;
        ASSERT_TRUE(m.readMolfile(bytes, table)) << narrow(m.getError());
        EXPECT_EQ(narrow(m.getFormula()), row[1]);
        // RDKit's isotope masses are an older evaluation's (within 1e-6 u).
        EXPECT_NEAR(m.getMonoisotopicMass(), std::stod(row[2]), 3e-5);
        EXPECT_EQ(m.getCharge(), std::stoi(row[3]));
        EXPECT_EQ(m.getHydrogenCount(), std::stoi(row[4]));
    }
}

// Molfiles as RDKit writes them (data/rdkit_molfiles, make.py): charged
// atoms with the valence fields RDKit adds, zwitterions, aromatic and
// Kekule bonds, radicals with and without valence fields, isotope labels,
// charges in the atom block and in "M  CHG", explicit hydrogens. A valence
// field counts the radical already: the methyl radical was CH2, OH was O.
// Phosphorus with four bonds and no valence field (diethyl phosphite) lost
// its hydrogen, as sulfur with three and iodine with two did.
TEST(TindrelMolfile, RDKitWrittenMolfilesAsRDKitReadsThem)
{
    const TKSElementTable table = elementTable();
    const auto rows = readTable(dataPath("rdkit_molfiles/expected.tsv"));
    ASSERT_GE(rows.size(), 70u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        TKSMolecule m;
        ASSERT_TRUE(m.readMolfile(ks::test::readFile(dataPath("rdkit_molfiles/" + row[0] + ".mol")), table))
            << narrow(m.getError());
        // RDKit writes hydrogen second without carbon too (H4B); the
        // library's Hill order does not (BH4).
        TKSFormula rdkit;
        ASSERT_TRUE(rdkit.parse(latin1(row[1]), table));
        EXPECT_EQ(m.getFormula(), rdkit.getText());
        EXPECT_NEAR(m.getMonoisotopicMass(), std::stod(row[3]), 3e-5);
        EXPECT_EQ(m.getCharge(), std::stoi(row[4]));
        EXPECT_EQ(m.getHydrogenCount(), std::stoi(row[5]));
    }
}

// One atom of each element, charge -3 to 3, 0 to 7 single bonds, with and
// without a doublet radical, no valence field: RDKit's hydrogens
// (rdkit_molfiles/valences.tsv). Phosphorus, sulfur, iodine and their
// heavier neighbours, tin and lead among them, rise by two as their bonds
// need, at any charge (P with four bonds had none, S- with two none); the
// d- and f-block elements take none; antimony and bismuth count their
// charge as group 13 does, at every charge (Bi3+ none). Where RDKit's
// model is not the library's rule: anions of the metals of groups 1 and 2
// and of Ge, Sn and Pb take hydrogens (as their right neighbours), and
// aluminium and silicon reach valence 6 and their cations count as their
// right neighbours.
TEST(TindrelMolfile, ImplicitHydrogensOfEveryChargeAndBondCountAsRDKitCountsThem)
{
    const TKSElementTable table = elementTable();
    const auto rows = readTable(dataPath("rdkit_molfiles/valences.tsv"));
    ASSERT_GE(rows.size(), 5000u);
    int compared = 0;
    for (const auto& row : rows) {
        const std::string& symbol = row[0];
        const int charge = std::stoi(row[1]), bonds = std::stoi(row[2]), radical = std::stoi(row[3]);
        const int element = table.indexOf(latin1(symbol));
        ASSERT_GE(element, 0) << symbol;
        const int number = table.getAtomicNumber(element), group = ks::chem::mainGroup(number);
        const int own = table.getValence(element) + int(ks::chem::chargeValenceShift(number, charge));
        if ((charge < 0 && (group == 1 || group == 2 || symbol == "Ge" || symbol == "Sn" || symbol == "Pb")) ||
            ((symbol == "Al" || symbol == "Si") && (charge > 0 || bonds + radical > own)))
            continue;
        SCOPED_TRACE(symbol + " charge " + row[1] + ", " + row[2] + " bonds, radical " + row[3]);
        char line[80];
        std::snprintf(line, sizeof line, "%3d%3d  0  0  0  0  0  0  0  0999 V2000", bonds + 1, bonds);
        std::string text = std::string("valence\n  grid\n\n") + line + "\n";
        std::snprintf(line, sizeof line, "    0.0000    0.0000    0.0000 %-3s 0  0  0  0  0  0  0  0  0  0  0  0",
                      symbol.c_str());
        text += std::string(line) + "\n";
        for (int i = 0; i < bonds; ++i) {
            std::snprintf(line, sizeof line, "%10.4f    1.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
                          double(i));
            text += std::string(line) + "\n";
        }
        for (int i = 0; i < bonds; ++i) {
            std::snprintf(line, sizeof line, "  1%3d  1  0", i + 2);
            text += std::string(line) + "\n";
        }
        if (charge != 0) {
            std::snprintf(line, sizeof line, "M  CHG  1   1%4d", charge);
            text += std::string(line) + "\n";
        }
        if (radical)
            text += "M  RAD  1   1   2\n";
        text += "M  END\n";
        TKSMolecule m;
        ASSERT_TRUE(m.readMolfile(text, table)) << narrow(m.getError());
        EXPECT_EQ(m.getAtoms()[0].implicitHydrogens, std::stoi(row[4]));
        ++compared;
    }
    EXPECT_GE(compared, 4700);
}

// SD files as Open Babel writes them (data/obabel_molfiles, make.py): its
// header, charges in the atom block and "M  CHG" or in the atom block
// alone, "M  ISO", explicit and implicit hydrogens, a valence field on
// every atom, CR LF and data items, against RDKit's reading of each record.
// Open Babel states a radical as a valence field below the atom's own
// valence (C with 3, a lone F with 15), not as "M  RAD": the unpaired
// electrons were lost (the ethyl radical's CH2 drew as a chain end, a
// methyl). Metals and metalloids (salts, complexes, organometallics, lone
// atoms and ions of Li to U) read as RDKit reads them: before, the table
// held 15 elements and every such record was refused; the acetates of
// Bi3+ and Sb3+ read C6H15BiO6 and C6H15O6Sb (the cation as BiH6+). A
// record of an element the table lacks (technetium, which has no natural
// isotopic composition) is refused naming it; V3000 records too, saying
// so.
TEST(TindrelMolfile, OpenBabelWrittenFilesAsRDKitReadsThem)
{
    // The elements of the table before it held every natural one.
    const std::set<std::wstring> kFormerTable = {L"H", L"D", L"B", L"C", L"N", L"O", L"F", L"Na",
                                                 L"Si", L"P", L"S", L"Cl", L"K", L"Br", L"I"};
    const TKSElementTable table = elementTable();
    const auto rows = readTable(dataPath("obabel_molfiles/expected.tsv"));
    ASSERT_GE(rows.size(), 300u);
    std::map<std::string, std::vector<std::string>> records;
    int radicals = 0, refused = 0, unknown = 0, gained = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0] + " record " + row[1] + " " + row[2]);
        ASSERT_EQ(row.size(), 9u);
        if (!records.count(row[0]))
            records[row[0]] = TKSMolecule::splitRecords(ks::test::readFile(dataPath("obabel_molfiles/" + row[0])));
        const std::vector<std::string>& file = records[row[0]];
        const size_t k = std::stoul(row[1]) - 1;
        ASSERT_LT(k, file.size());
        TKSMolecule m;
        if (row[0] == "obabel_v3000.sdf") {
            EXPECT_FALSE(m.readMolfile(file[k], table));
            EXPECT_EQ(narrow(m.getError()), "line 4: not a V2000 molfile (V3000)");
            ++refused;
            continue;
        }
        ASSERT_NE(row[3], "-");
        TKSFormula rdkit;
        if (!rdkit.parse(latin1(row[3]), table)) {
            EXPECT_FALSE(m.readMolfile(file[k], table));
            EXPECT_NE(narrow(m.getError()).find(": unknown symbol \"Tc\""), std::string::npos) << narrow(m.getError());
            ++unknown;
            continue;
        }
        ASSERT_TRUE(m.readMolfile(file[k], table)) << narrow(m.getError());
        EXPECT_EQ(narrow(m.getName()), row[2]);
        EXPECT_EQ(m.getFormula(), rdkit.getText());
        for (const TKSMolecule::Atom& a : m.getAtoms())
            gained += !kFormerTable.count(a.symbol);
        // RDKit takes vanadium's rare 50V (0.25 %) for its most common
        // isotope; the table takes 51V (99.75 %), as ExactMolWt means to.
        const int v = table.indexOf(L"V");
        const double vanadium = rdkit.getCount(L"V") * (table.getIsotopeMass(v, 1) - table.getIsotopeMass(v, 0));
        EXPECT_NEAR(m.getMonoisotopicMass(), std::stod(row[5]) + vanadium, 3e-5);
        EXPECT_EQ(m.getCharge(), std::stoi(row[6]));
        EXPECT_EQ(m.getHydrogenCount(), std::stoi(row[7]));
        std::string unpaired;
        for (const TKSMolecule::Atom& a : m.getAtoms()) {
            unpaired += std::string(unpaired.empty() ? "" : ",") + (a.radical == 0 ? "0" : a.radical == 2 ? "1" : "2");
            radicals += a.radical != 0;
        }
        // RDKit reads a valence field of 2 on tin as two unpaired electrons
        // (the octet its rule counts for group 14); tin(II) chloride keeps
        // its lone pair here, as tin's first valence is 2. Likewise Bi3+
        // with the field 15 (none): RDKit counts its electrons as group 15
        // there (two unpaired), where its hydrogens count the charge as
        // group 13 does; its valence at that charge is 0, and so is the field.
        if (row[0] == "obabel_valence.sdf" && row[2] == "tin_chloride")
            EXPECT_EQ(unpaired, "0,0,0");
        else if (row[0] == "obabel_valence.sdf" && row[2] == "bismuth_acetate")
            EXPECT_EQ(unpaired, "0" + row[8].substr(1));
        else
            EXPECT_EQ(unpaired, row[8]);
    }
    EXPECT_EQ(records.size(), 6u);
    // The radicals are stated in obabel.sdf (valence fields) and again in
    // obabel_h.sdf and obabel_valence.sdf for a few.
    EXPECT_GE(radicals, 35);
    EXPECT_GE(gained, 80);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(unknown, 2);
}

// A valence field below the bonds drawn at the atom (15 on a carbon of
// four bonds, as some writers mark "no hydrogens"): the unpaired electrons
// are the atom's valence less what its bonds already take, as RDKit reads
// these (its readings, unpaired electrons counted up to 2, in the table).
// Before, the field alone counted: a saturated carbon drew as a triplet.
TEST(TindrelMolfile, ValenceFieldBelowTheBondsLeavesTheBondsElectrons)
{
    const TKSElementTable table = elementTable();
    struct Case {
        const char* symbol;
        int bonds, field, hydrogens, unpaired;
    };
    const Case cases[] = {
        {"C", 4, 15, 0, 0}, {"C", 4, 2, 0, 0}, {"C", 3, 15, 0, 1}, {"C", 3, 2, 0, 1},
        {"C", 2, 15, 0, 2}, {"C", 2, 3, 1, 1},  {"C", 1, 15, 0, 2}, {"C", 1, 3, 2, 1},
        {"C", 0, 15, 0, 2}, {"C", 0, 4, 4, 0},  {"N", 3, 15, 0, 0}, {"N", 2, 1, 0, 1},
        {"N", 1, 2, 1, 1},  {"O", 2, 15, 0, 0}, {"O", 1, 15, 0, 1}, {"O", 0, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " bonds " + std::to_string(c.bonds) + " field " + std::to_string(c.field));
        char line[96];
        std::string text = "x\n  test\n\n";
        std::snprintf(line, sizeof line, "%3d%3d  0  0  0  0  0  0  0  0999 V2000", c.bonds + 1, c.bonds);
        text += std::string(line) + "\n";
        std::snprintf(line, sizeof line, "    0.0000    0.0000    0.0000 %-3s 0  0  0  0  0%3d  0  0  0  0  0  0", c.symbol,
                      c.field);
        text += std::string(line) + "\n";
        for (int i = 0; i < c.bonds; ++i) {
            std::snprintf(line, sizeof line, "    %.4f    1.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
                          double(i));
            text += std::string(line) + "\n";
        }
        for (int i = 0; i < c.bonds; ++i) {
            std::snprintf(line, sizeof line, "  1%3d  1  0", i + 2);
            text += std::string(line) + "\n";
        }
        text += "M  END\n";
        TKSMolecule m;
        ASSERT_TRUE(m.readMolfile(text, table)) << narrow(m.getError());
        const TKSMolecule::Atom& a = m.getAtoms()[0];
        EXPECT_EQ(a.implicitHydrogens, c.hydrogens);
        EXPECT_EQ(a.radical == 0 ? 0 : a.radical == 2 ? 1 : 2, c.unpaired);
    }
}

TEST(TindrelMolfile, RealFilesLayouts)
{
    const TKSElementTable table = elementTable();
    TKSMolecule m;
    // CR LF, a ChemDraw header, short bond lines.
    ASSERT_TRUE(m.readMolfile(ks::test::readFile(ks::test::realData("molfile/rdkit/chiral1.mol")), table));
    EXPECT_EQ(m.getName(), L"chiral1.mol");
    EXPECT_EQ(m.getAtoms().size(), 5u);
    EXPECT_EQ(m.getBonds().size(), 4u);
    EXPECT_EQ(m.getAtoms()[2].symbol, L"Br");
    EXPECT_DOUBLE_EQ(m.getAtoms()[2].x, -0.4266);
    // The "D" symbol: deuterium, an element of the table.
    ASSERT_TRUE(m.readMolfile(ks::test::readFile(ks::test::realData("molfile/rdkit/D_in_CTAB.mol")), table));
    EXPECT_EQ(m.getAtoms()[2].symbol, L"D");
    EXPECT_EQ(m.getAtoms()[2].implicitHydrogens, 0);
    EXPECT_EQ(m.getAtoms()[1].implicitHydrogens, 2);
    // Two "M  CHG" lines, explicit hydrogens.
    ASSERT_TRUE(m.readMolfile(ks::test::readFile(ks::test::realData("molfile/rdkit/MolFileChgBug.mol")), table));
    EXPECT_EQ(m.getAtoms()[24].charge, -1);
    EXPECT_EQ(m.getAtoms()[25].charge, -1);
    EXPECT_EQ(m.getCharge(), -2);
    // Blank count fields; "M  CHG" replacing the atom block's charges
    // (which agree here); B- and N+ each with three hydrogens.
    ASSERT_TRUE(m.readMolfile(ks::test::readFile(ks::test::realData("molfile/rdkit/H3BNH3.mol")), table));
    EXPECT_EQ(m.getAtoms()[0].charge, -1);
    EXPECT_EQ(m.getAtoms()[0].implicitHydrogens, 3);
    EXPECT_EQ(m.getAtoms()[1].charge, 1);
    EXPECT_EQ(m.getAtoms()[1].implicitHydrogens, 3);
    // Valence field 15: no hydrogens on sodium.
    ASSERT_TRUE(m.readMolfile(ks::test::readFile(ks::test::realData("molfile/rdkit/Na.mol")), table));
    EXPECT_EQ(m.getAtoms()[0].valence, 15);
    EXPECT_EQ(m.getHydrogenCount(), 0);
}

// A small molfile: ethanol's C, C, O and what the case adds.
std::string molfile(const std::string& counts, const std::vector<std::string>& atoms,
                    const std::vector<std::string>& bonds, const std::vector<std::string>& properties,
                    const char* eol = "\n")
{
    std::string s = std::string("name") + eol + "  test" + eol + eol + counts + eol;
    for (const std::string& a : atoms)
        s += a + eol;
    for (const std::string& b : bonds)
        s += b + eol;
    for (const std::string& p : properties)
        s += p + eol;
    return s;
}

const std::string kCounts = "  3  2  0  0  0  0  0  0  0  0999 V2000";
const std::vector<std::string> kAtoms = {
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
    "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
    "    2.5981   -0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0"};
const std::vector<std::string> kBonds = {"  1  2  1  0", "  2  3  1  0"};
const std::vector<std::string> kEnd = {"M  END"};

TEST(TindrelMolfile, ImplicitHydrogensChargesIsotopesRadicals)
{
    const TKSElementTable table = elementTable();
    auto atom = [](const std::string& symbol, const std::string& rest = " 0  0  0  0  0  0  0  0  0  0  0  0") {
        std::string s = "    0.0000    0.0000    0.0000 " + symbol;
        s.resize(34, ' ');
        return s + rest;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* formula;
        double mass;
        int charge;
    };
    const Case cases[] = {
        {"ethanol, LF", molfile(kCounts, kAtoms, kBonds, kEnd), "C2H6O", 46.041865, 0},
        {"ethanol, CR LF", molfile(kCounts, kAtoms, kBonds, kEnd, "\r\n"), "C2H6O", 46.041865, 0},
        {"ethoxide by atom block", molfile(kCounts, {kAtoms[0], kAtoms[1], atom("O", " 0  5")}, kBonds, kEnd),
         "C2H5O", 45.034588, -1},
        {"ethoxide by M  CHG", molfile(kCounts, kAtoms, kBonds, {"M  CHG  1   3  -1", "M  END"}), "C2H5O",
         45.034588, -1},
        {"M  CHG replaces the atom block",
         molfile(kCounts, {atom("C", " 0  3"), kAtoms[1], kAtoms[2]}, kBonds, {"M  CHG  1   3  -1", "M  END"}),
         "C2H5O", 45.034588, -1},
        {"oxonium", molfile(kCounts, kAtoms, kBonds, {"M  CHG  1   3   1", "M  END"}), "C2H7O", 47.049141, 1},
        {"carbon 13 by mass difference", molfile(kCounts, {atom("C", " 1  0"), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "C2H6O", 47.045220, 0},
        {"carbon 13 by M  ISO", molfile(kCounts, kAtoms, kBonds, {"M  ISO  1   1  13", "M  END"}), "C2H6O",
         47.045220, 0},
        {"M  ISO replaces the mass differences",
         molfile(kCounts, {atom("C", " 1  0"), kAtoms[1], kAtoms[2]}, kBonds, {"M  ISO  1   2  13", "M  END"}),
         "C2H6O", 47.045220, 0},
        {"doublet radical", molfile(kCounts, kAtoms, kBonds, {"M  RAD  1   1   2", "M  END"}), "C2H5O", 45.034040,
         0},
        {"explicit valence", molfile(kCounts, {kAtoms[0], kAtoms[1], atom("O", " 0  0  0  0  0  2")}, kBonds, kEnd),
         "C2H6O", 46.041865, 0},
        {"zero valence field", molfile(kCounts, {kAtoms[0], kAtoms[1], atom("O", " 0  0  0  0  0 15")}, kBonds, kEnd),
         "C2H5O", 45.034040, 0},
        {"alias and data after M  END",
         molfile(kCounts, kAtoms, kBonds, {"A    1", "Me", "M  END", "> <NAME>", "ethanol", "", "$$$$"}), "C2H6O",
         46.041865, 0},
        {"no version (old files)", molfile("  3  2  0  0  0  0  0  0  0  0", kAtoms, kBonds, kEnd), "C2H6O",
         46.041865, 0},
        {"double bond", molfile(kCounts, kAtoms, {"  1  2  2  0", "  2  3  1  0"}, kEnd), "C2H4O", 44.026215, 0},
        {"aromatic bonds", molfile("  6  6  0  0  0  0  0  0  0  0999 V2000",
                                   {atom("C"), atom("C"), atom("C"), atom("C"), atom("C"), atom("C")},
                                   {"  1  2  4  0", "  2  3  4  0", "  3  4  4  0", "  4  5  4  0", "  5  6  4  0",
                                    "  6  1  4  0"},
                                   kEnd),
         "C6H6", 78.046950, 0},
        // "S  SKP n" passes over n lines, whatever they hold.
        {"S  SKP", molfile(kCounts, kAtoms, kBonds, {"S  SKP  2", "M  CHG  9 not read", "M  END", "M  END"}),
         "C2H6O", 46.041865, 0},
        // Open Babel's 2D output: its own header, CR LF, explicit
        // hydrogens, the charge in the atom block and in "M  CHG".
        {"Open Babel, hydroxide", "\r\n OpenBabel12132618002D\r\n\r\n"
                                  "  2  1  0  0  0  0  0  0  0  0999 V2000\r\n" +
                                      atom("O", " 0  5  0  0  0  0  0  0  0  0  0  0") + "\r\n" + atom("H") +
                                      "\r\n  1  2  1  0  0  0  0\r\nM  CHG  1   1  -1\r\nM  END\r\n",
         "HO", 17.003288, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKSMolecule m;
        ASSERT_TRUE(m.readMolfile(c.text, table)) << narrow(m.getError());
        EXPECT_EQ(narrow(m.getFormula()), c.formula);
        EXPECT_NEAR(m.getMonoisotopicMass(), c.mass, 2e-6);
        EXPECT_EQ(m.getCharge(), c.charge);
    }
}

TEST(TindrelMolfile, DamagedFilesEndInAnError)
{
    const TKSElementTable table = elementTable();
    auto atomWith = [](size_t from, const std::string& text) {
        std::string a = kAtoms[0];
        a.replace(from, text.size(), text);
        return a;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "line 1: no counts line"},
        {"header only", "name\n  x\n\n", "line 1: no counts line"},
        {"counts larger than the lines", molfile("  9  2  0  0  0  0  0  0  0  0999 V2000", kAtoms, kBonds, kEnd),
         "line 4: the counts line promises more"},
        {"bond count larger", molfile("  3  9  0  0  0  0  0  0  0  0999 V2000", kAtoms, kBonds, kEnd),
         "line 4: the counts line promises more"},
        {"negative count", molfile(" -3  2  0  0  0  0  0  0  0  0999 V2000", kAtoms, kBonds, kEnd),
         "line 4: bad counts line"},
        {"count not a number", molfile("  x  2  0  0  0  0  0  0  0  0999 V2000", kAtoms, kBonds, kEnd),
         "line 4: bad atom count"},
        {"no atoms", molfile("  0  0  0  0  0  0  0  0  0  0999 V2000", {}, {}, kEnd), "line 4: no atoms"},
        {"V3000", molfile("  0  0  0     0  0            999 V3000", {}, {}, kEnd), "line 4: not a V2000"},
        {"atom line cut short", molfile(kCounts, {kAtoms[0], "    1.2990    0.7500", kAtoms[2]}, kBonds, kEnd),
         "line 6: bad z coordinate"},
        {"symbol missing", molfile(kCounts, {kAtoms[0], "    1.2990    0.7500    0.0000", kAtoms[2]}, kBonds, kEnd),
         "line 6: atom without a symbol"},
        {"coordinate not a number", molfile(kCounts, {atomWith(0, "   abc.def"), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: bad x coordinate"},
        {"coordinate NaN", molfile(kCounts, {atomWith(0, "       nan"), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: bad x coordinate"},
        {"unknown symbol", molfile(kCounts, {atomWith(31, "Xx "), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: unknown symbol \"Xx\""},
        {"query atom", molfile(kCounts, {atomWith(31, "A  "), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: unknown symbol \"A\""},
        {"charge code 8", molfile(kCounts, {atomWith(36, "  8"), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: charge code 8"},
        {"mass difference 5", molfile(kCounts, {atomWith(34, " 5"), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: mass difference 5"},
        {"mass difference not a number", molfile(kCounts, {atomWith(34, " x"), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: bad mass difference"},
        {"valence 16", molfile(kCounts, {atomWith(48, " 16"), kAtoms[1], kAtoms[2]}, kBonds, kEnd),
         "line 5: valence 16"},
        {"bond atom 0", molfile(kCounts, kAtoms, {"  0  2  1  0", kBonds[1]}, kEnd), "line 8: bond atom outside"},
        {"bond atom beyond", molfile(kCounts, kAtoms, {"  1  4  1  0", kBonds[1]}, kEnd), "line 8: bond atom outside"},
        {"bond to itself", molfile(kCounts, kAtoms, {"  2  2  1  0", kBonds[1]}, kEnd), "line 8: an atom bonded"},
        {"bond type 9", molfile(kCounts, kAtoms, {"  1  2  9  0", kBonds[1]}, kEnd), "line 8: bond type 9"},
        {"bond line cut short", molfile(kCounts, kAtoms, {"  1  2", kBonds[1]}, kEnd), "line 8: bond line cut short"},
        {"missing M  END", molfile(kCounts, kAtoms, kBonds, {}), "line 10: no \"M  END\""},
        {"S  SKP past M  END", molfile(kCounts, kAtoms, kBonds, {"S  SKP  1", "M  END"}), "line 12: no \"M  END\""},
        {"S  SKP negative", molfile(kCounts, kAtoms, kBonds, {"S  SKP -1", "M  END"}),
         "line 10: negative skip count"},
        {"M  CHG 16", molfile(kCounts, kAtoms, kBonds, {"M  CHG  1   3  16", "M  END"}), "line 10: charge 16"},
        {"M  CHG entries run short", molfile(kCounts, kAtoms, kBonds, {"M  CHG  2   3  -1   1", "M  END"}),
         "line 10: M  CHG entries run short"},
        {"M  CHG count 9", molfile(kCounts, kAtoms, kBonds, {"M  CHG  9   3  -1", "M  END"}),
         "line 10: bad entry count"},
        {"M  CHG atom beyond", molfile(kCounts, kAtoms, kBonds, {"M  CHG  1   7  -1", "M  END"}),
         "line 10: M  CHG names an atom outside"},
        {"M  RAD 4", molfile(kCounts, kAtoms, kBonds, {"M  RAD  1   3   4", "M  END"}), "line 10: radical 4"},
        {"M  ISO 0", molfile(kCounts, kAtoms, kBonds, {"M  ISO  1   1   0", "M  END"}), "line 10: isotope 0"},
        {"isotope the table lacks", molfile(kCounts, kAtoms, kBonds, {"M  ISO  1   1  14", "M  END"}),
         "line 11: no isotope 14 of C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKSMolecule m;
        ASSERT_TRUE(m.readMolfile(molfile(kCounts, kAtoms, kBonds, kEnd), table));
        EXPECT_FALSE(m.readMolfile(c.text, table));
        EXPECT_TRUE(m.isEmpty());
        EXPECT_EQ(m.getFormula(), L"");
        EXPECT_EQ(narrow(m.getError()).rfind(c.error, 0), 0u) << narrow(m.getError());
    }
    TKSMolecule m;
    EXPECT_FALSE(m.readMolfile(molfile(kCounts, kAtoms, kBonds, kEnd), TKSElementTable()));
    EXPECT_EQ(narrow(m.getError()), "no element table");
}

// The records of an SD file: each up to its "$$$$" line, blank lines
// after the last none; each record reads as the molecule it holds.
TEST(TindrelMolfile, SDFileRecords)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"empty", "", {""}},
        {"a molfile", "a\nM  END\n", {"a\nM  END\n"}},
        {"two records", "a\n$$$$\nb\n$$$$\n", {"a\n", "b\n"}},
        {"CR LF, blank lines after the last", "a\r\n$$$$\r\nb\r\n$$$$\r\n\r\n  \r\n", {"a\r\n", "b\r\n"}},
        {"last record without its $$$$", "a\n$$$$   \nb", {"a\n", "b"}},
        {"an empty record between", "a\n$$$$\n$$$$\nb\n", {"a\n", "", "b\n"}},
        {"$$$$ inside a line is data", "a $$$$\n", {"a $$$$\n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKSMolecule::splitRecords(c.text), c.records) << c.name;

    const TKSElementTable table = elementTable();
    const std::string ethanol = molfile(kCounts, kAtoms, kBonds, {"M  END", "> <NAME>", "ethanol", ""});
    const std::string caffeine = ks::test::readFile(molfilePath("caffeine.mol"));
    const auto records = TKSMolecule::splitRecords(ethanol + "$$$$\n" + caffeine + "$$$$\n");
    ASSERT_EQ(records.size(), 2u);
    TKSMolecule m;
    ASSERT_TRUE(m.readMolfile(records[0], table));
    EXPECT_EQ(narrow(m.getFormula()), "C2H6O");
    ASSERT_TRUE(m.readMolfile(records[1], table));
    EXPECT_EQ(narrow(m.getFormula()), "C8H10N4O2");
}

TEST(TindrelMolfile, EveryCutAndRandomDamageEndInAnErrorOrAMolecule)
{
    const TKSElementTable table = elementTable();
    for (const std::string& path : {ks::test::realData("molfile/rdkit/MolFileChgBug.mol"),
                                    ks::test::realData("molfile/rdkit/H3BNH3.mol"), molfilePath("caffeine.mol")}) {
        const std::string bytes = ks::test::readFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        for (size_t n = 0; n < bytes.size(); ++n) {
            TKSMolecule m;
            if (m.readMolfile(bytes.substr(0, n), table))
                EXPECT_FALSE(m.isEmpty());
            else
                EXPECT_FALSE(m.getError().empty());
        }
        std::mt19937 random(20240611);
        for (int round = 0; round < 2000; ++round) {
            std::string damaged = bytes;
            for (int k = 0; k < 3; ++k)
                damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
            TKSMolecule m;
            if (m.readMolfile(damaged, table)) {
                EXPECT_FALSE(m.isEmpty());
                EXPECT_TRUE(std::isfinite(m.getMonoisotopicMass()));
            }
        }
    }
}

}  // namespace
}  // namespace analysistest
