// Runs a program, or a stretch of this test, with one libc call made to
// fail: the Nth call on a matching path (ksfailcall.c, the preload library
// kstestfailcall, says which calls and how).
#pragma once

#include "kstest.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" int ks_failcall_configure(void);
extern "C" uint64_t ks_failcall_injected(void);
extern "C" uint64_t ks_failcall_seen(void);

namespace ks::test {

struct FailCall {
    std::string call;      // "open", "read", "write", "fstat", ... (ksfailcall.c)
    unsigned nth = 1;      // the Nth matching call fails
    int err = EIO;
    bool later = false;    // every matching call after the Nth fails too
    std::string pathPart;  // only calls on a path holding this text count
    bool shortCount = false;  // read/pread: answer half the bytes asked instead of failing
};

// "write #3 ENOSPC" (or "read #3 short") for a test's message.
std::string describe(const FailCall& fail);

// The environment entries that load the injector into a program and arm
// it (AddressSanitizer told to accept a library ahead of its own).
std::vector<std::string> failCallEnv(const FailCall& fail, const std::string& logFile);

struct FailedRun : RunResult {
    unsigned injected = 0;  // the failures the injector made
    std::string log;        // one line per failure: "CALL N PATH"
};

// run() with `fail` injected into the program (not into programs it
// starts: the injector counts per process, and they inherit it).
FailedRun runFailing(const FailCall& fail, const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnv = {}, const std::string& stdinText = std::string());

// The sweep of one call: `attempt` runs the operation with fail.nth = 1,
// 1 + step, ... and answers how many failures the injector made; the
// sweep ends with the first run that made none (the operation went through
// whole), which `attempt` sees too. Answers the number of runs that failed
// a call; fails the test when `limit` runs still failed one.
unsigned sweepFailing(FailCall fail, const std::function<unsigned(const FailCall&)>& attempt, unsigned limit = 64,
                      unsigned step = 1);

// True when a program's standard error holds a sanitizer's report.
bool sanitizerReported(const std::string& err);

// Arms and disarms the injector in this process (ksfailcall.c).
void armFailCall(const FailCall& fail);
void disarmFailCall();

// In a test linked with kstestfailcall: `fail` holds in this process
// while the scope lives (keep pathPart to the files under test, or the
// test's own calls count too).
class FailCallScope {
public:
    explicit FailCallScope(const FailCall& fail)
    {
        armFailCall(fail);
        ks_failcall_configure();
    }
    ~FailCallScope()
    {
        disarmFailCall();
        ks_failcall_configure();
    }
    FailCallScope(const FailCallScope&) = delete;
    FailCallScope& operator=(const FailCallScope&) = delete;
    uint64_t injected() const { return ks_failcall_injected(); }
    // The matching calls made so far, failed or not.
    uint64_t seen() const { return ks_failcall_seen(); }
};

}  // namespace ks::test
