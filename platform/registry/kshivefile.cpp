// The hive files: the registry folder, reading by file status, locked
// atomic rewrites.
#include "kshive.h"

#include "ksfiles.h"
#include "kswinerror.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace ks::reg {

// ---------------------------------------------------------------- files

std::string registryFolder()
{
    if (const char* e = std::getenv("KESTROM_REGISTRY"); e && *e)
        return e;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/kestrom/registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = getpwuid(getuid()))
        home = pw->pw_dir ? pw->pw_dir : "";
    return home + "/.config/kestrom/registry";
}

namespace {

struct FileStatus {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const FileStatus& o) const
    {
        if (exists != o.exists)
            return false;
        if (!exists)
            return true;
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileStatus statusOf(const struct stat& st)
{
    FileStatus s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

struct CachedHive {
    FileStatus status;
    std::unique_ptr<Key> root;
};

std::map<std::string, CachedHive>& cache()
{
    static std::map<std::string, CachedHive> c;
    return c;
}

// Writes a warning about a hive file once for each version of the file: the
// hive is loaded again before every write, and the same damage would
// otherwise be told at each load. A version is the file's status, so a file
// changed or replaced since is told about again.
void warnOnce(const std::string& file, const FileStatus& status, const std::string& text)
{
    static std::unordered_map<std::string, std::pair<FileStatus, std::string>> lastTold;
    auto told = lastTold.find(file);
    if (told != lastTold.end() && told->second.first == status && told->second.second == text)
        return;
    lastTold[file] = {status, text};
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The status of the file a path names (following links), empty when none.
FileStatus statusOfPath(const std::string& file)
{
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 ? statusOf(st) : FileStatus{};
}

// Reads an open file whole; false on a read error or when it holds more
// than kMaxHiveBytes (a file that grew after its size was checked).
bool readAll(int fd, std::string& out)
{
    out.clear();
    char buf[65536];
    for (;;) {
        if (out.size() > kMaxHiveBytes)
            return false;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

struct Loaded {
    FileStatus status;
    std::unique_ptr<Key> root;
    std::string raw;
    bool damaged = false;
};

// Loads the hive file; a damaged file loads as far as it can be read and
// is reported on standard error (once per version of the file).
LONG loadFile(const std::string& file, Loaded& out)
{
    out.root = std::make_unique<Key>();
    out.damaged = false;
    out.raw.clear();
    // Only a regular file is a hive: a FIFO would block every call and a
    // device (a link to /dev/zero) would feed bytes without end.
    const int fd = ks::openRegularFile(file);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            out.status = FileStatus{};
            return ERROR_SUCCESS;
        }
        if (errno == EINVAL || errno == EISDIR)
            warnOnce(file, statusOfPath(file), "ksplatform: the registry hive " + file + " is not a regular file");
        return ERROR_CANTOPEN;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return ERROR_CANTREAD;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxHiveBytes) {
        ::close(fd);
        warnOnce(file, statusOf(st),
                 "ksplatform: the registry hive " + file + " is larger than " + std::to_string(kMaxHiveBytes) +
                     " bytes; it is not read");
        return ERROR_CANTREAD;
    }
    out.status = statusOf(st);
    const bool readOk = readAll(fd, out.raw);
    ::close(fd);
    if (!readOk && out.raw.size() > kMaxHiveBytes)
        return ERROR_CANTREAD;
    ParseStatus ps = parseHive(out.raw, *out.root);
    if (!readOk && ps.complete) {
        ps.complete = false;
        ps.reason = "read error";
    }
    if (!ps.complete) {
        out.damaged = true;
        warnOnce(file, out.status,
                 "ksplatform: the registry hive " + file + " is damaged at line " + std::to_string(ps.line) + " (" +
                     ps.reason + "); " + std::to_string(ps.damagedLines) +
                     " damaged line(s) were skipped, the rest was loaded");
    }
    return ERROR_SUCCESS;
}

bool ensureFolder(const std::string& folder)
{
    std::string cur;
    size_t i = 0;
    while (i <= folder.size()) {
        const size_t slash = folder.find('/', i);
        const size_t end = slash == std::string::npos ? folder.size() : slash;
        cur = folder.substr(0, end);
        if (!cur.empty() && ::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
        i = slash + 1;
    }
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : file.substr(0, slash));
}

bool writeAllFd(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Keeps the raw bytes of a damaged hive beside it before it is rewritten.
bool keepDamagedCopy(const std::string& file, const std::string& raw)
{
    char stamp[32];
    const time_t now = std::time(nullptr);
    struct tm tmv;
    gmtime_r(&now, &tmv);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tmv);
    for (int n = 0; n < 1000; ++n) {
        std::string copy = file + ".damaged-" + stamp;
        if (n)
            copy += "-" + std::to_string(n);
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool ok = writeAllFd(fd, raw) && ::fsync(fd) == 0;
        ::close(fd);
        if (ok)
            std::fprintf(stderr, "ksplatform: the damaged registry hive %s was kept as %s\n", file.c_str(),
                         copy.c_str());
        return ok;
    }
    return false;
}

// Removes temporary files of the hive that a writer which died before its
// rename left behind. Called with the hive locked: no live writer has one.
void removeStaleTemporaries(const std::string& folder, const std::string& file)
{
    const std::string base = file.substr(file.rfind('/') + 1) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir))
        if (std::strncmp(e->d_name, base.c_str(), base.size()) == 0)
            ::unlink((folder + "/" + e->d_name).c_str());
    ::closedir(dir);
}

timespec later(const timespec& a, const timespec& b)
{
    return (a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec)) ? a : b;
}

class HiveLock {
public:
    explicit HiveLock(const std::string& file)
    {
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~HiveLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

const Key* HiveStore::read(const std::string& file, LONG& err)
{
    err = ERROR_SUCCESS;
    FileStatus now;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0)
        now = statusOf(st);
    else if (errno != ENOENT && errno != ENOTDIR) {
        err = ERROR_CANTREAD;
        return nullptr;
    }
    auto& c = cache();
    auto it = c.find(file);
    if (it != c.end() && it->second.root && it->second.status == now)
        return it->second.root.get();
    Loaded l;
    err = loadFile(file, l);
    if (err != ERROR_SUCCESS)
        return nullptr;
    CachedHive& h = c[file];
    h.status = l.status;
    h.root = std::move(l.root);
    return h.root.get();
}

LONG HiveStore::write(const std::string& file, const std::string& hiveName, const Change& change)
{
    const std::string folder = folderOf(file);
    if (!ensureFolder(folder))
        return ERROR_CANTWRITE;
    HiveLock lock(file);
    if (!lock.held())
        return ERROR_CANTWRITE;

    // Under the lock the file is current: no other writer can replace it.
    Loaded l;
    LONG err = loadFile(file, l);
    if (err != ERROR_SUCCESS)
        return err;
    bool changed = false;
    const LONG result = change(*l.root, changed);
    if (result != ERROR_SUCCESS || !changed) {
        // Nothing to write; still the freshest view of the hive.
        CachedHive& h = cache()[file];
        h.status = l.status;
        h.root = std::move(l.root);
        return result;
    }
    if (l.damaged && !keepDamagedCopy(file, l.raw))
        return ERROR_CANTWRITE;

    removeStaleTemporaries(folder, file);
    const std::string text = formatHive(*l.root, hiveName);
    std::string tmpl = file + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return ERROR_CANTWRITE;
    bool ok = writeAllFd(fd, text);
    // Every version of the file gets a later modification time than the
    // one it replaces, so the status check of readers always sees a change
    // even when a new file reuses the old one's inode within one clock tick.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (l.status.exists) {
        timespec next = l.status.mtime;
        if (++next.tv_nsec >= 1000000000) {
            next.tv_nsec = 0;
            ++next.tv_sec;
        }
        now = later(now, next);
    }
    const timespec times[2] = {now, now};
    ok = ok && ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    struct stat st;
    if (!ok || ::rename(name.data(), file.c_str()) != 0 || ::stat(file.c_str(), &st) != 0) {
        ::unlink(name.data());
        return ERROR_CANTWRITE;
    }
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    CachedHive& h = cache()[file];
    h.status = statusOf(st);
    h.root = std::move(l.root);
    return ERROR_SUCCESS;
}

}  // namespace ks::reg
