// A component that registers itself with the registrar helpers and exports
// its entry points through KS_IMPLEMENT_COMPONENT_ENTRY_POINTS.
#include "sampleobject.h"

#include "ksregistrar.h"

namespace {

class CActivationSample : public CActivationSampleObject {
public:
    KS_DECLARE_REGISTRY(L"KSActivationTest", L"Sample", CLSID_ActivationSample, &LIBID_ActivationTest)
};

// The second class serves the same object; only its registration differs.
class CActivationPlain : public CActivationSampleObject {
public:
    KS_DECLARE_REGISTRY(L"KSActivationTest", L"Plain", CLSID_ActivationPlain, nullptr)
};

KS_OBJECT_ENTRY(CLSID_ActivationSample, CActivationSample);
KS_OBJECT_ENTRY(CLSID_ActivationPlain, CActivationPlain);

const ks::TypeLibRegistration kTypeLib{LIBID_ActivationTest, 1, 0, 0x409, L"KSActivationTest 1.0 Type Library"};

HRESULT registerServer()
{
    return ks::registerServer(&kTypeLib);
}

HRESULT unregisterServer()
{
    return ks::unregisterServer(&kTypeLib);
}

}  // namespace

KS_IMPLEMENT_COMPONENT_ENTRY_POINTS(registerServer, unregisterServer)
