// The hive files as the user set them up: a hive that is a link, its
// permissions and owner, a hive the user made read-only, a change that
// would make a hive larger than a read takes, and a registry folder that
// cannot be one.
#include "ksactivation.h"
#include "ksfailcall.h"
#include "kshive.h"
#include "ksfiles.h"
#include "ksotheruser.h"
#include "kstest.h"
#include "regtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace regtest;
namespace fs = std::filesystem;

// Named, not anonymous: the registry tests share unity batches, and the
// neighbours have helpers of the same names.
namespace hivefiletest {

constexpr uid_t kOtherUser = 65534;  // nobody

std::string userName(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? pw->pw_name : "with id " + std::to_string(uid);
}

// Everything in a folder, hidden and temporary files included.
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> hivesAndLocks()
{
    return {"HKEY_CURRENT_USER.hive", "HKEY_CURRENT_USER.hive.lock", "HKEY_LOCAL_MACHINE.hive",
            "HKEY_LOCAL_MACHINE.hive.lock"};
}

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return st.st_mode & 07777;
}

LONG setDword(HKEY root, const wchar_t* name, DWORD v)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(root, L"Software\\Kept", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    r = set(h, name, REG_DWORD, dword(v));
    RegCloseKey(h);
    return r;
}

std::string dwordOf(HKEY root, const wchar_t* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, L"Software\\Kept", 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    const Read r = get(h, name);
    RegCloseKey(h);
    return r.result == ERROR_SUCCESS ? r.data : "<no value>";
}

// Both hives with a value each, so that each has a file.
void fillBothHives()
{
    ASSERT_EQ(ERROR_SUCCESS, setDword(HKEY_LOCAL_MACHINE, L"m", 1));
    ASSERT_EQ(ERROR_SUCCESS, setDword(HKEY_CURRENT_USER, L"u", 1));
}

// A change of one value, or of one value in each hive in one transaction.
LONG change(bool transaction, DWORD v)
{
    if (!transaction)
        return setDword(HKEY_CURRENT_USER, L"u", v);
    ks::RegistryTransaction t;
    if (const LONG r = setDword(HKEY_LOCAL_MACHINE, L"m", v))
        return r;
    if (const LONG r = setDword(HKEY_CURRENT_USER, L"u", v))
        return r;
    return t.commit();
}

// Runs `body` as a user whom the file permissions bind: root may write any
// file, so as root the body runs in a child that becomes nobody; its exit
// status is answered (-1 when the child could not become nobody).
int asBoundUser(const std::function<int()>& body)
{
    if (::geteuid() != 0)
        return body();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// The registry folder made reachable and writable for nobody, as a user's
// own registry folder is for the user.
void handRegistryToOtherUser()
{
    if (::geteuid() != 0)
        return;
    ASSERT_EQ(0, ::chmod(ks::test::tempDir().c_str(), 0711));
    for (const auto& e : fs::recursive_directory_iterator(registryDir()))
        ASSERT_EQ(0, ::lchown(e.path().c_str(), kOtherUser, kOtherUser)) << e.path();
    ASSERT_EQ(0, ::chown(registryDir().c_str(), kOtherUser, kOtherUser));
}

ks::test::RunResult ksreg(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    std::vector<std::string> argv = {std::string(KS_BIN_DIR) + "/ksreg"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ks::test::run(argv, env);
}

class HiveFile : public ::testing::TestWithParam<bool> {
protected:
    bool transaction() const { return GetParam(); }
};

// A hive that is a link is written where the link points: the link stays a
// link, the file it names gets the change, and nothing is left beside
// either. Another process reads the change through the link.
TEST_P(HiveFile, ALinkedHiveIsWrittenWhereTheLinkPoints)
{
    struct Case {
        const char* name;
        bool relative;
        bool chain;  // a link to a link
    };
    const Case cases[] = {{"absolute link", false, false}, {"relative link", true, false}, {"link to a link", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(registryDir());
        fillBothHives();
        const std::string kept = ks::test::tempDir() + "/kept";
        fs::remove_all(kept);
        fs::create_directories(kept);
        for (const std::string& hive : {userHive(), machineHive()}) {
            const std::string real = kept + "/" + fs::path(hive).filename().string();
            fs::rename(hive, real);
            std::string to = c.relative ? "../kept/" + fs::path(real).filename().string() : real;
            if (c.chain) {
                const std::string middle = kept + "/middle-" + fs::path(hive).filename().string();
                ASSERT_EQ(0, ::symlink(real.c_str(), middle.c_str()));
                to = middle;
            }
            ASSERT_EQ(0, ::symlink(to.c_str(), hive.c_str()));
        }
        const std::vector<std::string> keptBefore = entries(kept);

        ASSERT_EQ(ERROR_SUCCESS, change(transaction(), 7));
        for (const std::string& hive : {userHive(), machineHive()}) {
            struct stat st {};
            ASSERT_EQ(0, ::lstat(hive.c_str(), &st));
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << hive << " is no longer a link";
        }
        EXPECT_EQ(dword(7), dwordOf(HKEY_CURRENT_USER, L"u"));
        EXPECT_NE(std::string::npos, ks::test::readFile(kept + "/HKEY_CURRENT_USER.hive").find("\"u\"=dword:00000007"));
        if (transaction()) {
            EXPECT_NE(std::string::npos,
                      ks::test::readFile(kept + "/HKEY_LOCAL_MACHINE.hive").find("\"m\"=dword:00000007"));
        }
        EXPECT_EQ(keptBefore, entries(kept));
        EXPECT_EQ(hivesAndLocks(), entries(registryDir()));
        EXPECT_EQ("\"u\"=dword:00000007\n", ksreg({"query", "HKCU\\Software\\Kept", "u"}).out);

        // The next change finds the link again.
        ASSERT_EQ(ERROR_SUCCESS, change(transaction(), 8));
        EXPECT_NE(std::string::npos, ks::test::readFile(kept + "/HKEY_CURRENT_USER.hive").find("\"u\"=dword:00000008"));
    }
}

// The permissions of the hive stay as the user set them, and, where the
// process may give it away (root), its owner and group; a new hive is
// private to its user.
TEST_P(HiveFile, PermissionsAndOwnerAreKept)
{
    ASSERT_EQ(ERROR_SUCCESS, setDword(HKEY_CURRENT_USER, L"u", 1));
    EXPECT_EQ(0600u, modeOf(userHive()));

    const bool root = ::geteuid() == 0;
    for (const unsigned mode : {0640u, 0644u, 0660u, 0600u, 0664u}) {
        SCOPED_TRACE(mode);
        fillBothHives();
        for (const std::string& hive : {userHive(), machineHive()}) {
            if (root) {
                ASSERT_EQ(0, ::chown(hive.c_str(), 4321, 8765));
            }
            ASSERT_EQ(0, ::chmod(hive.c_str(), mode));
        }
        ASSERT_EQ(ERROR_SUCCESS, change(transaction(), mode));
        EXPECT_EQ(dword(mode), dwordOf(HKEY_CURRENT_USER, L"u"));
        for (const std::string& hive : {userHive(), machineHive()}) {
            EXPECT_EQ(mode, modeOf(hive)) << hive;
            struct stat st {};
            ASSERT_EQ(0, ::stat(hive.c_str(), &st));
            if (root) {
                EXPECT_EQ(4321u, st.st_uid) << hive;
                EXPECT_EQ(8765u, st.st_gid) << hive;
            }
        }
    }
}

// A change whose hive cannot be given its owner and group again (as
// root, the owner's quota full: fchown fails with EDQUOT, injected at the
// call) is refused with the reason, and every hive stays as it was, its
// owner too. Before, the change went on and left the hive root's.
TEST_P(HiveFile, AnOwnerThatCannotBeKeptFailsTheChange)
{
    fillBothHives();
    const bool root = ::geteuid() == 0;
    for (const std::string& hive : {userHive(), machineHive()})
        if (root) {
            ASSERT_EQ(0, ::chown(hive.c_str(), 4321, 8765));
        }
    const std::string user = ks::test::readFile(userHive());
    const std::string machine = ks::test::readFile(machineHive());
    ks::testhook::failCall("fchown", EDQUOT);
    testing::internal::CaptureStderr();
    const LONG result = change(transaction(), 9);
    const std::string said = testing::internal::GetCapturedStderr();
    ks::testhook::failCall("fchown", 0);
    EXPECT_EQ(ERROR_CANTWRITE, result);
    EXPECT_NE(std::string::npos, said.find("could not be given to the new file: " + std::string(std::strerror(EDQUOT))))
        << said;
    EXPECT_EQ(user, ks::test::readFile(userHive()));
    EXPECT_EQ(machine, ks::test::readFile(machineHive()));
    for (const std::string& hive : {userHive(), machineHive()}) {
        struct stat st {};
        ASSERT_EQ(0, ::stat(hive.c_str(), &st));
        EXPECT_EQ(root ? 4321u : ::geteuid(), st.st_uid) << hive;
    }
    EXPECT_EQ(hivesAndLocks(), entries(registryDir()));
}

// A hive its user made read-only is not replaced, although the folder
// would take a new file: the change is refused with the hive's name and
// the reason, and neither hive changes (in a transaction not even the one
// that may be written). Reading goes on.
TEST_P(HiveFile, AHiveTheUserMayNotWriteIsRefused)
{
    fillBothHives();
    handRegistryToOtherUser();
    ASSERT_EQ(0, ::chmod(userHive().c_str(), 0444));
    const std::string user = ks::test::readFile(userHive());
    const std::string machine = ks::test::readFile(machineHive());
    // Where the child's standard error goes: a folder it may write.
    const std::string out = ks::test::tempDir() + "/out";
    fs::create_directory(out);
    ASSERT_EQ(0, ::chmod(out.c_str(), 0777));
    const std::string errors = out + "/errors.txt";

    const bool tx = transaction();
    const int status = asBoundUser([&] {
        if (!std::freopen(errors.c_str(), "w", stderr))
            return 10;
        std::setvbuf(stderr, nullptr, _IONBF, 0);  // the child ends with _exit
        if (change(tx, 9) != ERROR_ACCESS_DENIED)
            return 11;
        if (dwordOf(HKEY_CURRENT_USER, L"u") != dword(1) || dwordOf(HKEY_LOCAL_MACHINE, L"m") != dword(1))
            return 12;
        // The machine hive alone may still be written.
        if (setDword(HKEY_LOCAL_MACHINE, L"m", 2) != ERROR_SUCCESS)
            return 13;
        return 0;
    });
    ASSERT_NE(-1, status) << "cannot become another user";
    EXPECT_EQ(0, status) << "11: not refused, 12: the values changed, 13: the machine hive was refused too";
    EXPECT_EQ("ksplatform: the registry hive " + userHive() +
                  " could not be written (Permission denied); it was left as it was\n",
              ks::test::readFile(errors));
    EXPECT_EQ(user, ks::test::readFile(userHive()));
    EXPECT_EQ(0444u, modeOf(userHive()));
    EXPECT_NE(machine, ks::test::readFile(machineHive()));  // the later change alone
    EXPECT_EQ(dword(2), dwordOf(HKEY_LOCAL_MACHINE, L"m"));
    EXPECT_EQ(hivesAndLocks(), entries(registryDir()));
}

INSTANTIATE_TEST_SUITE_P(OneCallOrATransaction, HiveFile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Transaction" : "OneCall");
                         });

// A change that would make a hive larger than a read takes is refused with
// its own error and says why; the hive stays as it was and every reader
// goes on reading it. A value whose text alone is too large is refused
// before the hive is formatted; a smaller one, or several in a transaction,
// when the hive would be written.
TEST(HiveSize, AChangeTheNextReadWouldRefuseIsNotMade)
{
    struct Case {
        const char* name;
        std::vector<size_t> values;  // bytes of each REG_BINARY value
        bool transaction;
        const char* message;
    };
    const size_t MiB = size_t(1) << 20;
    const Case cases[] = {
        {"one value larger than a hive", {40 * MiB}, false, "ksplatform: a registry value of 41943040 bytes"},
        {"one value whose text is too large", {22 * MiB}, false, "would grow to"},
        {"values in a transaction", {11 * MiB, 11 * MiB}, true, "would grow to"},
    };
    fillBothHives();
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Big");
    const std::string before = ks::test::readFile(userHive());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        LONG result = ERROR_SUCCESS;
        {
            std::unique_ptr<ks::RegistryTransaction> t;
            if (c.transaction)
                t = std::make_unique<ks::RegistryTransaction>();
            for (size_t k = 0; k < c.values.size() && result == ERROR_SUCCESS; ++k)
                result = set(h, (L"v" + std::to_wstring(k)).c_str(), REG_BINARY, std::string(c.values[k], '\xab'));
            if (t) {
                EXPECT_EQ(ERROR_SUCCESS, result);  // held in memory until the commit
                result = t->commit();
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ERROR_REGISTRY_QUOTA_LIMIT, result);
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
        EXPECT_NE(std::string::npos, err.find("larger than the 67108864 bytes a hive may hold")) << err;
        EXPECT_TRUE(before == ks::test::readFile(userHive())) << "the hive changed";
        EXPECT_EQ(hivesAndLocks(), entries(registryDir()));
        EXPECT_EQ(std::vector<std::wstring>{}, valueNames(h));
        const auto r = ksreg({"query", "HKCU\\Software\\Kept", "u"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("\"u\"=dword:00000001\n", r.out);
    }
    RegCloseKey(h);
}

// A registry folder that cannot be one: ksreg names the folder and what is
// wrong with it, and changes nothing.
TEST(RegistryFolder, AFolderThatCannotBeMadeIsNamedWithTheReason)
{
    const std::string base = ks::test::tempDir();
    ks::test::writeFile(base + "/plain", "a file\n");
    fs::create_directories(base + "/shut");
    ASSERT_EQ(0, ::chmod((base + "/shut").c_str(), 0555));
    fs::create_symlink(base + "/plain", base + "/to-plain");
    fs::create_symlink(base + "/gone", base + "/to-nothing");
    struct Case {
        const char* name;
        std::string folder;
        std::string why;
        bool needsBoundUser;
    };
    const Case cases[] = {
        {"a file", base + "/plain", " is a file, not a folder", false},
        {"a link to a file", base + "/to-plain", " is a file, not a folder", false},
        {"a link to nothing", base + "/to-nothing", " is a link to nothing, not a folder", false},
        {"below a file", base + "/plain/registry", " cannot be made: " + base + "/plain is a file, not a folder",
         false},
        {"in a folder nobody may write", base + "/shut/registry", " cannot be made (Permission denied)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {std::string(KS_BIN_DIR) + "/ksreg", "set", "HKCU\\Software\\X", "v", "dword",
                                         "1"};
        if (c.needsBoundUser) {
            std::vector<std::string> prefix;
            std::string whyNot;
            if (!ks::test::otherUserPrefix(prefix, &whyNot)) {
                std::printf("skipped (%s)\n", whyNot.c_str());
                continue;
            }
            argv.insert(argv.begin(), prefix.begin(), prefix.end());
        }
        const auto r = ks::test::run(argv, {"KESTROM_REGISTRY=" + c.folder});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_EQ("ksplatform: the registry folder " + c.folder + c.why +
                      "; nothing was written to the registry\n"
                      "ksreg: HKEY_CURRENT_USER\\Software\\X: " +
                      (c.needsBoundUser ? "access denied (error 5)" : "the registry could not be written (error 1013)") +
                      "\n",
                  r.err);
    }
    EXPECT_EQ("a file\n", ks::test::readFile(base + "/plain"));
    EXPECT_EQ(std::vector<std::string>{}, entries(base + "/shut"));
}

// A hive the user may not read (another user's registry, a hive closed
// by hand, a folder that may not be entered) is named with the reason and
// what mends it, and the call fails with the registry's read error instead
// of finding nothing.
TEST(HiveRead, AHiveTheUserMayNotReadIsNamedWithWhatMendsIt)
{
    const std::string ownRegistry = "use a registry folder of your own (set KESTROM_REGISTRY to it) and register "
                                    "the components there with ksregsvr";
    struct Case {
        const char* name;
        std::function<void()> close;
        std::string why;
        const char* error;
        bool needsRoot;  // to give the hive to another user
    };
    const Case cases[] = {
        {"the user's own hive, mode 000", [] { ASSERT_EQ(0, ::chmod(machineHive().c_str(), 0)); },
         "give yourself the right to read it (chmod u+r " + machineHive() + ")", "(error 1011)", false},
        {"another user's hive, mode 0600",
         [] {
             ASSERT_EQ(0, ::chown(machineHive().c_str(), kOtherUser, kOtherUser));
             ASSERT_EQ(0, ::chmod(machineHive().c_str(), 0600));
         },
         "it belongs to user nobody: " + ownRegistry + ", or have its owner let you read it", "(error 1011)", true},
        {"a registry folder that may not be entered",
         [] { ASSERT_EQ(0, ::chmod(registryDir().c_str(), 0)); },
         "the folder " + registryDir() + " above it may not be entered: give yourself the right to enter it "
                                         "(chmod u+rwx " + registryDir() + ")",
         "(error 1012)", false},
        // The user's registry folder made by another (root, by su without
        // "-"): named with its owner and how it is given back. Before, only
        // "a folder above it may not be entered".
        {"a registry folder of another user",
         [] {
             ASSERT_EQ(0, ::chown(registryDir().c_str(), kOtherUser, kOtherUser));
             ASSERT_EQ(0, ::chmod(registryDir().c_str(), 0700));
         },
         "the folder " + registryDir() + " above it may not be entered: it belongs to user nobody; have it given to "
                                         "you (as root: chown -R " + userName(::geteuid()) + " " + registryDir() +
             "), or " + ownRegistry,
         "(error 1012)", true},
    };
    std::vector<std::string> prefix;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped (%s: only the super-user may give a file away)\n", c.name);
            continue;
        }
        ::chmod(registryDir().c_str(), 0700);
        ::chown(registryDir().c_str(), ::geteuid(), ::getegid());
        fs::remove_all(registryDir());
        fillBothHives();
        c.close();
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {std::string(KS_BIN_DIR) + "/ksreg", "query", "HKLM\\Software\\Kept"});
        const ks::test::RunResult r = ks::test::run(argv);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_EQ("ksplatform: the registry hive " + machineHive() + " cannot be read (Permission denied); " + c.why +
                      "\nksreg: HKEY_LOCAL_MACHINE\\Software\\Kept: the registry could not be read " + c.error + "\n",
                  r.err);
        ::chmod(registryDir().c_str(), 0700);
    }
}

// The system refusing a hive's open, stat or read for want of memory
// (ENOMEM: no room for the read, or the kernel's own shortage) is a
// shortage as any other in the registry: ERROR_OUTOFMEMORY, E_OUTOFMEMORY
// from activation, and nothing said against the file. Before, the call
// answered ERROR_CANTOPEN or ERROR_CANTREAD and activation
// REGDB_E_READREGDB, "the registry could not be read", after "the
// registry hive ... cannot be read (Cannot allocate memory)".
TEST(HiveRead, TheSystemShortOfMemoryIsAShortage)
{
    HKEY h = create(HKEY_CLASSES_ROOT, L"Shortage.Sample\\CLSID");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"", REG_SZ, sz(L"{5E1F0C3A-8B2D-4E67-9A1B-C2D3E4F50617}")));
    RegCloseKey(h);
    const std::string hive = ks::test::readFile(machineHive());
    const struct {
        const char* what;
        std::function<int64_t()> call;
        int64_t ok, shortage;
        std::vector<const char*> calls;  // each made on the hive by this read
    } reads[] = {
        {"a key opened",
         [] {
             HKEY k = nullptr;
             const LONG r = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Shortage.Sample", 0, KEY_READ, &k);
             if (r == ERROR_SUCCESS)
                 RegCloseKey(k);
             return int64_t(r);
         },
         ERROR_SUCCESS, ERROR_OUTOFMEMORY, {"stat", "open", "fstat", "read"}},
        {"a ProgID looked up",
         [] {
             CLSID clsid = CLSID_NULL;
             return int64_t(CLSIDFromProgID(L"Shortage.Sample", &clsid));
         },
         // One state of the registry: the hive opened, then read.
         S_OK, E_OUTOFMEMORY, {"open", "fstat", "read"}},
    };
    for (const auto& read : reads) {
        for (const char* call : read.calls) {
            SCOPED_TRACE(std::string(read.what) + ", " + call);
            unsigned shortages = 0;
            ks::test::sweepFailing({call, 1, ENOMEM, false, machineHive()}, [&](const ks::test::FailCall& fail) {
                SCOPED_TRACE(ks::test::describe(fail));
                // Put back as a new file: read anew, not from the cache.
                ks::test::writeFile(machineHive() + ".fresh", hive);
                EXPECT_EQ(0, std::rename((machineHive() + ".fresh").c_str(), machineHive().c_str()));
                testing::internal::CaptureStderr();
                int64_t got = 0;
                uint64_t injected = 0;
                {
                    const ks::test::FailCallScope scope(fail);
                    got = read.call();
                    injected = scope.injected();
                }
                EXPECT_EQ("", testing::internal::GetCapturedStderr());
                if (injected == 0) {
                    EXPECT_EQ(read.ok, got);
                } else {
                    EXPECT_EQ(read.shortage, got);
                    ++shortages;
                }
                EXPECT_EQ(read.ok, read.call());
                return unsigned(injected);
            });
            EXPECT_GT(shortages, 0u);
        }
    }
}

}  // namespace hivefiletest
