// The ksregsvr tool.
#include "acttest.h"
#include "testcomponent.h"

#include "ksactivation.h"
#include "kscomptr.h"
#include "ksfiles.h"

#include <filesystem>

using namespace acttest;

namespace {

const std::wstring kInproc = L"CLSID\\" + ks::guidToString(CLSID_ActivationSample) + L"\\InprocServer32";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(Ksregsvr, RegistersAndUnregisters)
{
    auto r = tool("ksregsvr", {componentPath()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(contains(r.out, "DllRegisterServer in ")) << r.out;
    EXPECT_TRUE(contains(r.out, " succeeded.")) << r.out;
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, kInproc));

    r = tool("ksregsvr", {"-u", componentPath()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(contains(r.out, "DllUnregisterServer in ")) << r.out;
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + ks::guidToString(CLSID_ActivationSample)));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"CLSID"));

    // Unregistering what is not registered is no failure.
    r = tool("ksregsvr", {"-u", componentPath()});
    EXPECT_EQ(0, r.exitCode) << r.err;
}

// A relative module name is registered as the absolute, normalised path.
TEST(Ksregsvr, RegistersTheAbsolutePath)
{
    const std::string copy = copyComponent("ks_activation_test_rel.so");
    std::filesystem::create_directory(ks::test::tempDir() + "/sub");
    auto r = ks::test::run({"/bin/sh", "-c",
                            "cd \"$0\" && exec \"$1\" ./sub/../ks_activation_test_rel.so",
                            ks::test::tempDir(), std::string(KS_BIN_DIR) + "/ksregsvr"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(wide(copy), defaultText(HKEY_CLASSES_ROOT, kInproc));
    EXPECT_EQ(L"Apartment", defaultText(HKEY_CLASSES_ROOT, kInproc, L"ThreadingModel"));
}

// A module whose path is no UTF-8 is registered under its own bytes: the
// class is created from that file, and a copy whose folder differs in one
// such byte is another path.
TEST(Ksregsvr, AModuleWhosePathIsNotUtf8IsRegisteredUnderItsBytes)
{
    std::string registered;
    for (const char* folder : {"/t\xE9", "/t\xE8"}) {
        SCOPED_TRACE(ks::printableText(folder));
        const std::string dir = ks::test::tempDir() + folder;
        std::filesystem::create_directory(dir);
        const std::string module = dir + "/component.so";
        std::filesystem::copy_file(componentPath(), module);
        const auto r = tool("ksregsvr", {module});
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("DllRegisterServer in " + ks::printableText(module) + " succeeded.\n", r.out);
        EXPECT_EQ(ks::wideFromFileName(module), defaultText(HKEY_CLASSES_ROOT, kInproc));
        ks::ComPtr<IActivationSample> object;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ActivationSample, nullptr, CLSCTX_INPROC_SERVER,
                                         KS_IID(IActivationSample), object.out()));
        // The object's code is the copy's: its table of members lies in that file.
        EXPECT_EQ(ks::wideFromFileName(module), ks::modulePathOf(*reinterpret_cast<void**>(object.get())));
        registered = module;
    }
    EXPECT_NE(std::string::npos, ks::test::readFile(ks::test::tempDir() + "/registry/HKEY_LOCAL_MACHINE.hive")
                                     .find("@=sz:\"" + ks::test::tempDir() + "/t\\x{dce8}/component.so\\0\""));
}

TEST(Ksregsvr, FailuresExitNonZeroWithAMessage)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        std::string message;
    };
    const std::string missing = ks::test::tempDir() + "/missing.so";
    const std::string plain = ks::test::tempDir() + "/plain";
    ks::test::writeFile(plain, "a file\n");
    const Case cases[] = {
        {"no arguments", {}, {}, 2, "usage: ksregsvr [-u] MODULE\n"},
        {"only the option", {"-u"}, {}, 2, "ksregsvr: MODULE missing; give the path of a component\n"},
        {"unknown option", {"-x", componentPath()}, {}, 2,
         "ksregsvr: unknown option \"-x\"; allowed: -u (unregister), --help\n"},
        {"empty module", {""}, {}, 2, "ksregsvr: MODULE is empty; give the path of a component\n"},
        {"two modules", {componentPath(), "b.so"}, {}, 2,
         "ksregsvr: one MODULE at a time; got \"" + componentPath() + "\" and \"b.so\"\n"},
        {"missing module", {missing}, {}, 1, "ksregsvr: cannot load " + missing + ":"},
        {"no DllRegisterServer", {noEntryPath()}, {}, 1,
         "ksregsvr: " + noEntryPath() + " was loaded, but the entry point DllRegisterServer was not found"},
        {"no DllUnregisterServer", {"-u", noEntryPath()}, {}, 1, "the entry point DllUnregisterServer was not found"},
        {"registry not writable", {componentPath()}, {"KESTROM_REGISTRY_READONLY=HKEY_LOCAL_MACHINE"}, 1,
         "ksregsvr: DllRegisterServer in " + componentPath() + " failed with error code 0x80070005"},
        // The folder is named with what is wrong with it, before the code.
        {"registry folder is a file", {componentPath()}, {"KESTROM_REGISTRY=" + plain}, 1,
         "ksplatform: the registry folder " + plain +
             " is a file, not a folder; nothing was written to the registry\nksregsvr: DllRegisterServer in " +
             componentPath() + " failed with error code 0x800703F5\n"},
        {"registry folder below a file", {componentPath()}, {"KESTROM_REGISTRY=" + plain + "/registry"}, 1,
         "ksplatform: the registry folder " + plain + "/registry cannot be made: " + plain +
             " is a file, not a folder; nothing was written to the registry\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = tool("ksregsvr", c.args, c.env);
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ("", r.out);
        // A bad argument is one line; the full usage only without arguments.
        if (c.exitCode == 2 && !c.args.empty()) {
            EXPECT_EQ(c.message, r.err);
        }
    }
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kInproc));
}

TEST(Ksregsvr, HelpPrintsTheUsageOnStandardOutput)
{
    for (const char* option : {"--help", "-h"}) {
        auto r = tool("ksregsvr", {option});
        EXPECT_EQ(0, r.exitCode) << option;
        EXPECT_EQ(0u, r.out.find("usage: ksregsvr [-u] MODULE\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "before the data providers")) << r.out;
        EXPECT_EQ("", r.err);
    }
}

// A module that announces a data provider while no provider server can be
// created succeeds as before (the provider ignores the answer), and
// ksregsvr says on standard error that the provider is not listed.
TEST(Ksregsvr, WarnsWhenADataProviderFindsNoProviderServer)
{
    const std::string announcer = std::string(KS_LIB_DIR) + "/ks_activation_test_announcer.so";
    const std::wstring serverKey = L"CLSID\\{155AC305-D288-11D3-91D8-00400536072C}\\InprocServer32";
    const std::string gone = ks::test::tempDir() + "/gone/KSProviderServer.so";
    enum class Server { None, Existing, Missing };
    struct Case {
        const char* what;
        Server server;
        std::vector<std::string> args;
        std::string warning;  // empty: no warning at all
    };
    const std::string notListed = ": the provider is not in the provider list. Register the provider server "
                                  "(KSProviderServer.so) first, then " + announcer + " again.\n";
    const Case cases[] = {
        {"provider, no provider server", Server::None, {announcer},
         "ksregsvr: warning: " + announcer + " holds a data provider, but no provider server is registered" +
             notListed},
        {"provider, provider server file gone", Server::Missing, {announcer},
         "ksregsvr: warning: " + announcer + " holds a data provider, but the registered provider server " + gone +
             " does not exist" + notListed},
        {"provider, provider server registered", Server::Existing, {announcer}, ""},
        {"unregistering a provider, no provider server", Server::None, {"-u", announcer},
         "ksregsvr: warning: " + announcer + " holds a data provider, but no provider server is registered: its "
         "entry in the provider list, if any, stays. Register the provider server (KSProviderServer.so), run "
         "ksregsvr -u on " + announcer + " again, then unregister the provider server.\n"},
        {"unregistering a provider, provider server registered", Server::Existing, {"-u", announcer}, ""},
        {"other component, no provider server", Server::None, {componentPath()}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{155AC305-D288-11D3-91D8-00400536072C}");
        if (c.server == Server::Existing)
            setText(HKEY_CLASSES_ROOT, serverKey, L"", wide(componentPath()));
        if (c.server == Server::Missing)
            setText(HKEY_CLASSES_ROOT, serverKey, L"", wide(gone));
        auto r = tool("ksregsvr", c.args);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_TRUE(contains(r.out, " succeeded.\n")) << r.out;
        EXPECT_EQ(c.warning, r.err);
    }
}

// A registration is one change of the registry: when it cannot be written
// (here a file-size limit; a full disk alike) both hives stay as they were
// and the failure is told, not ended by the limit's signal,
// byte for byte, and the component registered before can still be created.
TEST(Ksregsvr, AFailedWriteLeavesTheRegistrationAsItWas)
{
    const std::string module = std::string(KS_LIB_DIR) + "/ks_activation_test_twohives.so";
    const std::string folder = ks::test::tempDir() + "/registry";
    const std::string machine = folder + "/HKEY_LOCAL_MACHINE.hive";
    const std::string user = folder + "/HKEY_CURRENT_USER.hive";
    const std::wstring listEntry = L"Software\\KSActivationTest\\List\\" + ks::guidToString(CLSID_ActivationTwoHives);
    const std::wstring inproc = L"CLSID\\" + ks::guidToString(CLSID_ActivationTwoHives) + L"\\InprocServer32";
    // The same component in a folder with a longer name: registered there,
    // the machine hive grows.
    const std::string longer = ks::test::tempDir() + "/" + std::string(module.size(), 'd');
    std::filesystem::create_directories(longer);
    const std::string moved = longer + "/ks_activation_test_twohives.so";
    std::filesystem::copy_file(module, moved);

    const std::string notWritten = " could not be written (File too large); it was left as it was\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool userEntryFits;  // the limit lets the user hive's new version through, not the machine's
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        // Nothing changes: nothing is written, so the limit is never met.
        {"the same registration again", {module}, false, 0, ""},
        {"registered again at another path", {moved}, false, 1,
         "ksplatform: the registry hive " + machine + notWritten + "ksregsvr: the registration of " + moved +
             " could not be written to the registry in " + folder +
             " (error code 0x800703F5); the registry was left as it was\n"},
        {"unregistered", {"-u", module}, true, 1,
         "ksplatform: the registry hive " + machine + notWritten + "ksregsvr: the unregistration of " + module +
             " could not be written to the registry in " + folder +
             " (error code 0x800703F5); the registry was left as it was\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software");
        auto r = tool("ksregsvr", {module});
        ASSERT_EQ(0, r.exitCode) << r.err;
        // Other entries of the machine hive make it far larger than the user's.
        setText(HKEY_LOCAL_MACHINE, L"Software\\Other", L"", std::wstring(3000, L'o'));
        const std::string machineBefore = ks::test::readFile(machine);
        const std::string userBefore = ks::test::readFile(user);
        ASSERT_GT(machineBefore.size(), 2 * userBefore.size());
        {
            // The signal's default action, as under a shell's ulimit:
            // ksregsvr reports the failed write itself.
            ks::test::FileSizeLimit limit(c.userEntryFits ? userBefore.size() : machineBefore.size() - 1,
                                          ks::test::FileSizeLimit::Signal::Default);
            r = tool("ksregsvr", c.args);
        }
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_EQ(c.err, r.err);
        EXPECT_TRUE(machineBefore == ks::test::readFile(machine)) << "the machine hive changed";
        EXPECT_TRUE(userBefore == ks::test::readFile(user)) << "the user hive changed";
        EXPECT_EQ(wide(module), defaultText(HKEY_CLASSES_ROOT, inproc));
        EXPECT_EQ(L"Two Hives", defaultText(HKEY_CURRENT_USER, listEntry, L"Name"));
        ks::ComPtr<IActivationSample> object;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ActivationTwoHives, nullptr, CLSCTX_INPROC_SERVER,
                                         KS_IID(IActivationSample), object.out()));
        LONG answer = 0;
        EXPECT_EQ(S_OK, object->get_Answer(&answer));
        EXPECT_EQ(42, answer);
    }
}
