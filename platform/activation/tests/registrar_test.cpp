// The registrar helpers and the key layout they write.
#include "acttest.h"
#include "testcomponent.h"

#include "ksregistrar.h"

using namespace acttest;

namespace {

// Braced text forms of CLSID_ActivationSample, CLSID_ActivationPlain and LIBID_ActivationTest, the
// way ksreg prints them in key paths and values.
const std::string kSample = "{6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A11}";
const std::string kPlain = "{6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A12}";
const std::string kLib = "{6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A1F}";

// Builds one default-value line of a ksreg dump, where a string shows its terminating NUL: sz("0")
// gives @=sz:"0\0" and a newline. Callers add one more newline to end the key's section.
std::string sz(const std::string& text)
{
    return "@=sz:\"" + text + "\\0\"\n";
}

// The keys of one class as ksreg prints them below HKEY_CLASSES_ROOT\CLSID.
std::string classKeys(const std::string& clsid, const std::string& name, bool typeLib, const std::string& module)
{
    // k lacks its closing bracket, so each subkey appends "\\Name]". Programmable carries no
    // value, so its section is the header and a blank line. The TypeLib subkey appears only when
    // typeLib is true.
    const std::string k = "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid;
    return k + "]\n" + sz(name + " Class") + "\n" +
           k + "\\InprocServer32]\n" + sz(module) + "\"ThreadingModel\"=sz:\"Apartment\\0\"\n\n" +
           k + "\\ProgID]\n" + sz("KSActivationTest." + name + ".1") + "\n" +
           k + "\\Programmable]\n\n" +
           (typeLib ? k + "\\TypeLib]\n" + sz(kLib) + "\n" : std::string()) +
           k + "\\VersionIndependentProgID]\n" + sz("KSActivationTest." + name) + "\n";
}

// Expected sections for the version-independent ProgID key, its CLSID and CurVer subkeys, and then
// the versioned ".1" key with its own CLSID subkey. The ".1" key follows CurVer in this expected
// order.
std::string progIdKeys(const std::string& clsid, const std::string& name)
{
    const std::string vi = "[HKEY_CLASSES_ROOT\\KSActivationTest." + name;
    return vi + "]\n" + sz(name + " Class") + "\n" +
           vi + "\\CLSID]\n" + sz(clsid) + "\n" +
           vi + "\\CurVer]\n" + sz("KSActivationTest." + name + ".1") + "\n" +
           vi + ".1]\n" + sz(name + " Class") + "\n" +
           vi + ".1\\CLSID]\n" + sz(clsid) + "\n";
}

// Dumps all of HKEY_CLASSES_ROOT; callers check exitCode and compare out against the whole
// expected text.
ks::test::RunResult dumpClasses()
{
    return tool("ksreg", {"dump", "HKCR"});
}

}  // namespace

// What ksregsvr writes for the test component, as ksreg shows it, and what
// ksregsvr -u leaves behind.
TEST(Registrar, LayoutShownByKsreg)
{
    const std::string module = componentPath();
    // ksregsvr registers both classes and the type library of the component, naming module as
    // their server file.
    auto r = tool("ksregsvr", {module});
    ASSERT_EQ(0, r.exitCode) << r.err;
    r = dumpClasses();
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string typeLib = "[HKEY_CLASSES_ROOT\\TypeLib\\" + kLib;
    // Keys are expected in name order. Sample's CLSID ({...A11}) precedes Plain's ({...A12}), but
    // KSActivationTest.Plain precedes KSActivationTest.Sample. The 409 LCID comes from kTypeLib in
    // testcomponent.cpp.
    EXPECT_EQ("[HKEY_CLASSES_ROOT]\n\n"
              "[HKEY_CLASSES_ROOT\\CLSID]\n\n" +
                  classKeys(kSample, "Sample", true, module) + classKeys(kPlain, "Plain", false, module) +
                  progIdKeys(kPlain, "Plain") + progIdKeys(kSample, "Sample") +
                  "[HKEY_CLASSES_ROOT\\TypeLib]\n\n" +
                  typeLib + "]\n\n" +
                  typeLib + "\\1.0]\n" + sz("KSActivationTest 1.0 Type Library") + "\n" +
                  typeLib + "\\1.0\\409]\n\n" +
                  typeLib + "\\1.0\\409\\win32]\n" + sz(module) + "\n" +
                  typeLib + "\\1.0\\FLAGS]\n" + sz("0") + "\n" +
                  typeLib + "\\1.0\\HELPDIR]\n" + sz(KS_LIB_DIR) + "\n",
              r.out);

    r = tool("ksregsvr", {"-u", module});
    ASSERT_EQ(0, r.exitCode) << r.err;
    r = dumpClasses();
    // Unregistration leaves the empty CLSID and TypeLib parents and removes both ProgID trees
    // entirely.
    EXPECT_EQ("[HKEY_CLASSES_ROOT]\n\n"
              "[HKEY_CLASSES_ROOT\\CLSID]\n\n"
              "[HKEY_CLASSES_ROOT\\TypeLib]\n\n",
              r.out);
}

// Registration replaces the class key whole; unregistration removes only
// what the layout names, and keeps keys that others put next to it.
TEST(Registrar, ReplacesTheClassKeyAndSparesOthers)
{
    const std::wstring classKey = L"CLSID\\" + ks::guidToString(CLSID_ActivationSample);
    const std::wstring otherClass = L"CLSID\\{6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A40}";
    const std::wstring libKey = L"TypeLib\\" + ks::guidToString(LIBID_ActivationTest);
    // Stale content that the component's layout does not name: a LocalServer32 subkey and a named
    // value on the class key. Registration must drop both.
    setText(HKEY_CLASSES_ROOT, classKey + L"\\LocalServer32", L"", L"stale");
    setText(HKEY_CLASSES_ROOT, classKey, L"Stale", L"value");
    // Neighbours registration must not touch: another class, a foreign subkey under the ProgID,
    // and a 2.0 version beside the registered 1.0.
    setText(HKEY_CLASSES_ROOT, otherClass + L"\\InprocServer32", L"", L"/elsewhere/other.so");
    setText(HKEY_CLASSES_ROOT, L"KSActivationTest.Sample\\Insertable", L"", L"");
    setText(HKEY_CLASSES_ROOT, libKey + L"\\2.0", L"", L"Another version");

    auto r = tool("ksregsvr", {componentPath()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey + L"\\LocalServer32"));
    EXPECT_EQ(std::nullopt, defaultText(HKEY_CLASSES_ROOT, classKey, L"Stale"));
    EXPECT_EQ(L"Sample Class", defaultText(HKEY_CLASSES_ROOT, classKey));

    r = tool("ksregsvr", {"-u", componentPath()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The class key is removed whole, because the replaced key holds only what registration wrote.
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey));
    EXPECT_EQ(L"/elsewhere/other.so", defaultText(HKEY_CLASSES_ROOT, otherClass + L"\\InprocServer32"));
    // The ProgID key holds something that is not ours: only our subkeys go.
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"KSActivationTest.Sample\\Insertable"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"KSActivationTest.Sample\\CLSID"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"KSActivationTest.Sample\\CurVer"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"KSActivationTest.Sample.1"));
    // Only the registered version subkey goes, and the 2.0 key written above keeps its value.
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, libKey + L"\\1.0"));
    EXPECT_EQ(L"Another version", defaultText(HKEY_CLASSES_ROOT, libKey + L"\\2.0"));
}

TEST(Registrar, GenericLayouts)
{
    using ks::KeyRemoval;
    // Kept is NoRemove, so removal never deletes it or its values. Forced is ForceRemove, so
    // writing recreates it from scratch and removal deletes it. Plain is Remove, so writing merges
    // into it and removal deletes it only once nothing foreign is left below.
    const std::vector<ks::RegistryKeyLayout> layout{
        {L"Kept", KeyRemoval::NoRemove, {ks::stringValue(L"", L"root")},
         {{L"Forced", KeyRemoval::ForceRemove, {ks::dwordValue(L"Flags", 0x2a)}, {}},
          {L"Plain", KeyRemoval::Remove, {ks::stringValue(L"Name", L"x")}, {}}}}};
    HKEY root = HKEY_CURRENT_USER;
    // Writing the layout deletes this, because Forced is rebuilt whole.
    setText(root, L"Kept\\Forced\\Old", L"", L"replaced");
    // This survives both the write and the first removal, because Plain is only merged into.
    setText(root, L"Kept\\Plain\\Foreign", L"", L"stays");
    ASSERT_EQ(S_OK, ks::writeKeyLayout(root, layout));
    EXPECT_FALSE(keyExists(root, L"Kept\\Forced\\Old"));
    EXPECT_TRUE(keyExists(root, L"Kept\\Plain\\Foreign"));
    EXPECT_EQ(L"x", defaultText(root, L"Kept\\Plain", L"Name"));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root, L"Kept\\Forced", 0, KEY_READ, &key));
    // size must start at the buffer size for RegQueryValueExW. The value 0x2a is 42.
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Flags", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(0x2au, value);
    RegCloseKey(key);

    ASSERT_EQ(S_OK, ks::removeKeyLayout(root, layout));
    // Kept's default value outlives removal along with the key itself.
    EXPECT_EQ(L"root", defaultText(root, L"Kept"));
    EXPECT_FALSE(keyExists(root, L"Kept\\Forced"));
    EXPECT_TRUE(keyExists(root, L"Kept\\Plain\\Foreign"));
    // With the foreign subkey gone, a second removal also deletes Plain.
    RegDeleteTreeW(root, L"Kept\\Plain\\Foreign");
    ASSERT_EQ(S_OK, ks::removeKeyLayout(root, layout));
    EXPECT_FALSE(keyExists(root, L"Kept\\Plain"));
    EXPECT_TRUE(keyExists(root, L"Kept"));
    // Removing what is not there is no failure and creates nothing.
    RegDeleteTreeW(root, L"Kept");
    EXPECT_EQ(S_OK, ks::removeKeyLayout(root, layout));
    EXPECT_FALSE(keyExists(root, L"Kept"));

    // Bad names are refused before anything is written.
    for (const wchar_t* bad : {L"", L"a\\b"}) {
        // The copy adds a subkey named either empty or with a backslash. Kept was deleted above,
        // so its absence after each call shows that neither call wrote anything.
        std::vector<ks::RegistryKeyLayout> wrong = layout;
        wrong[0].subkeys.push_back({bad, KeyRemoval::Remove, {}, {}});
        EXPECT_EQ(E_INVALIDARG, ks::writeKeyLayout(root, wrong));
        EXPECT_EQ(E_INVALIDARG, ks::removeKeyLayout(root, wrong));
        EXPECT_FALSE(keyExists(root, L"Kept"));
    }
}

TEST(Registrar, FailuresAreAnswered)
{
    const ks::ClassRegistration cls =
        ks::classRegistration(L"KSActivationTest", L"Sample", CLSID_ActivationSample, &LIBID_ActivationTest);
    // Fields are the LIBID, major 1, minor 0, LCID 0 and the description. With LCID 0 the win32
    // path is "1.0\\0\\win32", as checked below.
    const ks::TypeLibRegistration lib{LIBID_ActivationTest, 1, 0, 0, L"KSActivationTest 1.0 Type Library"};
    // An empty module path is refused with the self-registration error for each kind. The absent
    // parents show that nothing was written, not even CLSID or TypeLib.
    EXPECT_EQ(SELFREG_E_CLASS, ks::registerClass(cls, L""));
    EXPECT_EQ(SELFREG_E_TYPELIB, ks::registerTypeLib(lib, L""));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"TypeLib"));

    const std::wstring libKey = L"TypeLib\\" + ks::guidToString(LIBID_ActivationTest) + L"\\1.0";
    ASSERT_EQ(S_OK, ks::registerClass(cls, L"/opt/x/component.so"));
    ASSERT_EQ(S_OK, ks::registerTypeLib(lib, L"/opt/x/component.so"));
    // HELPDIR is the module path without its file name: "/opt/x/component.so" gives "/opt/x".
    EXPECT_EQ(L"/opt/x", defaultText(HKEY_CLASSES_ROOT, libKey + L"\\HELPDIR"));
    EXPECT_EQ(L"/opt/x/component.so", defaultText(HKEY_CLASSES_ROOT, libKey + L"\\0\\win32"));

    // With the HKEY_LOCAL_MACHINE hive read-only, every registry write under HKEY_CLASSES_ROOT
    // here fails. Each of the four calls reports this as HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).
    ASSERT_EQ(ERROR_SUCCESS, KsRegSetHiveReadOnly(HKEY_LOCAL_MACHINE, TRUE));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ks::registerClass(cls, L"/opt/y/component.so"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ks::registerTypeLib(lib, L"/opt/y/component.so"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ks::unregisterClass(cls));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ks::unregisterTypeLib(lib));
    // Restored before the checks below, so that the final unregistration can succeed.
    ASSERT_EQ(ERROR_SUCCESS, KsRegSetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE));
    const std::wstring inproc = L"CLSID\\" + ks::guidToString(CLSID_ActivationSample) + L"\\InprocServer32";
    // The refused /opt/y registration left the earlier /opt/x value in place.
    EXPECT_EQ(L"/opt/x/component.so", defaultText(HKEY_CLASSES_ROOT, inproc));

    EXPECT_EQ(S_OK, ks::unregisterClass(cls));
    EXPECT_EQ(S_OK, ks::unregisterTypeLib(lib));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, inproc));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + ks::guidToString(LIBID_ActivationTest)));
}

TEST(Registrar, ClassNaming)
{
    const GUID lib = ks::guid("2B0B0D9E-7516-495C-8243-90AEFFAE5B02");
    const CLSID clsid = ks::guid("6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A50");
    // ProgIDs are prefix.name.1 and prefix.name, and the description is name plus " Class".
    ks::ClassRegistration c = ks::classRegistration(L"KSAgilentProvider", L"KSLCMSDProvider", clsid, &lib);
    EXPECT_EQ(L"KSAgilentProvider.KSLCMSDProvider.1", c.progId);
    EXPECT_EQ(L"KSAgilentProvider.KSLCMSDProvider", c.versionIndependentProgId);
    EXPECT_EQ(L"KSLCMSDProvider Class", c.description);
    ASSERT_TRUE(c.typeLib.has_value());
    EXPECT_EQ(lib, *c.typeLib);
    // Without a LIBID argument, typeLib stays empty.
    EXPECT_FALSE(ks::classRegistration(L"Ombrel", L"Ombrel", clsid).typeLib.has_value());

    // A class without ProgIDs gets only its CLSID key.
    c.progId.clear();
    // With both ProgIDs empty, registerClass writes no ProgID subkeys and no ProgID trees.
    // Programmable and TypeLib are still written.
    c.versionIndependentProgId.clear();
    ASSERT_EQ(S_OK, ks::registerClass(c, L"/opt/x/p.so"));
    const std::wstring key = L"CLSID\\" + ks::guidToString(clsid);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, key + L"\\ProgID"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, key + L"\\VersionIndependentProgID"));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, key + L"\\Programmable"));
    EXPECT_EQ(ks::guidToString(lib), defaultText(HKEY_CLASSES_ROOT, key + L"\\TypeLib"));
    ASSERT_EQ(S_OK, ks::unregisterClass(c));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, key));
}

// Unregistering on behalf of a module leaves alone the keys that name
// another module file (another installed copy registered since), says so
// once, naming that file, and removes those of the module itself, of the
// same file reached by another path, and of a file that is gone.
TEST(Registrar, UnregisteringLeavesAnotherModulesKeys)
{
    namespace fs = std::filesystem;
    const ks::ClassRegistration cls =
        ks::classRegistration(L"KSActivationTest", L"Sample", CLSID_ActivationSample, &LIBID_ActivationTest);
    const ks::TypeLibRegistration lib{LIBID_ActivationTest, 1, 0, 0, L"KSActivationTest 1.0 Type Library"};
    const std::string dir = ks::test::tempDir();
    // Three copies of the component. The /gone copy is deleted below, so keys naming it point at a
    // missing file.
    for (const char* tree : {"/a", "/b", "/gone"}) {
        fs::create_directories(dir + tree);
        fs::copy_file(componentPath(), dir + tree + "/component.so");
    }
    // dir/link/component.so reaches the same file as a.
    fs::create_directory_symlink(dir + "/a", dir + "/link");
    fs::remove(dir + "/gone/component.so");
    const std::string a = dir + "/a/component.so", b = dir + "/b/component.so";
    const std::wstring inproc = L"CLSID\\" + ks::guidToString(CLSID_ActivationSample) + L"\\InprocServer32";
    const std::wstring win32 = L"TypeLib\\" + ks::guidToString(LIBID_ActivationTest) + L"\\1.0\\0\\win32";
    // Expected stderr line: b is the module being unregistered and other is the file the keys
    // name.
    const auto leftAloneFor = [&](const std::string& other) {
        return "ksplatform: classes of " + b + " are registered to another module file, " + other +
               ": their keys were left as they are (ksregsvr -u on " + other + " removes them)\n";
    };
    const std::string leftAlone = leftAloneFor(a);
    // The same copy by a name of 4,095 bytes, the longest a path may have:
    // read whole, not as a value too long to read, which was taken for no
    // module at all.
    std::string longA = dir + "/a";
    const std::string tail = "/component.so";
    // Each "/." adds two bytes and leaves the file unchanged, so an odd gap first gets a single
    // "/". Example: if dir+"/a" is 21 bytes, the gap 4095-21-13=4061 is odd. One "/" makes the gap
    // 4060, and 2030 "/." pairs fill it.
    if ((4095 - longA.size() - tail.size()) % 2)
        longA += "/";
    while (longA.size() + tail.size() < 4095)
        longA += "/.";
    longA += tail;
    ASSERT_EQ(4095u, longA.size());
    struct Case {
        const char* what;
        std::string registered;  // the module the keys name
        // The module on whose behalf unregisterClass and unregisterTypeLib are called.
        std::string unregistering;
        // When true, both calls return S_FALSE and the keys still name registered.
        bool kept;
        // Exact expected stderr for both calls together.
        std::string err;
    };
    // The order matters. The second case repeats the first, so the message for a is not printed
    // again. The third case names a different file, longA, so its message does appear.
    const Case cases[] = {
        {"another copy", a, b, true, leftAlone},
        {"another copy again: said once", a, b, true, ""},
        {"another copy by a name of 4,095 bytes", longA, b, true, leftAloneFor(longA)},
        {"the module itself", a, a, false, ""},
        {"the same file through a linked folder", dir + "/link/component.so", a, false, ""},
        {"a registered file that is gone", dir + "/gone/component.so", b, false, ""},
    };
    // Each case registers again, because the previous case either left the keys or removed them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(S_OK, ks::registerClass(cls, wide(c.registered)));
        ASSERT_EQ(S_OK, ks::registerTypeLib(lib, wide(c.registered)));
        // Only the two unregistration calls are captured. One line covers both the class and the
        // type library.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.kept ? S_FALSE : S_OK, ks::unregisterClass(cls, wide(c.unregistering)));
        EXPECT_EQ(c.kept ? S_FALSE : S_OK, ks::unregisterTypeLib(lib, wide(c.unregistering)));
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.kept ? std::optional<std::wstring>(wide(c.registered)) : std::nullopt,
                  defaultText(HKEY_CLASSES_ROOT, inproc));
        EXPECT_EQ(c.kept ? std::optional<std::wstring>(wide(c.registered)) : std::nullopt,
                  defaultText(HKEY_CLASSES_ROOT, win32));
        // The ProgID trees follow the same rule as the class and type-library keys.
        EXPECT_EQ(c.kept, keyExists(HKEY_CLASSES_ROOT, L"KSActivationTest.Sample.1"));
    }
}
