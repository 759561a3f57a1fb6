/*
 * Keeps the process-wide table of registered class objects. Registering stores a factory under a
 * new cookie and takes a reference to it. Revoking by cookie removes the entry and releases that
 * reference. Lookup by CLSID queries the first matching factory for the asked interface. One mutex
 * guards both the table and the cookie counter.
 */
#include "ksclasstable.h"

#include <mutex>
#include <new>
#include <vector>

namespace {
struct Registration {
    CLSID clsid;
    IUnknown* factory;
    DWORD cookie;
};
std::mutex g_mutex;
std::vector<Registration> g_table;
// Cookies start at 1 and are never reused.
DWORD g_nextCookie = 1;
}  // namespace

HRESULT ksRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD* cookie)
{
    if (!factory || !cookie)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        g_table.push_back(Registration{clsid, factory, g_nextCookie});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The reference is taken only after push_back succeeded, so a failed registration holds none.
    factory->AddRef();
    *cookie = g_nextCookie++;
    return S_OK;
}

HRESULT ksRevokeClassObject(DWORD cookie)
{
    IUnknown* factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = g_table.begin(); it != g_table.end(); ++it) {
            if (it->cookie == cookie) {
                factory = it->factory;
                g_table.erase(it);
                break;
            }
        }
    }
    if (!factory)
        return E_INVALIDARG;
    // The release happens after the lock is dropped.
    factory->Release();
    return S_OK;
}

HRESULT ksGetRegisteredClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IUnknown* factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Registration& r : g_table) {
            if (r.clsid == clsid) {
                factory = r.factory;
                // The AddRef under the lock keeps the factory alive for QueryInterface even if it
                // is revoked after the lock is released.
                factory->AddRef();
                break;
            }
        }
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}
