// tavrion-rawfile: the sample, its dump and the exit codes; the sample is
// recognised by the test the dataset reader makes on raw files.
#include "rawtest.h"

#include "ksfailcall.h"
#include "ksfiles.h"
#include "ksotheruser.h"

#include "rawwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace rawtest;

namespace {

const std::string kTool = std::string(KS_BIN_DIR) + "/tavrion-rawfile";

// The recognition of raw files by the dataset reader: a ".raw" path of a
// file whose first 20 bytes hold "Pardinel" as the low bytes of the
// 16-bit characters at offsets 2 to 17.
bool looksLikeRawFile(const std::string& path)
{
    if (path.size() < 4 || ks::foldCaseUtf8(path.substr(path.size() - 4)) != ".raw")
        return false;
    const std::string bytes = ks::test::readFile(path);
    if (bytes.size() < 20)
        return false;
    const char letters[] = "Pardinel";
    for (int i = 0; i < 8; ++i)
        if (bytes[size_t(2 + 2 * i)] != letters[i])
            return false;
    return true;
}

}  // namespace

TEST(RawTool, MakeSampleThenDumpListsFourControllers)
{
    const std::string path = tempPath("s.raw");
    const auto made = ks::test::run({kTool, "make-sample", path});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(looksLikeRawFile(path));
    EXPECT_EQ(ks::test::readFile(path), SerializeRawFile(MakeSampleFile()));  // deterministic

    const auto dump = ks::test::run({kTool, "dump", path});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    for (const char* line : {"Controllers: 4\n", "  1. mass spectrometer 1: 30 scans (1-30), 0.50-1.95 min",
                             "  2. UV detector 1: 40 scans", "  3. PDA detector 1: 20 scans",
                             "  4. analog input 1: 30 scans", "channel labels: \"UV 254 nm\", \"\", \"UV 280 nm\"",
                             "Instrument methods: 2\n", "\"LC Pump\": Flow 0.300 mL/min\n",
                             "30 trailer records, 2 tune segments", "Format version: 31\n",
                             "Created: 2024-03-14 10:22:00 UTC\n",
                             "Filters of mass spectrometer 1, in order of first appearance: 14\n"
                             "  FTMS + p ESI Full ms [100.00-1000.00]\n"
                             "  ITMS + c ESI d Full ms2 500.75@35.00 [135.00-1000.00]\n"
                             "  ITMS + c ESI d Full ms3 500.75@35.00 639.67@35.00 [172.00-660.00]\n"
                             "  FTMS + p ESI Z ms [495.00-505.00]\n"
                             "  FTMS + p ESI SIM ms [400.00-410.00]\n"
                             "  ITMS + c ESI d Full ms2 623.30@35.00 [168.00-1000.00]\n"})
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
}

// A writer keeps the time it created its file in UTC (a file written at
// 09:21 in Tokyo says 00:21), and the dump says so: the same line in every
// zone the dump runs in.
TEST(RawTool, TheCreationTimeIsShownInUtc)
{
    const std::string path = tempPath("now.raw");
    const std::time_t before = std::time(nullptr);
    {
        CVirtualUVWriter w(wide(path));
        ASSERT_FALSE(w.IsError());
        w.Finish();
    }
    const std::time_t after = std::time(nullptr);
    std::vector<std::string> written;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm utc{};
        gmtime_r(&t, &utc);
        char line[64];
        std::strftime(line, sizeof line, "Created: %Y-%m-%d %H:%M:%S UTC\n", &utc);
        written.push_back(line);
    }
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        const auto dump = ks::test::run({kTool, "dump", path}, {std::string("TZ=") + zone});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        const size_t at = dump.out.find("Created: ");
        ASSERT_NE(at, std::string::npos) << dump.out;
        const std::string line = dump.out.substr(at, dump.out.find('\n', at) + 1 - at);
        EXPECT_NE(std::find(written.begin(), written.end(), line), written.end()) << line;
    }
}

TEST(RawTool, ExitCodes)
{
    const std::string damaged = tempPath("damaged.raw");
    std::string bytes = SerializeRawFile(MakeSampleFile());
    // The last byte of the file's index (the dump reads the index, not
    // the scans): its checksum no longer matches.
    size_t at = 0;
    for (const ChunkAt& c : chunksOf(bytes))
        if (c.tag == format::kTagIndex)
            at = c.offset + format::kChunkHeaderSize + c.length - 1;
    ASSERT_NE(at, 0u);
    bytes[at] = char(bytes[at] ^ 1);
    ks::test::writeFile(damaged, bytes);
    const auto bad = ks::test::run({kTool, "dump", damaged});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("tavrion-rawfile: error 8: " + damaged + ": ", 0), 0u) << bad.err;

    const auto missing = ks::test::run({kTool, "dump", tempPath("none.raw")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("error 1: "), std::string::npos);

    const auto unwritable = ks::test::run({kTool, "make-sample", tempPath("no/folder/s.raw")});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("cannot be created"), std::string::npos);

    // A bad argument is named, then the usage follows.
    const std::string usage = "usage: tavrion-rawfile make-sample FILE\n       tavrion-rawfile dump FILE\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } badArgs[] = {
        {{}, usage},
        {{"frobnicate", "x"}, "tavrion-rawfile: unknown command \"frobnicate\"; allowed: make-sample, dump, --help\n" + usage},
        {{"list"}, "tavrion-rawfile: unknown command \"list\"; allowed: make-sample, dump, --help\n" + usage},
        {{"--bogus"}, "tavrion-rawfile: unknown command \"--bogus\"; allowed: make-sample, dump, --help\n" + usage},
        {{"dump\x1b[2J", "x.raw"},
         "tavrion-rawfile: unknown command \"dump\\x1B[2J\"; allowed: make-sample, dump, --help\n" + usage},
        {{"dump"}, "tavrion-rawfile: dump takes FILE; got 0 arguments\n" + usage},
        {{"dump", "a.raw", "b.raw"}, "tavrion-rawfile: dump takes FILE; got 2 arguments\n" + usage},
        {{"make-sample", ""}, "tavrion-rawfile: make-sample takes FILE; got an empty name\n" + usage},
    };
    for (const auto& c : badArgs) {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = ks::test::run(argv);
        EXPECT_EQ(r.exitCode, 2) << c.args.size();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    const auto help = ks::test::run({kTool, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.err, "");
}

// make-sample writes beside FILE and moves the sample there once whole.
// Under a file-size limit below the sample's size the write fails and says
// so, and the file stored before is left byte for byte, with nothing
// beside it. The tool ignores the limit's signal itself, so a user's
// ulimit gets the message too.
TEST(RawTool, MakeSampleThatCannotBeWrittenLeavesTheEarlierFile)
{
    const std::string folder = tempPath("out");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/s.raw";
    const std::string earlier = SerializeRawFile(MakeDistinctFiltersFile(3));
    ks::test::writeFile(path, earlier);
    ASSERT_GT(SerializeRawFile(MakeSampleFile()).size(), 4096u);

    // 8 blocks of 512 bytes.
    const auto r = ks::test::run({"/bin/sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\"", kTool, "make-sample", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tavrion-rawfile: " + path + ": cannot be written (File too large)\n");
    EXPECT_EQ(r.out, "");
    const std::string after = ks::test::readFile(path);
    EXPECT_TRUE(after == earlier) << after.size() << " bytes, " << earlier.size() << " before";
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"s.raw"});
    const auto dump = ks::test::run({kTool, "dump", path});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;

    // Without the limit the sample replaces it, through a link to it, with
    // its permissions kept and the link left a link.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string link = tempPath("link.raw");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    const auto made = ks::test::run({kTool, "make-sample", link});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(ks::test::readFile(path) == SerializeRawFile(MakeSampleFile()));
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"s.raw"});
}

// The sample replaces a file under a name as long as a name may be (the
// file written beside it takes a shorter name of its own), and the file
// keeps its owner and group where the tool may give them (as root).
TEST(RawTool, MakeSampleOverAnotherUsersFileOfTheLongestName)
{
    const std::string folder = tempPath("long");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string name = std::string(251, 's') + ".raw";
    const std::string path = folder + "/" + name;
    ks::test::writeFile(path, "earlier");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const auto r = ks::test::run({kTool, "make-sample", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ks::test::readFile(path) == SerializeRawFile(MakeSampleFile()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{name});
}

// A sample that cannot keep the owner and group of the file it replaces
// is not put in place, and the tool says what could not be kept: as root,
// an fchown failing with EDQUOT (the owner's quota full, injected at the
// call through the environment); as another user, who may write the file
// but owns it not, a refusal before anything is written. The file stays
// as it was, and nothing beside it. Before, root's sample left the file
// root's, and another user's made it theirs, with status 0.
TEST(RawTool, MakeSampleKeepsTheOwnerOrFails)
{
    const std::string folder = tempPath("owned");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string path = folder + "/s.raw";
    const bool root = geteuid() == 0;
    ks::test::writeFile(path, "earlier");
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const auto quota = ks::test::run({kTool, "make-sample", path},
                                     {"KESTROM_TEST_FAIL_CALLS=fchown=" + std::to_string(EDQUOT)});
    EXPECT_NE(quota.exitCode, 0);
    EXPECT_NE(quota.err.find("could not be given to the new file: " + std::string(std::strerror(EDQUOT))),
              std::string::npos)
        << quota.err;
    if (root) {
        EXPECT_NE(quota.err.find("owner and group (user 4321, group 8765)"), std::string::npos) << quota.err;
    }
    EXPECT_EQ(ks::test::readFile(path), "earlier");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"s.raw"});

    const ks::test::TestUser carl{61003, 61003, {61003}};
    std::vector<std::string> asCarl;
    std::string whyNot;
    if (!ks::test::userPrefix(carl, asCarl, &whyNot))
        GTEST_SKIP() << whyNot;
    ASSERT_EQ(chmod(ks::test::tempDir().c_str(), 0755), 0);
    asCarl.insert(asCarl.end(), {kTool, "make-sample", path});
    const auto refused = ks::test::run(asCarl);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("cannot keep the file's owner, user 4321, and its group, group 8765"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ks::test::readFile(path), "earlier");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"s.raw"});
}

// A name that is no regular file is neither opened (a FIFO would hold the
// open) nor replaced; each failure names the file and the reason.
TEST(RawTool, MakeSampleOntoWhatIsNoFile)
{
    const std::string fifo = tempPath("pipe.raw");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = tempPath("folder.raw");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string missing = tempPath("no/folder/s.raw");
    const struct {
        const char* what;
        std::string path;
        std::string reason;
    } cases[] = {
        {"FIFO", fifo, "not a regular file"},
        {"folder", folder, "cannot be created (Is a directory)"},
        {"missing folder", missing, "cannot be created (No such file or directory)"},
        {"device", "/dev/null", "not a regular file"},
        {"where no file can be made", "/proc/sys/s.raw", "cannot be created (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = ks::test::run({"/usr/bin/timeout", "-s", "KILL", "20", kTool, "make-sample", c.path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "tavrion-rawfile: " + c.path + ": " + c.reason + "\n");
    }
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(ks::listFolderNoCase(folder).empty());
}

// A name that is no UTF-8 is the file written and read: make-sample of
// t\xE9.raw writes that name (not the replacement character's, not the
// UTF-8 letter's), a dump of t\xE8.raw finds no file, and a second sample
// under that name is a second file.
TEST(RawTool, NamesThatAreNotUtf8AreTheFilesWrittenAndRead)
{
    const std::string dir = tempPath("t\xE9");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string e9 = dir + "/t\xE9.raw", e8 = dir + "/t\xE8.raw";
    const auto made = ks::test::run({kTool, "make-sample", e9});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(ks::listFolderNoCase(dir), std::vector<std::string>{"t\xE9.raw"});
    EXPECT_EQ(ks::test::readFile(e9), SerializeRawFile(MakeSampleFile()));

    const auto missing = ks::test::run({kTool, "dump", e8});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("error 1: "), std::string::npos) << missing.err;
    const auto dump = ks::test::run({kTool, "dump", e9});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("Controllers: 4\n"), std::string::npos) << dump.out;

    ASSERT_EQ(ks::test::run({kTool, "make-sample", e8}).exitCode, 0);
    EXPECT_EQ(ks::listFolderNoCase(dir), (std::vector<std::string>{"t\xE8.raw", "t\xE9.raw"}));
}

// The dump of a file whose reads fail, are interrupted or answer short:
// an interrupted or short read prints exactly what the clean dump prints;
// a failing call exits 1 naming the file and the system's reason, or (a
// call the dump could do without) prints the clean dump.
TEST(RawTool, DumpWithFailingOrShortReads)
{
    const std::string path = tempPath("s.raw");
    ASSERT_EQ(ks::test::run({kTool, "make-sample", path}).exitCode, 0);
    const auto clean = ks::test::run({kTool, "dump", path});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const struct {
        const char* call;
        int err;  // 0: a short count
    } modes[] = {{"open", EIO}, {"open", EINTR}, {"read", EIO},  {"read", EINTR}, {"read", 0},
                 {"pread", EIO}, {"pread", 0},   {"fstat", EIO}, {"lseek", EIO}};
    for (const auto& m : modes) {
        for (const bool later : {false, true}) {
            if (later && m.err != 0)
                continue;  // every later call short; a failure persisting is the first one again
            const ks::test::FailCall fail{m.call, 1, m.err ? m.err : EIO, later, "s.raw", m.err == 0};
            ks::test::sweepFailing(fail, [&](const ks::test::FailCall& f) {
                const ks::test::FailedRun r = ks::test::runFailing(f, {kTool, "dump", path});
                SCOPED_TRACE(ks::test::describe(f));
                EXPECT_FALSE(ks::test::sanitizerReported(r.err)) << r.err;
                if (m.err != EIO || r.exitCode == 0) {
                    EXPECT_EQ(r.exitCode, 0) << r.err;
                    EXPECT_EQ(r.out, clean.out);
                } else {
                    EXPECT_EQ(r.exitCode, 1);
                    EXPECT_NE(r.err.find(path + ": cannot be read (Input/output error)"), std::string::npos) << r.err;
                }
                return r.injected;
            });
        }
    }
}
