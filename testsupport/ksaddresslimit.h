// Runs a program under address-space limits (ulimit -v), as a machine
// short of memory would run it.
#pragma once

#include "kstest.h"

#include <functional>
#include <string>
#include <vector>

namespace ks::test {

// Runs `argv` under limits from the least it starts under (the dynamic
// loader maps it) upwards in steps of `stepKiB`, until it gives what an
// unlimited run gives eight times in a row or `maxRuns` are made; `each`
// sees every other run with its limit. Answers the least limit it started
// under. For a release or plain build: under AddressSanitizer a program
// cannot start under a limit at all.
unsigned sweepAddressSpace(const std::vector<std::string>& argv,
                           const std::function<void(unsigned kib, const RunResult&)>& each, unsigned stepKiB = 64,
                           unsigned maxRuns = 400, const std::vector<std::string>& extraEnv = {});

}  // namespace ks::test
