// Fit ranges of a dense line list: the one-sweep merge of
// cPeak1DList::setFitRanges beside the pass-by-pass merge over consecutive
// pairs that it replaces (written here over plain arrays), on a chain of
// lines 16 points apart whose ranges (7 widths of 3 points on each side)
// all overlap their neighbours', so that the whole list becomes one range.
// The passes spread a union one line per pass: quadratic in the lines.
#include "peak.h"

#include "benchsummary.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double kSpacing = 16, kWidth = 3;

void BM_Sweep(benchmark::State& state)
{
    const auto lines = uint32_t(state.range(0));
    const uint32_t n = uint32_t(kSpacing * (lines + 2));
    yarbex::cPeak1DList list(0, 0);
    for (uint32_t k = 0; k < lines; ++k)
        list.appendPeak(new yarbex::cPeak1D(0, kSpacing * (k + 1) + 0.3, kWidth, 10, 0, 0, 0, 0, 0));
    for (auto _ : state) {
        if (list.setFitRanges(n))
            state.SkipWithError("setFitRanges failed");
        benchmark::ClobberMemory();
    }
    if (list.firstPeak()->fitHigh < kSpacing * lines)
        state.SkipWithError("the chain did not merge into one range");
}

void BM_Passes(benchmark::State& state)
{
    const auto lines = uint32_t(state.range(0));
    const double n = kSpacing * (lines + 2);
    std::vector<double> low(lines), high(lines);
    for (auto _ : state) {
        for (uint32_t k = 0; k < lines; ++k) {
            const double position = kSpacing * (k + 1) + 0.3, h = std::max(7 * kWidth, 3.0);
            high[k] = std::min(position + h, n - 2);
            low[k] = std::max(position - h, 1.0);
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (uint32_t k = 0; k + 1 < lines; ++k) {
                if ((low[k] == low[k + 1] && high[k] == high[k + 1]) || !(low[k + 1] < high[k]))
                    continue;
                low[k] = low[k + 1] = std::min(low[k], low[k + 1]);
                high[k] = high[k + 1] = std::max(high[k], high[k + 1]);
                changed = true;
            }
        }
        benchmark::DoNotOptimize(high.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Sweep)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Passes)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    static const ksbench::Pair pairs[] = {
        {"fit ranges, 1024 lines / passes", "BM_Sweep/1024", "BM_Passes/1024",
         "cPeak1DList::setFitRanges: one sweep over a chain of 1024 lines",
         "passes over consecutive pairs until none changes, over plain arrays"},
        {"fit ranges, 4096 lines / passes", "BM_Sweep/4096", "BM_Passes/4096", "the same, 4096 lines",
         "the same, 4096 lines"},
        {"fit ranges, 16384 lines / passes", "BM_Sweep/16384", "BM_Passes/16384", "the same, 16384 lines",
         "the same, 16384 lines"},
    };
    return ksbench::runWithSummary(argc, argv, std::vector<ksbench::Pair>(std::begin(pairs), std::end(pairs)),
                                   ksbench::Clock::Cpu);
}
