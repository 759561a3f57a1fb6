/*
 * Bisects for the least address-space limit under which the loader can start the program. It then
 * raises the limit step by step, showing each run whose result differs from an unlimited run,
 * until eight runs in a row match.
 */
#include "ksaddresslimit.h"

#include <gtest/gtest.h>

namespace ks::test {

unsigned sweepAddressSpace(const std::vector<std::string>& argv,
                           const std::function<void(unsigned kib, const RunResult&)>& each, unsigned stepKiB,
                           unsigned maxRuns, const std::vector<std::string>& extraEnv)
{
    const auto under = [&](unsigned kib) {
        // "sh" fills $0 and the limit is $1; shift drops it so that exec runs argv alone.
        std::vector<std::string> limited{"/bin/sh", "-c", "ulimit -v \"$1\" && shift && exec \"$@\"", "sh",
                                         std::to_string(kib)};
        limited.insert(limited.end(), argv.begin(), argv.end());
        return run(limited, extraEnv);
    };
    const RunResult clean = run(argv, extraEnv);
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    // 127: the loader could not map the program or a library.
    unsigned low = 1000, high = 16000000;
    // An exit of 127 raises low and any other exit lowers high, ending within 16 KiB.
    while (high - low > 16) {
        const unsigned mid = low + (high - low) / 2;
        (under(mid).exitCode == 127 ? low : high) = mid;
    }
    unsigned runs = 0;
    for (unsigned kib = high, cleanRuns = 0; cleanRuns < 8 && runs < maxRuns; kib += stepKiB, ++runs) {
        const RunResult r = under(kib);
        // A run matches only with the same exit code and standard output.
        if (r.exitCode == clean.exitCode && r.out == clean.out) {
            ++cleanRuns;
            continue;
        }
        cleanRuns = 0;
        each(kib, r);
    }
    EXPECT_LT(runs, maxRuns) << "no limit gave the unlimited run's output";
    return high;
}

}  // namespace ks::test
