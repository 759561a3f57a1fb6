// Reading a 104 MB multi-spectrum text dataset (generated at start into a
// temporary folder and removed at exit) through the text format's dataset
// view, through the text provider component (its data server's object tree
// and the provider object's own dataset, registered with ksregsvr into a
// registry of that temporary folder), beside two references in this
// process over the same file in the same run: a one-pass std::from_chars
// loop over its lines (the two numbers of each point line converted and
// added up, header lines skipped after one failed conversion: the least any
// reader of these numbers does) and a plain read() loop over its bytes.
// Five interleaved runs each and a control row; the program ends with ours
// beside the references. Throughput is the file size per second.
//
// A 30 MB file of random bytes named ".txt" (generated beside it): refused
// by the text data server's validity test and by dataset access (the
// provider server registered first), and opened anyway as a dataset with
// its first spectrum read, beside a plain read() of the same bytes; and the
// validity test accepting the 104 MB dataset.
#include "benchsummary.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "chromatogram.h"
#include "ksactivation.h"
#include "kscomptr.h"
#include "kscontract.h"
#include "ksdialogrunner.h"
#include "kshandles.h"
#include "kstextprovider.h"
#include "massspectrum.h"
#include "textdataio.h"

namespace {

const int kSpectra = 5000;
const int kRuns = ksbench::kRepetitions;
const int kPoints = 1100;
const int64_t kForeignBytes = 30 << 20;

struct Dataset {
    std::filesystem::path folder;
    std::string path;
    int64_t bytes = 0;
    std::string foreign;

    Dataset()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kstextbench.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        path = (folder / "dataset.txt").string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        std::string out;
        uint32_t x = 12345;
        char number[64];
        for (int n = 1; n <= kSpectra; ++n) {
            out += "Scan " + std::to_string(n) + ", retention time = " + std::to_string(n * 0.01) + "\r\n";
            out += "Generated spectrum\r\n";
            double mz = 100;
            for (int i = 0; i < kPoints; ++i) {
                x = x * 1664525u + 1013904223u;
                mz += 0.05 + (x >> 8) * (1.0 / 16777216.0);
                auto r = std::to_chars(number, number + sizeof number, mz, std::chars_format::fixed, 4);
                out.append(number, r.ptr);
                out += '\t';
                x = x * 1664525u + 1013904223u;
                r = std::to_chars(number, number + sizeof number, (x >> 8) * (100000.0 / 16777216.0),
                                  std::chars_format::fixed, 2);
                out.append(number, r.ptr);
                out += "\r\n";
            }
            if (out.size() > (1 << 20)) {
                std::fwrite(out.data(), 1, out.size(), f);
                bytes += static_cast<int64_t>(out.size());
                out.clear();
            }
        }
        std::fwrite(out.data(), 1, out.size(), f);
        bytes += static_cast<int64_t>(out.size());
        std::fclose(f);

        // The components, registered into a registry of its own: the
        // provider server first, so that dataset access lists the provider.
        setenv("KESTROM_REGISTRY", (folder / "registry").c_str(), 1);
        for (const char* module : {"KSProviderServer.so", "KSTextProvider.so"}) {
            const std::string command =
                std::string("'" KS_BIN_DIR "/ksregsvr' '" KS_LIB_DIR "/") + module + "' > /dev/null";
            if (std::system(command.c_str()) != 0)
                std::abort();
        }

        // Random bytes: lines of any length, a few of them starting with a
        // digit (points to the line grammar), control bytes in most.
        foreign = (folder / "foreign.txt").string();
        FILE* g = std::fopen(foreign.c_str(), "wb");
        if (!g)
            std::abort();
        std::vector<char> block(1 << 20);
        for (int64_t written = 0; written < kForeignBytes; written += static_cast<int64_t>(block.size())) {
            for (char& c : block) {
                x = x * 1664525u + 1013904223u;
                c = static_cast<char>(x >> 24);
            }
            std::fwrite(block.data(), 1, block.size(), g);
        }
        std::fclose(g);
    }
    ~Dataset()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Dataset& dataset()
{
    static Dataset d;
    return d;
}

std::wstring widePath()
{
    const std::string& p = dataset().path;
    return std::wstring(p.begin(), p.end());
}

// Everything a client of the dataset reads: count, chromatogram, every
// spectrum in order.
void BM_DatasetEverySpectrum(benchmark::State& state)
{
    const std::wstring path = widePath();
    double check = 0;
    for (auto _ : state) {
        CTextDataIO io;
        if (!io.Open(path))
            state.SkipWithError("open failed");
        const LONG count = io.SpectrumCount();
        LONG ticCount = 0;
        std::vector<double> times, sums;
        io.ReadTIC(ticCount, times, sums);
        CMassSpectrum s;
        for (LONG n = 1; n <= count; ++n) {
            io.ReadDatasetSpectrum(n, s);
            check += s.GetCount();
        }
        if (count != kSpectra || ticCount != kSpectra)
            state.SkipWithError("wrong count");
    }
    benchmark::DoNotOptimize(check);
    state.SetBytesProcessed(state.iterations() * dataset().bytes);
    state.counters["file_MB"] = static_cast<double>(dataset().bytes) / 1e6;
}
BENCHMARK(BM_DatasetEverySpectrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// The same through the registered data server's object tree, as a client
// of dataset access reads it: the function's count, TICDirect and every
// SpectrumDirect into the caller's own spectrum.
void BM_ProviderTreeEverySpectrum(benchmark::State& state)
{
    const ks::Bstr path(widePath());
    double check = 0;
    for (auto _ : state) {
        ks::ComPtr<IKSDataServer> server;
        if (CoCreateInstance(CLSID_KSTextDataServer, nullptr, CLSCTX_INPROC_SERVER, IID_IKSDataServer,
                             reinterpret_cast<void**>(&server)) != S_OK ||
            server->Open(path) != S_OK) {
            state.SkipWithError("open failed");
            break;
        }
        ks::ComPtr<IKSInjections> injections;
        ks::ComPtr<IKSInjection> injection;
        ks::ComPtr<IKSFunctions> functions;
        ks::ComPtr<IKSFunction> function;
        server->get_Injections(&injections);
        injections->get_Item(1, &injection);
        injection->get_Functions(&functions);
        functions->get_Item(1, &function);
        LONG count = 0;
        function->get_Count(&count);
        CChromatogram chromatogram;
        CKSChromatogram tic(&chromatogram);
        function->get_TICDirect(1, reinterpret_cast<ULONG_PTR>(&tic));
        CKSMassSpectrum s;
        for (LONG n = 1; n <= count; ++n) {
            function->get_SpectrumDirect(n, reinterpret_cast<ULONG_PTR>(&s));
            check += s.GetCount();
        }
        if (count != kSpectra || chromatogram.GetCount() != kSpectra)
            state.SkipWithError("wrong count");
    }
    benchmark::DoNotOptimize(check);
    state.SetBytesProcessed(state.iterations() * dataset().bytes);
}
BENCHMARK(BM_ProviderTreeEverySpectrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// The provider object's own dataset, opened through its (scripted) file
// dialog: BaseSpectrumCount, GetTICDirect and every GetBaseSpectrumDirect.
void BM_ProviderDatasetEverySpectrum(benchmark::State& state)
{
    const std::wstring path = widePath();  // generates and registers first
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);
    double check = 0;
    for (auto _ : state) {
        ks::ComPtr<IKSMSDatasetReader> reader;
        if (CoCreateInstance(CLSID_KSTextProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IKSMSDatasetReader,
                             reinterpret_cast<void**>(&reader)) != S_OK) {
            state.SkipWithError("no provider");
            break;
        }
        runner.answerFile(path);
        ks::ComPtr<IKSMSDataset> dataset;
        if (reader->ReadDatasetInteractive(&dataset) != S_OK) {
            state.SkipWithError("open failed");
            break;
        }
        ks::ComPtr<IKSMSDataset2> two;
        dataset->QueryInterface(IID_IKSMSDataset2, reinterpret_cast<void**>(&two));
        LONG count = 0;
        two->get_BaseSpectrumCount(&count);
        CKSMassSpectrum tic;
        two->GetTICDirect(reinterpret_cast<ULONG_PTR>(&tic));
        CKSMassSpectrum s;
        for (LONG n = 1; n <= count; ++n) {
            two->GetBaseSpectrumDirect(n, reinterpret_cast<ULONG_PTR>(&s));
            check += s.GetCount();
        }
        if (count != kSpectra || tic.GetCount() != kSpectra)
            state.SkipWithError("wrong count");
    }
    benchmark::DoNotOptimize(check);
    state.SetBytesProcessed(state.iterations() * dataset().bytes);
}
BENCHMARK(BM_ProviderDatasetEverySpectrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// Open and chromatogram only: one pass over the file.
void BM_DatasetTIC(benchmark::State& state)
{
    const std::wstring path = widePath();
    for (auto _ : state) {
        CTextDataIO io;
        io.Open(path);
        LONG count = 0;
        std::vector<double> times, sums;
        io.ReadTIC(count, times, sums);
        if (count != kSpectra)
            state.SkipWithError("wrong count");
    }
    state.SetBytesProcessed(state.iterations() * dataset().bytes);
}
BENCHMARK(BM_DatasetTIC)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// Reference: one pass with std::from_chars over the lines. The file is read
// in 1 MiB pieces; a line whose first field converts is a point line, and
// its second number is converted after the blanks, tabs or comma between
// them (two conversions, nothing more); any other line costs one failed
// conversion. The numbers are added up.
void BM_FromCharsLoop(benchmark::State& state)
{
    std::vector<char> buffer(1 << 20);
    double check = 0;
    int64_t numbers = 0;
    for (auto _ : state) {
        const int fd = open(dataset().path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        size_t held = 0;
        double sum = 0;
        numbers = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data() + held, buffer.size() - held);
            if (n <= 0)
                break;
            held += static_cast<size_t>(n);
            const char* p = buffer.data();
            const char* const end = p + held;
            while (const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) {
                double mz, intensity;
                std::from_chars_result r = std::from_chars(p, nl, mz);
                if (r.ec == std::errc()) {
                    p = r.ptr;
                    while (p < nl && (*p == ' ' || *p == '\t' || *p == ','))
                        ++p;
                    r = std::from_chars(p, nl, intensity);
                    if (r.ec == std::errc()) {
                        sum += mz + intensity;
                        numbers += 2;
                    }
                }
                p = nl + 1;
            }
            held = static_cast<size_t>(end - p);
            memmove(buffer.data(), p, held);
        }
        close(fd);
        check += sum;
    }
    benchmark::DoNotOptimize(check);
    if (numbers != 2 * int64_t(kSpectra) * kPoints)
        state.SkipWithError("wrong number count");
    state.SetBytesProcessed(state.iterations() * dataset().bytes);
}
BENCHMARK(BM_FromCharsLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// Reading a file's bytes in this process, 1 MiB at a time, as the floor
// of what reads it: `bytes` must come back.
void readLoop(benchmark::State& state, const std::string& path, int64_t bytes)
{
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        int64_t total = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += n;
        close(fd);
        if (total != bytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Reference: the file's bytes read in this process, 1 MiB at a time.
void BM_ReadLoop(benchmark::State& state)
{
    readLoop(state, dataset().path, dataset().bytes);
}
BENCHMARK(BM_ReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

std::wstring foreignPath()
{
    const std::string& p = dataset().foreign;
    return std::wstring(p.begin(), p.end());
}

// The registered text data server's IsValidDataset, expected to answer
// `expected`.
void validity(benchmark::State& state, const std::wstring& file, LONG expected)
{
    const ks::Bstr path(file);
    ks::ComPtr<IKSDataServer> server;
    if (CoCreateInstance(CLSID_KSTextDataServer, nullptr, CLSCTX_INPROC_SERVER, IID_IKSDataServer,
                         reinterpret_cast<void**>(&server)) != S_OK) {
        state.SkipWithError("no data server");
        return;
    }
    for (auto _ : state) {
        LONG valid = -1;
        if (server->IsValidDataset(path, &valid) != S_OK || valid != expected)
            state.SkipWithError("wrong answer");
    }
}
void BM_ForeignRefusedByServer(benchmark::State& state) { validity(state, foreignPath(), 0); }
void BM_DatasetAcceptedByServer(benchmark::State& state) { validity(state, widePath(), 1); }
BENCHMARK(BM_ForeignRefusedByServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);
BENCHMARK(BM_DatasetAcceptedByServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// Dataset access's OpenDataset of the foreign file: every registered
// provider asked, then every data server but the text one tries to open it.
void BM_ForeignRefusedByAccess(benchmark::State& state)
{
    const ks::Bstr path(foreignPath());
    ks::ComPtr<IKSDataAccess> access;
    if (CoCreateInstance(CLSID_KSDataAccess, nullptr, CLSCTX_INPROC_SERVER, IID_IKSDataAccess,
                         reinterpret_cast<void**>(&access)) != S_OK) {
        state.SkipWithError("no dataset access");
        return;
    }
    for (auto _ : state) {
        ks::ComPtr<IKSDataServer> server;
        if (SUCCEEDED(access->OpenDataset(path, &server)))
            state.SkipWithError("opened");
    }
}
BENCHMARK(BM_ForeignRefusedByAccess)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// What a client that opens the foreign file anyway pays: the dataset view
// (one pass over the file) and spectrum 1, its title bounded.
void BM_ForeignOpenedAnyway(benchmark::State& state)
{
    const std::wstring path = foreignPath();
    size_t title = 0;
    for (auto _ : state) {
        CTextDataIO io;
        CMassSpectrum s;
        if (!io.Open(path) || io.SpectrumCount() != 1) {
            state.SkipWithError("open failed");
            break;
        }
        io.ReadDatasetSpectrum(1, s);
        title = s.GetTitle().size();
    }
    state.counters["title_chars"] = static_cast<double>(title);
    state.SetBytesProcessed(state.iterations() * kForeignBytes);
}
BENCHMARK(BM_ForeignOpenedAnyway)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

// Floor: the foreign file's bytes read in this process, 1 MiB at a time.
void BM_ForeignReadLoop(benchmark::State& state)
{
    readLoop(state, dataset().foreign, kForeignBytes);
}
BENCHMARK(BM_ForeignReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRuns);

}  // namespace

int main(int argc, char** argv)
{
    ksbench::registerControl("BM_DatasetEverySpectrum_again", BM_DatasetEverySpectrum)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(kRuns);
    const char* loop = "open, read() in 1 MiB pieces, std::from_chars of the two numbers of every point line "
                       "(one failed call on the other lines), sum, close";
    return ksbench::runWithSummary(
        argc, argv,
        {{"every spectrum, CTextDataIO / from_chars loop", "BM_DatasetEverySpectrum", "BM_FromCharsLoop",
          "CTextDataIO: open (index of the scans), TIC, every spectrum in order", loop, 1.3},
         {"every spectrum, data server's tree / from_chars", "BM_ProviderTreeEverySpectrum", "BM_FromCharsLoop",
          "the registered text data server: open, function's TICDirect, every SpectrumDirect", loop},
         {"every spectrum, provider's dataset / from_chars", "BM_ProviderDatasetEverySpectrum", "BM_FromCharsLoop",
          "the provider's dataset (scripted file dialog): TIC, every GetBaseSpectrumDirect", loop},
         {"open and chromatogram only / from_chars loop", "BM_DatasetTIC", "BM_FromCharsLoop",
          "CTextDataIO: open and TIC", loop},
         {"every spectrum, CTextDataIO / read() of the bytes", "BM_DatasetEverySpectrum", "BM_ReadLoop",
          "as above", "open, read() in 1 MiB pieces to the end, close"},
         {"30 MB foreign .txt: text data server refuses / read() of the bytes", "BM_ForeignRefusedByServer",
          "BM_ForeignReadLoop", "IsValidDataset of the registered text data server: the first 64 KiB read, refused",
          "open, read() in 1 MiB pieces to the end, close", 0, 1000},
         {"30 MB foreign .txt: dataset access refuses / read()", "BM_ForeignRefusedByAccess", "BM_ForeignReadLoop",
          "OpenDataset: the provider asked, no other data server registered; refused", "as above", 0, 1000},
         {"104 MB dataset: text data server accepts / read() of its bytes", "BM_DatasetAcceptedByServer",
          "BM_ReadLoop", "IsValidDataset: decided at the first timed header or point",
          "open, read() in 1 MiB pieces to the end, close"},
         {"30 MB foreign .txt: opened anyway / read()", "BM_ForeignOpenedAnyway", "BM_ForeignReadLoop",
          "CTextDataIO: open, count (one pass), spectrum 1 with its title bounded", "as above"},
         {"control: CTextDataIO / again", "BM_DatasetEverySpectrum", "BM_DatasetEverySpectrum_again"}});
}
