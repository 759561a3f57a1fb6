// Opening raw files of 4,000 to 1,000,000 scans: what an open costs as a
// run grows, in the same process and as whole programs, beside a plain
// read() of the same file.
//
// The files are written here chunk by chunk (nothing of a run is held in
// memory), a data-dependent run: a survey scan, then four dependent MS2
// scans each with an event of its own (precursors among 97 masses, so a
// run has about a hundred filters), every scan with a packet of points
// and a trailer record. At 22 points a scan takes 900 bytes (1,000,000
// scans: 0.9 GB); the "dense" file has 40,000 scans of 195 points (6.4 kB
// a scan, 255 MB).
//
// - open: CRawfile of the file (its index read and checked: the scans'
//   parts are checked by the index's checksums when read) and one scan
//   read from its middle; the same of an older file (the format version
//   before files carried their index: every chunk read once and checked,
//   the end chunk's checksum over every byte);
// - read(): the file read whole through a 1 MiB buffer, nothing done with
//   the bytes: what an open that checks every byte on one thread costs at
//   least (the engine reads a large file on threads of its own);
// - dump: `tavrion-rawfile dump FILE` as a whole program (header, every
//   controller, the distinct filters of the run), and `ksdata tree FILE`
//   (dataset access opening it through the Tavrion provider and the
//   raw-file library, the dataset's tree printed).
//
// The memory an open holds (resident memory while the file is open, less
// before) and the peak resident memory of the two programs are printed
// after the table: each measured in a process started for it, before any
// benchmark ran.
#include "benchscratch.h"
#include "benchspawn.h"
#include "benchsummary.h"

#include "rawfile.h"
#include "rawformat.h"

#include "ksfiles.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

using namespace rawengine;

namespace {

const std::string& scratchFolder() { return ksbench::scratchFolder("ks_rawopen_bench"); }

// The provider server, the raw-file library and the Tavrion provider,
// registered once into the benchmark's registry, for ksdata.
bool registered()
{
    static const bool ok = !scratchFolder().empty() && ksbench::registerComponent("KSProviderServer") &&
                           ksbench::registerComponent("Ombrel2") && ksbench::registerComponent("KSTavrionProvider");
    return ok;
}

constexpr int kPoints = 22;
constexpr int kDensePoints = 195;

CScanEvent eventOf(int order, double precursor)
{
    CScanEvent e;
    e.analyzer = order == 1 ? Analyzer::FTMS : Analyzer::ITMS;
    e.polarity = Polarity::Positive;
    e.dataForm = order == 1 ? DataForm::Profile : DataForm::Centroid;
    e.ionization = Ionization::ESI;
    e.dependent = order == 1 ? Tri::Off : Tri::On;
    e.scanType = ScanType::Full;
    e.msOrder = int8_t(order);
    if (order > 1)
        e.reactions = {{precursor, true, 35.0, Activation::CID}};
    e.massRanges = {{order == 1 ? 300.0 : 100.0, 2000.0}};
    e.valid = true;
    return e;
}

// Writes a finished file of `scans` scans of `points` points each, in
// format `version` (this one: with the file's index; the one before:
// without, as files written before it are).
bool writeRun(const std::string& path, int scans, int points, uint16_t version)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    uint32_t crc = 0;
    uint64_t at = format::kPreambleSize;
    format::IndexWriter index;
    bool ok = true;
    std::string block;
    auto flush = [&] {
        ok = ok && std::fwrite(block.data(), 1, block.size(), out) == block.size();
        block.clear();
    };
    auto put = [&](uint32_t tag, const std::string& payload) {
        const std::string c = format::chunk(tag, payload);
        crc = format::crc32(reinterpret_cast<const uint8_t*>(c.data()), c.size(), crc);
        if (version >= format::kFirstIndexedVersion)
            index.add(reinterpret_cast<const uint8_t*>(c.data()), c.size());
        at += c.size();
        block += c;
        if (block.size() > (size_t(4) << 20))
            flush();
    };
    block = format::preamble(version, 0);
    FileInfo info;
    info.creatorId = L"rawopen_bench";
    put(format::kTagInfo, format::infoPayload(info));
    put(format::kTagController, format::controllerPayload(0, kDeviceMS));
    RunHeaderFields rh;
    rh.massResolution = 0.5;
    put(format::kTagRunHeader, format::runHeaderPayload(0, rh));
    CInstID inst;
    inst.name = L"Bench Hybrid";
    put(format::kTagInstrument, format::instrumentPayload(0, inst));
    CMSScanEvents events;
    events.Insert(eventOf(1, 0), ScanEventKey(0, 1));
    put(format::kTagMethodEvents, format::methodEventsPayload(0, events));
    CGenericDataHeader trailer;
    trailer.SetNumItems(2);
    trailer.ItemData(0, L"Charge State:", kDataShort, 0);
    trailer.ItemData(1, L"Monoisotopic M/Z:", kDataDouble, 4);
    put(format::kTagGenericHeader, format::genericHeaderPayload(0, kLogTrailer, trailer));
    for (int i = 0; i < scans; ++i) {
        const bool survey = i % 5 == 0;
        const double precursor = 400.0 + (i % 97) * 7.25;
        ScanPacket p{survey ? 300.0 : 100.0, 2000.0, {}};
        double tic = 0, base = 0, baseMass = 0;
        for (int k = 0; k < points; ++k) {
            DataPeak d;
            d.position = p.lowMass + (k + 1) * (p.highMass - p.lowMass) / (points + 1);
            d.intensity = double((i * 131 + k * 977) % 10007);
            tic += d.intensity;
            if (d.intensity > base) {
                base = d.intensity;
                baseMass = d.position;
            }
            p.points.push_back(d);
        }
        ScanIndex x;
        x.startTime = 0.002 * i;
        x.scanTypeIndex = int32_t(ScanEventKey(0, survey ? 1 : 2));
        x.scanNumber = i + 1;
        x.packetType = survey ? kPacketProfSp : kPacketLrSp;
        x.tic = tic;
        x.basePeakIntensity = base;
        x.basePeakMass = baseMass;
        x.lowMass = p.lowMass;
        x.highMass = p.highMass;
        put(format::kTagScanIndex, format::scanIndexPayload(0, uint32_t(i), x));
        put(format::kTagScanData, format::scanDataPayload(0, uint32_t(i), x.packetType, format::packetBytes({p})));
        if (!survey)
            put(format::kTagScanEvent, format::scanEventPayload(0, uint32_t(i), eventOf(2, precursor)));
        format::Writer w;
        w.i16(int16_t(survey ? 0 : 2));
        w.f64(survey ? 0.0 : precursor);
        GenericRecord r;
        r.bytes.assign(w.bytes().begin(), w.bytes().end());
        put(format::kTagGenericRecord, format::genericRecordPayload(0, kLogTrailer, r));
    }
    if (version >= format::kFirstIndexedVersion) {
        block += index.closing(uint32_t(at), crc);
    } else {
        format::Writer end;
        end.u32(crc);
        block += format::chunk(format::kTagEnd, end.bytes());
    }
    flush();
    // On the disk before anything is timed: a write-back of the runs'
    // 1.6 GB while the programs read them would be measured with them.
    ok = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0 && ok;
    return std::fclose(out) == 0 && ok;
}

// The file of n scans (dense: of 195 points a scan; older: of the format
// version before files carried their index), written once.
const std::string& runFile(int64_t n, bool dense = false, bool older = false)
{
    static std::map<std::tuple<int64_t, bool, bool>, std::string> made;
    auto it = made.find({n, dense, older});
    if (it == made.end()) {
        const std::string path = scratchFolder() + "/run" + std::to_string(n) + (dense ? "-dense" : "") +
                                 (older ? "-older" : "") + ".raw";
        const uint16_t version = older ? format::kFirstIndexedVersion - 1 : kFormatVersion;
        if (!writeRun(path, int(n), dense ? kDensePoints : kPoints, version)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        it = made.emplace(std::make_tuple(n, dense, older), path).first;
    }
    return it->second;
}

// Opens the file and reads a scan from its middle; false when it fails.
bool openAndReadOne(const std::string& path)
{
    CRawfile f(ks::wideFromFileName(path));
    CVirtualData* ms = f.IsError() ? nullptr : f.SetVirtualDataObject(kDeviceMS, 1);
    if (!ms)
        return false;
    return ms->GetScan(ms->FirstScan() + ms->NumSpectra() / 2)->NumPoints() > 0;
}

void openRun(benchmark::State& state, bool dense, bool older = false)
{
    const std::string& path = runFile(state.range(0), dense, older);
    for (auto _ : state)
        if (!openAndReadOne(path)) {
            state.SkipWithError("the file does not open");
            return;
        }
}

void BM_Open(benchmark::State& state) { openRun(state, false); }
void BM_OpenDense(benchmark::State& state) { openRun(state, true); }
void BM_OpenOlder(benchmark::State& state) { openRun(state, false, true); }
void BM_OpenOlderDense(benchmark::State& state) { openRun(state, true, true); }

void readFile(benchmark::State& state, bool dense)
{
    const std::string& path = runFile(state.range(0), dense);
    std::vector<char> buffer(size_t(1) << 20);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        uint64_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += uint64_t(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}

void BM_ReadFile(benchmark::State& state) { readFile(state, false); }
void BM_ReadFileDense(benchmark::State& state) { readFile(state, true); }

const std::string kTool = std::string(KS_BIN_DIR) + "/tavrion-rawfile";

void BM_Dump(benchmark::State& state) { ksbench::timeProgram(state, {kTool, "dump", runFile(state.range(0))}); }

const std::string kKsdata = std::string(KS_BIN_DIR) + "/ksdata";

void treeOf(benchmark::State& state, bool dense)
{
    if (!registered()) {
        state.SkipWithError("the components could not be registered");
        return;
    }
    ksbench::timeProgram(state, {kKsdata, "tree", runFile(state.range(0), dense)});
}

void BM_Tree(benchmark::State& state) { treeOf(state, false); }
void BM_TreeDense(benchmark::State& state) { treeOf(state, true); }

// What any program that reads every byte of the file costs: the floor of
// an open that checks its whole checksum.
void BM_CatDense(benchmark::State& state)
{
    ksbench::timeProgram(state, {"/bin/sh", "-c", "exec cat \"$0\" > /dev/null", runFile(state.range(0), true)});
}

// Resident memory of this process in MB.
double residentMb()
{
    int64_t pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%" SCNd64 " %" SCNd64, &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The memory an open holds, measured in a child started for it (so that
// no earlier open's freed memory is reused): MB, or -1.
double heldByOpen(const std::string& path)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        const double before = residentMb();
        CRawfile f(ks::wideFromFileName(path));
        double held = f.IsError() ? -1 : residentMb() - before;
        if (write(pipeFds[1], &held, sizeof held) != ssize_t(sizeof held))
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    double held = -1;
    if (pid < 0 || read(pipeFds[0], &held, sizeof held) != ssize_t(sizeof held))
        held = -1;
    close(pipeFds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return held;
}

struct MeasuredFile {
    std::string what;
    std::string path;
    int64_t scans;
};

// Per file: its size, what an open holds (and per scan, beside the file's
// bytes per scan), the programs' peaks.
std::string memoryLines(const std::vector<MeasuredFile>& files)
{
    // What writing the runs left to the allocator (the index of a million
    // scans is built in memory) goes back first: a child's peak counts
    // this process's pages.
    malloc_trim(0);
    std::string out = "\n== rawopen_bench: memory (MB), each measured in a process of its own\n";
    for (const auto& [what, path, scans] : files) {
        const double fileMb = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
        auto peak = [&](const std::string& program, const char* command) {
            char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(command),
                                  const_cast<char*>(path.c_str()), nullptr};
            return ksbench::spawnToEnd(argv, environ).residentMb;
        };
        const double dump = peak(kTool, "dump");
        const double tree = registered() ? peak(kKsdata, "tree") : 0;
        const double held = heldByOpen(path);
        const double mb = 1024.0 * 1024.0;
        char line[320];
        std::snprintf(line, sizeof line,
                      "%-22s file %6.1f  held by an open %6.1f (%4.0f bytes a scan of %5.0f, %4.1f%% of the file)  "
                      "peak of dump %6.1f, of ksdata tree %6.1f\n",
                      what.c_str(), fileMb, held, held * mb / double(scans), fileMb * mb / double(scans),
                      100.0 * held / fileMb, dump, tree);
        out += line;
    }
    return out;
}

void add(const char* name, void (*fn)(benchmark::State&), std::vector<int64_t> args, int iterations)
{
    auto* b = benchmark::RegisterBenchmark(name, fn);
    for (int64_t a : args)
        b->Arg(a);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)->Repetitions(ksbench::kRepetitions);
}

}  // namespace

int main(int argc, char** argv)
{
    if (scratchFolder().empty())
        return 1;
    // Written before anything is measured, and their memory measured while
    // this process is still small (a child's peak counts its parent's).
    const std::string memory = memoryLines({
        {"4,000 scans", runFile(4000), 4000},
        {"40,000 scans", runFile(40000), 40000},
        {"400,000 scans", runFile(400000), 400000},
        {"1,000,000 scans", runFile(1000000), 1000000},
        {"40,000 dense scans", runFile(40000, true), 40000},
        {"40,000 dense, older", runFile(40000, true, true), 40000},
    });
    add("BM_Open", BM_Open, {4000, 40000}, 10);
    add("BM_Open", BM_Open, {400000, 1000000}, 1);
    add("BM_OpenDense", BM_OpenDense, {4000}, 10);
    add("BM_OpenDense", BM_OpenDense, {40000}, 1);
    add("BM_OpenOlder", BM_OpenOlder, {4000, 40000}, 10);
    add("BM_OpenOlderDense", BM_OpenOlderDense, {4000}, 10);
    add("BM_OpenOlderDense", BM_OpenOlderDense, {40000}, 1);
    add("BM_ReadFile", BM_ReadFile, {4000, 40000}, 10);
    add("BM_ReadFile", BM_ReadFile, {400000, 1000000}, 1);
    add("BM_ReadFileDense", BM_ReadFileDense, {4000}, 10);
    add("BM_ReadFileDense", BM_ReadFileDense, {40000}, 1);
    ksbench::timedOnce(benchmark::RegisterBenchmark("BM_Dump", BM_Dump)->Arg(4000)->Arg(40000)->Arg(400000));
    ksbench::timedOnce(benchmark::RegisterBenchmark("BM_Tree", BM_Tree)->Arg(4000)->Arg(40000)->Arg(400000));
    ksbench::timedOnce(benchmark::RegisterBenchmark("BM_TreeDense", BM_TreeDense)->Arg(4000)->Arg(40000));
    ksbench::timedOnce(benchmark::RegisterBenchmark("BM_CatDense", BM_CatDense)->Arg(4000)->Arg(40000));
    ksbench::registerControl("BM_Open_again", BM_Open)
        ->Arg(40000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10)
        ->Repetitions(ksbench::kRepetitions);
    const char* open = "CRawfile of the file (from its index) and one scan of its middle read";
    const char* older = "the same of the file in the format before files carried their index (read whole)";
    const char* read = "the file read whole through a 1 MiB buffer";
    const int rc = ksbench::runWithSummary(
        argc, argv,
        {
            {"open: 40,000 / 4,000 scans", "BM_Open/40000", "BM_Open/4000", open, "the same, 4,000 scans", 3},
            {"open: 400,000 / 4,000 scans", "BM_Open/400000", "BM_Open/4000", "the same, 400,000 scans",
             "the same, 4,000 scans"},
            {"open: 1,000,000 scans (0.9 GB)", "BM_Open/1000000", nullptr, "the same, 1,000,000 scans", nullptr, 0,
             5000},
            {"open: 40,000 dense scans (255 MB)", "BM_OpenDense/40000", nullptr,
             "the same, 40,000 scans of 195 points"},
            {"open / read(): 4,000 scans", "BM_Open/4000", "BM_ReadFile/4000", open, read},
            {"open / read(): 40,000 scans", "BM_Open/40000", "BM_ReadFile/40000", open, read},
            {"open / read(): 400,000 scans", "BM_Open/400000", "BM_ReadFile/400000", open, read},
            {"open / read(): 1,000,000 scans", "BM_Open/1000000", "BM_ReadFile/1000000", open, read},
            {"open / read(): 40,000 dense scans", "BM_OpenDense/40000", "BM_ReadFileDense/40000", open, read},
            {"open: 40,000 dense / 4,000 dense scans", "BM_OpenDense/40000", "BM_OpenDense/4000", open,
             "the same, 4,000 scans of 195 points", 3},
            {"open / read(): 4,000 dense scans", "BM_OpenDense/4000", "BM_ReadFileDense/4000", open, read},
            {"older file, open: 40,000 / 4,000 scans", "BM_OpenOlder/40000", "BM_OpenOlder/4000", older,
             "the same, 4,000 scans"},
            {"older file, open / read(): 4,000 scans", "BM_OpenOlder/4000", "BM_ReadFile/4000", older, read},
            {"older file, open / read(): 40,000 scans", "BM_OpenOlder/40000", "BM_ReadFile/40000", older, read},
            {"older file, open: 40,000 dense / 4,000 dense scans", "BM_OpenOlderDense/40000",
             "BM_OpenOlderDense/4000", older, "the same, 4,000 scans of 195 points"},
            {"older file, open / read(): 4,000 dense scans", "BM_OpenOlderDense/4000", "BM_ReadFileDense/4000", older,
             read},
            {"older file, open / read(): 40,000 dense scans", "BM_OpenOlderDense/40000", "BM_ReadFileDense/40000",
             older, read},
            {"open, older file / this version: 40,000 dense scans", "BM_OpenOlderDense/40000", "BM_OpenDense/40000",
             older, open},
            {"dump: 40,000 / 4,000 scans", "BM_Dump/40000", "BM_Dump/4000",
             "tavrion-rawfile dump of the file, a whole program", "the same, 4,000 scans", 3},
            {"dump: 400,000 / 4,000 scans", "BM_Dump/400000", "BM_Dump/4000", "the same, 400,000 scans",
             "the same, 4,000 scans"},
            {"ksdata tree: 40,000 / 4,000 scans", "BM_Tree/40000", "BM_Tree/4000",
             "ksdata tree of the file (dataset access, the Tavrion provider, the raw-file library), a whole "
             "program",
             "the same, 4,000 scans", 3},
            {"ksdata tree: 40,000 dense / 4,000 dense scans", "BM_TreeDense/40000", "BM_TreeDense/4000",
             "the same, 40,000 scans of 195 points (255 MB)", "the same, 4,000 scans of 195 points (26 MB)", 3},
            {"ksdata tree: 40,000 dense / 4,000 scans", "BM_TreeDense/40000", "BM_Tree/4000",
             "the same, 40,000 scans of 195 points", "the same, 4,000 scans of 22 points (3.6 MB)"},
            {"ksdata tree / cat: 40,000 dense scans", "BM_TreeDense/40000", "BM_CatDense/40000",
             "the same", "cat of the file: its every byte read once, a whole program"},
            {"cat: 40,000 dense / 4,000 dense scans", "BM_CatDense/40000", "BM_CatDense/4000",
             "cat of the file", "the same, 4,000 scans"},
            {"ksdata tree: 400,000 / 4,000 scans", "BM_Tree/400000", "BM_Tree/4000", "the same, 400,000 scans",
             "the same, 4,000 scans"},
            {"control: open 40,000 / again", "BM_Open/40000", "BM_Open_again/40000"},
        });
    ksbench::printToSummary(memory);
    return rc;
}
