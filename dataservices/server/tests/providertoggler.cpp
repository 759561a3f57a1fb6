// Test helper, the other process of the provider-list tests: unregisters
// and registers the full test provider through a provider server COUNT
// times, as a second program changing the list while the test reads it.
// Exit 0, or 1 when a call fails (the call on standard error).
#include "ksactivation.h"
#include "kscomptr.h"
#include "kscontract.h"
#include "testprovider.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int count = std::atoi(argv[1]);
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
