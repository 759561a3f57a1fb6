// Peak picking (instance command 161: noise, line width, detection, lines,
// model and residual) on a quarter of a spectrum beside the same quarter
// four times over: four times the points and four times the lines, so a
// picking whose work is local takes four times as long. Without
// refinement and with one refinement pass.
//
// The quarter is a processed 1H spectrum made here: an FID of Gaussian
// noise, apodised by an exponential (4 points of broadening), zero-filled
// to twice its length and transformed by the library, so its noise is
// correlated from point to point as a real spectrum's is; 150 Lorentzian
// lines of 2 to 10 points, 5 to 100,000 times the noise, are added. With
// the real public coffee spectrum present (KS_REALDATA_DIR), its points
// 32768 to 65535 (the crowded 4.7 to 9.8 ppm) make a second quarter.
// CPU time of one command on a fresh instance, five interleaved runs.
//
// glibc maps blocks above its thresholds afresh and gives freed memory
// back to the system, so each command on 131072 points would fault in
// its 16 MB of arrays again (kernel time, several times the computation
// on this virtual machine) while the quarter's blocks stay in the heap:
// the thresholds are raised so that both sizes reuse their memory, as a
// host that keeps working does. KS_PICK_BENCH_DEFAULT_ALLOCATOR=1 keeps
// glibc's settings.
#include "dpi.h"
#include "numeric.h"
#include "peak.h"

#include "benchsummary.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kQuarter = 32768;

std::vector<float> syntheticQuarter()
{
    const uint32_t n = kQuarter, td = n / 2;
    std::mt19937_64 rng(20240611);
    std::normal_distribution<double> gauss;
    std::vector<double> z(2 * size_t(n), 0.0);
    const double broadening = 4.0;
    for (uint32_t k = 0; k < td; ++k) {
        const double decay = std::exp(-M_PI * broadening * k / n);
        z[k] = gauss(rng) * decay;
        z[n + k] = gauss(rng) * decay;
    }
    yarbex::fft(n, z.data(), 0);
    double sumSq = 0;
    for (uint32_t i = 0; i < n; ++i)
        sumSq += z[i] * z[i];
    const double scale = 1.0 / std::sqrt(sumSq / n);
    std::vector<double> y(n);
    for (uint32_t i = 0; i < n; ++i)
        y[i] = z[i] * scale;
    std::uniform_real_distribution<double> unit;
    for (int line = 0; line < 150; ++line) {
        const double position = (0.05 + 0.9 * unit(rng)) * n;
        const double width = 2 + 8 * unit(rng);
        const double amplitude = 5 * std::pow(2e4, unit(rng));
        for (uint32_t i = 0; i < n; ++i) {
            const double t = 2 * (i - position) / width;
            y[i] += amplitude / (1 + t * t);
        }
    }
    return std::vector<float>(y.begin(), y.end());
}

std::vector<float> coffeeQuarter()
{
    const std::string path =
        std::string(KS_REALDATA_DIR) + "/nmr-bruker/cheminfo-coffee-UV1010-12/pdata/1/1r";
    std::vector<float> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    std::vector<unsigned char> bytes(4 * size_t(kQuarter));
    if (std::fseek(f, 4L * kQuarter, SEEK_SET) == 0 && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
        out.resize(kQuarter);
        for (uint32_t i = 0; i < kQuarter; ++i) {
            const unsigned char* b = &bytes[4 * size_t(i)];
            const int32_t v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
            out[i] = float(v * 0.125);  // NC_proc -3
        }
    }
    std::fclose(f);
    return out;
}

std::vector<float> tiled(const std::vector<float>& quarter, int tiles)
{
    std::vector<float> out;
    for (int k = 0; k < tiles; ++k)
        out.insert(out.end(), quarter.begin(), quarter.end());
    return out;
}

// One picking on a fresh instance; the number of lines, or -1.
long pick(std::vector<float>& data, uint32_t passes)
{
    DPI* dpi = nullptr;
    if (yarbex::createDPI(&dpi))
        return -1;
    dpi->sizes[0] = uint32_t(data.size());
    for (int k = 1; k < 5; ++k)
        dpi->sizes[k] = 0;
    dpi->parameters->slot[yarbex::InKind].words.first = yarbex::KindReal;
    dpi->parameters->slot[yarbex::InDomain].words.second = yarbex::DomainFrequency;
    dpi->parameters->slot[yarbex::InDoubles + 0].value = 1.0;
    dpi->parameters->slot[yarbex::InDoubles + 1].value = 0.02;
    dpi->parameters->slot[yarbex::InIntParams + 0].words.second = passes;
    dpi->realData = data.data();
    dpi->mode = passes ? uint32_t(ModeRefine) : 0u;
    long lines = -1;
    if (dpi->instanceCommand(161) == 0) {
        const auto* list = yarbex::wordPointer<yarbex::TPeak1DList>(dpi->results->slot[yarbex::WkPeakList].words.first);
        lines = list ? long(list->peakCount) : -1;
    }
    yarbex::destroyDPI(&dpi);
    return lines;
}

void run(benchmark::State& state, const std::vector<float>& quarter)
{
    if (quarter.empty()) {
        state.SkipWithError("no data (the real-data folder is missing)");
        return;
    }
    std::vector<float> data = tiled(quarter, int(state.range(0)));
    long lines = 0;
    for (auto _ : state) {
        lines = pick(data, uint32_t(state.range(1)));
        if (lines < 0) {
            state.SkipWithError("peak picking failed");
            return;
        }
    }
    state.counters["lines"] = double(lines);
}

void BM_PickSynthetic(benchmark::State& state)
{
    static const std::vector<float> quarter = syntheticQuarter();
    run(state, quarter);
}

void BM_PickCoffee(benchmark::State& state)
{
    static const std::vector<float> quarter = coffeeQuarter();
    run(state, quarter);
}

void configure(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"tiles", "passes"})->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

BENCHMARK(BM_PickSynthetic)->Apply(configure);
BENCHMARK(BM_PickCoffee)->Apply(configure);

int main(int argc, char** argv)
{
    const char* keep = std::getenv("KS_PICK_BENCH_DEFAULT_ALLOCATOR");
    const bool raised = !(keep && *keep == '1');
    if (raised) {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
    std::printf("allocator: %s\n", raised ? "mmap and trim thresholds 256 MB" : "glibc's defaults");
    // Four times the points and the lines: a ratio of 4 is proportional.
    static const ksbench::Pair pairs[] = {
        {"synthetic, 4 quarters / 1, no refinement", "BM_PickSynthetic/tiles:4/passes:0",
         "BM_PickSynthetic/tiles:1/passes:0",
         "command 161 on 131072 points (the quarter four times over, 600 lines)",
         "the same on the quarter: 32768 points, 150 lines", 4.6},
        {"synthetic, 4 quarters / 1, one refinement pass", "BM_PickSynthetic/tiles:4/passes:1",
         "BM_PickSynthetic/tiles:1/passes:1", "the same with mode 0x100 and one pass", "the same on the quarter",
         4.6},
        {"coffee 4.7-9.8 ppm, 4 quarters / 1, no refinement", "BM_PickCoffee/tiles:4/passes:0",
         "BM_PickCoffee/tiles:1/passes:0", "command 161 on the coffee quarter four times over (131072 points)",
         "the same on the quarter: points 32768 to 65535 of the coffee 1r", 4.6},
        {"coffee 4.7-9.8 ppm, 4 quarters / 1, one refinement pass", "BM_PickCoffee/tiles:4/passes:1",
         "BM_PickCoffee/tiles:1/passes:1", "the same with mode 0x100 and one pass", "the same on the quarter",
         4.6},
    };
    return ksbench::runWithSummary(argc, argv, std::vector<ksbench::Pair>(std::begin(pairs), std::end(pairs)),
                                   ksbench::Clock::Cpu);
}
