// The core-library stand-in as a lab's libraries and runs grow 10 and 100
// times, each size against the smallest (the ratio a linear path keeps near
// 10 and 100):
//   - SD libraries of 1,000 / 10,000 / 100,000 records (generated chains,
//     rings and salts, every record read as a molecule with its formula and
//     monoisotopic mass: what `tindrel match` reads before matching);
//   - elemental composition with wide element ranges (C0-300, H0-600,
//     N0-50, O0-50, S0-10, P0-5, 1 ppm) at m/z 1,000 / 2,500 / 5,000,
//     against the default constraints at m/z 300;
//   - chromatogram peak detection of runs of 2,500 / 25,000 / 250,000
//     scans (a drifting baseline, normally distributed noise and a peak
//     every 2,500 scans), and of a ramp under a four-scan ripple, whose
//     apex search was quadratic.
#include "benchsummary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tindrel.h"

namespace {

const TKSElementTable& elementTable()
{
    static const TKSElementTable table = [] {
        TKSElementTable t;
        if (!t.initialize(L"" KS_BIN_DIR "/KSElements.ini"))
            std::abort();
        return t;
    }();
    return table;
}

// --- SD libraries ---------------------------------------------------------------

// Record k of a library: a chain of 4 to 23 carbons, every fifth closed to
// a ring, with heteroatoms (O, N, S, Cl) and every seventh a sodium salt
// (charged atoms as "M  CHG"), as a drawing program writes it.
std::string record(int k)
{
    const int carbons = 4 + k % 20;
    std::vector<std::string> symbols(static_cast<size_t>(carbons), "C");
    const char* hetero[] = {"O", "N", "S", "Cl", "O"};
    for (int h = 0; h < 1 + k % 4; ++h)
        symbols.push_back(hetero[(k + h) % 5]);
    const bool salt = k % 7 == 0;
    if (salt) {
        symbols.push_back("O");
        symbols.push_back("Na");
    }
    const bool ring = k % 5 == 0 && carbons >= 5;
    std::vector<std::pair<int, int>> bonds;
    for (int i = 1; i < carbons; ++i)
        bonds.emplace_back(i, i + 1);
    if (ring)
        bonds.emplace_back(1, 5);
    const int firstHetero = carbons + 1;
    const int heteros = 1 + k % 4;
    for (int h = 0; h < heteros; ++h)
        bonds.emplace_back(1 + (h * 3) % carbons, firstHetero + h);
    if (salt)
        bonds.emplace_back(carbons, firstHetero + heteros);
    char line[128];
    std::string s = "molecule " + std::to_string(k + 1) + "\n     bench          2D\n\n";
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", symbols.size(), bonds.size());
    s += line;
    for (size_t i = 0; i < symbols.size(); ++i) {
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                      double(i) * 1.3, double(i % 2) * 0.75, 0.0, symbols[i].c_str());
        s += line;
    }
    for (const auto& b : bonds) {
        std::snprintf(line, sizeof line, "%3d%3d  1  0\n", b.first, b.second);
        s += line;
    }
    if (salt) {
        std::snprintf(line, sizeof line, "M  CHG  2%4zu  -1%4zu   1\n", symbols.size() - 1, symbols.size());
        s += line;
    }
    return s + "M  END\n> <ID>\nBENCH-" + std::to_string(k + 1) + "\n\n$$$$\n";
}

const std::string& library(int records)
{
    static std::vector<std::pair<int, std::string>> made;
    for (const auto& m : made)
        if (m.first == records)
            return m.second;
    std::string text;
    for (int k = 0; k < records; ++k)
        text += record(k);
    made.emplace_back(records, std::move(text));
    return made.back().second;
}

void BM_ReadLibrary(benchmark::State& state)
{
    const std::string& text = library(static_cast<int>(state.range(0)));
    double mass = 0;
    for (auto _ : state) {
        mass = 0;
        for (const std::string& r : TKSMolecule::splitRecords(text)) {
            TKSMolecule m;
            if (!m.readMolfile(r, elementTable()))
                std::abort();
            benchmark::DoNotOptimize(m.getFormula());
            mass += m.getMonoisotopicMass();
        }
    }
    state.counters["MiB"] = double(text.size()) / (1 << 20);
    benchmark::DoNotOptimize(mass);
}
BENCHMARK(BM_ReadLibrary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- elemental composition --------------------------------------------------------

void compose(benchmark::State& state, bool wide)
{
    const double mz = double(state.range(0)) + 0.3;
    TKSCompositionConstraints c;
    if (wide) {
        c.setElementConstraints({{L"C", 0, 300}, {L"H", 0, 600}, {L"N", 0, 50}, {L"O", 0, 50}, {L"S", 0, 10},
                                 {L"P", 0, 5}});
        c.setDBEMinimum(-10);
        c.setDBEMaximum(300);
        c.setTolerance(1);
    }
    TKSCompositionCalculator calculator;
    calculator.setConstraints(c);
    calculator.setElementTable(&elementTable());
    size_t found = 0;
    for (auto _ : state) {
        if (!calculator.compute(mz))
            std::abort();
        found = calculator.getResults().size();
    }
    state.counters["formulas"] = double(found);
}
void BM_ComposeDefault(benchmark::State& state) { compose(state, false); }
void BM_ComposeWide(benchmark::State& state) { compose(state, true); }
BENCHMARK(BM_ComposeDefault)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComposeWide)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- chromatogram peaks -------------------------------------------------------------

TKSChromatogram run(size_t scans)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 20);
    std::vector<double> t(scans), y(scans);
    for (size_t i = 0; i < scans; ++i) {
        const double f = double(i) / double(scans);
        t[i] = double(i) * 0.2 / 60;
        y[i] = 1000 + 9000 * f + 400 * std::sin(7 * f) + noise(random);
        // A peak every 2,500 scans, 5 to 14 scans wide, 50 to 500 times
        // the noise.
        const size_t k = i / 2500, apex = k * 2500 + 1250;
        const double width = 5 + double(k % 10), z = (double(i) - double(apex)) / width;
        y[i] += 20 * (50 + double((k * 37) % 450)) * std::exp(-0.5 * z * z);
    }
    TKSChromatogram c;
    c.setPoints(t, y);
    return c;
}

TKSChromatogram rippledRamp(size_t scans)
{
    std::vector<double> t(scans), y(scans);
    for (size_t i = 0; i < scans; ++i) {
        t[i] = 0.001 * double(i);
        y[i] = 0.1 * double(i) + (i % 4 < 2 ? 0.5 : -0.5);
    }
    y[scans / 2] += 1e5;
    TKSChromatogram c;
    c.setPoints(t, y);
    return c;
}

void detect(benchmark::State& state, const TKSChromatogram& c)
{
    int peaks = 0;
    for (auto _ : state) {
        TKSChromatogramPeakDetect d;
        peaks = d.detect(c);
    }
    state.counters["peaks"] = peaks;
}
void BM_RunPeaks(benchmark::State& state) { detect(state, run(size_t(state.range(0)))); }
void BM_RippledRampPeaks(benchmark::State& state) { detect(state, rippledRamp(size_t(state.range(0)))); }
BENCHMARK(BM_RunPeaks)->Arg(2500)->Arg(25000)->Arg(250000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RippledRampPeaks)->Arg(2500)->Arg(25000)->Arg(250000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return ksbench::runWithSummary(
        argc, argv,
        {{"SD library of 10,000 records / 1,000", "BM_ReadLibrary/10000", "BM_ReadLibrary/1000",
          "splitRecords, readMolfile, formula and mass of each", nullptr, 12},
         {"SD library of 100,000 records / 1,000", "BM_ReadLibrary/100000", "BM_ReadLibrary/1000", nullptr, nullptr,
          120},
         {"composition, wide ranges, m/z 1,000 / defaults at m/z 300", "BM_ComposeWide/1000", "BM_ComposeDefault/300",
          "C0-300,H0-600,N0-50,O0-50,S0-10,P0-5, 1 ppm", "C0-100,H0-200,N0-10,O0-10,S0-5, 5 ppm"},
         {"composition, wide ranges, m/z 2,500 / defaults at m/z 300", "BM_ComposeWide/2500", "BM_ComposeDefault/300"},
         {"composition, wide ranges, m/z 5,000 / defaults at m/z 300", "BM_ComposeWide/5000", "BM_ComposeDefault/300"},
         {"peaks of a 25,000-scan run / 2,500", "BM_RunPeaks/25000", "BM_RunPeaks/2500",
          "drifting baseline, noise, a peak every 2,500 scans"},
         {"peaks of a 250,000-scan run / 25,000", "BM_RunPeaks/250000", "BM_RunPeaks/25000", nullptr, nullptr, 15},
         {"peaks of a 250,000-scan rippled ramp / 25,000", "BM_RippledRampPeaks/250000", "BM_RippledRampPeaks/25000",
          "a ramp under a four-scan ripple and one spike", nullptr, 15}});
}
