// Device configuration: the device records and the current configuration.
#include "deviceconfig.h"
#include "pellumor_p.h"
#include "profilefuncs.h"

namespace {

const wchar_t kDevices[] = L"Devices";
const wchar_t kCurrentConfig[] = L"CurrentConfig";
// Resource id of the first type's display name; a type's id is this plus its enum value, so
// DEVICE_TYPE_AS (3) gives 11753, and every type outside MS to All gives 11757, the Invalid
// string.
constexpr UINT kFirstDeviceTypeString = 11750;

// Key path relative to the top key, e.g. "Quad" gives "Devices\Quad"; the name goes in unchanged.
CString devicePath(const CString& name)
{
    return CString(L"Devices\\") + name;
}

// Opened with a create flag of 0, as on every read path, so checking does not add the key.
bool keyExists(const CString& path)
{
    CFRegKey key(HKEY_LOCAL_MACHINE, path, 0, 0);
    return key.IsValid() != 0;
}

// A string value into a member; missing leaves the member as it is.
void readMember(CFRegKey& key, const wchar_t* name, CString& member)
{
    // The value is read into a local so the member is assigned only when ReadStr succeeds,
    // whatever ReadStr leaves in its argument on failure.
    CString value;
    if (key.ReadStr(name, value))
        member = value;
}

// Every member from the device's key (the key must exist). Version and
// ZylVersion fall back to the data-system version; a missing
// "Device Type" is Invalid.
void readDevice(CFRegKey& key, device_info& d)
{
    // Name is not read here: callers set it from the key name, and it is never stored as a value.
    readMember(key, L"UI", d.UI);
    readMember(key, L"CFGUI", d.CFGUI);
    readMember(key, L"Status", d.Status);
    readMember(key, L"VirDev", d.VirDev);
    readMember(key, L"Description", d.Description);
    readMember(key, L"ReqDev", d.ReqDev);
    readMember(key, L"HlpFName", d.HlpFName);
    readMember(key, L"HlpFLbl", d.HlpFLbl);
    readMember(key, L"TuneHlpFName", d.TuneHlpFName);
    readMember(key, L"TuneHlpFLbl", d.TuneHlpFLbl);
    readMember(key, L"DirectControlOCX", d.DirectControlOCX);
    readMember(key, L"AppID", d.AppID);
    readMember(key, L"ServerName", d.ServerName);
    readMember(key, L"ServerShortName", d.ServerShortName);
    // Unlike readMember, the versions are read straight into the member, so a missing value
    // replaces what the member held: a record copied with Version "2.0" reads back the data-system
    // version.
    if (!key.ReadStr(L"Version", d.Version))
        d.Version = GetTavrionVersionString();
    if (!key.ReadStr(L"ZylVersion", d.ZylVersion))
        d.ZylVersion = GetTavrionVersionString();
    // The result of ReadInt is ignored, so the Invalid start value stands when "Device Type" is
    // missing, as for an empty key.
    int type = DEVICE_TYPE_INVALID;
    key.ReadInt(L"Device Type", &type);
    d.DeviceType = type;
}

// Appends the current devices (or all, with the flag) of the listed names.
int collect(const CStringArray& names, CArray<device_info, device_info&>& devices, int bIncludeAll)
{
    // The count is the number of records appended; the array is not emptied here (listDevices does
    // that).
    int count = 0;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        // A name without a Devices key is skipped, so a configured device with no record is left
        // out of the list.
        CFRegKey key(HKEY_LOCAL_MACHINE, devicePath(names[i]), 0, 0);
        if (!key.IsValid())
            continue;
        device_info d;
        CString zylVersion;
        // A missing "ZylVersion" keeps this true: such a device counts as current.
        bool matches = true;
        if (key.ReadStr(L"ZylVersion", zylVersion))
            matches = zylVersion.CompareNoCase(GetTavrionVersionString()) == 0;
        // The version is checked before the record is read, so skipped devices are never read.
        if (!bIncludeAll && !matches)
            continue;
        // Read into a fresh record, so a missing "ZylVersion" comes back as the data-system
        // version.
        readDevice(key, d);
        d.Name = names[i];
        devices.Add(d);
        ++count;
    }
    return count;
}

// NoKey: the parent key could not be opened; Done: the entry is gone or was never there; Failed:
// the delete failed.
enum class Removal { NoKey, Done, Failed };

// Whether the key holds a value or a subkey of that name.
bool holdsEntry(CFRegKey& key, const CString& name)
{
    // A subkey is found by opening it; a value is found by comparing every value name without
    // regard to case.
    if (CFRegKey(key, name, 0, 0).IsValid())
        return true;
    CStringArray values;
    key.GetSubvalueNames(values);
    for (INT_PTR i = 0; i < values.GetSize(); ++i)
        if (values[i].CompareNoCase(name) == 0)
            return true;
    return false;
}

// Deletes the entry `name` of the key at `path` (a value, or else a subkey
// with everything below it). An entry that is not there needs no
// deleting; a delete that fails is a failure.
Removal removeEntry(const wchar_t* path, const CString& name, int bCreate)
{
    // With a create flag of 0, a missing section answers NoKey, which callers treat as failure.
    CFRegKey key(HKEY_LOCAL_MACHINE, path, bCreate, 0);
    if (!key.IsValid())
        return Removal::NoKey;
    // Nothing to delete counts as Done with no write, so this also succeeds on a read-only hive.
    if (!holdsEntry(key, name))
        return Removal::Done;
    return key.Delete(name) ? Removal::Done : Removal::Failed;
}

int listDevices(const wchar_t* section, CArray<device_info, device_info&>& devices, int bIncludeAll)
{
    // The array is emptied first, so a failed enumeration leaves it empty and the answer 0.
    devices.RemoveAll();
    CStringArray names;
    // When FEnumKeys answers 0 nothing is listed; with a read-only machine hive the listing comes
    // back empty this way.
    if (FEnumKeys(section, names) == 0)
        return 0;
    return collect(names, devices, bIncludeAll);
}

}  // namespace

// The names come from "CurrentConfig", but each record is read from "Devices".
int GetConfiguredDevicesInfo(CArray<device_info, device_info&>& devices, int bIncludeAll)
{
    return listDevices(kCurrentConfig, devices, bIncludeAll);
}

int GetAvailableDevicesInfo(CArray<device_info, device_info&>& devices, int bIncludeAll)
{
    return listDevices(kDevices, devices, bIncludeAll);
}

// Unlike collect, a missing "ZylVersion" does not qualify here: only a stored version that differs
// counts. The flags are appended, so they line up with the devices only when the flag array starts
// empty.
int GetOutOfDateDevicesInfo(CArray<device_info, device_info&>& devices, CWordArray& configured)
{
    devices.RemoveAll();
    CStringArray names;
    if (FEnumKeys(kDevices, names) == 0)
        return 0;
    int count = 0;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CFRegKey key(HKEY_LOCAL_MACHINE, devicePath(names[i]), 0, 0);
        if (!key.IsValid())
            continue;
        CString zylVersion;
        if (!key.ReadStr(L"ZylVersion", zylVersion) || zylVersion.CompareNoCase(GetTavrionVersionString()) == 0)
            continue;
        device_info d;
        readDevice(key, d);
        d.Name = names[i];
        devices.Add(d);
        // 1 when "CurrentConfig\<name>" exists; the key is only checked, never created.
        configured.Add(keyExists(CString(L"CurrentConfig\\") + names[i]) ? 1 : 0);
        ++count;
    }
    return count;
}

// The caller's Name is kept as given; a lookup of "quad" finds "Quad". When the key is missing,
// the device is left untouched and the answer is 0.
int GetDeviceInfo(device_info& device)
{
    CFRegKey key(HKEY_LOCAL_MACHINE, devicePath(device.Name), 0, 0);
    if (!key.IsValid())
        return 0;
    readDevice(key, device);
    return 1;
}

// Every change of the device configuration is one registry transaction:
// stored whole, or, when any write fails, not at all (and reported).
int AddOrReplaceDeviceInfo(device_info& device)
{
    // The transaction starts before the key is opened, so creating a new device key is part of the
    // same change.
    ks::RegistryTransaction change;
    CFRegKey key(HKEY_LOCAL_MACHINE, devicePath(device.Name), 1, 0);
    // An early return skips commit, so nothing is committed.
    if (!key.IsValid())
        return 0;
    // The && chain stops at the first failed write. Name is not written, and values that are not
    // members (such as an extra value) are left in the key.
    const bool written = key.WriteStr(L"UI", device.UI) && key.WriteStr(L"CFGUI", device.CFGUI) &&
                         key.WriteStr(L"Status", device.Status) && key.WriteStr(L"VirDev", device.VirDev) &&
                         key.WriteStr(L"Description", device.Description) && key.WriteStr(L"ReqDev", device.ReqDev) &&
                         key.WriteStr(L"HlpFName", device.HlpFName) && key.WriteStr(L"HlpFLbl", device.HlpFLbl) &&
                         key.WriteStr(L"TuneHlpFName", device.TuneHlpFName) &&
                         key.WriteStr(L"TuneHlpFLbl", device.TuneHlpFLbl) && key.WriteStr(L"Version", device.Version) &&
                         key.WriteStr(L"ZylVersion", device.ZylVersion) &&
                         key.WriteStr(L"DirectControlOCX", device.DirectControlOCX) &&
                         key.WriteInt(L"Device Type", device.DeviceType) && key.WriteStr(L"AppID", device.AppID) &&
                         key.WriteStr(L"ServerName", device.ServerName) &&
                         key.WriteStr(L"ServerShortName", device.ServerShortName);
    // Commit runs only after every write succeeded; a failed commit, for example when the hive
    // file cannot grow, also answers 0.
    return written && change.commit() == ERROR_SUCCESS ? 1 : 0;
}

// There is no transaction here: the only write is creating the key, and an existing key is opened,
// so adding twice answers 1.
int AddDeviceToCurrentConfig(const CString& strName)
{
    device_info device;
    device.Name = strName;
    // The record is read only to prove that it exists; there is no version check, so an
    // out-of-date device can be added.
    if (!GetDeviceInfo(device))
        return 0;
    CFRegKey key(HKEY_LOCAL_MACHINE, CString(L"CurrentConfig\\") + strName, 1, 0);
    return key.IsValid();
}

int RemoveDeviceFromCurrentConfig(const CString& strName)
{
    ks::RegistryTransaction change;
    // NoKey (no "CurrentConfig" section) and Failed both answer 0; Done still has to commit.
    return removeEntry(kCurrentConfig, strName, 0) == Removal::Done && change.commit() == ERROR_SUCCESS ? 1 : 0;
}

int DeleteDeviceInfo(const CString& strName)
{
    ks::RegistryTransaction change;
    // Only a failed delete stops the call here: a device that is not configured, or a missing
    // section, goes on to delete the record.
    if (removeEntry(kCurrentConfig, strName, 0) == Removal::Failed)
        return 0;
    // Both removals share one transaction, so when the record delete or the commit fails, the
    // configuration entry stays as well.
    return removeEntry(kDevices, strName, 1) == Removal::Done && change.commit() == ERROR_SUCCESS ? 1 : 0;
}

int GetConfiguredDevicesOfType(eDeviceTypes eType, CStringArray& names, int bIncludeAll)
{
    // The names are emptied first, so stale entries go even when the answer is 0.
    names.RemoveAll();
    CArray<device_info, device_info&> devices;
    if (GetConfiguredDevicesInfo(devices, bIncludeAll) == 0)
        return 0;
    for (INT_PTR i = 0; i < devices.GetSize(); ++i) {
        // DEVICE_TYPE_ALL matches every record, including those of an Invalid type.
        if (eType == DEVICE_TYPE_ALL || devices[i].DeviceType == eType)
            names.Add(devices[i].Name);
    }
    return int(names.GetSize());
}

int GetCurrentAutosamplerKey(CFRegKey& key)
{
    CStringArray names;
    // Only current devices count (flag 0), so an out-of-date autosampler is ignored; with zero or
    // two or more, the key is left untouched.
    if (GetConfiguredDevicesOfType(DEVICE_TYPE_AS, names, 0) != 1)
        return 0;
    return key.Init(HKEY_LOCAL_MACHINE, devicePath(names[0]), 0);
}

int GetMassSpecDefaultsKey(CFRegKey& key)
{
    // The key is assigned even when the defaults are missing, so a previously valid key comes back
    // invalid; the create flag of 0 means nothing is created.
    key = CFRegKey(HKEY_LOCAL_MACHINE, L"Defaults\\Mass Spectrometer", 0, 0);
    return key.IsValid();
}

void GetDevicesRegistryKey(CString& strKey)
{
    // Only the relative section name; the root key is not included.
    strKey = kDevices;
}

CString& TranslateDeviceTypeToString(eDeviceTypes eType, CString& strName)
{
    strName.Empty();
    // DEVICE_TYPE_INVALID (7) and any other value out of range, such as -1 or 9, all use the
    // Invalid string.
    const UINT id = eType >= DEVICE_TYPE_MS && eType <= DEVICE_TYPE_ALL ? kFirstDeviceTypeString + UINT(eType)
                                                                        : kFirstDeviceTypeString + DEVICE_TYPE_INVALID;
    // An application string loader set with SetApplicationStringLoader answers the ids it knows;
    // any others come from the string table.
    pellumor::loadString(id, strName);
    return strName;
}

int GetDeviceTypeInfo(CArray<device_type_info, device_type_info&>& types)
{
    types.RemoveAll();
    // All the types from MS to All are listed (7 entries); Invalid is left out.
    for (int type = DEVICE_TYPE_MS; type <= DEVICE_TYPE_ALL; ++type) {
        device_type_info info;
        TranslateDeviceTypeToString(static_cast<eDeviceTypes>(type), info.Name);
        info.Type = type;
        types.Add(info);
    }
    return int(types.GetSize());
}
