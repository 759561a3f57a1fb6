/*
 * Reads and writes the provider keys below kDataServicesKey in HKEY_CURRENT_USER. LoadProviderList
 * takes a single copy of the whole key and turns each subkey into a record through LoadProvider,
 * ReadString and ReadDword. It skips incomplete keys and any class identifier already listed, as
 * matched by FindProvider. WriteProviderKey creates a provider's key and writes its values one
 * after another, while DeleteProviderKey removes a key with everything below it. KeyHandle closes
 * whatever those Win32 calls opened on every return path.
 */
#include "providerregistry.h"

#include "ksfiles.h"
#include "ksregistry.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Closes a key handle when it goes.
class KeyHandle {
public:
    KeyHandle() = default;
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    ~KeyHandle()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // Lets &key be handed to RegCreateKeyExW or RegOpenKeyExW as their HKEY* out parameter, so the
    // handle they open is closed by the destructor.
    HKEY* operator&() { return &m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Value names are matched without regard to case, and the first match in the copy is returned.
const ks::RegistryValueCopy* FindValue(const ks::RegistryKeyCopy& key, const wchar_t* name)
{
    for (const ks::RegistryValueCopy& v : key.values)
        if (ks::equalNoCase(v.name, name))
            return &v;
    return nullptr;
}

// A REG_SZ value stored with its terminating zero, of any length; the text
// ends at its first zero.
bool ReadString(const ks::RegistryKeyCopy& key, const wchar_t* name, std::wstring& text)
{
    const ks::RegistryValueCopy* v = FindValue(key, name);
    // The size must be a whole, nonzero number of wide characters: 10 bytes gives 5 characters,
    // while 9 bytes or 0 bytes are refused. The nonzero check keeps buffer.back() valid.
    if (!v || v->type != REG_SZ || v->data.size() < sizeof(wchar_t) || v->data.size() % sizeof(wchar_t) != 0)
        return false;
    std::wstring buffer(v->data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(buffer.data(), v->data.data(), v->data.size());
    // c_str() stops at the first zero, so stored L"ab\0c\0" yields "ab".
    if (buffer.back() != L'\0')
        return false;
    text.assign(buffer.c_str());
    return true;
}

bool ReadDword(const ks::RegistryKeyCopy& key, const wchar_t* name, LONG& number)
{
    const ks::RegistryValueCopy* v = FindValue(key, name);
    DWORD value = 0;
    // Only a REG_DWORD of exactly four bytes is accepted. Its bits are reinterpreted, so
    // 0xFFFFFFFF becomes -1.
    if (!v || v->type != REG_DWORD || v->data.size() != sizeof(value))
        return false;
    std::memcpy(&value, v->data.data(), sizeof(value));
    number = static_cast<LONG>(value);
    return true;
}

bool LoadProvider(const ks::RegistryKeyCopy& key, CKSProviderDescriptionImpl& record)
{
    // The class identifier is the subkey's name. A false return leaves the record partly filled,
    // and the caller throws it away.
    record.ClassID = key.name;
    if (!ReadString(key, L"Class Name", record.ClassName) || !ReadString(key, L"Copyright", record.Copyright) ||
        !ReadString(key, L"Menu Name", record.MenuName) || !ReadString(key, L"Supplier", record.Supplier) ||
        !ReadString(key, L"Version", record.Version) || !ReadDword(key, L"Provider Flags", record.ProviderFlags))
        return false;
    // The two optional values fall back to empty when they are absent, mistyped or unterminated.
    if (!ReadString(key, L"DataServer Class ID", record.DataServerClassID))
        record.DataServerClassID.clear();
    if (!ReadString(key, L"File Filter", record.FileFilter))
        record.FileFilter.clear();
    return true;
}

HRESULT FromWin32(LONG rc)
{
    return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

LONG WriteString(HKEY key, const wchar_t* name, const std::wstring& text)
{
    // The byte count includes the terminating zero, so "abc" needs 8 bytes. The check keeps the
    // DWORD cast from truncating.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (bytes > 0xFFFFFFFFu)
        return ERROR_INVALID_PARAMETER;
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(bytes));
}

}  // namespace

HRESULT LoadProviderList(std::vector<CKSProviderDescriptionImpl>& list)
{
    list.clear();
    // One copy of the whole key: read key by key, a provider registered or
    // unregistered meanwhile (by another thread or process) shifted the
    // others under the index, so one was missed or listed twice.
    ks::RegistryKeyCopy root;
    const LONG rc = ks::copyRegistryKey(HKEY_CURRENT_USER, kDataServicesKey, root);
    // A missing root key means that no provider was ever registered, not that the read failed.
    if (rc == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (rc != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    for (const ks::RegistryKeyCopy& key : root.subkeys) {
        CKSProviderDescriptionImpl record;
        // A subkey whose name differs only in case from an earlier one is skipped, so the first
        // one in enumeration order wins.
        if (!LoadProvider(key, record) || FindProvider(list, record.ClassID) != list.end())
            continue;
        list.push_back(std::move(record));
    }
    return S_OK;
}

std::vector<CKSProviderDescriptionImpl>::iterator FindProvider(std::vector<CKSProviderDescriptionImpl>& list,
                                                               const std::wstring& classID)
{
    return std::find_if(list.begin(), list.end(), [&classID](const CKSProviderDescriptionImpl& record) {
        return ks::equalNoCase(record.ClassID, classID);
    });
}

HRESULT WriteProviderKey(const CKSProviderDescriptionImpl& record, const std::wstring& dataServerClassID,
                         const std::wstring& fileFilter)
{
    const std::wstring path = std::wstring(kDataServicesKey) + L"\\" + record.ClassID;
    KeyHandle key;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return FromWin32(rc);
    // The entries hold references to the record's fields and to the arguments, all of which
    // outlive the loop. If a write fails, the values written before it stay in the key.
    const struct {
        const wchar_t* name;
        const std::wstring& text;
    } strings[] = {
        {L"Class Name", record.ClassName},
        {L"Copyright", record.Copyright},
        {L"Menu Name", record.MenuName},
        {L"Supplier", record.Supplier},
        {L"Version", record.Version},
        {L"DataServer Class ID", dataServerClassID},
        {L"File Filter", fileFilter},
    };
    for (const auto& s : strings) {
        rc = WriteString(key, s.name, s.text);
        if (rc != ERROR_SUCCESS)
            return FromWin32(rc);
    }
    // The flags are stored as raw bits, so a negative LONG survives the round trip through
    // ReadDword.
    const DWORD flags = static_cast<DWORD>(record.ProviderFlags);
    rc = RegSetValueExW(key, L"Provider Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof(flags));
    return rc == ERROR_SUCCESS ? S_OK : FromWin32(rc);
}

HRESULT DeleteProviderKey(const std::wstring& classID)
{
    KeyHandle root;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kDataServicesKey, 0, KEY_READ | KEY_WRITE, &root);
    // Without the root key there is nothing to delete.
    if (rc == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (rc != ERROR_SUCCESS)
        return FromWin32(rc);
    rc = RegDeleteTreeW(root, classID.c_str());
    // A subkey that is already gone counts as deleted, so unregistering twice succeeds.
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return FromWin32(rc);
}
