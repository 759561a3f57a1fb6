// Creating objects through the class table and the registry.
#include "acttest.h"
#include "testcomponent.h"

#include "ksactivation.h"
#include "ksclassfactory.h"
#include "kscomptr.h"
#include "ksfailurenote.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <thread>

#include <unistd.h>

using namespace acttest;

namespace {

constexpr CLSID kOther = ks::guid("6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A20");

std::wstring clsidKey(REFCLSID clsid)
{
    return L"CLSID\\" + ks::guidToString(clsid);
}

void registerWithKsregsvr(const std::string& module)
{
    auto r = tool("ksregsvr", {module});
    ASSERT_EQ(0, r.exitCode) << r.err;
}

// The address space a library's segments take once mapped (the loader
// maps them in one piece first); 0 when the file is no 64-bit ELF.
uint64_t loadSpan(const std::string& path)
{
    const std::string bytes = ks::test::readFile(path);
    Elf64_Ehdr eh;
    if (bytes.size() < sizeof eh)
        return 0;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    uint64_t low = UINT64_MAX, high = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        const uint64_t at = eh.e_phoff + uint64_t(i) * eh.e_phentsize;
        if (at + sizeof ph > bytes.size())
            return 0;
        std::memcpy(&ph, bytes.data() + at, sizeof ph);
        if (ph.p_type == PT_LOAD) {
            low = std::min(low, ph.p_vaddr);
            high = std::max(high, ph.p_vaddr + ph.p_memsz);
        }
    }
    return high > low ? high - low : 0;
}

LONG answerOf(IActivationSample* p)
{
    LONG answer = 0;
    EXPECT_EQ(S_OK, p->get_Answer(&answer));
    return answer;
}

}  // namespace

// Registered by ksregsvr in its own process, created here by CLSID and by
// ProgID; the module is the registered file.
TEST(Activation, CreatesRegisteredClassesByClsidAndProgId)
{
    registerWithKsregsvr(componentPath());
    ASSERT_EQ(S_OK, CoInitialize(nullptr));

    ks::ComPtr<IActivationSample> byClsid;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ActivationSample, nullptr, CLSCTX_ALL, KS_IID(IActivationSample),
                                     reinterpret_cast<void**>(byClsid.out())));
    ASSERT_TRUE(byClsid);
    EXPECT_EQ(42, answerOf(byClsid));
    ks::Bstr path;
    ASSERT_EQ(S_OK, byClsid->get_ModulePath(&path));
    EXPECT_EQ(wide(std::filesystem::canonical(componentPath()).string()), path.str());

    for (const wchar_t* progId : {L"KSActivationTest.Sample", L"KSActivationTest.Sample.1",
                                  L"ksactivationtest.plain", L"KSActivationTest.Plain.1"}) {
        CLSID clsid = GUID_NULL;
        ASSERT_EQ(S_OK, CLSIDFromProgID(progId, &clsid)) << progId;
        EXPECT_EQ(std::wstring(progId).find(L"lain") != std::wstring::npos ? CLSID_ActivationPlain
                                                                           : CLSID_ActivationSample,
                  clsid);
        ks::ComPtr<IDispatch> d;
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(d.out())));
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(L"Answer");
        ASSERT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        ks::Variant result;
        ASSERT_EQ(S_OK, d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
        EXPECT_EQ(42, result.lVal);
    }

    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_ActivationSample, &progId));
    EXPECT_STREQ(L"KSActivationTest.Sample.1", progId);
    CoTaskMemFree(progId);

    // The component answers DllCanUnloadNow by its own objects.
    void* lib = dlopen(componentPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, lib);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, canUnload);
    EXPECT_EQ(S_FALSE, canUnload());
    byClsid = nullptr;
    EXPECT_EQ(S_OK, canUnload());
    dlclose(lib);  // drops the reference NOLOAD took; the module stays loaded
    CoUninitialize();
}

// Every way a class cannot be created answers its code and a null pointer.
TEST(Activation, FailuresAnswerThePlatformCodes)
{
    const std::string text = ks::test::tempDir() + "/not-a-library.so";
    ks::test::writeFile(text, "just text\n");
    struct Case {
        const char* what;
        std::optional<std::wstring> inproc;  // InprocServer32 default value; none: no such key
        DWORD context;
        HRESULT expected;
    };
    const Case cases[] = {
        {"class key without InprocServer32", std::nullopt, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"empty module path", L"", CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"module file missing", wide(ks::test::tempDir() + "/gone.so"), CLSCTX_ALL,
         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"module without DllGetClassObject", wide(noEntryPath()), CLSCTX_ALL, CO_E_ERRORINDLL},
        {"module needing a missing symbol", wide(unresolvedPath()), CLSCTX_ALL,
         HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
        {"file that is no library", wide(text), CLSCTX_ALL, HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)},
        {"folder as module", wide(ks::test::tempDir()), CLSCTX_ALL, HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)},
        {"class not served by the module", wide(componentPath()), CLSCTX_ALL, CLASS_E_CLASSNOTAVAILABLE},
        {"only out-of-process servers asked for", wide(componentPath()), CLSCTX_LOCAL_SERVER,
         REGDB_E_CLASSNOTREG},
        {"no server kind asked for", wide(componentPath()), 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey(kOther).c_str());
        setText(HKEY_CLASSES_ROOT, clsidKey(kOther), L"", L"Other Class");
        if (c.inproc)
            setText(HKEY_CLASSES_ROOT, clsidKey(kOther) + L"\\InprocServer32", L"", *c.inproc);
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.expected, CoCreateInstance(kOther, nullptr, c.context, IID_IUnknown, &p));
        EXPECT_EQ(nullptr, p);
        p = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.expected, CoGetClassObject(kOther, c.context, nullptr, IID_IClassFactory, &p));
        EXPECT_EQ(nullptr, p);
    }

    // Not registered at all.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey(kOther).c_str());
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kOther, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(E_INVALIDARG, CoCreateInstance(kOther, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));
    EXPECT_EQ(E_INVALIDARG, CoGetClassObject(kOther, CLSCTX_ALL, nullptr, IID_IClassFactory, nullptr));
}

// A module path that is not absolute is never loaded: neither relative to
// the current folder nor searched along the library path, where a planted
// library could answer. Not even when a working module sits right there.
TEST(Activation, RelativeModulePathsAreRefused)
{
    const std::string folder = ks::test::tempDir() + "/cwd";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(componentPath(), folder + "/planted.so");
    const std::string libName = std::filesystem::path(componentPath()).filename().string();
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(0, chdir(folder.c_str()));
    for (const std::wstring& module : {std::wstring(L"planted.so"), std::wstring(L"./planted.so"),
                                       std::wstring(L"cwd/../planted.so"), wide(libName)}) {
        SCOPED_TRACE(std::string(module.begin(), module.end()));
        RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey(CLSID_ActivationSample).c_str());
        setText(HKEY_CLASSES_ROOT, clsidKey(CLSID_ActivationSample) + L"\\InprocServer32", L"", module);
        testing::internal::CaptureStderr();
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
                  CoCreateInstance(CLSID_ActivationSample, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
        EXPECT_EQ(nullptr, p);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find("is not absolute")) << err;
    }
    ASSERT_EQ(0, chdir(previous));
    std::free(previous);
}

// The main case of a stale registration: the registered file was deleted
// (the tree moved) before the class was first created in this process.
// The module is named, with its class and what mends it, once on standard
// error and at every attempt in the thread's failure note.
TEST(Activation, DeletedModuleIsAnErrorNotACrash)
{
    const std::string copy = copyComponent("ks_activation_test_copy.so");
    registerWithKsregsvr(copy);
    ASSERT_EQ(wide(copy), defaultText(HKEY_CLASSES_ROOT, clsidKey(CLSID_ActivationSample) + L"\\InprocServer32"));
    std::filesystem::remove(copy);

    const std::string said = "the module " + copy + " of class " + ks::guidToStringA(CLSID_ActivationSample) +
                             " does not exist; if its files were moved, register it again from where they are now "
                             "(ksregsvr on ks_activation_test_copy.so there)";
    void* p = nullptr;
    testing::internal::CaptureStderr();
    ks::clearFailureNote();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
              CoCreateInstance(CLSID_ActivationSample, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
    EXPECT_EQ(wide(said), ks::takeFailureNote());
    EXPECT_EQ("ksplatform: " + said + "\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(nullptr, p);

    // Another class of the same module: the note names that class, the
    // module was told about already.
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"KSActivationTest.Plain", &clsid));
    testing::internal::CaptureStderr();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_NE(std::wstring::npos, ks::takeFailureNote().find(ks::guidToString(clsid) + L" does not exist"));
}

// A registry that cannot be read (here a folder where the machine hive
// should be) is no unregistered class and no unknown ProgID.
TEST(Activation, AnUnreadableRegistryIsNoMissingRegistration)
{
    registerWithKsregsvr(componentPath());
    const std::string hive = std::string(std::getenv("KESTROM_REGISTRY")) + "/HKEY_LOCAL_MACHINE.hive";
    std::filesystem::remove(hive);
    std::filesystem::create_directory(hive);
    testing::internal::CaptureStderr();
    CLSID clsid = kOther;
    EXPECT_EQ(REGDB_E_READREGDB, CLSIDFromProgID(L"KSActivationTest.Sample", &clsid));
    EXPECT_EQ(CLSID_NULL, clsid);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(REGDB_E_READREGDB, CoCreateInstance(CLSID_ActivationSample, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(wide("the registry hive " + hive + " is not a regular file"), ks::takeFailureNote());
    EXPECT_EQ("ksplatform: the registry hive " + hive + " is not a regular file\n",
              testing::internal::GetCapturedStderr());
}

// A module the loader cannot map for want of address space is a shortage,
// E_OUTOFMEMORY, said with the loader's words: the module is there.
// Before, it answered ERROR_MOD_NOT_FOUND, which tells the user that a
// module file, or a library it needs, is missing. The class is created
// in a child whose address-space limit leaves half the room the module's
// segments span, the allocator's room made beforehand.
TEST(Activation, AModuleWithoutRoomToMapIsAShortage)
{
    const std::string copy = copyComponent("ks_activation_test_roomless.so");
    registerWithKsregsvr(copy);
    std::wstring registered;
    ASSERT_EQ(ERROR_SUCCESS, ks::registeredModule(CLSID_ActivationSample, registered));  // read with room
    const uint64_t room = loadSpan(copy) / 2;
    ASSERT_GT(room, 4096u);
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        // Room in the C library's heap for the allocations of the call,
        // kept when freed (the sanitizer's allocator has its own).
        mallopt(M_MMAP_THRESHOLD, 8 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        std::free(std::malloc(4 << 20));
        // The address space mapped now, from /proc/self/status ("VmSize: N kB").
        char status[8192] = {};
        const int fd = open("/proc/self/status", O_RDONLY);
        const ssize_t got = fd >= 0 ? read(fd, status, sizeof status - 1) : -1;
        const char* line = got > 0 ? std::strstr(status, "VmSize:") : nullptr;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = line ? std::strtoull(line + 7, nullptr, 10) * 1024 + room : 0;
        HRESULT hr = E_UNEXPECTED;
        std::string note;
        if (line && setrlimit(RLIMIT_AS, &limit) == 0) {
            void* p = nullptr;
            hr = CoCreateInstance(CLSID_ActivationSample, nullptr, CLSCTX_ALL, IID_IUnknown, &p);
            if (p)
                static_cast<IUnknown*>(p)->Release();
            const std::wstring taken = ks::takeFailureNote();
            note.assign(taken.begin(), taken.end());
        }
        (void)!write(ends[1], &hr, sizeof hr);
        (void)!write(ends[1], note.data(), note.size());
        _exit(0);
    }
    close(ends[1]);
    HRESULT hr = S_OK;
    std::string note;
    const bool answered = read(ends[0], &hr, sizeof hr) == sizeof hr;
    char buf[1024];
    for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
        note.append(buf, size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(answered);
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(0u, note.rfind("cannot load module " + copy + ": not enough memory (", 0)) << note;
    EXPECT_NE(std::string::npos, note.find("failed to map segment from shared object")) << note;
    // With room the module loads.
    void* p = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ActivationSample, nullptr, CLSCTX_ALL, IID_IUnknown, &p));
    static_cast<IUnknown*>(p)->Release();
}

// A module is loaded once and stays loaded: after its file is gone, its
// classes are still served, by the same module.
TEST(Activation, LoadedModuleStaysLoaded)
{
    const std::string copy = copyComponent("ks_activation_test_kept.so");
    registerWithKsregsvr(copy);

    ks::ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_ActivationSample, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(factory.out())));
    std::filesystem::remove(copy);

    ks::ComPtr<IActivationSample> a;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, KS_IID(IActivationSample), reinterpret_cast<void**>(a.out())));
    ks::ComPtr<IActivationSample> b;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ActivationPlain, nullptr, CLSCTX_ALL, KS_IID(IActivationSample),
                                     reinterpret_cast<void**>(b.out())));
    EXPECT_EQ(42, answerOf(b));
    ks::Bstr pa, pb;
    ASSERT_EQ(S_OK, a->get_ModulePath(&pa));
    ASSERT_EQ(S_OK, b->get_ModulePath(&pb));
    EXPECT_EQ(wide(copy), pa.str());
    EXPECT_EQ(pa.str(), pb.str());

    // Aggregation is the factory's decision: this class refuses it.
    void* p = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_ActivationSample, a.get(), CLSCTX_ALL, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
}

// Threads that create the first objects of a class at once share one load
// of its module.
TEST(Activation, ConcurrentFirstCreations)
{
    registerWithKsregsvr(copyComponent("ks_activation_test_threads.so"));
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&created] {
            for (int i = 0; i < 20; ++i) {
                ks::ComPtr<IActivationSample> p;
                if (CoCreateInstance(i % 2 ? CLSID_ActivationPlain : CLSID_ActivationSample, nullptr, CLSCTX_ALL,
                                     KS_IID(IActivationSample), reinterpret_cast<void**>(p.out())) == S_OK &&
                    answerOf(p) == 42)
                    ++created;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(160, created.load());
}

struct ILocalThing : public IUnknown {
    virtual LONG value() = 0;
};
KS_DECLARE_INTERFACE(ILocalThing, IUnknown, "6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A30")

namespace {

class CLocalThing : public ks::Object<ILocalThing> {
public:
    LONG value() override { return 7; }
};

}  // namespace

// Classes of the in-process class table win over the registry.
TEST(Activation, ClassTableComesBeforeTheRegistry)
{
    setText(HKEY_CLASSES_ROOT, clsidKey(kOther) + L"\\InprocServer32", L"", wide(ks::test::tempDir() + "/gone.so"));
    ks::ClassFactory* made = nullptr;
    ASSERT_EQ(S_OK, ks::createObject(&made, &ks::createInstance<CLocalThing>));
    ks::ComPtr<IClassFactory> factory(made);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, ksRegisterClassObject(kOther, factory.get(), &cookie));

    ks::ComPtr<ILocalThing> thing;
    ASSERT_EQ(S_OK, CoCreateInstance(kOther, nullptr, CLSCTX_ALL, KS_IID(ILocalThing),
                                     reinterpret_cast<void**>(thing.out())));
    EXPECT_EQ(7, thing->value());
    // The table answers for any context; its answer is final.
    void* p = nullptr;
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(kOther, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &p));

    ASSERT_EQ(S_OK, ksRevokeClassObject(cookie));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
              CoCreateInstance(kOther, nullptr, CLSCTX_ALL, KS_IID(ILocalThing), &p));
}

TEST(Activation, ProgIdLookups)
{
    const std::wstring clsid = ks::guidToString(kOther);
    setText(HKEY_CLASSES_ROOT, L"Some.Thing\\CLSID", L"", clsid);
    setText(HKEY_CLASSES_ROOT, L"Bad.Thing\\CLSID", L"", L"not a class id");
    setText(HKEY_CLASSES_ROOT, L"Bare.Thing", L"", L"no CLSID subkey");

    CLSID found = GUID_NULL;
    EXPECT_EQ(S_OK, CLSIDFromProgID(L"some.thing", &found));
    EXPECT_EQ(kOther, found);
    for (const wchar_t* progId : {L"Missing.Thing", L"Bad.Thing", L"Bare.Thing", L"", L"Some.Thing\\CLSID",
                                  L"CLSID\\{6D1A7C20-33B4-4F0E-9A51-2C7E0B9D4A20}"}) {
        found = kOther;
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(progId, &found)) << progId;
        EXPECT_EQ(CLSID_NULL, found);
    }
    EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(nullptr, &found));
    EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(L"Some.Thing", nullptr));

    LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(kOther, &progId));
    EXPECT_EQ(nullptr, progId);
    setText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\ProgID", L"", L"Some.Thing.1");
    ASSERT_EQ(S_OK, ProgIDFromCLSID(kOther, &progId));
    EXPECT_STREQ(L"Some.Thing.1", progId);
    CoTaskMemFree(progId);
    EXPECT_EQ(E_INVALIDARG, ProgIDFromCLSID(kOther, nullptr));
}

TEST(Activation, ModulePaths)
{
    const std::wstring platform = ks::modulePathOf(reinterpret_cast<const void*>(&CoCreateInstance));
    ASSERT_FALSE(platform.empty());
    EXPECT_EQ(L'/', platform[0]);
    EXPECT_EQ(wide(std::filesystem::canonical(std::string(KS_LIB_DIR) + "/libksplatform.so").string()),
              wide(std::filesystem::canonical(std::filesystem::path(platform)).string()));
    int local = 0;
    EXPECT_EQ(L"", ks::modulePathOf(&local));
    EXPECT_EQ(L"", ks::modulePathOf(nullptr));

    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    void* block = CoTaskMemAlloc(0);
    EXPECT_NE(nullptr, block);
    block = CoTaskMemRealloc(block, 64);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(nullptr, CoTaskMemRealloc(block, 0));
    CoTaskMemFree(nullptr);
}
