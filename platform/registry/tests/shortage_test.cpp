// The platform's C calls under a shortage of memory: the Nth allocation
// of a call fails, for every N up to where the call allocates no more, and
// the call answers its result code (the shortage as ERROR_OUTOFMEMORY or
// E_OUTOFMEMORY), never an exception, and the next call answers as if
// nothing had happened. Its own program: it replaces operator new for the
// whole process.
#include "ksactivation.h"
#include "ksallocations.h"
#include "kscomerror.h"
#include "ksguid.h"
#include "kshive.h"
#include "ksoleauto.h"
#include "ksregistry.h"
#include "kstest.h"
#include "regtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {
// Fails the allocation `failIn` from now (0: none fails).
struct FailingOne : kstest::AllocationWatcher {
    size_t failIn = 0;
    size_t failed = 0;
    bool allocating(size_t) override
    {
        if (failIn != 0 && --failIn == 0) {
            ++failed;
            return false;
        }
        return true;
    }
};
FailingOne g_shortage;
const kstest::WatchingAllocations g_watching(g_shortage);
}  // namespace

using namespace regtest;

namespace {

// Runs `call` with its `n`th allocation failing; false when an exception
// left it. `met` tells whether the failure came.
template <class Call>
bool failingAt(size_t n, Call&& call, bool& met)
{
    const size_t failedBefore = g_shortage.failed;
    g_shortage.failIn = n;
    bool answered = true;
    try {
        call();
    } catch (...) {
        answered = false;
        ADD_FAILURE() << "an exception left the call";
    }
    g_shortage.failIn = 0;
    met = g_shortage.failed != failedBefore;
    return answered;
}

// Runs `call` with its first, second, ... allocation failing until a run
// meets no failure; each run must answer `ok` or `shortage`, and `check`
// (run with memory) must find everything as before.
// `before` runs ahead of each run, with memory.
template <class Code>
void underEveryShortage(const char* what, Code ok, Code shortage, const std::function<void()>& before,
                        const std::function<Code()>& call, const std::function<void()>& check = {})
{
    SCOPED_TRACE(what);
    size_t shortages = 0;
    for (size_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        if (before)
            before();
        Code got = ok;
        bool met = false;
        if (!failingAt(n, [&] { got = call(); }, met))
            return;
        if (got == shortage)
            ++shortages;
        else
            EXPECT_EQ(got, ok);
        if (check)
            check();
        if (!met) {
            EXPECT_EQ(got, ok) << "the call answered a shortage it did not meet";
            break;
        }
        ASSERT_LT(n, 100000u) << "the call never ran without allocating";
    }
    EXPECT_GT(shortages, 0u) << "no allocation failure reached the call's answer";
}

// The hive file put back in place as a new file: the next call reads it
// again (a hive is parsed again only when its file changed).
void replaceFile(const std::string& file, const std::string& text)
{
    const std::string fresh = file + ".fresh";
    ks::test::writeFile(fresh, text);
    ASSERT_EQ(0, std::rename(fresh.c_str(), file.c_str()));
}

}  // namespace

// The registry's calls: a hive read anew (parsed, then keys read as calls
// reach them), a key written, keys listed, a key copied whole.
TEST(Shortage, RegistryCallsAnswerIt)
{
    {
        HKEY h = create(HKEY_CURRENT_USER, L"Software\\Deep\\Er\\Key");
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"Name", REG_SZ, sz(L"value")));
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"Number", REG_DWORD, dword(7)));
        RegCloseKey(h);
        for (const wchar_t* other : {L"Software\\A", L"Software\\Deep\\B", L"Software\\Z\\Y"})
            RegCloseKey(create(HKEY_CURRENT_USER, other));
    }
    const std::string hive = ks::test::readFile(userHive());
    const auto readBack = [&] {
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Deep\\Er\\Key", 0, KEY_READ, &h));
        EXPECT_EQ(sz(L"value"), get(h, L"Name").data);
        EXPECT_EQ(dword(7), get(h, L"Number").data);
        RegCloseKey(h);
    };

    const auto readAnew = [&] { replaceFile(userHive(), hive); };
    underEveryShortage<LONG>("a key opened and a value read from a hive read anew", ERROR_SUCCESS,
                             ERROR_OUTOFMEMORY, readAnew, [&] {
                                 HKEY h = nullptr;
                                 LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Deep\\Er\\Key", 0, KEY_READ, &h);
                                 if (r != ERROR_SUCCESS)
                                     return r;
                                 DWORD type = 0, cb = 64;
                                 BYTE data[64];
                                 r = RegQueryValueExW(h, L"Name", nullptr, &type, data, &cb);
                                 RegCloseKey(h);
                                 return r;
                             }, readBack);

    underEveryShortage<LONG>("subkeys listed", ERROR_SUCCESS, ERROR_OUTOFMEMORY, readAnew, [&] {
        HKEY h = nullptr;
        LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Deep", 0, KEY_READ, &h);
        for (DWORD i = 0; r == ERROR_SUCCESS; ++i) {
            wchar_t name[256];
            DWORD cch = 256;
            r = RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        }
        RegCloseKey(h);
        return r == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : r;
    }, readBack);

    underEveryShortage<LONG>("a key copied whole", ERROR_SUCCESS, ERROR_OUTOFMEMORY, readAnew, [&] {
        ks::RegistryKeyCopy copy;
        return ks::copyRegistryKey(HKEY_CURRENT_USER, L"Software", copy);
    }, readBack);

    DWORD written = 0;
    underEveryShortage<LONG>("a value written", ERROR_SUCCESS, ERROR_OUTOFMEMORY, {}, [&] {
        HKEY h = nullptr;
        LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Deep\\Er\\Key", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &h, nullptr);
        if (r != ERROR_SUCCESS)
            return r;
        const std::string data = dword(++written);
        r = RegSetValueExW(h, L"Written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(data.data()), 4);
        RegCloseKey(h);
        return r;
    }, readBack);
}

// Activation reads the registry: a shortage there is E_OUTOFMEMORY, not
// an unregistered class, and never an exception.
TEST(Shortage, ActivationCallsAnswerIt)
{
    const CLSID clsid = ks::guid("5E1F0C3A-8B2D-4E67-9A1B-C2D3E4F50617");
    {
        const std::wstring key = L"CLSID\\" + ks::guidToString(clsid);
        HKEY h = create(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str());
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"", REG_SZ, sz(L"/nonexistent/folder/module.so")));
        RegCloseKey(h);
        h = create(HKEY_CLASSES_ROOT, L"Shortage.Sample\\CLSID");
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"", REG_SZ, sz(ks::guidToString(clsid))));
        RegCloseKey(h);
    }
    const std::string hive = ks::test::readFile(machineHive());
    const auto readAnew = [&] { replaceFile(machineHive(), hive); };

    underEveryShortage<HRESULT>("a ProgID looked up", S_OK, E_OUTOFMEMORY, readAnew, [&] {
        CLSID got = CLSID_NULL;
        const HRESULT hr = CLSIDFromProgID(L"Shortage.Sample", &got);
        EXPECT_TRUE(FAILED(hr) || got == clsid);
        return hr;
    });

    // The registered module is gone: said as such with memory.
    const HRESULT gone = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    underEveryShortage<HRESULT>("a class created", gone, E_OUTOFMEMORY, readAnew, [&] {
        IUnknown* unk = reinterpret_cast<IUnknown*>(0x1);
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                            reinterpret_cast<void**>(&unk));
        EXPECT_EQ(nullptr, unk);
        return hr;
    });
}

// Number text is parsed through standard strings.
TEST(Shortage, VariantConversionAnswersIt)
{
    underEveryShortage<HRESULT>("text to a number", S_OK, E_OUTOFMEMORY, {}, [] {
        VARIANT text, number;
        VariantInit(&text);
        VariantInit(&number);
        text.vt = VT_BSTR;
        // Longer than a short string holds in place.
        text.bstrVal = SysAllocString(L" 12345.67890123456789 ");
        HRESULT hr = text.bstrVal ? VariantChangeType(&number, &text, 0, VT_R8) : E_OUTOFMEMORY;
        if (SUCCEEDED(hr) && (number.vt != VT_R8 || number.dblVal != 12345.67890123456789))
            hr = E_FAIL;
        VariantClear(&text);
        VariantClear(&number);
        return hr;
    });
}

// The text of a result is asked for most often where memory ran short:
// without room for the whole message the code's name is the message.
TEST(Shortage, AResultIsNamedWithoutRoomForItsMessage)
{
    for (size_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const _com_error error(E_OUTOFMEMORY);
        const wchar_t* text = nullptr;
        bool met = false;
        if (!failingAt(n, [&] { text = error.ErrorMessage(); }, met))
            return;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text).rfind(L"E_OUTOFMEMORY", 0), 0u);
        if (!met) {
            EXPECT_EQ(std::wstring(text), L"E_OUTOFMEMORY (0x8007000E)");
            break;
        }
    }
}
