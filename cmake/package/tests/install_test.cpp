// The install tree as a programmer outside the project uses it: the build
// is installed with `cmake --install` into a folder of the test's own, and
// an outside CMake project, which knows nothing but that folder
// (CMAKE_PREFIX_PATH), compiles every installed public header on its own
// and builds the example of each library's README; each example then runs
// as the README's transcript shows, against components registered from the
// install tree with the installed ksregsvr.
#include <gtest/gtest.h>

#include "kstest.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
    return ex;
}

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
    const ks::test::RunResult r = ks::test::run({KS_CMAKE, "--install", KS_BUILD_ROOT, "--prefix", t.prefix});
    t.installLog = shown(r);
    t.installed = r.exitCode == 0;
    return t;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The outside project: one object library per installed library folder
// compiling each of its headers alone, and each README's example as a
// folder of its own, built in one go (every failure reported).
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
        "find_package(Kestrom REQUIRED)\n";
    const std::string include = t.prefix + "/include/kestrom";
    for (const std::string& lib : entries(include)) {
        std::string sources;
        makeDirs(t.source + "/alone/" + lib);
        for (const std::string& h : entries(include + "/" + lib)) {
            const std::string file = "alone/" + lib + "/" + h + ".cpp";
            writeText(t.source + "/" + file, "#include \"" + h + "\"\n");
            sources += " " + file;
            t.headers.emplace_back(lib, h);
        }
        for (const HeaderUse& use : kHeaderUses) {
            if (use.library != lib)
                continue;
            const std::string file = "alone/" + lib + "/use-" + use.header + ".cpp";
            writeText(t.source + "/" + file, "#include \"" + use.header + "\"\n\n" + use.code);
            sources += " " + file;
        }
        top += "add_library(alone_" + lib + " OBJECT" + sources + ")\n";
        top += "target_link_libraries(alone_" + lib + " PRIVATE Kestrom::" + lib + ")\n";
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

// The object files the outside build made, by source file name.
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

bool isElf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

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
        "lib/cmake/Kestrom/KestromConfig.cmake", "lib/cmake/Kestrom/KestromTargets.cmake",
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
        if (!isElf(path) || f.size() < 2 || f.compare(f.size() - 2, 2, ".a") == 0)
            continue;
        ++checked;
        const ks::test::RunResult r = ks::test::run({"/usr/bin/env", "-u", "LD_LIBRARY_PATH", "/usr/bin/ldd", path});
        EXPECT_EQ(r.exitCode, 0) << f << "\n" << shown(r);
        EXPECT_EQ(r.out.find("not found"), std::string::npos) << f << "\n" << r.out;
        EXPECT_EQ(r.out.find(KS_BUILD_ROOT "/lib/"), std::string::npos) << f << " uses the build tree:\n" << r.out;
        // Our own libraries come from the tree.
        for (const char* ours : {"libksplatform.so", "librawengine.so", "libTindrel.so"}) {
            const size_t at = r.out.find(std::string(ours) + " => ");
            if (at != std::string::npos) {
                EXPECT_EQ(r.out.compare(at + std::string(ours).size() + 4, t.prefix.size(), t.prefix), 0)
                    << f << ": " << ours << " not from the tree:\n" << r.out;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

// Every installed component registers where it lies with the installed
// ksregsvr (the provider server first, as the main job does): each loads
// with the libraries of the tree, and the registry names its installed
// path.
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
    const auto made = [&objects](const std::string& lib, const std::string& source) {
        const std::string object = "alone_" + lib + ".dir/alone/" + lib + "/" + source + ".o";
        for (const std::string& o : objects)
            if (o.size() >= object.size() && o.compare(o.size() - object.size(), object.size(), object) == 0)
                return true;
        return false;
    };
    for (const auto& [lib, h] : t.headers)
        EXPECT_TRUE(made(lib, h + ".cpp")) << lib << "/" << h << " does not compile alone with Kestrom::" << lib;
    for (const HeaderUse& use : kHeaderUses)
        EXPECT_TRUE(made(use.library, "use-" + use.header + ".cpp"))
            << use.library << "/" << use.header << " does not declare what this caller needs:\n" << use.code;
    if (HasFailure())
        ADD_FAILURE() << t.buildLog;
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
        const std::string run = ks::test::tempDir() + "/run" + std::to_string(i);
        makeDirs(run);
        for (const Command& c : ex.commands) {
            SCOPED_TRACE(ex.readme + ":" + std::to_string(c.line));
            std::vector<std::string> argv = {"/usr/bin/env", "-C", run};
            for (const std::string& w : c.argv)
                argv.push_back(w == "./" + ex.program ? program : replaceAll(w, kReadmePrefix, t.prefix));
            ASSERT_TRUE(c.argv[0] == "./" + ex.program || c.argv[0].rfind(kReadmePrefix + "/bin/", 0) == 0)
                << c.argv[0] << ": a transcript runs the example or a program of the tree";
            const ks::test::RunResult r = ks::test::run(argv);
            EXPECT_EQ(replaceAll(r.out + r.err, t.prefix, kReadmePrefix), c.printed);
            EXPECT_EQ(r.exitCode, 0) << shown(r);
        }
    }
}

}  // namespace
