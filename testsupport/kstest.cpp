/*
 * Process-wide helpers for the gtest programs. A listener gives each test a fresh temporary folder
 * and points the registry, config, HOME and TMPDIR at it. Other helpers run programs with captured
 * output, limit file sizes, make small file systems and deep folders, and register components with
 * a per-process cache. baseTempRoot fixes the base folder once, before any test changes TMPDIR.
 * Folders that outlive a single test, such as the locale and the registration snapshots, are made
 * under that base. run starts every program here, including localedef, mkfs, mount and ksregsvr.
 */
#include "kstest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <clocale>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Read by run to copy the current environment into each child.
extern char** environ;

namespace fs = std::filesystem;

namespace ks::test {
namespace {

// The current test's folder; empty between tests and when mkdtemp failed.
std::string g_tempDir;
// The cached answer of baseTempRoot.
std::string g_baseDir;

std::string baseTempRoot()
{
    if (!g_baseDir.empty())
        return g_baseDir;
    // Fixed once, before the first test changes TMPDIR.
    const char* t = std::getenv("TMPDIR");
    g_baseDir = (t && *t) ? t : "/tmp";
    return g_baseDir;
}

class TempDirListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::string tmpl = baseTempRoot() + "/kstest-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // mkdtemp replaces the XXXXXX in place, so the template lives in a writable buffer with
        // its terminator.
        if (!mkdtemp(buf.data())) {
            ADD_FAILURE() << "cannot create a temporary folder: " << std::strerror(errno);
            return;
        }
        g_tempDir = buf.data();
        const std::string reg = g_tempDir + "/registry";
        const std::string cfg = g_tempDir + "/config";
        const std::string tmp = g_tempDir + "/tmp";
        fs::create_directories(reg);
        fs::create_directories(cfg);
        fs::create_directories(tmp);
        // Set after the folders exist, overwriting any earlier value, so code under test finds
        // them already made.
        setenv("KESTROM_REGISTRY", reg.c_str(), 1);
        setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
        setenv("HOME", g_tempDir.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (g_tempDir.empty())
            return;
        // Any value of KS_KEEP_TESTTMP, even an empty one, keeps the folder for inspection.
        if (!std::getenv("KS_KEEP_TESTTMP")) {
            std::error_code ec;
            // The error_code form keeps a folder that cannot be removed from throwing out of the
            // listener.
            fs::remove_all(g_tempDir, ec);
        }
        g_tempDir.clear();
    }
};

std::string realDataRoot()
{
    // The environment wins over the compiled-in KS_REALDATA_DIR, and an empty variable counts as
    // unset. The last fallback is relative to the current folder.
    if (const char* e = std::getenv("KS_REALDATA_DIR"))
        if (*e)
            return e;
#ifdef KS_REALDATA_DIR
    return KS_REALDATA_DIR;
#else
    return "../shared/realdata";
#endif
}

// Full path of a program on PATH or in the usual system folders; empty
// when there is none.
std::string findProgram(const std::string& name)
{
    std::string dirs;
    if (const char* p = std::getenv("PATH"))
        dirs = p;
    // The system folders come after PATH, so PATH wins. Empty entries are skipped rather than
    // taken as the current folder.
    dirs += ":/usr/bin:/usr/sbin:/bin:/sbin";
    std::istringstream in(dirs);
    std::string dir;
    while (std::getline(in, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// The compiled comma locale of this process; its folder is removed when
// the process ends.
struct CommaLocale {
    // LOCPATH must point here for setlocale to find the compiled locale by name.
    std::string folder;   // the LOCPATH folder
    std::string name;     // empty when it could not be made
    std::string whyNot;

    CommaLocale()
    {
        const std::string localedef = findProgram("localedef");
        if (localedef.empty()) {
            whyNot = "no localedef program (it comes with the locales package)";
            return;
        }
        std::string tmpl = baseTempRoot() + "/kstest-locale-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            whyNot = std::string("cannot create a folder for the locale: ") + std::strerror(errno);
            return;
        }
        folder = buf.data();
        const std::string locale = "de_DE.UTF-8";
        // Compiles de_DE into folder/de_DE.UTF-8, the name setlocale looks up under LOCPATH.
        const RunResult r = run({localedef, "-i", "de_DE", "-f", "UTF-8", folder + "/" + locale});
        // localedef exits with 1 for mere warnings; what counts is the result.
        if (!fs::exists(folder + "/" + locale + "/LC_NUMERIC")) {
            whyNot = "localedef could not compile " + locale + " (exit " + std::to_string(r.exitCode) +
                     "): " + r.err + r.out;
            return;
        }
        pointLocPath();
        // Checked with setlocale: newlocale leaks its search path in glibc
        // when LOCPATH is set, which the leak checker reports.
        const char* current = setlocale(LC_NUMERIC, nullptr);
        // The previous LC_NUMERIC is saved and restored, so the probe leaves the process's number
        // formatting as it was.
        const std::string saved = current ? current : "C";
        if (!setlocale(LC_NUMERIC, locale.c_str())) {
            whyNot = "the compiled locale " + locale + " cannot be set";
            return;
        }
        const std::string point = localeconv()->decimal_point;
        setlocale(LC_NUMERIC, saved.c_str());
        if (point != ",") {
            whyNot = "the compiled locale " + locale + " has the decimal point \"" + point + "\"";
            return;
        }
        name = locale;
    }
    ~CommaLocale()
    {
        if (!folder.empty() && !std::getenv("KS_KEEP_TESTTMP")) {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }
    void pointLocPath() const
    {
        setenv("LOCPATH", folder.c_str(), 1);
    }
};

}  // namespace

std::string makeCommaLocale(std::string* whyNot)
{
    // Static, so the locale is compiled at most once per process, on the first call. Later calls
    // answer the same name or the same reason.
    static const CommaLocale made;
    if (made.name.empty()) {
        if (whyNot)
            *whyNot = made.whyNot;
        return std::string();
    }
    // LOCPATH is set again on each call, in case the environment changed since the locale was
    // made.
    made.pointLocPath();
    if (whyNot)
        whyNot->clear();
    return made.name;
}

const std::string& tempDir()
{
    return g_tempDir;
}

void installTempDirListener()
{
    // Called now so the base is read from TMPDIR before the first test's listener replaces TMPDIR.
    baseTempRoot();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempDirListener);
}

bool haveRealData()
{
    return fs::is_directory(realDataRoot());
}

std::string realData(const std::string& relative)
{
    const std::string root = realDataRoot();
    const std::string path = root + "/" + relative;
    // The path is answered even when missing, after a non-fatal failure, so the test goes on and
    // fails at its own read.
    if (!fs::is_directory(root))
        ADD_FAILURE() << "real sample data not found: the folder " << root
                      << " does not exist (set the CMake cache variable KS_REALDATA_DIR)";
    else if (!fs::exists(path))
        ADD_FAILURE() << "real sample file not found: " << path;
    return path;
}

std::string readFile(const std::string& path)
{
    // No error check: a file that cannot be opened answers an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

void writeSparseFile(const std::string& path, const std::string& head, uint64_t size)
{
    writeFile(path, head);
    std::error_code ec;
    // resize_file extends with a hole. Head "abc" with size 1 GiB gives those 3 bytes followed by
    // zeros that take no space where sparse files are supported.
    fs::resize_file(path, size, ec);
    if (ec)
        ADD_FAILURE() << "cannot extend " << path << " to " << size << " bytes: " << ec.message();
}

// The file-size limit and the SIGXFSZ action in force before the constructor, restored by the
// destructor.
struct FileSizeLimit::Saved {
    rlimit limit;
    struct sigaction action;
};

FileSizeLimit::FileSizeLimit(uint64_t bytes, Signal signal) : m_saved(std::make_unique<Saved>())
{
    getrlimit(RLIMIT_FSIZE, &m_saved->limit);
    struct sigaction action = {};
    // Ignored makes a write past the limit fail with EFBIG; the default action of SIGXFSZ ends the
    // process instead.
    action.sa_handler = signal == Signal::Ignored ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, &m_saved->action);
    rlimit lowered = m_saved->limit;
    lowered.rlim_cur = bytes;
    // A soft limit may not exceed the hard one, so the request is clipped: 10 bytes under a hard
    // limit of 5 gives 5.
    if (lowered.rlim_max != RLIM_INFINITY && lowered.rlim_cur > lowered.rlim_max)
        lowered.rlim_cur = lowered.rlim_max;
    if (setrlimit(RLIMIT_FSIZE, &lowered) != 0)
        ADD_FAILURE() << "cannot limit the file size to " << bytes << " bytes: " << std::strerror(errno);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved->limit);
    sigaction(SIGXFSZ, &m_saved->action, nullptr);
}

bool killedInMidWrite(uint64_t bytes, const std::function<void()>& write)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // No core file from a child that is meant to be killed.
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        signal(SIGXFSZ, SIG_DFL);
        rlimit fsize{};
        getrlimit(RLIMIT_FSIZE, &fsize);
        fsize.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &fsize);
        // Only a write past the limit ends the child with SIGXFSZ and gives true. A write that
        // stays within the limit exits 0 and gives false, as do fork and wait failures.
        write();
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

SmallTmpfs::SmallTmpfs(const std::string& folder, uint64_t bytes) : m_folder(folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string options = "size=" + std::to_string(bytes);
    // The size option caps the bytes the tmpfs holds. Mounting needs privilege; without it
    // m_whyNot holds the reason and nothing is mounted.
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        m_mounted = true;
    else
        m_whyNot = "cannot mount a tmpfs on " + folder + ": " + std::strerror(errno);
}

SmallTmpfs::~SmallTmpfs()
{
    // Detached: a file a failed test left open does not keep it mounted.
    if (m_mounted && umount2(m_folder.c_str(), MNT_DETACH) != 0)
        ADD_FAILURE() << "cannot unmount " << m_folder << ": " << std::strerror(errno);
}

uint64_t SmallTmpfs::freeBytes() const
{
    struct statvfs s;
    if (statvfs(m_folder.c_str(), &s) != 0)
        return 0;
    // Blocks available to an unprivileged writer times the fragment size: 10 blocks of 4096 give
    // 40960.
    return uint64_t(s.f_bavail) * s.f_frsize;
}

void SmallTmpfs::fill(const std::string& filler, uint64_t leave)
{
    const std::string path = m_folder + "/" + filler;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << path << ": " << std::strerror(errno);
        return;
    }
    // A page at a time: a tmpfs hands out whole pages.
    const std::vector<char> page(4096, '\0');
    // Each write takes one page, so writing stops with the free space within one page below leave.
    // With leave 0, writing goes on until none is left.
    while (freeBytes() > leave) {
        if (write(fd, page.data(), page.size()) != ssize_t(page.size())) {
            ADD_FAILURE() << "cannot fill " << m_folder << ": " << std::strerror(errno);
            break;
        }
    }
    close(fd);
}

SmallExt4::SmallExt4(const std::string& folder, uint64_t bytes) : m_folder(folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (geteuid() != 0) {
        m_whyNot = "mounting an ext4 image needs root";
        return;
    }
    // Counts images across the process, so several in one test get distinct names.
    static int images = 0;
    // The image lies in the test's folder, which the listener removes after the test.
    const std::string image = tempDir() + "/ext4-" + std::to_string(++images) + ".img";
    writeSparseFile(image, std::string(), bytes);
    // 1 KiB blocks and no blocks reserved for the super-user, so the free space a small image
    // reports is all there is.
    const RunResult made = run({"/usr/sbin/mkfs.ext4", "-q", "-F", "-b", "1024", "-m", "0", image});
    if (made.exitCode != 0) {
        m_whyNot = "cannot make an ext4 file system: " + made.err;
        return;
    }
    // The mount program, not mount(2), since the image needs a loop device set up first.
    const RunResult mountedNow = run({"/usr/bin/mount", "-o", "loop,nosuid,nodev", image, folder});
    if (mountedNow.exitCode != 0) {
        m_whyNot = "cannot mount an ext4 image on " + folder + ": " + mountedNow.err;
        return;
    }
    m_mounted = true;
    // The folder holds what the test puts there, as a tmpfs would.
    rmdir((folder + "/lost+found").c_str());
}

SmallExt4::~SmallExt4()
{
    // Detached: a file a failed test left open does not keep it mounted;
    // the loop device is let go with the last use (mount's autoclear).
    if (m_mounted && umount2(m_folder.c_str(), MNT_DETACH) != 0)
        ADD_FAILURE() << "cannot unmount " << m_folder << ": " << std::strerror(errno);
}

void SmallExt4::fill(const std::string& filler, uint64_t leave)
{
    const std::string path = m_folder + "/" + filler;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << path << ": " << std::strerror(errno);
        return;
    }
    const std::vector<char> block(4096, '\0');
    // Whole blocks until one fails, then single bytes until the last room is used. The file is
    // then cut back by leave bytes, and fsync and sync write the change out before the test goes
    // on.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) == 1) {
    }
    struct stat st;
    // A file holding fewer than leave bytes is reported as a failure too.
    if (fstat(fd, &st) != 0 || uint64_t(st.st_size) < leave || ftruncate(fd, off_t(st.st_size - leave)) != 0 ||
        fsync(fd) != 0)
        ADD_FAILURE() << "cannot fill " << m_folder << ": " << std::strerror(errno);
    close(fd);
    sync();
}

uint64_t bytesReadSoFar()
{
    // rchar counts bytes passed through read-type calls, page cache included; the difference of
    // two readings gives the bytes read between them. The answer is 0 when the line is absent.
    std::ifstream in("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (in >> name >> value)
        if (name == "rchar:")
            return value;
    return 0;
}

RunResult run(const std::vector<std::string>& argv,
              const std::vector<std::string>& extraEnv,
              const std::string& stdinText)
{
    RunResult r;
    if (argv.empty())
        return r;
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) {
        ADD_FAILURE() << "pipe failed";
        return r;
    }
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const auto& x : extraEnv) {
        const auto eq = x.find('=');
        // The key keeps its '=': "PATH=/x" gives "PATH=", so PATHX is kept. An entry without '='
        // has an empty key and so replaces the whole environment.
        const std::string key = x.substr(0, eq + 1);
        for (auto it = envStore.begin(); it != envStore.end();)
            it = (it->compare(0, key.size(), key) == 0) ? envStore.erase(it) : it + 1;
        envStore.push_back(x);
    }
    std::vector<char*> envp, args;
    for (auto& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);
    // Copied so that data() gives the non-const char pointers execve takes.
    std::vector<std::string> argStore(argv);
    for (auto& s : argStore) args.push_back(s.data());
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // In the child the pipe ends become 0-2 and every original is closed, so the parent sees
        // end of file once the child's copies close.
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(inPipe[0]); close(inPipe[1]);
        close(outPipe[0]); close(outPipe[1]);
        close(errPipe[0]); close(errPipe[1]);
        // execve does no PATH search, so argv[0] must be a path; 127 means it could not run.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Ignored so that writing input to a child that has exited gives an error instead of a signal.
    // The setting stays for the rest of the process.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    // With no input, the pipe is closed at once and the child reads end of file.
    if (stdinText.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    // Both outputs are read and the input written in one poll loop, so a child blocked on one full
    // pipe cannot stall this process waiting on another.
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        const int nfds = inPipe[1] >= 0 ? 3 : 2;
        if (poll(fds, nfds, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is handled too, so the final read answers 0 and the pipe is closed and
            // counted off.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        if (inPipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inPipe[1], stdinText.data() + written, stdinText.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // A failed write also ends the input, and the rest of stdinText is dropped.
            if (n <= 0 || written == stdinText.size()) {
                close(inPipe[1]);
                inPipe[1] = -1;
                fds[2].fd = -1;
            }
        }
    }
    if (inPipe[1] >= 0) close(inPipe[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // As a shell reports it: the exit code, or 128 plus the signal, so SIGSEGV (11) gives 139.
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.exitCode = 128 + WTERMSIG(status);
    return r;
}

namespace {

// The hive files of a registry folder (locks and temporary files left out).
std::vector<fs::path> hiveFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Longer than ".hive" itself, so a file named exactly ".hive" is left out.
        if (e.is_regular_file() && name.size() > 5 && name.compare(name.size() - 5, 5, ".hive") == 0)
            files.push_back(e.path());
    }
    return files;
}

// Answers false at the first copy that fails.
bool copyHives(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const fs::path& f : hiveFiles(from)) {
        fs::copy_file(f, to / f.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    return true;
}

// Registrations into an empty registry, kept per test process: the same
// modules in the same order always write the same hives, and running
// ksregsvr under the sanitizers costs about half a second a module.
struct RegistrationCache {
    // From a module list's key to the folder holding the hives that registering that list wrote.
    std::map<std::string, fs::path> snapshots;
    // A folder named after the process id under the base temporary root, removed when the process
    // ends.
    fs::path root;
    ~RegistrationCache()
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
};

RegistrationCache& registrationCache()
{
    static RegistrationCache cache;
    return cache;
}

}  // namespace

bool registerComponents(std::initializer_list<std::string> modules)
{
    std::vector<std::string> names;
    std::string key;
    // Taken by value so that ".so" can be added: "ksfoo" becomes "ksfoo.so", and "ksfoo.so" stays
    // as it is.
    for (std::string module : modules) {
        if (module.size() < 3 || module.compare(module.size() - 3, 3, ".so") != 0)
            module += ".so";
        // Names are joined in order with newlines, so {"a", "b"} gives "a.so\nb.so\n", a different
        // key from {"b", "a"}.
        key += module + '\n';
        names.push_back(module);
    }
    const char* env = std::getenv("KESTROM_REGISTRY");
    const fs::path registry = env && *env ? fs::path(env) : fs::path();
    // The cache is used only for a registry without hives, since a snapshot records registration
    // into an empty one.
    const bool fresh = !registry.empty() && hiveFiles(registry).empty();
    RegistrationCache& cache = registrationCache();
    if (fresh) {
        const auto it = cache.snapshots.find(key);
        // A failed copy falls back to running ksregsvr.
        if (it != cache.snapshots.end() && copyHives(it->second, registry))
            return true;
    }
    bool all = true;
    for (const std::string& module : names) {
        // Each module is registered by its own ksregsvr run, in the order given, and every one is
        // tried even after a failure.
        const RunResult r = run({std::string(KS_BIN_DIR) + "/ksregsvr", std::string(KS_LIB_DIR) + "/" + module});
        if (r.exitCode != 0) {
            ADD_FAILURE() << "ksregsvr " << module << " failed (exit " << r.exitCode << "): " << r.out << r.err;
            all = false;
        }
    }
    if (all && fresh) {
        if (cache.root.empty())
            cache.root = fs::path(baseTempRoot()) / ("kstest-registrations-" + std::to_string(getpid()));
        // Snapshots are numbered by count: the first is 0, the second 1.
        const fs::path snapshot = cache.root / std::to_string(cache.snapshots.size());
        if (copyHives(registry, snapshot))
            cache.snapshots.emplace(key, snapshot);
    }
    return all;
}

// O_PATH needs the folder only to exist, not to be readable, and fchdir accepts such a descriptor.
CurrentFolderKept::CurrentFolderKept() : m_folder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC))
{
    if (m_folder < 0)
        ADD_FAILURE() << "the current folder cannot be kept: " << std::strerror(errno);
}

CurrentFolderKept::~CurrentFolderKept()
{
    if (m_folder < 0)
        return;
    if (::fchdir(m_folder) != 0)
        ADD_FAILURE() << "cannot go back to the kept folder: " << std::strerror(errno);
    ::close(m_folder);
}

bool enterDeepFolder(size_t bytes)
{
    // Each level adds 201 bytes ("/" and 200 'd'). From /tmp/x (6 bytes), reaching 4096 takes 21
    // levels: 20 give 4026 and 21 give 4227.
    const std::string level(200, 'd');
    for (;;) {
        // getcwd with a null buffer and size 0 allocates the path, which is freed with std::free.
        std::unique_ptr<char, void (*)(void*)> here(::getcwd(nullptr, 0), std::free);
        if (!here) {
            ADD_FAILURE() << "getcwd: " << std::strerror(errno);
            return false;
        }
        // Stops at the first depth of at least bytes, so the path can run up to 200 bytes past it.
        if (std::strlen(here.get()) >= bytes)
            return true;
        if (::mkdir(level.c_str(), 0700) != 0 || ::chdir(level.c_str()) != 0) {
            ADD_FAILURE() << "cannot make or enter a folder below " << here.get() << ": " << std::strerror(errno);
            return false;
        }
    }
}

}  // namespace ks::test
