#include "ksactivation.h"

#include "ksanswered.h"
#include "ksclasstable.h"
#include "kscomptr.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "kshive.h"
#include "ksregistry.h"

#include <dlfcn.h>
#include <libintl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

using ks::reg::utf8FromWide;
using ks::reg::wideFromUtf8;

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Reads the default value of a key below HKEY_CLASSES_ROOT as text (REG_SZ,
// terminators dropped). ERROR_FILE_NOT_FOUND when the key or value is
// missing or holds no text.
LONG readClassesText(const std::wstring& path, std::wstring& out)
{
    out.clear();
    // The key and its value from one state of the registry: a class
    // unregistered between the two reads is not half found.
    const ks::RegistrySnapshot snapshot;
    HKEY key = nullptr;
    LONG err = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (err != ERROR_SUCCESS)
        return err;
    std::wstring text;
    // Sized by the value itself; a value that grew between the two reads
    // (another process wrote it) is read again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        err = RegQueryValueExW(key, L"", nullptr, &type, nullptr, &size);
        if (err == ERROR_SUCCESS && type != REG_SZ)
            err = ERROR_FILE_NOT_FOUND;
        if (err != ERROR_SUCCESS)
            break;
        text.resize(size / sizeof(wchar_t) + 1);
        DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        err = RegQueryValueExW(key, L"", nullptr, &type, reinterpret_cast<LPBYTE>(&text[0]), &got);
        if (err == ERROR_SUCCESS && type != REG_SZ)
            err = ERROR_FILE_NOT_FOUND;
        if (err != ERROR_MORE_DATA) {
            text.resize(got / sizeof(wchar_t));
            break;
        }
    }
    RegCloseKey(key);
    if (err != ERROR_SUCCESS)
        return err;
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    out = text;
    return ERROR_SUCCESS;
}

// A module once loaded stays loaded until the process ends (the objects and
// factories it handed out may live anywhere); a module without the entry
// point is remembered as such.
struct LoadedModule {
    void* handle = nullptr;
    GetClassObjectFn getClassObject = nullptr;
};

std::recursive_mutex& modulesMutex()
{
    static std::recursive_mutex m;
    return m;
}

std::map<std::string, LoadedModule>& loadedModules()
{
    static std::map<std::string, LoadedModule> modules;
    return modules;
}

bool startsWithElfMagic(const std::string& path)
{
    const int fd = ks::openRegularFile(path);
    if (fd < 0)
        return false;
    char magic[4] = {};
    const bool elf = ks::readUpTo(fd, magic, 4) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    ::close(fd);
    return elf;
}

// A registered module whose file is gone: the tree it was registered from
// was moved or deleted without registering again. Said on standard error
// once per module and process (a program may ask for its classes many
// times), and left as the thread's failure note at every attempt, so that
// a program that only sees the result code can name the file.
HRESULT missingModule(const std::string& path, REFCLSID clsid, int err)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string what = err == ENOENT ? std::string("does not exist")
                                           : "cannot be reached (" + std::string(std::strerror(err)) + ")";
    const std::string text = "the module " + ks::printableText(path) + " of class " +
                             utf8FromWide(ks::guidToString(clsid)) + " " + what +
                             "; if its files were moved, register it again from where they are now (ksregsvr on " +
                             ks::printableText(name) + " there)";
    ks::setFailureNote(wideFromUtf8(text));
    static std::set<std::string> told;
    if (told.insert(path).second)
        std::fprintf(stderr, "ksplatform: %s\n", text.c_str());
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

// Whether a file the loader could not map would map as code given room:
// one page of it mapped so goes through, or fails with ENOMEM as the
// loader's map did; a file system that forbids code (mounted noexec)
// refuses it with EPERM whatever the room.
bool mapsAsCodeGivenRoom(const std::string& file)
{
    const int fd = ks::openRegularFile(file);
    if (fd < 0)
        return errno == ENOMEM;
    void* page = mmap(nullptr, 1, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
    const int err = errno;
    ::close(fd);
    if (page == MAP_FAILED)
        return err == ENOMEM;
    munmap(page, 1);
    return true;
}

// The platform's result for a module dlopen refused.
HRESULT loadFailure(const std::string& path, REFCLSID clsid, const char* reason)
{
    struct stat st;
    const int statErr = stat(path.c_str(), &st) == 0 ? 0 : errno;
    const bool shortage = statErr == ENOMEM || ks::loadFailedForMemory(path, reason);
    if (statErr != 0 && !shortage)
        return missingModule(path, clsid, statErr);
    const std::string why = reason ? ks::printableText(std::string(reason)) : "unknown error";
    // A shortage is said as one: the module is there, and neither moving
    // nor installing anything mends it.
    const std::string text =
        "cannot load module " + ks::printableText(path) + ": " + (shortage ? "not enough memory (" + why + ")" : why);
    std::fprintf(stderr, "ksplatform: %s\n", text.c_str());
    ks::setFailureNote(wideFromUtf8(text));
    if (shortage)
        return E_OUTOFMEMORY;
    if (S_ISDIR(st.st_mode) || !startsWithElfMagic(path) || why.find("wrong ELF class") != std::string::npos ||
        why.find("invalid ELF header") != std::string::npos || why.find("file too short") != std::string::npos)
        return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
    if (why.find("undefined symbol") != std::string::npos)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    if (access(path.c_str(), R_OK) != 0)
        return E_ACCESSDENIED;
    // Typically a library the module needs is missing.
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

HRESULT loadModule(const std::string& path, REFCLSID clsid, GetClassObjectFn* fn)
{
    std::lock_guard<std::recursive_mutex> lock(modulesMutex());
    auto& modules = loadedModules();
    auto it = modules.find(path);
    if (it == modules.end()) {
        // A relative path would be resolved against the current folder and a
        // bare name searched for along the library path, where a planted
        // library could answer: registration writes absolute paths only,
        // and nothing else is loaded.
        if (path.empty() || path[0] != '/') {
            std::fprintf(stderr, "ksplatform: the module path \"%s\" of a registered class is not absolute; "
                                 "it is not loaded\n", ks::printableText(path).c_str());
            return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return loadFailure(path, clsid, dlerror());
        LoadedModule m;
        m.handle = handle;
        m.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        it = modules.emplace(path, m).first;
    }
    if (!it->second.getClassObject)
        return CO_E_ERRORINDLL;
    *fn = it->second.getClassObject;
    return S_OK;
}

HRESULT registryFailure(LONG err)
{
    if (err == ERROR_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    return err == ERROR_FILE_NOT_FOUND ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
}

// An activation call answers a result code, never an exception (memory
// running short below it answers E_OUTOFMEMORY); what it handed out in
// `*ppv` before the exception is released.
template <class F>
HRESULT answered(void** ppv, F&& call) noexcept
{
    return ks::answered(E_OUTOFMEMORY, E_FAIL, std::forward<F>(call), [ppv]() noexcept {
        if (ppv && *ppv) {
            static_cast<IUnknown*>(*ppv)->Release();
            *ppv = nullptr;
        }
    });
}

}  // namespace

HRESULT CoInitialize(LPVOID)
{
    return S_OK;
}

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    return S_OK;
}

void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv)
{
    return answered(ppv, [&]() -> HRESULT {
        if (!ppv)
            return E_INVALIDARG;
        *ppv = nullptr;
        if ((dwClsContext & CLSCTX_ALL) == 0)
            return E_INVALIDARG;

        HRESULT hr = ksGetRegisteredClassObject(rclsid, riid, ppv);
        if (hr != REGDB_E_CLASSNOTREG)
            return hr;
        if (!(dwClsContext & CLSCTX_INPROC_SERVER))
            return REGDB_E_CLASSNOTREG;

        std::wstring module;
        const LONG err = ks::registeredModule(rclsid, module);
        if (err != ERROR_SUCCESS)
            return registryFailure(err);
        if (module.empty())
            return REGDB_E_CLASSNOTREG;

        GetClassObjectFn getClassObject = nullptr;
        hr = loadModule(utf8FromWide(module), rclsid, &getClassObject);
        if (FAILED(hr))
            return hr;
        hr = getClassObject(rclsid, riid, ppv);
        if (FAILED(hr))
            *ppv = nullptr;
        return hr;
    });
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    return answered(ppv, [&]() -> HRESULT {
        if (!ppv)
            return E_INVALIDARG;
        *ppv = nullptr;
        // Released on every way out, a factory's exception too.
        ks::ComPtr<IClassFactory> factory;
        HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, factory.out());
        if (FAILED(hr))
            return hr;
        if (!factory)
            return E_NOINTERFACE;
        hr = factory->CreateInstance(pUnkOuter, riid, ppv);
        if (FAILED(hr))
            *ppv = nullptr;
        return hr;
    });
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid)
{
    return answered(nullptr, [&]() -> HRESULT {
        if (!lpszProgID || !lpclsid)
            return E_INVALIDARG;
        *lpclsid = CLSID_NULL;
        const std::wstring progId(lpszProgID);
        // A ProgID is one key name directly below the classes root.
        if (progId.empty() || progId.find(L'\\') != std::wstring::npos)
            return CO_E_CLASSSTRING;
        std::wstring text;
        // A registry that cannot be read is no unknown ProgID.
        const LONG err = readClassesText(progId + L"\\CLSID", text);
        if (err != ERROR_SUCCESS)
            return err == ERROR_FILE_NOT_FOUND ? CO_E_CLASSSTRING : registryFailure(err);
        CLSID clsid;
        if (!ks::guidFromString(text, &clsid))
            return CO_E_CLASSSTRING;
        *lpclsid = clsid;
        return S_OK;
    });
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID)
{
    return answered(nullptr, [&]() -> HRESULT {
        if (!lplpszProgID)
            return E_INVALIDARG;
        *lplpszProgID = nullptr;
        std::wstring progId;
        const LONG err = readClassesText(L"CLSID\\" + ks::guidToString(clsid) + L"\\ProgID", progId);
        if (err != ERROR_SUCCESS)
            return registryFailure(err);
        if (progId.empty())
            return REGDB_E_CLASSNOTREG;
        const size_t bytes = (progId.size() + 1) * sizeof(wchar_t);
        auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!out)
            return E_OUTOFMEMORY;
        std::memcpy(out, progId.c_str(), bytes);
        *lplpszProgID = out;
        return S_OK;
    });
}

LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    return std::malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    if (pv && cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

namespace ks {

LONG classesText(const std::wstring& path, std::wstring& text)
{
    return readClassesText(path, text);
}

LONG registeredModule(REFCLSID clsid, std::wstring& path)
{
    return readClassesText(L"CLSID\\" + guidToString(clsid) + L"\\InprocServer32", path);
}

bool loadFailedForMemory(const std::string& module, const char* reason)
{
    if (!reason)
        return false;
    const std::string why = reason;
    // The loader adds the text of its errno where it has one ("cannot
    // create shared object descriptor: Cannot allocate memory"), and says
    // "out of memory" where even its message found no room; both in the
    // language of the messages, as strerror and the C library's catalogue
    // give them here.
    const std::string noMemory = std::string(": ") + std::strerror(ENOMEM);
    if (why == dgettext("libc", "out of memory") ||
        (why.size() >= noMemory.size() && why.compare(why.size() - noMemory.size(), noMemory.size(), noMemory) == 0))
        return true;
    // A failed mmap of the segments is said without its errno: ENOMEM for
    // want of room, EPERM where the file system forbids code. The object
    // is named by its path, or by its soname when it is a library the
    // module needs (found beside the module or among the system's, whose
    // file systems allow code): then the module's own file tells.
    const std::string mapFailed = dgettext("libc", "failed to map segment from shared object");
    const size_t at = why.find(mapFailed);
    if (at == std::string::npos)
        return false;
    const std::string object = at > 2 && why.compare(at - 2, 2, ": ") == 0 ? why.substr(0, at - 2) : std::string();
    return mapsAsCodeGivenRoom(!object.empty() && object[0] == '/' ? object : module);
}

std::wstring modulePathOf(const void* address)
{
    Dl_info info;
    if (!address || dladdr(address, &info) == 0)
        return std::wstring();
    std::string path = info.dli_fname ? info.dli_fname : "";
    if (path.empty()) {
        // The main program is reported without a name by some loaders.
        char buf[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0)
            return std::wstring();
        path.assign(buf, static_cast<size_t>(n));
    } else if (path[0] != '/') {
        // Loaded by a relative name: resolve it against the current folder.
        char* full = realpath(path.c_str(), nullptr);
        if (!full)
            return std::wstring();
        path = full;
        std::free(full);
    }
    return wideFromUtf8(path);
}

}  // namespace ks
