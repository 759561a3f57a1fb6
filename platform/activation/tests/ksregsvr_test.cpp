// The ksregsvr tool.
#include "acttest.h"
#include "testcomponent.h"

#include "ksactivation.h"
#include "kscomptr.h"
#include "ksfiles.h"
#include "ksotheruser.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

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
         "ksregsvr: DllRegisterServer in " + componentPath() + " failed with error code 0x80070005, E_ACCESSDENIED"},
        // The folder is named with what is wrong with it, before the code.
        {"registry folder is a file", {componentPath()}, {"KESTROM_REGISTRY=" + plain}, 1,
         "ksplatform: the registry folder " + plain +
             " is a file, not a folder; nothing was written to the registry\nksregsvr: DllRegisterServer in " +
             componentPath() +
             " failed with error code 0x800703F5, ERROR_CANTWRITE: the registry could not be written; the registry "
             "was left as it was\n"},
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
// created is not registered, whatever the module answers (a provider
// announces itself only to a registered provider server): exit 1, the
// registry as it was, and what to register first.
TEST(Ksregsvr, ADataProviderWithoutAProviderServerIsNotRegistered)
{
    const std::string announcer = std::string(KS_LIB_DIR) + "/ks_activation_test_announcer.so";
    const std::wstring serverKey = L"CLSID\\{155AC305-D288-11D3-91D8-00400536072C}\\InprocServer32";
    const std::string gone = ks::test::tempDir() + "/gone/KSProviderServer.so";
    const std::string machine = ks::test::tempDir() + "/registry/HKEY_LOCAL_MACHINE.hive";
    enum class Server { None, Existing, Missing };
    struct Case {
        const char* what;
        Server server;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const std::string notRegistered = ": a provider announces itself only to a registered provider server; the "
                                      "registry was left as it was. Register the provider server "
                                      "(KSProviderServer.so) first, then " + announcer + " again.\n";
    const Case cases[] = {
        {"provider, no provider server", Server::None, {announcer}, 1,
         "ksregsvr: " + announcer + " holds a data provider, but no provider server is registered" + notRegistered},
        {"provider, provider server file gone", Server::Missing, {announcer}, 1,
         "ksregsvr: " + announcer + " holds a data provider, but the registered provider server " + gone +
             " does not exist" + notRegistered},
        {"provider, provider server registered", Server::Existing, {announcer}, 0, ""},
        {"unregistering a provider, no provider server", Server::None, {"-u", announcer}, 1,
         "ksregsvr: " + announcer + " holds a data provider, but no provider server is registered, so its entry in "
         "the provider list cannot be removed; the registry was left as it was. Register the provider server "
         "(KSProviderServer.so), run ksregsvr -u on " + announcer + " again, then unregister the provider server.\n"},
        {"unregistering a provider, provider server registered", Server::Existing, {"-u", announcer}, 0, ""},
        {"other component, no provider server", Server::None, {componentPath()}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID");
        if (c.server == Server::Existing)
            setText(HKEY_CLASSES_ROOT, serverKey, L"", wide(componentPath()));
        if (c.server == Server::Missing)
            setText(HKEY_CLASSES_ROOT, serverKey, L"", wide(gone));
        const std::string before = ks::test::readFile(machine);
        auto r = tool("ksregsvr", c.args);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
        EXPECT_EQ(c.err, r.err);
        if (c.exitCode == 0) {
            EXPECT_TRUE(contains(r.out, " succeeded.\n")) << r.out;
        } else {
            EXPECT_EQ("", r.out);
            EXPECT_TRUE(before == ks::test::readFile(machine)) << "the machine hive changed";
        }
    }
    // The component that announces nothing was registered.
    EXPECT_EQ(wide(componentPath()), defaultText(HKEY_CLASSES_ROOT, kInproc));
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
             " (error code 0x800703F5, ERROR_CANTWRITE: the registry could not be written); the registry was left as it was\n"},
        {"unregistered", {"-u", module}, true, 1,
         "ksplatform: the registry hive " + machine + notWritten + "ksregsvr: the unregistration of " + module +
             " could not be written to the registry in " + folder +
             " (error code 0x800703F5, ERROR_CANTWRITE: the registry could not be written); the registry was left as it was\n"},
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

namespace {

const std::string kTwoHives = std::string(KS_LIB_DIR) + "/ks_activation_test_twohives.so";

std::string registryFolder()
{
    return ks::test::tempDir() + "/registry";
}

std::string hive(const char* name)
{
    return registryFolder() + "/" + name + ".hive";
}

// The copies of damaged hives kept in the registry folder.
std::vector<std::string> damagedCopies()
{
    std::vector<std::string> copies;
    for (const auto& e : std::filesystem::directory_iterator(registryFolder()))
        if (contains(e.path().filename().string(), ".damaged-"))
            copies.push_back(e.path().string());
    std::sort(copies.begin(), copies.end());
    return copies;
}

// `text` with the first line holding `part` replaced by `line`.
std::string withLine(const std::string& text, const std::string& part, const std::string& line)
{
    const size_t at = text.find(part);
    if (at == std::string::npos)
        return text;
    const size_t start = text.rfind('\n', at) + 1;
    return text.substr(0, start) + line + text.substr(text.find('\n', at));
}

}  // namespace

// A damaged hive is reported with what mends it, and one registration run
// mends it, although every value it writes is there already: a write to a
// hive loaded damaged rewrites it whole. The damaged bytes are kept beside
// it once, also when an earlier run that kept them failed.
TEST(Ksregsvr, ARegistrationRunMendsADamagedHive)
{
    auto r = tool("ksregsvr", {kTwoHives});
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string machine = hive("HKEY_LOCAL_MACHINE"), user = hive("HKEY_CURRENT_USER");
    const std::string cleanMachine = ks::test::readFile(machine), cleanUser = ks::test::readFile(user);
    const auto mends = [](const std::string& file) {
        return "; registering the components again (ksregsvr) mends it, keeping the damaged file beside it as " +
               file + ".damaged-<UTC time>\n";
    };
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> damage;
        std::string machineLine, userLine;  // the damage as reported
    };
    const Case cases[] = {
        {"the end line cut", [](const std::string& t) { return t.substr(0, t.rfind("; end")); },
         "the file ends early); 1 damaged line(s)", "the file ends early); 1 damaged line(s)"},
        {"one bad line",
         [](const std::string& t) {
             return withLine(withLine(t, "\"ThreadingModel\"", "\"ThreadingModel\"=sz:\"Apart"), "\"Name\"",
                             "\"Name\"=sz:\"Two");
         },
         "bad quoted data); 1 damaged line(s)", "bad quoted data); 1 damaged line(s)"},
        {"zero bytes", [](const std::string&) { return std::string(); }, "the file is empty); 1 damaged line(s)",
         "the file is empty); 1 damaged line(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& copy : damagedCopies())
            std::filesystem::remove(copy);
        const std::string damagedMachine = c.damage(cleanMachine), damagedUser = c.damage(cleanUser);
        ks::test::writeFile(machine, damagedMachine);
        ks::test::writeFile(user, damagedUser);

        // A run whose commit fails keeps the copies and leaves both hives.
        r = tool("ksregsvr", {kTwoHives}, {"KESTROM_REGISTRY_TEST_FAIL_RENAME=HKEY_LOCAL_MACHINE"});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_TRUE(damagedMachine == ks::test::readFile(machine));
        EXPECT_TRUE(damagedUser == ks::test::readFile(user));
        ASSERT_EQ(2u, damagedCopies().size()) << r.err;

        r = tool("ksregsvr", {kTwoHives});
        EXPECT_EQ(0, r.exitCode);
        const std::string line = "ksplatform: the registry hive ";
        EXPECT_TRUE(contains(r.err, line + machine + " is damaged at line ")) << r.err;
        EXPECT_TRUE(contains(r.err, c.machineLine + " were skipped, the rest was loaded" + mends(machine))) << r.err;
        EXPECT_TRUE(contains(r.err, line + user + " is damaged at line ")) << r.err;
        EXPECT_TRUE(contains(r.err, c.userLine + " were skipped, the rest was loaded" + mends(user))) << r.err;
        // Rewritten whole: the hives are what a clean registration wrote,
        // and the damaged bytes are kept once, beside each.
        EXPECT_TRUE(cleanMachine == ks::test::readFile(machine)) << ks::test::readFile(machine);
        EXPECT_TRUE(cleanUser == ks::test::readFile(user)) << ks::test::readFile(user);
        const std::vector<std::string> copies = damagedCopies();
        ASSERT_EQ(2u, copies.size());
        for (const auto& [file, bytes] : {std::pair(machine, damagedMachine), std::pair(user, damagedUser)}) {
            const auto copy = std::find_if(copies.begin(), copies.end(),
                                           [&](const std::string& p) { return p.compare(0, file.size(), file) == 0; });
            ASSERT_NE(copies.end(), copy);
            EXPECT_TRUE(bytes == ks::test::readFile(*copy));
            EXPECT_TRUE(contains(r.err, "ksplatform: the damaged registry hive " + file +
                                            " was rewritten whole; the damaged file was kept as " + *copy + "\n"))
                << r.err;
        }

        // Mended: the next run says nothing and keeps nothing more.
        r = tool("ksregsvr", {kTwoHives});
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ("", r.err);
        EXPECT_EQ(copies, damagedCopies());
    }
}

// When the second hive cannot be put in place after the first was
// replaced, the messages say which hive holds the change and which was
// left, and that running again mends it; it does.
TEST(Ksregsvr, ACommitThatFailsHalfWaySaysWhatHappened)
{
    const std::string machine = hive("HKEY_LOCAL_MACHINE"), user = hive("HKEY_CURRENT_USER");
    const std::wstring listEntry = L"Software\\KSActivationTest\\List\\" + ks::guidToString(CLSID_ActivationTwoHives);
    const std::wstring inproc = L"CLSID\\" + ks::guidToString(CLSID_ActivationTwoHives) + L"\\InprocServer32";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* work;
        bool registeredAfter;  // once mended
    };
    const Case cases[] = {
        {"registration", {kTwoHives}, "registration", true},
        {"unregistration", {"-u", kTwoHives}, "unregistration", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string userBefore = ks::test::readFile(user);
        auto r = tool("ksregsvr", c.args, {"KESTROM_REGISTRY_TEST_FAIL_RENAME=HKEY_CURRENT_USER"});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_EQ("", r.out);
        EXPECT_EQ("ksplatform: the registry hive " + user + " could not be put in place (Input/output error) after " +
                      machine + " was replaced: the change is in " + machine + " only, " + user +
                      " was left as it was; making the change again mends it\n"
                      "ksregsvr: the " + c.work + " of " + kTwoHives + " was written to the registry in " +
                      registryFolder() +
                      " only in part (error code 0x80071A46, ERROR_TRANSACTION_INTEGRITY_VIOLATED: the registry "
                      "change was written in part: one hive was replaced, the other was not); run ksregsvr" +
                      (c.registeredAfter ? "" : " -u") + " on " + kTwoHives + " again to complete it\n",
                  r.err);
        // As said: the machine hive holds the change, the user's does not.
        EXPECT_EQ(c.registeredAfter, defaultText(HKEY_CLASSES_ROOT, inproc).has_value());
        EXPECT_TRUE(userBefore == ks::test::readFile(user));
        EXPECT_NE(c.registeredAfter, defaultText(HKEY_CURRENT_USER, listEntry, L"Name").has_value());

        r = tool("ksregsvr", c.args);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(c.registeredAfter, defaultText(HKEY_CLASSES_ROOT, inproc).has_value());
        EXPECT_EQ(c.registeredAfter, defaultText(HKEY_CURRENT_USER, listEntry, L"Name").has_value());
    }
}

// A registry whose lock files cannot be made (a read-only file system, a
// folder the user may not write) fails the unregistration with one line
// about the lock, however many writes the entry point tries.
TEST(Ksregsvr, ALockThatCannotBeTakenIsSaidOnce)
{
    auto r = tool("ksregsvr", {kTwoHives});
    ASSERT_EQ(0, r.exitCode) << r.err;
    for (const char* lock : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"})
        std::filesystem::remove(hive(lock) + ".lock");
    const std::string machine = hive("HKEY_LOCAL_MACHINE");
    const std::string machineBefore = ks::test::readFile(machine);
    const std::string ksregsvr = std::string(KS_BIN_DIR) + "/ksregsvr";
    const std::string folder = registryFolder();
    struct Case {
        const char* what;
        std::string reason;
    };
    const Case cases[] = {{"a read-only file system", "Read-only file system"},
                          {"a folder the user may not write", "Permission denied"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv;
        if (c.reason == "Permission denied") {
            std::string whyNot;
            if (!ks::test::otherUserPrefix(argv, &whyNot)) {
                std::printf("skipped (%s)\n", whyNot.c_str());
                continue;
            }
            ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
            argv.insert(argv.end(), {ksregsvr, "-u", kTwoHives});
        } else {
            // A mount namespace of its own, where the folder is mounted
            // read-only; only where the system lets the tests make one.
            const std::vector<std::string> readOnly = {
                "/usr/bin/unshare", "-m", "--", "/bin/sh", "-c",
                "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" \"$0\" && exec \"$@\"", folder};
            std::vector<std::string> probe = readOnly;
            probe.push_back("/bin/true");
            const auto probed = ks::test::run(probe);
            if (probed.exitCode != 0) {
                std::printf("skipped (no read-only mount here: %s)\n", probed.err.c_str());
                continue;
            }
            argv = readOnly;
            argv.insert(argv.end(), {ksregsvr, "-u", kTwoHives});
        }
        r = ks::test::run(argv);
        ::chmod(folder.c_str(), 0700);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_EQ("ksplatform: the registry hive " + machine + " could not be written: its lock file " + machine +
                      ".lock cannot be used (" + c.reason + "); it was left as it was\n"
                      "ksregsvr: DllUnregisterServer in " + kTwoHives +
                      " failed with error code 0x80070005, E_ACCESSDENIED; the registry was left as it was\n",
                  r.err);
        EXPECT_TRUE(machineBefore == ks::test::readFile(machine));
    }
}
