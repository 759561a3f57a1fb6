// tindrel: the host core-library stand-in on the command line, for a person
// and the main job.
//
//   tindrel providers                                  dataset filters and provider identifiers
//   tindrel tree PATH                                  injections, functions and traces
//   tindrel chromatogram PATH INJECTION FUNCTION [MZ | FROM TO]
//                                                      TIC, or a mass chromatogram
//   tindrel peaks PATH INJECTION FUNCTION              chromatogram peaks of the TIC
//   tindrel select PATH INJECTION FUNCTION FROM TO     the co-added spectrum's strongest points
//   tindrel compose MZ [OPTION...]                     elemental compositions of an ion m/z
//   tindrel match PATH MOLFILE... [OPTION...]          molecules matched in a dataset
//
// INJECTION and FUNCTION count from 1, times are minutes. A dataset is
// opened with the first provider (in the provider server's order) that
// says the path is one of its datasets. compose and match: analysis.cpp.
//
// Exit 0 on success, 1 when a call fails (the call on standard error) or
// memory runs out, 2 on bad arguments.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ksactivation.h"
#include "kscomerror.h"
#include "kscomptr.h"
#include "kscontract.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksregistry.h"
#include "ksstdout.h"
#include "tindrel.h"
#include "tool.h"

namespace tindreltool {

const char kHowToRegister[] =
    "run ksregsvr on the provider server (KSProviderServer.so), then on the providers";

// An argument as wide text. A name that is no UTF-8 keeps its bytes
// (U+DC80..U+DCFF), so the file opened is the one named.
std::wstring wide(const char* text)
{
    return ks::wideFromFileName(text);
}

std::string printable(const char* text)
{
    return ks::printableText(text);
}

std::string printable(const std::wstring& text)
{
    return ks::printableText(text);
}

int parseIndex(const char* text, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || errno != 0 || v < 1 || v > INT_MAX)
        throw BadArguments{std::string("bad ") + what + " \"" + printable(text) + "\": a count from 1"};
    return static_cast<int>(v - 1);
}

double parseNumber(const char* text, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (!*text || *end || errno != 0 || !std::isfinite(v))
        throw BadArguments{std::string("bad ") + what + " \"" + printable(text) + "\": a finite number"};
    return v;
}

namespace {

// A result code as the platform's table words it.
std::string errorText(HRESULT hr)
{
    return printable(_com_error(hr).ErrorMessage());
}

ks::ComPtr<IKSProviderServer> newProviderServer(HRESULT& hr)
{
    ks::ComPtr<IKSProviderServer> server;
    hr = CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer, server.out());
    return server;
}

// Why the library lists no provider: "no dataset provider is registered"
// only when none is. A provider server that cannot be created (its module
// file gone, the registry unreadable) is said with its result, after the
// platform's line that names the file and what mends it.
struct NoProviders {
    enum Kind { NoneRegistered, ServerFails, NoDataServer } kind;
    std::string why;
};

NoProviders whyNoProviders()
{
    HRESULT hr = S_OK;
    ks::ComPtr<IKSProviderServer> server = newProviderServer(hr);
    LONG count = 0;
    if (hr == REGDB_E_CLASSNOTREG || (SUCCEEDED(hr) && server && SUCCEEDED(server->get_Count(&count)) && count == 0))
        return {NoProviders::NoneRegistered, std::string("no dataset provider is registered: ") + kHowToRegister};
    if (FAILED(hr) || !server)
        return {NoProviders::ServerFails, "the provider server cannot be created: " + errorText(hr)};
    return {NoProviders::NoDataServer, std::to_string(count) + (count == 1 ? " provider is" : " providers are") +
                                           " registered, but none has a data server to read datasets with"};
}

// The registered providers whose data server cannot be created (its module
// file gone), each with the result: a path no provider took may be one of
// theirs. Empty when every one can be.
std::string providersNotAsked()
{
    const ks::RegistrySnapshot snapshot;  // the list and its data servers from one state
    HRESULT hr = S_OK;
    ks::ComPtr<IKSProviderServer> server = newProviderServer(hr);
    LONG count = 0;
    if (FAILED(hr) || !server || FAILED(server->get_Count(&count)))
        return std::string();
    std::string out;
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSProviderDescription> description;
        ks::ComPtr<IKSProviderDescription2> description2;
        ks::Bstr classId, dataServerId;
        CLSID provider = CLSID_NULL, dataServer = CLSID_NULL;
        if (FAILED(server->get_Item(i, &description)) || !description ||
            FAILED(description2.queryFrom(description.get())) || !description2 ||
            FAILED(description->get_ClassID(&classId)) || FAILED(CLSIDFromString(classId.c_str(), &provider)) ||
            FAILED(description2->get_DataServerClassID(&dataServerId)) ||
            FAILED(CLSIDFromString(dataServerId.c_str(), &dataServer)))
            continue;
        ks::ComPtr<IKSDataServer> probe;
        const HRESULT created =
            CoCreateInstance(dataServer, nullptr, CLSCTX_ALL, IID_IKSDataServer, probe.out());
        if (SUCCEEDED(created))
            continue;
        out += "; the data server of " + providerName(ks::guidToString(provider)) + " cannot be created: " +
               errorText(created);
    }
    return out;
}

}  // namespace

// The dataset, opened with the first provider that accepts the path. A
// dataset is a file or a folder (some formats are folders); anything else
// (a FIFO would block a provider's open, a device feed it without end) and
// a path that is not there are refused before any provider is asked.
std::unique_ptr<TKSDataset> openDataset(const char* path)
{
    if (!ks::isRegularFile(path) && !ks::isFolder(path)) {
        struct stat st;
        const bool there = ::stat(path, &st) == 0;
        throw CallFailed{"opening " + printable(path),
                         there ? "not a file or folder" : errno == ENOENT ? "no such file or folder"
                                                                          : std::strerror(errno)};
    }
    // Permissions, not the format, keep such a path from every provider.
    if (ks::readingDenied(path))
        throw CallFailed{"opening " + printable(path), std::strerror(EACCES)};
    TKSDataServer server;
    const std::vector<std::wstring> providers = server.getDatasetProviderIDs();
    if (providers.empty())
        throw CallFailed{"TKSDataServer::getDatasetProviderIDs", whyNoProviders().why};
    const std::wstring widePath = wide(path);
    // The file of the dataset that failed, where the provider said, below
    // the current folder as the user would write it.
    const auto belowHere = [](std::wstring note) {
        const std::wstring here = ks::absolutePath(std::wstring(L".")) + L"/";
        if (note.compare(0, here.size(), here) == 0)
            note.erase(0, here.size());
        return note;
    };
    for (const std::wstring& provider : providers) {
        std::wstring checked = widePath;
        ks::clearFailureNote();
        if (!server.isValidDataset(checked, provider)) {
            // It could not read the file that tells: no other provider is
            // asked to guess.
            const std::wstring unread = belowHere(ks::takeProbeFailure());
            if (!unread.empty())
                throw CallFailed{"opening " + printable(path), "cannot be read: " + printable(unread)};
            continue;
        }
        ks::clearFailureNote();
        std::unique_ptr<TKSDataset> dataset(server.openDataset(checked, provider));
        if (!dataset) {
            const std::wstring note = belowHere(ks::takeFailureNote());
            throw CallFailed{"TKSDataServer::openDataset", "the " + providerName(provider) + " provider cannot open " +
                                                               printable(path) +
                                                               (note.empty() ? "" : ": " + printable(note))};
        }
        return dataset;
    }
    if (const std::optional<std::string> denied = ks::deniedEntry(path))
        throw CallFailed{"opening " + printable(path), printable(denied->c_str()) + ": " + std::strerror(EACCES)};
    throw CallFailed{"TKSDataServer::isValidDataset",
                     "no provider takes " + printable(path) + " for a dataset" + providersNotAsked()};
}

// A provider's name: its file filter or menu name as the provider server
// lists it, without the patterns in brackets ("Generated Run (*.run)"
// names "Generated Run"); the identifier when it has none.
std::string providerName(const std::wstring& provider)
{
    TKSDataServer server;
    const std::vector<std::wstring> ids = server.getDatasetProviderIDs();
    const std::vector<std::wstring> filters = server.getDatasetFilters();
    for (size_t i = 0; i < ids.size() && i < filters.size(); ++i) {
        if (ids[i] != provider)
            continue;
        std::wstring name = filters[i];
        const size_t bracket = name.find(L" (");
        if (bracket != std::wstring::npos && bracket > 0)
            name.erase(bracket);
        if (!name.empty())
            return printable(name);
    }
    return printable(provider);
}

std::unique_ptr<TKSMSCollection> openCollection(const TKSDataset& dataset, int injection, int function)
{
    std::unique_ptr<TKSInjections> injections(dataset.getInjections());
    if (!injections)
        throw CallFailed{"TKSDataset::getInjections", "no injections"};
    std::unique_ptr<TKSInjection> inj(injections->getItem(injection));
    if (!inj)
        throw CallFailed{"TKSInjections::getItem", "no injection " + std::to_string(injection + 1)};
    std::unique_ptr<TKSFunctions> functions(inj->getFunctions());
    if (!functions)
        throw CallFailed{"TKSInjection::getFunctions", "no functions"};
    std::unique_ptr<TKSFunction> fn(functions->getItem(function));
    if (!fn)
        throw CallFailed{"TKSFunctions::getItem", "no function " + std::to_string(function + 1)};
    return std::unique_ptr<TKSMSCollection>(fn->getSpectrumCollection());
}

}  // namespace tindreltool

namespace {

using namespace tindreltool;

const char* msTypeName(int type)
{
    static const char* const names[] = {"unknown", "MS", "MSn", "zoom MS", "zoom MSn", "SIM", "SIM MSn"};
    return type >= 0 && type <= 6 ? names[type] : "unknown";
}

const char* polarityName(int polarity)
{
    static const char* const names[] = {"unknown", "positive", "negative", "mixed"};
    return polarity >= 0 && polarity <= 3 ? names[polarity] : "unknown";
}

const char* msmsTypeName(int type)
{
    static const char* const names[] = {"none", "precursor", "product", "neutral loss", "neutral gain", "MRM"};
    return type >= 0 && type <= 5 ? names[type] : "unknown";
}

const char* peakTypeName(int type)
{
    static const char* const names[] = {"??", "BB", "BV", "VB", "VV", "shoulder"};
    return type >= 0 && type <= 5 ? names[type] : "??";
}

int listProviders()
{
    TKSDataServer server;
    const auto filters = server.getDatasetFilters();
    const auto ids = server.getDatasetProviderIDs();
    // The provider server that cannot be created is no empty list.
    const std::optional<NoProviders> none = ids.empty() ? std::optional<NoProviders>(whyNoProviders()) : std::nullopt;
    if (none && none->kind == NoProviders::ServerFails)
        throw CallFailed{"TKSDataServer::getDatasetProviderIDs", none->why};
    std::printf("%zu dataset provider%s\n", ids.size(), ids.size() == 1 ? "" : "s");
    if (none && none->kind == NoProviders::NoneRegistered)
        std::printf("Register them with ksregsvr: the provider server (KSProviderServer.so) first, then each "
                    "provider (KSTextProvider.so, ...).\n");
    for (size_t i = 0; i < ids.size() && i < filters.size(); ++i)
        std::printf("%s  %s\n", printable(ids[i]).c_str(), printable(filters[i]).c_str());
    return 0;
}

int printTree(const char* path)
{
    std::unique_ptr<TKSDataset> dataset = openDataset(path);
    std::printf("Dataset %s (provider %s)\n", printable(dataset->getDatasetName()).c_str(),
                providerName(dataset->getDatasetProviderID()).c_str());
    std::unique_ptr<TKSInjections> injections(dataset->getInjections());
    if (!injections)
        throw CallFailed{"TKSDataset::getInjections", "no injections"};
    for (int i = 0; i < injections->getCount(); ++i) {
        std::unique_ptr<TKSInjection> injection(injections->getItem(i));
        if (!injection)
            continue;
        std::printf("Injection %d: %s\n", i + 1, printable(injection->getName()).c_str());
        std::unique_ptr<TKSFunctions> functions(injection->getFunctions());
        for (int f = 0; functions && f < functions->getCount(); ++f) {
            std::unique_ptr<TKSFunction> function(functions->getItem(f));
            if (!function)
                continue;
            std::printf("  Function %d: %s  type %s  polarity %s  MS order %d  MS/MS %s  spectra %d\n", f + 1,
                        printable(function->getName()).c_str(), msTypeName(function->getMSType()),
                        polarityName(function->getPolarity()), function->getMSOrder(),
                        msmsTypeName(function->getMSMSType()), function->getCount());
        }
        std::unique_ptr<TKSTraces> traces(injection->getTraces());
        for (int t = 0; traces && t < traces->getCount(); ++t) {
            std::unique_ptr<TKSTrace> trace(traces->getItem(t));
            if (trace)
                std::printf("  Trace %d: %s\n", t + 1, printable(trace->getName()).c_str());
        }
    }
    return 0;
}

// values: none for the TIC, one m/z, or a range.
int printChromatogram(const char* path, int injection, int function, const std::vector<double>& values)
{
    std::unique_ptr<TKSDataset> dataset = openDataset(path);
    std::unique_ptr<TKSMSCollection> collection = openCollection(*dataset, injection, function);
    TKSChromatogram chromatogram;
    char what[128];
    if (values.empty()) {
        if (!collection->getTICChromatogram(chromatogram))
            throw CallFailed{"TKSMSCollection::getTICChromatogram", "no TIC"};
        std::snprintf(what, sizeof what, "TIC");
    } else if (values.size() == 1) {
        const double mz = values[0];
        if (!collection->getMassChromatogram(mz, chromatogram))
            throw CallFailed{"TKSMSCollection::getMassChromatogram", "no mass chromatogram"};
        std::snprintf(what, sizeof what, "Mass chromatogram of m/z %.4f +- %g %s", mz, collection->getMergeTolerance(),
                      collection->getMergeToleranceInDa() ? "Da" : "ppm");
    } else {
        const double from = values[0];
        const double to = values[1];
        if (!collection->getMassChromatogram(from, to, chromatogram))
            throw CallFailed{"TKSMSCollection::getMassChromatogram", "no mass chromatogram of that range"};
        std::snprintf(what, sizeof what, "Mass chromatogram of m/z %.4f to %.4f", from, to);
    }
    const auto& t = chromatogram.getRTValues();
    const auto& y = chromatogram.getIntensities();
    std::printf("%s of injection %d, function %d: %d points", what, injection + 1, function + 1,
                chromatogram.getCount());
    if (!y.empty()) {
        const size_t apex = static_cast<size_t>(std::max_element(y.begin(), y.end()) - y.begin());
        std::printf("; apex at %.3f min, intensity %.2f", t[apex], y[apex]);
    }
    std::printf("\n");
    for (size_t i = 0; i < t.size(); ++i)
        std::printf("%.4f\t%.2f\n", t[i], y[i]);
    return 0;
}

int printPeaks(const char* path, int injection, int function)
{
    std::unique_ptr<TKSDataset> dataset = openDataset(path);
    std::unique_ptr<TKSMSCollection> collection = openCollection(*dataset, injection, function);
    TKSChromatogram tic;
    if (!collection->getTICChromatogram(tic))
        throw CallFailed{"TKSMSCollection::getTICChromatogram", "no TIC"};
    TKSChromatogramPeakDetect detector;
    const int n = detector.detect(tic);
    std::printf("TIC peaks of injection %d, function %d: %d\n", injection + 1, function + 1, n);
    if (n > 0)
        std::printf("apex (min)\tstart\tend\ttype\theight\tarea\tscan\n");
    for (const TKSChromatogramPeak& p : detector.getPeaks())
        std::printf("%.3f\t%.3f\t%.3f\t%s\t%.2f\t%.4f\t%d\n", p.apexRT, p.startRT, p.endRT, peakTypeName(p.type),
                    p.height, p.area, p.scan + 1);
    return 0;
}

int printSelection(const char* path, int injection, int function, double from, double to)
{
    std::unique_ptr<TKSDataset> dataset = openDataset(path);
    std::unique_ptr<TKSMSCollection> collection = openCollection(*dataset, injection, function);
    TKSMSCollectionSelection selection;
    TKSMassSpectrum spectrum;
    const bool selected = from == to ? collection->select(from, false, selection, spectrum)
                                     : collection->select(from, to, false, selection, spectrum);
    if (!selected)
        throw CallFailed{"TKSMSCollection::select", "no scan in that time range"};
    std::printf("Injection %d, function %d:", injection + 1, function + 1);
    for (size_t i = 0; i < selection.getScanRanges().size(); ++i) {
        const TKSScanRange& s = selection.getScanRanges()[i];
        const TKSTimeRange& t = selection.getTimeRanges()[i];
        std::printf(" scans %d..%d (%.3f..%.3f min)", s.first, s.last, t.start, t.end);
    }
    std::printf(", %d points\n", spectrum.getCount());
    std::vector<size_t> order(static_cast<size_t>(spectrum.getCount()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto& y = spectrum.getIntensities();
    std::stable_sort(order.begin(), order.end(), [&y](size_t a, size_t b) { return y[a] > y[b]; });
    const size_t shown = std::min<size_t>(order.size(), 10);
    std::printf("Strongest points (m/z, intensity):\n");
    for (size_t i = 0; i < shown; ++i)
        std::printf("%.4f\t%.2f\n", spectrum.getMZValues()[order[i]], y[order[i]]);
    return 0;
}

// The usage: on standard error for bad arguments (2), on standard output
// when asked for with --help (0).
int usage(FILE* to = stderr)
{
    std::fputs("usage: tindrel providers\n"
               "       tindrel tree PATH\n"
               "       tindrel chromatogram PATH INJECTION FUNCTION [MZ | FROM TO]\n"
               "       tindrel peaks PATH INJECTION FUNCTION\n"
               "       tindrel select PATH INJECTION FUNCTION FROM TO\n"
               "       tindrel compose MZ [--tolerance VALUE] [--unit ppm|Da] [--charge Z] [--adduct ION]\n"
               "                       [--elements C0-100,H0-200,...] [--dbe MIN MAX] [--electrons even|odd|all]\n"
               "                       [--max N] [--fitness F] [--spectrum PATH INJECTION FUNCTION TIME]\n"
               "                       [--table KSElements.ini]\n"
               "       tindrel match PATH MOLFILE... [--injection N] [--table KSElements.ini]\n",
               to);
    return to == stdout ? 0 : 2;
}

int run(int argc, char** argv)
{
    // Paths and texts are UTF-8 on the command line and the terminal;
    // numbers stay in the "C" locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if ((command == "--help" || command == "-h") && argc == 2)
        return usage(stdout);
    try {
        if (command == "providers" && argc == 2)
            return listProviders();
        if (command == "tree" && argc == 3)
            return printTree(argv[2]);
        if (command == "chromatogram" && argc >= 5 && argc <= 7) {
            const int injection = parseIndex(argv[3], "INJECTION"), function = parseIndex(argv[4], "FUNCTION");
            std::vector<double> values;
            for (int i = 5; i < argc; ++i)
                values.push_back(parseNumber(argv[i], argc == 6 ? "MZ" : i == 5 ? "FROM" : "TO"));
            return printChromatogram(argv[2], injection, function, values);
        }
        if (command == "peaks" && argc == 5)
            return printPeaks(argv[2], parseIndex(argv[3], "INJECTION"), parseIndex(argv[4], "FUNCTION"));
        if (command == "select" && argc == 7) {
            const int injection = parseIndex(argv[3], "INJECTION"), function = parseIndex(argv[4], "FUNCTION");
            const double from = parseNumber(argv[5], "FROM"), to = parseNumber(argv[6], "TO");
            return printSelection(argv[2], injection, function, from, to);
        }
        if (command == "compose" && argc >= 3)
            return tindreltool::compose(argc - 2, argv + 2);
        if (command == "match" && argc >= 4)
            return tindreltool::match(argc - 2, argv + 2);
    } catch (const BadArguments& bad) {
        if (bad.message.empty())
            return usage();
        std::fprintf(stderr, "tindrel: %s\n(tindrel --help prints the usage)\n", bad.message.c_str());
        return 2;
    } catch (const CallFailed& failure) {
        std::fprintf(stderr, "tindrel: %s failed: %s\n", failure.call.c_str(), failure.reason.c_str());
        return 1;
    }
    static const char* const commands[] = {"providers", "tree", "chromatogram", "peaks", "select", "compose", "match"};
    if (std::none_of(std::begin(commands), std::end(commands), [&command](const char* c) { return command == c; }))
        std::fprintf(stderr, "tindrel: unknown command \"%s\"\n", printable(argv[1]).c_str());
    return usage();
}

// Memory ran out in the library or the program (a composition search of
// many candidates, a large dataset): a std::bad_alloc, or a
// std::length_error for a size past what a container holds (the rule of
// ks::answered). Said in static text, which needs none.
int shortOfMemory()
{
    std::fputs("tindrel: not enough memory\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        status = shortOfMemory();
    } catch (const std::length_error&) {
        status = shortOfMemory();
    }
    return ks::finishStandardOutput("tindrel", status);
}
