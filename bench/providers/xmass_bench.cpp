// XMASS folders of many experiments, as imaging runs write them:
// synthetic datasets of 2,000 and 20,000 one-scan experiments (256
// points, each with one processing), as whole programs: `ksdata tree` of
// the folder and `ksdata spectrum` of the last function's spectrum. Beside
// them the floor of any open that reads the parameters: every file of
// the dataset read (`find FOLDER -type f -print0 | xargs -0 cat`). The
// larger dataset against the smaller reads 10 when the cost grows in
// proportion to the experiments.
// The provider server and the XMASS provider are registered into a
// registry folder of the benchmark's own.
#include "benchscratch.h"
#include "benchsummary.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {2000, 20000};
constexpr int kPoints = 256;

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// "##$NAME= value" lines with CR LF, as the instruments write them.
std::string parameters(const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string text = "##TITLE= XMASS Parameter file\r\n##JCAMPDX= 5.0\r\n";
    for (const auto& [name, value] : values)
        text += "##" + name + "= " + value + " \r\n";
    return text + "##END=\r\n";
}

// Little-endian 32-bit integers: a peak over a low floor.
std::string points(int seed)
{
    std::string bytes;
    for (int i = 0; i < kPoints; ++i) {
        const int d = i - (seed % kPoints);
        const uint32_t v = uint32_t(40 + (d * d < 16 ? 10000 - 600 * d * d : 0));
        for (int k = 0; k < 4; ++k)
            bytes.push_back(char((v >> (8 * k)) & 0xFF));
    }
    return bytes;
}

// The dataset of `experiments` experiments, written once; empty when it
// cannot be.
std::string dataset(int experiments)
{
    const std::string& scratch = ksbench::scratchFolder("ks_xmass_bench", false);
    if (scratch.empty())
        return std::string();
    const std::filesystem::path root = scratch + "/xmass_" + std::to_string(experiments);
    if (std::filesystem::exists(root))
        return root.string();
    const std::string procs = parameters({{"$SI", std::to_string(kPoints)}, {"$BYTORDP", "0"}});
    for (int e = 1; e <= experiments; ++e) {
        const std::filesystem::path folder = root / std::to_string(e);
        writeFile(folder / "acqu", parameters({}));
        writeFile(folder / "acqus", parameters({{"$TD", std::to_string(kPoints)},
                                                {"$BYTORDA", "0"},
                                                {"$Calmet", "2"},
                                                {"$ML2", "300"},
                                                {"$ML3", "100"},
                                                {"$CMT1", "<run " + std::to_string(e) + ">"},
                                                {"$AQ_DATE", "<2026-12-01 10:00:00>"}}));
        writeFile(folder / "SPTYPE", "icr\n");
        writeFile(folder / "fid", points(e));
        writeFile(folder / "pdata/1/proc", parameters({}));
        writeFile(folder / "pdata/1/procs", procs);
        writeFile(folder / "pdata/1/1r", points(e + 7));
    }
    return root.string();
}

bool registered()
{
    static const bool ok = !ksbench::scratchFolder("ks_xmass_bench", false).empty() &&
                           ksbench::registerComponent("KSProviderServer") &&
                           ksbench::registerComponent("KSBrukerProvider");
    return ok;
}

const std::string kKsdata = std::string(KS_BIN_DIR) + "/ksdata";

// The last function counts from 1 up to the experiments (listed by name
// without regard to case: "999" of 4,000).
std::string lastFunction(int experiments)
{
    return std::to_string(experiments);
}

void BM_Tree(benchmark::State& state)
{
    const int experiments = int(state.range(0));
    const std::string path = dataset(experiments);
    if (path.empty() || !registered()) {
        state.SkipWithError("the dataset or the registry could not be made");
        return;
    }
    ksbench::timeProgram(state, {kKsdata, "tree", path});
}

void BM_LastSpectrum(benchmark::State& state)
{
    const int experiments = int(state.range(0));
    const std::string path = dataset(experiments);
    if (path.empty() || !registered()) {
        state.SkipWithError("the dataset or the registry could not be made");
        return;
    }
    ksbench::timeProgram(state, {kKsdata, "spectrum", path, lastFunction(experiments), "1"});
}

void BM_ReadAll(benchmark::State& state)
{
    const std::string path = dataset(int(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("the dataset could not be made");
        return;
    }
    ksbench::timeProgram(state, {"sh", "-c", "find \"$1\" -type f -print0 | xargs -0 cat", "sh", path});
}

}  // namespace

int main(int argc, char** argv)
{
    for (int n : kSizes) {
        // Written before any run: no run times the writing.
        if (dataset(n).empty())
            std::fprintf(stderr, "xmass_bench: the dataset of %d experiments could not be written\n", n);
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_Tree", BM_Tree)->Arg(n));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_LastSpectrum", BM_LastSpectrum)->Arg(n));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_ReadAll", BM_ReadAll)->Arg(n));
    }
    ksbench::timedOnce(benchmark::RegisterBenchmark("BM_Tree_again", BM_Tree)->Arg(2000));
    const std::vector<ksbench::Pair> pairs = {
        {"ksdata tree, 2,000 experiments / read all", "BM_Tree/2000", "BM_ReadAll/2000",
         "ksdata tree FOLDER: dataset access asks the registered providers, the XMASS provider lists the "
         "experiments and reads their parameters, the tree is printed",
         "find FOLDER -type f -print0 | xargs -0 cat > /dev/null: every file of the dataset read"},
        {"ksdata tree, 20,000 experiments / read all", "BM_Tree/20000", "BM_ReadAll/20000"},
        {"ksdata tree: 20,000 experiments / 2,000", "BM_Tree/20000", "BM_Tree/2000", nullptr,
         "the same program on a tenth of the experiments"},
        {"last function's spectrum, 2,000 experiments / read all", "BM_LastSpectrum/2000", "BM_ReadAll/2000",
         "ksdata spectrum FOLDER F 1, F the last function: the dataset opened as for tree, one spectrum "
         "read and printed",
         "find FOLDER -type f -print0 | xargs -0 cat > /dev/null: every file of the dataset read"},
        {"last function's spectrum, 20,000 experiments / read all", "BM_LastSpectrum/20000", "BM_ReadAll/20000"},
        {"read all: 20,000 experiments / 2,000", "BM_ReadAll/20000", "BM_ReadAll/2000", nullptr,
         "the same on a tenth of the experiments"},
        {"control: ksdata tree, 2,000 experiments / again", "BM_Tree/2000", "BM_Tree_again/2000"},
    };
    return ksbench::runWithSummary(argc, argv, pairs);
}
