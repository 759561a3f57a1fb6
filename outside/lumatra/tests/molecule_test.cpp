// Molfiles as the molecule peer reads them for the molecule match table:
// the formula and weight the table shows against RDKit's formula
// (rdkit_formulas.py, Debian's python3-rdkit) and the periodic table's
// weights summed over it, for every real and bundled molfile and a lone
// borohydride; the core library's reader counts the same hydrogens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "hostitems.h"
#include "kstest.h"
#include "tkselements.h"
#include "tksmolecule.h"
#include "tmolecule.h"
#include "tperiodictable.h"

namespace {

namespace fs = std::filesystem;

const std::string kProject = std::string(KS_SOURCE_DIR) + "/../../..";

// The average atomic weights of the plug-in's periodic table, as its
// description lists them, for the elements of the molfiles below.
const std::map<std::string, double> kWeights = {
    {"H", 1.0079},    {"D", 2.014102}, {"B", 10.811},   {"C", 12.0107}, {"N", 14.0067},
    {"O", 15.9994},   {"F", 18.9984},  {"Na", 22.9897}, {"Cl", 35.453}, {"Br", 79.904},
};

// The symbols of a formula ("C2H6O") with their counts, in order.
std::vector<std::pair<std::string, int>> formulaCounts(const std::string& formula)
{
    std::vector<std::pair<std::string, int>> counts;
    size_t i = 0;
    while (i < formula.size()) {
        size_t j = i + 1;
        while (j < formula.size() && std::islower(static_cast<unsigned char>(formula[j])))
            ++j;
        size_t k = j;
        while (k < formula.size() && std::isdigit(static_cast<unsigned char>(formula[k])))
            ++k;
        counts.emplace_back(formula.substr(i, j - i), k > j ? std::stoi(formula.substr(j, k - j)) : 1);
        i = k;
    }
    return counts;
}

// The weights of a formula's elements summed; NaN for an element not
// listed above.
double formulaWeight(const std::string& formula)
{
    double weight = 0;
    for (const auto& [symbol, count] : formulaCounts(formula)) {
        const auto found = kWeights.find(symbol);
        if (found == kWeights.end())
            return NAN;
        weight += found->second * count;
    }
    return weight;
}

// RDKit's average mass of each element (an elements.tsv of the folder).
std::map<std::string, double> rdkitMasses(const std::string& folder)
{
    std::map<std::string, double> masses;
    std::istringstream lines(ks::test::readFile(folder + "elements.tsv"));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            masses[line.substr(0, line.find('\t'))] = std::stod(line.substr(line.find('\t') + 1));
    return masses;
}

// The difference the two element tables make for a formula; NaN for an
// element RDKit's list lacks.
double tableDifference(const std::string& formula, const std::map<std::string, double>& rdkitMass)
{
    double bound = 1e-6;
    for (const auto& [symbol, count] : formulaCounts(formula)) {
        const auto found = rdkitMass.find(symbol);
        if (found == rdkitMass.end())
            return NAN;
        const double ours = TPeriodicTable::instance()->lookup(QString::fromStdString(symbol)).mass;
        bound += std::fabs(ours - found->second) * count;
    }
    return bound;
}

// H3B-NH3 showed as H4BN, 28.849: boron's negative charge took a hydrogen
// away, as it does for nitrogen or oxygen, where B- holds four bonds like
// C. A lone BH4- got two hydrogens.
TEST(LumatraMolecules, FormulaAndWeightAreRDKitsFormulaAndTheTablesWeights)
{
    TKSElementTable table;
    ASSERT_TRUE(table.initialize(fs::path(kProject + "/outside/tindrel/data/KSElements.ini").wstring()));
    std::vector<std::string> paths;
    for (const std::string& folder :
         {ks::test::realData("molfile/rdkit"), kProject + "/outside/tindrel/data/molfiles"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".mol")
                paths.push_back(entry.path().string());
    ASSERT_GE(paths.size(), 11u);
    const std::string borohydride = ks::test::tempDir() + "/borohydride.mol";
    ks::test::writeFile(borohydride,
                        "BH4-\n  handmade\n\n"
                        "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                        "    0.0000    0.0000    0.0000 B   0  5  0  0  0  0  0  0  0  0  0  0\n"
                        "M  END\n");
    paths.push_back(borohydride);

    std::vector<std::string> argv = {"/usr/bin/python3", std::string(KS_SOURCE_DIR) + "/rdkit_formulas.py"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const ks::test::RunResult r = ks::test::run(argv);
    ASSERT_EQ(r.exitCode, 0) << "rdkit_formulas.py failed (python3-rdkit comes with scripts/setup):\n" << r.err;
    std::map<std::string, std::string> rdkit;
    std::istringstream lines(r.out);
    std::string name, formula;
    while (lines >> name >> formula)
        rdkit[name] = formula;

    std::map<std::string, TMolecule> read;
    for (const std::string& path : paths) {
        name = fs::path(path).filename().string();
        SCOPED_TRACE(name);
        TMolecule molecule;
        QString error;
        ASSERT_TRUE(lumatra::moleculeFromMolfile(QByteArray::fromStdString(ks::test::readFile(path)), table,
                                                 molecule, error))
            << error.toStdString();
        ASSERT_TRUE(rdkit.count(name));
        ASSERT_NE(rdkit[name], "-");
        EXPECT_EQ(molecule.formula().toStdString(), rdkit[name]);
        const double weight = formulaWeight(rdkit[name]);
        ASSERT_FALSE(std::isnan(weight)) << rdkit[name];
        EXPECT_NEAR(molecule.molecularWeight(), weight, 1e-9 * weight);
        // The core library's reader, which the matcher uses, agrees.
        TKSMolecule core;
        ASSERT_TRUE(core.readMolfile(ks::test::readFile(path), table));
        EXPECT_EQ(molecule.symbolCount("H"), core.getHydrogenCount());
        read[name] = molecule;
    }
    // What the match table shows, with its three decimals.
    EXPECT_EQ(read["H3BNH3.mol"].formula(), "H6BN");
    EXPECT_EQ(QString::number(read["H3BNH3.mol"].molecularWeight(), 'f', 3), "30.865");
    EXPECT_EQ(read["borohydride.mol"].formula(), "H4B");
}

// The table of molfiles RDKit writes (outside/tindrel/tests/data/
// rdkit_molfiles): RDKit's formula, and its weight within what the
// periodic table's own masses make of the difference, element by element.
// A valence field counted the charge twice (nitromethane CH4NO2, NH4+ H5N),
// aromatic bonds counted as triple (benzene C6), radicals kept their
// hydrogen (CH4 for the methyl radical) and labels weighed nothing (D2O
// 18.015).
TEST(LumatraMolecules, RDKitWrittenMolfilesGiveRDKitsFormulaAndWeight)
{
    TKSElementTable table;
    ASSERT_TRUE(table.initialize(fs::path(kProject + "/outside/tindrel/data/KSElements.ini").wstring()));
    const std::string folder = kProject + "/outside/tindrel/tests/data/rdkit_molfiles/";
    const std::map<std::string, double> rdkitMass = rdkitMasses(folder);
    ASSERT_FALSE(rdkitMass.empty());
    std::istringstream rows(ks::test::readFile(folder + "expected.tsv"));
    std::string line;
    int count = 0;
    while (std::getline(rows, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, formula;
        double weight = 0;
        fields >> name >> formula >> weight;
        SCOPED_TRACE(name);
        ++count;
        TMolecule molecule;
        QString error;
        ASSERT_TRUE(lumatra::moleculeFromMolfile(QByteArray::fromStdString(ks::test::readFile(folder + name + ".mol")),
                                                 table, molecule, error))
            << error.toStdString();
        EXPECT_EQ(molecule.formula().toStdString(), formula);
        const double bound = tableDifference(formula, rdkitMass);
        ASSERT_FALSE(std::isnan(bound)) << formula;
        EXPECT_NEAR(molecule.molecularWeight(), weight, bound);
    }
    EXPECT_GE(count, 70);
}

// SD files Open Babel wrote (outside/tindrel/tests/data/obabel_molfiles):
// RDKit's formula and hydrogens per record, metals and metalloids among
// them, its weight within what the periodic table's own masses make of
// the difference; V3000 records are refused, saying so, and so is a record
// of technetium, which the element table lacks (it has no natural
// isotopic composition).
TEST(LumatraMolecules, OpenBabelWrittenRecordsGiveRDKitsFormulaAndWeight)
{
    TKSElementTable table;
    ASSERT_TRUE(table.initialize(fs::path(kProject + "/outside/tindrel/data/KSElements.ini").wstring()));
    const std::string folder = kProject + "/outside/tindrel/tests/data/obabel_molfiles/";
    const std::map<std::string, double> rdkitMass = rdkitMasses(folder);
    ASSERT_FALSE(rdkitMass.empty());
    std::string line;
    std::map<std::string, std::vector<std::string>> files;
    std::istringstream rows(ks::test::readFile(folder + "expected.tsv"));
    int count = 0;
    while (std::getline(rows, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        ASSERT_EQ(f.size(), 9u) << line;
        SCOPED_TRACE(f[0] + " record " + f[1] + " " + f[2]);
        if (!files.count(f[0]))
            files[f[0]] = TKSMolecule::splitRecords(ks::test::readFile(folder + f[0]));
        const size_t k = std::stoul(f[1]) - 1;
        ASSERT_LT(k, files[f[0]].size());
        TMolecule molecule;
        QString error;
        const bool read = lumatra::moleculeFromMolfile(QByteArray::fromStdString(files[f[0]][k]), table, molecule, error);
        if (f[0] == "obabel_v3000.sdf") {
            EXPECT_FALSE(read);
            EXPECT_EQ(error.toStdString(), "line 4: not a V2000 molfile (V3000)");
            continue;
        }
        const auto counts = formulaCounts(f[3]);
        if (std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.first == "Tc"; })) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error.toStdString(), "line 6: unknown symbol \"Tc\"");
            continue;
        }
        ASSERT_TRUE(read) << error.toStdString();
        ++count;
        EXPECT_EQ(molecule.formula().toStdString(), f[3]);
        EXPECT_EQ(molecule.symbolCount("H"), std::stoi(f[7]));
        // Labelled atoms weigh their isotope in both.
        const double bound = tableDifference(f[3], rdkitMass);
        ASSERT_FALSE(std::isnan(bound)) << f[3];
        EXPECT_NEAR(molecule.molecularWeight(), std::stod(f[4]), bound);
    }
    EXPECT_GE(count, 290);
}

}  // namespace
