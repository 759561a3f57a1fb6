/*
 * Tests the ks::Object machinery through small classes defined here. The areas covered are
 * creation at count zero, QueryInterface identity, reference and module-lock counting,
 * aggregation, turning exceptions into result codes, class factories, the running class table and
 * the object map. Global counters (g_inner, g_outer, g_registrations, sample::g_alive) and the
 * module lock count are shared state. The tests compare them with a value saved at the start, so
 * every object a test makes has to be gone again by its end. g_throwCase chooses what
 * CThrowingCase and CThrowingFactory throw, and it is set only inside the barrier test's loop.
 */
#include "sample.h"

#include "ksactivation.h"
#include "ksanswered.h"
#include "ksclasstable.h"
#include "kscomptr.h"
#include "ksnothrow.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using sample::CSample;

namespace {

struct IOuterOnly : public IUnknown {
    virtual HRESULT Outer(LONG* p) = 0;
};
}  // namespace
KS_DECLARE_INTERFACE(IOuterOnly, IUnknown, "0B8C1D0E-1A3B-4C5D-8E9F-101112131418")

namespace {

// These count live CInner and COuter instances, and the aggregation tests expect both to be 0
// afterwards.
int g_inner = 0;
int g_outer = 0;

class CInner : public ks::Object<IOther> {
public:
    static constexpr bool kAggregatable = true;
    CInner() { ++g_inner; }
    ~CInner() override { --g_inner; }
    HRESULT Ping(LONG* p) override
    {
        *p = 99;
        return S_OK;
    }
};

class COuter : public ks::Object<IOuterOnly> {
public:
    COuter() { ++g_outer; }
    ~COuter() override { --g_outer; }
    HRESULT FinalConstruct() override
    {
        return ks::createInstance<CInner>(GetControllingUnknown(), IID_IUnknown, m_inner.out());
    }
    void FinalRelease() override { m_inner.reset(); }
    HRESULT Outer(LONG* p) override
    {
        *p = 5;
        return S_OK;
    }

protected:
    HRESULT QueryInterfaceExtra(REFIID riid, void** ppv) override { return m_inner->QueryInterface(riid, ppv); }

private:
    ks::ComPtr<IUnknown> m_inner;
};

class CFailing : public ks::Object<IOther> {
public:
    HRESULT FinalConstruct() override { return E_ACCESSDENIED; }
    HRESULT Ping(LONG*) override { return S_OK; }
};

// A member that finds no room (its constructor's allocation), or a
// FinalConstruct that throws.
class CNoRoom : public ks::Object<IOther> {
public:
    // The creator must turn this std::bad_alloc into E_OUTOFMEMORY.
    CNoRoom() { throw std::bad_alloc(); }
    HRESULT Ping(LONG*) override { return S_OK; }
};

class CThrowingFinal : public ks::Object<IOther> {
public:
    HRESULT FinalConstruct() override { throw std::bad_alloc(); }
    HRESULT Ping(LONG*) override { return S_OK; }
};

class CThrowingOther : public ks::Object<IOther> {
public:
    // An exception that is not a shortage must become E_FAIL.
    HRESULT FinalConstruct() override { throw std::runtime_error("no"); }
    HRESULT Ping(LONG*) override { return S_OK; }
};

// What the barrier test's bodies throw, case by case.
void (*g_throwCase)() = nullptr;

class CThrowingCase : public ks::Object<IOther> {
public:
    HRESULT FinalConstruct() override
    {
        // The barrier loop sets g_throwCase before each creation, so this class is created only
        // inside that loop.
        g_throwCase();
        return S_OK;
    }
    HRESULT Ping(LONG*) override { return S_OK; }
};

// Hands out an object, then throws.
class CThrowingFactory : public ks::Object<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        const HRESULT hr = ks::createInstance<CSample>(nullptr, riid, ppv);
        if (SUCCEEDED(hr))
            g_throwCase();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// Net count of registering calls minus unregistering ones.
int g_registrations = 0;

class CRegistered : public ks::Object<IOther> {
public:
    static HRESULT UpdateRegistry(bool registering)
    {
        g_registrations += registering ? 1 : -1;
        return S_OK;
    }
    HRESULT Ping(LONG*) override { return S_OK; }
};

constexpr CLSID kSampleClsid = ks::guid("6D1A2B3C-0000-4000-8000-0000000000A1");
constexpr CLSID kRegisteredClsid = ks::guid("6D1A2B3C-0000-4000-8000-0000000000A3");
KS_OBJECT_ENTRY(kRegisteredClsid, CRegistered);
constexpr CLSID kMappedClsid = ks::guid("6D1A2B3C-0000-4000-8000-0000000000A2");
KS_OBJECT_ENTRY(kMappedClsid, CSample);

}  // namespace

TEST(Object, QueryInterfaceIdentityAndFirstDispatch)
{
    ks::ComPtr<ISample2> s2;
    // Makes a CSample with no outer and returns it as ISample2.
    ASSERT_EQ(ks::createInstance<CSample>(nullptr, KS_IID(ISample2), s2.out()), S_OK);
    ks::ComPtr<IUnknown> u1, u2;
    ASSERT_EQ(s2.queryInterface(u1), S_OK);
    ks::ComPtr<IOther> other;
    ASSERT_EQ(s2.queryInterface(other), S_OK);
    ASSERT_EQ(other.queryInterface(u2), S_OK);
    EXPECT_EQ(u1.get(), u2.get());  // one identity whatever is asked

    // IDispatch is the first listed interface; its base ISample resolves
    // to the same object part.
    ks::ComPtr<IDispatch> d;
    ASSERT_EQ(other.queryInterface(d), S_OK);
    // The IDispatch pointer is the IDispatch part of the same object, not a separate object.
    EXPECT_EQ(static_cast<void*>(d.get()), static_cast<void*>(static_cast<IDispatch*>(s2.get())));
    ks::ComPtr<ISample> s1;
    ASSERT_EQ(other.queryInterface(s1), S_OK);
    EXPECT_EQ(static_cast<void*>(s1.get()), static_cast<void*>(static_cast<ISample*>(s2.get())));

    // The sentinel 1 shows that a failed query writes null to its out pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(s2->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(s2->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Object, CreatedAtCountZeroAndDeletedWithTheLastRelease)
{
    int before = sample::g_alive;
    LONG locks = ks::module().lockCount();
    CSample* raw = nullptr;
    // createObject hands back the object itself at count 0, with no reference. The first
    // QueryInterface takes it to 1, and the Release back to 0 deletes it, restoring g_alive and
    // the lock count.
    ASSERT_EQ(ks::createObject(&raw), S_OK);
    EXPECT_EQ(raw->RefCount(), 0u);
    EXPECT_EQ(ks::module().lockCount(), locks + 1);  // a living object keeps its module
    ISample* s = nullptr;
    ASSERT_EQ(raw->QueryInterface(KS_IID(ISample), reinterpret_cast<void**>(&s)), S_OK);
    EXPECT_EQ(raw->RefCount(), 1u);
    EXPECT_EQ(sample::g_alive, before + 1);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(sample::g_alive, before);
    EXPECT_EQ(ks::module().lockCount(), locks);

    IOther* o = reinterpret_cast<IOther*>(1);
    // The failing object's lock must be undone, so the count stays at locks.
    EXPECT_EQ(ks::createInstance<CFailing>(nullptr, KS_IID(IOther), reinterpret_cast<void**>(&o)), E_ACCESSDENIED);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(ks::module().lockCount(), locks);
}

// An object whose construction throws is not made, and the creator
// answers a result: E_OUTOFMEMORY for std::bad_alloc. Before, the exception
// left createInstance, which a class factory calls for CoCreateInstance:
// ksdata under a low address-space limit ended in "terminate called after
// throwing an instance of 'std::bad_alloc'".
TEST(Object, AConstructionThatThrowsAnswersAResult)
{
    // Every case must leave the module lock count where it started, including the lock of an
    // object that was half made.
    const LONG locks = ks::module().lockCount();
    const struct {
        const char* what;
        HRESULT (*create)(void**);
        HRESULT expected;
    } cases[] = {
        {"constructor out of memory",
         [](void** p) { return ks::createInstance<CNoRoom>(nullptr, KS_IID(IOther), p); }, E_OUTOFMEMORY},
        {"FinalConstruct out of memory",
         [](void** p) { return ks::createInstance<CThrowingFinal>(nullptr, KS_IID(IOther), p); }, E_OUTOFMEMORY},
        {"FinalConstruct throwing another",
         [](void** p) { return ks::createInstance<CThrowingOther>(nullptr, KS_IID(IOther), p); }, E_FAIL},
        {"createObject, constructor out of memory",
         [](void** p) {
             // On failure createObject must leave raw null, which the loop checks through *p.
             CNoRoom* raw = nullptr;
             const HRESULT hr = ks::createObject(&raw);
             *p = raw;
             return hr;
         },
         E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sentinel 1 must be overwritten with null by each failing creation.
        void* made = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.create(&made), c.expected);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(ks::module().lockCount(), locks);
    }
}

// Every barrier between exceptions and result codes keeps one rule:
// memory running short, as std::bad_alloc or as std::length_error (a size
// past what a string or vector holds), answers the barrier's shortage
// code, anything else its failure code, and what the body handed out is
// released either way. Before, only the registry's calls took a
// length_error for a shortage: an interface member, a creation and an
// activation answered E_FAIL for it.
TEST(Object, EveryBarrierAnswersAShortageAlike)
{
    // This class ID is registered so that CoCreateInstance reaches CThrowingFactory, whose
    // CreateInstance throws after it has already made a CSample.
    const CLSID kThrowing = ks::guid("C4E2A9B1-7D35-4F60-8B1E-2A9C0D3F4E51");
    CThrowingFactory* factory = nullptr;
    ASSERT_EQ(ks::createObject(&factory), S_OK);
    ks::ComPtr<IClassFactory> held(factory);
    DWORD cookie = 0;
    ASSERT_EQ(ksRegisterClassObject(kThrowing, held.get(), &cookie), S_OK);
    const struct {
        const char* what;
        void (*thrower)();
        bool shortage;
    } cases[] = {
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, true},
        {"std::bad_array_new_length", [] { throw std::bad_array_new_length(); }, true},
        {"std::length_error", [] { throw std::length_error("past the most a vector holds"); }, true},
        {"std::runtime_error", [] { throw std::runtime_error("no"); }, false},
        {"an int", [] { throw 7; }, false},
    };
    const int alive = sample::g_alive;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_throwCase = c.thrower;
        bool undone = false;
        // answered returns Win32 codes, ERROR_OUTOFMEMORY for a shortage and
        // ERROR_INVALID_FUNCTION otherwise. Every case throws, and each time the undo function
        // must run.
        EXPECT_EQ(ks::answered(ERROR_OUTOFMEMORY, ERROR_INVALID_FUNCTION, [] { g_throwCase(); return ERROR_SUCCESS; },
                               [&]() noexcept { undone = true; }),
                  c.shortage ? ERROR_OUTOFMEMORY : ERROR_INVALID_FUNCTION);
        EXPECT_TRUE(undone);

        BSTR name = nullptr;
        // The BSTR stored into name before the throw must be freed and name reset to null by
        // noThrowOr.
        EXPECT_EQ(ks::noThrowOr(E_UNEXPECTED,
                                [&]() -> HRESULT {
                                    name = SysAllocString(L"handed out");
                                    g_throwCase();
                                    return S_OK;
                                },
                                &name),
                  c.shortage ? E_OUTOFMEMORY : E_UNEXPECTED);
        EXPECT_EQ(name, nullptr);

        void* made = reinterpret_cast<void*>(1);
        // The same rule holds for a throwing FinalConstruct: a shortage gives E_OUTOFMEMORY and
        // anything else gives E_FAIL.
        EXPECT_EQ(ks::createInstance<CThrowingCase>(nullptr, KS_IID(IOther), &made),
                  c.shortage ? E_OUTOFMEMORY : E_FAIL);
        EXPECT_EQ(made, nullptr);

        made = reinterpret_cast<void*>(1);
        // Through the registered factory the result must match a direct creation, and the object
        // the factory made must not leak.
        EXPECT_EQ(CoCreateInstance(kThrowing, nullptr, CLSCTX_ALL, KS_IID(IOther), &made),
                  c.shortage ? E_OUTOFMEMORY : E_FAIL);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(sample::g_alive, alive);
    }
    EXPECT_EQ(ksRevokeClassObject(cookie), S_OK);
}

TEST(Object, AggregationDelegatesAndKeepsTheOuterIdentity)
{
    {
        ks::ComPtr<IOuterOnly> outer;
        // FinalConstruct runs during creation, so the inner object already exists.
        ASSERT_EQ(ks::createInstance<COuter>(nullptr, KS_IID(IOuterOnly), outer.out()), S_OK);
        EXPECT_EQ(g_inner, 1);

        // The outer answers the inner's interface through delegation ...
        ks::ComPtr<IOther> other;
        ASSERT_EQ(outer.queryInterface(other), S_OK);
        LONG v = 0;
        // Ping is CInner's method, so 99 shows the call reached the inner object.
        other->Ping(&v);
        EXPECT_EQ(v, 99);
        // ... and the inner's interface reports the outer's identity and
        // interfaces.
        ks::ComPtr<IUnknown> fromInner, fromOuter;
        ASSERT_EQ(other.queryInterface(fromInner), S_OK);
        ASSERT_EQ(outer.queryInterface(fromOuter), S_OK);
        EXPECT_EQ(fromInner.get(), fromOuter.get());
        ks::ComPtr<IOuterOnly> back;
        ASSERT_EQ(other.queryInterface(back), S_OK);
        EXPECT_EQ(back.get(), outer.get());
        // Counting goes to the outer object.
        ULONG afterAdd = other->AddRef();
        EXPECT_EQ(other->Release(), afterAdd - 1);
        ks::ComPtr<IClassFactory> nothing;
        EXPECT_EQ(other.queryInterface(nothing), E_NOINTERFACE);
    }
    EXPECT_EQ(g_inner, 0);
    EXPECT_EQ(g_outer, 0);
}

TEST(Object, AggregationRules)
{
    CSample* host = nullptr;
    ASSERT_EQ(ks::createObject(&host), S_OK);
    host->InternalAddRef();
    IUnknown* outer = host->GetUnknown();
    void* p = reinterpret_cast<void*>(1);
    // A class that is not aggregatable refuses an outer unknown.
    EXPECT_EQ(ks::createInstance<CSample>(outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    // A refused creation still writes null to the out pointer.
    EXPECT_EQ(p, nullptr);
    // An aggregatable one must be asked for IUnknown.
    EXPECT_EQ(ks::createInstance<CInner>(outer, KS_IID(IOther), &p), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(ks::createInstance<CInner>(outer, IID_IUnknown, &p), S_OK);
    auto* inner = static_cast<IUnknown*>(p);
    ks::ComPtr<IOther> o;
    ASSERT_EQ(o.queryFrom(inner), S_OK);  // the inner unknown answers for itself
    o.reset();
    // The inner's own unknown holds the last reference, so Release returns 0 and deletes it.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(g_inner, 0);
    host->InternalRelease();
}

TEST(Object, ClassFactoryModuleAndClassTable)
{
    ks::Module& m = ks::module();
    ks::ComPtr<IClassFactory> factory;
    // getClassObject answers only for class IDs in the object map.
    EXPECT_EQ(m.getClassObject(kSampleClsid, IID_IClassFactory, factory.out()), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(m.getClassObject(kMappedClsid, IID_IClassFactory, factory.out()), S_OK);

    LONG locks = m.lockCount();
    ks::ComPtr<ISample> s;
    ks::ComPtr<IUnknown> someOuter;
    ASSERT_EQ(factory->CreateInstance(nullptr, KS_IID(ISample), s.out()), S_OK);
    // A living object keeps the module locked, so it cannot unload.
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    ASSERT_EQ(s.queryInterface(someOuter), S_OK);
    void* p = reinterpret_cast<void*>(1);
    // The factory applies the same refusal of aggregation as createInstance.
    EXPECT_EQ(factory->CreateInstance(someOuter, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    s.reset();
    someOuter.reset();
    EXPECT_EQ(m.lockCount(), locks);  // the factory itself holds no lock
    // LockServer adds or removes one module lock per call.
    factory->LockServer(TRUE);
    EXPECT_EQ(m.lockCount(), locks + 1);
    factory->LockServer(FALSE);
    EXPECT_EQ(m.lockCount(), locks);

    p = nullptr;
    // The running class table is empty for this class until registerClassObjects adds the map's
    // classes.
    EXPECT_EQ(ksGetRegisteredClassObject(kMappedClsid, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(m.registerClassObjects(), S_OK);
    ks::ComPtr<IClassFactory> registered;
    ASSERT_EQ(ksGetRegisteredClassObject(kMappedClsid, IID_IClassFactory, registered.out()), S_OK);
    ks::ComPtr<IOther> viaTable;
    ASSERT_EQ(registered->CreateInstance(nullptr, KS_IID(IOther), viaTable.out()), S_OK);
    viaTable.reset();
    registered.reset();
    // After revoking, lookups fail again.
    m.revokeClassObjects();
    p = nullptr;
    EXPECT_EQ(ksGetRegisteredClassObject(kMappedClsid, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
    // A cookie that was never handed out is refused with E_INVALIDARG.
    EXPECT_EQ(ksRevokeClassObject(12345), E_INVALIDARG);
}

TEST(Object, ObjectMapCarriesTheRegistrars)
{
    const ks::Module::ClassEntry* plain = ks::module().findClass(kMappedClsid);
    const ks::Module::ClassEntry* registered = ks::module().findClass(kRegisteredClsid);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(plain->updateRegistry, nullptr);
    ASSERT_NE(registered->updateRegistry, nullptr);
    // Calling the registrar changes g_registrations by one in each direction, from 0 to 1 and back
    // to 0.
    EXPECT_EQ(registered->updateRegistry(true), S_OK);
    EXPECT_EQ(g_registrations, 1);
    EXPECT_EQ(registered->updateRegistry(false), S_OK);
    EXPECT_EQ(g_registrations, 0);
    EXPECT_EQ(ks::module().findClass(kSampleClsid), nullptr);
}
