// The tindrel program: what it prints for the bundled text dataset and a
// generated run, and its exit status on failing calls and bad arguments.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "ksaddresslimit.h"
#include "ksfailcall.h"
#include "ksotheruser.h"
#include "kstestregistry.h"
#include "tindreltest.h"

namespace tindreltest {
namespace {

// The program is run as a separate process for every case, so each check is on its exit status and
// on its standard output and standard error as text, never on objects in this process.
const std::string kTool = std::string(KS_BIN_DIR) + "/tindrel";

using TindrelTool = TindrelTest;

// Each case is one command line. Status 0 is success, 1 a call that failed, and 2 a command line
// the program refuses, as the rows show. Every row gives the lines that must appear on standard
// output and the text that standard error must start with.
TEST_F(TindrelTool, Commands)
{
    // The absolute path of the bundled dataset, which also appears in output such as the "Dataset
    // <path>" line, so the expected strings are built from it.
    const std::string text = bundledTextDataset();
    struct Case {
        std::vector<std::string> args;
        int exit;
        // Each entry is matched with a newline added, anywhere in the output, so the order of the
        // lines and any other lines around them go unchecked.
        std::vector<std::string> out;  // lines that must appear
        // Matched as a prefix at position 0, so an empty string accepts any standard error. A run
        // that exits 0 is held to an empty standard error further down.
        std::string err;               // start of standard error
    };
    // Rows exiting 2 check only the start of the message, such as "usage:" for no arguments or a
    // lone "tree". "--help" exits 0 and prints the usage on standard output instead.
    const Case cases[] = {
        {{"providers"}, 0, {"2 dataset providers", "{127AC576-D36A-11D3-91D9-00400536072C}  Text File",
                            "{25DEF092-05A5-4401-A622-8A662B7591BD}  Generated Run (*.run)"}, ""},
        {{"tree", text}, 0,
         {"Dataset " + text + " (provider Text File)", "Injection 1: Injection 1",
          "  Function 1: Function 1  type unknown  polarity unknown  MS order 1  MS/MS none  spectra 24"}, ""},
        {{"chromatogram", text, "1", "1"}, 0,
         {"TIC of injection 1, function 1: 24 points; apex at 0.350 min, intensity 88676.17", "0.1000\t1805.74"}, ""},
        {{"chromatogram", text, "1", "1", "524.2648"}, 0,
         {"Mass chromatogram of m/z 524.2648 +- 0.1 Da of injection 1, function 1: 24 points; apex at 0.700 min, "
          "intensity 40389.81"}, ""},
        {{"chromatogram", text, "1", "1", "609", "610"}, 0,
         {"Mass chromatogram of m/z 609.0000 to 610.0000 of injection 1, function 1: 24 points; apex at 0.950 min, "
          "intensity 37212.06"}, ""},
        {{"peaks", text, "1", "1"}, 0,
         {"TIC peaks of injection 1, function 1: 3", "0.350\t0.100\t0.500\tBV\t73083.39\t12361.4105\t6",
          "0.700\t0.550\t0.850\tBV\t26595.06\t3985.4670\t13", "0.950\t0.850\t1.100\tVB\t32616.67\t4191.0515\t18"},
         ""},
        {{"select", text, "1", "1", "0.30", "0.40"}, 0,
         {"Injection 1, function 1: scans 5..7 (0.300..0.400 min), 62 points", "195.0877\t202139.82"}, ""},
        {{"tree", ks::test::tempDir() + "/missing.txt.x"}, 1, {}, "tindrel: opening "},
        {{"tree", ks::test::tempDir()}, 1, {}, "tindrel: TKSDataServer::isValidDataset failed: no provider takes "},
        {{"chromatogram", text, "2", "1"}, 1, {}, "tindrel: TKSInjections::getItem failed: no injection 2"},
        {{"chromatogram", text, "1", "2"}, 1, {}, "tindrel: TKSFunctions::getItem failed: no function 2"},
        {{"select", text, "1", "1", "5", "6"}, 1, {}, "tindrel: TKSMSCollection::select failed"},
        {{"select", text, "1", "1", "0.4", "0.3"}, 1, {}, "tindrel: TKSMSCollection::select failed"},
        {{}, 2, {}, "usage:"},
        {{"tree"}, 2, {}, "usage:"},
        {{"peaks", text, "0", "1"}, 2, {}, "tindrel: bad INJECTION \"0\": a count from 1\n"},
        {{"peaks", text, "1", "-2"}, 2, {}, "tindrel: bad FUNCTION \"-2\": a count from 1\n"},
        {{"chromatogram", text, "1", "1", "nan"}, 2, {}, "tindrel: bad MZ \"nan\": a finite number\n"},
        {{"chromatogram", text, "1", "1", "1", "inf"}, 2, {}, "tindrel: bad TO \"inf\""},
        {{"select", text, "1", "1", "x", "1"}, 2, {}, "tindrel: bad FROM \"x\""},
        {{"frobnicate"}, 2, {}, "tindrel: unknown command \"frobnicate\"\nusage:"},
        {{"--help"}, 0, {"usage: tindrel providers"}, ""},
    };
    // Cases run in table order; every run is a fresh process, so no case sees another's state.
    for (const Case& c : cases) {
        // The tool's own path is argv[0], followed by the case's arguments unchanged.
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ks::test::RunResult r = ks::test::run(argv);
        // Only a label for failure messages: the command word and the argument count. For example
        // {"chromatogram", text, "1", "1", "524.2648"} gives "chromatogram 5", and an empty row
        // gives "(none)".
        const std::string name = c.args.empty() ? "(none)" : c.args[0] + " " + std::to_string(c.args.size());
        EXPECT_EQ(r.exitCode, c.exit) << name << "\n" << r.err;
        // Adding "\n" means each expected text has to end where an output line ends.
        for (const std::string& line : c.out)
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << name << ": " << line << "\n" << r.out;
        // rfind with start 0 only compares at position 0, so it returns 0 exactly when standard
        // error begins with c.err.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << name << ": " << r.err;
        // On success standard error must be empty, so warnings printed beside a good result also
        // fail the case.
        if (c.exit == 0) {
            EXPECT_EQ(r.err, "") << name;
        }
    }
}

// With nothing registered, the program says how to register, as ksdata
// and the host window do.
TEST(TindrelToolUnregistered, SaysHowToRegister)
{
    // A plain TEST, not the fixture: SetUp never runs, so no component is registered. The molfile
    // stands in for a dataset path only, and the program fails before any provider could look at
    // it.
    const std::string text = std::string(KS_SOURCE_DIR) + "/../data/molfiles/caffeine.mol";
    // The tail shared by the expected message of the "tree" run below.
    const std::string how = "run ksregsvr on the provider server (KSProviderServer.so), then on the providers\n";
    // Listing providers with none registered is not a failure: it exits 0 and gives the
    // registration hint on standard output.
    ks::test::RunResult r = ks::test::run({kTool, "providers"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0 dataset providers\nRegister them with ksregsvr: the provider server (KSProviderServer.so) "
                     "first, then each provider (KSTextProvider.so, ...).\n");
    // Opening anything needs the provider IDs first, so "tree" fails at getDatasetProviderIDs with
    // status 1.
    r = ks::test::run({kTool, "tree", text});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tindrel: TKSDataServer::getDatasetProviderIDs failed: no dataset provider is registered: " + how);
}

// "no dataset provider is registered" only when none is: a provider
// server or data server whose module file is gone, and a registry the user
// may not read, are said as they are, after the platform's line that
// names the file and what mends it.
TEST_F(TindrelTool, WhatCannotBeLoadedOrReadIsNotCalledUnregistered)
{
    // A folder that is never created inside the case's folder, so every module path under it names
    // a file that does not exist.
    const std::string gone = ks::test::tempDir() + "/moved-away";
    const std::string text = bundledTextDataset();
    // The platform's text for a module that cannot be loaded; every expected message in this test
    // ends with it.
    const std::string missing = "ERROR_MOD_NOT_FOUND (0x8007007E): a module file, or a library it needs, is missing\n";
    // The prefix given whenever the provider server object cannot be made, whatever the cause.
    const std::string noServer = "tindrel: TKSDataServer::getDatasetProviderIDs failed: the provider server cannot be "
                                 "created: ";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    // Each case is run after the prefix, which is empty here or a command that runs the program as
    // another user. It must exit 1, print nothing on standard output and give exactly the expected
    // standard error.
    auto run = [](const std::vector<Case>& cases, const std::vector<std::string>& prefix) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<std::string> argv = prefix;
            argv.push_back(kTool);
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const ks::test::RunResult r = ks::test::run(argv);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
        }
    };

    // Re-registers the provider server at a missing file. Both commands below need that server
    // first, so they fail in the same way.
    ks::test::setRegisteredModule(CLSID_KSProviderServer, gone + "/KSProviderServer.so");
    // The platform's own line naming the missing file, which the program's message follows in
    // standard error.
    const std::string serverGone = ks::test::missingModuleLine(CLSID_KSProviderServer, gone + "/KSProviderServer.so");
    run({{"peaks, the provider server gone", {"peaks", text, "1", "1"}, serverGone + noServer + missing},
         {"providers, the provider server gone", {"providers"}, serverGone + noServer + missing}},
        {});
    // The real module has to be registered again before the next step. Otherwise the text
    // provider's case would fail at the provider server and never reach its own data server.
    ks::test::setRegisteredModule(CLSID_KSProviderServer, std::string(KS_LIB_DIR) + "/KSProviderServer.so");
    // Now only the text provider's data server is missing. The dataset open then gets as far as
    // asking providers, and the refusal names the data server of Text File as the cause.
    ks::test::setRegisteredModule(kTextDataServer, gone + "/KSTextProvider.so");
    run({{"peaks, the text provider's data server gone", {"peaks", text, "1", "1"},
          ks::test::missingModuleLine(kTextDataServer, gone + "/KSTextProvider.so") +
              "tindrel: TKSDataServer::isValidDataset failed: no provider takes " + text +
              " for a dataset; the data server of Text File cannot be created: " + missing}},
        {});
    // Restored, so the later hive case fails only because of the unreadable registry file.
    ks::test::setRegisteredModule(kTextDataServer, std::string(KS_LIB_DIR) + "/KSTextProvider.so");

    // The hive case needs a second user. It comes after the module cases, so those still run when
    // it is skipped.
    std::vector<std::string> prefix;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    // The file that backs the machine-wide registry hive; mode 0 below leaves it unreadable to the
    // other user.
    const std::string hive = ks::test::hiveFile("HKEY_LOCAL_MACHINE");
    ASSERT_EQ(chmod(hive.c_str(), 0), 0);
    // The expected standard error: the platform's line naming the closed hive, the provider server
    // prefix, then REGDB_E_READREGDB.
    run({{"peaks, the machine hive closed", {"peaks", text, "1", "1"},
          ks::test::closedHiveLine(hive) + noServer + "REGDB_E_READREGDB (0x80040150): the registry could not be read\n"}},
        prefix);
    // Gives the hive back its read and write mode. The run above uses only EXPECT checks, so this
    // line is reached even when they fail.
    ASSERT_EQ(chmod(hive.c_str(), 0600), 0);
}

// A run file starts with the "kestrom-run 1" line, then one line per injection, function, compound
// or trace. Each function and compound belongs to the injection written above it.
TEST_F(TindrelTool, GeneratedRun)
{
    // Two injections, the second with an MS function, an MS/MS product function and a UV trace.
    // The compound on function 2 has its apex at 0.30 min.
    const std::string run = writeRun("two.run", R"(kestrom-run 1
injection name="Injection A"
function name="MS+" type=1 polarity=1 scans=40 start=0 step=0.02 low=100 high=700
compound function=1 apex=0.40 width=0.03 height=10000 peaks=301.1410:100
injection name="Injection B"
function name="MS-" type=1 polarity=2 scans=40 start=0 step=0.02 low=100 high=700
function name="Product" type=2 polarity=2 order=2 precursor=193.07 scans=40 start=0 step=0.02 low=50 high=200
compound function=2 apex=0.30 width=0.03 height=900 peaks=149.0233:100
trace name="UV" points=10
)");
    // "tree" has to report the generated run's provider by name, and list injection B's functions
    // and its trace.
    ks::test::RunResult r = ks::test::run({kTool, "tree", run});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Dataset " + run + " (provider Generated Run)\n", 0), 0u) << r.out;
    // The expected rows map type=1 to "MS", type=2 to "MSn", polarity=2 to "negative" and order=2
    // to "MS order 2". The trace is listed after the functions.
    EXPECT_NE(r.out.find("Injection 2: Injection B\n"
                         "  Function 1: MS-  type MS  polarity negative  MS order 1  MS/MS none  spectra 40\n"
                         "  Function 2: Product  type MSn  polarity negative  MS order 2  MS/MS product  spectra 40\n"
                         "  Trace 1: UV\n"),
              std::string::npos)
        << r.out;
    // A provider that takes the file but cannot open it is named.
    const std::string bad = writeRun("bad.run", "kestrom-run 1\ncolour blue\n");
    // The header line lets the provider take the file, but the unknown "colour blue" line makes
    // the open fail. The message says openDataset failed and names the provider and the path.
    r = ks::test::run({kTool, "tree", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tindrel: TKSDataServer::openDataset failed: the Generated Run provider cannot open " + bad + "\n");
    // Injection 2, function 2 holds the one compound with apex 0.30, so exactly one TIC peak is
    // expected.
    r = ks::test::run({kTool, "peaks", run, "2", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("TIC peaks of injection 2, function 2: 1\n"), std::string::npos) << r.out;
    // A row starting with "0.300" just after a newline, which is the apex time printed to three
    // decimals at the start of the peak row.
    EXPECT_NE(r.out.find("\n0.300\t"), std::string::npos) << r.out;
}

TEST_F(TindrelTool, CompositionAndMatch)
{
    const std::string text = bundledTextDataset();
    // The shared molfiles folder; the caffeine and nicotine files are read from it both directly
    // and into the library.
    const std::string molfiles = std::string(KS_SOURCE_DIR) + "/../data/molfiles/";
    const std::string table = ks::test::tempDir() + "/KSElements.ini";
    // Not a molfile, so matching it reports "not read" for that file and the command still exits
    // 0.
    const std::string broken = ks::test::tempDir() + "/broken.mol";
    ks::test::writeFile(broken, "not a molfile\n");
    // A compound library: nicotine with a data item, then caffeine; read as
    // its first record alone, caffeine was "not matched".
    const std::string library = ks::test::tempDir() + "/library.sdf";
    // Two records, each ended by "$$$$", the first carrying a NAME data item. Rows address records
    // as "library.sdf#1" and "#2": nicotine is not matched, caffeine is.
    ks::test::writeFile(library, ks::test::readFile(molfiles + "nicotine.mol") + "> <NAME>\nnicotine\n\n$$$$\n" +
                                     ks::test::readFile(molfiles + "caffeine.mol") + "$$$$\n");
    ks::test::writeFile(table, "[C]\nnumber=6\nvalence=4\nisotopes=12:98.93,13.00335483507:1.07\n[H]\nnumber=1\n");
    // Tables without sulfur, and with carbon alone.
    const std::string carbon = "[C]\nnumber=6\nvalence=4\nisotopes=12:98.93,13.00335483507:1.07\n";
    const std::string chno = ks::test::tempDir() + "/chno.ini";
    const std::string onlyCarbon = ks::test::tempDir() + "/c.ini";
    // C, H, N and O with no S. The default --elements asks for S0-5, so leaving out --elements
    // fails with status 2, while an explicit CHNO range succeeds.
    ks::test::writeFile(chno, carbon + "[H]\nnumber=1\nvalence=1\nisotopes=1.00782503223:99.9885,2.01410177812:0.0115\n"
                                       "[N]\nnumber=7\nvalence=3\nisotopes=14.00307400443:99.636,15.00010889888:0.364\n"
                                       "[O]\nnumber=8\nvalence=2\nisotopes=15.99491461957:99.757,"
                                       "16.99913175650:0.038,17.99915961286:0.205\n");
    // Carbon only, so the default adduct H is not in the table and is refused, and an empty
    // --adduct then gives 0 formulas.
    ks::test::writeFile(onlyCarbon, carbon);
    // The hint that ends those bad-value messages which add one. Others end at the reason alone.
    const std::string usageHint = "\n(tindrel --help prints the usage)\n";
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> out;  // lines that must appear
        std::string err;               // start of standard error
    };
    // The DBE column works from the neutral formula as C − H/2 + N/2 + 1. For C6H12O6 that is 6 −
    // 6 + 0 + 1 = 1.0, for C5H6N7O it is 5 − 3 + 3.5 + 1 = 6.5, and for C8H10N4O2 it is 8 − 5 + 2
    // + 1 = 6.0. Likewise CH10N10S gives 2.0, C8H18OS2 gives 0.0 and C13H18O2 gives 5.0. Rows
    // exiting 2 cover a wrong value, which names its option; a wrong shape, which prints the
    // usage; and defaults the chosen table cannot take.
    const Case cases[] = {
        {{"compose", "181.0707"}, 0,
         {"Elemental composition of m/z 181.0707 (charge 1, adduct H, 5 ppm, DBE -0.5 to 20, all ions): 4 formulas",
          "Formula                   m/z    DBE  Error (mDa)  Error (ppm)   Fitness",
          "C6H12O6             181.07066    1.0         0.04         0.20         0"},
         ""},
        {{"compose", "181.0707", "--electrons", "odd"}, 0,
         {"Elemental composition of m/z 181.0707 (charge 1, adduct H, 5 ppm, DBE -0.5 to 20, odd-electron ions): 2 "
          "formulas",
          "C5H6N7O             181.07066    6.5         0.04         0.22         0"},
         ""},
        {{"compose", "203.0526", "--adduct", "Na", "--tolerance", "0.002", "--unit", "Da", "--dbe", "0", "5",
          "--electrons", "even", "--max", "1"},
         0,
         {"Elemental composition of m/z 203.0526 (charge 1, adduct Na, 0.002 Da, DBE 0 to 5, even-electron ions): 1 "
          "formula",
          "C6H12O6             203.05261    1.0        -0.01        -0.04         0"},
         ""},
        {{"compose", "205.1234", "--charge", "-1", "--elements", "C0-20,H0-40,O0-4"}, 0,
         {"C13H18O2            205.12340    5.0        -0.00        -0.02         0"}, ""},
        {{"compose", "195.0877", "--spectrum", text, "1", "1", "0.35"}, 0,
         {"Elemental composition of m/z 195.0877 (charge 1, adduct H, 5 ppm, DBE -0.5 to 20, all ions); fitness "
          "against the spectrum of scan 6 (0.350 min): 3 formulas",
          // The sample's clusters are its compounds' own: caffeine first,
          // the formulas its cluster rules out with fitness digits of their
          // own rather than 0.000 alike.
          "Formula                   m/z    DBE  Error (mDa)  Error (ppm)   Fitness\n"
          "C8H10N4O2           195.08765    6.0         0.05         0.25     0.998\n"
          "CH10N10S            195.08834    2.0        -0.64        -3.27  5.75e-05\n"
          "C8H18OS2            195.08718    0.0         0.52         2.64  8.50e-07"},
         ""},
        {{"match", text, molfiles + "caffeine.mol", molfiles + "nicotine.mol"}, 0,
         {"Molecule match of 2 molfiles against injection 1: MS+ function 1",
          "caffeine.mol\tmatched [M+H]+ m/z 195.0877\tRT 0.350 min\tscan 6\tscore 1.000\tsimilarity 0.999\tpurity "
          "1.000",
          "nicotine.mol\tnot matched"},
         ""},
        {{"match", text, broken}, 0, {"broken.mol\tnot read: line 1: no counts line"}, ""},
        {{"match", text, library}, 0,
         {"Molecule match of 1 molfile (2 molecules) against injection 1: MS+ function 1",
          "library.sdf#1\tnot matched",
          "library.sdf#2\tmatched [M+H]+ m/z 195.0877\tRT 0.350 min\tscan 6\tscore 1.000\tsimilarity 0.999\tpurity "
          "1.000"},
         ""},
        {{"compose", "181", "--table", table}, 1, {}, "tindrel: TKSElementTable::initialize failed: line 5: element H"},
        {{"compose", "195", "--spectrum", text, "2", "1", "0.3"}, 1, {}, "tindrel: TKSInjections::getItem failed"},
        {{"match", text, molfiles + "missing.mol"}, 1, {}, "tindrel: reading "},
        {{"match", text, molfiles + "caffeine.mol", "--injection"}, 2, {}, "tindrel: --injection needs N\n"},
        {{"match", text, molfiles + "caffeine.mol", "--injection", "0"}, 2, {}, "tindrel: bad --injection \"0\""},
        {{"match", text, molfiles + "caffeine.mol", "--injection", "2"}, 1, {}, "tindrel: TKSInjections::getItem failed"},
        // A wrong value names the argument; a command line of the wrong
        // shape gets the usage.
        {{"compose", "x"}, 2, {}, "tindrel: bad MZ \"x\": a finite number\n(tindrel --help prints the usage)\n"},
        {{"compose", "181", "--unit", "furlong"}, 2, {}, "tindrel: bad --unit \"furlong\": ppm or Da\n"},
        {{"compose", "181", "--unit"}, 2, {}, "tindrel: --unit needs ppm or Da\n"},
        {{"compose", "181", "--electrons", "some"}, 2, {}, "tindrel: bad --electrons \"some\": even, odd or all\n"},
        {{"compose", "181", "--elements", "C5"}, 2, {}, "tindrel: bad --elements \"C5\""},
        {{"compose", "181", "--elements", "C0-x"}, 2, {}, "tindrel: bad --elements \"C0-x\""},
        {{"compose", "181", "--charge", "1.5"}, 2, {}, "tindrel: bad --charge \"1.5\": a whole number\n"},
        {{"compose", "181", "--max", "99999999999"}, 2, {}, "tindrel: bad --max \"99999999999\""},
        {{"compose", "181", "--dbe", "1"}, 2, {}, "tindrel: --dbe needs MIN MAX\n"},
        {{"compose", "181", "--dbe", "1", "x"}, 2, {}, "tindrel: bad --dbe MAX \"x\""},
        {{"compose", "181", "--spectrum", text, "0", "1", "0.3"}, 2, {}, "tindrel: bad --spectrum INJECTION \"0\""},
        {{"compose", "181", "--colour", "red"}, 2, {}, "tindrel: unknown option \"--colour\" of compose\n"},
        // Values the calculator cannot search with name their option, as
        // do defaults the element table cannot take.
        {{"compose", "-5"}, 2, {}, "tindrel: bad MZ \"-5\": a positive number" + usageHint},
        {{"compose", "0"}, 2, {}, "tindrel: bad MZ \"0\": a positive number" + usageHint},
        {{"compose", "195", "--adduct", "Qq"}, 2, {},
         "tindrel: bad --adduct \"Qq\": a formula of the element table's elements, such as H, Na or NH4" + usageHint},
        {{"compose", "195", "--adduct", "H)"}, 2, {}, "tindrel: bad --adduct \"H)\""},
        {{"compose", "195", "--elements", "C0-100,Xx0-2"}, 2, {},
         "tindrel: bad --elements \"C0-100,Xx0-2\": no element Xx in the element table" + usageHint},
        {{"compose", "195", "--elements", "C0-10,H0-20,C0-5"}, 2, {},
         "tindrel: bad --elements \"C0-10,H0-20,C0-5\": C given twice\n"},
        {{"compose", "195", "--elements", "C5-2,H0-20"}, 2, {},
         "tindrel: bad --elements \"C5-2,H0-20\": the minimum of C above its maximum\n"},
        {{"compose", "195", "--elements", "C0-100001"}, 2, {},
         "tindrel: bad --elements \"C0-100001\": counts of C from 0 to 100000\n"},
        {{"compose", "195", "--elements", "C-1-5"}, 2, {}, "tindrel: bad --elements \"C-1-5\": SYMBOL MIN-MAX"},
        {{"compose", "195", "--tolerance", "-5"}, 2, {},
         "tindrel: bad --tolerance \"-5\": a number of 0 or more" + usageHint},
        {{"compose", "195", "--charge", "101"}, 2, {},
         "tindrel: bad --charge \"101\": a whole number from -100 to 100\n"},
        {{"compose", "195", "--dbe", "5", "1"}, 2, {}, "tindrel: bad --dbe \"5 1\": MIN above MAX\n"},
        {{"compose", "195", "--dbe", "0", "1e39"}, 2, {},
         "tindrel: bad --dbe MAX \"1e39\": a number of at most 3.4e38 in size\n"},
        {{"compose", "195", "--table", chno}, 2, {},
         "tindrel: the default --elements \"C0-100,H0-200,N0-10,O0-10,S0-5\": no element S in the element table" +
             usageHint},
        {{"compose", "195", "--table", onlyCarbon, "--elements", "C0-20"}, 2, {},
         "tindrel: the default --adduct \"H\": a formula of the element table's elements, such as H, Na or NH4\n"},
        {{"compose", "195.0877", "--table", chno, "--elements", "C0-20,H0-40,N0-8,O0-4"}, 0,
         {"C8H10N4O2           195.08765    6.0         0.05         0.25         0"}, ""},
        {{"compose", "195", "--table", onlyCarbon, "--elements", "C0-20", "--adduct", ""}, 0,
         {"Elemental composition of m/z 195.0000 (charge 1, adduct none, 5 ppm, DBE -0.5 to 20, all ions): 0 formulas"},
         ""},
        // Values it takes that still pass the search's bounds.
        {{"compose", "3000", "--elements", "C0-100000,H0-100000,N0-100000,O0-100000,S0-100000", "--tolerance", "1",
          "--unit", "Da"},
         1, {},
         "tindrel: TKSCompositionCalculator::compute failed: the search would pass its bounds (50,000,000 formulas "
         "visited or 200,000 found): narrow --elements or --tolerance\n"},
        {{"compose", "181", "--colour\x1b[2J"}, 2, {}, "tindrel: unknown option \"--colour\\x1B[2J\" of compose\n"},
        {{"compose"}, 2, {}, "usage:"},
        {{"match", text}, 2, {}, "usage:"},
        {{"match", text, molfiles + "caffeine.mol", "--frobnicate"}, 2, {}, "tindrel: unknown option \"--frobnicate\" of match\n"},
    };
    // Same checks as the Commands test, except that standard error is not required to be empty on
    // success.
    for (const Case& c : cases) {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ks::test::RunResult r = ks::test::run(argv);
        // The label is made of the arguments with their folders removed. When an argument has no
        // '/', rfind gives npos, npos + 1 wraps to 0 and the whole argument is kept.
        std::string name;
        for (const std::string& a : c.args)
            name += a.substr(a.rfind('/') + 1) + " ";
        EXPECT_EQ(r.exitCode, c.exit) << name << "\n" << r.err;
        for (const std::string& line : c.out)
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << name << ": " << line << "\n" << r.out;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << name << ": " << r.err;
    }
}

// Every path the program reads: a device feeding bytes without end, a
// FIFO without a writer, a folder and a missing path end at once with a
// message naming the path (a guard kills a run that hangs: it fails the
// case instead of the whole test).
TEST_F(TindrelTool, ReadsOnlyRegularFiles)
{
    const std::string text = bundledTextDataset();
    const std::string caffeine = std::string(KS_SOURCE_DIR) + "/../data/molfiles/caffeine.mol";
    const std::string fifo = ks::test::tempDir() + "/fifo";
    // A FIFO that nothing writes to: opening it for reading would block, so a reader has to refuse
    // it before opening.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = ks::test::tempDir() + "/folder";
    // An empty folder. As a dataset it reaches the providers, and none takes it; as a molfile or
    // table it is refused as a folder.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Never created, so every reader meets a missing path.
    const std::string missing = ks::test::tempDir() + "/missing";
    // One path tried three ways: as a molfile, as an element table and as a dataset. Each field
    // holds the reason expected for that use.
    struct Input {
        const char* name;
        std::string path;
        std::string molfile;  // why a molfile is not read
        std::string table;    // why an element table is not read
        std::string dataset;  // why a dataset is not opened
    };
    const Input inputs[] = {
        {"device", "/dev/zero", "not a regular file", "cannot open /dev/zero: not a regular file",
         "opening /dev/zero failed: not a file or folder"},
        {"FIFO", fifo, "not a regular file", "cannot open " + fifo + ": not a regular file",
         "opening " + fifo + " failed: not a file or folder"},
        {"folder", folder, "a folder, not a file", "cannot open " + folder + ": a folder, not a file",
         "TKSDataServer::isValidDataset failed: no provider takes " + folder + " for a dataset"},
        {"missing", missing, "no such file", "cannot open " + missing,
         "opening " + missing + " failed: no such file or folder"},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // Each input is given as a molfile, alone and after a good one, and as an element table.
        // It is also given as the dataset of "tree", of "match" and of "compose --spectrum".
        const struct {
            std::vector<std::string> args;
            std::string err;
        } runs[] = {
            {{"match", text, input.path}, "tindrel: reading " + input.path + " failed: " + input.molfile + "\n"},
            {{"match", text, caffeine, input.path}, "tindrel: reading " + input.path + " failed: " + input.molfile + "\n"},
            {{"compose", "195.0877", "--table", input.path},
             "tindrel: TKSElementTable::initialize failed: " + input.table + "\n"},
            {{"tree", input.path}, "tindrel: " + input.dataset + "\n"},
            {{"match", input.path, caffeine}, "tindrel: " + input.dataset + "\n"},
            {{"compose", "195.0877", "--spectrum", input.path, "1", "1", "0.35"}, "tindrel: " + input.dataset + "\n"},
        };
        for (const auto& r : runs) {
            // timeout sends KILL after 20 s. A run killed that way does not exit 1, so a reader
            // that hangs fails its own case instead of stopping the test.
            std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "20", kTool};
            argv.insert(argv.end(), r.args.begin(), r.args.end());
            const ks::test::RunResult result = ks::test::run(argv);
            // Every use of every input must exit 1, with exactly the expected standard error and
            // nothing on standard output.
            EXPECT_EQ(result.exitCode, 1) << r.args[0] << " " << r.args.back() << "\n" << result.err;
            EXPECT_EQ(result.err, r.err) << r.args[0];
            EXPECT_EQ(result.out, "");
        }
    }

    // A regular file beyond what a molfile can hold is not read whole.
    const std::string large = ks::test::tempDir() + "/large.mol";
    // The file is made empty, then extended. truncate adds no written data, so it reaches the size
    // without writing 16 MiB.
    ks::test::writeFile(large, "");
    // (16 << 20) + 1 = 16,777,217 bytes, one byte past the 16 MiB that the expected message names.
    ASSERT_EQ(truncate(large.c_str(), (16 << 20) + 1), 0);
    const ks::test::RunResult r = ks::test::run({kTool, "match", text, large});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tindrel: reading " + large + " failed: larger than 16 MiB\n");
}

// A path relative to the current folder reaches the data server made
// absolute: the XMASS provider looks for an experiment's dataset in the
// folders above its path, which a bare name has none of ("2" from inside
// the dataset folder, "." from inside the experiment, the real
// experiment's bare name were refused). An experiment whose name does not
// begin with 1 to 5 opens its whole dataset, and an experiment beside it
// that cannot be read fails the open: the message names the file.
TEST_F(TindrelTool, RelativePathsAndTheFileThatFailsADataset)
{
    namespace fs = std::filesystem;
    // Registers one more provider module, beyond those the fixture registers. Every case here
    // expects that provider by name in the "Dataset" line.
    ASSERT_EQ(ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", std::string(KS_LIB_DIR) + "/KSBrukerProvider.so"})
                  .exitCode,
              0);
    const std::string dir = ks::test::tempDir();
    // The script writes a sample folder, "xmass_sample", with its experiments under the case's
    // folder.
    ASSERT_EQ(ks::test::run({"/usr/bin/python3", KS_XMASS_SAMPLE, dir}).exitCode, 0);
    const std::string sample = dir + "/xmass_sample";
    // env -C starts the program in the given folder, so the relative path is resolved from there
    // and not from the test's own working folder.
    auto treeIn = [](const std::string& folder, const std::string& path) {
        return ks::test::run({"/usr/bin/env", "-C", folder, kTool, "tree", path});
    };
    struct Relative {
        std::string folder, path, function;
    };
    // A bare experiment name from the sample folder, "." from inside experiment 2, and a bare file
    // name. Each must open and list its first function.
    std::vector<Relative> cases = {
        {sample, "2", "  Function 1: 2:  Bradykinin MS/MS    type MSn"},
        {sample + "/2", ".", "  Function 1: 2:  Bradykinin MS/MS    type MSn"},
        {sample, "4.ser", "  Function 1: 4.ser:  LC run, 12 scans    type MS"},
    };
    // The real-data folder is used only on machines that have it; elsewhere just the generated
    // cases run.
    if (ks::test::haveRealData())
        cases.push_back({ks::test::realData("xmass"), "openms-XMassFile_test",
                         "  Function 1: openms-XMassFile_test:  2009-10-21 12:51:09  type MS"});
    for (const Relative& c : cases) {
        SCOPED_TRACE(c.folder + ": " + c.path);
        const ks::test::RunResult r = treeIn(c.folder, c.path);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The "Dataset" line repeats the path as given, here a relative one, while the open itself
        // has to succeed.
        EXPECT_NE(r.out.find("Dataset " + c.path + " (provider Bruker XMass)\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n" + c.function), std::string::npos) << r.out;
    }

    // The new name does not begin with 1 to 5. Opening it takes the whole dataset, so the sibling
    // experiment 1 is read too.
    fs::rename(sample + "/2", sample + "/bradykinin");
    // Cut to 100 bytes; the message then names that file, its size and the one scan of 32768
    // points its parameters call for.
    fs::resize_file(sample + "/1/pdata/1/1r", 100);
    const ks::test::RunResult r = ks::test::run({kTool, "tree", sample + "/bradykinin"});
    EXPECT_EQ(r.exitCode, 1);
    // The provider's reason follows its name and the dataset path on the same line, so the file
    // that broke the open is named in full.
    EXPECT_EQ(r.err, "tindrel: TKSDataServer::openDataset failed: the Bruker XMass provider cannot open " + sample +
                         "/bradykinin: " + sample + "/1/pdata/1/1r: 100 bytes, not the 1 scan of 32768 points its "
                         "parameters give\n");
}

// A file that cannot be read while the providers look at it to tell its
// format is named with the system's reason, once or always failing. Before,
// the text file gave "no provider takes ... for a dataset".
TEST_F(TindrelTool, AFileThatCannotBeReadWhileProbedIsNamed)
{
    ASSERT_EQ(ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", std::string(KS_LIB_DIR) + "/KSBrukerProvider.so"})
                  .exitCode,
              0);
    const std::string dir = ks::test::tempDir();
    // A copy under a known name, so the injected failure can single out "run.txt".
    const std::string text = dir + "/run.txt";
    ks::test::writeFile(text, ks::test::readFile(bundledTextDataset()));
    ASSERT_EQ(ks::test::run({"/usr/bin/python3", KS_XMASS_SAMPLE, dir}).exitCode, 0);
    // Experiment 1 of the generated sample. Opening its SPTYPE file is the call made to fail.
    const std::string experiment = dir + "/xmass_sample/1";
    // Each FailCall names the system call to fail ("read" or "open"), the error (EIO) and a file
    // name. Its later field is set by the loop below.
    const struct {
        std::string path, file;
        ks::test::FailCall fail;
    } cases[] = {
        {text, text, {"read", 1, EIO, false, "run.txt"}},
        {experiment, experiment + "/SPTYPE", {"open", 1, EIO, false, "SPTYPE"}},
    };
    for (const auto& c : cases) {
        // Every case runs once with later false and once with it true.
        for (const bool later : {false, true}) {
            ks::test::FailCall fail = c.fail;
            fail.later = later;
            SCOPED_TRACE(c.path + ", " + ks::test::describe(fail));
            const ks::test::FailedRun r = ks::test::runFailing(fail, {kTool, "tree", c.path});
            // At least one injection must have happened, so the message is known to come from the
            // injected error.
            EXPECT_GE(r.injected, 1u);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "tindrel: opening " + c.path + " failed: cannot be read: " + c.file +
                                 ": Input/output error\n");
        }
        // Without injection the same path opens with status 0, so the failure above came only from
        // the injected error.
        EXPECT_EQ(ks::test::run({kTool, "tree", c.path}).exitCode, 0);
    }
}

// A path the user may not read is said to be so before any provider is
// asked, as is a file of a folder no provider took.
TEST_F(TindrelTool, WhatTheUserMayNotReadIsSaidSo)
{
    namespace fs = std::filesystem;
    const std::string dir = ks::test::tempDir();
    const std::string text = dir + "/run.txt";
    fs::copy_file(bundledTextDataset(), text);
    const std::string folder = dir + "/folder";
    fs::create_directory(folder);
    // The folder stays readable while its only file does not, so the message has to name the file
    // inside the folder.
    fs::copy_file(bundledTextDataset(), folder + "/run.txt");
    std::vector<std::string> prefix;
    std::string whyNot;
    // Mode 0 only keeps out a user other than the owner, so without a second user the test is
    // skipped.
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    ASSERT_EQ(chmod(text.c_str(), 0), 0);
    ASSERT_EQ(chmod((folder + "/run.txt").c_str(), 0), 0);
    // A single file gives the system's reason alone. For a folder, the unreadable file inside it
    // is named before the reason.
    const struct {
        std::string path, err;
    } cases[] = {
        {text, "tindrel: opening " + text + " failed: Permission denied\n"},
        {folder, "tindrel: opening " + folder + " failed: " + folder + "/run.txt: Permission denied\n"},
    };
    for (const auto& c : cases) {
        // Runs "tree" through the prefix as the other user, for whom the mode-0 files cannot be
        // read.
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {kTool, "tree", c.path});
        const ks::test::RunResult r = ks::test::run(argv);
        EXPECT_EQ(r.exitCode, 1) << c.path;
        EXPECT_EQ(r.err, c.err);
    }
}

// A part of a dataset that the user may not read is named by the provider
// that took the dataset, with its path. Before, the MassLynx stand-in's
// reason went to standard error on its own line and tindrel said only that
// the provider cannot open the dataset; a ChemStation run without its
// MSD2.MS opened with one function.
TEST_F(TindrelTool, APartOfADatasetTheUserMayNotReadIsNamed)
{
    // Registers the three modules the two sample datasets need. Each must register with status 0
    // before the samples are made.
    for (const char* module : {"KSAgilentProvider.so", "KSMLProvider_4_1.so", "MassLynxRaw.so"})
        ASSERT_EQ(ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", std::string(KS_LIB_DIR) + "/" + module})
                      .exitCode,
                  0)
            << module;
    const std::string dir = ks::test::tempDir();
    const std::string run = dir + "/run.D";
    const std::string raw = dir + "/run.raw";
    // Generates a run folder and a raw folder, each holding the part that is made unreadable
    // below.
    ASSERT_EQ(ks::test::run({"/usr/bin/python3", KS_CHEMSTATION_SAMPLE, run}).exitCode, 0);
    ASSERT_EQ(ks::test::run({"/usr/bin/python3", KS_MASSLYNX_SAMPLE, raw}).exitCode, 0);
    std::vector<std::string> prefix;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    // Each row holds the dataset, the part inside it made unreadable and the provider name
    // expected in the message.
    const struct {
        std::string dataset, part, provider;
    } cases[] = {
        {run, run + "/MSD2.MS", "Agilent ChemStation"},
        {raw, raw + "/_manifest.txt", "Waters MassLynx"},
    };
    for (const auto& c : cases) {
        // Only the part is closed; the dataset folder stays readable, so a provider still takes
        // the dataset and fails while opening it.
        ASSERT_EQ(chmod(c.part.c_str(), 0), 0);
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {kTool, "tree", c.dataset});
        const ks::test::RunResult r = ks::test::run(argv);
        EXPECT_EQ(r.exitCode, 1) << c.part;
        // One line: openDataset failed, then the provider, the dataset, the part's path and the
        // system's reason.
        EXPECT_EQ(r.err, "tindrel: TKSDataServer::openDataset failed: the " + c.provider + " provider cannot open " +
                             c.dataset + ": " + c.part + ": Permission denied\n");
    }
}

// compose against measured clusters: each ion of data/ranking.tsv (its
// cluster 1.5 ppm high, intensities 3 to 5 % off) as the compound of a
// generated run, scored against the spectrum at its apex.
TEST_F(TindrelTool, ComposeRanksTheTrueFormulaOfMeasuredClusters)
{
    struct Ion {
        std::string name, formula, adduct, charge, elements, peaks, mz;
    };
    std::vector<Ion> ions;
    // Only rows starting with "ion" or "=" and holding six tab-separated fields are used; every
    // other row is ignored.
    std::istringstream in(ks::test::readFile(std::string(KS_SOURCE_DIR) + "/data/ranking.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        // An "ion" row starts a new ion, with its name, formula, adduct, charge and element
        // ranges. Its peaks and m/z start empty.
        if (f.size() == 6 && f[0] == "ion") {
            ions.push_back(Ion{f[1], f[2], f[3], f[4], f[5], "", ""});
        } else if (f.size() == 6 && f[0] == "=") {
            Ion& ion = ions.back();
            ion.peaks += (ion.peaks.empty() ? "" : ",") + f[4] + ":" + f[5];
            if (ion.mz.empty())
                ion.mz = f[4];
        }
    }
    // All 14 ions of the file have to be read, or the counts checked at the end mean nothing.
    ASSERT_EQ(ions.size(), 14u);
    int protonated = 0, first = 0;
    for (const Ion& ion : ions) {
        SCOPED_TRACE(ion.name);
        const double mz = std::stod(ion.mz);
        // 21 scans, 0.01 min apart from 0, so the apex at 0.1 min is scan 11, the middle one. The
        // mass window runs from 5 below to 10 above the m/z; for 195.0877 that is low=190.087700
        // and high=205.087700, as std::to_string prints six decimals.
        const std::string run =
            writeRun(ion.name + ".run", "kestrom-run 1\ninjection\nfunction scans=21 start=0 step=0.01 low=" +
                                            std::to_string(mz - 5) + " high=" + std::to_string(mz + 10) +
                                            "\ncompound function=1 apex=0.1 width=0.02 height=1000 peaks=" +
                                            ion.peaks + "\n");
        // Fitness is scored against the spectrum of injection 1, function 1 at 0.1 min, the
        // compound's apex.
        const ks::test::RunResult r = ks::test::run({kTool, "compose", ion.mz, "--charge", ion.charge, "--adduct",
                                                     ion.adduct, "--elements", ion.elements, "--spectrum", run, "1",
                                                     "1", "0.1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream out(r.out);
        std::vector<std::string> formulas;
        // Formula rows are the non-empty ones with a space that are neither the "Elemental" title
        // nor the "Formula" header. The first word of each is the formula.
        for (std::string row; std::getline(out, row);)
            if (!row.empty() && row.find(' ') != std::string::npos && row.rfind("Elemental", 0) != 0 &&
                row.rfind("Formula", 0) != 0)
                formulas.push_back(row.substr(0, row.find(' ')));
        const auto at = std::find(formulas.begin(), formulas.end(), ion.formula);
        ASSERT_NE(at, formulas.end()) << r.out;
        // The rank counts from 1 in output order, so the first row listed is rank 1.
        const long rank = at - formulas.begin() + 1;
        // As in the analysis test: reserpine and Leu-enkephalin have
        // formulas whose ratios lie within the noise of theirs, closer in
        // mass.
        EXPECT_LE(rank, ion.name == "reserpine" ? 2 : ion.name == "leu-enkephalin" ? 3 : 1) << r.out;
        if (ion.charge == "1") {
            ++protonated;
            first += rank == 1;
        }
    }
    // 12 of the 14 ions are singly charged, and at least 10 of those must have their true formula
    // first.
    EXPECT_EQ(protonated, 12);
    EXPECT_GE(first, 10);
}

// Under address-space limits from the least tindrel starts under upwards
// (ulimit -v, as on shared compute machines), every run prints what an
// unlimited run prints, or fails with status 1 naming the memory: never by
// a signal, never as a missing module or a dataset no provider takes.
// Before, compose ended in std::bad_alloc's abort (status 134, nothing on
// standard output) over a band of limits, and peaks (match too, which
// opens its dataset alike) said that "a module file, or a library it
// needs, is missing" where a provider's module had no room to be mapped.
TEST_F(TindrelTool, UnderALowAddressSpaceLimitAShortageIsSaid)
{
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer build reserves shadow memory before main, so no address-space limit could be low
    // enough to test while still letting it start.
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory at start: a sanitizer build cannot start "
                    "under ulimit -v at all; this runs in the plain build";
#endif
    const std::string text = bundledTextDataset();
    // A wide compose search, and peaks, which opens its dataset through the providers and so loads
    // their modules.
    const std::vector<std::vector<std::string>> commands = {
        {"compose", "500.25", "--elements", "C0-100,H0-200,N0-20,O0-20,S0-5,P0-5,Cl0-3,Br0-3", "--max", "100000",
         "--tolerance", "50"},
        {"peaks", text, "1", "1"},
    };
    // Taken by value, so putting the tool path in front leaves the command list unchanged.
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0]);
        args.insert(args.begin(), kTool);
        unsigned failed = 0;
        // The callback gets the limit in KiB and the result of a run the sweep hands it; each such
        // run is counted as short of memory. The sweep returns the limit it starts from.
        const unsigned from = ks::test::sweepAddressSpace(args, [&](unsigned kib, const ks::test::RunResult& r) {
            SCOPED_TRACE("ulimit -v " + std::to_string(kib));
            ++failed;
            // An ASSERT inside the lambda returns only from the lambda: the rest of that run's
            // checks are skipped, and the sweep goes on.
            ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
            // Any of the three wordings counts as saying that memory ran out: the program's own,
            // the C library's and the COM code's.
            const bool said = r.err.find("not enough memory") != std::string::npos ||
                              r.err.find("Cannot allocate memory") != std::string::npos ||
                              r.err.find("E_OUTOFMEMORY") != std::string::npos;
            EXPECT_TRUE(said) << r.err;
            // A limit must not be reported as a missing module or as a dataset no provider takes.
            EXPECT_EQ(r.err.find("is missing"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("no provider takes"), std::string::npos) << r.err;
        });
        // Prints, for each command, the limit the sweep started from and how many runs were short
        // of memory.
        std::printf("%s: starts from %u KiB, %u runs short of memory\n", args[1].c_str(), from, failed);
    }
}

}  // namespace
}  // namespace tindreltest
