// The element table (the committed file, missing files and every kind of
// bad line) and formulas (parsing, Hill order, masses, DBE, electrons).
#include <cmath>
#include <cstring>

#include <sys/stat.h>

#include "analysistest.h"

namespace analysistest {
namespace {

// The committed table holds the common elements, carbon's and boron's values, the average masses
// and the out-of-range lookups.
TEST(TindrelElements, CommittedTableHoldsThePublishedIsotopes)
{
    const TKSElementTable table = elementTable();
    // Each symbol is widened from bytes and must be found.
    for (const char* symbol : {"H", "D", "B", "C", "N", "O", "F", "Na", "Si", "P", "S", "Cl", "K", "Br", "I"})
        EXPECT_GE(table.indexOf(std::wstring(symbol, symbol + std::strlen(symbol))), 0) << symbol;
    const int c = table.indexOf(L"C");
    EXPECT_EQ(table.getAtomicNumber(c), 6);
    EXPECT_EQ(table.getValence(c), 4);
    // Carbon's monoisotopic mass is exactly 12.
    EXPECT_EQ(table.getMonoisotopicMass(c), 12.0);
    EXPECT_NEAR(table.getAverageMass(c), 12.0107, 1e-4);  // the standard atomic weight
    ASSERT_EQ(table.getIsotopeCount(c), 2);
    EXPECT_DOUBLE_EQ(table.getIsotopeMass(c, 1), 13.00335483507);
    // Abundances are in percent: carbon's second isotope has 1.07.
    EXPECT_DOUBLE_EQ(table.getIsotopeAbundance(c, 1), 1.07);
    // The monoisotopic mass is the most abundant isotope's: boron 11.
    EXPECT_DOUBLE_EQ(table.getMonoisotopicMass(table.indexOf(L"B")), 11.00930536);
    EXPECT_NEAR(table.getAverageMass(table.indexOf(L"Cl")), 35.453, 2e-3);
    EXPECT_NEAR(table.getAverageMass(table.indexOf(L"Br")), 79.904, 2e-3);
    // Outside the table.
    EXPECT_EQ(table.indexOf(L"c"), -1);
    EXPECT_EQ(table.indexOf(L"Xx"), -1);
    // An index of -1 gives an empty symbol, and an isotope index past carbon's two isotopes gives
    // a mass of 0.
    EXPECT_EQ(table.getSymbol(-1), L"");
    EXPECT_EQ(table.getIsotopeMass(c, 2), 0);
}

// Every element with a natural isotopic composition is in the table, each
// isotope's mass and abundance within what separates the evaluations the
// table and RDKit took them from (data/rdkit_isotopes.tsv, make_fixtures.py):
// masses within 2e-6 u, abundances within 0.1 percentage points (sulfur's
// IUPAC 2009 composition against RDKit's of 1997: 94.99 and 94.93). The
// valence is RDKit's default one; the d- and f-block elements, which have
// none, are given 2. Before, the table held 15 elements, and an SD record
// with copper or iron did not read.
TEST(TindrelElements, EveryElementAsRDKitsIsotopeTableGivesIt)
{
    // Each row holds a symbol, an atomic number, a valence (negative for none) and then one
    // "massNumber:mass:abundance" field for every isotope.
    const TKSElementTable table = elementTable();
    const auto rows = readTable(dataPath("rdkit_isotopes.tsv"));
    ASSERT_EQ(rows.size(), 84u);
    // The file has 84 rows; the table has one more entry, for D.
    EXPECT_EQ(table.getCount(), 85);  // and D
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        const int index = table.indexOf(latin1(row[0]));
        ASSERT_GE(index, 0);
        EXPECT_EQ(table.getAtomicNumber(index), std::stoi(row[1]));
        const int valence = std::stoi(row[2]);
        EXPECT_EQ(table.getValence(index), valence >= 0 ? valence : 2);
        // The first three columns are not isotopes, so the field count less three is the isotope
        // count.
        ASSERT_EQ(table.getIsotopeCount(index), int(row.size()) - 3);
        double mostAbundant = 0, mostAbundantMass = 0;
        for (size_t k = 3; k < row.size(); ++k) {
            // The first and last colons split mass number, mass and abundance.
            const size_t colon = row[k].find(':'), second = row[k].rfind(':');
            const int massNumber = std::stoi(row[k].substr(0, colon));
            const double mass = std::stod(row[k].substr(colon + 1, second - colon - 1));
            const double abundance = std::stod(row[k].substr(second + 1));
            SCOPED_TRACE(massNumber);
            const int i = int(k) - 3;
            // The mass rounds to its mass number, so the table keeps the file's isotope order.
            EXPECT_EQ(std::lround(table.getIsotopeMass(index, i)), massNumber);
            EXPECT_NEAR(table.getIsotopeMass(index, i), mass, 2e-6);
            EXPECT_NEAR(table.getIsotopeAbundance(index, i), abundance, 0.1);
            // Strict >, so the first of two equal abundances is the one kept.
            if (abundance > mostAbundant) {
                mostAbundant = abundance;
                mostAbundantMass = mass;
            }
        }
        EXPECT_NEAR(table.getMonoisotopicMass(index), mostAbundantMass, 2e-6);
    }
}

TEST(TindrelElements, MissingFileAndEveryBadLineLeaveTheTableEmpty)
{
    // One complete H section with two isotopes whose abundances add up to 100.
    const std::string good = "[H]\nnumber=1\nvalence=1\nisotopes=1.00782503223:99.9885,2.01410177812:0.0115\n";
    struct Case {
        const char* name;
        std::string text;
        // Each message starts with the line it was found on; for a missing key that is the
        // section's line.
        const char* error;  // start of the reason
    };
    const Case cases[] = {
        {"empty file", "", "no element in the table"},
        {"comments only", "; nothing\n# here\n", "no element in the table"},
        {"key outside a section", "number=1\n" + good, "line 1: key number outside"},
        {"text line", good + "[C]\nnumber=6\nvalence=4\nhello\n", "line 8: not a section"},
        {"bad section", good + "[c]\n", "line 5: bad section"},
        {"unclosed section", good + "[C\n", "line 5: bad section"},
        {"section listed twice", good + good, "line 5: element H listed twice"},
        {"key twice", "[H]\nnumber=1\nnumber=1\n", "line 3: key number given twice"},
        {"unknown key", "[H]\nnumber=1\ncolour=red\n", "line 3: unknown key colour"},
        {"number not a number", "[H]\nnumber=one\nvalence=1\nisotopes=1:100\n", "line 2: bad number"},
        {"number out of range", "[H]\nnumber=119\nvalence=1\nisotopes=1:100\n", "line 2: bad number"},
        {"negative valence", "[H]\nnumber=1\nvalence=-1\nisotopes=1:100\n", "line 3: bad valence"},
        {"isotope without abundance", "[H]\nnumber=1\nvalence=1\nisotopes=1.0078\n", "line 4: bad isotopes"},
        {"abundances not 100", "[H]\nnumber=1\nvalence=1\nisotopes=1.0078:99,2.0141:0.0115\n", "line 4: bad isotopes"},
        {"masses descending", "[H]\nnumber=1\nvalence=1\nisotopes=2.0141:0.0115,1.0078:99.9885\n",
         "line 4: bad isotopes"},
        {"zero abundance", "[H]\nnumber=1\nvalence=1\nisotopes=1.0078:100,2.0141:0\n", "line 4: bad isotopes"},
        {"not a number mass", "[H]\nnumber=1\nvalence=1\nisotopes=nan:100\n", "line 4: bad isotopes"},
        {"comma decimal", "[H]\nnumber=1\nvalence=1\nisotopes=1,0078:100\n", "line 4: bad isotopes"},
        {"missing key", "[H]\nnumber=1\nisotopes=1.0078:100\n", "line 1: element H has no valence"},
        {"last section incomplete", good + "[C]\nnumber=6\n", "line 5: element C has no valence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ks::test::tempDir() + "/table.ini";
        ks::test::writeFile(path, c.text);
        // Starts from a good table, so a failed read must empty it and not leave the old table in
        // place.
        TKSElementTable table = elementTable();  // a good table before
        EXPECT_FALSE(table.initialize(std::wstring(path.begin(), path.end())));
        EXPECT_TRUE(table.isEmpty());
        EXPECT_EQ(table.getCount(), 0);
        EXPECT_EQ(table.indexOf(L"H"), -1);
        // rfind(prefix, 0) == 0 is a prefix test.
        EXPECT_EQ(narrow(table.getError()).rfind(c.error, 0), 0u) << narrow(table.getError());
    }
    // A default-constructed table, reused below for the good read.
    TKSElementTable table;
    EXPECT_FALSE(table.initialize(L"/no/such/folder/KSElements.ini"));
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(narrow(table.getError()), "cannot open /no/such/folder/KSElements.ini");

    // Only a regular file is read: a FIFO without a writer must not block
    // the open, a device must not feed bytes.
    const std::string fifo = ks::test::tempDir() + "/fifo.ini";
    // Mode 0600 gives the FIFO read and write for its owner; nothing ever opens it for writing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
        std::string error;
    } notFiles[] = {
        {"folder", ks::test::tempDir(), "cannot open " + ks::test::tempDir() + ": a folder, not a file"},
        {"FIFO", fifo, "cannot open " + fifo + ": not a regular file"},
        {"device", "/dev/zero", "cannot open /dev/zero: not a regular file"},
    };
    for (const auto& c : notFiles) {
        SCOPED_TRACE(c.name);
        TKSElementTable notRead = elementTable();
        EXPECT_FALSE(notRead.initialize(std::wstring(c.path.begin(), c.path.end())));
        EXPECT_TRUE(notRead.isEmpty());
        EXPECT_EQ(narrow(notRead.getError()), c.error);
    }

    // The good text alone reads, CR LF and a byte order mark included.
    const std::string path = ks::test::tempDir() + "/table.ini";
    // A UTF-8 byte order mark and a CRLF-terminated comment line come before the good section.
    ks::test::writeFile(path, "\xEF\xBB\xBF; a comment\r\n" + good);
    EXPECT_TRUE(table.initialize(std::wstring(path.begin(), path.end()))) << narrow(table.getError());
    EXPECT_EQ(table.getCount(), 1);
    EXPECT_EQ(table.getError(), L"");
}

// Each text must parse to the expected Hill-order text, monoisotopic mass, DBE and electron count;
// missing elements count as zero.
TEST(TindrelFormula, ParsesIntoHillOrderWithMassesDBEAndElectrons)
{
    const TKSElementTable table = elementTable();
    struct Case {
        const wchar_t* text;
        const wchar_t* hill;
        double mass;
        double dbe;
        long long electrons;
    };
    // Hill order puts C first, then H, then the rest alphabetically, so C2H5D ends in D; with no
    // carbon all symbols are alphabetical, so NaCl becomes ClNa.
    const Case cases[] = {
        {L"C6H12O6", L"C6H12O6", 180.063388104, 1, 96},
        {L"O6H12C6", L"C6H12O6", 180.063388104, 1, 96},
        {L"CH3CH2OH", L"C2H6O", 46.041864812, 0, 26},
        {L"(CH3)3N", L"C3H9N", 59.073499288, 0, 34},
        {L"C8H10N4O2", L"C8H10N4O2", 194.080375584, 6, 102},
        {L"NaCl", L"ClNa", 57.958621982, 0, 28},
        {L"H2O", L"H2O", 18.010564684, 0, 10},
        {L"C2H5D", L"C2H5D", 31.053227, 0, 18},
        {L"  C2H4  ", L"C2H4", 28.0313, 1, 16},
        {L"C100H202", L"C100H202", 1403.5807, 0, 802},
        {L"C6H5(C(CH3)2)2Br", L"C12H17Br", 240.0514, 4, 124},
    };
    // Traces: glucose has 6 x 6 + 12 + 6 x 8 = 96 electrons; caffeine's DBE is 8 - 10/2 + 4/2 + 1
    // = 6; C6H5(C(CH3)2)2Br expands to C12H17Br, DBE 12 - 18/2 + 1 = 4, with Br counted like H,
    // and 72 + 17 + 35 = 124 electrons.
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        TKSFormula f;
        ASSERT_TRUE(f.parse(c.text, table));
        EXPECT_EQ(f.getText(), c.hill);
        EXPECT_NEAR(f.getMonoisotopicMass(), c.mass, 2e-4);
        EXPECT_DOUBLE_EQ(f.getDoubleBondEquivalent(), c.dbe);
        EXPECT_EQ(f.getElectronCount(), c.electrons);
    }
    TKSFormula f;
    ASSERT_TRUE(f.parse(L"C6H12O6", table));
    EXPECT_EQ(f.getCount(L"O"), 6);
    EXPECT_EQ(f.getCount(L"N"), 0);
    EXPECT_EQ(f.getCount(L"Xx"), 0);
}

// Every refusal leaves the formula empty, with empty text, whether from blanks, unknown or
// lowercase symbols, signs, a leading digit, a space within, an unbalanced parenthesis, deep
// nesting or counts past the limit.
TEST(TindrelFormula, RefusesWhatTheTableCannotSpell)
{
    const TKSElementTable table = elementTable();
    for (const wchar_t* text : {L"", L"   ", L"Xx2", L"c6h12o6", L"C6H12O6+", L"C-1", L"C1234567", L"C100000H2",
                                L"(CH3", L"CH3)", L"()", L"C 6", L"2C", L"C6H12O6\n", L"((((((((((C))))))))))",
                                L"(C99999)2", L"Tc"}) {
        TKSFormula f;
        EXPECT_FALSE(f.parse(text, table)) << narrow(text);
        EXPECT_TRUE(f.isEmpty());
        EXPECT_EQ(f.getText(), L"");
    }
    TKSFormula f;
    EXPECT_FALSE(f.parse(L"C6H12O6", TKSElementTable()));  // no table
    // One element count of 99999 is accepted, while 100000, and 99999 doubled by a group
    // multiplier, are refused.
    EXPECT_TRUE(f.parse(L"C99999H1", table));               // at the limit
}

}  // namespace
}  // namespace analysistest
