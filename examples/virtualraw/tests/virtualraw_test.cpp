// The example program as the main job runs it: both files written through
// the registered writers read back whole, and the tool dumps them; its
// answers without registered writers and for bad arguments.
#include "rawfile.h"

#include "ksactivation.h"
#include "ksfailcall.h"
#include "ksfiles.h"
#include "kshive.h"
#include "ksotheruser.h"
#include "kstest.h"
#include "kstestregistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

#include <sys/stat.h>

namespace {

const std::string kProgram = std::string(KS_BIN_DIR) + "/virtualraw";

// Both runs written once, through the registered writers, into a folder of
// their own, and the bytes they hold.
struct EarlierRuns {
    void write()
    {
        ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(ks::test::run({kProgram, ms, uv}).exitCode, 0);
        earlierMS = ks::test::readFile(ms);
        earlierUV = ks::test::readFile(uv);
    }
    std::string dir = ks::test::tempDir() + "/runs";
    std::string ms = dir + "/ms.raw";
    std::string uv = dir + "/uv.raw";
    std::string earlierMS, earlierUV;
};

TEST(VirtualRaw, WritesAnMSRunAndAUVRunThatReadBack)
{
    ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
    const std::string ms = ks::test::tempDir() + "/virtual-ms.raw";
    const std::string uv = ks::test::tempDir() + "/virtual-uv.raw";
    const ks::test::RunResult r = ks::test::run({kProgram, ms, uv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "MS run: 6 scans in " + ms + "\nUV run: 40 scans of 2 channels in " + uv + "\n");

    const rawengine::CRawfile msFile(ks::reg::wideFromUtf8(ms));
    ASSERT_FALSE(msFile.IsError()) << ks::reg::utf8FromWide(msFile.GetErrorMessage());
    EXPECT_EQ(msFile.GetAcquisitionFlags(), 0u);
    ASSERT_EQ(msFile.NumberOfVirtualControllers(), 1);
    EXPECT_EQ(msFile.Controller(0).NumSpectra(), 6);
    EXPECT_EQ(msFile.Controller(0).GetInstID().name, L"Virtual Orbit");

    const rawengine::CRawfile uvFile(ks::reg::wideFromUtf8(uv));
    ASSERT_FALSE(uvFile.IsError()) << ks::reg::utf8FromWide(uvFile.GetErrorMessage());
    ASSERT_EQ(uvFile.NumberOfVirtualControllers(), 1);
    EXPECT_EQ(uvFile.Controller(0).NumSpectra(), 40);
    EXPECT_EQ(uvFile.Controller(0).GetInstID().channelLabels, (std::vector<std::wstring>{L"254 nm", L"280 nm"}));

    for (const std::string& file : {ms, uv}) {
        const ks::test::RunResult dump = ks::test::run({std::string(KS_BIN_DIR) + "/tavrion-rawfile", "dump", file});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_NE(dump.out.find("Virtual"), std::string::npos) << dump.out;
    }
}

// Writers that cannot be created: "not registered" only when they are
// not; writers registered from a file that is gone, and a registry the
// user may not read, are named by the platform's line with what mends it,
// and the result says what it means.
TEST(VirtualRaw, SaysWhatIsMissingWithoutTheWriters)
{
    const std::string ms = ks::test::tempDir() + "/a.raw";
    const std::string uv = ks::test::tempDir() + "/b.raw";
    ks::test::RunResult r = ks::test::run({kProgram, ms, uv});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "virtualraw: CLSIDFromProgID failed: CO_E_CLASSSTRING (0x800401F3)\n"
                     "virtualraw: the writers are not registered: run ksregsvr on Ombrel2.so\n");

    ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
    CLSID writer = CLSID_NULL;
    ASSERT_EQ(CLSIDFromProgID(L"Ombrel2.ZylVirMS", &writer), S_OK);
    const std::string gone = ks::test::tempDir() + "/moved-away/Ombrel2.so";
    ks::test::setRegisteredModule(writer, gone);
    r = ks::test::run({kProgram, ms, uv});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, ks::test::missingModuleLine(writer, gone) +
                         "virtualraw: CoCreateInstance failed: ERROR_MOD_NOT_FOUND (0x8007007E): a module file, or a "
                         "library it needs, is missing\n");

    std::vector<std::string> prefix;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    const std::string hive = ks::test::hiveFile("HKEY_LOCAL_MACHINE");
    ASSERT_EQ(chmod(hive.c_str(), 0), 0);
    prefix.insert(prefix.end(), {kProgram, ms, uv});
    r = ks::test::run(prefix);
    ASSERT_EQ(chmod(hive.c_str(), 0600), 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, ks::test::closedHiveLine(hive) +
                         "virtualraw: CLSIDFromProgID failed: REGDB_E_READREGDB (0x80040150): the registry could not "
                         "be read\n");
}

// A bad argument is named, then the usage follows.
TEST(VirtualRaw, UsageAndBadArguments)
{
    const ks::test::RunResult help = ks::test::run({kProgram, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: virtualraw MS-FILE UV-FILE\n", 0), 0u) << help.out;
    const std::string usage = help.out;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "virtualraw: takes MS-FILE UV-FILE; got 0 arguments\n"},
        {{"one"}, "virtualraw: takes MS-FILE UV-FILE; got 1 argument\n"},
        {{"a", "b", "c"}, "virtualraw: takes MS-FILE UV-FILE; got 3 arguments\n"},
        {{"--bogus"}, "virtualraw: unknown option \"--bogus\" (a file named so: ./--bogus)\n"},
        {{"a.raw", "-x\x1b"}, "virtualraw: unknown option \"-x\\x1B\" (a file named so: ./-x\\x1B)\n"},
        {{"", "b.raw"}, "virtualraw: MS-FILE is empty\n"},
        {{"a.raw", ""}, "virtualraw: UV-FILE is empty\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ks::test::RunResult r = ks::test::run(argv);
        EXPECT_EQ(r.exitCode, 2) << c.args.size();
        EXPECT_EQ(r.err, c.err + usage);
        EXPECT_EQ(r.out, "");
    }
}

// A file the writer cannot make is named with the reason; a FIFO is not
// waited on and stays as it was.
TEST(VirtualRaw, FilesThatCannotBeMadeAreNamedWithTheReason)
{
    ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
    const std::string dir = ks::test::tempDir();
    const std::string fifo = dir + "/pipe.raw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir + "/folder.raw";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct {
        const char* what;
        std::string path;
        std::string reason;
    } cases[] = {
        {"FIFO", fifo, "a FIFO, not a regular file"},
        {"folder", folder, "a folder, not a file"},
        {"device", "/dev/null", "a device, not a regular file"},
        {"missing folder", dir + "/no/ms.raw", "no folder " + dir + "/no (No such file or directory)"},
        {"where no file can be made", "/proc/sys/ms.raw", "no file can be made in /proc/sys (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ks::test::RunResult r =
            ks::test::run({"/usr/bin/timeout", "-s", "KILL", "20", kProgram, c.path, dir + "/uv.raw"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "virtualraw: cannot make " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(r.out, "");
    }
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file its owner keeps from being written is not replaced, although its
// folder would take a new one, and the reason is the system's. The
// super-user may write any file, so the program runs bound by permissions.
TEST(VirtualRaw, ATargetTheUserMayNotWriteIsNamedWithPermissionDenied)
{
    ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
    std::vector<std::string> argv;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(argv, &whyNot))
        GTEST_SKIP() << whyNot;
    const std::string dir = ks::test::tempDir() + "/shared";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string locked = dir + "/ms.raw";
    ks::test::writeFile(locked, "kept");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    argv.insert(argv.end(), {kProgram, locked, dir + "/uv.raw"});
    const ks::test::RunResult r = ks::test::run(argv);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "virtualraw: cannot write " + locked + ": Permission denied\n");
    EXPECT_EQ(ks::test::readFile(locked), "kept");
    EXPECT_EQ(ks::listFolderNoCase(dir), std::vector<std::string>{"ms.raw"});
}

// Names that are no UTF-8 are the files written: two names that differ
// only in a Latin-1 byte are two files, each read back under its own
// bytes, and no file of the replacement character or of the UTF-8 letter
// appears.
TEST(VirtualRaw, NamesThatAreNotUtf8AreTheFilesWritten)
{
    ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
    const std::string dir = ks::test::tempDir() + "/t\xE9";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string ms = dir + "/m\xE9.raw", uv = dir + "/m\xE8.raw";
    const ks::test::RunResult r = ks::test::run({kProgram, ms, uv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Printed with the bytes that are no UTF-8 as \xNN, as every program shows names.
    const std::string shown = ks::test::tempDir() + "/t\\xE9/m";
    EXPECT_EQ(r.out, "MS run: 6 scans in " + shown + "\\xE9.raw\nUV run: 40 scans of 2 channels in " + shown +
                         "\\xE8.raw\n");
    EXPECT_EQ(ks::listFolderNoCase(dir), (std::vector<std::string>{"m\xE8.raw", "m\xE9.raw"}));
    const rawengine::CRawfile msFile(ks::wideFromFileName(ms));
    ASSERT_FALSE(msFile.IsError()) << ks::reg::utf8FromWide(msFile.GetErrorMessage());
    EXPECT_EQ(msFile.Controller(0).NumSpectra(), 6);
    const ks::test::RunResult dump = ks::test::run({std::string(KS_BIN_DIR) + "/tavrion-rawfile", "dump", uv});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("254 nm"), std::string::npos) << dump.out;
}

// A write that fails half-way (here past a file-size limit, whose signal
// the program ignores as it would under a user's ulimit) names the file,
// the member and the reason, and leaves the file stored before whole:
// the writers write beside the name and move the file there when it is
// finished.
TEST(VirtualRaw, AFailedWriteLeavesTheEarlierFile)
{
    EarlierRuns runs;
    ASSERT_NO_FATAL_FAILURE(runs.write());
    const std::string &dir = runs.dir, &ms = runs.ms, &uv = runs.uv;
    const std::string &earlierMS = runs.earlierMS, &earlierUV = runs.earlierUV;
    ASSERT_GT(earlierMS.size(), 4096u);

    const ks::test::RunResult r =
        ks::test::run({"/bin/sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\"", kProgram, ms, uv});  // 4096 bytes
    EXPECT_EQ(r.exitCode, 1);
    const std::string start = "virtualraw: writing " + ms + " failed at ";
    const std::string end =
        ": writing failed (File too large): a file-size limit of 4096 bytes is set\n";
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    ASSERT_GE(r.err.size(), end.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ks::test::readFile(ms) == earlierMS);
    EXPECT_TRUE(ks::test::readFile(uv) == earlierUV);
    EXPECT_EQ(ks::listFolderNoCase(dir), (std::vector<std::string>{"ms.raw", "uv.raw"}));
}

// Each call on the runs' folder failed in turn (every write of both
// files, the syncs, closes, links and renames): the program fails naming
// the file and the system's reason, that file keeps what it held before,
// and a file it stored is whole; nothing is left beside them.
TEST(VirtualRaw, EveryFailingCallNamesTheReasonAndKeepsTheEarlierFile)
{
    EarlierRuns runs;
    ASSERT_NO_FATAL_FAILURE(runs.write());
    const std::string &dir = runs.dir, &ms = runs.ms, &uv = runs.uv;
    const std::string &earlierMS = runs.earlierMS, &earlierUV = runs.earlierUV;
    // The writes (about 90) every fifth one: each member's first write and
    // the end chunk's are among them.
    const struct {
        const char* call;
        int err;
        unsigned step;
    } cases[] = {{"pwrite", ENOSPC, 5}, {"fsync", EIO, 1}, {"close", EIO, 1}, {"link", EIO, 1}, {"rename", ENOSPC, 1}};
    for (const auto& c : cases) {
        ks::test::sweepFailing({c.call, 1, c.err, false, dir}, [&](const ks::test::FailCall& fail) {
            ks::test::writeFile(ms, earlierMS);
            ks::test::writeFile(uv, earlierUV);
            const ks::test::FailedRun r = ks::test::runFailing(fail, {kProgram, ms, uv});
            SCOPED_TRACE(ks::test::describe(fail) + "\n" + r.log + r.err);
            EXPECT_FALSE(ks::test::sanitizerReported(r.err));
            const bool msFailed = r.err.find("writing " + ms + " failed") != std::string::npos ||
                                  r.err.find("cannot write " + ms + ":") != std::string::npos;
            const bool uvFailed = r.err.find("writing " + uv + " failed") != std::string::npos ||
                                  r.err.find("cannot write " + uv + ":") != std::string::npos;
            if (r.exitCode != 0) {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_TRUE(msFailed || uvFailed);
                EXPECT_NE(r.err.find(std::strerror(c.err)), std::string::npos);
            }
            for (const auto& [file, earlier, failed] :
                 {std::tuple(ms, earlierMS, msFailed), std::tuple(uv, earlierUV, uvFailed)}) {
                // A failed file, and the UV run after a failed MS run (never
                // begun), keep what they held; any other was stored whole.
                if (failed || (file == uv && msFailed)) {
                    EXPECT_TRUE(ks::test::readFile(file) == earlier) << file;
                } else {
                    const rawengine::CRawfile raw(ks::reg::wideFromUtf8(file));
                    EXPECT_FALSE(raw.IsError()) << file << ": " << ks::reg::utf8FromWide(raw.GetErrorMessage());
                    EXPECT_EQ(raw.GetAcquisitionFlags(), 0u) << file;
                }
            }
            EXPECT_EQ(ks::listFolderNoCase(dir), (std::vector<std::string>{"ms.raw", "uv.raw"}));
            return r.injected;
        }, 64, c.step);
    }
}

// Long names and folders that went: each failure names the system's
// reason, and a name the system can write is written. Before, a name of
// 256 bytes and a deleted current folder gave "the writer's error 1", and
// a path of 4,091 bytes failed at Close because the hidden name beside it
// would pass the longest path.
TEST(VirtualRaw, LongNamesAndDeletedFoldersAreWrittenOrNamed)
{
    ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
    const std::string dir = ks::test::tempDir();
    const std::string tooLong = dir + "/" + std::string(252, 'm') + ".raw";
    ks::test::RunResult r = ks::test::run({kProgram, tooLong, dir + "/uv.raw"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "virtualraw: cannot make " + tooLong + ": File name too long\n");

    const std::string gone = dir + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    r = ks::test::run({"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$0\" ms.raw uv.raw", kProgram, gone});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "virtualraw: cannot make ms.raw: the folder . was deleted (No such file or directory)\n");

    // The longest name, twice over itself, and a short name at the end of
    // a path of 4,091 bytes.
    const std::string longest = dir + "/" + std::string(251, 'n') + ".raw";
    std::string deep = dir;
    while (deep.size() + 201 + 7 < 4091)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(4091 - 7 - 1 - deep.size(), 'e');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string deepFile = deep + "/ms.raw";
    ASSERT_EQ(deepFile.size(), 4091u);
    for (const std::string& ms : {longest, longest, deepFile}) {
        r = ks::test::run({kProgram, ms, dir + "/uv.raw"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const rawengine::CRawfile file(ks::reg::wideFromUtf8(ms));
        ASSERT_FALSE(file.IsError()) << ks::reg::utf8FromWide(file.GetErrorMessage());
        EXPECT_EQ(file.Controller(0).NumSpectra(), 6);
    }
    EXPECT_EQ(ks::listFolderNoCase(deep), std::vector<std::string>{"ms.raw"});
}

// Two members of a lab's group in its shared folder write over each
// other's runs: Anna's new files take 0666 less her umask, or the
// folder's default ACL, so Ben may write over them; his run stays the
// group's, so Anna writes it again. Before, the writers made every file
// 0644 (an ACL's mask r--), and Ben's save was refused ("cannot make
// ms.raw: Permission denied") unless Anna had opened her files by hand.
TEST(VirtualRaw, AColleaguesRunStaysTheGroups)
{
    ASSERT_TRUE(ks::test::registerComponents({"Ombrel2"}));
    const ks::test::TestUser anna{61001, 61001, {61001, 61000}};
    const ks::test::TestUser ben{61002, 61002, {61002, 61000}};
    std::vector<std::string> asAnna, asBen;
    std::string whyNot;
    if (!ks::test::userPrefix(anna, asAnna, &whyNot) || !ks::test::userPrefix(ben, asBen, &whyNot))
        GTEST_SKIP() << whyNot;
    // The registry and the folders within their reach.
    const std::string tmp = ks::test::tempDir();
    ASSERT_EQ(chmod(tmp.c_str(), 0755), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp + "/registry"))
        chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    const struct {
        const char* what;
        const char* folder;
        unsigned mode;       // of the folder, owned by the group
        const char* acl;     // the folder's default ACL, or null
        const char* umask;   // the members'
        unsigned fileMode;   // of a run Anna made
    } cases[] = {
        {"setgid folder, umask 002", "setgid", 02775, nullptr, "002", 0664},
        {"setgid folder, default ACL, umask 022", "acl", 02755, "d:u::rwx,d:g::r-x,d:g:61000:rwx,d:m::rwx,d:o::r-x",
         "022", 0664},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = tmp + "/" + c.folder;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chown(dir.c_str(), 0, 61000), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
        if (c.acl) {
            const ks::test::RunResult set =
                ks::test::run({"/usr/bin/setfacl", "-m", std::string("g:61000:rwx,") + c.acl, dir});
            if (set.exitCode != 0) {
                ADD_FAILURE() << "no default ACL here (setfacl from the Debian package acl): " << set.err;
                continue;
            }
        }
        const std::string ms = dir + "/ms.raw", uv = dir + "/uv.raw";
        auto runAs = [&](const std::vector<std::string>& user) {
            std::vector<std::string> argv = user;
            argv.insert(argv.end(), {"/bin/sh", "-c", std::string("umask ") + c.umask + " && exec \"$0\" \"$@\"",
                                     kProgram, ms, uv});
            return ks::test::run(argv);
        };
        ks::test::RunResult r = runAs(asAnna);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(stat(ms.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.fileMode);
        r = runAs(asBen);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(stat(ms.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 61002u);
        EXPECT_EQ(st.st_mode & 0777, c.fileMode);
        r = runAs(asAnna);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ks::listFolderNoCase(dir), (std::vector<std::string>{"ms.raw", "uv.raw"}));
    }
}

}  // namespace
