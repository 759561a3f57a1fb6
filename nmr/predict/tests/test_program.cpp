// The program as a whole: command line, files, control line, the loop over
// molecules and the failures that end a run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "velmar_testutil.h"

using velmar::test::countLines;
using velmar::test::runVelmar;
using velmar::test::Result;
using velmar::test::unixLines;

namespace {

const char* kVersion = " VERSION VELMAR 8d5, 27 October 2007 exe\n";

// one molecule in the numeric internal-coordinate layout (input code 0)
std::string ethane()
{
    return ks::test::readFile(std::string(VELMAR_FIXTURES) + "/zmat_ethane.code0");
}

std::string methaneMol()
{
    return ks::test::readFile(std::string(VELMAR_FIXTURES) + "/methane.mol");
}

bool contains(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

}  // namespace

TEST(VelmarProgram, ParameterListingTitleAndEndOfJob)
{
    Result r = runVelmar("00000A RUN WITH NO MOLECULES\n" + ethane() + "1111\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    EXPECT_EQ(r.run.out, kVersion);
    EXPECT_EQ(r.run.err, "");
    const std::string& l = r.listing;
    EXPECT_EQ(l.rfind(" *****  VELMAR8D *****", 0), 0u) << l.substr(0, 200);
    EXPECT_TRUE(contains(l, " *****  VELMAR8D *****                                                       02/03/2007\n"
                            "\n POLAR PARAMETERS\n\n\n"));
    // types 1 and 2 with their three rows in columns 68-87
    size_t el = l.find("\n EL                                                                     7.170     0.000\n");
    ASSERT_NE(el, std::string::npos);
    EXPECT_EQ(l.substr(el + 89, 4 + 63), " POL" + std::string(63, ' '));
    EXPECT_EQ(l.substr(el + 89 + 88, 3 + 64), " AH" + std::string(64, ' '));
    // iodine under its own symbol in the section of types 37-54
    EXPECT_TRUE(contains(l, "\n EL                                                                    10.919\n"));
    EXPECT_TRUE(contains(l, "\n1\n\n FACTOR HALF MATRIX\n\n         H    C    N    O    F    Si   P    S    Cl   Se   Br   I    C"));
    EXPECT_TRUE(contains(l, "\n\n\n AK HALF MATRIX\n\n"));
    // the first triangle row: the symbol and one 4-column value
    size_t row = l.find("\n H    ", l.find("FACTOR HALF MATRIX"));
    ASSERT_NE(row, std::string::npos);
    EXPECT_EQ(l.find('\n', row + 1) - row, 1u + 8u + 4u);
    size_t ak = l.find("AK HALF MATRIX");
    size_t title = l.find("\n\n A RUN WITH NO MOLECULES");
    ASSERT_NE(title, std::string::npos);
    EXPECT_LT(ak, title);
    EXPECT_TRUE(contains(l, "\n1 ETHANE Z-MATRIX"));
    const std::string end = "\n *****  END OF JOB  *****\n";
    EXPECT_TRUE(l.size() > end.size() && l.substr(l.size() - end.size()) == end) << l.substr(l.size() - 80);
    // nothing is computed for the solvent without DMSO
    EXPECT_EQ(r.solvent, "");
}

TEST(VelmarProgram, ControlLineCases)
{
    struct Case {
        const char* control;
        bool listing;
        const char* banner;
    } cases[] = {
        {"00000", true, nullptr},
        {"00010", true, "\n **** DMSO SOLUTION ****\n\n"},
        {"00020", true, "\n **** D20 SOLUTION ****\n\n"},
        {"00030", true, nullptr},
        {"01000", false, nullptr},
        {"02110", false, "\n **** DMSO SOLUTION ****\n\n"},
        {"0    ", true, nullptr},   // blank digits read as 0
        {"00 2 ", true, "\n **** D20 SOLUTION ****\n\n"},
        {"0", true, nullptr},       // short control line
        {"05000", false, nullptr},  // no molecule report, no listing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        std::string ctl = c.control;
        bool withTitle = ctl.size() == 5;
        Result r = runVelmar(ctl + (withTitle ? "THE TITLE" : "") + "\n" + ethane() + "1111\n");
        ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
        EXPECT_EQ(contains(r.listing, "POLAR PARAMETERS"), c.listing);
        std::string title = withTitle ? std::string("\n THE TITLE") + std::string(61, ' ') + "\n\n"
                                      : "\n " + std::string(70, ' ') + "\n\n";
        ASSERT_TRUE(contains(r.listing, title));
        std::string after = r.listing.substr(r.listing.find(title) + title.size());
        std::string molecule = "1 ETHANE Z-MATRIX";
        if (c.banner)
            EXPECT_EQ(after.rfind(std::string(c.banner).substr(1) + molecule, 0), 0u) << after;
        else
            EXPECT_EQ(after.rfind(molecule, 0), 0u) << after;
        EXPECT_FALSE(contains(r.listing, "DMSO") && (!c.banner || !contains(c.banner, "DMSO")));
    }
}

TEST(VelmarProgram, MoleculeLoopRunsUntilTheEndMarker)
{
    std::string m = methaneMol();
    Result r = runVelmar("40100\n" + m + "   0\n" + m + "\n" + m + "  12\n" + m + "1111\nanything after the end is not read\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    EXPECT_TRUE(contains(r.listing, "END OF JOB"));
    size_t count = 0;
    for (size_t p = 0; (p = r.listing.find("NUMBER OF ATOMS:", p)) != std::string::npos; ++p)
        ++count;
    EXPECT_EQ(count, 4u);

    Result eof = runVelmar("40100\n" + m + "   0\n" + m);
    EXPECT_NE(eof.run.exitCode, 0);
    EXPECT_TRUE(contains(eof.run.err, "end of file")) << eof.run.err;
    EXPECT_TRUE(contains(eof.run.err, "unit 5")) << eof.run.err;
    EXPECT_TRUE(contains(eof.run.err, "(I4)")) << eof.run.err;
    // what was written before the failure stays
    EXPECT_TRUE(contains(eof.listing, "POLAR PARAMETERS"));
    EXPECT_FALSE(contains(eof.listing, "END OF JOB"));
}

TEST(VelmarProgram, DamagedInputEndsWithADiagnostic)
{
    std::string params = ks::test::readFile(velmar::test::bundledParams());
    std::string shortParams = params.substr(0, params.find("FACTOR HALF MATRIX"));
    ks::test::writeFile(ks::test::tempDir() + "/short.par", shortParams);
    std::string badParams = params;
    badParams.replace(badParams.find("  7.170"), 7, "  7.1x0");
    ks::test::writeFile(ks::test::tempDir() + "/bad.par", badParams);
    struct Case {
        const char* what;
        std::string molecules;
        std::string params;
        const char* diagnostic;
    } cases[] = {
        {"short parameter file", "00000\n" + ethane() + "1111\n", ks::test::tempDir() + "/short.par", "unit 4"},
        {"bad parameter value", "00000\n" + ethane() + "1111\n", ks::test::tempDir() + "/bad.par",
         "bad real number"},
        {"non-numeric end record", "00000\n" + ethane() + "END.\n", velmar::test::bundledParams(), "bad integer"},
        {"non-numeric atom count", "00000\nTITLE\nxx 0 0\n1111\n", velmar::test::bundledParams(),
         "bad integer \"xx\""},
        {"non-numeric bond count", "40000\n" + methaneMol().replace(methaneMol().find("  4  0"), 6, "  4 ?0") + "1111\n",
         velmar::test::bundledParams(), "(/,/,3(I3),25X,A5)"},
        {"non-numeric control digit", "x0000\n1111\n", velmar::test::bundledParams(), "(5I1,A70)"},
        {"empty molecule file", "", velmar::test::bundledParams(), "end of file"},
        {"end of file before the end record", "00000\n" + ethane(), velmar::test::bundledParams(), "end of file"},
        {"end of file inside a molecule", "40000\n" + methaneMol().substr(0, 200), velmar::test::bundledParams(), "end of file"},
        {"unknown input code", "60000\n1111\n", velmar::test::bundledParams(), "unknown input code 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = runVelmar(c.molecules, c.params);
        EXPECT_NE(r.run.exitCode, 0);
        EXPECT_LT(r.run.exitCode, 128) << "crashed";
        EXPECT_TRUE(contains(r.run.err, "VELMAR: ")) << r.run.err;
        EXPECT_TRUE(contains(r.run.err, c.diagnostic)) << r.run.err;
        EXPECT_EQ(r.run.out, kVersion);
    }
}

TEST(VelmarProgram, MissingInputFileIsNotCreated)
{
    const std::string d = ks::test::tempDir() + "/";
    auto r = ks::test::run({VELMAR_EXE, velmar::test::bundledParams(), d + "nothere.dat", d + "out.lis",
                            d + "s", d + "c", d + "p", d + "v"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(contains(r.err, "unit 5")) << r.err;
    EXPECT_TRUE(contains(r.err, d + "nothere.dat")) << r.err;
    EXPECT_EQ(ks::test::readFile(d + "nothere.dat"), "");
    EXPECT_NE(access((d + "nothere.dat").c_str(), F_OK), 0) << "the missing input was created";
}

// Input and parameters must be regular files: a FIFO would block the run
// and a device would feed bytes without end.
TEST(VelmarProgram, SpecialInputFilesAreRefused)
{
    const std::string d = ks::test::tempDir() + "/";
    ASSERT_EQ(::mkfifo((d + "fifo.dat").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (d + "zero.par").c_str()), 0);
    struct Case {
        std::string params, input, unit;
    } const cases[] = {
        {velmar::test::bundledParams(), d + "fifo.dat", "unit 5"},
        {d + "zero.par", d + "fifo.dat", "unit 4"},
        {velmar::test::bundledParams(), d, "unit 5"},
    };
    for (const auto& c : cases) {
        auto r = ks::test::run({VELMAR_EXE, c.params, c.input, d + "out.lis", d + "s", d + "c", d + "p", d + "v"});
        EXPECT_NE(r.exitCode, 0) << c.input;
        EXPECT_TRUE(contains(r.err, c.unit)) << r.err;
        EXPECT_TRUE(contains(r.err, "not a regular file")) << r.err;
    }
}

TEST(VelmarProgram, OutputFilesAreTruncated)
{
    const std::string d = ks::test::tempDir() + "/";
    std::string old(5000, 'x');
    for (const char* f : {"out.lis", "shift.dat", "cpl.dat", "piex.dat", "solv.dat"})
        ks::test::writeFile(d + f, old);
    Result r = runVelmar("01000T\n" + ethane() + "1111\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    EXPECT_FALSE(contains(r.listing, "xxx"));
    EXPECT_EQ(r.shifts, "");
    EXPECT_EQ(r.couplings, "");
    EXPECT_EQ(r.piexcess, "");
    EXPECT_EQ(r.solvent, "");
}

// Under a shell's file-size limit (its signal at the default action) the
// listing's write fails: the run names the unit, the file and the reason,
// and ends with a failing status.
TEST(VelmarProgram, AWriteBeyondAFileSizeLimitIsReported)
{
    const std::string d = ks::test::tempDir() + "/";
    ks::test::writeFile(d + "mol.dat", "01000T\n" + ethane() + "1111\n");
    const auto r = ks::test::run({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"",  // 512 bytes
                                  VELMAR_EXE, velmar::test::bundledParams(), d + "mol.dat", d + "out.lis",
                                  d + "shift.dat", d + "cpl.dat", d + "piex.dat", d + "solv.dat"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // Whether the write or the close meets the limit is the buffer's choice.
    EXPECT_TRUE(contains(r.err, " of unit 12 (file '" + d + "out.lis')") &&
                contains(r.err, "failed: File too large\n"))
        << r.err;
}

TEST(VelmarProgram, BlankFileNamesUseTheUnitDefaults)
{
    const std::string d = ks::test::tempDir() + "/";
    ks::test::writeFile(d + "fort.4", ks::test::readFile(velmar::test::bundledParams()));
    ks::test::writeFile(d + "fort.5", "01000DEFAULT NAMES\n" + ethane() + "1111\n");
    auto r = ks::test::run({"/bin/sh", "-c", "cd '" + d + "' && exec '" + VELMAR_EXE + "'"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(ks::test::readFile(d + "fort.12"), "DEFAULT NAMES"));
    for (const char* f : {"fort.7", "fort.8", "fort.11", "fort.9"})
        EXPECT_EQ(access((d + f).c_str(), F_OK), 0) << f;
}

// Leading blanks belong to a file name (only trailing ones pad it, as the
// Fortran run-time takes a name: gfortran writes FILE='  x' to "  x"),
// for the files read and written alike. Before, they were dropped: the
// run read "mol.dat" for " mol.dat" and overwrote "o.lis" for " o.lis".
TEST(VelmarProgram, LeadingBlanksBelongToTheFileName)
{
    const std::string d = ks::test::tempDir() + "/";
    ks::test::writeFile(d + " p.par", ks::test::readFile(velmar::test::bundledParams()));
    ks::test::writeFile(d + "  mol.dat", "01000LEADING BLANKS\n" + ethane() + "1111\n");
    ks::test::writeFile(d + "mol.dat", "01000ANOTHER FILE\n" + ethane() + "1111\n");
    const std::vector<std::string> written = {" o.lis", " o.s", " o.c", " o.p", "  o.v"};
    for (const std::string& name : written)
        ks::test::writeFile(d + name.substr(name.find_first_not_of(' ')), "kept\n");
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", d, VELMAR_EXE, " p.par",
                                     "  mol.dat"};
    argv.insert(argv.end(), written.begin(), written.end());
    const ks::test::RunResult r = ks::test::run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(ks::test::readFile(d + " o.lis"), "LEADING BLANKS"));
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        EXPECT_EQ(access((d + name).c_str(), F_OK), 0);
        EXPECT_EQ(ks::test::readFile(d + name.substr(name.find_first_not_of(' '))), "kept\n");
    }
}

// A file name of more than 256 characters is refused with its argument
// and length before anything is opened: taken cut, it named another file
// (an existing one was overwritten, the shift and solvent files went into
// one), and the run ended with status 0.
TEST(VelmarProgram, FileNamesLongerThan256CharactersAreRefused)
{
    const std::string d = ks::test::tempDir() + "/";
    // A name of `length` characters in the test's folder, starting with
    // the 256 characters of `cut` where it is longer.
    auto named = [&d](size_t length, const std::string& tail) {
        return d + std::string(length - d.size() - tail.size(), 'm') + tail;
    };
    const std::string cut = named(256, "");
    const std::string input = d + "mol.dat";
    ks::test::writeFile(input, "01000T\n" + ethane() + "1111\n");
    struct Case {
        const char* what;
        std::vector<std::string> names;  // the seven arguments
        std::string err;                 // empty: the run goes through
    };
    const std::string lis = d + "o.lis", s = d + "o.s", c = d + "o.c", p = d + "o.p", v = d + "o.v";
    const std::string params = velmar::test::bundledParams();
    const std::vector<Case> cases = {
        {"a listing of 260 characters beside the file of its first 256",
         {params, input, cut + ".lis", s, c, p, v},
         "VELMAR: argument 3 (listing) is 260 characters long; a file name may have at most 256, nothing was read "
         "or written\n"},
        {"shift and solvent files that are one file cut",
         {params, input, lis, cut + "hift", c, p, cut + "olv"},
         "VELMAR: argument 4 (shift file) is 260 characters long; a file name may have at most 256, nothing was "
         "read or written\n"},
        {"a parameter file of 257 characters", {named(257, ".par"), input, lis, s, c, p, v},
         "VELMAR: argument 1 (parameter file) is 257 characters long; a file name may have at most 256, nothing "
         "was read or written\n"},
        {"names of 256 characters", {params, input, named(256, ".lis"), named(256, ".s"), c, p, v}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ks::test::writeFile(cut, "kept\n");
        std::vector<std::string> argv{VELMAR_EXE};
        argv.insert(argv.end(), k.names.begin(), k.names.end());
        const ks::test::RunResult r = ks::test::run(argv);
        EXPECT_EQ(ks::test::readFile(cut), "kept\n");
        if (!k.err.empty()) {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, k.err);
            EXPECT_EQ(r.out, "");
            // Nothing was made: no output file of the run is there.
            for (size_t i = 2; i < k.names.size(); ++i)
                EXPECT_NE(access(k.names[i].c_str(), F_OK), 0) << k.names[i].size();
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, kVersion);
            EXPECT_TRUE(contains(ks::test::readFile(k.names[2]), "END OF JOB"));
            EXPECT_EQ(access(k.names[3].c_str(), F_OK), 0);
        }
        for (size_t i = 2; i < k.names.size(); ++i)
            ::unlink(k.names[i].c_str());
    }
}

TEST(VelmarProgram, CrLfInputReadsLikeLf)
{
    auto crlf = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    std::string params = ks::test::readFile(velmar::test::bundledParams());
    ks::test::writeFile(ks::test::tempDir() + "/crlf.par", crlf(params));
    std::string input = "00210CR LF TITLE\n" + ethane() + "   0\n" + ethane() + "1111\n";
    Result lf = runVelmar(input);
    Result cr = runVelmar(crlf(input), ks::test::tempDir() + "/crlf.par");
    ASSERT_EQ(cr.run.exitCode, 0) << cr.run.err;
    EXPECT_EQ(cr.listing, lf.listing);
    EXPECT_EQ(cr.shifts, lf.shifts);
    EXPECT_TRUE(contains(cr.listing, "INTERATOMIC DISTANCES"));
    EXPECT_TRUE(contains(cr.listing, "\n CR LF TITLE   "));
}

namespace {

// No control byte but the line ends in a diagnostic.
bool allPrintable(const std::string& s)
{
    for (unsigned char c : s)
        if (c != '\n' && (c < 0x20 || c == 0x7F))
            return false;
    return true;
}

}  // namespace

TEST(VelmarProgram, ExitStatusTellsWhetherEveryMoleculeWasComputed)
{
    const std::string m = methaneMol();
    auto withBonds = [&](const std::string& counts, const std::string& bonds) {
        std::string t = m.substr(0, m.find("  1  2  1  0"));
        t.replace(t.find("  5  4  0"), 9, counts);
        return t + bonds + "M  END\n";
    };
    std::string unknown = m;
    unknown.replace(unknown.find(" C   0"), 4, " Xx ");
    std::string oddTitle = unknown;
    oddTitle.replace(0, 7, "odd\x01t\xE9tle");
    std::string utf8Title = unknown;
    utf8Title.replace(0, 7, "m\xC3\xA9thane");
    std::string badEnd = "00000\n" + ethane() + "1\a2\n";
    std::string ch6 = "CH6\n\n\n  7  6  0\n";
    for (int k = 0; k < 7; ++k) {
        char atom[80];
        std::snprintf(atom, sizeof atom, "%10.4f%10.4f%10.4f %-3s\n", 1.1 * k, 0.0, 0.0, k ? "H" : "C");
        ch6 += atom;
    }
    ch6 += "  1  2\n  1  3\n  1  4\n  1  5\n  1  6\n  1  7\nM  END\n";
    const std::string v3000 = ks::test::readFile(std::string(VELMAR_FIXTURES) + "/v3000/ethanol.mol");
    struct Case {
        const char* what;
        std::string input;
        int status;
        std::string err;     // standard error, whole
        const char* listed;  // in the listing (null: nothing to check)
    } cases[] = {
        {"every molecule computed", "40000\n" + m + "   0\n" + m + "1111\n", 0, "", nullptr},
        {"invalid atom", "40000\n" + m + "   0\n" + unknown + "1111\n", 1,
         "VELMAR: molecule 2 \"methane\" rejected: INVALID ATOM NO 1 (ATOMIC NO 54)\n",
         "   **********  INVALID ATOM FOUND-PROGRAM TERMINATING  ***********\n\n\n\n\n"
         "   MOLECULE REJECTED: INVALID ATOM NO 1 (ATOMIC NO 54)\n"},
        {"atom bonded to itself", "40000\n" + withBonds("  5  4  0", "  1  2\n  1  3\n  4  4\n  1  5\n") + "1111\n", 1,
         "VELMAR: molecule 1 \"methane\" rejected: BOND 3 CONNECTS ATOM 4 TO ITSELF\n",
         "   MOLECULE REJECTED: BOND 3 CONNECTS ATOM 4 TO ITSELF\n"},
        {"bond listed twice", "40000\n" + withBonds("  5  5  0", "  1  2\n  1  3\n  1  4\n  1  5\n  5  1\n") + "1111\n",
         1, "VELMAR: molecule 1 \"methane\" rejected: BOND 5 REPEATS BOND 4 BETWEEN ATOMS 5 AND 1\n", nullptr},
        {"V3000 molfile, then a V2000 one", "40000\n" + v3000 + "   0\n" + m + "1111\n", 1,
         "VELMAR: molecule 1 \"ethanol\" rejected: V3000 MOLFILE, ONLY V2000 CONNECTION TABLES ARE READ\n",
         "   MOLECULE REJECTED: V3000 MOLFILE, ONLY V2000 CONNECTION TABLES ARE READ\n"},
        {"carbon with six hydrogens", "40000\n" + ch6 + "1111\n", 1,
         "VELMAR: molecule 1 \"CH6\" rejected: MORE THAN 4 NEIGHBOURS ON ATOM 1\n", nullptr},
        {"rejected, then fatal", "40000\n" + unknown + "  0x\n", 2,
         "VELMAR: molecule 1 \"methane\" rejected: INVALID ATOM NO 1 (ATOMIC NO 54)\n"
         "VELMAR: read on unit 5 (file 'MOL') with format (I4) at record 16: bad integer \"  0x\"\n",
         nullptr},
        {"title with control and 8-bit bytes", "40000\n" + oddTitle + "1111\n", 1,
         "VELMAR: molecule 1 \"odd\\x01t\\xE9tle\" rejected: INVALID ATOM NO 1 (ATOMIC NO 54)\n", nullptr},
        {"title in UTF-8, shown as it is", "40000\n" + utf8Title + "1111\n", 1,
         "VELMAR: molecule 1 \"m\xC3\xA9thane\" rejected: INVALID ATOM NO 1 (ATOMIC NO 54)\n", nullptr},
        {"control byte in a number field", badEnd, 2,
         "VELMAR: read on unit 5 (file 'MOL') with format (I4) at record 12: bad integer \"1\\x072 \"\n", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = runVelmar(c.input);
        EXPECT_EQ(r.run.exitCode, c.status) << r.run.err;
        std::string err = r.run.err;
        const std::string file = ks::test::tempDir() + "/mol.dat";
        for (size_t p; (p = err.find(file)) != std::string::npos;)
            err.replace(p, file.size(), "MOL");
        EXPECT_EQ(err, c.err);
        EXPECT_TRUE(allPrintable(r.run.err)) << r.run.err;
        if (c.listed) {
            EXPECT_TRUE(contains(r.listing, c.listed)) << r.listing;
        }
        // what the listing says of a rejection, standard output says too
        EXPECT_EQ(contains(r.run.out, "MOLECULE REJECTED: "), contains(c.err, " rejected: ")) << r.run.out;
    }
}

TEST(VelmarProgram, RealMolfilesWithPropertyLines)
{
    // molfiles as other programs write them: charges, isotopes and other
    // property lines before "M  END", CR LF or LF, SD record ends
    struct Case {
        const char* file;
        int status;
        const char* reason;  // of the rejection, when the molecule is rejected
        int hydrogens;       // records in the shift file
        const char* title;   // as the diagnostics name the molecule, in quotes
    } cases[] = {
        {"chiral1.mol", 0, nullptr, 0, " \"chiral1.mol\""},
        {"MolFileChgBug.mol", 0, nullptr, 2, ""},
        {"Na.mol", 0, nullptr, 0, ""},
        {"H3BNH3.mol", 1, "INVALID ATOM NO 1 (ATOMIC NO 5)", 0, ""},
        {"D_in_CTAB.mol", 1, "INVALID ATOM NO 3 (ATOMIC NO 54)", 0, ""},
    };
    std::string all = "40000ALL FILES\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string mol = ks::test::readFile(ks::test::realData(std::string("molfile/rdkit/") + c.file));
        ASSERT_FALSE(mol.empty());
        for (const char* sdEnd : {"", "$$$$\n"}) {
            Result r = runVelmar("40000\n" + mol + sdEnd + "1111\n");
            EXPECT_EQ(r.run.exitCode, c.status) << r.run.err;
            EXPECT_EQ(countLines(unixLines(r.shifts)), c.hydrogens);
            EXPECT_TRUE(contains(r.listing, "END OF JOB"));
            if (c.reason) {
                EXPECT_TRUE(contains(r.run.err, std::string(" rejected: ") + c.reason + "\n")) << r.run.err;
                EXPECT_TRUE(contains(r.listing, std::string("MOLECULE REJECTED: ") + c.reason)) << r.listing;
            } else if (c.hydrogens == 0) {
                // hydrogens implicit: computed, but nothing to predict
                EXPECT_EQ(r.run.err, std::string("VELMAR: molecule 1") + c.title + ": no hydrogen atoms: no shifts\n");
            } else {
                EXPECT_EQ(r.run.err, "");
            }
        }
        if (all.size() > 16)
            all += "   0\n";
        all += mol;
    }
    // one run over all of them: the rejected ones are named by their place
    Result r = runVelmar(all + "1111\n");
    EXPECT_EQ(r.run.exitCode, 1);
    EXPECT_EQ(r.run.err, "VELMAR: molecule 1 \"chiral1.mol\": no hydrogen atoms: no shifts\n"
                         "VELMAR: molecule 3: no hydrogen atoms: no shifts\n"
                         "VELMAR: molecule 4 rejected: INVALID ATOM NO 1 (ATOMIC NO 5)\n"
                         "VELMAR: molecule 5 \"D isotope problem.mol\" rejected: INVALID ATOM NO 3 (ATOMIC NO 54)\n");
    EXPECT_EQ(countLines(unixLines(r.shifts)), 2);
}

// A molfile with implicit hydrogens, as most programs write one, has no
// proton to predict. The molecule is still computed (charges, pi excess,
// report), and the listing and standard error say by its name why its
// shift file records are missing; the molecules around it are predicted
// exactly as without it.
TEST(VelmarProgram, MoleculeWithoutHydrogensIsNamed)
{
    const std::string caffeine = ks::test::readFile(VELMAR_CAFFEINE);
    ASSERT_EQ(caffeine.rfind("caffeine\n", 0), 0u);
    const std::string untitled = caffeine.substr(caffeine.find('\n'));
    const std::string ethanol = ks::test::readFile(std::string(VELMAR_FIXTURES) + "/ethanol.mol");
    const std::string methane = methaneMol();
    std::string unknownCaffeine = caffeine;
    unknownCaffeine.replace(unknownCaffeine.find(" O   0"), 4, " Xx ");
    std::string unknownMethane = methane;
    unknownMethane.replace(unknownMethane.find(" C   0"), 4, " Xx ");
    const std::string named = "molecule 2 \"caffeine\": no hydrogen atoms: no shifts";
    struct Case {
        const char* what;
        const char* control;
        std::vector<std::string> molecules;
        std::vector<size_t> predicted;  // molecules whose results must not change
        int status;
        std::string err;                // standard error, whole
        std::vector<std::string> listed;
    } const cases[] = {
        {"alone", "40100", {caffeine}, {}, 0,
         "VELMAR: molecule 1 \"caffeine\": no hydrogen atoms: no shifts\n",
         {"molecule 1 \"caffeine\": no hydrogen atoms: no shifts"}},
        {"between two", "40100", {ethanol, caffeine, methane}, {0, 2}, 0, "VELMAR: " + named + "\n", {named}},
        {"untitled, other output mode", "41000", {methane, untitled}, {0}, 0,
         "VELMAR: molecule 2: no hydrogen atoms: no shifts\n", {"molecule 2: no hydrogen atoms: no shifts"}},
        {"twice, with equivalence handling", "40101", {caffeine, ethanol, caffeine}, {1}, 0,
         "VELMAR: molecule 1 \"caffeine\": no hydrogen atoms: no shifts\n"
         "VELMAR: molecule 3 \"caffeine\": no hydrogen atoms: no shifts\n",
         {"molecule 1 \"caffeine\": no hydrogen atoms: no shifts",
          "molecule 3 \"caffeine\": no hydrogen atoms: no shifts"}},
        {"after a rejected molecule", "40100", {unknownMethane, caffeine, ethanol}, {2}, 1,
         "VELMAR: molecule 1 \"methane\" rejected: INVALID ATOM NO 1 (ATOMIC NO 54)\nVELMAR: " + named + "\n",
         {named}},
        {"rejected itself", "40100", {ethanol, unknownCaffeine}, {0}, 1,
         "VELMAR: molecule 2 \"caffeine\" rejected: INVALID ATOM NO 4 (ATOMIC NO 54)\n", {}},
    };
    auto input = [](const char* control, const std::vector<std::string>& molecules) {
        std::string in = std::string(control) + "\n";
        for (size_t k = 0; k < molecules.size(); ++k)
            in += (k ? "   0\n" : "") + molecules[k];
        return in + "1111\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = runVelmar(input(c.control, c.molecules));
        EXPECT_EQ(r.run.exitCode, c.status) << r.run.err;
        EXPECT_EQ(r.run.err, c.err);
        for (const auto& line : c.listed)
            EXPECT_TRUE(contains(r.listing, "\n\n " + line + "\n")) << r.listing;
        EXPECT_EQ(contains(r.listing, "no hydrogen atoms"), !c.listed.empty());
        if (c.status == 0) {
            EXPECT_EQ(r.run.out, kVersion);
        }
        EXPECT_TRUE(contains(r.listing, "END OF JOB"));
        std::vector<std::string> others;
        for (size_t k : c.predicted)
            others.push_back(c.molecules[k]);
        if (others.empty()) {
            EXPECT_EQ(r.shifts, "");
            continue;
        }
        Result alone = runVelmar(input(c.control, others));
        ASSERT_EQ(alone.run.exitCode, 0) << alone.run.err;
        EXPECT_EQ(r.shifts, alone.shifts);
        EXPECT_EQ(r.couplings, alone.couplings);
    }
}

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> ls;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        ls.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ls;
}

// A molfile with the coordinates of atom `atom` (from 1) replaced.
std::string moveAtom(const std::string& mol, int atom, double x, double y, double z)
{
    std::vector<std::string> ls = linesOf(mol);
    char xyz[40];
    std::snprintf(xyz, sizeof xyz, "%10.4f%10.4f%10.4f", x, y, z);
    ls[3 + static_cast<size_t>(atom)].replace(0, 30, xyz);
    std::string out;
    for (const auto& l : ls)
        out += l + "\n";
    return out;
}

}  // namespace

// What made numbers nobody should read, or made the molecule meaningless,
// is said on standard error with status 1: hydrogens stacked 0.09 A apart
// (as Open Babel's 2D output with explicit hydrogens has them) wrote
// "**********" and methyl protons at 9 to 10 ppm with status 0; a proton
// at a ring's centre a shift its field cannot hold; a query atom "A" read
// as the program's dummy atom and was refused as a zero divisor.
TEST(VelmarProgram, StackedAtomsOverflowingFieldsAndQueryAtomsAreSaid)
{
    const std::string methane = methaneMol();
    // Methane's hydrogen 3 placed 0.09 A from hydrogen 2.
    std::string stacked = moveAtom(methane, 3, -0.0820 + 0.09, 0.4133, 1.0077);
    stacked.replace(0, 7, "stacked");
    // Benzene's last proton at the centre of the ring.
    const std::string benzene = ks::test::readFile(std::string(VELMAR_FIXTURES) + "/benzene.mol");
    const std::vector<std::string> ls = linesOf(benzene);
    const int atoms = std::stoi(ls.at(3).substr(0, 3));
    double cx = 0, cy = 0, cz = 0;
    int carbons = 0;
    for (int i = 1; i <= atoms; ++i) {
        const std::string& l = ls.at(3 + static_cast<size_t>(i));
        if (l.substr(31, 2) == "C ") {
            cx += std::stod(l.substr(0, 10));
            cy += std::stod(l.substr(10, 10));
            cz += std::stod(l.substr(20, 10));
            ++carbons;
        }
    }
    ASSERT_EQ(carbons, 6);
    const std::string centred = moveAtom(benzene, atoms, cx / 6, cy / 6, cz / 6);
    std::string query = methane;
    query.replace(query.find(" C   0"), 4, " A  ");

    struct Case {
        const char* what;
        std::string molecule;
        std::string err;      // standard error, up to the file name if any
        std::string errEnd;   // and from the file name's end
        std::string listed;
        int shiftLines;
    } const cases[] = {
        {"stacked hydrogens", stacked, "VELMAR: molecule 1 \"stacked\" rejected: ATOMS 3 AND 2 LIE 0.090 A APART\n",
         "", "MOLECULE REJECTED: ATOMS 3 AND 2 LIE 0.090 A APART", 0},
        {"proton at a ring's centre", centred,
         "VELMAR: molecule 1 \"benzene\": a number too large for its field was written as asterisks: unit 7 (file '",
         "') at record 6 with format (F10.3)\n",
         "molecule 1 \"benzene\": a number too large for its field was written as asterisks: unit 7", 6},
        {"query atom", query, "VELMAR: molecule 1 \"methane\" rejected: ATOM 1 IS THE QUERY ATOM \"A\", NOT AN ELEMENT\n",
         "", "MOLECULE REJECTED: ATOM 1 IS THE QUERY ATOM \"A\", NOT AN ELEMENT", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = runVelmar("40000\n" + c.molecule + "1111\n");
        EXPECT_EQ(r.run.exitCode, 1) << r.run.err;
        EXPECT_EQ(r.run.err.rfind(c.err, 0), 0u) << r.run.err;
        EXPECT_EQ(r.run.err.size() - r.run.err.rfind(c.errEnd), c.errEnd.size()) << r.run.err;
        EXPECT_NE(r.listing.find(c.listed), std::string::npos) << r.listing;
        EXPECT_EQ(countLines(unixLines(r.shifts)), c.shiftLines);
    }
    // Atoms 0.5 A apart stay a warning of the listing.
    Result close = runVelmar("40000\n" + moveAtom(methane, 3, -0.0820 + 0.5, 0.4133, 1.0077) + "1111\n");
    EXPECT_EQ(close.run.exitCode, 0) << close.run.err;
    EXPECT_EQ(close.run.err, "");
    EXPECT_NE(close.listing.find("WARNING, DISTANCE BETWEEN ATOM   3 AND ATOM   2 =   0.500"), std::string::npos);
}

// A molecule without hydrogens is named before its charges are computed,
// which for a large one takes long: the line comes before the report.
TEST(VelmarProgram, MoleculeWithoutHydrogensIsNamedBeforeItIsComputed)
{
    Result r = runVelmar("40000\n" + ks::test::readFile(VELMAR_CAFFEINE) + "1111\n");
    EXPECT_EQ(r.run.exitCode, 0);
    const size_t said = r.listing.find("no hydrogen atoms: no shifts");
    ASSERT_NE(said, std::string::npos) << r.listing;
    const size_t report = r.listing.find("DIPOLE MOMENT =");
    ASSERT_NE(report, std::string::npos) << r.listing;
    EXPECT_LT(said, report);
}
