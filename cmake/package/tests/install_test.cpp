// The install tree as a programmer outside the project uses it: the build
// is installed with `cmake --install` into a folder of the test's own, and
// an outside CMake project, which knows nothing but that folder
// (CMAKE_PREFIX_PATH) and asks for the package by version, compiles every
// installed public header on its own and after a Qt header, and builds the
// example of each library's README; each example then runs as the
// README's transcript shows, against components registered from the
// install tree with the installed ksregsvr. The same examples are built
// again without CMake, by the README's pkg-config line, from the tree
// moved elsewhere. A packager's view: the libraries programs link carry
// versioned sonames, components keep the names they are registered by.
#include <gtest/gtest.h>

#include "ksotheruser.h"
#include "kstest.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where the READMEs install the tree; the transcripts name it.
const std::string kReadmePrefix = "/opt/kestrom";
const std::string kUsingSection = "## Using it from your own program";

bool isDir(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isLink(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What a symbolic link holds; empty for anything else.
std::string linkTarget(const std::string& p)
{
    char buf[4096];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every regular file below dir, as paths relative to it.
void filesBelow(const std::string& dir, const std::string& rel, std::vector<std::string>& out)
{
    for (const std::string& n : entries(dir)) {
        const std::string full = dir + "/" + n;
        const std::string r = rel.empty() ? n : rel + "/" + n;
        if (isDir(full))
            filesBelow(full, r, out);
        else
            out.push_back(r);
    }
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

void makeDirs(const std::string& path)
{
    std::string sofar;
    std::istringstream parts(path);
    for (std::string p; std::getline(parts, p, '/');) {
        sofar += p + "/";
        mkdir(sofar.c_str(), 0755);
    }
}

std::string shown(const ks::test::RunResult& r)
{
    return "exit " + std::to_string(r.exitCode) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

// ---- The README sections ------------------------------------------------

// One command of a transcript: "$ ./NAME ARGS" runs the README's example,
// "$ /opt/kestrom/bin/PROGRAM ARGS" an installed program, both in an empty
// folder of the README's own; what it prints follows, standard output
// first, and it ends with exit status 0.
struct Command {
    int line = 0;
    std::vector<std::string> argv;
    std::string printed;
};

struct Example {
    std::string readme;  // relative to the project
    int line = 0;        // of the section
    std::string cmake;   // the project's CMakeLists.txt
    std::string source;  // main.cpp
    std::string program; // the executable the CMake block adds
    std::string pkgconfig;  // the one line that builds it without CMake
    std::vector<Command> commands;
};

// The indented blocks of a section: lines indented by four spaces, with
// blank lines inside a block kept.
std::vector<std::pair<int, std::vector<std::string>>> blocks(const std::vector<std::string>& lines, size_t from,
                                                             size_t to)
{
    std::vector<std::pair<int, std::vector<std::string>>> out;
    for (size_t i = from; i < to;) {
        if (lines[i].rfind("    ", 0) != 0) {
            ++i;
            continue;
        }
        std::pair<int, std::vector<std::string>> b{int(i + 1), {}};
        size_t end = i;
        for (size_t k = i; k < to && (lines[k].rfind("    ", 0) == 0 || lines[k].empty()); ++k)
            if (!lines[k].empty())
                end = k;
        for (size_t k = i; k <= end; ++k)
            b.second.push_back(lines[k].empty() ? std::string() : lines[k].substr(4));
        out.push_back(b);
        i = end + 1;
    }
    return out;
}

Example parseExample(const std::string& readme)
{
    Example ex;
    ex.readme = readme;
    const std::string text = ks::test::readFile(std::string(KS_PROJECT_DIR) + "/" + readme);
    EXPECT_FALSE(text.empty()) << readme;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == kUsingSection)
            start = i;
    if (start == lines.size()) {
        ADD_FAILURE() << readme << " has no section \"" << kUsingSection << "\"";
        return ex;
    }
    ex.line = int(start + 1);
    size_t end = start + 1;
    while (end < lines.size() && lines[end].rfind("# ", 0) != 0 && lines[end].rfind("## ", 0) != 0)
        ++end;
    for (const auto& [at, b] : blocks(lines, start + 1, end)) {
        std::string joined;
        for (const std::string& l : b)
            joined += l + "\n";
        if (b[0].rfind("$ ", 0) == 0) {
            for (size_t k = 0; k < b.size(); ++k) {
                if (b[k].rfind("$ ", 0) != 0) {
                    if (ex.commands.empty())
                        ADD_FAILURE() << readme << ":" << at << ": output before a command";
                    else
                        ex.commands.back().printed += b[k] + "\n";
                    continue;
                }
                Command c;
                c.line = at + int(k);
                // Words split at blanks; a word in single quotes is taken
                // as it stands, as a shell takes it.
                std::istringstream words(b[k].substr(2));
                for (std::string w; words >> w;) {
                    if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'')
                        w = w.substr(1, w.size() - 2);
                    c.argv.push_back(w);
                }
                ex.commands.push_back(c);
            }
        } else if (joined.find("find_package(Kestrom") != std::string::npos) {
            EXPECT_TRUE(ex.cmake.empty()) << readme << ":" << at << ": a second CMake block";
            ex.cmake = joined;
            const size_t a = joined.find("add_executable(");
            if (a != std::string::npos) {
                std::istringstream w(joined.substr(a + 15));
                w >> ex.program;
            }
        } else if (joined.find("int main(") != std::string::npos) {
            EXPECT_TRUE(ex.source.empty()) << readme << ":" << at << ": a second program";
            ex.source = joined;
        } else if (joined.find("pkg-config ") != std::string::npos) {
            EXPECT_TRUE(ex.pkgconfig.empty()) << readme << ":" << at << ": a second pkg-config line";
            EXPECT_EQ(b.size(), 1u) << readme << ":" << at << ": the build without CMake is one line";
            ex.pkgconfig = b[0];
        }
    }
    EXPECT_FALSE(ex.cmake.empty()) << readme << ": no CMake block with find_package(Kestrom ...)";
    EXPECT_FALSE(ex.source.empty()) << readme << ": no program (int main)";
    EXPECT_FALSE(ex.program.empty()) << readme << ": no add_executable";
    EXPECT_NE(ex.cmake.find("main.cpp"), std::string::npos) << readme << ": the program is main.cpp";
    bool runs = false;
    for (const Command& c : ex.commands)
        runs = runs || (!c.argv.empty() && c.argv[0] == "./" + ex.program);
    EXPECT_TRUE(runs) << readme << ": no transcript runs ./" << ex.program;
    EXPECT_NE(ex.pkgconfig.find(" -o " + ex.program + " "), std::string::npos)
        << readme << ": no pkg-config line building " << ex.program << " (\"" << ex.pkgconfig << "\")";
    return ex;
}

// The shared libraries programs link, which carry versioned sonames.
const std::vector<std::string> kVersioned = {"libksplatform", "libKSDataServices", "libPellumor",
                                             "libAldoven",    "libZentar32",       "libYarbex"};

// The READMEs of the installed libraries.
const std::vector<std::string> kReadmes = {
    "platform/README.md",
    "dataservices/contract/README.md",
    "dataservices/framework/README.md",
    "dataservices/client/README.md",
    "rawfile/README.md",
    "support/settings/README.md",
    "support/audit/README.md",
    "support/recordfile/README.md",
    "nmr/dataproc/README.md",
};

// What a caller writes with nothing but one public header: the types its
// members take, return and throw are declared there. Each use compiles
// with the header's target only.
struct HeaderUse {
    std::string library;
    std::string header;
    std::string code;
};

const std::vector<HeaderUse> kHeaderUses = {
    // The spectrum getters throw _com_error; the Direct members fill a
    // caller's CKSMassSpectrum.
    {"KSDataServices", "ksdataservices.h",
     "bool use(const CKSMSDataset& dataset, const CKSDataProvider& provider)\n"
     "{\n"
     "    CKSMassSpectrum spectrum;\n"
     "    try {\n"
     "        return dataset.GetTICDirect(spectrum) && spectrum.GetCount() > 0 &&\n"
     "               provider.GetClassName().GetLength() > 0;\n"
     "    } catch (const _com_error& e) {\n"
     "        return e.Error() == E_FAIL;\n"
     "    }\n"
     "}\n"},
    // The host's statistics and verification records.
    {"Yarbex", "dataproclib.h",
     "double use(ISpectrumProc* proc, IDataProcStatic* statics)\n"
     "{\n"
     "    yarbex::ArrayStatistics real{}, imaginary{};\n"
     "    proc->statistics(0, &real, &imaginary);\n"
     "    VerificationRecord* record = statics->createVerification();\n"
     "    return real.mean + (record ? record->capacity : 0u);\n"
     "}\n"},
    // A failure of the database engine is thrown as CDaoException.
    {"Aldoven", "qeldatabase.h",
     "long use(CqelDatabase& db)\n"
     "{\n"
     "    try {\n"
     "        CAuditLogSet* all = db.GetAllAuditRecords();\n"
     "        const long n = all ? long(all->GetRecordCount()) : 0;\n"
     "        delete all;\n"
     "        return n;\n"
     "    } catch (const CDaoException&) {\n"
     "        return -1;\n"
     "    }\n"
     "}\n"},
};

// ---- The tree and the outside project, made once per process -------------

struct Tree {
    std::string root;     // holds prefix/ and outside/
    std::string prefix;   // the install tree
    std::string installLog;
    bool installed = false;

    std::string source;   // the outside project
    std::string build;
    std::vector<Example> examples;
    std::vector<std::pair<std::string, std::string>> headers;  // library folder, header
    std::string buildLog;
    bool configured = false;

    ~Tree()
    {
        if (!root.empty() && !std::getenv("KS_KEEP_TESTTMP"))
            ks::test::run({"/bin/rm", "-rf", root});
    }
};

Tree& tree()
{
    static Tree t;
    if (!t.root.empty())
        return t;
    std::string pattern = std::string(KS_BINARY_DIR) + "/installtree.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp " << pattern;
        return t;
    }
    t.root = pattern;
    t.prefix = t.root + "/prefix";
    // Installed under the strictest umask an installer may have: the tree
    // is for every user all the same.
    chmod(t.root.c_str(), 0755);
    const ks::test::RunResult r = ks::test::run(
        {"/bin/sh", "-c", "umask 077 && exec \"$0\" \"$@\"", KS_CMAKE, "--install", KS_BUILD_ROOT, "--prefix", t.prefix});
    t.installLog = shown(r);
    t.installed = r.exitCode == 0;
    return t;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The outside project: per installed library folder one object library
// compiling each of its headers alone and one compiling all of them after
// <QObject> (as a Qt class's file and its moc output include them: Qt's
// keywords signals, slots and emit are macros there), and each README's
// example as a folder of its own, built in one go (every failure
// reported).
Tree& outside()
{
    Tree& t = tree();
    if (!t.source.empty() || !t.installed)
        return t;
    t.source = t.root + "/outside";
    t.build = t.root + "/outside-build";
    std::string top =
        "cmake_minimum_required(VERSION 3.25)\n"
        "project(outside LANGUAGES CXX)\n"
        "find_package(Kestrom 1.0 REQUIRED)\n"
        "find_package(Qt5 REQUIRED COMPONENTS Core)\n";
    const std::string include = t.prefix + "/include/kestrom";
    for (const std::string& lib : entries(include)) {
        std::string sources, afterQt = "#include <QObject>\n";
        makeDirs(t.source + "/alone/" + lib);
        makeDirs(t.source + "/afterqt");
        for (const std::string& h : entries(include + "/" + lib)) {
            const std::string file = "alone/" + lib + "/" + h + ".cpp";
            writeText(t.source + "/" + file, "#include \"" + h + "\"\n");
            sources += " " + file;
            afterQt += "#include \"" + h + "\"\n";
            t.headers.emplace_back(lib, h);
        }
        writeText(t.source + "/afterqt/" + lib + ".cpp", afterQt);
        for (const HeaderUse& use : kHeaderUses) {
            if (use.library != lib)
                continue;
            const std::string file = "alone/" + lib + "/use-" + use.header + ".cpp";
            writeText(t.source + "/" + file, "#include \"" + use.header + "\"\n\n" + use.code);
            sources += " " + file;
        }
        top += "add_library(alone_" + lib + " OBJECT" + sources + ")\n";
        top += "target_link_libraries(alone_" + lib + " PRIVATE Kestrom::" + lib + ")\n";
        top += "add_library(afterqt_" + lib + " OBJECT afterqt/" + lib + ".cpp)\n";
        top += "target_link_libraries(afterqt_" + lib + " PRIVATE Kestrom::" + lib + " Qt5::Core)\n";
    }
    for (size_t i = 0; i < kReadmes.size(); ++i) {
        Example ex = parseExample(kReadmes[i]);
        const std::string dir = "example" + std::to_string(i);
        makeDirs(t.source + "/" + dir);
        writeText(t.source + "/" + dir + "/CMakeLists.txt", ex.cmake);
        writeText(t.source + "/" + dir + "/main.cpp", ex.source);
        top += "add_subdirectory(" + dir + ")\n";
        t.examples.push_back(ex);
    }
    writeText(t.source + "/CMakeLists.txt", top);
    ks::test::RunResult r = ks::test::run({KS_CMAKE, "-S", t.source, "-B", t.build, "-G", KS_GENERATOR,
                                          "-DCMAKE_MAKE_PROGRAM=" KS_MAKE_PROGRAM,
                                          "-DCMAKE_CXX_COMPILER=" KS_CXX_COMPILER,
                                          "-DCMAKE_PREFIX_PATH=" + t.prefix});
    t.buildLog = shown(r);
    t.configured = r.exitCode == 0;
    if (t.configured) {
        // Two jobs: what CI has; every target tried, failures reported below.
        r = ks::test::run({KS_CMAKE, "--build", t.build, "-j", "2", "--", "-k", "0"});
        t.buildLog += shown(r);
    }
    return t;
}

// The object files the outside build made.
std::set<std::string> objectsMade(const std::string& build)
{
    std::vector<std::string> files;
    filesBelow(build, "", files);
    std::set<std::string> out;
    for (const std::string& f : files) {
        const size_t slash = f.rfind('/');
        const std::string name = slash == std::string::npos ? f : f.substr(slash + 1);
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".o") == 0)
            out.insert(f);
    }
    return out;
}

// Whether the outside build compiled source (relative to its project) of
// the object library target.
bool compiled(const std::set<std::string>& objects, const std::string& target, const std::string& source)
{
    const std::string object = target + ".dir/" + source + ".o";
    for (const std::string& o : objects)
        if (o.size() >= object.size() && o.compare(o.size() - object.size(), object.size(), object) == 0)
            return true;
    return false;
}

bool isElf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The dynamic section's entries of one kind ("SONAME", "NEEDED"): the
// names in brackets.
std::vector<std::string> dynamicNames(const std::string& path, const std::string& kind)
{
    const ks::test::RunResult r = ks::test::run({"/usr/bin/readelf", "--dynamic", "--wide", path});
    EXPECT_EQ(r.exitCode, 0) << path << "\n" << shown(r);
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) {
        const size_t open = l.find('[');
        if (l.find("(" + kind + ")") == std::string::npos || open == std::string::npos)
            continue;
        out.push_back(l.substr(open + 1, l.find(']', open) - open - 1));
    }
    return out;
}

// Runs an example's transcript with the program built from it, in a new
// folder `run`; `prefix` is the tree the README's /opt/kestrom stands for.
void runTranscript(const Example& ex, const std::string& program, const std::string& prefix, const std::string& run)
{
    makeDirs(run);
    for (const Command& c : ex.commands) {
        SCOPED_TRACE(ex.readme + ":" + std::to_string(c.line));
        std::vector<std::string> argv = {"/usr/bin/env", "-C", run};
        for (const std::string& w : c.argv)
            argv.push_back(w == "./" + ex.program ? program : replaceAll(w, kReadmePrefix, prefix));
        ASSERT_TRUE(c.argv[0] == "./" + ex.program || c.argv[0].rfind(kReadmePrefix + "/bin/", 0) == 0)
            << c.argv[0] << ": a transcript runs the example or a program of the tree";
        const ks::test::RunResult r = ks::test::run(argv);
        EXPECT_EQ(replaceAll(r.out + r.err, prefix, kReadmePrefix), c.printed);
        EXPECT_EQ(r.exitCode, 0) << shown(r);
    }
}

// Files of the tree (or the tree itself) renamed for the life of the
// object, so that later cases find the tree as installed.
class Renames {
public:
    Renames() = default;
    Renames(const Renames&) = delete;
    Renames& operator=(const Renames&) = delete;
    ~Renames()
    {
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
            std::rename(it->second.c_str(), it->first.c_str());
    }
    bool add(const std::string& from, const std::string& to)
    {
        if (std::rename(from.c_str(), to.c_str()) != 0)
            return false;
        m_done.emplace_back(from, to);
        return true;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_done;
};

// Registers installed components with the installed ksregsvr into the
// running case's registry.
void registerInstalled(const Tree& t, const std::vector<std::string>& modules)
{
    for (const std::string& m : modules) {
        const ks::test::RunResult r = ks::test::run({t.prefix + "/bin/ksregsvr", t.prefix + "/lib/" + m});
        ASSERT_EQ(r.exitCode, 0) << m << "\n" << shown(r);
    }
}

// ---- The cases ----------------------------------------------------------

// The README transcript test passes this section by, as this test runs
// it: every README of the project that has the section is one of the
// READMEs here, so none goes unrun.
TEST(InstallTree, EveryReadmeWithTheSectionIsRunHere)
{
    const std::string top = KS_PROJECT_DIR;
    const ks::test::RunResult r =
        ks::test::run({"/usr/bin/find", top, "(", "-name", "build", "-o", "-name", ".*", "-prune", ")", "-o",
                       "-name", "README.md", "-type", "f", "-print"});
    ASSERT_EQ(r.exitCode, 0) << shown(r);
    std::istringstream found(r.out);
    int withSection = 0;
    for (std::string path; std::getline(found, path);) {
        const std::string text = "\n" + ks::test::readFile(path);
        if (text.find("\n" + kUsingSection + "\n") == std::string::npos)
            continue;
        ++withSection;
        const std::string readme = path.substr(top.size() + 1);
        const bool runHere = std::find(kReadmes.begin(), kReadmes.end(), readme) != kReadmes.end();
        EXPECT_TRUE(runHere) << readme << " has the section \"" << kUsingSection << "\", which no test runs";
    }
    EXPECT_EQ(withSection, int(kReadmes.size()));
}

TEST(InstallTree, HoldsEveryDeliverableWithItsDataAndNoTest)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    // One of each kind: programs and the data files they read beside them,
    // shared libraries, components, the plug-in, the stand-ins the
    // components load, the package and a header of each library.
    const std::vector<std::string> expected = {
        "bin/ksregsvr", "bin/ksreg", "bin/ksdata", "bin/virtualraw", "bin/VELMAR", "bin/velmar.par",
        "bin/lumatra", "bin/tindrel", "bin/tavrion-rawfile", "bin/KSElements.ini",
        "lib/libksplatform.so", "lib/libKSDataServices.so", "lib/libPellumor.so", "lib/libAldoven.so",
        "lib/libZentar32.so", "lib/libYarbex.so", "lib/libkscontract.a", "lib/libksframework.a",
        "lib/KSProviderServer.so", "lib/KSTextProvider.so", "lib/KSAgilentProvider.so", "lib/KSBrukerProvider.so",
        "lib/KSTavrionProvider.so", "lib/KSMLProvider_4_1.so", "lib/KSBrukerCompassProvider.so", "lib/Ombrel2.so",
        "lib/Ionvale.so", "lib/KSControls.so", "lib/librawengine.so", "lib/libTindrel.so", "lib/whirlix/libWhirlix.so",
        "lib/cmake/Kestrom/KestromConfig.cmake", "lib/cmake/Kestrom/KestromConfigVersion.cmake",
        "lib/cmake/Kestrom/KestromTargets.cmake",
        "include/kestrom/ksplatform/ksactivation.h", "include/kestrom/ksplatform/kscomerror.h",
        "include/kestrom/kscontract/kscontract.h", "include/kestrom/ksframework/kshandles.h",
        "include/kestrom/KSDataServices/ksdataservices.h", "include/kestrom/Pellumor/pellumor.h",
        "include/kestrom/Aldoven/qeldatabase.h", "include/kestrom/Zentar32/zentar32.h",
        "include/kestrom/Yarbex/yarbex.h", "include/kestrom/Ombrel2/ombrel.h"};
    for (const std::string& f : expected)
        EXPECT_TRUE(isFile(t.prefix + "/" + f)) << f;
    // The parameter file is the one VELMAR reads, byte for byte.
    EXPECT_EQ(ks::test::readFile(t.prefix + "/bin/velmar.par"),
              ks::test::readFile(std::string(KS_PROJECT_DIR) + "/nmr/predict/data/velmar.par"));

    std::vector<std::string> all;
    filesBelow(t.prefix, "", all);
    for (const std::string& f : all) {
        EXPECT_EQ(f.find("test"), std::string::npos) << "a test's file installed: " << f;
        EXPECT_EQ(f.find("fuzz"), std::string::npos) << "a fuzz target installed: " << f;
        EXPECT_EQ(f.find("probe"), std::string::npos) << "a test probe installed: " << f;
        EXPECT_EQ(f.find("_p.h"), std::string::npos) << "a private header installed: " << f;
    }
}

// Every program and library of the tree finds the libraries it needs in
// the tree, with no LD_LIBRARY_PATH and nothing taken from the build.
TEST(InstallTree, EveryInstalledFileFindsItsLibrariesInTheTree)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    std::vector<std::string> all;
    filesBelow(t.prefix, "", all);
    int checked = 0;
    for (const std::string& f : all) {
        const std::string path = t.prefix + "/" + f;
        if (isLink(path) || !isElf(path) || f.size() < 2 || f.compare(f.size() - 2, 2, ".a") == 0)
            continue;
        ++checked;
        const ks::test::RunResult r = ks::test::run({"/usr/bin/env", "-u", "LD_LIBRARY_PATH", "/usr/bin/ldd", path});
        EXPECT_EQ(r.exitCode, 0) << f << "\n" << shown(r);
        EXPECT_EQ(r.out.find("not found"), std::string::npos) << f << "\n" << r.out;
        EXPECT_EQ(r.out.find(KS_BUILD_ROOT "/lib/"), std::string::npos) << f << " uses the build tree:\n" << r.out;
        // Our own libraries (by the name the file needs, a soname) come
        // from the tree.
        std::istringstream lines(r.out);
        for (std::string l; std::getline(lines, l);) {
            const size_t arrow = l.find(" => ");
            if (arrow == std::string::npos)
                continue;
            const std::string name = l.substr(l.find_first_not_of(" \t"), arrow - l.find_first_not_of(" \t"));
            if (isFile(t.prefix + "/lib/" + name) || isFile(t.prefix + "/lib/whirlix/" + name)) {
                EXPECT_EQ(l.compare(arrow + 4, t.prefix.size() + 1, t.prefix + "/"), 0)
                    << f << ": " << name << " not from the tree:\n" << r.out;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

// Every installed component registers where it lies with the installed
// ksregsvr (the provider server first, as the main job does): each loads
// with the libraries of the tree, and the registry names its installed
// path.
// Installed under umask 077, every folder of the tree is 0755 and every
// file readable by all, programs and libraries runnable by all: another
// user runs the tree's ksdata. Before, the folders
// were 0700 and nobody but the installer could run anything.
TEST(InstallTree, AStrictUmaskLeavesTheTreeToEveryUser)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    size_t folders = 0;
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(t.prefix)) {
        struct stat st {};
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0) << e.path();
        if (S_ISDIR(st.st_mode)) {
            ++folders;
            EXPECT_EQ(st.st_mode & 07777, 0755u) << e.path();
        } else if (S_ISREG(st.st_mode)) {
            ++files;
            EXPECT_EQ(st.st_mode & 0044, 0044u) << e.path();
            if (st.st_mode & 0100) {
                EXPECT_EQ(st.st_mode & 0011, 0011u) << e.path();
            }
        }
    }
    EXPECT_GE(folders, 5u);
    EXPECT_GE(files, 20u);
    const ks::test::TestUser user{61030, 61030, {61030}};
    std::vector<std::string> asUser;
    std::string whyNot;
    if (!ks::test::userPrefix(user, asUser, &whyNot))
        GTEST_SKIP() << whyNot;
    // The folders above the tree are this test's; another user needs to
    // reach it through them.
    std::vector<std::string> reach = asUser;
    reach.insert(reach.end(), {"/usr/bin/test", "-x", t.root});
    if (ks::test::run(reach).exitCode != 0)
        GTEST_SKIP() << "another user cannot reach " << t.root;
    // A program of the tree, loading the tree's libraries.
    std::vector<std::string> argv = asUser;
    argv.insert(argv.end(), {t.prefix + "/bin/ksdata", "--help"});
    const ks::test::RunResult r = ks::test::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: ksdata", 0), 0u) << r.out;
}

TEST(InstallTree, ComponentsRegisterFromTheTree)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    // The components: the modules exporting DllRegisterServer, as the main
    // job finds them.
    std::vector<std::string> components = {"KSProviderServer.so"};
    for (const std::string& n : entries(t.prefix + "/lib")) {
        if (n == "KSProviderServer.so" || n.size() < 3 || n.compare(n.size() - 3, 3, ".so") != 0)
            continue;
        const ks::test::RunResult nm = ks::test::run({"/usr/bin/nm", "-D", "--defined-only", t.prefix + "/lib/" + n});
        if (nm.out.find(" DllRegisterServer\n") != std::string::npos)
            components.push_back(n);
    }
    EXPECT_GE(components.size(), 10u);
    registerInstalled(t, components);
    const ks::test::RunResult r = ks::test::run({t.prefix + "/bin/ksreg", "dump"});
    for (const std::string& c : components)
        EXPECT_NE(r.out.find(t.prefix + "/lib/" + c), std::string::npos) << c << "\n" << shown(r);
}

TEST(InstallTree, EveryPublicHeaderCompilesAloneFromTheTree)
{
    const Tree& t = outside();
    ASSERT_TRUE(t.installed) << t.installLog;
    ASSERT_TRUE(t.configured) << t.buildLog;
    ASSERT_GT(t.headers.size(), 50u);
    const std::set<std::string> objects = objectsMade(t.build);
    for (const auto& [lib, h] : t.headers)
        EXPECT_TRUE(compiled(objects, "alone_" + lib, "alone/" + lib + "/" + h + ".cpp"))
            << lib << "/" << h << " does not compile alone with Kestrom::" << lib;
    for (const HeaderUse& use : kHeaderUses)
        EXPECT_TRUE(compiled(objects, "alone_" + use.library, "alone/" + use.library + "/use-" + use.header + ".cpp"))
            << use.library << "/" << use.header << " does not declare what this caller needs:\n" << use.code;
    if (HasFailure())
        ADD_FAILURE() << t.buildLog;
}

// A Qt program includes <QObject> (or any Qt header) before ours, where
// Qt's keywords are macros: no public header may use one as a name.
TEST(InstallTree, EveryPublicHeaderCompilesAfterAQtHeader)
{
    const Tree& t = outside();
    ASSERT_TRUE(t.installed) << t.installLog;
    ASSERT_TRUE(t.configured) << t.buildLog;
    const std::set<std::string> objects = objectsMade(t.build);
    std::set<std::string> libraries;
    for (const auto& header : t.headers)
        libraries.insert(header.first);
    ASSERT_GE(libraries.size(), kReadmes.size());
    for (const std::string& lib : libraries)
        EXPECT_TRUE(compiled(objects, "afterqt_" + lib, "afterqt/" + lib + ".cpp"))
            << "the headers of Kestrom::" << lib
            << " do not compile after #include <QObject> (a Qt keyword used as a name? the log says where)";
    if (HasFailure())
        ADD_FAILURE() << t.buildLog;
}

// find_package(Kestrom VERSION) takes the installed 1.0.0 for any request
// of major version 1 not newer than it, and refuses every other.
TEST(InstallTree, PackageIsFoundByItsVersion)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    struct Case {
        const char* name;
        const char* request;
        bool found;
    };
    const Case cases[] = {
        {"same major and minor", "1.0", true},
        {"major alone", "1", true},
        {"exactly this one", "1.0.0 EXACT", true},
        {"newer minor", "1.1", false},
        {"next major", "2.0", false},
        {"older major", "0.9", false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": find_package(Kestrom " + c.request + " REQUIRED)");
        const std::string dir = ks::test::tempDir() + "/version" + std::to_string(i++);
        makeDirs(dir);
        writeText(dir + "/CMakeLists.txt", std::string("cmake_minimum_required(VERSION 3.25)\n"
                                                       "project(versioned LANGUAGES NONE)\n"
                                                       "find_package(Kestrom ") +
                                               c.request +
                                               " REQUIRED)\n"
                                               "message(STATUS \"found Kestrom ${Kestrom_VERSION}\")\n");
        const ks::test::RunResult r =
            ks::test::run({KS_CMAKE, "-S", dir, "-B", dir + "/build", "-G", KS_GENERATOR,
                           "-DCMAKE_MAKE_PROGRAM=" KS_MAKE_PROGRAM, "-DCMAKE_PREFIX_PATH=" + t.prefix});
        if (c.found) {
            EXPECT_EQ(r.exitCode, 0) << shown(r);
            EXPECT_NE(r.out.find("found Kestrom 1.0.0\n"), std::string::npos) << shown(r);
        } else {
            EXPECT_NE(r.exitCode, 0) << shown(r);
            // The refusal names the version there is.
            EXPECT_NE((r.out + r.err).find("version: 1.0.0"), std::string::npos) << shown(r);
        }
    }
}

// The libraries programs link: libX.so.1.0.0 with soname libX.so.1 and the
// links libX.so.1 (what a program needs at run time) and libX.so (what the
// linker takes). Components, the plug-in and stand-ins are loaded by the
// path they are registered or looked for by, and keep their one file.
TEST(InstallTree, LinkedLibrariesCarryVersionedSonamesComponentsTheirNames)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    for (const std::string& lib : kVersioned) {
        const std::string base = t.prefix + "/lib/" + lib;
        EXPECT_EQ(linkTarget(base + ".so"), lib + ".so.1");
        EXPECT_EQ(linkTarget(base + ".so.1"), lib + ".so.1.0.0");
        EXPECT_TRUE(isFile(base + ".so.1.0.0") && !isLink(base + ".so.1.0.0")) << lib;
        EXPECT_EQ(dynamicNames(base + ".so.1.0.0", "SONAME"), std::vector<std::string>{lib + ".so.1"}) << lib;
    }
    const std::vector<std::string> byPath = {"lib/KSProviderServer.so", "lib/KSTextProvider.so", "lib/Ombrel2.so",
                                             "lib/Ionvale.so",          "lib/librawengine.so",   "lib/libTindrel.so",
                                             "lib/whirlix/libWhirlix.so"};
    for (const std::string& f : byPath) {
        EXPECT_TRUE(isFile(t.prefix + "/" + f) && !isLink(t.prefix + "/" + f)) << f;
        const std::string name = f.substr(f.rfind('/') + 1);
        for (const std::string& soname : dynamicNames(t.prefix + "/" + f, "SONAME"))
            EXPECT_EQ(soname, name) << f;
    }
    // No other file is versioned, and every file of the tree needs these
    // libraries by their sonames.
    std::vector<std::string> all;
    filesBelow(t.prefix, "", all);
    for (const std::string& f : all) {
        const std::string path = t.prefix + "/" + f;
        if (isLink(path) || !isElf(path))
            continue;
        const std::string name = f.substr(f.rfind('/') + 1);
        if (name.find(".so.") != std::string::npos) {
            EXPECT_NE(std::find(kVersioned.begin(), kVersioned.end(), name.substr(0, name.find(".so."))),
                      kVersioned.end())
                << f << ": versioned, yet no library programs link";
        }
        for (const std::string& needed : dynamicNames(path, "NEEDED"))
            for (const std::string& lib : kVersioned)
                EXPECT_NE(needed, lib + ".so") << f << " needs " << lib << " without its version";
    }
}

TEST(InstallTree, ReadmeExamplesBuildAndPrintWhatTheReadmesSay)
{
    const Tree& t = outside();
    ASSERT_TRUE(t.installed) << t.installLog;
    ASSERT_TRUE(t.configured) << t.buildLog;
    ASSERT_EQ(t.examples.size(), kReadmes.size());
    // The transcripts register the components their examples create, from
    // the tree, into this case's registry; the READMEs run in this order.
    for (size_t i = 0; i < t.examples.size(); ++i) {
        const Example& ex = t.examples[i];
        SCOPED_TRACE(ex.readme + ":" + std::to_string(ex.line));
        const std::string program = t.build + "/example" + std::to_string(i) + "/" + ex.program;
        if (!isFile(program)) {
            ADD_FAILURE() << ex.readme << ": the example does not build\n" << t.buildLog;
            continue;
        }
        runTranscript(ex, program, t.prefix, ks::test::tempDir() + "/run" + std::to_string(i));
    }
}

// A packager's runtime package holds each library's versioned file and
// soname link; the links for the linker (libX.so) go with the headers.
// What the tree's programs load by name they find without them: the host
// window its NMR library.
TEST(InstallTree, ProgramsLoadLibrariesBySonameWithoutTheLinkersLinks)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    Renames renames;
    for (const std::string& lib : kVersioned) {
        const std::string link = t.prefix + "/lib/" + lib + ".so";
        ASSERT_TRUE(renames.add(link, link + ".hidden")) << link;
    }
    const std::string dump = ks::test::tempDir() + "/state.json";
    // QtScript keeps a few bytes per process: the suppressions of the
    // program's own tests.
    const ks::test::RunResult r = ks::test::run(
        {t.prefix + "/bin/lumatra", "--dump-state", dump, "--quit"},
        {"QT_QPA_PLATFORM=offscreen",
         "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_PROJECT_DIR "/outside/lumatra/tests/lsan.supp"});
    EXPECT_EQ(r.exitCode, 0) << shown(r);
    std::string state = ks::test::readFile(dump);
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    state.erase(std::remove_if(state.begin(), state.end(), blank), state.end());
    EXPECT_NE(state.find("\"nmrLibrary\":{\"hostObject\":\"lumatrahost\",\"loaded\":true}"), std::string::npos)
        << state << "\n" << shown(r);
}

// A program built without CMake: each library's pkg-config file (its
// Requires found, every folder it names inside the tree, wherever the
// tree was moved), and each README's one-line build of its example by
// them, which then runs as its transcript shows.
TEST(InstallTree, PkgConfigFilesBuildTheReadmeExamplesInAMovedTree)
{
    const Tree& t = tree();
    ASSERT_TRUE(t.installed) << t.installLog;
    const std::string moved = t.root + "/moved";
    Renames renames;
    ASSERT_TRUE(renames.add(t.prefix, moved)) << "cannot move " << t.prefix;
    const std::string searchPath = "PKG_CONFIG_PATH=" + moved + "/lib/pkgconfig";
    const std::vector<std::string> libraries = entries(moved + "/include/kestrom");
    ASSERT_GE(libraries.size(), kReadmes.size());
    for (const std::string& lib : libraries) {
        SCOPED_TRACE(lib + ".pc");
        EXPECT_TRUE(isFile(moved + "/lib/pkgconfig/" + lib + ".pc"));
        const ks::test::RunResult version = ks::test::run({"/usr/bin/pkg-config", "--modversion", lib}, {searchPath});
        EXPECT_EQ(version.out, "1.0.0\n") << shown(version);
        const ks::test::RunResult r = ks::test::run({"/usr/bin/pkg-config", "--cflags", "--libs", lib}, {searchPath});
        ASSERT_EQ(r.exitCode, 0) << shown(r);
        EXPECT_NE(r.out.find("-I" + moved + "/"), std::string::npos) << r.out;
        std::istringstream words(r.out);
        for (std::string w; words >> w;)
            if (w.rfind("-I", 0) == 0 || w.rfind("-L", 0) == 0) {
                EXPECT_TRUE(w.compare(2, moved.size() + 1, moved + "/") == 0 && isDir(w.substr(2)))
                    << w << ": not a folder of the tree";
            }
    }
    for (size_t i = 0; i < kReadmes.size(); ++i) {
        const Example ex = parseExample(kReadmes[i]);
        SCOPED_TRACE(ex.readme + ": " + ex.pkgconfig);
        if (ex.pkgconfig.empty())
            continue;
        const std::string dir = ks::test::tempDir() + "/pkgconfig" + std::to_string(i);
        makeDirs(dir);
        writeText(dir + "/main.cpp", ex.source);
        const ks::test::RunResult built = ks::test::run(
            {"/usr/bin/env", "-C", dir, "/bin/sh", "-c", replaceAll(ex.pkgconfig, kReadmePrefix, moved)},
            {searchPath});
        EXPECT_EQ(built.exitCode, 0) << shown(built);
        if (!isFile(dir + "/" + ex.program)) {
            ADD_FAILURE() << "the line builds no " << ex.program << "\n" << shown(built);
            continue;
        }
        runTranscript(ex, dir + "/" + ex.program, moved, ks::test::tempDir() + "/pkgconfig-run" + std::to_string(i));
    }
}

}  // namespace
