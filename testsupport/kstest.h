// Test support shared by every test executable of the project.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

// The temporary folder of the running test case. It is created fresh
// before each test case, holds the registry, settings and temporary
// files of that case, and is removed afterwards (kept when the
// environment variable KS_KEEP_TESTTMP is set).
const std::string& tempDir();

// Installs the listener that gives every test case its own folder and
// points KESTROM_REGISTRY, XDG_CONFIG_HOME, HOME and TMPDIR into it.
// The provided mains call this; a custom main must call it before
// RUN_ALL_TESTS.
void installTempDirListener();

// Full path of a real sample file below the real-data folder. When the
// folder is missing the calling test fails with a message saying where it
// was looked for (and the returned path does not exist).
std::string realData(const std::string& relative);

// True when the real-data folder is present.
bool haveRealData();

struct RunResult {
    int exitCode = -1;   // exit status, or 128 + signal number
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs a program with arguments (no shell) and collects its output.
// Extra environment entries "NAME=value" are added to the current one.
RunResult run(const std::vector<std::string>& argv,
              const std::vector<std::string>& extraEnv = {},
              const std::string& stdinText = std::string());

// A locale whose decimal separator is a comma ("de_DE.UTF-8"), for tests
// that check that numbers are written and read in the "C" form whatever
// the process locale. The locale is compiled with localedef once per test
// process into a private folder that lives until the process ends, and
// LOCPATH is pointed at that folder on every call, so setlocale,
// std::locale and newlocale find it (while LOCPATH is set, glibc looks
// for named locales there and in the system folder, not in the locale
// archive). Under the leak checker use setlocale: glibc's newlocale,
// which std::locale uses too, leaks its search path while LOCPATH is set.
// Returns the name to pass to them, or an empty string when the locale
// cannot be made, with the reason in *whyNot (no localedef program, or
// the locale sources missing).
std::string makeCommaLocale(std::string* whyNot = nullptr);

// Registers components of the build's lib folder into the running test
// case's registry, in the order given, by running ksregsvr on each
// ("KSTextProvider" or "KSTextProvider.so"), as an installer would.
// A failure fails the test with the tool's output; answers whether every
// module registered. Register KSProviderServer before providers: a
// provider announces itself to the provider server it finds registered.
// Into a registry that holds no hive yet, the same list registers once
// per test process: later cases receive a copy of the hives it wrote.
bool registerComponents(std::initializer_list<std::string> modules);

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes a whole file (binary); fails the test when it cannot.
void writeFile(const std::string& path, const std::string& bytes);
// Writes `head` and extends the file with zeros to `size` bytes without
// writing them (a sparse file: large, yet it takes no disk); fails the
// test when it cannot.
void writeSparseFile(const std::string& path, const std::string& head, uint64_t size);

// While it lives, the files this process writes end at `bytes` (the soft
// limit RLIMIT_FSIZE) and SIGXFSZ is ignored, so that a write past the
// limit fails with EFBIG, as a write to a full disk fails, instead of
// ending the process. The destructor restores the limit and the signal's
// action. The limit holds for the whole process and the programs it starts
// meanwhile: keep it to the writes under test.
//
// With Signal::Default the signal keeps its default action instead, as a
// shell's `ulimit -f` leaves it for the programs it starts: for testing
// that a program started meanwhile reports the failed write itself rather
// than being ended by the signal. This process must then write nothing
// past the limit while it lives.
class FileSizeLimit {
public:
    enum class Signal { Ignored, Default };
    explicit FileSizeLimit(uint64_t bytes, Signal signal = Signal::Ignored);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

// Runs `write` in a child process whose file-size limit ends it (SIGXFSZ
// with its default action) once one of its files reaches `bytes`: a
// writer killed in mid-write, leaving what a crash would leave. Answers
// whether the child died of that signal.
bool killedInMidWrite(uint64_t bytes, const std::function<void()>& write);

// A tmpfs of `bytes` mounted on `folder` (made when missing) while it
// lives; the destructor unmounts it. Mounting needs root or CAP_SYS_ADMIN:
// where it is refused, mounted() is false and whyNot() says why, and the
// caller skips (GTEST_SKIP() << whyNot()).
class SmallTmpfs {
public:
    SmallTmpfs(const std::string& folder, uint64_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_whyNot; }
    // Fills the file system with the file `filler` (a name in the folder)
    // until no more than `leave` bytes are free; fails the test when the
    // filler cannot be written.
    void fill(const std::string& filler, uint64_t leave);
    // The bytes still free for files.
    uint64_t freeBytes() const;

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_whyNot;
};

// A small ext4 file system (1 KiB blocks, no blocks reserved for root),
// made in an image file of `bytes` in the case's folder and mounted on
// `folder` through a loop device while it lives. On a nearly full ext4 a
// large write fails with nothing written while a small one still fits,
// which a tmpfs (whole pages) never shows. Needs root, mkfs.ext4 and a
// loop device: where any is missing, mounted() is false and whyNot() says
// why, and the caller skips.
class SmallExt4 {
public:
    SmallExt4(const std::string& folder, uint64_t bytes);
    ~SmallExt4();
    SmallExt4(const SmallExt4&) = delete;
    SmallExt4& operator=(const SmallExt4&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_whyNot; }
    // Fills the file system with the file `filler` (a name in the folder)
    // until a write fails, then gives `leave` bytes of it back; fails the
    // test when the filler cannot be written.
    void fill(const std::string& filler, uint64_t leave);

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_whyNot;
};

// Keeps the process's current folder: goes back to it when it ends, for a
// test that changes folder (to reach a deep one by relative paths).
class CurrentFolderKept {
public:
    CurrentFolderKept();
    ~CurrentFolderKept();
    CurrentFolderKept(const CurrentFolderKept&) = delete;
    CurrentFolderKept& operator=(const CurrentFolderKept&) = delete;

private:
    int m_folder;
};

// Makes folders of 200-byte names, each inside the last, from the current
// folder down, and goes into each until the current folder's path is at
// least `bytes` long (deeper than the system takes in one call, for
// PATH_MAX and beyond). False (the test failed) when a step fails.
bool enterDeepFolder(size_t bytes);

// The bytes this process has read through read calls so far (rchar of
// /proc/self/io), so a test can see how much of a file a reader took in;
// 0 where the system does not count them.
uint64_t bytesReadSoFar();

}  // namespace ks::test
