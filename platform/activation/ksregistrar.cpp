/*
 * Registers and unregisters COM classes and type libraries by describing their keys below
 * HKEY_CLASSES_ROOT as a tree of RegistryKeyLayout, then writing or removing that tree.
 * classKeyLayout and typeLibKeyLayout build the tree from a registration and a module path.
 * writeKeyLayout and removeKeyLayout check every key before touching the registry, then walk the
 * tree recursively through writeKey and removeKey. Each key's KeyRemoval decides what removal
 * does: ForceRemove deletes the whole subtree, Remove deletes the key only once no subkey is left,
 * and NoRemove only descends. The overloads that take a module path first read which file the
 * registry names, and leave keys that belong to another existing file.
 */
#include "ksregistrar.h"

#include "ksfiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <set>
#include <utility>

namespace ks {

namespace {

// A layout name must be one non-empty key level without a backslash, so each RegistryKeyLayout
// adds exactly one level below its parent.
bool validKeyName(const std::wstring& name)
{
    return !name.empty() && name.find(L'\\') == std::wstring::npos;
}

LONG setValue(HKEY key, const RegistryValue& v)
{
    // A DWORD value is written from its number field; every other value is written as REG_SZ from
    // its text, and validLayout lets only these two types reach here.
    if (v.type == REG_DWORD)
        return RegSetValueExW(key, v.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number),
                              sizeof v.number);
    // The size counts the terminator: a 9-character text such as Apartment takes 10 wchar_t units.
    const DWORD bytes = static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()), bytes);
}

bool validLayout(const RegistryKeyLayout& key)
{
    // Checked recursively over the whole tree before anything is written or removed, so a bad name
    // or a value type other than REG_SZ or REG_DWORD anywhere refuses the whole set with no
    // registry change.
    if (!validKeyName(key.name))
        return false;
    for (const RegistryValue& v : key.values)
        if (v.type != REG_SZ && v.type != REG_DWORD)
            return false;
    for (const RegistryKeyLayout& sub : key.subkeys)
        if (!validLayout(sub))
            return false;
    return true;
}

LONG writeKey(HKEY parent, const RegistryKeyLayout& layout)
{
    // ForceRemove clears the old tree first, so subkeys and values left by an earlier registration
    // do not survive; a key that was never there is no failure.
    if (layout.removal == KeyRemoval::ForceRemove) {
        const LONG err = RegDeleteTreeW(parent, layout.name.c_str());
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
            return err;
    }
    HKEY key = nullptr;
    LONG err = RegCreateKeyExW(parent, layout.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (err != ERROR_SUCCESS)
        return err;
    // The first value that cannot be set stops this loop, and the subkey loop below runs only
    // while err is still ERROR_SUCCESS.
    for (const RegistryValue& v : layout.values) {
        err = setValue(key, v);
        if (err != ERROR_SUCCESS)
            break;
    }
    for (size_t i = 0; err == ERROR_SUCCESS && i < layout.subkeys.size(); ++i)
        err = writeKey(key, layout.subkeys[i]);
    // Closed on every path once created, including after a failing value or subkey.
    RegCloseKey(key);
    return err;
}

LONG removeKey(HKEY parent, const RegistryKeyLayout& layout)
{
    // A ForceRemove key goes with everything below it, whoever wrote it; an absent key counts as
    // removed.
    if (layout.removal == KeyRemoval::ForceRemove) {
        const LONG err = RegDeleteTreeW(parent, layout.name.c_str());
        return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
    }
    HKEY key = nullptr;
    LONG err = RegOpenKeyExW(parent, layout.name.c_str(), 0, KEY_READ, &key);
    // Nothing to remove is success, so unregistering twice does not fail.
    if (err == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (err != ERROR_SUCCESS)
        return err;
    LONG first = ERROR_SUCCESS;
    // Every subkey is tried even after one fails; only the first error is kept for the caller.
    for (const RegistryKeyLayout& sub : layout.subkeys) {
        err = removeKey(key, sub);
        if (first == ERROR_SUCCESS)
            first = err;
    }
    DWORD subkeys = 0;
    // Only a Remove key needs its subkey count; a NoRemove key, such as the shared CLSID or
    // TypeLib root, is only descended into and itself stays.
    if (layout.removal == KeyRemoval::Remove) {
        err = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
        if (first == ERROR_SUCCESS)
            first = err;
    }
    RegCloseKey(key);
    // Something else lives below the key (another version, another
    // component's entries): it stays.
    if (layout.removal == KeyRemoval::Remove && err == ERROR_SUCCESS && subkeys == 0) {
        // Only subkeys are counted, so the key's own values do not keep it; it is deleted through
        // its parent after its own handle is closed.
        err = RegDeleteKeyW(parent, layout.name.c_str());
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND && first == ERROR_SUCCESS)
            first = err;
    }
    return first;
}

HRESULT fromWin32(LONG err)
{
    return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err);
}

std::wstring hex(DWORD n)
{
    wchar_t buf[16];
    // Lowercase hex without a prefix, as the TypeLib key names are written: version 1.10 gives
    // "1.a" and lcid 0x409 gives "409".
    std::swprintf(buf, 16, L"%x", static_cast<unsigned>(n));
    return buf;
}

std::wstring folderOf(const std::wstring& path)
{
    // /opt/lib/reader.so gives /opt/lib, /reader.so gives /, and a name without a slash gives an
    // empty folder.
    const size_t slash = path.find_last_of(L'/');
    if (slash == std::wstring::npos)
        return std::wstring();
    return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

// Whether a module path the registry holds names another module file than
// the one being unregistered: another file that exists. Two paths to one
// file (a linked folder) are one module; a registered file that is gone
// serves nothing, and its keys go.
bool anotherModule(const std::wstring& registered, const std::wstring& modulePath)
{
    // Equal text is the same module, and an empty path on either side is never another module.
    if (registered.empty() || modulePath.empty() || registered == modulePath)
        return false;
    struct stat other, own;
    // A registered file that cannot be stat'ed is treated as gone, so its keys are removed.
    if (::stat(fileNameFromWide(registered).c_str(), &other) != 0)
        return false;
    // When the module being unregistered cannot be stat'ed but the registered one exists, the
    // registered one counts as another module; otherwise device and inode decide.
    return ::stat(fileNameFromWide(modulePath).c_str(), &own) != 0 || other.st_dev != own.st_dev ||
           other.st_ino != own.st_ino;
}

// Keys left to another module file are said once per module and file.
void reportLeftAlone(const std::wstring& modulePath, const std::wstring& registered)
{
    // Static and guarded by the mutex, so the once-per-pair rule holds across threads for the life
    // of the process.
    static std::mutex m;
    static std::set<std::pair<std::wstring, std::wstring>> told;
    std::lock_guard<std::mutex> lock(m);
    if (!told.insert({modulePath, registered}).second)
        return;
    const std::string other = printableText(fileNameFromWide(registered));
    std::fprintf(stderr,
                 "ksplatform: classes of %s are registered to another module file, %s: their keys were left as they "
                 "are (ksregsvr -u on %s removes them)\n",
                 printableText(fileNameFromWide(modulePath)).c_str(), other.c_str(), other.c_str());
}

}  // namespace

HRESULT writeKeyLayout(HKEY root, const std::vector<RegistryKeyLayout>& keys)
{
    // All keys are checked before the first is written, then written in order; the first failing
    // key stops the rest, and its Win32 error becomes the HRESULT.
    for (const RegistryKeyLayout& k : keys)
        if (!validLayout(k))
            return E_INVALIDARG;
    for (const RegistryKeyLayout& k : keys) {
        const LONG err = writeKey(root, k);
        if (err != ERROR_SUCCESS)
            return fromWin32(err);
    }
    return S_OK;
}

HRESULT removeKeyLayout(HKEY root, const std::vector<RegistryKeyLayout>& keys)
{
    for (const RegistryKeyLayout& k : keys)
        if (!validLayout(k))
            return E_INVALIDARG;
    // Unlike writing, removal goes on past a failing key and answers the first error, so one
    // broken key does not keep the others.
    LONG first = ERROR_SUCCESS;
    for (const RegistryKeyLayout& k : keys) {
        const LONG err = removeKey(root, k);
        if (first == ERROR_SUCCESS)
            first = err;
    }
    return fromWin32(first);
}

ClassRegistration classRegistration(const std::wstring& progIdPrefix, const std::wstring& name, REFCLSID clsid,
                                    const GUID* typeLib)
{
    // With prefix Lib and name Reader: description "Reader Class", version-independent ProgID
    // Lib.Reader, ProgID Lib.Reader.1.
    ClassRegistration r;
    r.clsid = clsid;
    r.description = name + L" Class";
    r.versionIndependentProgId = progIdPrefix + L"." + name;
    r.progId = r.versionIndependentProgId + L".1";
    if (typeLib)
        r.typeLib = *typeLib;
    return r;
}

std::vector<RegistryKeyLayout> classKeyLayout(const ClassRegistration& cls, const std::wstring& modulePath)
{
    const std::wstring clsid = guidToString(cls.clsid);
    std::vector<RegistryKeyLayout> keys;
    // ProgID keys are Remove, so each goes only once no subkey is left under it, after its CLSID
    // and CurVer subkeys are removed.
    if (!cls.progId.empty())
        keys.push_back({cls.progId,
                        KeyRemoval::Remove,
                        {stringValue(L"", cls.description)},
                        {{L"CLSID", KeyRemoval::Remove, {stringValue(L"", clsid)}, {}}}});
    if (!cls.versionIndependentProgId.empty()) {
        RegistryKeyLayout vi{cls.versionIndependentProgId,
                             KeyRemoval::Remove,
                             {stringValue(L"", cls.description)},
                             {{L"CLSID", KeyRemoval::Remove, {stringValue(L"", clsid)}, {}}}};
        if (!cls.progId.empty())
            vi.subkeys.push_back({L"CurVer", KeyRemoval::Remove, {stringValue(L"", cls.progId)}, {}});
        keys.push_back(vi);
    }

    // The class key is ForceRemove: registering rewrites it from scratch and unregistering deletes
    // it with everything below, while the CLSID root above it is NoRemove and stays.
    RegistryKeyLayout classKey{clsid, KeyRemoval::ForceRemove, {stringValue(L"", cls.description)}, {}};
    if (!cls.progId.empty())
        classKey.subkeys.push_back({L"ProgID", KeyRemoval::Remove, {stringValue(L"", cls.progId)}, {}});
    if (!cls.versionIndependentProgId.empty())
        classKey.subkeys.push_back(
            {L"VersionIndependentProgID", KeyRemoval::Remove, {stringValue(L"", cls.versionIndependentProgId)}, {}});
    classKey.subkeys.push_back({L"Programmable", KeyRemoval::Remove, {}, {}});
    // modulePath is empty when the layout is built for removal; removal never reads values, so
    // only the key names must match those written.
    classKey.subkeys.push_back({L"InprocServer32",
                                KeyRemoval::Remove,
                                {stringValue(L"", modulePath), stringValue(L"ThreadingModel", L"Apartment")},
                                {}});
    if (cls.typeLib)
        classKey.subkeys.push_back({L"TypeLib", KeyRemoval::Remove, {stringValue(L"", guidToString(*cls.typeLib))}, {}});
    keys.push_back({L"CLSID", KeyRemoval::NoRemove, {}, {classKey}});
    return keys;
}

std::vector<RegistryKeyLayout> typeLibKeyLayout(const TypeLibRegistration& lib, const std::wstring& modulePath)
{
    // Yields TypeLib\{libid}\major.minor\lcid\win32 holding the module path, beside FLAGS and
    // HELPDIR under the version key.
    RegistryKeyLayout version{hex(lib.majorVersion) + L"." + hex(lib.minorVersion),
                              KeyRemoval::Remove,
                              {stringValue(L"", lib.helpString)},
                              {{hex(lib.lcid),
                                KeyRemoval::Remove,
                                {},
                                {{L"win32", KeyRemoval::Remove, {stringValue(L"", modulePath)}, {}}}},
                               {L"FLAGS", KeyRemoval::Remove, {stringValue(L"", L"0")}, {}},
                               {L"HELPDIR", KeyRemoval::Remove, {stringValue(L"", folderOf(modulePath))}, {}}}};
    // The libid key is Remove, so it stays while another version of the library remains below it.
    RegistryKeyLayout libKey{guidToString(lib.libid), KeyRemoval::Remove, {}, {version}};
    return {{L"TypeLib", KeyRemoval::NoRemove, {}, {libKey}}};
}

HRESULT registerClass(const ClassRegistration& cls, const std::wstring& modulePath)
{
    // An empty module path would register a class that names no file, so it is refused before the
    // registry is touched.
    if (modulePath.empty())
        return SELFREG_E_CLASS;
    return writeKeyLayout(HKEY_CLASSES_ROOT, classKeyLayout(cls, modulePath));
}

HRESULT unregisterClass(const ClassRegistration& cls)
{
    // Removes the class's keys whatever module they name; the overload taking a module path checks
    // that first.
    return removeKeyLayout(HKEY_CLASSES_ROOT, classKeyLayout(cls, std::wstring()));
}

// Whether the keys naming `registered` (read with `err`) stay when
// `modulePath` is unregistered: they name another module file, or could
// not be read, so whose they are is not known. Nothing registered
// (ERROR_FILE_NOT_FOUND) is no reason to keep them.
static bool keptFor(LONG err, const std::wstring& registered, const std::wstring& modulePath)
{
    if (err == ERROR_FILE_NOT_FOUND)
        return false;
    if (err != ERROR_SUCCESS)
        return true;
    if (!anotherModule(registered, modulePath))
        return false;
    reportLeftAlone(modulePath, registered);
    return true;
}

HRESULT unregisterClass(const ClassRegistration& cls, const std::wstring& modulePath)
{
    std::wstring registered;
    const LONG err = registeredModule(cls.clsid, registered);
    if (keptFor(err, registered, modulePath))
        return err == ERROR_SUCCESS ? S_FALSE : fromWin32(err);
    return unregisterClass(cls);
}

HRESULT registerTypeLib(const TypeLibRegistration& lib, const std::wstring& modulePath)
{
    // Same rule as registerClass: with no file there is no registration.
    if (modulePath.empty())
        return SELFREG_E_TYPELIB;
    return writeKeyLayout(HKEY_CLASSES_ROOT, typeLibKeyLayout(lib, modulePath));
}

HRESULT unregisterTypeLib(const TypeLibRegistration& lib)
{
    return removeKeyLayout(HKEY_CLASSES_ROOT, typeLibKeyLayout(lib, std::wstring()));
}

HRESULT unregisterTypeLib(const TypeLibRegistration& lib, const std::wstring& modulePath)
{
    std::wstring registered;
    // Must be built like typeLibKeyLayout's win32 key, with the same hex, or the lookup would miss
    // the value written at registration.
    const LONG err = classesText(L"TypeLib\\" + guidToString(lib.libid) + L"\\" + hex(lib.majorVersion) + L"." +
                                     hex(lib.minorVersion) + L"\\" + hex(lib.lcid) + L"\\win32",
                                 registered);
    if (keptFor(err, registered, modulePath))
        return err == ERROR_SUCCESS ? S_FALSE : fromWin32(err);
    return unregisterTypeLib(lib);
}

}  // namespace ks
