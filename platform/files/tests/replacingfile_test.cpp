// The file written beside its name: the name shows the earlier file until
// the commit, a discard or a kill leaves it and nothing else, the new file
// takes the earlier one's permissions, owner and link, and what is no
// regular file is told apart and never replaced.
#include "ksfailcall.h"
#include "ksfiles.h"
#include "ksreplacingfile.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Target = ks::ReplacingFile::Target;
using Kind = ks::ReplacingFile::Kind;

// Writes on after a short write, as a writer does (a write beyond the
// file-size limit then fails, or ends the process).
bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes at path() as another writer of the process would: it opens the
// path by name, creating and emptying it.
void writeThrough(const ks::ReplacingFile& f, const std::string& bytes)
{
    const int fd = ::open(f.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << f.path();
    EXPECT_TRUE(writeAll(fd, bytes));
    ::close(fd);
}

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

ks::ReplacingFile::Options withUnnamed(bool unnamed)
{
    ks::ReplacingFile::Options o;
    o.allowUnnamed = unnamed;
    return o;
}

// Each case runs with an unnamed file allowed and with a hidden one.
class ReplacingFile : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { fs::create_directory(folder); }
    ks::ReplacingFile::Options options() const { return withUnnamed(GetParam()); }
    std::string folder = ks::test::tempDir() + "/out";
    std::string target = folder + "/run.txt";
};

// Committed, it replaces the target; discarded or destroyed, it leaves the
// target and nothing else.
TEST_P(ReplacingFile, CommitReplacesDiscardKeeps)
{
    ks::test::writeFile(target, "old\n");
    {
        ks::ReplacingFile file(target, options());
        ASSERT_GE(file.fd(), 0);
        EXPECT_EQ(file.target(), Target::File);
        EXPECT_EQ(file.kind(), GetParam() ? Kind::Unnamed : Kind::Hidden);
        ASSERT_TRUE(writeAll(file.fd(), "dropped\n"));
        file.discard();
        EXPECT_EQ(file.kind(), Kind::None);
        EXPECT_FALSE(file.commit());
    }
    {
        ks::ReplacingFile file(target, options());
        ASSERT_TRUE(writeAll(file.fd(), "dropped too\n"));
    }
    EXPECT_EQ(ks::test::readFile(target), "old\n");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
    {
        ks::ReplacingFile file(target, options());
        ASSERT_TRUE(writeAll(file.fd(), "new\n"));
        // Until it is committed, the name shows the earlier file.
        EXPECT_EQ(ks::test::readFile(target), "old\n");
        EXPECT_TRUE(file.commit());
        EXPECT_EQ(file.fd(), -1);
        EXPECT_EQ(file.path(), "");
    }
    EXPECT_EQ(ks::test::readFile(target), "new\n");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
}

// Another writer that opens path() writes the file; the name shows it only
// once committed, and a file is committed once.
TEST_P(ReplacingFile, TheNameShowsTheFileOnlyOnceCommitted)
{
    ks::ReplacingFile f(target, options());
    EXPECT_EQ(f.target(), Target::New);
    if (f.kind() == Kind::Hidden) {
        EXPECT_EQ(f.path().rfind(folder + "/.run.txt.", 0), 0u) << f.path();
    } else {
        ASSERT_EQ(f.kind(), Kind::Unnamed);
        EXPECT_EQ(f.path(), "/proc/self/fd/" + std::to_string(f.fd()));
    }
    writeThrough(f, "finished");
    if (f.kind() == Kind::Unnamed) {
        EXPECT_TRUE(ks::listFolderNoCase(folder).empty());  // nothing to leave behind
    }
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(ks::test::readFile(target), "finished");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
    EXPECT_FALSE(f.commit());  // once
    EXPECT_EQ(f.error(), EBADF);
}

TEST_P(ReplacingFile, DiscardingLeavesTheFormerFileAndNothingElse)
{
    ks::test::writeFile(target, "old");
    {
        ks::ReplacingFile f(target, options());
        writeThrough(f, "unfinished");
    }  // never committed
    EXPECT_EQ(ks::test::readFile(target), "old");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
}

TEST_P(ReplacingFile, ReplacingKeepsThePermissionsAndFollowsALink)
{
    ks::test::writeFile(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string link = folder + "/link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ks::ReplacingFile f(link, options());
    EXPECT_EQ(f.target(), Target::File);
    writeThrough(f, "new");
    ASSERT_TRUE(f.commit());
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(ks::test::readFile(target), "new");
    EXPECT_EQ(ks::listFolderNoCase(folder), (std::vector<std::string>{"link.txt", "run.txt"}));
}

// A new name gets the mode asked for less the umask; a replaced file keeps
// its own, special bits and owner included.
TEST_P(ReplacingFile, PermissionsAndOwnerOfTheWrittenFile)
{
    struct Case {
        const char* name;
        int earlierMode;  // -1: no earlier file
        unsigned newFileMode;
        mode_t umask;
        unsigned expected;
    } cases[] = {
        {"new, 0666, umask 022", -1, 0666, 022, 0644},
        {"new, 0644, umask 002", -1, 0644, 002, 0644},
        {"new, 0666, umask 077", -1, 0666, 077, 0600},
        {"over a private file", 0600, 0666, 022, 0600},
        {"over a group-readable file", 0640, 0644, 077, 0640},
        {"over a set-group-id executable", 02755, 0666, 022, 02755},
    };
    // As root the owner can be given away: the written file keeps the
    // earlier file's owner and group.
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (c.earlierMode >= 0) {
            ks::test::writeFile(target, "old");
            if (root) {
                ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
            }
            // After the owner: a change of owner drops set-id bits.
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.earlierMode)), 0);
        }
        ks::ReplacingFile::Options o = options();
        o.newFileMode = c.newFileMode;
        const mode_t previous = ::umask(c.umask);
        ks::ReplacingFile f(target, o);
        ::umask(previous);
        ASSERT_TRUE(writeAll(f.fd(), "new"));
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(modeOf(target), c.expected);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        if (root && c.earlierMode >= 0) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 8765u);
        } else {
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
    }
}

// The new file is its writer's alone until it gets the permissions of the
// file it replaces: a private file's new content is never readable by
// others while it is written, although a hidden file can be opened by
// name. Before, it was made with the default mode less the umask (0644)
// and got the old file's mode only when committed.
TEST_P(ReplacingFile, TheNewFileIsTheWritersAloneUntilCommitted)
{
    for (const unsigned earlier : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(earlier);
        ks::test::writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), earlier), 0);
        const mode_t previous = ::umask(022);
        ks::ReplacingFile f(target, options());
        ::umask(previous);
        ASSERT_TRUE(f.write("private"));
        struct stat st {};
        ASSERT_EQ(::fstat(f.fd(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 07777);
        if (f.kind() == Kind::Hidden) {
            ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u);
        }
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(modeOf(target), earlier);
    }
}

// A save whose owner and group cannot be given to the new file fails, the
// old file left as it was and nothing beside it, and says what could not
// be kept: as root, over another user's file whose quota is full (fchown
// fails with EDQUOT, injected at the call). Before, the save went on and
// left the file root's, status 0.
TEST_P(ReplacingFile, AnOwnerThatCannotBeGivenFailsTheSave)
{
    ks::test::writeFile(target, "old");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ks::ReplacingFile f(target, options());
    ASSERT_TRUE(f.write("new"));
    ks::testhook::failCall("fchown", EDQUOT);
    const bool committed = f.commit();
    ks::testhook::failCall("fchown", 0);
    EXPECT_FALSE(committed);
    EXPECT_EQ(f.error(), EDQUOT);
    const std::string owner = root ? "user 4321, group 8765" : "";
    EXPECT_NE(f.why().find("owner and group (" + owner), std::string::npos) << f.why();
    EXPECT_NE(f.why().find(std::strerror(EDQUOT)), std::string::npos) << f.why();
    EXPECT_EQ(ks::test::readFile(target), "old");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
}

// One write for every caller: it writes everything, and a write the
// system refuses (here the file-size limit, its signal ignored) is never
// put in place, whatever the caller does next.
TEST_P(ReplacingFile, AFailedWriteIsNeverCommitted)
{
    ks::test::writeFile(target, "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        ks::ReplacingFile f(target, options());
        if (f.write(std::string(1000, 'x')))
            ::_exit(11);
        if (f.error() != EFBIG)
            ::_exit(12);
        ::_exit(f.commit() ? 13 : f.error() == EFBIG ? 0 : 14);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: the write passed the limit, 12/14: another error, 13: committed";
    EXPECT_EQ(ks::test::readFile(target), "old");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});

    ks::ReplacingFile f(target, options());
    const std::string big(300000, 'b');
    ASSERT_TRUE(f.write(big.data(), big.size()));
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(ks::test::readFile(target), big);
}

// Each call made on the folder, failed in turn: the save either puts the
// whole new file at the name or fails with the call's errno, the former
// file as it was and nothing left beside it.
TEST_P(ReplacingFile, EveryFailingCallLeavesTheTargetOrCommitsTheWholeFile)
{
    struct Case {
        const char* call;
        int err;
    };
    const Case cases[] = {{"open", EROFS}, {"open", ENOSPC}, {"write", ENOSPC}, {"write", EIO},
                          {"fsync", EIO},  {"close", EIO},   {"link", ENOSPC},  {"rename", EIO}};
    const std::string content(70000, 'n');
    for (const Case& c : cases) {
        const unsigned failing = ks::test::sweepFailing({c.call, 1, c.err, false, folder}, [&](const ks::test::FailCall& fail) {
            SCOPED_TRACE(ks::test::describe(fail));
            ks::test::writeFile(target, "old");
            bool saved = false;
            int err = 0;
            uint64_t injected = 0;
            {
                const ks::test::FailCallScope scope(fail);
                ks::ReplacingFile f(target, options());
                saved = f.fd() >= 0 && f.write(content) && f.commit();
                err = f.error();
                injected = scope.injected();
            }
            if (saved) {
                EXPECT_TRUE(ks::test::readFile(target) == content);
            } else {
                EXPECT_EQ(ks::test::readFile(target), "old");
                EXPECT_EQ(err, c.err) << std::strerror(err);
            }
            EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
            return static_cast<unsigned>(injected);
        });
        EXPECT_TRUE(failing > 0 || (std::string(c.call) == "link" && !GetParam())) << c.call << " was never made";
    }
}

// Killed in mid-write: the unnamed file goes with the process; a hidden one
// stays beside the target, flagged as unfinished, until the next write of
// the name.
TEST_P(ReplacingFile, KilledWriterLeavesTheTarget)
{
    const std::string earlier = "continuum\r\n50.000000\t1.000000\r\n";
    ks::test::writeFile(target, earlier);
    const std::string points = [] {
        std::string text;
        for (int i = 0; i < 10000; ++i)
            text += "100 5\n";
        return text;
    }();
    ASSERT_TRUE(ks::test::killedInMidWrite(1000, [&] {
        ks::ReplacingFile file(target, options());
        writeAll(file.fd(), points);
        file.commit();
    }));
    EXPECT_EQ(ks::test::readFile(target), earlier);
    const std::vector<std::string> names = ks::listFolderNoCase(folder);
    if (GetParam()) {
        EXPECT_EQ(names, std::vector<std::string>{"run.txt"});
        return;
    }
    ASSERT_EQ(names.size(), 2u);
    const std::string& left = names[0];
    EXPECT_EQ(left.rfind(".run.txt.", 0), 0u) << left;
    EXPECT_EQ(left.substr(left.size() - 8), ".writing") << left;
    EXPECT_EQ(ks::test::readFile(folder + "/" + left).size(), 1000u);

    ks::ReplacingFile next(target, options());
    EXPECT_FALSE(fs::exists(folder + "/" + left));
    ASSERT_TRUE(writeAll(next.fd(), "next"));
    ASSERT_TRUE(next.commit());
    EXPECT_EQ(ks::test::readFile(target), "next");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
}

int g_signal = 0;

void raiseTheSignal()
{
    ::raise(g_signal);
}

// A signal that comes between the link of the written file under its
// hidden name and the rename over the target waits for the rename: the
// name holds the new file and nothing is left beside it. SIGKILL cannot
// wait: the hidden file it leaves goes with the next write of the name,
// while one of a process that still runs stays.
TEST_P(ReplacingFile, InterruptedBetweenLinkAndRename)
{
    struct Case {
        const char* name;
        int signal;
        bool renamed;  // the name holds the new file
    } cases[] = {
        {"SIGINT", SIGINT, true},
        {"SIGTERM", SIGTERM, true},
        {"SIGHUP", SIGHUP, true},
        {"SIGUSR1", SIGUSR1, true},
        {"SIGALRM", SIGALRM, true},
        {"SIGPIPE", SIGPIPE, true},
        {"SIGKILL", SIGKILL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        ks::test::writeFile(target, "old");
        g_signal = c.signal;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(c.signal, SIG_DFL);  // as a program has it (the test support ignores SIGPIPE)
            ks::testhook::setBetweenLinkAndRename(raiseTheSignal);
            ks::ReplacingFile f(target, options());
            if (!writeAll(f.fd(), "new"))
                ::_exit(10);
            f.commit();
            ::_exit(11);  // the signal should have ended the process
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(ks::test::readFile(target), c.renamed ? "new" : "old");
        std::vector<std::string> names = ks::listFolderNoCase(folder);
        if (c.renamed) {
            EXPECT_EQ(names, std::vector<std::string>{"run.txt"});
            continue;
        }
        ASSERT_EQ(names.size(), 2u);
        const std::string left = names[0];
        EXPECT_EQ(left.rfind(".run.txt." + std::to_string(pid) + "-", 0), 0u) << left;
        EXPECT_EQ(left.substr(left.size() - 8), ".writing") << left;
        EXPECT_EQ(ks::test::readFile(folder + "/" + left), "new");
        // Beside it, what the next write must keep: the file of a writer
        // that still runs (it holds its lock), and names of the ended one
        // that are not the target's (another name's, another ending, no
        // leading dot). A file no writer holds goes, although its number
        // is that of a process that runs (this one): the number says
        // nothing of a writer on another machine.
        const std::string ended = std::to_string(pid);
        const std::string live = ".run.txt." + std::to_string(::getpid()) + "-999999.writing";
        const std::vector<std::string> kept = {
            live,
            ".run.txt.bak." + ended + "-1.writing",
            ".run.txt." + ended + "-1.creating",
            ".run.txt." + ended + ".writing",
            "run.txt." + ended + "-1.writing",
        };
        for (const std::string& k : kept)
            ks::test::writeFile(folder + "/" + k, "kept");
        const std::string unheld = ".run.txt." + std::to_string(::getpid()) + "-999998.writing";
        ks::test::writeFile(folder + "/" + unheld, "left");
        const int held = ::open((folder + "/" + live).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
        ks::ReplacingFile next(target, options());
        ::close(held);
        ASSERT_TRUE(writeAll(next.fd(), "next"));
        ASSERT_TRUE(next.commit());
        EXPECT_EQ(ks::test::readFile(target), "next");
        std::vector<std::string> expected = kept;
        expected.push_back("run.txt");
        std::sort(expected.begin(), expected.end(),
                  [](const std::string& a, const std::string& b) { return ks::compareNoCaseUtf8(a, b) < 0; });
        EXPECT_EQ(ks::listFolderNoCase(folder), expected);
    }
}

// A name as long as a name may be: the hidden name beside it is cut (at a
// character, never inside one) to stay a name the folder takes, and
// carries a hash of the whole name.
TEST_P(ReplacingFile, TheLongestNameIsWritten)
{
    // "a", 124 times "é", "xy.txt": 255 bytes, an "é" across byte 200.
    std::string name = "a";
    for (int i = 0; i < 124; ++i)
        name += "\xC3\xA9";
    name += "xy.txt";
    ASSERT_EQ(name.size(), 255u);
    const std::string longTarget = folder + "/" + name;
    ks::test::writeFile(longTarget, "old");
    {
        // Hidden: the name must be made.
        ks::ReplacingFile f(longTarget, withUnnamed(false));
        ASSERT_GE(f.fd(), 0) << std::strerror(f.error());
        const std::string hidden = fs::path(f.path()).filename().string();
        EXPECT_EQ(hidden.substr(0, 201), "." + name.substr(0, 199) + "~") << hidden;
        EXPECT_TRUE(writeAll(f.fd(), "hidden"));
        EXPECT_TRUE(f.commit()) << std::strerror(f.error());
    }
    EXPECT_EQ(ks::test::readFile(longTarget), "hidden");
    ks::ReplacingFile f(longTarget, options());
    EXPECT_TRUE(writeAll(f.fd(), "again"));
    EXPECT_TRUE(f.commit()) << std::strerror(f.error());
    EXPECT_EQ(ks::test::readFile(longTarget), "again");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(UnnamedOrHidden, ReplacingFile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Unnamed" : "Hidden"; });

// What stands at the name decides what is made: a file for a new name or
// a regular file, nothing for a folder, a FIFO, a device or a name that
// cannot be reached; nothing is opened or left in the folder, and a FIFO
// without a reader does not hold the writer.
TEST(ReplacingFileTarget, WhatStandsAtTheName)
{
    const std::string dir = ks::test::tempDir() + "/kinds";
    fs::create_directory(dir);
    ks::test::writeFile(dir + "/plain.txt", "old");
    ASSERT_EQ(symlink("plain.txt", (dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("none.txt", (dir + "/dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink("loop.txt", (dir + "/loop.txt").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.txt").c_str(), 0600), 0);
    fs::create_directory(dir + "/sub");
    const std::vector<std::string> before = ks::listFolderNoCase(dir);

    struct Case {
        std::string path;
        Target target;
        int error;  // 0: a file is made
    } cases[] = {
        {dir + "/new.txt", Target::New, 0},
        {dir + "/plain.txt", Target::File, 0},
        {dir + "/link.txt", Target::File, 0},
        {dir + "/dangling.txt", Target::New, 0},  // the link is replaced, as a new name
        {dir + "/sub", Target::Folder, EISDIR},
        {dir + "/sub/", Target::Folder, EISDIR},
        {dir + "/pipe.txt", Target::Special, EINVAL},
        {"/dev/null", Target::Special, EINVAL},
        {"", Target::Refused, ENOENT},
        {dir + "/missing/", Target::Refused, ENOENT},
        {dir + "/plain.txt/x.txt", Target::Refused, ENOTDIR},
        {dir + "/loop.txt", Target::Refused, ELOOP},
        {dir + "/missing/x.txt", Target::New, ENOENT},  // no folder to make it in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (bool unnamed : {true, false}) {
            ks::ReplacingFile f(c.path, withUnnamed(unnamed));
            EXPECT_EQ(f.target(), c.target);
            EXPECT_EQ(f.error(), c.error) << std::strerror(f.error());
            EXPECT_EQ(f.fd() >= 0, c.error == 0);
            EXPECT_EQ(f.path().empty(), c.error != 0);
            if (c.error != 0) {
                EXPECT_EQ(f.kind(), Kind::None);
                EXPECT_FALSE(f.commit());
            }
        }
    }
    EXPECT_EQ(ks::listFolderNoCase(dir), before);
    EXPECT_EQ(ks::test::readFile(dir + "/plain.txt"), "old");
    EXPECT_TRUE(fs::is_fifo(dir + "/pipe.txt"));
}

// Written in place: a device takes the bytes, a FIFO with a reader passes
// them on, a FIFO without one fails at once; none is replaced.
TEST(ReplacingFileTarget, ASpecialFileIsWrittenInPlaceWhenAsked)
{
    ks::ReplacingFile::Options inPlace;
    inPlace.writeSpecialInPlace = true;
    {
        ks::ReplacingFile f("/dev/null", inPlace);
        EXPECT_EQ(f.target(), Target::Special);
        EXPECT_EQ(f.kind(), Kind::InPlace);
        EXPECT_EQ(f.path(), "/dev/null");
        ASSERT_TRUE(writeAll(f.fd(), "gone"));
        EXPECT_TRUE(f.commit());
        EXPECT_EQ(f.kind(), Kind::None);
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const std::string folder = ks::test::tempDir() + "/special";
    fs::create_directory(folder);
    const std::string fifo = folder + "/pipe.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        ks::ReplacingFile f(fifo, inPlace);
        EXPECT_EQ(f.target(), Target::Special);
        EXPECT_EQ(f.fd(), -1);
        EXPECT_EQ(f.error(), ENXIO);  // no reader
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    {
        ks::ReplacingFile f(fifo, inPlace);
        ASSERT_GE(f.fd(), 0) << std::strerror(f.error());
        EXPECT_FALSE(fcntl(f.fd(), F_GETFL) & O_NONBLOCK);
        ASSERT_TRUE(writeAll(f.fd(), "passed"));
        EXPECT_TRUE(f.commit());
    }
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 6);
    EXPECT_STREQ(got, "passed");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"pipe.txt"});
}

// A file the process may not write is left as it is (as an open for
// writing in place would leave it), although its folder could take the
// new one; so is another user's file it may write (everybody may), whose
// owner and group it could not keep (EPERM); its own file it may write is
// replaced. Root may write any file, so the process becomes an ordinary
// user in a child.
TEST(ReplacingFileTarget, AFileTheProcessMayNotWriteIsLeft)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    const std::string dir = ks::test::tempDir() + "/shared";
    fs::create_directory(dir);
    ASSERT_EQ(::chmod(ks::test::tempDir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const std::string locked = dir + "/locked.txt";
    const std::string open = dir + "/open.txt";
    const std::string own = dir + "/own.txt";
    ks::test::writeFile(locked, "kept");
    ks::test::writeFile(open, "kept");
    ks::test::writeFile(own, "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        if (::access(dir.c_str(), W_OK | X_OK) != 0)
            ::_exit(13);
        ks::ReplacingFile refused(locked);
        if (refused.target() != Target::Refused || refused.error() != EACCES || refused.fd() >= 0)
            ::_exit(11);
        ks::ReplacingFile others(open);
        if (others.target() != Target::Refused || others.error() != EPERM || others.fd() >= 0)
            ::_exit(14);
        ks::ReplacingFile replaced(own);
        if (replaced.target() != Target::File || !writeAll(replaced.fd(), "new") || !replaced.commit())
            ::_exit(12);
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 13)
        GTEST_SKIP() << "the test's folder " << dir << " is out of another user's reach";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot become another user, 11: the locked file was taken, "
                                         "12: its own file was not replaced, 14: root's file was taken";
    EXPECT_EQ(ks::test::readFile(locked), "kept");
    EXPECT_EQ(ks::test::readFile(open), "kept");
    EXPECT_EQ(ks::test::readFile(own), "new");
    struct stat st {};
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(ks::listFolderNoCase(dir), (std::vector<std::string>{"locked.txt", "open.txt", "own.txt"}));
}

}  // namespace
