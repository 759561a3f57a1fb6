// The fault injector itself: each call it knows, failed with an errno or
// answering a short count, counted per matching path.
#include "ksfailcall.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What a call answered: its count, or "-1 ENAME".
std::string outcome(long long result)
{
    // A non-negative result is a count and is shown as is; a negative one means failure, so errno
    // still holds the reason and is read next.
    if (result >= 0)
        return std::to_string(result);
    // strerrorname_np gives the symbolic name such as "EIO", or null for an errno it does not
    // know, which shows as "?".
    const char* name = strerrorname_np(errno);
    return "-1 " + std::string(name ? name : "?");
}

// One armed fault, the call it aims at, and what three runs of that call must answer.
struct Case {
    const char* name;
    // Filled in order as call name, which matching call to hit (1 for the first), the errno,
    // whether later calls are hit too, the path part to match, and optionally a short-count flag
    // instead of an error; describe() below shows these fields read back as "fstat #2 and later
    // EIO".
    ks::test::FailCall fail;
    // Made three times on a descriptor of a 1000-byte file.
    std::function<long long(int fd, const std::string& path)> call;
    std::vector<std::string> expected;
    // For "#1 and later", this is all three calls; for a single ordinal it is 1; where nothing
    // matches it is 0.
    uint64_t injected;  // the calls the injector changed or failed
};

// Global so that the capture-free lambdas can read into it without taking any state.
char g_buffer[1000];

TEST(FailCall, EachCallFailsOrAnswersShortAsArmed)
{
    const std::string path = ks::test::tempDir() + "/data.bin";
    const std::string other = ks::test::tempDir() + "/other.bin";
    std::string bytes(1000, '\0');
    // Byte 0 is 1 and the following bytes vary, so a short read that wrote nothing could not pass
    // the memcmp against the zeroed buffer.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 1);
    ks::test::writeFile(path, bytes);
    ks::test::writeFile(other, bytes);
    // The seek back to 0 keeps each of the three reads at the start; without it the second read
    // would answer 0 at end of file, not 1000.
    const auto read1000 = [](int fd, const std::string&) {
        ::lseek(fd, 0, SEEK_SET);
        return (long long)::read(fd, g_buffer, sizeof g_buffer);
    };
    const auto pread1000 = [](int fd, const std::string&) {
        return (long long)::pread(fd, g_buffer, sizeof g_buffer, 0);
    };
    // Reads only the last byte, at offset 999; the expected "1" shows that a short count never
    // cuts a one-byte request.
    const auto pread1 = [](int fd, const std::string&) { return (long long)::pread(fd, g_buffer, 1, 999); };
    const auto fstatSize = [](int fd, const std::string&) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? (long long)st.st_size : -1LL;
    };
    const auto fstat64Size = [](int fd, const std::string&) {
        // Armed under the name "fstat" in its case, so fstat64 is counted as an fstat.
        struct stat64 st {};
        return ::fstat64(fd, &st) == 0 ? (long long)st.st_size : -1LL;
    };
    const auto seekEnd = [](int fd, const std::string&) { return (long long)::lseek(fd, 0, SEEK_END); };
    // Answers 0 instead of the descriptor so the outcome does not depend on which descriptor
    // number the open returned.
    const auto openClose = [](int, const std::string& p) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0 ? 0LL : -1LL;
    };
    const auto writeOne = [](int fd, const std::string&) { return (long long)::write(fd, "x", 1); };
    const auto statSize = [](int, const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? (long long)st.st_size : -1LL;
    };
    const auto lstatSize = [](int, const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? (long long)st.st_size : -1LL;
    };
    // Relative to the folder, so the path is made from a descriptor.
    const auto fstatatSize = [](int, const std::string& p) {
        // The folder is everything before the last '/'; "data.bin" is then opened relative to it.
        const std::string folder = p.substr(0, p.rfind('/'));
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        const int r = ::fstatat(dir, "data.bin", &st, 0);
        // errno is saved and put back around close so that the outcome reports fstatat's error,
        // not one from close.
        const int err = errno;
        ::close(dir);
        errno = err;
        return r == 0 ? (long long)st.st_size : -1LL;
    };
    const auto accessRead = [](int, const std::string& p) { return (long long)::access(p.c_str(), R_OK); };
    const auto faccessatRead = [](int, const std::string& p) {
        return (long long)::faccessat(AT_FDCWD, p.c_str(), R_OK, AT_EACCESS);
    };
    // The injector matches this file-name part of a path, not the whole temporary path.
    const std::string p = "data.bin";
    const std::vector<Case> cases{
        {"read #2 EIO", {"read", 2, EIO, false, p}, read1000, {"1000", "-1 EIO", "1000"}, 1},
        {"read #1 EINTR", {"read", 1, EINTR, false, p}, read1000, {"-1 EINTR", "1000", "1000"}, 1},
        {"read #2 short", {"read", 2, 0, false, p, true}, read1000, {"1000", "500", "1000"}, 1},
        {"read #1 and later short", {"read", 1, 0, true, p, true}, read1000, {"500", "500", "500"}, 3},
        {"pread #1 and later short", {"pread", 1, 0, true, p, true}, pread1000, {"500", "500", "500"}, 3},
        {"pread of one byte stays whole", {"pread", 1, 0, true, p, true}, pread1, {"1", "1", "1"}, 3},
        {"pread #3 EIO", {"pread", 3, EIO, false, p}, pread1000, {"1000", "1000", "-1 EIO"}, 1},
        {"fstat #1 EIO", {"fstat", 1, EIO, false, p}, fstatSize, {"-1 EIO", "1000", "1000"}, 1},
        {"fstat64 #2 EACCES", {"fstat", 2, EACCES, false, p}, fstat64Size, {"1000", "-1 EACCES", "1000"}, 1},
        {"lseek #1 and later EIO", {"lseek", 1, EIO, true, p}, seekEnd, {"-1 EIO", "-1 EIO", "-1 EIO"}, 3},
        {"open #2 EINTR", {"open", 2, EINTR, false, p}, openClose, {"0", "-1 EINTR", "0"}, 1},
        {"stat #1 EIO", {"stat", 1, EIO, false, p}, statSize, {"-1 EIO", "1000", "1000"}, 1},
        {"lstat #3 EACCES", {"stat", 3, EACCES, false, p}, lstatSize, {"1000", "1000", "-1 EACCES"}, 1},
        {"fstatat #2 and later EIO", {"stat", 2, EIO, true, p}, fstatatSize, {"1000", "-1 EIO", "-1 EIO"}, 2},
        {"access #2 EACCES", {"access", 2, EACCES, false, p}, accessRead, {"0", "-1 EACCES", "0"}, 1},
        {"faccessat #1 EIO", {"access", 1, EIO, false, p}, faccessatRead, {"-1 EIO", "0", "0"}, 1},
        {"another file's reads are not counted", {"read", 1, EIO, true, "other.bin"}, read1000,
         {"1000", "1000", "1000"}, 0},
        {"a short count fails no other call", {"fstat", 1, 0, true, p, true}, fstatSize, {"1000", "1000", "1000"}, 0},
        {"a short count leaves writes alone", {"write", 1, 0, true, p, true}, writeOne, {"1", "1", "1"}, 0},
    };
    // Each case gets a new descriptor, so file offsets and counters never carry over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the scope arms the fault, so this open is not counted and the "open #2"
        // case counts only openClose's own opens.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<std::string> got;
        uint64_t injected = 0;
        uint64_t seen = 0;
        {
            // The fault is armed while the scope lives and is lifted when the scope leaves the
            // block below.
            const ks::test::FailCallScope scope(c.fail);
            for (int i = 0; i < 3; ++i) {
                // Cleared so the check after a short read proves the bytes came from the file.
                std::memset(g_buffer, 0, sizeof g_buffer);
                got.push_back(outcome(c.call(fd, path)));
                // What a short read answered is the file's own first bytes.
                if (got.back() == "500") {
                    EXPECT_EQ(std::memcmp(g_buffer, bytes.data(), 500), 0);
                }
            }
            // Both counters are read while the scope is still alive.
            injected = scope.injected();
            seen = scope.seen();
        }
        ::close(fd);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(injected, c.injected);
        // Each of the three calls matched, except on another file's path or
        // (short counts) a call that is no read.
        EXPECT_EQ(seen, c.fail.pathPart == p && (!c.fail.shortCount || c.fail.call.find("read") != std::string::npos)
                            ? 3u
                            : 0u);
    }
    // A short count names itself "short" in place of the errno, even when EIO is given, and an
    // empty path part adds nothing to the text.
    EXPECT_EQ(ks::test::describe({"read", 3, EIO, false, "", true}), "read #3 short");
    EXPECT_EQ(ks::test::describe({"fstat", 2, EIO, true, ""}), "fstat #2 and later EIO");
}

}  // namespace

// A listing of a folder that breaks off: opendir refused, or readdir
// answering no entry with errno set part way.
TEST(FailCall, ListingFailsOrBreaksOffAsArmed)
{
    const std::string folder = ks::test::tempDir() + "/listed";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"a", "b", "c"})
        ks::test::writeFile(folder + "/" + name, "x");
    // The entries read (with "." and "..") and how the listing ended.
    const auto list = [&] {
        // A refused opendir reports through errno, so outcome(-1) turns it into "-1 EACCES".
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return outcome(-1);
        long long entries = 0;
        // readdir answers null both at the end and on error, so errno is cleared first and only a
        // set errno marks a break-off.
        errno = 0;
        while (::readdir(dir))
            ++entries;
        // With three files plus "." and "..", a whole listing is "5"; failing the third readdir
        // leaves "2 -1 EIO".
        const std::string ended = errno ? " " + outcome(-1) : std::string();
        ::closedir(dir);
        return std::to_string(entries) + ended;
    };
    const struct {
        ks::test::FailCall fail;
        std::string expected;
    } cases[] = {
        {{"opendir", 1, EACCES, false, "listed"}, "-1 EACCES"},
        {{"readdir", 3, EIO, false, "listed"}, "2 -1 EIO"},
        {{"readdir", 1, EIO, false, "elsewhere"}, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ks::test::describe(c.fail));
        // Built inside the loop, so each case's fault ends before the next case is armed.
        const ks::test::FailCallScope scope(c.fail);
        EXPECT_EQ(list(), c.expected);
    }
}

// Calls on no path: counted only when no path is asked for.
TEST(FailCall, CallsOnNoPathFailAsArmed)
{
    const auto startThread = [] {
        pthread_t thread;
        // pthread_create returns its error number instead of setting errno, so the error is copied
        // into errno for outcome.
        const int err = ::pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        if (err == 0)
            ::pthread_join(thread, nullptr);
        errno = err;
        return outcome(err == 0 ? 0 : -1);
    };
    const auto readClock = [] {
        timespec now{};
        return outcome(::clock_gettime(CLOCK_REALTIME, &now));
    };
    const struct {
        ks::test::FailCall fail;
        std::function<std::string()> call;
        std::vector<std::string> expected;
    } cases[] = {
        {{"pthread_create", 2, EAGAIN, false, ""}, startThread, {"0", "-1 EAGAIN", "0"}},
        {{"clock_gettime", 1, EINVAL, true, ""}, readClock, {"-1 EINVAL", "-1 EINVAL", "-1 EINVAL"}},
        {{"pthread_create", 1, EAGAIN, true, "data.bin"}, startThread, {"0", "0", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ks::test::describe(c.fail));
        std::vector<std::string> got;
        {
            // The inner block lifts the fault before the results are compared; in the "data.bin"
            // case the path is asked for, so these no-path calls never match and all answer "0".
            const ks::test::FailCallScope scope(c.fail);
            for (int i = 0; i < 3; ++i)
                got.push_back(c.call());
        }
        EXPECT_EQ(got, c.expected);
    }
}
