// A component whose registration changes both hives, as a data provider's
// does: its class below HKEY_CLASSES_ROOT and an entry in a list of the
// user's. Registering writes the class, then the entry; unregistering
// removes the entry, then the class.
#include "sampleobject.h"

#include "ksregistrar.h"

namespace {

const wchar_t kListEntry[] = L"Software\\KSActivationTest\\List\\{6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A13}";

class CTwoHives : public CActivationSampleObject {
public:
    KS_DECLARE_REGISTRY(L"KSActivationTest", L"TwoHives", CLSID_ActivationTwoHives, nullptr)
};

KS_OBJECT_ENTRY(CLSID_ActivationTwoHives, CTwoHives);

HRESULT registerServer()
{
    HRESULT hr = ks::registerServer();
    if (FAILED(hr))
        return hr;
    HKEY key = nullptr;
    LONG err = RegCreateKeyExW(HKEY_CURRENT_USER, kListEntry, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                               nullptr, &key, nullptr);
    if (err == ERROR_SUCCESS) {
        const std::wstring name = L"Two Hives";
        err = RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err);
}

HRESULT unregisterServer()
{
    const LONG err = RegDeleteTreeW(HKEY_CURRENT_USER, kListEntry);
    const HRESULT hr = ks::unregisterServer();
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
        return HRESULT_FROM_WIN32(err);
    return hr;
}

}  // namespace

KS_IMPLEMENT_COMPONENT_ENTRY_POINTS(registerServer, unregisterServer)
