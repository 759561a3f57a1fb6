// Test helper, the other process of the provider-list tests. Two ways of
// changing the list while a test reads it, COUNT rounds each:
//   toggler COUNT          unregisters and registers the full test provider
//                          through a provider server (its list entry only);
//   toggler MODULE COUNT   unregisters and registers the component MODULE
//                          whole, each as ksregsvr does it (its entry points
//                          in one transaction: classes and list entry
//                          together), the moment between the two hives'
//                          renames widened.
// Exit 0, or 1 when a call fails (the call on standard error).
#include "ksactivation.h"
#include "kscomptr.h"
#include "kscontract.h"
#include "kshive.h"
#include "ksregistry.h"
#include "testprovider.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

namespace {

int toggleThroughServer(int count)
{
    ks::ComPtr<IKSProviderServer> server;
    ks::ComPtr<IKSDataProvider> provider;
    HRESULT hr = CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer, server.out());
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_KSTestFullProvider, nullptr, CLSCTX_ALL, IID_IKSDataProvider, provider.out());
    if (FAILED(hr)) {
        std::fprintf(stderr, "CoCreateInstance failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (FAILED(hr = server->UnregisterDataProvider(provider.get())) ||
            FAILED(hr = server->RegisterDataProvider(provider.get()))) {
            std::fprintf(stderr, "round %d failed: 0x%08X\n", i, static_cast<unsigned>(hr));
            return 1;
        }
    }
    return 0;
}

void pauseBetweenRenames()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int toggleModule(const char* module, int count)
{
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    using EntryFn = HRESULT (*)();
    auto unregister = handle ? reinterpret_cast<EntryFn>(dlsym(handle, "DllUnregisterServer")) : nullptr;
    auto reregister = handle ? reinterpret_cast<EntryFn>(dlsym(handle, "DllRegisterServer")) : nullptr;
    if (!unregister || !reregister) {
        std::fprintf(stderr, "cannot load %s: %s\n", module, dlerror());
        return 1;
    }
    ks::reg::testhook::setBetweenHiveRenames(pauseBetweenRenames);
    for (int i = 0; i < count; ++i) {
        for (EntryFn entry : {unregister, reregister}) {
            ks::RegistryTransaction transaction;
            const HRESULT hr = entry();
            const LONG written = FAILED(hr) ? ERROR_SUCCESS : transaction.commit();
            if (FAILED(hr) || written != ERROR_SUCCESS) {
                std::fprintf(stderr, "round %d failed: 0x%08X, commit %d\n", i, static_cast<unsigned>(hr),
                             static_cast<int>(written));
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2)
        return toggleThroughServer(std::atoi(argv[1]));
    if (argc == 3)
        return toggleModule(argv[1], std::atoi(argv[2]));
    return 2;
}
