// Processed spectra whose noise is correlated from point to point, made
// by numpy (correlated_spectra.py, Debian's /usr/bin/python3), with the
// standard deviation numpy reads on their empty region and the lines scipy
// finds on them without noise.
#pragma once

#include "kstest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace yarbex::test {

struct CorrelatedSpectrum {
    std::string name;
    std::vector<float> points;
    uint32_t emptyFrom = 0, emptyTo = 0;  // no line in [emptyFrom, emptyTo)
    double emptyStd = 0;                  // numpy's std of that region
    std::vector<uint32_t> lines;          // scipy's lines above 7 std
};

// Empty (with the reason added as a failure) when Python cannot make them.
inline std::vector<CorrelatedSpectrum> correlatedSpectra()
{
    std::vector<CorrelatedSpectrum> out;
    const std::string folder = ks::test::tempDir();
    const ks::test::RunResult made =
        ks::test::run({"/usr/bin/python3", KS_SOURCE_DIR "/correlated_spectra.py", folder});
    if (made.exitCode != 0) {
        ADD_FAILURE() << "correlated_spectra.py: " << made.err;
        return out;
    }
    std::istringstream lines(made.out);
    lines.imbue(std::locale::classic());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        f.imbue(std::locale::classic());
        CorrelatedSpectrum s;
        uint32_t n = 0, count = 0;
        f >> s.name >> n >> s.emptyFrom >> s.emptyTo >> s.emptyStd >> count;
        s.lines.resize(count);
        for (uint32_t& p : s.lines)
            f >> p;
        const std::string bytes = ks::test::readFile(folder + "/" + s.name + ".f32");
        if (!f || bytes.size() != 4 * size_t(n)) {
            ADD_FAILURE() << "unreadable case: " << line;
            continue;
        }
        s.points.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * size_t(i);
            const uint32_t word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            std::memcpy(&s.points[i], &word, sizeof word);
        }
        out.push_back(std::move(s));
    }
    EXPECT_FALSE(out.empty());
    return out;
}

}  // namespace yarbex::test
