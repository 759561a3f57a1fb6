// Transactions: several calls made one change of the registry, whole or not
// at all.
#include "ksfailcall.h"
#include "kshive.h"
#include "kstest.h"
#include "regtest.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace regtest;
namespace fs = std::filesystem;

namespace {

const std::string kBlob(3000, 'b');

// Both hives with some content, so that each has a file to keep.
void fillBothHives()
{
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY h = create(root, L"Software\\Before");
        EXPECT_EQ(ERROR_SUCCESS, set(h, L"kept", REG_SZ, sz(L"old text")));
        RegCloseKey(h);
    }
}

std::string textOf(HKEY root, const wchar_t* path, const wchar_t* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    const Read r = get(h, name);
    RegCloseKey(h);
    return r.result == ERROR_SUCCESS ? r.data : "<no value>";
}

// The hive folder's entries other than the hives and their lock files.
std::vector<std::string> strayFiles()
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(registryDir())) {
        const std::string name = e.path().filename().string();
        if (name.size() < 5 || (name.substr(name.size() - 5) != ".hive" && name.substr(name.size() - 5) != ".lock"))
            out.push_back(name);
    }
    return out;
}

// What `ksreg query` in another process answers.
std::string queryElsewhere(const std::string& key, const std::string& name)
{
    return ks::test::run({std::string(KS_BIN_DIR) + "/ksreg", "query", key, name}).out;
}

}  // namespace

// Inside a transaction the thread reads its own changes while every other
// process still sees the hives as they were; the commit writes both hives,
// an abort nothing.
TEST(RegistryTransaction, OthersSeeNothingUntilTheCommit)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        fillBothHives();
        const std::string machine = ks::test::readFile(machineHive());
        const std::string user = ks::test::readFile(userHive());

        ASSERT_EQ(ERROR_SUCCESS, KsRegBeginTransaction());
        HKEY m = create(HKEY_LOCAL_MACHINE, L"Software\\Before");
        EXPECT_EQ(ERROR_SUCCESS, set(m, L"kept", REG_SZ, sz(L"new text")));
        RegCloseKey(m);
        HKEY u = create(HKEY_CURRENT_USER, L"Software\\Added\\Deep");
        EXPECT_EQ(ERROR_SUCCESS, set(u, L"n", REG_DWORD, dword(7)));
        RegCloseKey(u);
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Before"));

        EXPECT_EQ(sz(L"new text"), textOf(HKEY_LOCAL_MACHINE, L"Software\\Before", L"kept"));
        EXPECT_EQ(dword(7), textOf(HKEY_CURRENT_USER, L"Software\\Added\\Deep", L"n"));
        EXPECT_EQ("<no key>", textOf(HKEY_CURRENT_USER, L"Software\\Before", L"kept"));
        EXPECT_EQ(machine, ks::test::readFile(machineHive()));
        EXPECT_EQ(user, ks::test::readFile(userHive()));
        EXPECT_EQ("\"kept\"=sz:\"old text\\0\"\n", queryElsewhere("HKCU\\Software\\Before", "kept"));

        if (commit) {
            EXPECT_EQ(ERROR_SUCCESS, KsRegCommitTransaction());
            EXPECT_EQ("\"kept\"=sz:\"new text\\0\"\n", queryElsewhere("HKLM\\Software\\Before", "kept"));
            EXPECT_EQ("\"n\"=dword:00000007\n", queryElsewhere("HKCU\\Software\\Added\\Deep", "n"));
            EXPECT_EQ("", queryElsewhere("HKCU\\Software\\Before", "kept"));
        } else {
            EXPECT_EQ(ERROR_SUCCESS, KsRegAbortTransaction());
            EXPECT_EQ(machine, ks::test::readFile(machineHive()));
            EXPECT_EQ(user, ks::test::readFile(userHive()));
            EXPECT_EQ(sz(L"old text"), textOf(HKEY_LOCAL_MACHINE, L"Software\\Before", L"kept"));
            EXPECT_EQ("<no key>", textOf(HKEY_CURRENT_USER, L"Software\\Added\\Deep", L"n"));
        }
        EXPECT_EQ(ERROR_TRANSACTION_NOT_ACTIVE, KsRegCommitTransaction());
        EXPECT_EQ(ERROR_TRANSACTION_NOT_ACTIVE, KsRegAbortTransaction());
        EXPECT_EQ(std::vector<std::string>{}, strayFiles());
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software");
    }
}

// A hive that cannot be written fails the commit and leaves both hives as
// they were, also the one whose new version did fit; the process reads the
// old values too, and the reason is on standard error.
TEST(RegistryTransaction, AFailedWriteLeavesEveryHiveAsItWas)
{
    fillBothHives();
    const std::string machine = ks::test::readFile(machineHive());
    const std::string user = ks::test::readFile(userHive());
    {
        ks::RegistryTransaction t;
        HKEY u = create(HKEY_CURRENT_USER, L"Software\\Before");
        EXPECT_EQ(ERROR_SUCCESS, set(u, L"kept", REG_SZ, sz(L"new")));
        RegCloseKey(u);
        HKEY m = create(HKEY_LOCAL_MACHINE, L"Software\\Before");
        EXPECT_EQ(ERROR_SUCCESS, set(m, L"kept", REG_BINARY, kBlob));
        RegCloseKey(m);
        // The user hive's new version fits, the machine hive's does not.
        ks::test::FileSizeLimit limit(machine.size() + 100);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ERROR_CANTWRITE, t.commit());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ("ksplatform: the registry hive " + machineHive() +
                      " could not be written (File too large); it was left as it was\n",
                  err);
    }
    EXPECT_EQ(machine, ks::test::readFile(machineHive()));
    EXPECT_EQ(user, ks::test::readFile(userHive()));
    EXPECT_EQ(sz(L"old text"), textOf(HKEY_LOCAL_MACHINE, L"Software\\Before", L"kept"));
    EXPECT_EQ(sz(L"old text"), textOf(HKEY_CURRENT_USER, L"Software\\Before", L"kept"));
    EXPECT_EQ(std::vector<std::string>{}, strayFiles());

    // Without the limit the same change goes through.
    ks::RegistryTransaction t;
    HKEY m = create(HKEY_LOCAL_MACHINE, L"Software\\Before");
    EXPECT_EQ(ERROR_SUCCESS, set(m, L"kept", REG_BINARY, kBlob));
    RegCloseKey(m);
    EXPECT_EQ(ERROR_SUCCESS, t.commit());
    EXPECT_EQ(kBlob, textOf(HKEY_LOCAL_MACHINE, L"Software\\Before", L"kept"));
}

// Each call of a commit of both hives failed in turn, short of the
// renames: the commit is whole, or fails with both hives as they were and
// nothing beside them. Linking a new version in under its name beside the
// hive (a full folder) and closing it (a network file system's lost write)
// come before the first rename; before, a failure there after the machine
// hive was replaced left the change in that hive only.
TEST(RegistryTransaction, EveryFailingCallBeforeTheRenamesLeavesBothHives)
{
    fillBothHives();
    const std::string machine = ks::test::readFile(machineHive());
    const std::string user = ks::test::readFile(userHive());
    const struct {
        const char* call;
        int err;
    } cases[] = {{"open", ENOSPC}, {"write", ENOSPC}, {"fsync", EIO}, {"link", ENOSPC}, {"close", EIO}};
    int run = 0;
    for (const auto& c : cases) {
        ks::test::sweepFailing({c.call, 1, c.err, false, registryDir()}, [&](const ks::test::FailCall& fail) {
            SCOPED_TRACE(ks::test::describe(fail));
            ks::test::writeFile(machineHive(), machine);
            ks::test::writeFile(userHive(), user);
            const std::string text = "run " + std::to_string(++run);
            LONG result = ERROR_SUCCESS;
            uint64_t injected = 0;
            testing::internal::CaptureStderr();
            {
                ks::RegistryTransaction t;
                for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
                    HKEY h = create(root, L"Software\\Before");
                    EXPECT_EQ(ERROR_SUCCESS, set(h, L"kept", REG_SZ, sz(std::wstring(text.begin(), text.end()))));
                    RegCloseKey(h);
                }
                const ks::test::FailCallScope scope(fail);
                result = t.commit();
                injected = scope.injected();
            }
            const std::string err = testing::internal::GetCapturedStderr();
            if (result == ERROR_SUCCESS) {
                EXPECT_NE(machine, ks::test::readFile(machineHive()));
                EXPECT_NE(user, ks::test::readFile(userHive()));
            } else {
                EXPECT_NE(ERROR_TRANSACTION_INTEGRITY_VIOLATED, result) << err;
                EXPECT_EQ(machine, ks::test::readFile(machineHive())) << err;
                EXPECT_EQ(user, ks::test::readFile(userHive())) << err;
                EXPECT_NE(std::string::npos, err.find(std::strerror(c.err))) << err;
            }
            EXPECT_EQ(std::vector<std::string>{}, strayFiles());
            return unsigned(injected);
        });
    }
}

// A change undone within the transaction writes nothing, so it also
// succeeds where no larger file may be written.
TEST(RegistryTransaction, ChangedAndChangedBackWritesNothing)
{
    fillBothHives();
    const std::string machine = ks::test::readFile(machineHive());
    struct stat before;
    ASSERT_EQ(0, ::stat(machineHive().c_str(), &before));
    ks::test::FileSizeLimit limit(0);
    ks::RegistryTransaction t;
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Before"));
    HKEY m = create(HKEY_LOCAL_MACHINE, L"Software\\Before");
    EXPECT_EQ(ERROR_SUCCESS, set(m, L"kept", REG_SZ, sz(L"old text")));
    RegCloseKey(m);
    EXPECT_EQ(ERROR_SUCCESS, t.commit());
    struct stat after;
    ASSERT_EQ(0, ::stat(machineHive().c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(machine, ks::test::readFile(machineHive()));
}

// A begin inside a transaction joins it: an inner commit writes nothing
// yet, an inner abort makes the whole change fail.
TEST(RegistryTransaction, NestedBeginsJoinTheOutermost)
{
    struct Case {
        const char* what;
        bool innerCommits;
        LONG innerResult;
        LONG outerResult;
        const char* stored;  // the value after the outer commit
    };
    const Case cases[] = {
        {"inner commit", true, ERROR_SUCCESS, ERROR_SUCCESS, "inner"},
        {"inner abort", false, ERROR_SUCCESS, ERROR_TRANSACTION_ALREADY_ABORTED, "<no key>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ERROR_SUCCESS, KsRegBeginTransaction());
        ASSERT_EQ(ERROR_SUCCESS, KsRegBeginTransaction());
        HKEY h = create(HKEY_CURRENT_USER, L"Software\\Nested");
        EXPECT_EQ(ERROR_SUCCESS, set(h, L"v", REG_SZ, "inner"));
        RegCloseKey(h);
        EXPECT_EQ(c.innerResult, c.innerCommits ? KsRegCommitTransaction() : KsRegAbortTransaction());
        EXPECT_EQ("", queryElsewhere("HKCU\\Software\\Nested", "v"));
        EXPECT_EQ(c.outerResult, KsRegCommitTransaction());
        EXPECT_EQ(c.stored, textOf(HKEY_CURRENT_USER, L"Software\\Nested", L"v"));
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Nested");
    }
}

// A writer of another thread waits for the transaction to end, then
// writes over the committed hive: nothing of either is lost.
TEST(RegistryTransaction, AnotherThreadsWriterWaitsForTheEnd)
{
    ks::RegistryTransaction t;
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Mine");
    EXPECT_EQ(ERROR_SUCCESS, set(h, L"a", REG_DWORD, dword(1)));
    RegCloseKey(h);

    std::atomic<bool> written{false};
    std::thread other([&] {
        HKEY k = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Theirs", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &k, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, set(k, L"b", REG_DWORD, dword(2)));
        RegCloseKey(k);
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(written.load());
    EXPECT_EQ(ERROR_SUCCESS, t.commit());
    other.join();
    EXPECT_EQ(dword(1), textOf(HKEY_CURRENT_USER, L"Software\\Mine", L"a"));
    EXPECT_EQ(dword(2), textOf(HKEY_CURRENT_USER, L"Software\\Theirs", L"b"));
    EXPECT_EQ("\"a\"=dword:00000001\n", queryElsewhere("HKCU\\Software\\Mine", "a"));
}

namespace {

// One change of both hives, as a provider's registration makes it: its
// class in the machine hive, its entry in the user's provider list.
// `registered` false removes both.
LONG registerBoth(bool registered, const std::wstring& value)
{
    ks::RegistryTransaction t;
    const wchar_t* classKey = L"Software\\Classes\\CLSID\\{Sample}";
    const wchar_t* listKey = L"Software\\Providers";
    if (registered) {
        HKEY m = create(HKEY_LOCAL_MACHINE, classKey);
        EXPECT_EQ(ERROR_SUCCESS, set(m, L"", REG_SZ, sz(value)));
        RegCloseKey(m);
        HKEY u = create(HKEY_CURRENT_USER, listKey);
        EXPECT_EQ(ERROR_SUCCESS, set(u, L"{Sample}", REG_SZ, sz(value)));
        RegCloseKey(u);
    } else {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, classKey);
        HKEY u = create(HKEY_CURRENT_USER, listKey);
        RegDeleteValueW(u, L"{Sample}");
        RegCloseKey(u);
    }
    return t.commit();
}

bool classThere()
{
    return textOf(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{Sample}", L"") != "<no key>";
}

bool listed()
{
    return textOf(HKEY_CURRENT_USER, L"Software\\Providers", L"{Sample}") != "<no value>";
}

int g_hookSignal = 0;
void raiseBetweenRenames()
{
    std::raise(g_hookSignal);
}

// Runs `body` in a child process; its wait status.
int inChild(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        std::_Exit(0);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// A signal that would end the process, coming while a commit puts its
// hives in place, waits until the last is in place: the registration is
// there whole, then the signal ends the process. (Mended: SIGINT or
// SIGTERM between the machine hive's rename and the user hive's left the
// classes registered and the provider list old; later SIGUSR1, SIGALRM
// and SIGPIPE still did.) The test hook raises the signal in that window.
TEST(RegistryTransaction, AnInterruptBetweenTheRenamesWaitsForTheLast)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        fillBothHives();
        ASSERT_EQ(ERROR_SUCCESS, registerBoth(false, L""));
        const int status = inChild([sig] {
            std::signal(sig, SIG_DFL);  // as a program has it (the test support ignores SIGPIPE)
            g_hookSignal = sig;
            ks::reg::testhook::setBetweenHiveRenames(raiseBetweenRenames);
            registerBoth(true, L"module.so");
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(sig, WTERMSIG(status));
        EXPECT_TRUE(classThere());
        EXPECT_TRUE(listed());
        EXPECT_EQ(std::vector<std::string>{}, strayFiles());
    }
}

// A snapshot answers the reads of one question from one state of the
// registry: a commit of another process between a read of the provider
// list and a read of the class is seen by neither, however late the
// machine hive is first read; the scope's end shows it.
TEST(RegistrySnapshot, ACommitBetweenTwoReadsIsSeenByNeither)
{
    for (const bool registering : {false, true}) {
        SCOPED_TRACE(registering ? "registration" : "unregistration");
        fillBothHives();
        ASSERT_EQ(ERROR_SUCCESS, registerBoth(!registering, L"module.so"));
        {
            const ks::RegistrySnapshot snapshot;
            EXPECT_EQ(!registering, listed());
            const int status = inChild([registering] { std::_Exit(registerBoth(registering, L"module.so")); });
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(!registering, classThere());
            EXPECT_EQ(!registering, listed());
        }
        EXPECT_EQ(registering, classThere());
        EXPECT_EQ(registering, listed());
    }
}

// An inner snapshot joins the outer one, whose end lets it go; the
// snapshot is the thread's own: another thread reads the registry as it
// is now meanwhile.
TEST(RegistrySnapshot, NestedScopesAndOtherThreads)
{
    fillBothHives();
    ASSERT_EQ(ERROR_SUCCESS, registerBoth(true, L"module.so"));
    {
        const ks::RegistrySnapshot outer;
        EXPECT_TRUE(listed());
        {
            const ks::RegistrySnapshot inner;
            EXPECT_TRUE(classThere());
        }
        const int status = inChild([] { std::_Exit(registerBoth(false, L"")); });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(classThere());
        bool otherSees = true;
        std::thread([&] { otherSees = classThere() || listed(); }).join();
        EXPECT_FALSE(otherSees);
        EXPECT_TRUE(listed());
    }
    EXPECT_FALSE(classThere());
    EXPECT_EQ(ERROR_INVALID_FUNCTION, KsRegEndSnapshot());
}

// The thread's own writes inside a snapshot are read back: a key another
// process made after the snapshot was taken, opened by "creating" it (no
// write needed), is found through its handle, and so is a value the
// thread sets. A commit of both hives inside a snapshot does not wait for
// the snapshot (no lock is kept meanwhile, and a child shares the locks of
// its parent's descriptors); it runs in a child, inside the snapshot it
// inherits, bound by an alarm so that a hang fails.
TEST(RegistrySnapshot, TheThreadReadsItsOwnWrites)
{
    fillBothHives();
    const ks::RegistrySnapshot snapshot;
    EXPECT_EQ(sz(L"old text"), textOf(HKEY_CURRENT_USER, L"Software\\Before", L"kept"));
    const int made = inChild([] {
        HKEY h = create(HKEY_CURRENT_USER, L"Software\\Theirs");
        std::_Exit(set(h, L"v", REG_DWORD, dword(5)) == ERROR_SUCCESS ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0) << made;
    EXPECT_EQ("<no key>", textOf(HKEY_CURRENT_USER, L"Software\\Theirs", L"v"));

    HKEY theirs = create(HKEY_CURRENT_USER, L"Software\\Theirs");
    EXPECT_EQ(dword(5), get(theirs, L"v").data);
    EXPECT_EQ(ERROR_SUCCESS, set(theirs, L"w", REG_DWORD, dword(6)));
    EXPECT_EQ(dword(6), get(theirs, L"w").data);
    RegCloseKey(theirs);

    const int committed = inChild([] {
        ::alarm(20);
        const bool written = registerBoth(true, L"module.so") == ERROR_SUCCESS;
        std::_Exit(written && classThere() && listed() ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(committed) && WEXITSTATUS(committed) == 0) << committed;
}
