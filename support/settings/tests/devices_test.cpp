// Device configuration: records, lists by version and configuration,
// types, the autosampler key and a read-only machine hive.
#include "deviceconfig.h"
#include "ksfiles.h"
#include "pellumor_testutil.h"
#include "profilefuncs.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>

using pt::below;

namespace {

using DeviceList = CArray<device_info, device_info&>;

// Each test starts with a known "Global" version and keeps the two spellings of it that the lists
// must treat as equal.
class Devices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The version is cached per process: take whatever is current.
        pt::setSz(HKEY_LOCAL_MACHINE, below(L"Global"), L"Version", L"Zyl 4.1a");
        // The version the code actually compares against, which may be an earlier value cached by
        // the process.
        m_current = GetTavrionVersionString().str();
        // A character that folding changes takes its folded form, and every other character its
        // upper-case form, giving the same version spelled with a different case.
        for (wchar_t ch : m_current)
            m_otherCase += ks::foldCase(ch) != ch ? ks::foldCase(ch) : ks::upperCase(ch);
    }

    // A device key with a type and, unless null, a "ZylVersion".
    void addDevice(const std::wstring& name, int type, const wchar_t* zylVersion)
    {
        const std::wstring path = below(L"Devices\\" + name);
        // Stored as text, which readDevice reads back with ReadInt.
        pt::setSz(HKEY_LOCAL_MACHINE, path, L"Device Type", std::to_wstring(type));
        pt::setSz(HKEY_LOCAL_MACHINE, path, L"Description", name + L" description");
        // Null stores no "ZylVersion", which makes the device current.
        if (zylVersion)
            pt::setSz(HKEY_LOCAL_MACHINE, path, L"ZylVersion", zylVersion);
    }

    // A configuration entry is an empty key; only its name matters.
    void configure(const std::wstring& name) { pt::createKey(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\" + name)); }

    // The names in list order, which is the order the code enumerated them.
    static std::vector<std::wstring> names(const DeviceList& list)
    {
        std::vector<std::wstring> out;
        for (INT_PTR i = 0; i < list.GetSize(); ++i)
            out.push_back(list[i].Name.str());
        return out;
    }

    std::wstring m_current;
    std::wstring m_otherCase;
};

}  // namespace

TEST_F(Devices, RecordsAreWrittenAndReadBack)
{
    device_info d;
    d.Name = L"Quad";
    d.UI = L"ui";
    d.CFGUI = L"cfgui";
    d.Status = L"ok";
    d.VirDev = L"virdev";
    d.Description = L"A quadrupole";
    d.ReqDev = L"req";
    d.HlpFName = L"quad.hlp";
    d.HlpFLbl = L"Quad help";
    d.TuneHlpFName = L"tune.hlp";
    d.TuneHlpFLbl = L"Tune help";
    d.DirectControlOCX = L"ctl";
    d.Version = L"2.0";
    d.ZylVersion = L"3.0";
    d.DeviceType = DEVICE_TYPE_MS;
    d.AppID = L"{app}";
    d.ServerName = L"Server";
    d.ServerShortName = L"Srv";
    const std::wstring path = below(L"Devices\\Quad");
    // An extra value is set first to show that writing a record leaves unrelated values alone.
    pt::setSz(HKEY_LOCAL_MACHINE, path, L"Extra", L"kept");
    ASSERT_EQ(AddOrReplaceDeviceInfo(d), 1);
    EXPECT_EQ(pt::sz(HKEY_LOCAL_MACHINE, path, L"Device Type"), L"0");
    EXPECT_EQ(pt::sz(HKEY_LOCAL_MACHINE, path, L"TuneHlpFLbl"), L"Tune help");
    EXPECT_EQ(pt::sz(HKEY_LOCAL_MACHINE, path, L"Extra"), L"kept");
    // Name is the key name and is never stored as a value.
    EXPECT_FALSE(pt::valueExists(HKEY_LOCAL_MACHINE, path, L"Name"));

    device_info back;
    // Looked up in a different case, which still finds the record.
    back.Name = L"quad";
    ASSERT_EQ(GetDeviceInfo(back), 1);
    EXPECT_EQ(back.Description, L"A quadrupole");
    EXPECT_EQ(back.ServerShortName, L"Srv");
    EXPECT_EQ(back.ZylVersion, L"3.0");
    EXPECT_EQ(back.DeviceType, DEVICE_TYPE_MS);

    // Members without a value keep their text; the versions fall back to
    // the data-system version.
    addDevice(L"Bare", DEVICE_TYPE_LC, nullptr);
    // The copy starts with every member filled, while "Bare" stores only "Device Type" and
    // "Description".
    device_info old = d;
    old.Name = L"Bare";
    ASSERT_EQ(GetDeviceInfo(old), 1);
    EXPECT_EQ(old.UI, L"ui");
    EXPECT_EQ(old.Description, L"Bare description");
    // The copy held "2.0", but a missing value falls back to the data-system version.
    EXPECT_EQ(old.Version, m_current.c_str());
    EXPECT_EQ(old.ZylVersion, m_current.c_str());
    EXPECT_EQ(old.DeviceType, DEVICE_TYPE_LC);

    device_info missing;
    missing.Name = L"Ghost";
    missing.UI = L"untouched";
    // A missing key answers 0 and leaves every member as it was.
    EXPECT_EQ(GetDeviceInfo(missing), 0);
    EXPECT_EQ(missing.UI, L"untouched");
}

TEST_F(Devices, ListsFollowTheDataSystemVersionWithoutRegardToCase)
{
    // Alpha has no "ZylVersion", beta has the current one in another case, Gamma has an old one,
    // and NoType is an empty key.
    addDevice(L"Alpha", DEVICE_TYPE_MS, nullptr);
    addDevice(L"beta", DEVICE_TYPE_LC, m_otherCase.c_str());
    addDevice(L"Gamma", DEVICE_TYPE_GC, L"1.0");
    pt::createKey(HKEY_LOCAL_MACHINE, below(L"Devices\\NoType"));

    DeviceList list;
    // Only Gamma is out of date, so 3 of the 4 are listed.
    EXPECT_EQ(GetAvailableDevicesInfo(list, 0), 3);
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"Alpha", L"beta", L"NoType"}));
    EXPECT_EQ(list[0].ZylVersion, m_current.c_str());
    EXPECT_EQ(list[1].ZylVersion, m_otherCase.c_str());
    EXPECT_EQ(list[0].Description, L"Alpha description");
    // An empty key lists with an Invalid type and empty members.
    EXPECT_EQ(list[2].DeviceType, DEVICE_TYPE_INVALID);
    EXPECT_EQ(list[2].Description, L"");
    // The include-all flag adds Gamma, in third place.
    EXPECT_EQ(GetAvailableDevicesInfo(list, 1), 4);
    EXPECT_EQ(list[2].Name, L"Gamma");
    EXPECT_EQ(list[2].ZylVersion, L"1.0");

    configure(L"Gamma");
    CWordArray flags;
    // A stale flag, to show the flags are appended rather than replaced.
    flags.Add(7);
    // Only Gamma counts: Alpha has no "ZylVersion" and so is not out of date.
    EXPECT_EQ(GetOutOfDateDevicesInfo(list, flags), 1);
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"Gamma"}));
    addDevice(L"Delta", DEVICE_TYPE_OTHER, L"0.9");
    EXPECT_EQ(GetOutOfDateDevicesInfo(list, flags), 2);
    // The first call appended 1 (Gamma); the second appended Delta's 0 and Gamma's 1, in
    // enumeration order.
    ASSERT_EQ(flags.GetSize(), 4);
    EXPECT_EQ(flags[0], 7);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 0);  // Delta: not configured
    EXPECT_EQ(flags[3], 1);  // Gamma
}

TEST_F(Devices, CurrentConfigurationAddAndRemove)
{
    DeviceList list;
    // Nothing is configured yet, and the "CurrentConfig" section does not exist.
    EXPECT_EQ(GetConfiguredDevicesInfo(list, 1), 0);
    // Without the section the removal answers NoKey, so 0.
    EXPECT_EQ(RemoveDeviceFromCurrentConfig(CString(L"Alpha")), 0);

    addDevice(L"Alpha", DEVICE_TYPE_MS, nullptr);
    addDevice(L"Old", DEVICE_TYPE_MS, L"0.1");
    EXPECT_EQ(AddDeviceToCurrentConfig(CString(L"Alpha")), 1);
    // Adding does not check the version, so the out-of-date device can be configured.
    EXPECT_EQ(AddDeviceToCurrentConfig(CString(L"Old")), 1);
    // A device without a record is refused, and no entry is created for it.
    EXPECT_EQ(AddDeviceToCurrentConfig(CString(L"Ghost")), 0);
    EXPECT_TRUE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\Alpha")));
    EXPECT_FALSE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\Ghost")));
    configure(L"Ghost");  // configured but not described: left out

    // Old is filtered out by version, and Ghost by its missing record.
    EXPECT_EQ(GetConfiguredDevicesInfo(list, 0), 1);
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"Alpha"}));
    // The include-all flag brings Old back; Ghost still has no record.
    EXPECT_EQ(GetConfiguredDevicesInfo(list, 1), 2);
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"Alpha", L"Old"}));

    // Removing from the configuration keeps the device's record.
    EXPECT_EQ(RemoveDeviceFromCurrentConfig(CString(L"Alpha")), 1);
    EXPECT_FALSE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\Alpha")));
    EXPECT_TRUE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"Devices\\Alpha")));
    // The answer is 0, and the list is emptied too.
    EXPECT_EQ(GetConfiguredDevicesInfo(list, 0), 0);
    EXPECT_EQ(list.GetSize(), 0);

    // Deleting removes both the configuration entry and the record, and leaves other devices
    // alone.
    EXPECT_EQ(DeleteDeviceInfo(CString(L"Old")), 1);
    EXPECT_FALSE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\Old")));
    EXPECT_FALSE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"Devices\\Old")));
    EXPECT_TRUE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"Devices\\Alpha")));
}

TEST_F(Devices, DevicesOfTypeAndTheAutosamplerKey)
{
    addDevice(L"MS1", DEVICE_TYPE_MS, nullptr);
    addDevice(L"AS1", DEVICE_TYPE_AS, nullptr);
    addDevice(L"AS2", DEVICE_TYPE_AS, L"old");
    // An extra value that marks AS1's key, so the autosampler key can be recognised.
    pt::setSz(HKEY_LOCAL_MACHINE, below(L"Devices\\AS1"), L"Tray", L"96");
    for (const wchar_t* name : {L"MS1", L"AS1", L"AS2"})
        configure(name);

    CStringArray found;
    // A stale name, which every call must clear.
    found.Add(L"stale");
    // AS2 is out of date and so is ignored without the include-all flag.
    EXPECT_EQ(GetConfiguredDevicesOfType(DEVICE_TYPE_AS, found, 0), 1);
    EXPECT_EQ(found[0], L"AS1");
    EXPECT_EQ(GetConfiguredDevicesOfType(DEVICE_TYPE_AS, found, 1), 2);
    // All types, current only: MS1 and AS1.
    EXPECT_EQ(GetConfiguredDevicesOfType(DEVICE_TYPE_ALL, found, 0), 2);
    // No GC device: 0, and the array is emptied.
    EXPECT_EQ(GetConfiguredDevicesOfType(DEVICE_TYPE_GC, found, 1), 0);
    EXPECT_EQ(found.GetSize(), 0);

    CFRegKey key;
    // Exactly one current autosampler, so its key is opened.
    ASSERT_EQ(GetCurrentAutosamplerKey(key), 1);
    CString tray;
    EXPECT_EQ(key.ReadStr(L"Tray", tray), 1);
    EXPECT_EQ(tray, L"96");

    // Two current autosamplers: 0, and the key is left alone.
    addDevice(L"AS2", DEVICE_TYPE_AS, m_current.c_str());
    // AS2 is now current, making two.
    EXPECT_EQ(GetConfiguredDevicesOfType(DEVICE_TYPE_AS, found, 0), 2);
    // A valid key on another device, which a failed lookup must leave alone.
    CFRegKey other(HKEY_LOCAL_MACHINE, L"Devices\\MS1", 0, 0);
    EXPECT_EQ(GetCurrentAutosamplerKey(other), 0);
    CString description;
    EXPECT_EQ(other.ReadStr(L"Description", description), 1);
    EXPECT_EQ(description, L"MS1 description");

    // A valid key, which the lookup of missing defaults must invalidate.
    CFRegKey defaults(HKEY_CURRENT_USER, L"Anything", 1, 0);
    EXPECT_EQ(GetMassSpecDefaultsKey(defaults), 0);
    EXPECT_EQ(defaults.IsValid(), 0);
    pt::setSz(HKEY_LOCAL_MACHINE, below(L"Defaults\\Mass Spectrometer"), L"Source", L"ESI");
    EXPECT_EQ(GetMassSpecDefaultsKey(defaults), 1);
    CString source;
    EXPECT_EQ(defaults.ReadStr(L"Source", source), 1);
    EXPECT_EQ(source, L"ESI");

    CString devicesKey;
    GetDevicesRegistryKey(devicesKey);
    EXPECT_EQ(devicesKey, L"Devices");
}

namespace {
// Answers only the MS display name, and 0 otherwise, so every other type falls back to the string
// table.
int renamingLoader(UINT id, CString& text)
{
    if (id != 11750)
        return 0;
    text = L"Mass Spec";
    return 1;
}
}  // namespace

TEST_F(Devices, TypeNamesComeFromTheStringTable)
{
    struct Case {
        int type;
        const wchar_t* name;
    } cases[] = {{0, L"MS"},       {1, L"LC"},    {2, L"GC"},  {3, L"AS"},      {4, L"Detector"},
                 {5, L"Other"},    {6, L"All"},   {7, L"Invalid"}, {9, L"Invalid"}, {-1, L"Invalid"}};
    for (const Case& c : cases) {
        CString name(L"old");
        CString& same = TranslateDeviceTypeToString(static_cast<eDeviceTypes>(c.type), name);
        // The reference returned is the argument itself.
        EXPECT_EQ(&same, &name);
        EXPECT_EQ(name, c.name) << c.type;
    }

    CArray<device_type_info, device_type_info&> types;
    device_type_info stale;
    // A stale entry, which the call must remove.
    types.Add(stale);
    EXPECT_EQ(GetDeviceTypeInfo(types), 7);
    ASSERT_EQ(types.GetSize(), 7);
    EXPECT_EQ(types[0].Name, L"MS");
    EXPECT_EQ(types[0].Type, 0);
    EXPECT_EQ(types[6].Name, L"All");
    EXPECT_EQ(types[6].Type, 6);

    SetApplicationStringLoader(renamingLoader);
    CString name;
    TranslateDeviceTypeToString(DEVICE_TYPE_MS, name);
    EXPECT_EQ(GetDeviceTypeInfo(types), 7);
    // The loader is reset before the checks, so a failing expectation does not leave the renaming
    // in place for later tests.
    SetApplicationStringLoader(nullptr);
    EXPECT_EQ(name, L"Mass Spec");
    EXPECT_EQ(types[0].Name, L"Mass Spec");
    // Types the loader does not answer keep their string-table names.
    EXPECT_EQ(types[1].Name, L"LC");
}

TEST_F(Devices, ReadOnlyMachineHiveListsNothing)
{
    addDevice(L"Alpha", DEVICE_TYPE_AS, nullptr);
    configure(L"Alpha");
    // From here on the machine hive is read-only.
    pt::ReadOnlyHive ro(HKEY_LOCAL_MACHINE);

    DeviceList list;
    // Every listing comes back empty on a read-only hive, even with the include-all flag.
    EXPECT_EQ(GetAvailableDevicesInfo(list, 1), 0);
    EXPECT_EQ(GetConfiguredDevicesInfo(list, 1), 0);
    CWordArray flags;
    EXPECT_EQ(GetOutOfDateDevicesInfo(list, flags), 0);
    CStringArray found;
    EXPECT_EQ(GetConfiguredDevicesOfType(DEVICE_TYPE_ALL, found, 1), 0);
    CFRegKey key;
    // 0 because the configured list is empty.
    EXPECT_EQ(GetCurrentAutosamplerKey(key), 0);

    // Reading one record works; every change fails, reported, and writes
    // nothing.
    device_info d;
    d.Name = L"Alpha";
    // A single record can still be read.
    EXPECT_EQ(GetDeviceInfo(d), 1);
    EXPECT_EQ(d.DeviceType, DEVICE_TYPE_AS);
    d.Description = L"changed";
    // The write fails and the stored description stays as it was.
    EXPECT_EQ(AddOrReplaceDeviceInfo(d), 0);
    EXPECT_EQ(pt::sz(HKEY_LOCAL_MACHINE, below(L"Devices\\Alpha"), L"Description"), L"Alpha description");
    d.Name = L"New";
    EXPECT_EQ(AddOrReplaceDeviceInfo(d), 0);
    // 1 because the entry is already there, so opening it needs no write.
    EXPECT_EQ(AddDeviceToCurrentConfig(CString(L"Alpha")), 1);
    // Both removals find something to delete, so they need a write and fail.
    EXPECT_EQ(RemoveDeviceFromCurrentConfig(CString(L"Alpha")), 0);
    EXPECT_EQ(DeleteDeviceInfo(CString(L"Alpha")), 0);
    EXPECT_TRUE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\Alpha")));
    EXPECT_TRUE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"Devices\\Alpha")));
    // Removing what is not there needs no write.
    EXPECT_EQ(RemoveDeviceFromCurrentConfig(CString(L"Ghost")), 1);
}

// A change whose write fails (a file-size limit here, a full disk alike)
// answers 0 and leaves the machine hive as it was, byte for byte: no
// record is half replaced, no device half deleted.
TEST_F(Devices, AFailedWriteKeepsTheConfigurationAndIsReported)
{
    device_info d;
    d.Name = L"Alpha";
    // A long UI value, so that the later change shrinks this value.
    d.UI = CString(std::wstring(200, L'u').c_str());
    d.Description = L"Alpha description";
    d.DeviceType = DEVICE_TYPE_MS;
    ASSERT_EQ(AddOrReplaceDeviceInfo(d), 1);
    configure(L"Alpha");
    // The first value shrinks, a later one grows: written one by one, the
    // first would fit and the record be half replaced.
    device_info changed = d;
    changed.UI = L"u";
    // While the UI shrinks, the description grows past what the limit allows.
    changed.Description = CString(std::wstring(2000, L'x').c_str());
    device_info added = d;
    added.Name = L"Beta";
    // The hive file whose bytes must not change.
    const std::string hive = ks::test::tempDir() + "/registry/HKEY_LOCAL_MACHINE.hive";

    struct Case {
        const char* what;
        std::function<int()> change;
        uint64_t limit;  // bytes a file may hold
    };
    // Smaller than any version of the hive (other settings keep it large),
    // large enough for the captured standard error.
    const uint64_t small = 512;
    // A large unrelated value keeps every version of the hive larger than the small limit.
    pt::setSz(HKEY_LOCAL_MACHINE, below(L"Global"), L"Other", std::wstring(1000, L'o'));
    // A snapshot taken after all setup, compared byte for byte after each case.
    const std::string before = ks::test::readFile(hive);
    ASSERT_GT(before.size(), small);
    // A replaced record gets the current size as its limit, so only growing fails. The removals
    // get the small limit, so any rewrite fails even though the hive would shrink.
    const Case cases[] = {
        {"a record replaced", [&] { return AddOrReplaceDeviceInfo(changed); }, before.size()},
        // The key fits, its values do not.
        {"a record added", [&] { return AddOrReplaceDeviceInfo(added); }, before.size() + 100},
        {"removed from the configuration", [] { return RemoveDeviceFromCurrentConfig(CString(L"Alpha")); }, small},
        {"deleted", [] { return DeleteDeviceInfo(CString(L"Alpha")); }, small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = -1;
        // Standard error is captured so the failure report can be checked exactly.
        testing::internal::CaptureStderr();
        {
            // The limit is scoped to the change alone, so the checks after it read the hive
            // freely.
            ks::test::FileSizeLimit limit(c.limit);
            result = c.change();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        // The platform reports the failed write once and keeps the old hive.
        EXPECT_EQ(err, "ksplatform: the registry hive " + hive +
                           " could not be written (File too large); it was left as it was\n");
        EXPECT_TRUE(before == ks::test::readFile(hive)) << "the hive changed";
        // The record, the configuration entry and the absence of Beta are checked through the API
        // as well.
        device_info now;
        now.Name = L"Alpha";
        ASSERT_EQ(GetDeviceInfo(now), 1);
        EXPECT_EQ(now.UI.str(), d.UI.str());
        EXPECT_EQ(now.Description, L"Alpha description");
        EXPECT_TRUE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\Alpha")));
        EXPECT_FALSE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"Devices\\Beta")));
    }

    // Without the limit each goes through.
    EXPECT_EQ(AddOrReplaceDeviceInfo(changed), 1);
    EXPECT_EQ(pt::sz(HKEY_LOCAL_MACHINE, below(L"Devices\\Alpha"), L"UI"), L"u");
    EXPECT_EQ(RemoveDeviceFromCurrentConfig(CString(L"Alpha")), 1);
    EXPECT_FALSE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"CurrentConfig\\Alpha")));
    EXPECT_EQ(DeleteDeviceInfo(CString(L"Alpha")), 1);
    EXPECT_FALSE(pt::keyExists(HKEY_LOCAL_MACHINE, below(L"Devices\\Alpha")));
}
