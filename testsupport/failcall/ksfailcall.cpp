/*
 * Builds the environment that arms the preloaded call-failing library, either for a child program
 * or for this process. runFailing passes it to run() with a fresh log file, then counts the log's
 * lines as injected failures and deletes the file. armFailCall and disarmFailCall set and clear
 * the same variables here, so the library must be reconfigured after each. sweepFailing moves the
 * failing call forward until an attempt makes no failure.
 */
#include "ksfailcall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace ks::test {

namespace {

// These must be the names armEntries writes, or disarmFailCall leaves some of them set.
const char* const kVariables[] = {"KS_FAILCALL",      "KS_FAILCALL_AT",   "KS_FAILCALL_ERRNO", "KS_FAILCALL_LATER",
                                  "KS_FAILCALL_PATH", "KS_FAILCALL_LOG",  "KS_FAILCALL_SHORT"};

std::vector<std::string> armEntries(const FailCall& fail, const std::string& logFile)
{
    return {"KS_FAILCALL=" + fail.call,
            "KS_FAILCALL_AT=" + std::to_string(fail.nth),
            "KS_FAILCALL_ERRNO=" + std::to_string(fail.err),
            std::string("KS_FAILCALL_LATER=") + (fail.later ? "1" : "0"),
            "KS_FAILCALL_PATH=" + fail.pathPart,
            "KS_FAILCALL_LOG=" + logFile,
            std::string("KS_FAILCALL_SHORT=") + (fail.shortCount ? "1" : "0")};
}

}  // namespace

std::string describe(const FailCall& fail)
{
    // strerrorname_np gives null for an unknown error number, and then the number itself is
    // printed.
    const char* name = strerrorname_np(fail.err);
    return fail.call + " #" + std::to_string(fail.nth) + (fail.later ? " and later" : "") + " " +
           (fail.shortCount ? std::string("short") : name ? name : std::to_string(fail.err));
}

std::vector<std::string> failCallEnv(const FailCall& fail, const std::string& logFile)
{
    std::vector<std::string> env = armEntries(fail, logFile);
    env.push_back(std::string("LD_PRELOAD=") + KS_LIB_DIR + "/libkstestfailcall.so");
    const char* asan = std::getenv("ASAN_OPTIONS");
    // An existing ASAN_OPTIONS is kept and the flag appended after a colon, so "detect_leaks=0"
    // becomes "detect_leaks=0:verify_asan_link_order=0".
    env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : std::string()) +
                  "verify_asan_link_order=0");
    return env;
}

FailedRun runFailing(const FailCall& fail, const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnv, const std::string& stdinText)
{
    // The counter gives each run in this process its own log name: failcall-1.log, failcall-2.log,
    // and so on.
    static unsigned runs = 0;
    const std::string log = tempDir() + "/failcall-" + std::to_string(++runs) + ".log";
    std::vector<std::string> env = failCallEnv(fail, log);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    FailedRun r;
    // Only the RunResult part is assigned; injected and log are filled from the log below.
    static_cast<RunResult&>(r) = run(argv, env, stdinText);
    r.log = readFile(log);
    // The library writes one line per failure, so newlines count failures.
    for (char c : r.log)
        r.injected += c == '\n';
    std::remove(log.c_str());
    return r;
}

unsigned sweepFailing(FailCall fail, const std::function<unsigned(const FailCall&)>& attempt, unsigned limit,
                      unsigned step)
{
    unsigned runs = 0;
    // With step 2, nth goes 1, 3, 5, and so on. A clean third attempt returns 2, the number of
    // runs that failed a call.
    for (fail.nth = 1; runs < limit; fail.nth += step, ++runs)
        if (attempt(fail) == 0)
            return runs;
    ADD_FAILURE() << describe(fail) << ": still failing a call after " << limit << " runs";
    return limit;
}

bool sanitizerReported(const std::string& err)
{
    return err.find("AddressSanitizer") != std::string::npos || err.find("LeakSanitizer") != std::string::npos ||
           err.find("runtime error:") != std::string::npos;
}

void armFailCall(const FailCall& fail)
{
    for (const std::string& entry : armEntries(fail, std::string())) {
        // The split is at the first '=', so a path holding '=' stays whole; the log variable is
        // set empty here.
        const size_t eq = entry.find('=');
        ::setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
}

void disarmFailCall()
{
    for (const char* name : kVariables)
        ::unsetenv(name);
}

}  // namespace ks::test
