// Every program of the build, each of its commands that prints, with
// standard output on a full device; commands that print more than a
// buffer on a file past its size limit; one command of each program on a
// pipe closed by its reader. Output that could not be written ends the run
// with status 1 (VELMAR: 2, its status for an output error) and one line
// on standard error saying why; a closed pipe ends it by SIGPIPE without
// a word.
#include "kstest.h"
#include "stdouttest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kBin = KS_BIN_DIR;
const std::string kLib = KS_LIB_DIR;
const std::string kProject = std::string(KS_SOURCE_DIR) + "/../..";
const std::string kText = kProject + "/dataservices/providers/text/samples/text_dataset.txt";

enum class Out {
    FullDevice,     // /dev/full
    LimitedFile,    // a file that ends at 1,024 bytes (SIGXFSZ ignored)
    ClosedPipe,     // a pipe without a reader, SIGPIPE at its default action
};

using stdouttest::Ended;

// Runs `argv` with standard output on `out` (`file` for a limited file),
// standard error into a file, `env` added to the environment.
Ended runWithOutput(const std::vector<std::string>& argv, const std::vector<std::string>& env, Out out,
                    const std::string& file)
{
    std::vector<char*> args;
    std::vector<std::string> store = argv;
    for (std::string& a : store)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        stdouttest::redirectInAndErr();
        if (out == Out::ClosedPipe) {
            stdouttest::stdoutOnAClosedPipe(SIG_DFL);
        } else {
            stdouttest::stdoutOn(out == Out::FullDevice ? "/dev/full" : file.c_str());
            if (out == Out::LimitedFile)
                stdouttest::limitFiles(1024);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return stdouttest::waitFor(pid);
}

struct Command {
    const char* name;
    std::vector<std::string> argv;  // the program from the build's bin folder, then its arguments
    int failedStatus = 1;
};

class ProgramOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSAgilentProvider", "KSTextProvider", "Ombrel2"}));
        sample = ks::test::tempDir() + "/sample.raw";
        ASSERT_EQ(ks::test::run({kBin + "/tavrion-rawfile", "make-sample", sample}).exitCode, 0);
        velmarInput = ks::test::tempDir() + "/methane.dat";
        ks::test::writeFile(velmarInput, "40000\n" +
                                             ks::test::readFile(kProject + "/nmr/predict/tests/fixtures/methane.mol") +
                                             "1111\n");
        script = ks::test::tempDir() + "/print.js";
        ks::test::writeFile(script, "print('peak', 195.0877);\n");
        runtime = ks::test::tempDir() + "/runtime";
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    }

    std::vector<Command> commands() const
    {
        const std::string t = ks::test::tempDir() + "/";
        const std::string caffeine = kProject + "/outside/tindrel/data/molfiles/caffeine.mol";
        return {
            {"ksdata providers", {"ksdata", "providers"}},
            {"ksdata tree", {"ksdata", "tree", kText}},
            {"ksdata spectrum", {"ksdata", "spectrum", kText, "1", "1"}},
            {"ksdata --help", {"ksdata", "--help"}},
            {"tindrel providers", {"tindrel", "providers"}},
            {"tindrel tree", {"tindrel", "tree", kText}},
            {"tindrel chromatogram", {"tindrel", "chromatogram", kText, "1", "1"}},
            {"tindrel peaks", {"tindrel", "peaks", kText, "1", "1"}},
            {"tindrel select", {"tindrel", "select", kText, "1", "1", "0.30", "0.40"}},
            {"tindrel compose", {"tindrel", "compose", "195.0877"}},
            {"tindrel match", {"tindrel", "match", kText, caffeine}},
            {"tindrel --help", {"tindrel", "--help"}},
            {"tavrion-rawfile dump", {"tavrion-rawfile", "dump", sample}},
            {"tavrion-rawfile --help", {"tavrion-rawfile", "--help"}},
            {"virtualraw", {"virtualraw", t + "ms.raw", t + "uv.raw"}},
            {"virtualraw --help", {"virtualraw", "--help"}},
            {"ksreg dump", {"ksreg", "dump"}},
            {"ksreg query", {"ksreg", "query", "HKCR\\KSDataServices.KSProviderServer\\CLSID"}},
            {"ksreg folder", {"ksreg", "folder"}},
            {"ksreg --help", {"ksreg", "--help"}},
            {"ksregsvr", {"ksregsvr", kLib + "/KSTextProvider.so"}},
            {"ksregsvr --help", {"ksregsvr", "--help"}},
            {"VELMAR",
             {"VELMAR", kBin + "/velmar.par", velmarInput, t + "m.lis", t + "m.shift", t + "m.cpl", t + "m.piex",
              t + "m.solv"},
             2},
            {"lumatra --script", {"lumatra", "--script", script, "--quit"}},
            {"lumatra --help", {"lumatra", "--help"}},
        };
    }

    std::vector<std::string> environment() const
    {
        return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime,
                "LSAN_OPTIONS=print_suppressions=0:suppressions=" + kProject + "/outside/lumatra/tests/lsan.supp"};
    }

    std::string sample, velmarInput, script, runtime;
};

std::vector<std::string> pathed(const std::vector<std::string>& argv)
{
    std::vector<std::string> out = argv;
    out[0] = kBin + "/" + out[0];
    return out;
}

// Each command prints (its output reaches a pipe, status 0), and fails
// with the reason once that output cannot be written.
TEST_F(ProgramOutput, EveryCommandOnAFullDevice)
{
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        const ks::test::RunResult fine = ks::test::run(pathed(c.argv), environment());
        EXPECT_EQ(fine.exitCode, 0) << fine.err;
        EXPECT_NE(fine.out, "");
        EXPECT_EQ(fine.err, "");

        const Ended full = runWithOutput(pathed(c.argv), environment(), Out::FullDevice, "");
        EXPECT_EQ(full.signal, 0);
        EXPECT_EQ(full.status, c.failedStatus);
        EXPECT_EQ(full.err, c.argv[0] + ": standard output: No space left on device\n");
    }
}

// More than a buffer into a file that takes 1,024 bytes: the file holds
// them and the run fails at the first byte it did not take, where it went
// on with status 0 and a spectrum cut at 1,024 of 17,298 bytes.
TEST_F(ProgramOutput, MoreThanABufferPastAFileSizeLimit)
{
    std::vector<std::vector<std::string>> commands = {
        {"ksreg", "dump"},
        {"tindrel", "compose", "300", "--tolerance", "0.2", "--unit", "Da"},
    };
    if (ks::test::haveRealData())
        commands.push_back({"ksdata", "spectrum", ks::test::realData("chemstation-ms/rainbow-orange.D"), "1", "1"});
    const std::string file = ks::test::tempDir() + "/out.txt";
    for (const std::vector<std::string>& argv : commands) {
        SCOPED_TRACE(argv[0] + " " + argv[1]);
        const ks::test::RunResult fine = ks::test::run(pathed(argv), environment());
        ASSERT_EQ(fine.exitCode, 0) << fine.err;
        ASSERT_GT(fine.out.size(), 4096u);
        const Ended limited = runWithOutput(pathed(argv), environment(), Out::LimitedFile, file);
        EXPECT_EQ(limited.signal, 0);
        EXPECT_EQ(limited.status, 1);
        EXPECT_EQ(limited.err, argv[0] + ": standard output: File too large\n");
        EXPECT_EQ(ks::test::readFile(file), fine.out.substr(0, 1024));
    }
}

// A reader that stopped reading (`| head -1` that has read its line): the
// run ends by SIGPIPE, as ever, with nothing said.
TEST_F(ProgramOutput, APipeClosedByItsReaderEndsTheRunSilently)
{
    std::vector<std::string> seen;
    for (const Command& c : commands()) {
        if (std::find(seen.begin(), seen.end(), c.argv[0]) != seen.end())
            continue;  // one command of each program
        seen.push_back(c.argv[0]);
        SCOPED_TRACE(c.name);
        const Ended closed = runWithOutput(pathed(c.argv), environment(), Out::ClosedPipe, "");
        EXPECT_EQ(closed.signal, SIGPIPE);
        EXPECT_EQ(closed.err, "");
    }
}

}  // namespace
