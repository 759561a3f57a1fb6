// Names and stored texts as every program prints them: control characters
// and bytes that are not UTF-8 as \xNN (ks::printableText), on standard
// output and standard error alike. Each case hands a program a name, or a
// dataset whose stored text holds an escape sequence and a line break, and
// checks that what it printed stays on its lines: the text escaped, no
// control byte but the line ends (and the tabs the program writes itself),
// nothing that is not UTF-8.
#include "ksfiles.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS_BIN_DIR;
const std::string kLib = KS_LIB_DIR;
const std::string kProject = std::string(KS_SOURCE_DIR) + "/../..";
const std::string kText = kProject + "/dataservices/providers/text/samples/text_dataset.txt";

// A name with an escape sequence, a line break and a Latin-1 byte, and how
// it is shown.
const std::string kName = "x\x1B[7m\ny\xE9z";
const std::string kShownName = "x\\x1B[7m\\x0Ay\\xE9z";
// The same with the letter in UTF-8 (Qt names files by UTF-8 text only).
const std::string kUtf8Name = "x\x1B[7m\ny\xC3\xA9z";
const std::string kShownUtf8Name = "x\\x1B[7m\\x0Ay\xC3\xA9z";

// A ChemStation sample name that retitles the terminal, recolours it and
// forges a line of `tree`; a Latin-1 letter at its end (text in the file
// is Latin-1: shown as é).
const std::string kSampleName = "\x1B]0;owned\x07\x1B[31m\nInjection 9: forged \xE9";
const std::string kShownSampleName = "\\x1B]0;owned\\x07\\x1B[31m\\x0AInjection 9: forged \xC3\xA9";

// No byte of `text` drives the terminal or breaks a line but the line
// ends and tabs, and it is UTF-8 throughout.
::testing::AssertionResult StaysOnItsLines(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return ::testing::AssertionFailure() << "control byte " << int(c) << " at " << i << " of "
                                                 << ks::printableText(text);
    }
    if (!ks::isValidUtf8(text))
        return ::testing::AssertionFailure() << "not UTF-8: " << ks::printableText(text);
    return ::testing::AssertionSuccess();
}

std::vector<std::string> environment()
{
    return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + ks::test::tempDir() + "/runtime",
            "LSAN_OPTIONS=print_suppressions=0:suppressions=" + kProject + "/outside/lumatra/tests/lsan.supp"};
}

struct Case {
    const char* what;
    std::vector<std::string> argv;  // the program from the build's bin folder, then its arguments
    std::string shown;              // a line printed holds this
    int exitCode;
    std::vector<std::string> env = {};
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = c.argv;
        argv[0] = kBin + "/" + argv[0];
        std::vector<std::string> env = environment();
        env.insert(env.end(), c.env.begin(), c.env.end());
        const ks::test::RunResult r = ks::test::run(argv, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << ks::printableText(r.err);
        const std::string printed = r.out + r.err;
        EXPECT_TRUE(StaysOnItsLines(printed));
        EXPECT_NE(printed.find(c.shown), std::string::npos)
            << ks::printableText(c.shown) << " not in:\n"
            << printed;
    }
}

class PrintedNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ks::test::registerComponents(
            {"KSProviderServer", "KSTextProvider", "KSAgilentProvider", "KSBrukerProvider", "Ombrel2"}));
        ASSERT_EQ(::mkdir((ks::test::tempDir() + "/runtime").c_str(), 0700), 0);
    }
};

// A ChemStation run whose MSD1.MS header holds `sampleName` (the bundled
// sample's maker, then the header patched: the text at 25 runs to its
// first zero byte, its length at 24).
std::string ChemStationRun(const std::string& folder, const std::string& sampleName)
{
    const ks::test::RunResult made = ks::test::run(
        {"/usr/bin/python3", kProject + "/dataservices/providers/agilent/samples/make_sample.py", folder});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    std::string msd = ks::test::readFile(folder + "/MSD1.MS");
    EXPECT_GT(msd.size(), 512u);
    EXPECT_LT(sampleName.size(), 200u);
    std::fill(msd.begin() + 24, msd.begin() + 25 + 200, '\0');
    msd[24] = static_cast<char>(sampleName.size());
    msd.replace(25, sampleName.size(), sampleName);
    ks::test::writeFile(folder + "/MSD1.MS", msd);
    return folder;
}

// The bundled XMASS sample with its experiment 2 renamed `name` (a
// function is named by its experiment's folder).
std::string XmassDataset(const std::string& folder, const std::string& name)
{
    const ks::test::RunResult made = ks::test::run(
        {"/usr/bin/python3", kProject + "/dataservices/providers/bruker/samples/make_sample.py", folder});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    const std::string dataset = folder + "/xmass_sample";
    fs::rename(dataset + "/2", dataset + "/" + name);
    return dataset;
}

// A sample name stored in a ChemStation header, shown by `tree` (the
// function's name), and an XMASS experiment's folder name in a function's
// name: before, both went out raw, retitling and recolouring the terminal
// and forging the line "Injection 9: forged".
TEST_F(PrintedNames, StoredTextsOfADatasetInTree)
{
    const std::string run = ChemStationRun(ks::test::tempDir() + "/run.D", kSampleName);
    const std::string xmass = XmassDataset(ks::test::tempDir(), kName);
    const std::string function = "  Function 1: Function 1 (" + kShownSampleName + ")  type ";
    const std::string experiment = ": " + kShownName + ":  Bradykinin MS/MS    type MSn";
    RunCases({
        {"ksdata tree, a ChemStation sample name", {"ksdata", "tree", run}, "\n" + function, 0},
        {"tindrel tree, a ChemStation sample name", {"tindrel", "tree", run}, "\n" + function, 0},
        {"ksdata tree, an XMASS experiment's name", {"ksdata", "tree", xmass}, experiment, 0},
        {"tindrel tree, an XMASS experiment's name", {"tindrel", "tree", xmass}, experiment, 0},
    });
}

// Names given to every program that prints one: a line break split the
// "Dataset", "File" and "MS run" lines, the registry folder and the
// loader's reason, and a Latin-1 byte went out as it was.
TEST_F(PrintedNames, NamesWithALineBreakAndALatin1Byte)
{
    const std::string t = ks::test::tempDir() + "/";
    const std::string folder = t + kName;
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string dataset = folder + "/run.txt";
    fs::copy_file(kText, dataset);
    const std::string shownFolder = t + kShownName;
    const std::string molfile = t + kName + ".mol";
    fs::copy_file(kProject + "/outside/tindrel/data/molfiles/caffeine.mol", molfile);
    const std::string raw = t + kName + ".raw";
    ASSERT_EQ(ks::test::run({kBin + "/tavrion-rawfile", "make-sample", raw}).exitCode, 0);
    const std::string velmarInput = t + "methane.dat";
    ks::test::writeFile(velmarInput, "40000\n" +
                                         ks::test::readFile(kProject + "/nmr/predict/tests/fixtures/methane.mol") +
                                         "1111\n");
    const std::string script = t + "print.js";
    ks::test::writeFile(script, "print('x\\x1b[7m\\ny\\u00e9z');\n");
    RunCases({
        {"ksdata tree", {"ksdata", "tree", dataset}, "Dataset " + shownFolder + "/run.txt (", 0},
        {"ksdata, a path that is not there", {"ksdata", "tree", folder + "/none.txt"},
         "ksdata: " + shownFolder + "/none.txt: no such file or folder\n", 1},
        {"tindrel tree", {"tindrel", "tree", dataset}, "Dataset " + shownFolder + "/run.txt (provider ", 0},
        {"tindrel match", {"tindrel", "match", kText, molfile}, "\n" + kShownName + ".mol\t", 0},
        {"tavrion-rawfile dump", {"tavrion-rawfile", "dump", raw}, "File: " + t + kShownName + ".raw\n", 0},
        {"virtualraw", {"virtualraw", t + kName + "-ms.raw", t + kName + "-uv.raw"},
         "MS run: 6 scans in " + t + kShownName + "-ms.raw\nUV run: 40 scans of 2 channels in " + t + kShownName +
             "-uv.raw\n",
         0},
        {"virtualraw, a folder that is not there", {"virtualraw", folder + "/none/ms.raw", t + "uv.raw"},
         "virtualraw: cannot make " + shownFolder + "/none/ms.raw: no folder " + shownFolder + "/none (", 1},
        {"ksreg folder", {"ksreg", "folder"}, shownFolder + "/registry\n", 0,
         {"KESTROM_REGISTRY=" + folder + "/registry"}},
        {"ksregsvr, a module that is not there", {"ksregsvr", folder + ".so"},
         "ksregsvr: cannot load " + shownFolder + ".so: " + shownFolder + ".so: cannot open shared object file", 1},
        {"VELMAR, a listing in a folder that is not there",
         {"VELMAR", kBin + "/velmar.par", velmarInput, folder + "/none/m.lis", t + "m.shift", t + "m.cpl",
          t + "m.piex", t + "m.solv"},
         "(file '" + shownFolder + "/none/m.lis') failed", 2},
        {"lumatra, a file that is not there", {"lumatra", "--import", t + kUtf8Name + ".txt", "--quit"},
         "lumatra: " + t + kShownUtf8Name + ".txt: ", 1},
        {"lumatra, a name that is no UTF-8", {"lumatra", "--import", t + kName + ".txt", "--quit"},
         "lumatra: \"" + t + kShownName + ".txt\" is not valid UTF-8", 2},
        {"lumatra, a script's print", {"lumatra", "--script", script, "--quit"}, kShownUtf8Name + "\n", 0},
    });
}

}  // namespace
