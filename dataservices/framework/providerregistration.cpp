#include "providerregistration.h"

#include "kscomptr.h"

namespace ks {
namespace {

// Hands every provider class to a fresh provider server. The announcement
// is part of the registration: a provider server that cannot be created
// (none registered, a registry that cannot be read) or that refuses the
// provider fails it, since a provider registered but not listed opens no
// dataset. A provider class that cannot be created is passed over unless
// it is the last one.
HRESULT announceProviders(const CLSID* providerClasses, size_t count, bool registering)
{
    HRESULT created = S_OK;
    for (size_t i = 0; i < count; ++i) {
        ComPtr<IUnknown> provider;
        const Module::ClassEntry* entry = module().findClass(providerClasses[i]);
        created = entry ? entry->create(nullptr, IID_IUnknown, provider.out()) : CLASS_E_CLASSNOTAVAILABLE;
        if (SUCCEEDED(created) && !provider)
            created = E_UNEXPECTED;
        if (FAILED(created)) {
            if (i + 1 == count)
                return created;
            continue;
        }
        // Still registered after the module's unregistration: another
        // installed copy holds the class, and the list entry is its own.
        std::wstring holder;
        if (!registering && registeredModule(providerClasses[i], holder) == ERROR_SUCCESS)
            continue;
        ComPtr<IKSProviderServer> server;
        HRESULT hr =
            CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer, server.out());
        if (SUCCEEDED(hr) && !server)
            hr = E_UNEXPECTED;
        ComPtr<IKSDataProvider> dataProvider;
        if (SUCCEEDED(hr))
            hr = dataProvider.queryFrom(provider.get());
        if (SUCCEEDED(hr) && !dataProvider)
            hr = E_NOINTERFACE;
        if (SUCCEEDED(hr))
            hr = registering ? server->RegisterDataProvider(dataProvider) : server->UnregisterDataProvider(dataProvider);
        if (FAILED(hr))
            return hr;
    }
    return created;
}

}  // namespace

HRESULT registerProviderModule(const TypeLibRegistration* typeLib, const CLSID* providerClasses, size_t count)
{
    const HRESULT hr = registerServer(typeLib);
    if (FAILED(hr))
        return hr;
    return announceProviders(providerClasses, count, true);
}

HRESULT unregisterProviderModule(const TypeLibRegistration* typeLib, const CLSID* providerClasses, size_t count)
{
    const HRESULT hr = unregisterServer(typeLib);
    if (FAILED(hr))
        return hr;
    return announceProviders(providerClasses, count, false);
}

}  // namespace ks
