// The file written beside its name in the folders labs share: a group
// member's save keeps the group, the ACL and the user attributes of the
// file it replaces; a writer on another machine or in another PID
// namespace keeps its file while it writes; long names keep names of their
// own beside them; a path near the longest the system takes is written;
// and a hidden name swapped for another file is never renamed over the
// target.
#include "ksfiles.h"
#include "ksotheruser.h"
#include "ksreplacingfile.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sharedfolder {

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

// A process number that names no process here (as a writer's on another
// machine), or 0.
pid_t numberOfNoProcessHere()
{
    int pidMax = 32768;
    std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
    for (pid_t p = pid_t(pidMax - 1); p > 1000; --p)
        if (::kill(p, 0) != 0 && errno == ESRCH)
            return p;
    return 0;
}

// A save of `bytes` over `path`: 0, or what failed (1 no file to write,
// 2 the write, 3 the commit).
int save(const std::string& path, const std::string& bytes, bool unnamed = true)
{
    ks::ReplacingFile::Options o;
    o.allowUnnamed = unnamed;
    ks::ReplacingFile f(path, o);
    if (f.fd() < 0)
        return 1;
    if (!writeAll(f.fd(), bytes))
        return 2;
    return f.commit() ? 0 : 3;
}

std::string attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")" : std::string(value, size_t(n));
}

// A program of the acl package, by its full path; empty when missing.
std::string aclTool(const std::string& name)
{
    for (const char* folder : {"/usr/bin/", "/bin/"})
        if (::access((folder + name).c_str(), X_OK) == 0)
            return folder + name;
    return std::string();
}

// The ACL as getfacl prints it, numeric and without the header: an
// independent reading of what the kernel enforces.
std::string aclOf(const std::string& path)
{
    const ks::test::RunResult r = ks::test::run({aclTool("getfacl"), "--omit-header", "--numeric", path});
    return r.exitCode == 0 ? r.out : "getfacl failed: " + r.err;
}

// Members of the lab's group 61000, a colleague outside it, and the
// group: ids no account needs to have.
const unsigned kLab = 61000;
const ks::test::TestUser kAnna{61001, 61001, {61001, kLab}};
const ks::test::TestUser kBen{61002, 61002, {61002, kLab}};
const ks::test::TestUser kCarl{61003, 61003, {61003}};

class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!ks::test::canActAsOtherUsers(&why))
            GTEST_SKIP() << why;
        ASSERT_EQ(::chmod(ks::test::tempDir().c_str(), 0755), 0);
        fs::create_directory(folder);
        // The project folder: the group's and writable by it (new files
        // in it take their maker's group).
        ASSERT_EQ(::chown(folder.c_str(), 0, kLab), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    }
    // What `user` may do with `path`: open it for reading and writing.
    bool mayWrite(const ks::test::TestUser& user, const std::string& path)
    {
        return ks::test::runAsUser(user, [&] {
                   const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
                   if (fd < 0)
                       return 1;
                   ::close(fd);
                   return 0;
               }) == 0;
    }
    std::string folder = ks::test::tempDir() + "/project";
};

// A save as `user` of `bytes` over `path` in a child that is that user:
// 0, or what failed (as save()); the reason the save gives in `why`.
int saveAs(const ks::test::TestUser& user, const std::string& path, const std::string& bytes, bool unnamed,
           std::string& why)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const int code = ks::test::runAsUser(user, [&] {
        ks::ReplacingFile::Options o;
        o.allowUnnamed = unnamed;
        ks::ReplacingFile f(path, o);
        int result = 0;
        if (f.fd() < 0)
            result = 1;
        else if (!f.write(bytes))
            result = 2;
        else if (!f.commit())
            result = 3;
        const std::string text = f.why() + "\n" + std::to_string(f.error());
        if (::write(out[1], text.data(), text.size()) != ssize_t(text.size()))
            return 9;
        return result;
    });
    ::close(out[1]);
    why.clear();
    char c = 0;
    while (::read(out[0], &c, 1) == 1)
        why += c;
    ::close(out[0]);
    return code;
}

// Who may use a file, as its owner, group, permission bits, ACL and user
// attribute say.
struct Access {
    unsigned uid = 0, gid = 0, mode = 0;
    std::string acl, attribute, bytes;
    bool operator==(const Access& o) const
    {
        return uid == o.uid && gid == o.gid && mode == o.mode && acl == o.acl && attribute == o.attribute &&
               bytes == o.bytes;
    }
};

std::ostream& operator<<(std::ostream& out, const Access& a)
{
    return out << a.uid << ":" << a.gid << " " << std::oct << a.mode << std::dec << " [" << a.acl << "] "
               << a.attribute << " \"" << a.bytes << "\"";
}

Access accessOf(const std::string& path)
{
    Access a;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return a;
    a.uid = st.st_uid;
    a.gid = st.st_gid;
    a.mode = st.st_mode & 07777;
    a.acl = aclOf(path);
    a.attribute = attribute(path, "user.project");
    a.bytes = ks::test::readFile(path);
    return a;
}

// Anna's file of the lab's group, with Carl (not in the group) named
// read-write in its ACL and a user attribute, in a folder everybody may
// write. Only a save that keeps its owner and its group is made: Anna's.
// Ben (in the group, not the owner) and Carl (through the ACL alone) are
// refused with what cannot be kept, and the file stays as it was, with
// nothing beside it. So is Anna where the file's group is one she is not
// in, and Carl in a set-group-id folder of the group, which would keep
// the group but make him the owner. Before, Ben's save made the file his;
// Carl's made it carl:carl with the old bits, so Anna and the group lost
// their access and Carl's group gained one, and the save said nothing;
// later, in the set-group-id folder, Carl's save answered 0 and the file
// was his.
TEST_F(SharedFolder, OnlyASaveThatKeepsOwnerAndGroupIsMade)
{
    if (aclTool("setfacl").empty() || aclTool("getfacl").empty())
        GTEST_SKIP() << "no setfacl and getfacl (Debian package acl, installed by scripts/setup)";
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string target = folder + "/ms.raw";
    const ks::test::TestUser dora{61004, 61004, {61004}};
    // An ACL longer than a kilobyte: the owning group may only read, Ben
    // writes through an entry of his own, and 130 readers are named.
    std::string longAcl = "g::r,u:61002:rw";
    for (unsigned reader = 70000; reader < 70130; ++reader)
        longAcl += ",u:" + std::to_string(reader) + ":r";
    const struct {
        const char* name;
        const ks::test::TestUser& user;
        unsigned owner, group;
        unsigned folderMode, mode;
        const char* lost;  // what the refusal names; null: saved
        std::string acl = "u:61003:rw";
    } cases[] = {
        {"the owner, in the group", kAnna, kAnna.uid, kLab, 0777, 0660, nullptr},
        // The member becomes the owner: Anna, in the group, may do what
        // she did, and Ben too, as the two classes allow the same.
        {"a member of the group", kBen, kAnna.uid, kLab, 0777, 0660, nullptr},
        // Anna would lose running it.
        {"a member, where the owner may do more than the group", kBen, kAnna.uid, kLab, 0777, 0760,
         "owner, user 61001 (only"},
        {"a colleague named in the ACL", kCarl, kAnna.uid, kLab, 0777, 0660,
         "owner, user 61001, and its group, group 61000"},
        {"the owner, not in the group", dora, dora.uid, kLab, 0777, 0660, "group, group 61000"},
        // The folder gives every new file its group.
        {"the owner, not in the group, in a set-group-id folder", dora, dora.uid, kLab, 02777, 0660, nullptr},
        // The folder keeps the group, yet only a member takes a file over:
        // as its owner Carl could lock Anna and the group out.
        {"a colleague named in the ACL, in a set-group-id folder of the group", kCarl, kAnna.uid, kLab, 02777, 0660,
         "owner, user 61001 (only its owner or the super-user may give a file its owner, and only a member of its "
         "group may take it over)"},
        // The group's bits show the mask (read-write); its entry says read.
        {"a member, where a long ACL gives the group less than the owner", kBen, kAnna.uid, kLab, 0777, 0660,
         "owner, user 61001 (only", longAcl},
    };
    for (const auto& c : cases)
        for (bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed" : ", hidden"));
            ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
            fs::remove(target);
            ks::test::writeFile(target, "Anna's run");
            ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            if (::setxattr(target.c_str(), "user.project", "orange", 6, 0) != 0)
                GTEST_SKIP() << "the test's file system keeps no user attributes: " << std::strerror(errno);
            const ks::test::RunResult set = ks::test::run({aclTool("setfacl"), "-m", c.acl, target});
            if (set.exitCode != 0)
                GTEST_SKIP() << "no ACL can be set here: " << set.err;
            ASSERT_TRUE(mayWrite(c.user, target));
            const Access before = accessOf(target);

            std::string why;
            const int code = saveAs(c.user, target, "the save", unnamed, why);
            Access expected = before;
            if (!c.lost) {
                EXPECT_EQ(code, 0) << why;
                expected.bytes = "the save";
                expected.uid = c.user.uid;
            } else {
                EXPECT_EQ(code, 1) << why;
                EXPECT_NE(why.find(std::string("cannot keep the file's ") + c.lost), std::string::npos) << why;
                EXPECT_NE(why.find("would change who may use the file"), std::string::npos) << why;
                EXPECT_EQ(why.substr(why.rfind('\n') + 1), std::to_string(EPERM));
            }
            EXPECT_EQ(accessOf(target), expected);
            EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"ms.raw"});
        }
}

// In a sticky folder of the group (as /tmp is for all) only a file's
// owner may replace it: a member's save is refused, and says so, naming
// the folder. Before, it said only "Operation not permitted".
TEST_F(SharedFolder, ASaveInAStickyFolderNamesIt)
{
    ASSERT_EQ(::chmod(folder.c_str(), 01775), 0);
    const std::string target = folder + "/ms.raw";
    ks::test::writeFile(target, "Anna's run");
    ASSERT_EQ(::chown(target.c_str(), kAnna.uid, kLab), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    for (bool unnamed : {true, false}) {
        ks::test::writeFile(target, "Anna's run");
        std::string why;
        EXPECT_EQ(saveAs(kBen, target, "Ben's run", unnamed, why), 1);
        EXPECT_NE(why.find("in the sticky folder " + folder + " only the file's owner"), std::string::npos) << why;
        EXPECT_EQ(ks::test::readFile(target), "Anna's run");
        EXPECT_EQ(saveAs(kAnna, target, "Anna's again", unnamed, why), 0) << why;
        EXPECT_EQ(ks::test::readFile(target), "Anna's again");
        EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"ms.raw"});
    }
}

// Anna's private file that names Carl read-write in its ACL: her save
// keeps the ACL, so Carl may still write it and the group, whose bits
// showed the ACL's mask, still may not. Before, the ACL went and its mask
// became the group's permission: Carl lost his access, the group gained.
TEST_F(SharedFolder, ASaveKeepsTheAcl)
{
    const std::string target = folder + "/notes.lmd";
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
        fs::remove(target);
        ASSERT_EQ(ks::test::runAsUser(kAnna, [&] { return save(target, "v1"); }), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        if (aclTool("setfacl").empty() || aclTool("getfacl").empty())
            GTEST_SKIP() << "no setfacl and getfacl (Debian package acl, installed by scripts/setup)";
        const ks::test::RunResult set = ks::test::run({aclTool("setfacl"), "-m", "u:61003:rw", target});
        if (set.exitCode != 0)
            GTEST_SKIP() << "no ACL can be set here (setfacl from the Debian package acl, a file system with "
                            "ACLs): "
                         << set.err;
        const std::string acl = aclOf(target);
        ASSERT_NE(acl.find("user:61003:rw-"), std::string::npos) << acl;
        ASSERT_TRUE(mayWrite(kCarl, target));
        ASSERT_FALSE(mayWrite(kBen, target));

        ASSERT_EQ(ks::test::runAsUser(kAnna, [&] { return save(target, "v2", unnamed); }), 0);
        EXPECT_EQ(ks::test::readFile(target), "v2");
        EXPECT_EQ(aclOf(target), acl);
        EXPECT_TRUE(mayWrite(kCarl, target)) << "the named colleague lost his access";
        EXPECT_FALSE(mayWrite(kBen, target)) << "the group gained access";
    }
}

// Where the old file's attributes cannot be listed (an I/O error, or a
// file system that says it has none although the new file, in the same
// folder, lists its own; injected at the call), its ACL and user
// attribute are unknown: the save fails and the file keeps them, and
// Carl his access. Before, the list's failure read as "no attributes":
// the save succeeded and dropped both.
TEST_F(SharedFolder, AttributesThatCannotBeReadFailTheSave)
{
    if (aclTool("setfacl").empty() || aclTool("getfacl").empty())
        GTEST_SKIP() << "no setfacl and getfacl (Debian package acl, installed by scripts/setup)";
    const std::string target = folder + "/notes.lmd";
    for (const int err : {EIO, EOPNOTSUPP})
        for (bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(std::strerror(err)) + (unnamed ? ", unnamed" : ", hidden"));
            ks::test::writeFile(target, "v1");
            ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            if (::setxattr(target.c_str(), "user.project", "orange", 6, 0) != 0)
                GTEST_SKIP() << "the test's file system keeps no user attributes: " << std::strerror(errno);
            const ks::test::RunResult set = ks::test::run({aclTool("setfacl"), "-m", "u:61003:rw", target});
            if (set.exitCode != 0)
                GTEST_SKIP() << "no ACL can be set here: " << set.err;
            const std::string acl = aclOf(target);

            ks::ReplacingFile::Options o;
            o.allowUnnamed = unnamed;
            ks::ReplacingFile f(target, o);
            ASSERT_TRUE(f.write("v2"));
            ks::testhook::failCall("listxattr", err);
            const bool committed = f.commit();
            ks::testhook::failCall("listxattr", 0);
            EXPECT_FALSE(committed);
            EXPECT_EQ(f.error(), err);
            EXPECT_NE(f.why().find("ACL and user attributes could not be kept"), std::string::npos) << f.why();
            EXPECT_EQ(ks::test::readFile(target), "v1");
            EXPECT_EQ(aclOf(target), acl);
            EXPECT_EQ(attribute(target, "user.project"), "orange");
            EXPECT_TRUE(mayWrite(kCarl, target));
            EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"notes.lmd"});
        }
}

// The hidden file of a save where unnamed files are refused cannot be
// opened by another user while it is written, whatever the umask.
TEST_F(SharedFolder, TheHiddenFileIsClosedToOthersWhileWritten)
{
    const std::string target = folder + "/private.lmd";
    ks::test::writeFile(target, "secret");
    ASSERT_EQ(::chown(target.c_str(), kAnna.uid, kLab), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    int path[2];
    ASSERT_EQ(::pipe(path), 0);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(path[0]);
        ::close(go[1]);
        const int code = ks::test::runAsUser(kAnna, [&] {
            ::umask(0);
            ks::ReplacingFile::Options hidden;
            hidden.allowUnnamed = false;
            ks::ReplacingFile f(target, hidden);
            if (f.kind() != ks::ReplacingFile::Kind::Hidden || !f.write("new secret"))
                return 1;
            const std::string p = f.path() + "\n";
            if (::write(path[1], p.data(), p.size()) != ssize_t(p.size()))
                return 2;
            char c = 0;
            if (::read(go[0], &c, 1) != 1)
                return 3;
            return f.commit() ? 0 : 4;
        });
        ::_exit(code);
    }
    ::close(path[1]);
    ::close(go[0]);
    std::string hiddenPath;
    char c = 0;
    while (::read(path[0], &c, 1) == 1 && c != '\n')
        hiddenPath += c;
    ::close(path[0]);
    ASSERT_FALSE(hiddenPath.empty());
    const bool benReads = ks::test::runAsUser(kBen, [&] {
                              const int fd = ::open(hiddenPath.c_str(), O_RDONLY | O_CLOEXEC);
                              return fd >= 0 ? 0 : 1;
                          }) == 0;
    EXPECT_FALSE(benReads) << "a member of the group opened the new content while it was written";
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ks::test::readFile(target), "new secret");
    EXPECT_TRUE(mayWrite(kBen, target));
}

// A folder whose default ACL gives every new file an ACL: a replaced file
// that had none gets none, so its permission bits say who may use it.
TEST_F(SharedFolder, AFileWithoutAnAclGetsNoneFromItsFolder)
{
    const std::string dir = folder + "/defaults";
    fs::create_directory(dir);
    if (aclTool("setfacl").empty())
        GTEST_SKIP() << "no setfacl (Debian package acl, installed by scripts/setup)";
    const ks::test::RunResult set = ks::test::run({aclTool("setfacl"), "-d", "-m", "u:61003:rw", dir});
    if (set.exitCode != 0)
        GTEST_SKIP() << "no default ACL can be set here: " << set.err;
    const std::string target = dir + "/plain.txt";
    ks::test::writeFile(target, "old");
    ASSERT_EQ(::removexattr(target.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(save(target, "new"), 0);
    char value[64];
    EXPECT_LT(::getxattr(target.c_str(), "system.posix_acl_access", value, sizeof value), 0);
    EXPECT_EQ(errno, ENODATA);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// ---------------------------------------------------------------- liveness

// A writer in another PID namespace (as on another machine) whose number
// names no process here: its hidden file lives while it writes, and its
// save succeeds although another save of the name came meanwhile. Before,
// the other save took the number for a dead writer and removed the file.
TEST(ReplacingFileLiveness, AWriterInAnotherPidNamespaceKeepsItsFile)
{
    std::string why;
    if (!ks::test::canActAsOtherUsers(&why))
        GTEST_SKIP() << "a PID namespace needs the super-user: " << why;
    const std::string folder = ks::test::tempDir() + "/share";
    fs::create_directory(folder);
    const std::string target = folder + "/run.txt";
    ks::test::writeFile(target, "old");

    // A number no process here has, for the writer over there.
    const pid_t remote = numberOfNoProcessHere();
    ASSERT_GT(remote, 0);

    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(40);
        const pid_t init = ::fork();  // the namespace's first process
        if (init == 0) {
            {
                std::ofstream last("/proc/sys/kernel/ns_last_pid");
                last << (remote - 1);
                if (!last.flush())
                    ::_exit(41);
            }
            const pid_t writer = ::fork();
            if (writer == 0) {
                if (::getpid() != remote)
                    ::_exit(42);
                ks::ReplacingFile::Options hidden;
                hidden.allowUnnamed = false;  // as where unnamed files are refused
                ks::ReplacingFile f(target, hidden);
                if (f.kind() != ks::ReplacingFile::Kind::Hidden || !writeAll(f.fd(), "remote"))
                    ::_exit(43);
                const std::string name = fs::path(f.path()).filename().string() + "\n";
                if (::write(ready[1], name.data(), name.size()) != ssize_t(name.size()))
                    ::_exit(44);
                char c = 0;
                if (::read(go[0], &c, 1) != 1)
                    ::_exit(45);
                ::_exit(f.commit() ? 0 : 46);
            }
            int status = 0;
            ::waitpid(writer, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 47);
        }
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 48);
    }
    ::close(ready[1]);
    ::close(go[0]);
    std::string name;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        name += c;
    ::close(ready[0]);
    if (name.empty()) {
        ::close(go[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 40 || code == 41 || code == 42)
            GTEST_SKIP() << "no PID namespace with a chosen number here (step " << code
                         << ": 40 unshare, 41 ns_last_pid, 42 the number)";
        FAIL() << "the writer over there ended with " << code;
    }
    EXPECT_EQ(name.rfind(".run.txt." + std::to_string(remote) + "-", 0), 0u) << name;
    EXPECT_TRUE(fs::exists(folder + "/" + name));

    // A save here meanwhile: it must leave the live writer's file.
    EXPECT_EQ(save(target, "here", false), 0);
    EXPECT_TRUE(fs::exists(folder + "/" + name)) << "the live writer's file was taken for a dead one's";
    EXPECT_EQ(ks::test::readFile(target), "here");

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer over there could not save";
    EXPECT_EQ(ks::test::readFile(target), "remote");
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{"run.txt"});
}

// Two names of 250 bytes that differ only after their first 200: each
// keeps hidden names of its own, and the save of one leaves what a killed
// writer of the other left (that goes with the other's next save).
TEST(ReplacingFileLiveness, LongNamesThatShareTheirStartStayApart)
{
    const std::string folder = ks::test::tempDir() + "/long";
    fs::create_directory(folder);
    const std::string first = folder + "/" + std::string(220, 'r') + std::string(26, 'a') + ".raw";
    const std::string second = folder + "/" + std::string(220, 'r') + std::string(26, 'b') + ".raw";
    ks::ReplacingFile::Options hidden;
    hidden.allowUnnamed = false;
    std::string leftOfSecond;
    ASSERT_TRUE(ks::test::killedInMidWrite(100, [&] {
        ks::ReplacingFile f(second, hidden);
        writeAll(f.fd(), std::string(1000, 'x'));
    }));
    for (const std::string& n : ks::listFolderNoCase(folder))
        leftOfSecond = n;
    ASSERT_FALSE(leftOfSecond.empty());
    {
        ks::ReplacingFile a(first, hidden);
        ks::ReplacingFile b(second, hidden);
        ASSERT_GE(a.fd(), 0);
        ASSERT_GE(b.fd(), 0);
        const std::string ha = fs::path(a.path()).filename().string();
        const std::string hb = fs::path(b.path()).filename().string();
        EXPECT_LE(ha.size(), 255u);
        EXPECT_NE(ha.substr(0, ha.find('.', 202)), hb.substr(0, hb.find('.', 202))) << ha << "\n" << hb;
    }
    // b's making removed what the killed writer of `second` left; make it again.
    ASSERT_TRUE(ks::test::killedInMidWrite(100, [&] {
        ks::ReplacingFile f(second, hidden);
        writeAll(f.fd(), std::string(1000, 'x'));
    }));
    std::vector<std::string> before = ks::listFolderNoCase(folder);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(save(first, "first", false), 0);
    EXPECT_TRUE(fs::exists(folder + "/" + before[0])) << "the save of one name removed the other's file";
    EXPECT_EQ(save(second, "second", false), 0);
    EXPECT_FALSE(fs::exists(folder + "/" + before[0]));
}

// ---------------------------------------------------------------- long paths and swapped names

class ReplacingFilePaths : public ::testing::TestWithParam<bool> {};

// A path of 4,091 bytes (a short name in a deep folder) is one the system
// writes: so is the file beside it, although its own path would pass the
// 4,095 bytes a path may have. Before, the hidden file could not be made,
// or the unnamed one not linked in.
TEST_P(ReplacingFilePaths, APathNearTheLongestIsWritten)
{
    const std::string name = "run-0001.raw";
    std::string folder = ks::test::tempDir();
    while (folder.size() + 201 + 1 + name.size() < 4091)
        folder += "/" + std::string(200, 'd');
    folder += "/" + std::string(4091 - name.size() - 1 - folder.size() - 1, 'e');
    fs::create_directories(folder);
    const std::string target = folder + "/" + name;
    ASSERT_EQ(target.size(), 4091u);
    ks::test::writeFile(target, "old");
    ks::ReplacingFile::Options o;
    o.allowUnnamed = GetParam();
    for (const char* bytes : {"first", "second"}) {
        ks::ReplacingFile f(target, o);
        ASSERT_GE(f.fd(), 0) << std::strerror(f.error());
        ASSERT_TRUE(writeAll(f.fd(), bytes));
        ASSERT_TRUE(f.commit()) << std::strerror(f.error());
        EXPECT_EQ(ks::test::readFile(target), bytes);
    }
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{name});
}

std::string g_folder;

// In the rename window: the hidden name is made to name another file.
void swapTheHiddenName()
{
    for (const std::string& n : ks::listFolderNoCase(g_folder))
        if (n.rfind(".run.txt.", 0) == 0) {
            const std::string decoy = g_folder + "/decoy";
            ks::test::writeFile(decoy, "decoy");
            ::rename(decoy.c_str(), (g_folder + "/" + n).c_str());
        }
}

// A hidden name that another user of a shared folder swapped for a file
// of theirs is not renamed over the target: the commit fails, the target
// keeps what it held, and their file stays where they put it.
TEST_P(ReplacingFilePaths, ASwappedHiddenNameIsNotPutInPlace)
{
    g_folder = ks::test::tempDir() + "/out";
    fs::create_directory(g_folder);
    const std::string target = g_folder + "/run.txt";
    ks::test::writeFile(target, "old");
    ks::ReplacingFile::Options o;
    o.allowUnnamed = GetParam();
    ks::ReplacingFile f(target, o);
    ASSERT_TRUE(writeAll(f.fd(), "new"));
    ks::testhook::setBetweenLinkAndRename(swapTheHiddenName);
    const bool committed = f.commit();
    ks::testhook::setBetweenLinkAndRename(nullptr);
    EXPECT_FALSE(committed);
    EXPECT_EQ(ks::test::readFile(target), "old");
    const std::vector<std::string> names = ks::listFolderNoCase(g_folder);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(ks::test::readFile(g_folder + "/" + names[0]), "decoy");
}

INSTANTIATE_TEST_SUITE_P(UnnamedOrHidden, ReplacingFilePaths, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Unnamed" : "Hidden"; });

}  // namespace sharedfolder

// ------------------------------------------------------- files marked in use

// One rule judges every file beside a name: a file is kept while a mark
// holds it (markInUse open for writing or for reading, a ReplacingFile
// writing its hidden file), whatever its process number names here, and
// one no mark holds was left by a writer that ended, although its number
// is that of a process that runs here (it may be another PID namespace's).
// So too where the kernel has no open-file locks and the marks are
// flocks. Before, a file whose number ran here was kept for ever, a
// number that named no process here was taken for an ended writer's, and
// a flock counted as no mark.
TEST(FilesBeside, AFileIsKeptWhileAMarkHoldsItWhateverItsNumber)
{
    for (const bool flocks : {false, true}) {
        SCOPED_TRACE(flocks ? "flocks (no open-file locks)" : "open-file locks");
        const std::string folder = ks::test::tempDir() + (flocks ? "/flocks" : "/beside");
        fs::create_directory(folder);
        const std::string name = folder + "/audit.mdb";
        const pid_t remote = sharedfolder::numberOfNoProcessHere();
        ASSERT_GT(remote, 0);
        const std::string marked = folder + "/.audit.mdb." + std::to_string(remote) + "-1.creating";
        const std::string markedForReading = folder + "/.audit.mdb." + std::to_string(remote) + "-4.creating";
        const std::string unmarked = folder + "/.audit.mdb." + std::to_string(remote) + "-2.creating";
        const std::string running = folder + "/.audit.mdb." + std::to_string(::getpid()) + "-3.creating";
        for (const std::string& f : {marked, markedForReading, unmarked, running})
            ks::test::writeFile(f, "building");
        if (flocks)
            ks::testhook::failCall("F_OFD_SETLK", EINVAL);

        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(marked.c_str(), O_RDWR);
            const int readOnly = ::open(markedForReading.c_str(), O_RDONLY);
            ks::ReplacingFile::Options hidden;
            hidden.allowUnnamed = false;
            ks::ReplacingFile writing(name, hidden);
            const char ok = fd >= 0 && ks::markInUse(fd) == 0 && readOnly >= 0 && ks::markInUse(readOnly) == 0 &&
                                    writing.kind() == ks::ReplacingFile::Kind::Hidden
                                ? 'y'
                                : 'n';
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            char c = 0;
            (void)::read(done[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        char ok = 0;
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(ok, 'y');

        auto sorted = [](std::vector<std::string> names) {
            std::sort(names.begin(), names.end());
            return names;
        };
        EXPECT_EQ(sorted(ks::namesBesideOfEndedProcesses(name, ".creating")), sorted({unmarked, running}));
        EXPECT_EQ(ks::namesBesideOfEndedProcesses(name, ".writing"), std::vector<std::string>{});

        ::close(done[1]);
        ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
        EXPECT_EQ(sorted(ks::namesBesideOfEndedProcesses(name, ".creating")),
                  sorted({marked, unmarked, running, markedForReading}));
        EXPECT_EQ(ks::namesBesideOfEndedProcesses(name, ".writing").size(), 1u);
        ks::testhook::failCall("F_OFD_SETLK", 0);
    }
}

// makeBeside makes a new file and marks it: renamed to a number that names
// no process here, it is kept while its descriptor is open.
TEST(FilesBeside, MakeBesideMarksWhatItMakes)
{
    const std::string folder = ks::test::tempDir() + "/made";
    fs::create_directory(folder);
    const std::string name = folder + "/audit.mdb";
    std::string made;
    const int fd = ks::makeBeside(name, ".creating", 0644, made);
    ASSERT_GE(fd, 3) << std::strerror(errno);
    EXPECT_EQ(made.rfind(folder + "/.audit.mdb." + std::to_string(::getpid()) + "-", 0), 0u) << made;
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    const std::string elsewhere = folder + "/.audit.mdb.999999999-1.creating";
    ASSERT_EQ(::rename(made.c_str(), elsewhere.c_str()), 0);
    EXPECT_EQ(ks::namesBesideOfEndedProcesses(name, ".creating"), std::vector<std::string>{});
    ::close(fd);
    EXPECT_EQ(ks::namesBesideOfEndedProcesses(name, ".creating"), std::vector<std::string>{elsewhere});
}

// removeEndedBeside removes what writers that ended left beside a name,
// with the files named after each (a database engine's journal), by the
// same rule: a file still marked stays with its companions, and so do
// other endings and other names.
TEST(FilesBeside, WhatEndedWritersLeftGoesWithItsCompanions)
{
    const std::string folder = ks::test::tempDir() + "/companions";
    fs::create_directory(folder);
    const std::string name = folder + "/audit.mdb";
    std::string made;
    const int live = ks::makeBeside(name, ".creating", 0644, made);
    ASSERT_GE(live, 0) << std::strerror(errno);
    const std::string ended = folder + "/.audit.mdb.4242-1.creating";
    for (const std::string& f : {ended, ended + "-journal", ended + "-wal", made + "-journal",
                                 folder + "/.audit.mdb.4242-2.writing", folder + "/.other.mdb.4242-1.creating"})
        ks::test::writeFile(f, "left");
    const std::vector<std::string> companions{"-journal", "-wal"};
    EXPECT_EQ(ks::removeEndedBeside(name, ".creating", companions), std::vector<std::string>{ended});
    const std::string madeName = fs::path(made).filename().string();
    std::vector<std::string> left{".audit.mdb.4242-2.writing", ".other.mdb.4242-1.creating", madeName,
                                  madeName + "-journal"};
    std::sort(left.begin(), left.end(), [](const std::string& a, const std::string& b) {
        return ks::compareNoCaseUtf8(a, b) < 0;
    });
    EXPECT_EQ(ks::listFolderNoCase(folder), left);
    ::close(live);
    EXPECT_EQ(ks::removeEndedBeside(name, ".creating", companions), std::vector<std::string>{made});
    EXPECT_EQ(ks::listFolderNoCase(folder),
              (std::vector<std::string>{".audit.mdb.4242-2.writing", ".other.mdb.4242-1.creating"}));
}

// A companion may be a folder (a writer's staging folder, the files a
// library wrote in it under names of its own): it goes with the file it
// is named after, files and all, and a live writer's stays. Before, the
// folder of an ended writer stayed for good.
TEST(FilesBeside, AFolderNamedAfterAnEndedWritersFileGoesWithIt)
{
    const std::string folder = ks::test::tempDir() + "/staging";
    fs::create_directory(folder);
    const std::string name = folder + "/Lumatra.conf";
    std::string made;
    const int live = ks::makeBeside(name, ".staging", 0600, made);
    ASSERT_GE(live, 0) << std::strerror(errno);
    const std::string ended = folder + "/.Lumatra.conf.4242-1.staging";
    ks::test::writeFile(ended, "");
    for (const std::string& staging : {ended + ".d", made + ".d"}) {
        fs::create_directory(staging);
        for (const char* file : {"new.conf", "new.conf.lock", "new.conf.Xy12Zq"})
            ks::test::writeFile(staging + "/" + file, "left");
    }
    EXPECT_EQ(ks::removeEndedBeside(name, ".staging", {".d"}), std::vector<std::string>{ended});
    const std::string madeName = fs::path(made).filename().string();
    EXPECT_EQ(ks::listFolderNoCase(folder), (std::vector<std::string>{madeName, madeName + ".d"}));
    EXPECT_EQ(ks::listFolderNoCase(made + ".d").size(), 3u);
    ::close(live);
    EXPECT_EQ(ks::removeEndedBeside(name, ".staging", {".d"}), std::vector<std::string>{made});
    EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{});
}
