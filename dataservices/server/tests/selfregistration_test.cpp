// Self-registration of the provider server and of a provider deliverable
// (the test provider), through ksregsvr as an installer runs it.
#include "servertest.h"

#include "ksotheruser.h"
#include "kstestregistry.h"
#include "testprovider.h"

#include <sys/stat.h>

#include <filesystem>

using namespace servertest;

namespace {

// Exercises ksregsvr's self-registration of the provider server and the test provider, checking
// three views of the result: ksreg dumps and queries of the registry, the provider list read back
// by a provider server in this process, and whether classes can be created. registerModule, regsvr
// (true unregisters) and ksreg run the external tools. Each test relies on the registry state its
// own earlier steps left. narrow copies each wide character into one char, which holds only for
// ASCII text such as the braced class IDs it is given.
std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// The provider list's root as ksreg spells it; a provider's entry is this key plus a backslash and
// its class ID.
const std::string kServicesKey = "HKCU\\Software\\Kestrom\\Data Services";

TEST(SelfRegistration, ProviderServerRegistersItsClassAndTypeLibrary)
{
    registerModule(kServerModule);
    const ks::test::RunResult r = ksreg({"dump", "HKCR"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The provider server's class ID. It must appear in the InprocServer32 and TypeLib keys, and
    // nowhere in the dump once the server is unregistered.
    const std::string clsid = "{155AC305-D288-11D3-91D8-00400536072C}";
    // Each block is a key header followed by its values and must appear verbatim in the dump.
    // ksreg prints string values with their terminating \0 written out.
    for (const std::string& expected : std::vector<std::string>{
             "[HKEY_CLASSES_ROOT\\KSDataServices.KSProviderServer.1]\n@=sz:\"KSProviderServer Class\\0\"",
             "[HKEY_CLASSES_ROOT\\KSDataServices.KSProviderServer\\CurVer]\n@=sz:\"KSDataServices.KSProviderServer.1\\0\"",
             "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32]\n@=sz:\"" + libPath(kServerModule) +
                 "\\0\"\n\"ThreadingModel\"=sz:\"Apartment\\0\"",
             "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\TypeLib]\n@=sz:\"{23469379-D825-11D3-91DF-00400536072C}\\0\"",
             "[HKEY_CLASSES_ROOT\\TypeLib\\{23469379-D825-11D3-91DF-00400536072C}\\1.0]\n@=sz:\"KSProviderServer 1.0 Type Library\\0\"",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n---\n" << r.out;
    // The description class is made only by the server, and the declared
    // provider and scan-information classes by nobody: none is registered.
    EXPECT_EQ(r.out.find("155AC308"), std::string::npos);
    // Not registered, each creation must fail with REGDB_E_CLASSNOTREG specifically, not with a
    // failure to load or create.
    for (const CLSID& clsid : {CLSID_KSProviderDescription, CLSID_KSDataProvider, CLSID_KSScanInfoProvider}) {
        ks::ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.out()), REGDB_E_CLASSNOTREG);
    }

    // Unregistering removes every HKCR key of the server: no ProgID, CLSID key or type library
    // mentions it afterwards.
    const ks::test::RunResult u = regsvr(kServerModule, true);
    ASSERT_EQ(u.exitCode, 0) << u.err;
    const ks::test::RunResult after = ksreg({"dump", "HKCR"});
    EXPECT_EQ(after.out.find("KSDataServices"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find(clsid), std::string::npos) << after.out;
}

TEST(SelfRegistration, ProviderRegistrationWritesAllEightValues)
{
    registerModule(kServerModule);
    registerModule(kTestProviderModule);
    const ks::test::RunResult full = ksreg({"query", kServicesKey + "\\" + narrow(kFullClassID)});
    ASSERT_EQ(full.exitCode, 0) << full.err;
    // Compared whole, so this fixes the set of eight values, their order and their types. Provider
    // Flags is a dword, everything else a string.
    EXPECT_EQ(full.out, "\"Class Name\"=sz:\"KSTestProvider.KSFullProvider\\0\"\n"
                        "\"Copyright\"=sz:\"Copyright (c) Kestrom test\\0\"\n"
                        "\"Menu Name\"=sz:\"Full Test Data\\0\"\n"
                        "\"Supplier\"=sz:\"Kestrom\\0\"\n"
                        "\"Version\"=sz:\"1.00\\0\"\n"
                        "\"DataServer Class ID\"=sz:\"{6E0B7A14-52C4-4C1D-9A57-0E1F3C6A2B01}\\0\"\n"
                        "\"File Filter\"=sz:\"Full Test Data (*.ftd)\\0\"\n"
                        "\"Provider Flags\"=dword:00000005\n");
    // The plain provider still writes all eight values: its DataServer Class ID and File Filter
    // are empty strings rather than left out, and its flags are 2.
    const ks::test::RunResult plain = ksreg({"query", kServicesKey + "\\" + narrow(kPlainClassID)});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"Class Name\"=sz:\"KSTestProvider.KSPlainProvider\\0\""), std::string::npos);
    EXPECT_NE(plain.out.find("\"DataServer Class ID\"=sz:\"\\0\""), std::string::npos);
    EXPECT_NE(plain.out.find("\"File Filter\"=sz:\"\\0\""), std::string::npos);
    EXPECT_NE(plain.out.find("\"Provider Flags\"=dword:00000002"), std::string::npos);
    // The provider classes are registered too.
    const ks::test::RunResult classes = ksreg({"query", "HKCR\\KSTestProvider.KSPlainProvider\\CurVer"});
    EXPECT_EQ(classes.out, "@=sz:\"KSTestProvider.KSPlainProvider.1\\0\"\n");

    // This process, a second one, sees what ksregsvr registered.
    ks::ComPtr<IKSProviderServer> server = newServer();
    // Read through a server created after ksregsvr ran. The full provider must come first, then
    // the plain one.
    std::vector<DescriptionValues> list = listOf(server);
    ASSERT_EQ(list.size(), 2u);
    const DescriptionValues expectedFull{kFullClassID, kFullClassName, kFullCopyright, kFullMenuName,
                                         kFullSupplier, kFullVersion, kFullDataServerClassID, kFullFilter,
                                         kFullFlags};
    // Checks all nine description fields at once against the constants the test provider registers
    // with.
    EXPECT_TRUE(list[0] == expectedFull);
    EXPECT_EQ(list[1].classID, kPlainClassID);
    ks::ComPtr<IKSDataProvider> provider;
    // The provider is found by class name. It offers the dataset reader and answers E_NOINTERFACE
    // for the spectrum reader.
    ASSERT_EQ(server->GetProvider(ks::Bstr(kFullClassName), &provider), S_OK);
    ASSERT_TRUE(provider);
    ks::ComPtr<IDispatch> reader;
    EXPECT_EQ(provider->GetService(ks::Bstr(L"KSMSDatasetReader"), &reader), S_OK);
    EXPECT_TRUE(reader);
    EXPECT_EQ(provider->GetService(ks::Bstr(L"KSSpectrumReader"), &reader), E_NOINTERFACE);

    // Unregistering removes both provider keys and the classes.
    const ks::test::RunResult u = regsvr(kTestProviderModule, true);
    ASSERT_EQ(u.exitCode, 0) << u.err;
    // Both list entries go with the provider's unregistration, while the server's own classes stay
    // (checked below).
    EXPECT_FALSE(keyExists(kRoot + L"\\" + kFullClassID));
    EXPECT_FALSE(keyExists(kRoot + L"\\" + kPlainClassID));
    EXPECT_EQ(countOf(newServer()), 0);
    const ks::test::RunResult gone = ksreg({"dump", "HKCR"});
    EXPECT_EQ(gone.out.find("KSTestProvider"), std::string::npos) << gone.out;
    EXPECT_NE(gone.out.find("KSDataServices.KSProviderServer"), std::string::npos);
}

// The announcement is part of the registration: a provider whose
// announcement fails (no provider server registered, the user's hive
// unreadable, where the list lives) is not registered and not
// unregistered. ksregsvr exits 1, names the hive or what to register, and
// leaves the registry as it was, byte for byte; the provider list shows
// it.
TEST(SelfRegistration, AnAnnouncementThatFailsFailsTheRegistration)
{
    const std::string provider = libPath(kTestProviderModule);
    const std::string machine = ks::test::hiveFile("HKEY_LOCAL_MACHINE");
    const std::string user = ks::test::hiveFile("HKEY_CURRENT_USER");
    enum class State { Normal, UserHiveUnreadable, NoProviderServer };
    struct Case {
        const char* what;
        bool unregister;
        State state;
        int exitCode;
        std::string err;
        bool listedAfter;
    };
    // Appended to each failure message, so that stderr is compared exactly.
    const std::string leftAsItWas = "; the registry was left as it was\n";
    // In every failing row, listedAfter equals the state before the run: a failed register leaves
    // nothing, and a failed unregister leaves the provider listed.
    const Case cases[] = {
        {"register", false, State::Normal, 0, "", true},
        {"register, the user's hive unreadable", false, State::UserHiveUnreadable, 1,
         ks::test::closedHiveLine(user) + "ksregsvr: DllRegisterServer in " + provider +
             " failed with error code 0x80040150, REGDB_E_READREGDB: the registry could not be read" + leftAsItWas,
         false},
        {"register, no provider server", false, State::NoProviderServer, 1,
         "ksregsvr: " + provider + " holds a data provider, but no provider server is registered: a provider "
         "announces itself only to a registered provider server; the registry was left as it was. Register the "
         "provider server (KSProviderServer.so) first, then " + provider + " again.\n",
         false},
        {"unregister", true, State::Normal, 0, "", false},
        {"unregister, the user's hive unreadable", true, State::UserHiveUnreadable, 1,
         ks::test::closedHiveLine(user) + "ksregsvr: DllUnregisterServer in " + provider +
             " failed with error code 0x80040150, REGDB_E_READREGDB: the registry could not be read" + leftAsItWas,
         true},
        {"unregister, no provider server", true, State::NoProviderServer, 1,
         "ksregsvr: " + provider + " holds a data provider, but no provider server is registered, so its entry in "
         "the provider list cannot be removed; the registry was left as it was. Register the provider server "
         "(KSProviderServer.so), run ksregsvr -u on " + provider + " again, then unregister the provider server.\n",
         true},
    };
    std::vector<std::string> boundUser;
    std::string whyNot;
    // Fills boundUser with a command prefix for running ksregsvr as another user. When it fails,
    // the unreadable-hive cases are skipped and whyNot is printed.
    const bool permissionsBind = ks::test::otherUserPrefix(boundUser, &whyNot);
    const std::wstring fullKey = kRoot + L"\\" + kFullClassID;
    const std::wstring plainKey = kRoot + L"\\" + kPlainClassID;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.state == State::UserHiveUnreadable && !permissionsBind) {
            std::printf("skipped (%s)\n", whyNot.c_str());
            continue;
        }
        // Every case starts from freshly created hive files, so the byte comparisons see only this
        // case's writes.
        std::filesystem::remove(machine);
        std::filesystem::remove(user);
        // A setting of the user's, so that the user's hive is there.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Other");
        HKEY other = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &other, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(other);
        // Setup per state. The server is registered in every case except registering without a
        // server. Unregister cases also register the provider. The no-server unregister case then
        // removes the server, leaving a listed provider with no server to remove it.
        if (c.state != State::NoProviderServer || c.unregister)
            registerModule(kServerModule);
        if (c.unregister)
            registerModule(kTestProviderModule);
        if (c.state == State::NoProviderServer && c.unregister) {
            const ks::test::RunResult u = regsvr(kServerModule, true);
            ASSERT_EQ(u.exitCode, 0) << u.err;
        }
        // Snapshots of both hive files, compared byte for byte after a failing run.
        const std::string machineBefore = ks::test::readFile(machine);
        const std::string userBefore = ks::test::readFile(user);
        if (c.state == State::UserHiveUnreadable) {
            ASSERT_EQ(chmod(user.c_str(), 0), 0);
        }

        // Only the unreadable-hive case runs behind the other-user prefix; every other case runs
        // ksregsvr directly.
        std::vector<std::string> argv = c.state == State::UserHiveUnreadable ? boundUser : std::vector<std::string>{};
        argv.push_back(std::string(KS_BIN_DIR) + "/ksregsvr");
        if (c.unregister)
            argv.push_back("-u");
        argv.push_back(provider);
        const ks::test::RunResult r = ks::test::run(argv);
        // The mode is restored before any expectation, so the key checks below and the next case
        // can read the hive again.
        ASSERT_EQ(chmod(user.c_str(), 0600), 0);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        // On success stdout holds exactly one line naming the entry point and the module; on
        // failure stdout stays empty.
        EXPECT_EQ(r.out, c.exitCode == 0 ? std::string(c.unregister ? "DllUnregisterServer" : "DllRegisterServer") +
                                               " in " + provider + " succeeded.\n"
                                         : "");
        if (c.exitCode != 0) {
            EXPECT_TRUE(machineBefore == ks::test::readFile(machine)) << "the machine hive changed";
            EXPECT_TRUE(userBefore == ks::test::readFile(user)) << "the user's hive changed";
        }
        // The provider list and the classes agree with what was said.
        EXPECT_EQ(keyExists(fullKey), c.listedAfter);
        EXPECT_EQ(keyExists(plainKey), c.listedAfter);
        // ksreg query exits 0 when the full provider's class key exists and 1 when it is gone, so
        // the classes must agree with the list.
        EXPECT_EQ(ksreg({"query", "HKCR\\KSTestProvider.KSFullProvider.1\\CLSID"}).exitCode, c.listedAfter ? 0 : 1);
    }
}

TEST(SelfRegistration, OnlyTheLastProviderClassFailingFailsTheRegistration)
{
    registerModule(kServerModule);
    // The first class cannot be created: the second still registers.
    ks::test::RunResult r = regsvr(kTestProviderModule, false, {"KS_TEST_PROVIDER_FAIL=KSFullProvider"});
    // KS_TEST_PROVIDER_FAIL names the classes the test provider fails to create. Failing only the
    // first class still succeeds, and only the plain provider ends up listed.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(classNamesOf(newServer()), std::vector<std::wstring>{kPlainClassName});

    // The last class cannot be created: the registration fails with the
    // creation's result, and nothing of it is kept (the first class was
    // announced before), not even the classes.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRoot.c_str());
    // Clears the full provider's class that the first run registered, so the check after the
    // failing run cannot pass on leftovers.
    ksreg({"delete", "HKCR\\KSTestProvider.KSFullProvider.1"});
    r = regsvr(kTestProviderModule, false, {"KS_TEST_PROVIDER_FAIL=KSPlainProvider"});
    EXPECT_EQ(r.exitCode, 1);
    // 0x8000FFFF is the failed creation's own result, passed through by ksregsvr.
    EXPECT_NE(r.err.find("failed with error code 0x8000FFFF, E_UNEXPECTED; the registry was left as it was"), std::string::npos)
        << r.err;
    EXPECT_EQ(countOf(newServer()), 0);
    // Even the first class, announced before the failure, loses its class key.
    EXPECT_EQ(ksreg({"query", "HKCR\\KSTestProvider.KSFullProvider.1\\CLSID"}).exitCode, 1);

    // The same rule holds for unregistration.
    registerModule(kTestProviderModule);
    // Failing the first class on unregister still succeeds: the plain provider is removed and the
    // full one stays listed.
    r = regsvr(kTestProviderModule, true, {"KS_TEST_PROVIDER_FAIL=KSFullProvider"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(classNamesOf(newServer()), std::vector<std::wstring>{kFullClassName});
    // Failing both classes fails the run and leaves the list exactly as it was.
    r = regsvr(kTestProviderModule, true, {"KS_TEST_PROVIDER_FAIL=KSFullProvider,KSPlainProvider"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(classNamesOf(newServer()), std::vector<std::wstring>{kFullClassName});
    // A clean unregistration removes the remaining entry.
    r = regsvr(kTestProviderModule, true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(countOf(newServer()), 0);
}

TEST(SelfRegistration, ClassRegistrationFailureIsAnsweredAtOnce)
{
    registerModule(kServerModule);
    // KESTROM_REGISTRY_READONLY is set to make the machine hive refuse writes. The access-denied
    // code 0x80070005 must reach stderr.
    const ks::test::RunResult r =
        regsvr(kTestProviderModule, false, {"KESTROM_REGISTRY_READONLY=HKEY_LOCAL_MACHINE"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("0x80070005"), std::string::npos) << r.err;
    // The provider list's root is not even created: the failure stops the run before anything is
    // announced.
    EXPECT_FALSE(keyExists(kRoot));
}

}  // namespace
