// The object the test components serve (compiled into each of them): it
// answers 42 and the path of the module it lives in.
#pragma once

#include "testcomponent.h"

#include "ksactivation.h"
#include "ksobject.h"

class CActivationSampleObject : public ks::Object<ks::Dual<IActivationSample>> {
public:
    HRESULT get_Answer(LONG* p) override
    {
        if (!p)
            return E_POINTER;
        *p = 42;
        return S_OK;
    }
    HRESULT get_ModulePath(BSTR* p) override
    {
        if (!p)
            return E_POINTER;
        const std::wstring path = ks::thisModulePath();
        *p = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
        return *p ? S_OK : E_OUTOFMEMORY;
    }
};

KS_DISPATCH_TABLE(IActivationSample)
{
    static const ks::DispTable table{{
        ks::dispGet(L"Answer", 1, &IActivationSample::get_Answer),
        ks::dispGet(L"ModulePath", 2, &IActivationSample::get_ModulePath),
    }};
    return table;
}
