/*
 * Tests the reference-owning holders ComPtr, Bstr, Variant and SafeArray, and the messages of
 * _com_error. The object tests use Counted, whose refs field is read directly after each step.
 * Each object-owning test keeps its own reference to the object so that it can check the count
 * falls back to 1 once every holder is gone. Only then does the test drop that reference, and the
 * gone flag confirms the object was deleted.
 */
#include "kscomerror.h"
#include "kscomptr.h"

#include "../../types/tests/counted.h"

#include <gtest/gtest.h>

using kstest::Counted;

TEST(ComPtr, CountsAndReleases)
{
    bool gone = false;
    auto* obj = new Counted(&gone);
    {
        // The test's own reference makes the count 1, so a holder taking the object raises it to
        // 2.
        ks::ComPtr<IDispatch> a(obj);
        EXPECT_EQ(obj->refs, 2u);
        ks::ComPtr<IDispatch> b = a;
        EXPECT_EQ(obj->refs, 3u);
        // Moving transfers the reference without counting, which leaves b empty.
        ks::ComPtr<IDispatch> c = std::move(b);
        EXPECT_EQ(obj->refs, 3u);
        EXPECT_FALSE(b);
        c = a;  // same object: count unchanged afterwards
        EXPECT_EQ(obj->refs, 3u);
        ks::ComPtr<IUnknown> u;
        // queryInterface adds a reference that u keeps until the scope ends.
        ASSERT_EQ(a.queryInterface(u), S_OK);
        EXPECT_EQ(obj->refs, 4u);
        // detach hands the reference to raw without releasing it, and attach takes that same
        // reference back without adding one. When a, c and u leave scope the count falls from 4 to
        // 1.
        IDispatch* raw = a.detach();
        EXPECT_EQ(obj->refs, 4u);
        a.attach(raw);
    }
    EXPECT_EQ(obj->refs, 1u);
    obj->Release();
    EXPECT_TRUE(gone);
}

TEST(BstrHolder, OwnsAndCopies)
{
    ks::Bstr a(L"hello");
    // Copying allocates a separate string; the two holders never share one BSTR.
    ks::Bstr b = a;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b.str(), L"hello");
    ks::Bstr empty;
    // An empty holder still yields an empty text from c_str, not null.
    EXPECT_STREQ(empty.c_str(), L"");
    EXPECT_EQ(empty.length(), 0u);
    // copy returns a new allocation that the caller must free.
    BSTR out = a.copy();
    EXPECT_STREQ(out, L"hello");
    SysFreeString(out);
    // As an out parameter: frees what it held.
    BSTR* slot = &b;
    *slot = SysAllocString(L"replaced");
    // Taking the address for use as an out parameter lets a callee store a new string, which the
    // holder then owns.
    EXPECT_EQ(b.str(), L"replaced");
    // This makes the next BSTR allocation fail, so the constructor records the failure instead of
    // throwing.
    ksTestFailNextBstrAllocations(1);
    ks::Bstr failed(L"x");
    EXPECT_TRUE(failed.allocationFailed());
    EXPECT_EQ(failed.get(), nullptr);
}

TEST(VariantHolder, HoldsAndFrees)
{
    bool gone = false;
    auto* obj = new Counted(&gone);
    {
        // The Variant holds its own reference to the object: 1 plus 1 is 2.
        ks::Variant v(static_cast<IDispatch*>(obj));
        EXPECT_EQ(obj->refs, 2u);
        ks::Variant copy = v;
        EXPECT_EQ(obj->refs, 3u);
        ks::Variant text(L"12");
        // changeType converts the text "12" in place to the integer 12.
        ASSERT_EQ(text.changeType(VT_I4), S_OK);
        EXPECT_EQ(text.lVal, 12);
        VARIANT raw;
        // detach moves the reference into raw and leaves the holder VT_EMPTY. VariantClear then
        // releases it, taking the count from 3 to 2.
        copy.detach(&raw);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        VariantClear(&raw);
        EXPECT_EQ(obj->refs, 2u);
    }
    EXPECT_EQ(obj->refs, 1u);
    obj->Release();
    EXPECT_TRUE(gone);
}

TEST(SafeArrayHolder, DestroysEvenWhenStillAccessed)
{
    // The array has lower bound 1 and 4 elements, so its valid indices are 1 to 4. The zero-based
    // data[3] below is the element at index 4, which is read back through i = 4.
    ks::SafeArray a(VT_R8, 1, 4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.count(), 4u);
    {
        ks::SafeArrayAccess<double> data(a);
        ASSERT_EQ(data.result(), S_OK);
        data[3] = 2.5;
    }
    // The accessor's destructor must have dropped its lock.
    EXPECT_EQ(a.get()->cLocks, 0u);
    LONG i = 4;
    double v = 0;
    SafeArrayGetElement(a, &i, &v);
    EXPECT_EQ(v, 2.5);
    void* p;
    SafeArrayAccessData(a, &p);  // forgotten: the holder unlocks before destroying
    ks::Variant holder;
    // The array moves to the Variant, which reports VT_ARRAY | VT_R8.
    holder.attachArray(a.detach(), VT_R8);
    EXPECT_EQ(holder.vt, VT_ARRAY | VT_R8);
    SafeArrayUnaccessData(holder.parray);
}

TEST(ComError, CarriesTheResultAndInterface)
{
    try {
        // _com_issue_errorex throws; FAIL below runs only if it returns.
        _com_issue_errorex(E_POINTER, nullptr, IID_IDispatch);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
        EXPECT_EQ(e.InterfaceId(), IID_IDispatch);
        // For a known code, the message is its name followed by the code in hex.
        EXPECT_STREQ(e.ErrorMessage(), L"E_POINTER (0x80004003)");
    }
    EXPECT_THROW(_com_issue_error(E_FAIL), _com_error);
    _com_error other(static_cast<HRESULT>(0x80041234u));
    // A code with no name becomes "Unknown error" followed by its hex.
    EXPECT_STREQ(other.ErrorMessage(), L"Unknown error 0x80041234");
}

// What a person reads when a component cannot be loaded or the registry
// cannot be read: the name, the code and what it means.
TEST(ComError, ActivationAndRegistryResultsSayWhatTheyMean)
{
    const struct {
        HRESULT hr;
        const wchar_t* text;
    } cases[] = {
        {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
         L"ERROR_MOD_NOT_FOUND (0x8007007E): a module file, or a library it needs, is missing"},
        {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND),
         L"ERROR_PROC_NOT_FOUND (0x8007007F): a module needs a symbol that no library provides"},
        {HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT),
         L"ERROR_BAD_EXE_FORMAT (0x800700C1): a module file is no loadable library"},
        {CO_E_ERRORINDLL, L"CO_E_ERRORINDLL (0x800401F9): the module has no DllGetClassObject"},
        {REGDB_E_READREGDB, L"REGDB_E_READREGDB (0x80040150): the registry could not be read"},
        {REGDB_E_WRITEREGDB, L"REGDB_E_WRITEREGDB (0x80040151): the registry could not be written"},
        {HRESULT_FROM_WIN32(ERROR_CANTOPEN), L"ERROR_CANTOPEN (0x800703F3): a registry hive could not be read"},
        {HRESULT_FROM_WIN32(ERROR_CANTREAD), L"ERROR_CANTREAD (0x800703F4): a registry hive could not be read"},
        {HRESULT_FROM_WIN32(ERROR_CANTWRITE), L"ERROR_CANTWRITE (0x800703F5): the registry could not be written"},
        {HRESULT_FROM_WIN32(ERROR_REGISTRY_QUOTA_LIMIT),
         L"ERROR_REGISTRY_QUOTA_LIMIT (0x80070265): a registry hive would grow larger than a hive may be"},
        // The names alone, as before.
        {REGDB_E_CLASSNOTREG, L"REGDB_E_CLASSNOTREG (0x80040154)"},
        {E_ACCESSDENIED, L"E_ACCESSDENIED (0x80070005)"},
    };
    // Codes with an explanation add ": " and the explanation after the name and code; the last two
    // cases show the plain form.
    for (const auto& c : cases)
        EXPECT_STREQ(_com_error(c.hr).ErrorMessage(), c.text);
}
