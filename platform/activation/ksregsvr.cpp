// ksregsvr: registers a component (calls its DllRegisterServer) or, with
// -u, unregisters it (DllUnregisterServer), as one change of the registry:
// whole, or (when the entry point fails or the registry cannot be
// written) not at all.
//
// A data provider registers by announcing itself to the provider server
// registered: without one the provider would never be listed, so its
// registration fails and says what to register first.
#include "ksactivation.h"
#include "ksclasstable.h"
#include "kscomerror.h"
#include "kscomptr.h"
#include "kscontract.h"
#include "ksfiles.h"
#include "kshive.h"
#include "ksregistry.h"
#include "ksstdout.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// A result code as a person reads it: the code, with its name and meaning
// where the runtime knows them ("0x800703F4, ERROR_CANTREAD: a registry
// hive could not be read").
std::string codeText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    const std::string said = ks::reg::utf8FromWide(_com_error(hr).ErrorMessage());
    const size_t open = said.find(" (0x");
    const size_t close = said.find(')', open == std::string::npos ? 0 : open);
    if (said.rfind("Unknown error", 0) == 0 || open == std::string::npos || close == std::string::npos)
        return code;
    return std::string(code) + ", " + said.substr(0, open) + said.substr(close + 1);
}

const char kUsage[] =
    "usage: ksregsvr [-u] MODULE\n"
    "Loads the component MODULE and calls its DllRegisterServer, or with -u\n"
    "its DllUnregisterServer. Register the provider server (KSProviderServer.so)\n"
    "before the data providers, and unregister it after them: a provider\n"
    "announces itself to the provider server registered at that time. The\n"
    "registry is the folder KESTROM_REGISTRY, else\n"
    "$XDG_CONFIG_HOME/kestrom/registry (an absolute XDG_CONFIG_HOME only),\n"
    "else ~/.config/kestrom/registry.\n"
    "Exit status 0 on success, 1 when the module cannot be loaded, lacks the\n"
    "entry point or the call fails (the registry is then left as it was),\n"
    "2 on bad arguments.\n";

// A bad argument: one line naming it and what is allowed; the full usage
// is for --help and for no arguments at all.
int badArgument(const std::string& message)
{
    std::fprintf(stderr, "ksregsvr: %s\n", message.c_str());
    return 2;
}

// The module's path as the component will see it through dladdr: absolute,
// so that the registry never holds a path relative to some folder.
std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    return p.lexically_normal().string();
}

// Why no provider server can be created now, from the registry; empty
// when one is registered and its module exists (or the registry cannot be
// read: creating the provider server says so then).
std::string providerServerMissing()
{
    std::wstring path;
    const LONG err = ks::registeredModule(CLSID_KSProviderServer, path);
    if (err == ERROR_FILE_NOT_FOUND || (err == ERROR_SUCCESS && path.empty()))
        return "no provider server is registered";
    if (err != ERROR_SUCCESS)
        return std::string();
    const std::string narrow = ks::fileNameFromWide(path);  // activation opens the path so
    if (::access(narrow.c_str(), R_OK) != 0)
        return "the registered provider server " + ks::printableText(narrow) + " does not exist";
    return std::string();
}

// Stands in for the missing provider server while the module's entry point
// runs: a creation fails as it would have without it (the class is not
// there), and the request shows that the module announces a data provider,
// which fails the registration whatever the module answers.
class AbsentProviderServer : public ks::Object<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        asked = true;
        return REGDB_E_CLASSNOTREG;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    bool asked = false;
};

int run(int argc, char** argv)
{
    // Beyond a file-size limit a write fails and is reported, instead of
    // the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool unregister = false;
    std::string module;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options && arg == "-u") {
            unregister = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return badArgument("unknown option \"" + ks::printableText(arg) +
                               "\"; allowed: -u (unregister), --help");
        } else if (arg.empty()) {
            return badArgument("MODULE is empty; give the path of a component");
        } else if (!module.empty()) {
            return badArgument("one MODULE at a time; got \"" + ks::printableText(module) + "\" and \"" +
                               ks::printableText(arg) + "\"");
        } else {
            module = arg;
        }
    }
    if (module.empty())
        return badArgument("MODULE missing; give the path of a component");

    const std::string path = absolutePath(module);
    const std::string shown = ks::printableText(path);  // in messages
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    // Kept loaded until the process ends, like every component.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // The loader's reason names the file too.
        const std::string reason = why ? ks::printableText(why) : "unknown error";
        std::fprintf(stderr, "ksregsvr: cannot load %s: %s\n", shown.c_str(),
                     ks::loadFailedForMemory(path, why) ? ("not enough memory (" + reason + ")").c_str()
                                                        : reason.c_str());
        return 1;
    }
    using EntryFn = HRESULT (*)();
    auto fn = reinterpret_cast<EntryFn>(dlsym(handle, entry));
    if (!fn) {
        std::fprintf(stderr, "ksregsvr: %s was loaded, but the entry point %s was not found\n", shown.c_str(),
                     entry);
        return 1;
    }

    // Without a provider server, the stand-in is served first: activation
    // asks the in-process class table before the registry.
    const std::string missing = providerServerMissing();
    ks::ComPtr<AbsentProviderServer> absent;
    DWORD cookie = 0;
    if (!missing.empty()) {
        AbsentProviderServer* p = nullptr;
        if (SUCCEEDED(ks::createObject(&p))) {
            absent = p;
            if (FAILED(ksRegisterClassObject(CLSID_KSProviderServer, absent.get(), &cookie)))
                absent = nullptr;
        }
    }

    // The registration is one change of the registry: the entry point's
    // writes are kept in memory and written together at the end. An entry
    // point that fails, or a provider that found no provider server to
    // announce itself to, leaves the registry as it was.
    ks::RegistryTransaction transaction;
    CoInitialize(nullptr);
    const HRESULT hr = fn();
    CoUninitialize();
    const bool announced = absent && absent->asked;
    if (absent)
        ksRevokeClassObject(cookie);
    const char* what = unregister ? "unregistration" : "registration";
    if (announced || FAILED(hr)) {
        transaction.abort();
        if (!announced)
            std::fprintf(stderr, "ksregsvr: %s in %s failed with error code %s; the registry was left as it was\n",
                         entry, shown.c_str(), codeText(hr).c_str());
        else if (unregister)
            std::fprintf(stderr,
                         "ksregsvr: %s holds a data provider, but %s, so its entry in the provider list cannot be "
                         "removed; the registry was left as it was. Register the provider server "
                         "(KSProviderServer.so), run ksregsvr -u on %s again, then unregister the provider server.\n",
                         shown.c_str(), missing.c_str(), shown.c_str());
        else
            std::fprintf(stderr,
                         "ksregsvr: %s holds a data provider, but %s: a provider announces itself only to a registered "
                         "provider server; the registry was left as it was. Register the provider server "
                         "(KSProviderServer.so) first, then %s again.\n",
                         shown.c_str(), missing.c_str(), shown.c_str());
        return 1;
    }
    const LONG written = transaction.commit();
    const std::string folder = ks::printableText(ks::reg::registryFolder());
    if (written == ERROR_TRANSACTION_INTEGRITY_VIOLATED) {
        // One hive was replaced, the next not (the platform's line names them).
        std::fprintf(stderr,
                     "ksregsvr: the %s of %s was written to the registry in %s only in part (error code %s); run "
                     "ksregsvr%s on %s again to complete it\n",
                     what, shown.c_str(), folder.c_str(), codeText(HRESULT_FROM_WIN32(written)).c_str(),
                     unregister ? " -u" : "", shown.c_str());
        return 1;
    }
    if (written != ERROR_SUCCESS) {
        std::fprintf(stderr,
                     "ksregsvr: the %s of %s could not be written to the registry in %s (error code %s); the "
                     "registry was left as it was\n",
                     what, shown.c_str(), folder.c_str(), codeText(HRESULT_FROM_WIN32(written)).c_str());
        return 1;
    }
    std::printf("%s in %s succeeded.\n", entry, shown.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return ks::finishStandardOutput("ksregsvr", run(argc, argv));
}
