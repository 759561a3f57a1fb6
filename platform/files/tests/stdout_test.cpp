// The end of a program's run: standard output that could not be written
// is said on standard error and fails the run, whichever way the program
// wrote it and whenever the write failed; a closed pipe ends it silently
// by SIGPIPE.
#include "ksstdout.h"
#include "kstest.h"
#include "stdouttest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

std::string bytes(size_t n)
{
    std::string text;
    while (text.size() < n)
        text += "123.456789\t98765.432100\n";
    text.resize(n);
    return text;
}

using stdouttest::Ended;
using stdouttest::stdoutOn;

// Runs setup, write and finishStandardOutput("prog", status, failed) in a
// child whose standard error goes to a file.
Ended inChild(const std::function<void()>& setup, const std::function<void()>& write, int status, int failed)
{
    // What this process holds in its buffers would be written by the child.
    std::cout.flush();
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        stdouttest::redirectInAndErr();
        setup();
        write();
        ::_exit(ks::finishStandardOutput("prog", status, failed));
    }
    return stdouttest::waitFor(pid);
}

TEST(FinishStandardOutput, SaysWhyOutputWasNotWrittenAndFails)
{
    const std::string file = ks::test::tempDir() + "/out.txt";
    const std::string big = bytes(17298);
    const auto none = [] {};
    const auto onFull = [] { stdoutOn("/dev/full"); };
    const auto printed = [] { std::printf("1 registered provider\n"); };
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void()> write;
        int status;  // the program's own
        int failed;  // the program's status for failed output
        int expectedStatus;
        std::string expectedErr;
    } cases[] = {
        {"stdio into a full device", onFull, printed, 0, 1, 1,
         "prog: standard output: No space left on device\n"},
        {"std::cout into a full device", onFull, [] { std::cout << "Dataset run.D\n"; }, 0, 1, 1,
         "prog: standard output: No space left on device\n"},
        {"std::cout off stdio into a full device", onFull,
         [] {
             std::ios_base::sync_with_stdio(false);
             std::cout << "Dataset run.D\n";
         },
         0, 1, 1, "prog: standard output: No space left on device\n"},
        {"more than a buffer into a file past its size limit",
         [&file] {
             stdouttest::limitFiles(1024);
             stdoutOn(file.c_str());
         },
         [&big] { std::fwrite(big.data(), 1, big.size(), stdout); }, 0, 1, 1,
         "prog: standard output: File too large\n"},
        {"the program's own flush failed", onFull,
         [] {
             std::printf("peak 195.0877\n");
             std::fflush(stdout);
         },
         0, 1, 1, "prog: standard output: No space left on device\n"},
        {"the last write failed, more than a buffer", onFull,
         [&big] { std::fwrite(big.data(), 1, big.size(), stdout); }, 0, 1, 1,
         "prog: standard output: No space left on device\n"},
        {"an earlier write failed, the last flush went out",
         onFull,
         [&big] {
             std::fwrite(big.data(), 1, big.size(), stdout);
             stdoutOn("/dev/null");
         },
         0, 1, 1, "prog: standard output: an earlier write failed\n"},
        {"the program's own worse status is kept", onFull, printed, 2, 1, 2,
         "prog: standard output: No space left on device\n"},
        {"a program's own status for failed output", onFull, printed, 1, 2, 2,
         "prog: standard output: No space left on device\n"},
        {"all written", [] { stdoutOn("/dev/null"); }, [&big] { std::fputs(big.c_str(), stdout); }, 0, 1, 0, ""},
        {"all written, a failed status kept", [] { stdoutOn("/dev/null"); }, printed, 2, 1, 2, ""},
        {"nothing written into a full device", onFull, none, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended o = inChild(c.setup, c.write, c.status, c.failed);
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.expectedStatus);
        EXPECT_EQ(o.err, c.expectedErr);
    }
    // The file past its limit holds what fitted, no more.
    EXPECT_EQ(ks::test::readFile(file), big.substr(0, 1024));
}

// A reader that closed its end of the pipe: the run ends by SIGPIPE
// without a word, also where the signal was ignored (the write failed
// with EPIPE instead of ending the process).
TEST(FinishStandardOutput, APipeClosedByItsReaderEndsTheRunBySigpipe)
{
    struct Case {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"stdio", [] { std::printf("1 registered provider\n"); }},
        {"std::cout", [] { std::cout << "1 registered provider" << std::endl; }},
        {"more than a buffer", [] { std::fputs(bytes(70000).c_str(), stdout); }},
        {"the program's own flush",
         [] {
             std::printf("peak 195.0877\n");
             std::fflush(stdout);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SIGPIPE ignored: the write fails with EPIPE.
        const Ended o = inChild([] { stdouttest::stdoutOnAClosedPipe(SIG_IGN); }, c.write, 0, 1);
        EXPECT_EQ(o.signal, SIGPIPE);
        EXPECT_EQ(o.err, "");
    }
}

// A file system without a free block: the reason also where the failed
// write was the program's last.
TEST(FinishStandardOutput, AFullFileSystemIsSaidSo)
{
    const std::string folder = ks::test::tempDir() + "/small";
    ks::test::SmallTmpfs fs(folder, 64 * 1024);
    if (!fs.mounted())
        GTEST_SKIP() << fs.whyNot();
    fs.fill("filler", 0);
    const std::string file = folder + "/out.txt";
    const std::string big = bytes(17298);
    for (bool lastWriteFailed : {false, true}) {
        SCOPED_TRACE(lastWriteFailed ? "the last write failed" : "the last flush fails");
        const Ended o = inChild([&file] { stdoutOn(file.c_str()); },
                                  [&] {
                                      std::fwrite(big.data(), 1, big.size(), stdout);
                                      if (!lastWriteFailed)
                                          std::printf("peak 195.0877\n");
                                  },
                                  0, 1);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "prog: standard output: No space left on device\n");
    }
}

}  // namespace
