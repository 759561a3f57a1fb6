// ksdata run as a program: arguments, the provider list, errors in the
// user's terms, registration order.
#include <gtest/gtest.h>

#include "ksactivation.h"
#include "ksaddresslimit.h"
#include "kscontract.h"
#include "ksfailcall.h"
#include "ksotheruser.h"
#include "ksregistry.h"
#include "kstest.h"
#include "kstestregistry.h"
#include "testprovider.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

ks::test::RunResult Ksdata(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{std::string(KS_BIN_DIR) + "/ksdata"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ks::test::run(argv);
}

// ksdata run with `folder` as its current folder.
ks::test::RunResult KsdataIn(const std::string& folder, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/env", "-C", folder, std::string(KS_BIN_DIR) + "/ksdata"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ks::test::run(argv);
}

ks::test::RunResult Ksregsvr(const std::string& module)
{
    return ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", std::string(KS_LIB_DIR) + "/" + module});
}

void Register(const std::string& module)
{
    const ks::test::RunResult r = Ksregsvr(module);
    ASSERT_EQ(r.exitCode, 0) << module << ": " << r.out << r.err;
    EXPECT_EQ(r.err, "") << module;
}

const std::string kNoProviderServer =
    "ksdata: the provider server is not registered: run ksregsvr on the provider server (KSProviderServer.so), "
    "then on the providers\n";
const std::string kOpenFailed = "ksdata: IKSDataAccess::OpenDataset failed: E_FAIL (0x80004005)\n";

struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // "..." at the end: only the start is compared
    std::string err;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ks::test::RunResult r = Ksdata(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const size_t dots = c.out.size() >= 3 && c.out.compare(c.out.size() - 3, 3, "...") == 0 ? c.out.size() - 3
                                                                                             : std::string::npos;
        if (dots == std::string::npos)
            EXPECT_EQ(r.out, c.out);
        else
            EXPECT_EQ(r.out.substr(0, dots), c.out.substr(0, dots)) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void WriteProviderKey(const std::wstring& clsid, const std::wstring& className, const std::wstring& menuName,
                      DWORD flags)
{
    const std::wstring path = L"Software\\Kestrom\\Data Services\\" + clsid;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetString(key, L"Class Name", className);
    SetString(key, L"Copyright", L"");
    SetString(key, L"Menu Name", menuName);
    SetString(key, L"Supplier", L"Test");
    SetString(key, L"Version", L"1.0");
    ASSERT_EQ(RegSetValueExW(key, L"Provider Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof(flags)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// A bad argument is one line naming it and what is allowed; the full
// usage goes to standard error without arguments, to standard output
// with --help.
TEST(Ksdata, ArgumentsAndHelp)
{
    const std::string usage = "usage: ksdata providers\n"
                              "       ksdata tree PATH\n"
                              "       ksdata spectrum PATH FUNCTION INDEX\n";
    const std::string indexes = "; allowed: 1 to 2147483647 (counted from 1)\n";
    const ks::test::RunResult help = Ksdata({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.substr(0, usage.size()), usage);
    EXPECT_NE(help.out.find("FUNCTION and INDEX count from 1"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    RunCases({
        {"no arguments", {}, 2, "", help.out},
        {"unknown command", {"frobnicate"}, 2, "",
         "ksdata: unknown command \"frobnicate\"; allowed: providers, tree, spectrum, --help\n"},
        {"tree without a path", {"tree"}, 2, "", "ksdata: tree takes PATH; got 0 arguments\n"},
        {"spectrum without an index", {"spectrum", "a.txt", "1"}, 2, "",
         "ksdata: spectrum takes PATH FUNCTION INDEX; got 2 arguments\n"},
        {"function not a number", {"spectrum", "a.txt", "x", "1"}, 2, "", "ksdata: bad FUNCTION \"x\"" + indexes},
        {"index 0", {"spectrum", "a.txt", "1", "0"}, 2, "", "ksdata: bad INDEX \"0\"" + indexes},
        {"index too large", {"spectrum", "a.txt", "1", "99999999999"}, 2, "",
         "ksdata: bad INDEX \"99999999999\"" + indexes},
        {"control characters shown escaped", {"spectrum", "a.txt", "1\n\x1b", "1"}, 2, "",
         "ksdata: bad FUNCTION \"1\\x0A\\x1B\"" + indexes},
    });
}

// Without a provider server, neither the list nor a dataset can be had:
// the user is told what to register.
TEST(Ksdata, NothingRegistered)
{
    RunCases({
        {"providers", {"providers"}, 1, "",
         kNoProviderServer + "ksdata: CoCreateInstance(KSProviderServer) failed: REGDB_E_CLASSNOTREG (0x80040154)\n"},
        {"tree", {"tree", KS_TEXT_SAMPLE}, 1, "",
         kNoProviderServer + "ksdata: CoCreateInstance(KSDataAccess) failed: REGDB_E_CLASSNOTREG (0x80040154)\n"},
    });
}

TEST(Ksdata, ProvidersListsEveryRegisteredProvider)
{
    Register("KSProviderServer.so");
    Register("ks_ksdata_test_provider.so");
    const ks::test::RunResult none = Ksdata({"providers"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "0 registered providers\n"
                        "Register them with ksregsvr: the provider server (KSProviderServer.so) first, then each "
                        "provider (KSTextProvider.so, ...).\n");

    WriteProviderKey(kTestProviderClsidText, kTestProviderClassName, kTestProviderMenuName, SpectrumReader);
    // Listed, but its class is registered nowhere.
    WriteProviderKey(L"{C11E7E57-0002-4000-8000-000000000002}", L"KSDataTest.Missing", L"Missing datasets",
                     MSDatasetReader | SpectrumWriter);
    // Flags 0: no service offered, but registered, so listed as well.
    WriteProviderKey(L"{C11E7E57-0003-4000-8000-000000000003}", L"KSDataTest.NoFlags", L"No services", 0);
    const ks::test::RunResult r = Ksdata({"providers"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3 registered providers\n"
                     "0  KSDataTest.Provider  \"Test spectra\"  flags 1  spectrum reader\n"
                     "   module " KS_LIB_DIR "/ks_ksdata_test_provider.so\n"
                     "1  Missing datasets  flags 6  (cannot be created)\n"
                     "   module none: the class {C11E7E57-0002-4000-8000-000000000002} is not registered\n"
                     "2  No services  flags 0  (cannot be created)\n"
                     "   module none: the class {C11E7E57-0003-4000-8000-000000000003} is not registered\n");
}

// A registration whose module file is gone (the tree moved or deleted
// without registering again) names the file, its class and what mends it,
// and the call's result says what it means; a provider whose data server
// cannot be loaded is named as one that could not be asked.
TEST(Ksdata, AModuleThatIsGoneIsNamedWithWhatMendsIt)
{
    Register("KSProviderServer.so");
    Register("KSTextProvider.so");
    const std::string gone = ks::test::tempDir() + "/moved-away";
    const std::string missing =
        " failed: ERROR_MOD_NOT_FOUND (0x8007007E): a module file, or a library it needs, is missing\n";
    const std::string server = gone + "/KSProviderServer.so";
    ks::test::setRegisteredModule(CLSID_KSProviderServer, server);
    ks::test::setRegisteredModule(CLSID_KSDataAccess, server);
    RunCases({
        {"providers, the provider server gone", {"providers"}, 1, "",
         ks::test::missingModuleLine(CLSID_KSProviderServer, server) + "ksdata: CoCreateInstance(KSProviderServer)" +
             missing},
        {"tree, the provider server gone", {"tree", KS_TEXT_SAMPLE}, 1, "",
         ks::test::missingModuleLine(CLSID_KSDataAccess, server) + "ksdata: CoCreateInstance(KSDataAccess)" +
             missing},
    });

    Register("KSProviderServer.so");
    CLSID textServer = CLSID_NULL;
    ASSERT_EQ(CLSIDFromProgID(L"KSTextProvider.KSTextDataServer", &textServer), S_OK);
    ks::test::setRegisteredModule(textServer, gone + "/KSTextProvider.so");
    RunCases({
        {"tree, the provider's data server gone", {"tree", KS_TEXT_SAMPLE}, 1, "",
         ks::test::missingModuleLine(textServer, gone + "/KSTextProvider.so") + "ksdata: " +
             std::string(KS_TEXT_SAMPLE) +
             ": no registered provider accepts this dataset; registered: \"Text File\"; cannot be loaded: "
             "\"Text File\"\n" +
             kOpenFailed},
    });
}

// A registry hive the user may not read is named with what mends it, and
// no provider list is made up from what could not be read: "no providers
// are registered" is not said.
TEST(Ksdata, AHiveThatCannotBeReadIsNamed)
{
    Register("KSProviderServer.so");
    Register("KSTextProvider.so");
    std::vector<std::string> prefix;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    const std::string machine = ks::test::hiveFile("HKEY_LOCAL_MACHINE");
    const std::string user = ks::test::hiveFile("HKEY_CURRENT_USER");
    const std::string unreadable = "REGDB_E_READREGDB (0x80040150): the registry could not be read\n";
    const struct {
        const char* what;
        std::string hive;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"providers, the machine hive closed", machine, {"providers"},
         ks::test::closedHiveLine(machine) + "ksdata: CoCreateInstance(KSProviderServer) failed: " + unreadable},
        {"providers, the user's hive closed", user, {"providers"},
         ks::test::closedHiveLine(user) + "ksdata: CoCreateInstance(KSProviderServer) failed: " + unreadable},
        {"tree, the user's hive closed", user, {"tree", KS_TEXT_SAMPLE},
         ks::test::closedHiveLine(user) + "ksdata: " + std::string(KS_TEXT_SAMPLE) +
             ": the list of registered providers cannot be read: " + unreadable + kOpenFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(c.hive.c_str(), 0), 0);
        std::vector<std::string> argv = prefix;
        argv.push_back(std::string(KS_BIN_DIR) + "/ksdata");
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ks::test::RunResult r = ks::test::run(argv);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(chmod(c.hive.c_str(), 0600), 0);
    }
}

// Every way a dataset fails to open says first, in the user's terms, what
// went wrong, then the call and its code.
TEST(Ksdata, DatasetsThatDoNotOpenSayWhy)
{
    namespace fs = std::filesystem;
    const std::string dir = ks::test::tempDir();
    const std::string missing = dir + "/missing.txt";
    const std::string empty = dir + "/empty.txt";
    const std::string binary = dir + "/noise.bin";
    const std::string dta = dir + "/spectrum.dta";  // a text spectrum the text provider does not take
    const std::string folderTxt = dir + "/folder.txt";
    const std::string words = dir + "/words.txt";
    const std::string noise = dir + "/noise.txt";
    // A point at the start, then a header far on: spectrum 1 follows that
    // header and holds nothing.
    const std::string lateHeader = dir + "/late-header.txt";
    ks::test::writeFile(empty, "");
    ks::test::writeFile(words, "The quick brown fox jumps over the lazy dog.\nAnd then it went home.\n");
    std::string bytes(1 << 20, '\0');
    uint32_t x = 5;
    for (char& c : bytes)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    ks::test::writeFile(noise, bytes);
    ks::test::writeFile(lateHeader, "100 5\n" + std::string(100000, 'T') + "\nretention time = 1\n");
    ks::test::writeFile(binary, std::string("\x00\xff\x10\x80 binary", 11));
    fs::copy_file(KS_TEXT_SAMPLE, dta);
    fs::create_directory(folderTxt);

    Register("KSProviderServer.so");
    const std::string noProviders =
        "ksdata: no providers are registered: run ksregsvr on the provider server, then on the providers\n";
    RunCases({
        {"missing, nothing to open it with", {"tree", missing}, 1, "",
         "ksdata: " + missing + ": no such file or folder\n" + kOpenFailed},
        {"no providers", {"tree", KS_TEXT_SAMPLE}, 1, "", noProviders + kOpenFailed},
    });

    Register("KSTextProvider.so");
    const std::string none = ": no registered provider accepts this dataset; registered: \"Text File\"\n";
    RunCases({
        {"missing", {"tree", missing}, 1, "", "ksdata: " + missing + ": no such file or folder\n" + kOpenFailed},
        {"folder", {"tree", dir}, 1, "", "ksdata: " + dir + " (a folder)" + none + kOpenFailed},
        {"binary file", {"tree", binary}, 1, "", "ksdata: " + binary + none + kOpenFailed},
        {"text spectrum named .dta", {"tree", dta}, 1, "", "ksdata: " + dta + none + kOpenFailed},
        {"device", {"tree", "/dev/null"}, 1, "", "ksdata: /dev/null (not a regular file)" + none + kOpenFailed},
        // The text provider looks at the start of a ".txt" file: anything
        // without a readable first spectrum is no dataset of it.
        {"folder named .txt", {"tree", folderTxt}, 1, "", "ksdata: " + folderTxt + " (a folder)" + none + kOpenFailed},
        {"prose named .txt", {"tree", words}, 1, "", "ksdata: " + words + none + kOpenFailed},
        {"random bytes named .txt", {"tree", noise}, 1, "", "ksdata: " + noise + none + kOpenFailed},
        {"empty file: tree", {"tree", empty}, 1, "", "ksdata: " + empty + " (an empty file)" + none + kOpenFailed},
        {"empty file: spectrum", {"spectrum", empty, "1", "1"}, 1, "",
         "ksdata: " + empty + " (an empty file)" + none + kOpenFailed},
        // The point before the header belongs to no spectrum: spectrum 1 is
        // an empty scan, read as a spectrum of no points.
        {"first spectrum empty after all: tree", {"tree", lateHeader}, 0,
         "Dataset " + lateHeader + " (KSTextProvider)\n"
         "Injection 1: Injection 1\n"
         "  Function 1: Function 1  type unknown  polarity unknown  MS order 1  spectra 1\n",
         ""},
        {"first spectrum empty after all: spectrum", {"spectrum", lateHeader, "1", "1"}, 0, "", ""},
    });

    // The MassLynx provider takes a ".raw" folder by its header file, but
    // reads nothing without the MassLynx classes (not registered here).
    const std::string raw = dir + "/run.raw";
    fs::create_directory(raw);
    ks::test::writeFile(raw + "/_header.txt", "$$ Version: 4.1\r\n");
    Register("KSMLProvider_4_1.so");
    RunCases({
        {"accepted, not readable", {"tree", raw}, 1, "",
         "ksdata: " + raw + " (a folder): the provider \"MassLynx\" accepts this dataset but cannot read it\n" +
             kOpenFailed},
    });
}

TEST(Ksdata, TreeAndSpectrumOfTheTextSample)
{
    Register("KSProviderServer.so");
    Register("KSTextProvider.so");
    const ks::test::RunResult tree = Ksdata({"tree", KS_TEXT_SAMPLE});
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("\nInjection 1: "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("\n  Function 1: "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find(" spectra 24\n"), std::string::npos) << tree.out;

    RunCases({
        {"first spectrum", {"spectrum", KS_TEXT_SAMPLE, "1", "1"}, 0, "175.586600\t42.590000\n...", ""},
        {"last spectrum", {"spectrum", KS_TEXT_SAMPLE, "1", "24"}, 0, "...", ""},
        {"spectrum past the end", {"spectrum", KS_TEXT_SAMPLE, "1", "30"}, 1, "",
         "ksdata: spectrum 30 does not exist: function 1 has 24 spectra\n"},
        {"function past the end", {"spectrum", KS_TEXT_SAMPLE, "2", "1"}, 1, "",
         "ksdata: function 2 does not exist: injection 1 has 1 function\n"},
    });
}

// A provider registered before the provider server is not registered at
// all (it could never be listed): ksregsvr fails and says what to register
// first; registering in order then lists it, with its module file.
TEST(Ksdata, ProviderRegisteredBeforeTheProviderServer)
{
    const std::string provider = std::string(KS_LIB_DIR) + "/KSTextProvider.so";
    ks::test::RunResult r = Ksregsvr("KSTextProvider.so");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ksregsvr: " + provider +
                         " holds a data provider, but no provider server is registered: a provider announces itself "
                         "only to a registered provider server; the registry was left as it was. Register the "
                         "provider server (KSProviderServer.so) first, then " + provider + " again.\n");
    CLSID textProvider = CLSID_NULL;
    EXPECT_EQ(CLSIDFromProgID(L"KSTextProvider.KSTextProvider", &textProvider), CO_E_CLASSSTRING);

    Register("KSProviderServer.so");
    r = Ksdata({"providers"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "0 registered providers\n");

    Register("KSTextProvider.so");
    r = Ksdata({"providers"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 registered provider\n"
                     "0  KSTextProvider.KSTextProvider  \"Text File\"  flags 3  spectrum reader, spectrum writer, "
                     "dataset reader\n"
                     "   module " + provider + "\n");
}

// Two installed copies of a provider: the one registered last holds the
// registration. Unregistering the other copy leaves the keys that name the
// registered file (and its entry in the provider list) as they are and
// says so, naming that file; `providers` shows which file is registered.
TEST(Ksdata, UnregisteringTheCopyThatIsNotRegisteredKeepsTheOther)
{
    namespace fs = std::filesystem;
    Register("KSProviderServer.so");
    std::string copies[2];
    for (int i = 0; i < 2; ++i) {
        copies[i] = ks::test::tempDir() + "/tree" + std::to_string(i + 1) + "/KSTextProvider.so";
        fs::create_directories(fs::path(copies[i]).parent_path());
        fs::copy_file(std::string(KS_LIB_DIR) + "/KSTextProvider.so", copies[i]);
        const ks::test::RunResult r = ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", copies[i]});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string listed = "1 registered provider\n"
                               "0  KSTextProvider.KSTextProvider  \"Text File\"  flags 3  spectrum reader, spectrum "
                               "writer, dataset reader\n"
                               "   module ";
    ks::test::RunResult r = Ksdata({"providers"});
    EXPECT_EQ(r.out, listed + copies[1] + "\n");

    r = ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", "-u", copies[0]});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "DllUnregisterServer in " + copies[0] + " succeeded.\n");
    EXPECT_EQ(r.err, "ksplatform: classes of " + copies[0] + " are registered to another module file, " + copies[1] +
                         ": their keys were left as they are (ksregsvr -u on " + copies[1] + " removes them)\n");
    r = Ksdata({"providers"});
    EXPECT_EQ(r.out, listed + copies[1] + "\n");
    r = Ksdata({"tree", KS_TEXT_SAMPLE});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // The registered copy unregisters as ever.
    r = ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", "-u", copies[1]});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = Ksdata({"providers"});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "0 registered providers\n");
    CLSID textProvider = CLSID_NULL;
    EXPECT_EQ(CLSIDFromProgID(L"KSTextProvider.KSTextProvider", &textProvider), CO_E_CLASSSTRING);
}

// A registry that lost the dataset-access class of the provider server
// (a damaged machine hive) while the provider server's own survived: the
// class is named, not "the provider server is not registered".
TEST(Ksdata, AMissingClassOfTheProviderServerIsNamed)
{
    Register("KSProviderServer.so");
    Register("KSTextProvider.so");
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + ks::guidToString(CLSID_KSDataAccess)).c_str()),
              ERROR_SUCCESS);
    RunCases({
        {"tree", {"tree", KS_TEXT_SAMPLE}, 1, "",
         "ksdata: the class KSDataAccess " + ks::guidToStringA(CLSID_KSDataAccess) +
             " is not registered, although the provider server is: run ksregsvr on the provider server "
             "(KSProviderServer.so) again\n"
             "ksdata: CoCreateInstance(KSDataAccess) failed: REGDB_E_CLASSNOTREG (0x80040154)\n"},
    });
    Register("KSProviderServer.so");
    EXPECT_EQ(Ksdata({"tree", KS_TEXT_SAMPLE}).exitCode, 0);
}

// The XMASS sample dataset (experiments 1, 2, 3 without a processing, and
// the series 4.ser) written into `folder`/xmass_sample.
std::string XmassSample(const std::string& folder)
{
    const ks::test::RunResult made = ks::test::run({"/usr/bin/python3", KS_XMASS_SAMPLE, folder});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return folder + "/xmass_sample";
}

// A path given relative to the current folder reaches the providers made
// absolute, as a host's dialogs give paths: the XMASS provider looks for
// the dataset in the folders above an experiment's path, which a bare name
// has none of. Before, "2" from inside the dataset folder, "." from inside
// the experiment and the real experiment's bare name were refused ("the
// provider "Bruker XMASS" accepts this dataset but cannot read it"), while
// "./2" opened.
TEST(Ksdata, RelativePathsOpenAsTheirAbsoluteForm)
{
    Register("KSProviderServer.so");
    Register("KSTextProvider.so");
    Register("KSBrukerProvider.so");
    const std::string dir = ks::test::tempDir();
    const std::string sample = XmassSample(dir);
    const std::string bradykinin =
        "  Function 1: 2:  Bradykinin MS/MS    type MSn  polarity unknown  MS order 2  spectra 1";
    struct Relative {
        std::string folder;  // the current folder
        std::string path;
        std::string function;  // a line the tree shows
    };
    std::vector<Relative> cases = {
        {sample, "2", bradykinin},
        {sample, "./2", bradykinin},
        {sample, "2/pdata/1", bradykinin},
        {sample + "/2", ".", bradykinin},
        {sample + "/2", "fid", bradykinin},
        {dir, "xmass_sample",
         "  Function 3: 4.ser:  LC run, 12 scans    type MS  polarity unknown  MS order 1  spectra 12"},
        {KS_TEXT_SAMPLE_DIR, "text_dataset.txt",
         "  Function 1: Function 1  type unknown  polarity unknown  MS order 1  spectra 24"},
    };
    if (ks::test::haveRealData())
        cases.push_back({ks::test::realData("xmass"), "openms-XMassFile_test",
                         "  Function 1: openms-XMassFile_test:  2009-10-21 12:51:09  type MS  polarity unknown  MS "
                         "order 1  spectra 1"});
    for (const Relative& c : cases) {
        SCOPED_TRACE(c.folder + ": " + c.path);
        const ks::test::RunResult tree = KsdataIn(c.folder, {"tree", c.path});
        EXPECT_EQ(tree.exitCode, 0) << tree.err;
        EXPECT_EQ(tree.out.rfind("Dataset " + c.path + " (", 0), 0u) << tree.out;
        EXPECT_NE(tree.out.find("\n" + c.function + "\n"), std::string::npos) << tree.out;
        EXPECT_EQ(tree.err, "");
        const ks::test::RunResult spectrum = KsdataIn(c.folder, {"spectrum", c.path, "1", "1"});
        EXPECT_EQ(spectrum.exitCode, 0) << spectrum.err;
        EXPECT_GT(spectrum.out.size(), 0u);
    }
}

// An experiment folder whose name does not begin with 1 to 5 opens its
// whole dataset; an experiment beside it that cannot be read fails the
// open, and the message names the file that failed, not only the intact
// experiment asked for.
TEST(Ksdata, TheFileThatFailsADatasetIsNamed)
{
    namespace fs = std::filesystem;
    Register("KSProviderServer.so");
    Register("KSBrukerProvider.so");
    const std::string sample = XmassSample(ks::test::tempDir());
    fs::rename(sample + "/2", sample + "/bradykinin");
    fs::resize_file(sample + "/1/pdata/1/1r", 100);
    const std::string asked = sample + "/bradykinin";
    RunCases({
        {"an intact experiment beside a damaged one", {"tree", asked}, 1, "",
         "ksdata: " + asked + " (a folder): the provider \"Bruker XMASS\" accepts this dataset but cannot read it: " +
             sample + "/1/pdata/1/1r: 100 bytes, not the 1 scan of 32768 points its parameters give\n" + kOpenFailed},
        {"the damaged experiment", {"tree", sample + "/1"}, 1, "",
         "ksdata: " + sample + "/1 (a folder): the provider \"Bruker XMASS\" accepts this dataset but cannot read it: " +
             sample + "/1/pdata/1/1r: 100 bytes, not the 1 scan of 32768 points its parameters give\n" + kOpenFailed},
    });
}

// A file or folder the user may not read is said to be so, with its path,
// before any provider is asked; a folder that holds such a file says so
// once no provider took it. Before, ksdata answered "no registered
// provider accepts this dataset", blaming the format.
TEST(Ksdata, WhatTheUserMayNotReadIsSaidSo)
{
    namespace fs = std::filesystem;
    Register("KSProviderServer.so");
    Register("KSTextProvider.so");
    Register("KSAgilentProvider.so");
    Register("KSTavrionProvider.so");
    Register("Ombrel2.so");
    const std::string dir = ks::test::tempDir();
    const std::string text = dir + "/run.txt";
    fs::copy_file(KS_TEXT_SAMPLE, text);
    const std::string run = dir + "/run.D";
    const ks::test::RunResult made = ks::test::run({"/usr/bin/python3", KS_CHEMSTATION_SAMPLE, run});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string closedRun = dir + "/closed.D";
    fs::copy(run, closedRun);
    const std::string raw = dir + "/run.raw";
    ASSERT_EQ(ks::test::run({std::string(KS_BIN_DIR) + "/tavrion-rawfile", "make-sample", raw}).exitCode, 0);
    const std::string hidden = dir + "/hidden";
    fs::create_directory(hidden);
    const std::string behind = hidden + "/run.txt";
    fs::copy_file(KS_TEXT_SAMPLE, behind);
    // The case's folder is opened to the program's user; then each file
    // under test is closed.
    std::vector<std::string> prefix;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    for (const std::string& closed : {text, run + "/MSD1.MS", closedRun, raw, hidden})
        ASSERT_EQ(chmod(closed.c_str(), 0), 0) << closed;
    const std::string denied = ": Permission denied\n";
    const struct {
        const char* what;
        std::string path;
        std::string err;
    } cases[] = {
        {"a text run", text, "ksdata: " + text + denied},
        {"the MSD1.MS of a run, by its path", run + "/MSD1.MS", "ksdata: " + run + "/MSD1.MS" + denied},
        {"a run folder holding it", run, "ksdata: " + run + "/MSD1.MS" + denied + kOpenFailed},
        {"a run folder", closedRun, "ksdata: " + closedRun + denied},
        {"a raw file", raw, "ksdata: " + raw + denied},
        {"a file in a folder that cannot be searched", behind, "ksdata: " + behind + denied},
    };
    auto ksdataAsUser = [&](const std::string& path) {
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {std::string(KS_BIN_DIR) + "/ksdata", "tree", path});
        return ks::test::run(argv);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ks::test::RunResult r = ksdataAsUser(c.path);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Read as before once the permission is given back.
    ASSERT_EQ(chmod(text.c_str(), 0644), 0);
    const ks::test::RunResult r = ksdataAsUser(text);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(" spectra 24\n"), std::string::npos) << r.out;
}

// A file that cannot be read while the providers look at it to tell its
// format: the failure is said, with the file and the system's reason. A
// read failing once and a read failing every time say the same. Before,
// the text file and the others gave "no registered provider accepts this
// dataset", and the XMASS experiment was taken by the Compass provider
// ("accepts this dataset but cannot read it") as soon as its "SPTYPE"
// could be read again.
TEST(Ksdata, AFileThatCannotBeReadWhileProbedIsNamed)
{
    namespace fs = std::filesystem;
    for (const char* module : {"KSProviderServer.so", "KSTextProvider.so", "KSBrukerProvider.so",
                               "KSBrukerCompassProvider.so", "KSAgilentProvider.so", "KSTavrionProvider.so",
                               "KSMLProvider_4_1.so", "Ombrel2.so"})
        Register(module);
    const std::string dir = ks::test::tempDir();
    const std::string text = dir + "/run.txt";
    fs::copy_file(KS_TEXT_SAMPLE, text);
    const std::string xmass = XmassSample(dir) + "/1";
    const std::string run = dir + "/run.D";
    ASSERT_EQ(ks::test::run({"/usr/bin/python3", KS_CHEMSTATION_SAMPLE, run}).exitCode, 0);
    const std::string raw = dir + "/run.raw";
    ASSERT_EQ(ks::test::run({std::string(KS_BIN_DIR) + "/tavrion-rawfile", "make-sample", raw}).exitCode, 0);
    const std::string lynx = dir + "/lynx.raw";
    fs::create_directory(lynx);
    ks::test::writeFile(lynx + "/_header.txt", "$$ Version: 4.1\r\n");
    const struct {
        const char* what;
        std::string path, kind, file;
        ks::test::FailCall fail;
        bool opens;  // without the failure (the MassLynx classes are not here)
    } cases[] = {
        {"a text run", text, "", text, {"read", 1, EIO, false, "run.txt"}, true},
        {"an XMASS experiment", xmass, " (a folder)", xmass + "/SPTYPE", {"open", 1, EIO, false, "SPTYPE"}, true},
        {"a ChemStation run", run, " (a folder)", run + "/MSD1.MS", {"open", 1, EIO, false, "MSD1.MS"}, true},
        {"a raw file", raw, "", raw, {"read", 1, EIO, false, "run.raw"}, true},
        {"a MassLynx folder", lynx, " (a folder)", lynx + "/_header.txt", {"read", 1, EIO, false, "_header"}, false},
    };
    for (const auto& c : cases) {
        for (const bool later : {false, true}) {
            ks::test::FailCall fail = c.fail;
            fail.later = later;
            SCOPED_TRACE(std::string(c.what) + ", " + ks::test::describe(fail));
            const ks::test::FailedRun r =
                ks::test::runFailing(fail, {std::string(KS_BIN_DIR) + "/ksdata", "tree", c.path});
            EXPECT_GE(r.injected, 1u);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "ksdata: " + c.path + c.kind + ": cannot be read: " + c.file +
                                 ": Input/output error\n" + kOpenFailed);
        }
        // Read whole without the failure.
        EXPECT_EQ(Ksdata({"tree", c.path}).exitCode, c.opens ? 0 : 1) << c.what;
    }
}

// Under an address-space limit just above what ksdata needs to start, a
// read that runs out of memory says so: every run prints what an unlimited
// run prints, or fails naming the memory, also where a module had no room
// to be mapped (it said "cannot be loaded" and the loader's "failed to map
// segment" before). Before, the text provider's open said only that it
// "cannot read" the file, a spectrum of a real XMASS run "the dataset holds
// no readable spectrum", and its tree showed "(none readable)" and
// succeeded.
TEST(Ksdata, UnderALowAddressSpaceLimitTheShortageIsSaid)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory at start: a sanitizer build cannot start "
                    "under ulimit -v at all; this runs in the plain build";
#endif
    for (const char* module : {"KSProviderServer.so", "KSTextProvider.so", "KSBrukerProvider.so"})
        Register(module);
    const std::string xmass = XmassSample(ks::test::tempDir()) + "/1";
    std::vector<std::vector<std::string>> commands = {{"tree", KS_TEXT_SAMPLE}, {"spectrum", xmass, "1", "1"},
                                                      {"tree", xmass}};
    if (ks::test::haveRealData()) {
        const std::string real = ks::test::realData("xmass/openms-XMassFile_test");
        commands.push_back({"spectrum", real, "1", "1"});
        commands.push_back({"tree", real});
    }
    // Last, the registry short of memory: a machine hive of 20,000 more
    // keys (some 2 MB, a registry of many components) read at the first
    // class asked for runs short over a band of limits as wide. Before, the
    // registry's exception left RegOpenKeyExW and ksdata aborted (134).
    commands.push_back({"tree", KS_TEXT_SAMPLE, "(a large registry)"});
    for (std::vector<std::string> args : commands) {
        std::string registry;
        if (args.back() == "(a large registry)") {
            args.pop_back();
            registry = " (a large registry)";
            const std::string hive = ks::test::hiveFile("HKEY_LOCAL_MACHINE");
            std::string text = ks::test::readFile(hive);
            const std::string end = "; end\n";
            ASSERT_EQ(text.substr(text.size() - end.size()), end);
            text.resize(text.size() - end.size());
            char line[160];
            for (int i = 0; i < 20000; ++i) {
                std::snprintf(line, sizeof line, "[Zfiller\\K%06d]\n\"Value\"=sz:\"%s\\0\"\n\n", i,
                              std::string(60, 'x').c_str());
                text += line;
            }
            ks::test::writeFile(hive, text + end);
        }
        SCOPED_TRACE(args[0] + " " + args[1] + registry);
        args.insert(args.begin(), std::string(KS_BIN_DIR) + "/ksdata");
        unsigned failed = 0;
        const unsigned from = ks::test::sweepAddressSpace(args, [&](unsigned kib, const ks::test::RunResult& r) {
            SCOPED_TRACE("ulimit -v " + std::to_string(kib));
            ++failed;
            ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
            EXPECT_EQ(r.out.find("(none readable)"), std::string::npos) << r.out;
            const bool said = r.err.find("Cannot allocate memory") != std::string::npos ||
                              r.err.find("E_OUTOFMEMORY") != std::string::npos ||
                              r.err.find("no memory for") != std::string::npos ||
                              r.err.find("not enough memory") != std::string::npos ||
                              r.err.find("no memory to load") != std::string::npos;
            EXPECT_TRUE(said) << r.err;
            // A module with no room to be mapped is there.
            EXPECT_EQ(r.err.find("is missing"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("cannot be loaded"), std::string::npos) << r.err;
        });
        std::printf("%s %s%s: starts from %u KiB, %u runs short of memory\n", args[1].c_str(), args[2].c_str(),
                    registry.c_str(), from, failed);
    }
}

// A raw file the provider takes by its signature but the engine refuses
// (a byte changed, the end cut off): the message says what the engine
// found. Before, it said only that the provider could not read it.
TEST(Ksdata, ADamagedRawFileSaysWhy)
{
    Register("KSProviderServer.so");
    Register("KSTavrionProvider.so");
    Register("Ombrel2.so");
    const std::string dir = ks::test::tempDir();
    const std::string sample = dir + "/sample.raw";
    ASSERT_EQ(ks::test::run({std::string(KS_BIN_DIR) + "/tavrion-rawfile", "make-sample", sample}).exitCode, 0);
    const std::string bytes = ks::test::readFile(sample);
    ASSERT_GT(bytes.size(), 1000u);
    // A byte of the file's index, which the open reads (the end chunk
    // takes the last 20 bytes).
    std::string changed = bytes;
    changed[bytes.size() - 30] = char(changed[bytes.size() - 30] ^ 0x40);
    const std::string flipped = dir + "/flipped.raw", cut = dir + "/cut.raw";
    ks::test::writeFile(flipped, changed);
    ks::test::writeFile(cut, bytes.substr(0, bytes.size() - 100));
    const std::string cannotRead = ": the provider \"Tavrion\" accepts this dataset but cannot read it: ";
    const struct {
        const char* what;
        std::string path, reason;
    } cases[] = {
        {"a byte changed", flipped, "the checksum of the file's index does not match its bytes"},
        {"the end cut off", cut, "truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ks::test::RunResult r = Ksdata({"tree", c.path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        const std::string said = "ksdata: " + c.path + cannotRead + c.path + ": ";
        EXPECT_EQ(r.err.substr(0, said.size()), said) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    const ks::test::RunResult whole = Ksdata({"tree", sample});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
}

// The real orange ChemStation run with bytes 500,000 to 600,000 of its
// MSD1.MS set to zero: it opens with its 469 scans; a scan whose record
// lay there is one that cannot be read, said as for any spectrum that
// cannot be read, and the scans around them read. Before, scans 256 to
// 296 printed nothing and scan 255 printed points of m/z 0.
TEST(Ksdata, ScansOfAZeroedStretchCannotBeRead)
{
    if (!ks::test::haveRealData())
        GTEST_SKIP() << "no real-data folder";
    namespace fs = std::filesystem;
    Register("KSProviderServer.so");
    Register("KSAgilentProvider.so");
    const std::string run = ks::test::tempDir() + "/run.D";
    fs::create_directory(run);
    std::string bytes = ks::test::readFile(ks::test::realData("chemstation-ms/rainbow-orange.D/MSD1.MS"));
    ASSERT_GT(bytes.size(), 600000u);
    std::fill(bytes.begin() + 500000, bytes.begin() + 600000, '\0');
    ks::test::writeFile(run + "/MSD1.MS", bytes);

    const ks::test::RunResult tree = Ksdata({"tree", run});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("MS order 1  spectra 469\n"), std::string::npos) << tree.out;
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    const std::string failed = "ksdata: IKSFunction::SpectrumDirect failed: E_FAIL (0x80004005)\n";
    for (int scan : {255, 260, 296}) {
        const ks::test::RunResult r = Ksdata({"spectrum", run, "1", std::to_string(scan)});
        EXPECT_EQ(r.exitCode, 1) << scan;
        EXPECT_EQ(r.out, "") << scan;
        EXPECT_EQ(r.err, "ksdata: spectrum " + std::to_string(scan) + " of function 1 cannot be read\n" + failed);
    }
    const struct {
        int scan;
        std::ptrdiff_t points;
    } read[] = {{254, 573}, {297, 656}};
    for (const auto& c : read) {
        const ks::test::RunResult r = Ksdata({"spectrum", run, "1", std::to_string(c.scan)});
        EXPECT_EQ(r.exitCode, 0) << c.scan << r.err;
        EXPECT_EQ(lines(r.out), c.points) << c.scan;
        // No point of m/z 0 (zeros read as points).
        EXPECT_NE(r.out.rfind("0.000000\t", 0), 0u) << c.scan;
        EXPECT_EQ(r.out.find("\n0.000000\t"), std::string::npos) << c.scan;
    }
}

}  // namespace

// A dataset in a folder whose name is no UTF-8 (a Latin-1 byte) is opened
// under those bytes by the provider that accepts it; the folder of the
// neighbouring byte is another folder.
TEST(Ksdata, DatasetInAFolderWhoseNameIsNotUtf8)
{
    Register("KSProviderServer.so");
    Register("KSTextProvider.so");
    const std::string folder = ks::test::tempDir() + "/t\xE9";
    std::filesystem::create_directory(folder);
    const std::string dataset = folder + "/sample.txt";
    ks::test::writeFile(dataset, ks::test::readFile(KS_TEXT_SAMPLE));
    const ks::test::RunResult tree = Ksdata({"tree", dataset});
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find(" spectra 24\n"), std::string::npos) << tree.out;
    const ks::test::RunResult spectrum = Ksdata({"spectrum", dataset, "1", "1"});
    EXPECT_EQ(spectrum.exitCode, 0) << spectrum.err;
    EXPECT_EQ(spectrum.out.rfind("175.586600\t42.590000\n", 0), 0u) << spectrum.out;

    const ks::test::RunResult other = Ksdata({"tree", ks::test::tempDir() + "/t\xE8/sample.txt"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err.rfind("ksdata: " + ks::test::tempDir() + "/t\\xE8/sample.txt: no such file or folder\n", 0),
              0u)
        << other.err;
}
