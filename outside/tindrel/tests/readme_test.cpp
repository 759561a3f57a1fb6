// The top README quotes what the programs print when they cannot do their
// work, as transcripts: an indented line "$ build/release/bin/PROGRAM ARGS"
// (ending in `; echo "exit status $?"` where the status is shown), then
// what the program prints, standard output first. Each transcript is run
// here against the build's programs, with the components registered as
// the main job registers them, so the README says what they print.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kstest.h"

namespace {

struct Transcript {
    int line = 0;  // of the command in README.md, from 1
    std::vector<std::string> argv;
    std::string printed;
    int status = -1;  // -1: not shown
};

std::vector<Transcript> transcripts(const std::string& readme)
{
    const std::string prompt = "    $ ";
    const std::string bin = "build/release/bin/";
    const std::string echo = "; echo \"exit status $?\"";
    std::vector<std::string> lines;
    std::istringstream in(readme);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::vector<Transcript> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prompt + bin, 0) != 0)
            continue;
        Transcript t;
        t.line = int(i + 1);
        std::string command = lines[i].substr(prompt.size());
        const bool status = command.size() > echo.size() &&
                            command.compare(command.size() - echo.size(), echo.size(), echo) == 0;
        if (status)
            command.resize(command.size() - echo.size());
        std::istringstream words(command);
        for (std::string w; words >> w;)
            t.argv.push_back(w.rfind(bin, 0) == 0 ? std::string(KS_BIN_DIR) + "/" + w.substr(bin.size()) : w);
        std::vector<std::string> printed;
        for (size_t k = i + 1; k < lines.size() && lines[k].rfind("    ", 0) == 0 && lines[k].rfind(prompt, 0) != 0;
             ++k)
            printed.push_back(lines[k].substr(4));
        if (status && !printed.empty() && printed.back().rfind("exit status ", 0) == 0) {
            t.status = std::stoi(printed.back().substr(12));
            printed.pop_back();
        }
        for (const std::string& p : printed)
            t.printed += p + "\n";
        out.push_back(t);
    }
    return out;
}

TEST(ReadmeTranscripts, EachQuotedRunPrintsWhatTheReadmeSays)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider"}));
    const std::string readme = ks::test::readFile(KS_PROJECT_README);
    const std::vector<Transcript> runs = transcripts(readme);
    ASSERT_FALSE(runs.empty()) << "no transcript in " << KS_PROJECT_README;
    for (const Transcript& t : runs) {
        SCOPED_TRACE("README.md line " + std::to_string(t.line));
        // A command quoting its arguments would need a shell.
        for (const std::string& w : t.argv)
            ASSERT_EQ(w.find_first_of("\"'\\|;<>"), std::string::npos) << w;
        const ks::test::RunResult r = ks::test::run(t.argv);
        EXPECT_EQ(r.out + r.err, t.printed);
        if (t.status >= 0) {
            EXPECT_EQ(r.exitCode, t.status);
        }
    }
}

}  // namespace
