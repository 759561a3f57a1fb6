// Importing a dataset through the plug-in's converter (valid-dataset test,
// open into a mass item handed to the host, the TIC, the spectrum at the
// highest TIC point), beside the same open and reads through the core
// library directly. Datasets: the bundled text dataset, the real
// one-spectrum text file and, when its provider is built, the real orange
// ChemStation run. Large spectra (the real 80,478 points and one-spectrum
// text files of 80,000, 320,000 and 1,280,000 points written at start) are
// imported alone: the item's own reading of the TIC and spectrum and its
// peak list, beside the core library reading them once. Components are
// registered into a registry folder of the benchmark's own. CPU time of
// the benchmark's thread.
#include "benchscratch.h"
#include "benchsummary.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "massutils.h"
#include "recordinghost.h"
#include "tbaseconverter.h"
#include "tcanvasmass.h"
#include "tionvale.h"
#include "tkscollection.h"
#include "tksdataserver.h"
#include "tmassdataobj.h"

namespace {

struct Dataset {
    std::string name;
    std::string path;
};

using ksbench::registerComponent;
using ksbench::scratchFolder;

const std::vector<Dataset>& datasets()
{
    static const std::vector<Dataset> all = [] {
        std::vector<Dataset> v;
        if (scratchFolder("ks_import_bench").empty())
            return v;
        if (!registerComponent("KSProviderServer") || !registerComponent("KSTextProvider"))
            return v;
        v.push_back({"bundled text", std::string(KS_SOURCE_DIR) +
                                         "/../../dataservices/providers/text/samples/text_dataset.txt"});
        v.push_back({"real one-spectrum text", std::string(KS_REALDATA_DIR) + "/xmass/openms-XMassFile_test_data.txt"});
        if (registerComponent("KSAgilentProvider"))
            v.push_back({"real ChemStation orange", std::string(KS_REALDATA_DIR) + "/chemstation-ms/rainbow-orange.D"});
        return v;
    }();
    return all;
}

// A one-spectrum text file of `points` lines "m/z, intensity" in the
// scratch folder, m/z rising from 500 as in the real file.
std::string spectrumFile(int points)
{
    const std::string path = scratchFolder() + "/spectrum_" + std::to_string(points) + ".txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return std::string();
    for (int i = 0; i < points; ++i)
        std::fprintf(f, "%.4f, %.1f\n", 500.0 + 0.0125 * i, 100.0 + (int64_t(i) * 7919 % 10007));
    return std::fclose(f) == 0 ? path : std::string();
}

const std::vector<int> kLargePoints = {80000, 320000, 1280000};

// The real 80,478-point file first, then the written ones.
const std::vector<Dataset>& largeSpectra()
{
    static const std::vector<Dataset> all = [] {
        std::vector<Dataset> v;
        if (datasets().empty())
            return v;
        v.push_back({"real one-spectrum text (80,478 points)",
                     std::string(KS_REALDATA_DIR) + "/xmass/openms-XMassFile_test_data.txt"});
        for (int n : kLargePoints)
            v.push_back({"one-spectrum text, " + std::to_string(n) + " points", spectrumFile(n)});
        return v;
    }();
    return all;
}

// Index of the highest point.
int highest(const std::vector<double>& values)
{
    return values.empty() ? -1 : static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
}

struct Plugin {
    lumatra::RecordingHost host;
    TIonvale* plugin = new TIonvale;
    Plugin() { host.loadPlugin(plugin); }
    ~Plugin() { delete plugin; }

    // The item the first converter that takes the path imports; null when
    // none imports it as one item. The caller deletes the item.
    TCanvasMass* import(const std::string& file)
    {
        const QString path = QString::fromStdString(file);
        for (TBaseConverter* c : plugin->converters()) {
            QString candidate = path;
            if (!c->canImport(candidate))
                continue;
            if (c->runImport(path, 0) != 0 || c->items().size() != 1)
                return nullptr;
            return static_cast<TCanvasMass*>(c->items().first());
        }
        return nullptr;
    }
};

void BM_ThroughTheConverter(benchmark::State& state)
{
    const Dataset& d = datasets().at(static_cast<size_t>(state.range(0)));
    Plugin p;
    int points = 0;
    for (auto _ : state) {
        TCanvasMass* item = p.import(d.path);
        if (!item) {
            state.SkipWithError("the converter does not import the dataset");
            return;
        }
        TKSMSCollection* collection = item->msCollection(0, 0);
        TKSChromatogram tic;
        TKSMassSpectrum spectrum;
        if (!collection || !collection->getTICChromatogram(tic) ||
            !collection->getSpectrum(highest(tic.getIntensities()), spectrum)) {
            state.SkipWithError("no TIC or spectrum");
            return;
        }
        points = spectrum.getCount();
        delete item;
    }
    state.counters["points"] = points;
}

// The import alone: what the item reads for its default objects is not
// read again; the spectrum object's peaks are counted.
void BM_Import(benchmark::State& state)
{
    const Dataset& d = largeSpectra().at(static_cast<size_t>(state.range(0)));
    Plugin p;
    int points = 0;
    for (auto _ : state) {
        TCanvasMass* item = p.import(d.path);
        if (!item) {
            state.SkipWithError("the converter does not import the dataset");
            return;
        }
        points = 0;
        for (const TMassDataObj* o : item->dataObjects())
            if (const TMassSpecDataObj* spectrum = TMassSpecDataObj::cast(o))
                points = spectrum->peaks().size();
        delete item;
        if (points == 0) {
            state.SkipWithError("the item holds no spectrum peaks");
            return;
        }
    }
    state.counters["points"] = points;
}

void readThroughTheCoreLibrary(benchmark::State& state, const Dataset& d)
{
    TKSDataServer server;
    const std::vector<std::wstring> providers = server.getDatasetProviderIDs();
    int points = 0;
    for (auto _ : state) {
        std::unique_ptr<TKSDataset> dataset;
        for (const std::wstring& provider : providers) {
            std::wstring path = QString::fromStdString(d.path).toStdWString();
            if (server.isValidDataset(path, provider)) {
                dataset.reset(server.openDataset(path, provider));
                break;
            }
        }
        std::unique_ptr<TKSMSCollection> collection(dataset ? functionCollection(dataset.get(), 0, 0) : nullptr);
        TKSChromatogram tic;
        TKSMassSpectrum spectrum;
        if (!collection || !collection->getTICChromatogram(tic) ||
            !collection->getSpectrum(highest(tic.getIntensities()), spectrum)) {
            state.SkipWithError("the dataset does not open or read");
            return;
        }
        points = spectrum.getCount();
    }
    state.counters["points"] = points;
}

void BM_ThroughTheCoreLibrary(benchmark::State& state)
{
    readThroughTheCoreLibrary(state, datasets().at(static_cast<size_t>(state.range(0))));
}

void BM_ReadLarge(benchmark::State& state)
{
    readThroughTheCoreLibrary(state, largeSpectra().at(static_cast<size_t>(state.range(0))));
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto& all = datasets();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Kestrom");
    QCoreApplication::setApplicationName("Lumatra");
    std::vector<std::string> names(all.size() * 3);
    std::vector<ksbench::Pair> pairs;
    for (size_t i = 0; i < all.size(); ++i) {
        benchmark::RegisterBenchmark("BM_ThroughTheConverter", BM_ThroughTheConverter)
            ->Arg(static_cast<int64_t>(i))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(ksbench::kRepetitions);
        benchmark::RegisterBenchmark("BM_ThroughTheCoreLibrary", BM_ThroughTheCoreLibrary)
            ->Arg(static_cast<int64_t>(i))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(ksbench::kRepetitions);
        names[3 * i] = all[i].name;
        names[3 * i + 1] = "BM_ThroughTheConverter/" + std::to_string(i);
        names[3 * i + 2] = "BM_ThroughTheCoreLibrary/" + std::to_string(i);
    }
    for (size_t i = 0; i < all.size(); ++i)
        pairs.push_back({names[3 * i].c_str(), names[3 * i + 1].c_str(), names[3 * i + 2].c_str(),
                         i == 0 ? "the plug-in's converter: valid-dataset test, open into a mass item handed to "
                                  "the host, the TIC, the spectrum at the highest TIC point, the item deleted"
                                : nullptr,
                         "the core library in this process: the first provider that finds the dataset valid "
                         "opens it, function collection, the TIC, the same spectrum"});
    const auto& large = largeSpectra();
    std::vector<std::string> largeNames(large.size() * 3);
    for (size_t i = 0; i < large.size(); ++i) {
        benchmark::RegisterBenchmark("BM_Import", BM_Import)
            ->Arg(static_cast<int64_t>(i))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(ksbench::kRepetitions);
        benchmark::RegisterBenchmark("BM_ReadLarge", BM_ReadLarge)
            ->Arg(static_cast<int64_t>(i))
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(ksbench::kRepetitions);
        largeNames[3 * i] = "import / read: " + large[i].name;
        largeNames[3 * i + 1] = "BM_Import/" + std::to_string(i);
        largeNames[3 * i + 2] = "BM_ReadLarge/" + std::to_string(i);
    }
    for (size_t i = 0; i < large.size(); ++i)
        pairs.push_back({largeNames[3 * i].c_str(), largeNames[3 * i + 1].c_str(), largeNames[3 * i + 2].c_str(),
                         i == 0 ? "the import alone: valid-dataset test, open into a mass item handed to the host "
                                  "(its TIC and spectrum read, the spectrum's peak list built), the item deleted"
                                : nullptr,
                         "the core library in this process: the first provider that finds the dataset valid "
                         "opens it, function collection, the TIC, the spectrum",
                         2.0});
    if (!all.empty()) {
        ksbench::registerControl("BM_ThroughTheConverter_again", BM_ThroughTheConverter)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(ksbench::kRepetitions);
        pairs.push_back({"control: converter, first dataset / again", "BM_ThroughTheConverter/0",
                         "BM_ThroughTheConverter_again/0"});
    }
    return ksbench::runWithSummary(argc, argv, pairs, ksbench::Clock::Cpu);
}
