// A child process started without its standard descriptors, as cron jobs
// and services run (`>&- 2>&-`): for the tests that a stored file never
// lies on descriptors 0-2, where the program's prints would go into it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ks::test {

// Which standard descriptors the child starts without.
struct ClosedStandard {
    const char* what;
    std::vector<int> fds;
};

// Standard output and error closed; all three closed.
const std::vector<ClosedStandard>& closedStandardCases();

// Runs `body` in a forked child with `closed.fds` shut. `body` answers what
// went wrong (empty: nothing); the child then prints to standard output and
// error (which must land nowhere) and reports through a pipe above them.
// Answers that text, and why the child failed when it did not exit 0.
std::string inChildWithout(const ClosedStandard& closed, const std::function<std::string()>& body);

// The descriptors of `fds` that are open ("descriptor 1 is open; "),
// empty when none is: a file moved above them leaves them closed.
std::string openAmong(const std::vector<int>& fds);

}  // namespace ks::test
