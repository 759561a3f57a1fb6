// Every README of the project quotes what the programs print as
// transcripts: an indented block of lines "$ COMMAND", each followed by
// what the command prints, standard output first, and, for a command that
// ends in `; echo "exit status $?"`, the line "exit status N". Each
// README's blocks run here in order, as a user would type them at the top
// of a clone after the main job: in a scratch folder that shows the
// clone's folders and files, `build/release` (the build's programs and
// libraries) and `../shared/realdata`, with the components registered as
// the main job registers them. So a README says what the programs print.
//
// A command is words separated by blanks, a word in single quotes taken
// as it stands; words NAME=VALUE in front set the environment of that
// command. Other shell syntax (pipes, redirection, double quotes,
// backslashes, `$`) is not taken. A program named without a folder (cp,
// dd, sed, truncate, mkfifo, prlimit, ...) is found on PATH: such commands
// prepare files in the scratch folder. A block that names
// `../shared/realdata` is passed by when the real-data folder is absent.
// The section "## Using it from your own program" of a library's README is
// not run here: its transcripts run the README's example program and the
// programs of an install tree, and `install_tree_test` builds that example
// against the installed package and runs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kstest.h"

namespace fs = std::filesystem;

namespace {

const char kRealData[] = "../shared/realdata";
// The section whose transcripts run against an install tree.
const char kInstallSection[] = "## Using it from your own program";

struct Command {
    int line = 0;  // in the README, from 1
    std::vector<std::string> env;
    std::vector<std::string> argv;
    std::string printed;
    int status = -1;  // -1: not shown
    std::string error;  // a command the test cannot run as written
};

struct Block {
    std::vector<Command> commands;
    bool needsRealData = false;
};

// The words of a command line; false with the reason for shell syntax
// this test does not take.
bool words(const std::string& text, std::vector<std::string>& out, std::string& error)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i == text.size())
            break;
        std::string word;
        while (i < text.size() && text[i] != ' ') {
            if (text[i] == '\'') {
                const size_t end = text.find('\'', i + 1);
                if (end == std::string::npos) {
                    error = "an unclosed quote";
                    return false;
                }
                word += text.substr(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            if (std::string("\"\\|<>&$*?;()`~").find(text[i]) != std::string::npos) {
                error = std::string("shell syntax \"") + text[i] + "\" that would need a shell";
                return false;
            }
            word += text[i++];
        }
        out.push_back(word);
    }
    return true;
}

bool isAssignment(const std::string& word)
{
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    for (size_t k = 0; k < eq; ++k)
        if (!(std::isupper(static_cast<unsigned char>(word[k])) || word[k] == '_' ||
              (k > 0 && std::isdigit(static_cast<unsigned char>(word[k])))))
            return false;
    return true;
}

std::vector<Block> transcripts(const std::string& readme)
{
    const std::string indent = "    ";
    const std::string prompt = indent + "$ ";
    const std::string echo = "; echo \"exit status $?\"";
    std::vector<std::string> lines;
    std::istringstream in(readme);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::vector<Block> out;
    bool installSection = false;
    for (size_t i = 0; i < lines.size();) {
        if (lines[i].rfind("# ", 0) == 0 || lines[i].rfind("## ", 0) == 0)
            installSection = lines[i] == kInstallSection;
        if (lines[i].rfind(indent, 0) != 0 || installSection) {
            ++i;
            continue;
        }
        Block block;
        size_t k = i;
        for (; k < lines.size() && lines[k].rfind(indent, 0) == 0; ++k) {
            if (lines[k].rfind(prompt, 0) == 0) {
                Command c;
                c.line = int(k + 1);
                std::string text = lines[k].substr(prompt.size());
                const bool status =
                    text.size() > echo.size() && text.compare(text.size() - echo.size(), echo.size(), echo) == 0;
                if (status)
                    text.resize(text.size() - echo.size());
                c.status = status ? 0 : -1;
                std::vector<std::string> all;
                if (words(text, all, c.error)) {
                    size_t w = 0;
                    for (; w < all.size() && isAssignment(all[w]); ++w)
                        c.env.push_back(all[w]);
                    c.argv.assign(all.begin() + static_cast<std::ptrdiff_t>(w), all.end());
                    if (c.argv.empty())
                        c.error = "no program";
                    for (const std::string& word : all)
                        if (word.find(kRealData) != std::string::npos)
                            block.needsRealData = true;
                }
                block.commands.push_back(c);
            } else if (!block.commands.empty()) {
                block.commands.back().printed += lines[k].substr(indent.size()) + "\n";
            }
        }
        for (Command& c : block.commands) {
            if (c.status < 0)
                continue;
            const std::string last = "exit status ";
            const size_t start = c.printed.rfind(last);
            const bool lastLine = start != std::string::npos && (start == 0 || c.printed[start - 1] == '\n') &&
                                  c.printed.find('\n', start) == c.printed.size() - 1;
            if (!lastLine) {
                c.error = "no \"exit status\" line after a command that echoes its status";
                continue;
            }
            c.status = std::atoi(c.printed.c_str() + start + last.size());
            c.printed.resize(start);
        }
        if (!block.commands.empty())
            out.push_back(block);
        i = k;
    }
    return out;
}

std::string programOnPath(const std::string& name)
{
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/bin:/bin:/usr/sbin:/sbin";
    std::istringstream in(dirs);
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return std::string();
}

// The READMEs of the project that quote a run, as paths from its top.
std::vector<std::string> readmes()
{
    std::vector<std::string> out;
    const fs::path top(KS_PROJECT_DIR);
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && name == "README.md" &&
            !transcripts(ks::test::readFile(it->path().string())).empty())
            out.push_back(fs::relative(it->path(), top).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A folder that stands for the top of a clone after the main job: the
// project's folders and files, `build/release` the build, and
// `../shared/realdata` the real-data folder.
std::string scratchClone()
{
    const fs::path root = fs::path(ks::test::tempDir()) / "readme";
    const fs::path clone = root / "clone";
    fs::create_directories(clone / "build");
    for (const auto& entry : fs::directory_iterator(KS_PROJECT_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name != "build" && name[0] != '.')
            fs::create_directory_symlink(entry.path(), clone / name);
    }
    fs::create_directory_symlink(fs::path(KS_BIN_DIR).parent_path(), clone / "build" / "release");
    const char* real = std::getenv("KS_REALDATA_DIR");
    const fs::path realData = real && *real ? fs::path(real) : fs::path(KS_REALDATA_DIR);
    if (fs::is_directory(realData)) {
        fs::create_directories(root / "shared");
        fs::create_directory_symlink(fs::absolute(realData), root / "shared" / "realdata");
    }
    return clone.string();
}

class ReadmeTranscripts : public ::testing::TestWithParam<std::string> {};

TEST_P(ReadmeTranscripts, EachQuotedRunPrintsWhatTheReadmeSays)
{
    const std::string readme = GetParam();
    const std::vector<Block> blocks = transcripts(ks::test::readFile(std::string(KS_PROJECT_DIR) + "/" + readme));
    ASSERT_FALSE(blocks.empty()) << readme;
    // The components the main job registers, the provider server first.
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSAgilentProvider", "KSBrukerCompassProvider",
                                              "KSBrukerProvider", "KSMLProvider_4_1", "KSTavrionProvider",
                                              "KSTextProvider", "KSControls", "CompassAnalysis", "IonTrapAnalysis",
                                              "MassLynxRaw", "Ombrel2"}));
    const std::string clone = scratchClone();
    // What a user's session has and a test's has not: a runtime folder
    // (Qt says when it lacks one). The sanitizers' leak report of the
    // script engine, which keeps a few bytes per process, is no output of
    // the release programs the READMEs show.
    const fs::path runtime = fs::path(ks::test::tempDir()) / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<std::string> session = {
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::string(KS_PROJECT_DIR) +
            "/outside/lumatra/tests/lsan.supp"};
    // Back to where the case began however it ends: a failed assertion
    // leaves the case early, and the next case's folder is gone then.
    struct BackHome {
        fs::path folder = fs::current_path();
        ~BackHome() { fs::current_path(folder); }
    } back;
    ASSERT_EQ(chdir(clone.c_str()), 0);
    int passedBy = 0;
    for (const Block& block : blocks) {
        if (block.needsRealData && !ks::test::haveRealData()) {
            ++passedBy;
            continue;
        }
        for (const Command& c : block.commands) {
            SCOPED_TRACE(readme + " line " + std::to_string(c.line));
            ASSERT_EQ(c.error, "");
            std::vector<std::string> argv = c.argv;
            if (argv[0].find('/') == std::string::npos) {
                argv[0] = programOnPath(argv[0]);
                ASSERT_NE(argv[0], "") << "no program " << c.argv[0] << " on PATH";
            }
            std::vector<std::string> env = session;
            env.insert(env.end(), c.env.begin(), c.env.end());
            const ks::test::RunResult r = ks::test::run(argv, env);
            EXPECT_EQ(r.out + r.err, c.printed);
            if (c.status >= 0) {
                EXPECT_EQ(r.exitCode, c.status);
            } else {
                EXPECT_EQ(r.exitCode, 0) << "a command that fails shows its exit status";
            }
        }
    }
    if (passedBy > 0)
        std::printf("%s: %d transcript block(s) passed by: no real-data folder\n", readme.c_str(), passedBy);
}

// A README path as a test name: letters and digits, "_" for the rest.
std::string caseName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(0, info.param.size() - std::string("README.md").size());
    if (name.empty())
        name = "top";
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Readmes, ReadmeTranscripts, ::testing::ValuesIn(readmes()), caseName);

// The parser: commands, their output and status, environment words,
// quoted words, and what it refuses.
TEST(ReadmeTranscriptFormat, ReadsBlocksOfCommandsAndOutput)
{
    const std::string text = "Prose.\n"
                             "\n"
                             "    $ cp a b\n"
                             "    $ QT_QPA_PLATFORM=offscreen build/release/bin/x 'a b' c; echo \"exit status $?\"\n"
                             "    first line\n"
                             "      indented line\n"
                             "    exit status 2\n"
                             "\n"
                             "    usage line, no run\n"
                             "\n"
                             "    $ x \"quoted\"\n"
                             "    $ x ../shared/realdata/y; echo \"exit status $?\"\n"
                             "    no status line\n";
    const std::vector<Block> blocks = transcripts(text);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].commands.size(), 2u);
    const Command& cp = blocks[0].commands[0];
    EXPECT_EQ(cp.line, 3);
    EXPECT_EQ(cp.argv, (std::vector<std::string>{"cp", "a", "b"}));
    EXPECT_EQ(cp.printed, "");
    EXPECT_EQ(cp.status, -1);
    const Command& x = blocks[0].commands[1];
    EXPECT_EQ(x.env, (std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"}));
    EXPECT_EQ(x.argv, (std::vector<std::string>{"build/release/bin/x", "a b", "c"}));
    EXPECT_EQ(x.printed, "first line\n  indented line\n");
    EXPECT_EQ(x.status, 2);
    EXPECT_FALSE(blocks[0].needsRealData);
    ASSERT_EQ(blocks[1].commands.size(), 2u);
    EXPECT_NE(blocks[1].commands[0].error, "");
    EXPECT_NE(blocks[1].commands[1].error, "");
    EXPECT_TRUE(blocks[1].needsRealData);
}

// The install tree's section is passed by up to the next heading of its
// level or above; a subsection inside it is part of it.
TEST(ReadmeTranscriptFormat, PassesByTheSectionTheInstallTreeRuns)
{
    const std::string text = "# lib\n"
                             "\n"
                             "    $ build/release/bin/a\n"
                             "\n"
                             "## Using it from your own program\n"
                             "\n"
                             "    $ ./example\n"
                             "    printed\n"
                             "\n"
                             "### Registering\n"
                             "\n"
                             "    $ /opt/kestrom/bin/ksregsvr /opt/kestrom/lib/X.so\n"
                             "\n"
                             "## Tests\n"
                             "\n"
                             "    $ build/release/bin/b\n";
    const std::vector<Block> blocks = transcripts(text);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].commands.at(0).argv, (std::vector<std::string>{"build/release/bin/a"}));
    EXPECT_EQ(blocks[1].commands.at(0).argv, (std::vector<std::string>{"build/release/bin/b"}));
    EXPECT_EQ(blocks[1].commands.at(0).line, 16);
    EXPECT_TRUE(transcripts("## Using it from your own program\n\n    $ ./example\n").empty());
}

}  // namespace
