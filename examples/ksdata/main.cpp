// ksdata: a small command-line example of the client library and of
// dataset access.
//
//   ksdata providers                   the registered providers
//   ksdata tree PATH                   injections, functions and traces of a dataset
//   ksdata spectrum PATH FUNCTION INDEX   one spectrum of injection 1 as m/z-intensity pairs
//
// Exit 0 on success, 1 when the dataset cannot be opened or read (standard
// error says why in the user's terms, then names the failing call and its
// result), 2 on bad arguments.
#include "ksactivation.h"
#include "kscomerror.h"
#include "kscomptr.h"
#include "ksfailurenote.h"
#include "ksdataservices.h"
#include "ksfiles.h"
#include "kshandles.h"
#include "ksregistry.h"
#include "ksstdout.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: ksdata providers\n"
    "       ksdata tree PATH\n"
    "       ksdata spectrum PATH FUNCTION INDEX\n"
    "providers lists the registered data providers, each with its module file;\n"
    "tree prints the injections, functions and traces of the dataset at PATH;\n"
    "spectrum prints spectrum INDEX of function FUNCTION of injection 1, m/z\n"
    "and intensity per line. FUNCTION and INDEX count from 1, as tree shows\n"
    "them. Datasets open through the registered providers: run ksregsvr on\n"
    "the provider server (KSProviderServer.so) first, then on the providers.\n"
    "Exit status 0 on success, 1 when the dataset cannot be opened or read,\n"
    "2 on bad arguments.\n";

const char kNoProviderServer[] =
    "the provider server is not registered: run ksregsvr on the provider server (KSProviderServer.so), "
    "then on the providers";
const char kNoProviders[] = "no providers are registered: run ksregsvr on the provider server, then on the providers";

// A failure: what went wrong in the user's terms (when known), then the
// failing call and its result for the expert (no call: the user's terms
// say it all).
struct CallFailed {
    std::string call;
    HRESULT hr;
    std::string what;
};

void Check(HRESULT hr, const char* call)
{
    if (FAILED(hr))
        throw CallFailed{call, hr, std::string()};
}

// Why a class of the provider server component is not registered: the
// whole component, or (a damaged machine hive that lost its keys) the one
// class `name`, which registering the provider server again writes back.
std::string ServerClassMissing(REFCLSID clsid, const char* name)
{
    std::wstring module;
    if (IsEqualGUID(clsid, CLSID_KSProviderServer) ||
        ks::registeredModule(CLSID_KSProviderServer, module) != ERROR_SUCCESS || module.empty())
        return kNoProviderServer;
    return std::string("the class ") + name + " " + ks::guidToStringA(clsid) +
           " is not registered, although the provider server is: run ksregsvr on the provider server "
           "(KSProviderServer.so) again";
}

// Creating a class of the provider server component: when it is not
// registered, the user is told how to register it.
template <class I>
ks::ComPtr<I> CreateServerClass(REFCLSID clsid, const char* name, REFIID iid)
{
    ks::ComPtr<I> object;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, object.out());
    if (FAILED(hr))
        throw CallFailed{std::string("CoCreateInstance(") + name + ")", hr,
                         hr == REGDB_E_CLASSNOTREG ? ServerClassMissing(clsid, name) : ""};
    return object;
}

// A file name's bytes (a name that was no UTF-8 keeps them). On the
// terminal every text goes through ks::printableText instead.
std::string Narrow(const std::wstring& text)
{
    return ks::fileNameFromWide(text);
}

// An argument as wide text. A name that is no UTF-8 keeps its bytes
// (U+DC80..U+DCFF), so the dataset opened is the one named.
std::wstring Wide(const char* text)
{
    return ks::wideFromFileName(text);
}

bool ParseIndex(const char* text, LONG& value)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || errno || v < 1 || v > 0x7FFFFFFF)
        return false;
    value = static_cast<LONG>(v);
    return true;
}

// "1 spectrum", "24 spectra".
std::string Count(LONG n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A path or argument as it may stand in a message.
std::string Shown(const char* text)
{
    return "\"" + ks::printableText(text) + "\"";
}

const char* TypeName(FunctionType type)
{
    switch (type) {
    case FunctionTypeMS: return "MS";
    case FunctionTypeMSn: return "MSn";
    case FunctionTypeZoomMS: return "ZoomMS";
    case FunctionTypeZoomMSn: return "ZoomMSn";
    case FunctionTypeSIM: return "SIM";
    case FunctionTypeSIMMSn: return "SIMMSn";
    default: return "unknown";
    }
}

const char* PolarityName(FunctionPolarity polarity)
{
    switch (polarity) {
    case FunctionPolarityPositive: return "positive";
    case FunctionPolarityNegative: return "negative";
    case FunctionPolarityMixed: return "mixed";
    default: return "unknown";
    }
}

// --- providers: through the client library ---------------------------------

std::string Services(const CKSDataProvider& provider)
{
    std::string services;
    auto add = [&services](bool offered, const char* name) {
        if (!offered)
            return;
        if (!services.empty())
            services += ", ";
        services += name;
    };
    add(std::unique_ptr<CKSSpectrumReader>(provider.GetSpectrumReader()) != nullptr, "spectrum reader");
    add(std::unique_ptr<CKSSpectrumWriter>(provider.GetSpectrumWriter()) != nullptr, "spectrum writer");
    add(std::unique_ptr<CKSMSDatasetReader>(provider.GetMSDatasetReader()) != nullptr, "dataset reader");
    add(std::unique_ptr<CKSMSDatasetWriter>(provider.GetMSDatasetWriter()) != nullptr, "dataset writer");
    return services.empty() ? "no services" : services;
}

// The module file registered for a provider's class, which tells two
// installed copies apart: "module PATH", with "(does not exist)" for a
// file that is gone.
std::string ModuleLine(const std::wstring& classId)
{
    CLSID clsid = CLSID_NULL;
    std::wstring module;
    if (FAILED(CLSIDFromString(classId.c_str(), &clsid)) || ks::registeredModule(clsid, module) != ERROR_SUCCESS ||
        module.empty())
        return "module none: the class " + ks::printableText(classId) + " is not registered";
    const std::string path = Narrow(module);
    struct stat st;
    return "module " + ks::printableText(path) + (::stat(path.c_str(), &st) != 0 ? " (does not exist)" : "");
}

// Every registered provider with its flags and module file, in the
// provider server's order (a provider whose flags are 0 offers no service
// but is listed too). The list, each provider's class and module from one
// state of the registry: a provider listed is one whose registration was
// whole when the list was read.
int ListProviders()
{
    const ks::RegistrySnapshot snapshot;
    ks::ComPtr<IKSProviderServer> server =
        CreateServerClass<IKSProviderServer>(CLSID_KSProviderServer, "KSProviderServer", IID_IKSProviderServer);
    LONG count = 0;
    Check(server->get_Count(&count), "IKSProviderServer::get_Count");
    std::printf("%d registered provider%s\n", static_cast<int>(count), count == 1 ? "" : "s");
    if (count == 0)
        std::printf("Register them with ksregsvr: the provider server (KSProviderServer.so) first, then each "
                    "provider (KSTextProvider.so, ...).\n");
    for (LONG i = 0; i < count; ++i) {
        ks::ComPtr<IKSProviderDescription> description;
        Check(server->get_Item(i + 1, &description), "IKSProviderServer::get_Item");
        ks::Bstr menuName;
        Check(description->get_MenuName(&menuName), "IKSProviderDescription::get_MenuName");
        LONG flags = 0;
        Check(description->get_ProviderFlags(&flags), "IKSProviderDescription::get_ProviderFlags");
        ks::Bstr classId;
        Check(description->get_ClassID(&classId), "IKSProviderDescription::get_ClassID");
        const UINT position = static_cast<UINT>(i);
        const std::string menu = ks::printableText(menuName.str());
        const std::string module = ModuleLine(classId.str());

        CKSDataProvider provider;
        if (!provider.Create(position)) {
            std::printf("%u  %s  flags %d  (cannot be created)\n   %s\n", position, menu.c_str(),
                        static_cast<int>(flags), module.c_str());
            continue;
        }
        std::string className;
        try {
            className = ks::printableText(provider.GetClassName().GetString());
        } catch (const _com_error& e) {
            throw CallFailed{"CKSDataProvider::GetClassName", e.Error(), std::string()};
        }
        std::printf("%u  %s  \"%s\"  flags %d  %s\n   %s\n", position, className.c_str(), menu.c_str(),
                    static_cast<int>(flags), Services(provider).c_str(), module.c_str());
    }
    return 0;
}

// --- tree and spectrum: through dataset access ------------------------------

// A registered provider as the diagnosis of a failed open needs it.
struct ProviderEntry {
    std::string menuName;  // as printed
    std::wstring dataServerClassId;  // braced text, any case
};

// The registered providers, in the provider server's order; false when
// the list cannot be read (`hr` the provider server's failure, if any).
bool RegisteredProviders(std::vector<ProviderEntry>& out, HRESULT& hr)
{
    ks::ComPtr<IKSProviderServer> server;
    LONG count = 0;
    hr = CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer, server.out());
    if (FAILED(hr) || !server || FAILED(server->get_Count(&count)))
        return false;
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSProviderDescription> description;
        ks::Bstr menuName;
        if (FAILED(server->get_Item(i, &description)) || !description ||
            FAILED(description->get_MenuName(&menuName)))
            return false;
        ProviderEntry entry{ks::printableText(menuName.str()), std::wstring()};
        ks::ComPtr<IKSProviderDescription2> description2;
        ks::Bstr classId;
        if (SUCCEEDED(description2.queryFrom(description.get())) && description2 &&
            SUCCEEDED(description2->get_DataServerClassID(&classId)))
            entry.dataServerClassId = classId.str();
        out.push_back(entry);
    }
    return true;
}

// The menu name of the provider whose data server `server` is, or empty.
std::string ProviderOf(IKSDataServer* server, const std::vector<ProviderEntry>& providers)
{
    ks::ComPtr<IKSDataServer3> server3;
    ks::Bstr classId;
    if (FAILED(server3.queryFrom(server)) || !server3 || FAILED(server3->get_ClassID(&classId)))
        return std::string();
    for (const ProviderEntry& p : providers)
        if (ks::equalNoCase(p.dataServerClassId, classId.str()))
            return p.menuName;
    return std::string();
}

// The providers whose data server cannot be created (its module file gone:
// the platform's line above names it), which dataset access could not ask:
// "; cannot be loaded: "A", "B"", or empty; those for want of memory apart
// ("; no memory to load: "A""), since nothing is wrong with their files.
std::string ProvidersNotAsked(const std::vector<ProviderEntry>& providers)
{
    std::string names, shortOf;
    for (const ProviderEntry& p : providers) {
        CLSID clsid = CLSID_NULL;
        ks::ComPtr<IKSDataServer> server;
        if (p.dataServerClassId.empty() || FAILED(CLSIDFromString(p.dataServerClassId.c_str(), &clsid)))
            continue;
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IKSDataServer, server.out());
        if (SUCCEEDED(hr))
            continue;
        std::string& list = hr == E_OUTOFMEMORY ? shortOf : names;
        list += (list.empty() ? "\"" : ", \"") + p.menuName + "\"";
    }
    return (names.empty() ? names : "; cannot be loaded: " + names) +
           (shortOf.empty() ? shortOf : "; no memory to load: " + shortOf);
}

// A provider's note names files by absolute path (ksdata hands it one):
// below the current folder they are shown as the user would write them.
std::wstring BelowCurrentFolder(const std::wstring& note)
{
    const std::wstring here = ks::absolutePath(std::wstring(L".")) + L"/";
    return note.compare(0, here.size(), here) == 0 ? note.substr(here.size()) : note;
}

// Why dataset access could not open `path`, in the user's terms. `server`
// is what OpenDataset left: the data server of the provider that accepted
// the path and then failed to open it, or null when none accepted it.
std::string WhyNotOpened(const char* path, IKSDataServer* server)
{
    // The providers named and those said not to load, from one state.
    const ks::RegistrySnapshot snapshot;
    const std::string shown = ks::printableText(path);
    struct stat st;
    if (::stat(path, &st) != 0)
        return shown + ": " + (errno == ENOENT || errno == ENOTDIR ? "no such file or folder" : std::strerror(errno));
    std::vector<ProviderEntry> providers;
    HRESULT listed = S_OK;
    if (!RegisteredProviders(providers, listed))
        return shown + ": the list of registered providers cannot be read" +
               (FAILED(listed) ? ": " + Narrow(_com_error(listed).ErrorMessage()) : std::string());
    if (providers.empty())
        return kNoProviders;
    const std::string kind = S_ISDIR(st.st_mode)    ? " (a folder)"
                             : !S_ISREG(st.st_mode) ? " (not a regular file)"
                             : st.st_size == 0      ? " (an empty file)"
                                                    : "";
    // The file dataset access could not read to tell the format, which no
    // provider then accepted.
    if (!server && ks::probeFailureNoted())
        return shown + kind + ": cannot be read: " + ks::printableText(BelowCurrentFolder(ks::takeFailureNote()));
    // What the provider that accepted the path said of the file it could
    // not read (the path may name another part of the dataset).
    const std::wstring note = server ? BelowCurrentFolder(ks::takeFailureNote()) : std::wstring();
    // A folder holding a file the user may not read (the MSD1.MS of a run
    // folder): no provider could tell its format.
    const std::optional<std::string> denied = note.empty() ? ks::deniedEntry(path) : std::nullopt;
    if (denied)
        return ks::printableText(*denied) + ": " + std::strerror(EACCES);
    if (server) {
        const std::string provider = ProviderOf(server, providers);
        return shown + kind + ": " + (provider.empty() ? "a provider" : "the provider \"" + provider + "\"") +
               " accepts this dataset but cannot read it" +
               (note.empty() ? "" : ": " + ks::printableText(note));
    }
    std::string names;
    for (const ProviderEntry& p : providers)
        names += (names.empty() ? "\"" : ", \"") + p.menuName + "\"";
    return shown + kind + ": no registered provider accepts this dataset; registered: " + names +
           ProvidersNotAsked(providers);
}

ks::ComPtr<IKSDataServer> OpenDataset(const char* path)
{
    // A path the user may not read is no question of format: said before
    // any provider is asked.
    if (ks::readingDenied(path))
        throw CallFailed{"", S_OK, ks::printableText(path) + ": " + std::strerror(EACCES)};
    ks::ComPtr<IKSDataAccess> access =
        CreateServerClass<IKSDataAccess>(CLSID_KSDataAccess, "KSDataAccess", IID_IKSDataAccess);
    // Absolute, as a host's file dialog gives it: a reader may look for the
    // dataset in the folders above the path.
    ks::Bstr bstrPath(Wide(ks::absolutePath(path).c_str()));
    ks::ComPtr<IKSDataServer> server;
    ks::clearFailureNote();
    const HRESULT hr = access->OpenDataset(bstrPath, &server);
    if (FAILED(hr))
        throw CallFailed{"IKSDataAccess::OpenDataset", hr, WhyNotOpened(path, server.get())};
    if (!server)
        throw CallFailed{"IKSDataAccess::OpenDataset", E_POINTER, std::string()};
    return server;
}

// Whether spectrum `index` of the function can be read into a handle.
HRESULT ReadSpectrum(IKSFunction* function, LONG index, CKSMassSpectrum& spectrum)
{
    return function->get_SpectrumDirect(index, reinterpret_cast<ULONG_PTR>(&spectrum));
}

void PrintFunction(IKSFunction* function, LONG index)
{
    ks::Bstr name;
    FunctionType type = FunctionTypeUnknown;
    FunctionPolarity polarity = FunctionPolarityUnknown;
    LONG order = 0;
    LONG count = 0;
    Check(function->get_Name(&name), "IKSFunction::Name");
    Check(function->get_Type(&type), "IKSFunction::Type");
    Check(function->get_Polarity(&polarity), "IKSFunction::Polarity");
    Check(function->get_MSOrder(&order), "IKSFunction::MSOrder");
    Check(function->get_Count(&count), "IKSFunction::Count");
    // A function counting one spectrum may hold none that can be read (a
    // file that has no spectrum in it): say so here, not only when asked.
    CKSMassSpectrum first;
    const HRESULT firstRead = count == 1 ? ReadSpectrum(function, 1, first) : S_OK;
    if (firstRead == E_OUTOFMEMORY)
        throw CallFailed{"IKSFunction::SpectrumDirect", firstRead, "spectrum 1 of function " +
                                                                       std::to_string(index) + " cannot be read"};
    const bool unreadable = FAILED(firstRead);
    std::printf("  Function %d: %s  type %s  polarity %s  MS order %d  spectra %d%s\n", index,
                ks::printableText(name.str()).c_str(), TypeName(type), PolarityName(polarity), order, count,
                unreadable ? " (none readable)" : "");
}

int PrintTree(const char* path)
{
    ks::ComPtr<IKSDataServer> server = OpenDataset(path);
    ks::Bstr type;
    Check(server->DatasetType(&type), "IKSDataServer::DatasetType");
    // The path as the user gave it (the data server holds it made absolute).
    std::printf("Dataset %s (%s)\n", ks::printableText(path).c_str(), ks::printableText(type.str()).c_str());

    ks::ComPtr<IKSInjections> injections;
    Check(server->get_Injections(&injections), "IKSDataServer::Injections");
    LONG injectionCount = 0;
    Check(injections->get_Count(&injectionCount), "IKSInjections::Count");
    for (LONG i = 1; i <= injectionCount; ++i) {
        ks::ComPtr<IKSInjection> injection;
        Check(injections->get_Item(i, &injection), "IKSInjections::Item");
        ks::Bstr name;
        Check(injection->get_Name(&name), "IKSInjection::Name");
        std::printf("Injection %d: %s\n", i, ks::printableText(name.str()).c_str());

        ks::ComPtr<IKSFunctions> functions;
        Check(injection->get_Functions(&functions), "IKSInjection::Functions");
        LONG functionCount = 0;
        Check(functions->get_Count(&functionCount), "IKSFunctions::Count");
        for (LONG f = 1; f <= functionCount; ++f) {
            ks::ComPtr<IKSFunction> function;
            Check(functions->get_Item(f, &function), "IKSFunctions::Item");
            PrintFunction(function.get(), f);
        }

        ks::ComPtr<IKSTraces> traces;
        Check(injection->get_Traces(&traces), "IKSInjection::Traces");
        LONG traceCount = 0;
        Check(traces->get_Count(&traceCount), "IKSTraces::Count");
        for (LONG t = 1; t <= traceCount; ++t) {
            ks::ComPtr<IKSTrace> trace;
            Check(traces->get_Item(t, &trace), "IKSTraces::Item");
            ks::Bstr traceName;
            Check(trace->get_Name(&traceName), "IKSTrace::Name");
            std::printf("  Trace %d: %s\n", t, ks::printableText(traceName.str()).c_str());
        }
    }
    return 0;
}

int PrintSpectrum(const char* path, LONG functionIndex, LONG spectrumIndex)
{
    ks::ComPtr<IKSDataServer> server = OpenDataset(path);
    ks::ComPtr<IKSInjections> injections;
    Check(server->get_Injections(&injections), "IKSDataServer::Injections");
    LONG injectionCount = 0;
    Check(injections->get_Count(&injectionCount), "IKSInjections::Count");
    if (injectionCount < 1)
        throw CallFailed{"", S_OK, "the dataset holds no injection"};
    ks::ComPtr<IKSInjection> injection;
    Check(injections->get_Item(1, &injection), "IKSInjections::Item");
    ks::ComPtr<IKSFunctions> functions;
    Check(injection->get_Functions(&functions), "IKSInjection::Functions");
    LONG functionCount = 0;
    Check(functions->get_Count(&functionCount), "IKSFunctions::Count");
    if (functionIndex > functionCount)
        throw CallFailed{"", S_OK,
                         "function " + std::to_string(functionIndex) + " does not exist: injection 1 has " +
                             Count(functionCount, "function", "functions")};
    ks::ComPtr<IKSFunction> function;
    Check(functions->get_Item(functionIndex, &function), "IKSFunctions::Item");
    LONG spectrumCount = 0;
    Check(function->get_Count(&spectrumCount), "IKSFunction::Count");
    const std::string which = "spectrum " + std::to_string(spectrumIndex) + " of function " +
                              std::to_string(functionIndex);
    if (spectrumIndex > spectrumCount)
        throw CallFailed{"", S_OK,
                         "spectrum " + std::to_string(spectrumIndex) + " does not exist: function " +
                             std::to_string(functionIndex) + " has " + Count(spectrumCount, "spectrum", "spectra")};

    CKSMassSpectrum spectrum;
    ks::clearFailureNote();
    const HRESULT read = ReadSpectrum(function.get(), spectrumIndex, spectrum);
    if (FAILED(read)) {
        // Why, where the reader said it (a file changed since it was
        // opened, bytes that cannot be read); out of memory says nothing
        // of what the dataset holds.
        const std::wstring note = ks::takeFailureNote();
        throw CallFailed{"IKSFunction::SpectrumDirect", read,
                         which + " cannot be read" +
                             (!note.empty() ? ": " + ks::printableText(BelowCurrentFolder(note))
                              : spectrumCount == 1 && read != E_OUTOFMEMORY
                                  ? ": the function counts 1 spectrum, but the dataset holds no readable spectrum"
                                  : std::string())};
    }
    const LONG count = spectrum.GetCount();
    const double* masses = spectrum.GetMasses();
    const double* intensities = spectrum.GetIntensities();
    for (LONG i = 0; i < count && masses && intensities; ++i)
        std::printf("%.6f\t%.6f\n", masses[i], intensities[i]);
    return 0;
}

// A bad argument: one line naming it and what is allowed; the full usage
// is for --help and for no arguments at all.
int BadArgument(const std::string& message)
{
    std::fprintf(stderr, "ksdata: %s\n", message.c_str());
    return 2;
}

// The arguments after the command: count checked, indexes parsed.
int Run(const std::string& command, int argc, char** argv)
{
    const int given = argc - 2;
    if (command == "providers") {
        if (given != 0)
            return BadArgument("providers takes no arguments; got " + std::to_string(given));
        return ListProviders();
    }
    if (command == "tree") {
        if (given != 1)
            return BadArgument("tree takes PATH; got " + std::to_string(given) + " arguments");
        return PrintTree(argv[2]);
    }
    if (command == "spectrum") {
        if (given != 3)
            return BadArgument("spectrum takes PATH FUNCTION INDEX; got " + std::to_string(given) + " arguments");
        LONG function = 0, index = 0;
        if (!ParseIndex(argv[3], function))
            return BadArgument("bad FUNCTION " + Shown(argv[3]) + "; allowed: 1 to 2147483647 (counted from 1)");
        if (!ParseIndex(argv[4], index))
            return BadArgument("bad INDEX " + Shown(argv[4]) + "; allowed: 1 to 2147483647 (counted from 1)");
        return PrintSpectrum(argv[2], function, index);
    }
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return BadArgument("unknown command " + Shown(command.c_str()) + "; allowed: providers, tree, spectrum, --help");
}

int Main(int argc, char** argv)
{
    // Paths and texts are UTF-8 on the command line and on the terminal;
    // numbers stay in the "C" locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        return Run(argv[1], argc, argv);
    } catch (const CallFailed& failure) {
        if (!failure.what.empty())
            std::fprintf(stderr, "ksdata: %s\n", failure.what.c_str());
        // For the expert: the call, its result and code ("E_FAIL (0x80004005)").
        if (!failure.call.empty()) {
            try {
                std::fprintf(stderr, "ksdata: %s failed: %s\n", failure.call.c_str(),
                             Narrow(_com_error(failure.hr).ErrorMessage()).c_str());
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "ksdata: %s failed: Cannot allocate memory\n", failure.call.c_str());
            }
        }
        return 1;
    } catch (const std::bad_alloc&) {
        // Memory ran out outside a call (in the program's own text).
        std::fputs("ksdata: Cannot allocate memory\n", stderr);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return ks::finishStandardOutput("ksdata", Main(argc, argv));
}
