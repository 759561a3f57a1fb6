// The hive files: the registry folder, reading by file status, locked
// atomic rewrites.
#include "kshive.h"

#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksreplacingfile.h"
#include "kswinerror.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace ks::reg {

namespace {
void (*g_betweenHiveRenames)() = nullptr;
}  // namespace

namespace testhook {
void setBetweenHiveRenames(void (*hook)())
{
    g_betweenHiveRenames = hook;
}
}  // namespace testhook

// ---------------------------------------------------------------- files

std::string registryFolder()
{
    if (const char* e = std::getenv("KESTROM_REGISTRY"); e && *e)
        return e;
    // A relative XDG_CONFIG_HOME is invalid by the XDG base-directory
    // rules and ignored: the registry would follow the current folder.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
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

// A loaded version of a hive. Never changed once loaded: a snapshot may
// hold it while the cache moves on to a newer version.
struct CachedHive {
    FileStatus status;
    std::shared_ptr<const Key> root;
    bool damaged = false;  // loaded from a damaged file: a write reads it again
};

std::map<std::string, CachedHive>& cache()
{
    // Never destroyed: a large hive's keys are not freed one by one as the
    // process ends.
    static auto* c = new std::map<std::string, CachedHive>;
    return *c;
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
    std::fprintf(stderr, "%s\n", ks::printableText(text).c_str());  // its names escaped, at once
}

// The status of the file a path names (following links), empty when none.
FileStatus statusOfPath(const std::string& file)
{
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 ? statusOf(st) : FileStatus{};
}

// Why a hive cannot be read, on standard error (once per version of the
// file) and as the calling thread's failure note: a program that only
// learns a result code (the class cannot be created, the provider list
// cannot be had) can show it.
void reportUnreadable(const std::string& file, const std::string& text)
{
    warnOnce(file, statusOfPath(file), "ksplatform: " + text);
    ks::setFailureNote(wideFromUtf8(text));
}

// A user as a person names one: the account's name, else "with id N".
std::string userName(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? pw->pw_name : "with id " + std::to_string(uid);
}

// The first folder on the way to `file` that the user may not enter;
// empty when there is none.
std::string closedFolderAbove(const std::string& file)
{
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
        const std::string folder = file.substr(0, at);
        if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
            return folder;
    }
    return std::string();
}

// A hive the user may not read: another user's registry (a folder kept
// 0700, hives 0600), one closed by hand, or one in a folder of the user's
// that another user made (root, by su without "-"). Says what mends it.
std::string deniedText(const std::string& file, int err)
{
    const std::string shown = ks::printableText(file);
    std::string text = "the registry hive " + shown + " cannot be read (" + std::strerror(err) + "); ";
    const std::string ownRegistry = "use a registry folder of your own (set KESTROM_REGISTRY to it) and register "
                                    "the components there with ksregsvr";
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        const std::string folder = closedFolderAbove(file);
        struct stat fst;
        if (folder.empty() || ::stat(folder.c_str(), &fst) != 0) {
            text += "a folder above it may not be entered: " + ownRegistry;
        } else if (fst.st_uid != ::geteuid()) {
            const std::string shownFolder = ks::printableText(folder);
            text += "the folder " + shownFolder + " above it may not be entered: it belongs to user " +
                    userName(fst.st_uid) + "; have it given to you (as root: chown -R " + userName(::geteuid()) +
                    " " + shownFolder + "), or " + ownRegistry;
        } else {
            const std::string shownFolder = ks::printableText(folder);
            text += "the folder " + shownFolder + " above it may not be entered: give yourself the right to enter it "
                    "(chmod u+rwx " + shownFolder + ")";
        }
    } else if (st.st_uid != ::geteuid()) {
        text += "it belongs to user " + userName(st.st_uid) + ": " + ownRegistry +
                ", or have its owner let you read it";
    } else {
        text += "give yourself the right to read it (chmod u+r " + shown + ")";
    }
    return text;
}

// Why the system refused to read a hive file (or its path) with `err`.
std::string readErrorText(const std::string& file, int err)
{
    if (err == EACCES || err == EPERM)
        return deniedText(file, err);
    return "the registry hive " + ks::printableText(file) + " cannot be read (" + std::strerror(err) + ")";
}

void reportReadError(const std::string& file, int err)
{
    reportUnreadable(file, readErrorText(file, err));
}

// The result for a hive the system would not open, stat or read with
// `err`. A shortage of memory (ENOMEM: the read's room, or the kernel's)
// answers as every shortage in the registry, ERROR_OUTOFMEMORY, which the
// caller says; nothing is said against the file, which is sound. Anything
// else is told and answers ERROR_CANTREAD.
LONG readFailure(const std::string& file, int err)
{
    if (err == ENOMEM)
        return ERROR_OUTOFMEMORY;
    reportReadError(file, err);
    return ERROR_CANTREAD;
}

// Maps the pages of the room a large text reserved in one call instead of
// a fault per page as they are first written (a hive of 100,000 keys
// takes 1,800 of them). Only a hint: where the kernel does not do it,
// the pages come as before.
void prefault(std::string& room)
{
#ifdef MADV_POPULATE_WRITE
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (room.capacity() < 64 * page)
        return;
    const auto from = (reinterpret_cast<uintptr_t>(room.data()) + page - 1) / page * page;
    const auto to = (reinterpret_cast<uintptr_t>(room.data()) + room.capacity()) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)room;
#endif
}

struct Loaded {
    FileStatus status;
    std::shared_ptr<Key> root;
    // The file's bytes, unless `rawKept` is false; keys not read yet are
    // read from them.
    std::shared_ptr<const std::string> raw = std::make_shared<const std::string>();
    bool rawKept = true;
    bool damaged = false;
};

// One version of a hive file, opened: what a reader loads. An open file
// stays the version it was when a writer renames a new one over its name,
// so opening the hives of a folder under its lock fixes one state of them
// that can be loaded later. No descriptor when there is no file (an empty
// hive) or it cannot be read (`err`, and `why` to tell at each load).
class HiveVersion {
public:
    HiveVersion() = default;
    HiveVersion(HiveVersion&& o) noexcept
        : status(o.status), err(o.err), why(std::move(o.why)), fd_(std::exchange(o.fd_, -1))
    {
    }
    HiveVersion& operator=(HiveVersion&& o) noexcept
    {
        if (this != &o) {
            close();
            status = o.status;
            err = o.err;
            why = std::move(o.why);
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~HiveVersion() { close(); }

    int fd() const { return fd_; }
    void adopt(int fd) { fd_ = fd; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    FileStatus status;  // exists false: no file
    LONG err = ERROR_SUCCESS;
    std::string why;

private:
    int fd_ = -1;
};

// Opens the hive file's current version; nothing is told yet.
HiveVersion openVersion(const std::string& file)
{
    HiveVersion v;
    // Only a regular file is a hive: a FIFO would block every call and a
    // device (a link to /dev/zero) would feed bytes without end.
    const int fd = ks::openRegularFile(file);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return v;
        if (err == ENOMEM) {
            v.err = ERROR_OUTOFMEMORY;
            return v;
        }
        struct stat st;
        if (::stat(file.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR) {
            // A folder on the way that may not be entered (EACCES), or worse.
            v.err = ERROR_CANTREAD;
            v.why = readErrorText(file, errno);
        } else {
            v.err = ERROR_CANTOPEN;
            v.why = err == EINVAL || err == EISDIR
                        ? "the registry hive " + ks::printableText(file) + " is not a regular file"
                        : readErrorText(file, err);
        }
        return v;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        v.err = errno == ENOMEM ? ERROR_OUTOFMEMORY : ERROR_CANTREAD;
        ::close(fd);
        return v;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxHiveBytes) {
        ::close(fd);
        v.err = ERROR_CANTREAD;
        v.why = "the registry hive " + ks::printableText(file) + " is larger than " + std::to_string(kMaxHiveBytes) +
                " bytes; it is not read";
        return v;
    }
    v.status = statusOf(st);
    v.adopt(fd);
    return v;
}

// Loads an opened version (its descriptor is used up); a damaged file loads
// as far as it can be read and is reported on standard error (once per
// version of the file). A version that cannot be read answers its error,
// told again at every load.
LONG loadVersion(const std::string& file, HiveVersion& v, Loaded& out)
{
    out.root = std::make_shared<Key>();
    out.damaged = false;
    out.raw = std::make_shared<const std::string>();
    out.rawKept = true;
    out.status = v.status;
    if (v.err != ERROR_SUCCESS) {
        if (!v.why.empty())
            reportUnreadable(file, v.why);
        return v.err;
    }
    if (v.fd() < 0)
        return ERROR_SUCCESS;  // no file: an empty hive
    std::string bytes;
    bytes.reserve(static_cast<size_t>(v.status.size) + 1);  // at most kMaxHiveBytes: see openVersion
    prefault(bytes);
    // Read whole by the file layer: a file grown past kMaxHiveBytes since
    // openVersion is refused (EFBIG) as one that was larger then.
    const int readErr = ks::readWholeFile(v.fd(), kMaxHiveBytes, bytes);
    v.close();
    if (readErr != 0) {
        // A file that cannot be read is not a damaged one: taken for one,
        // the next write would put the part read in its place.
        v.err = readErr == EFBIG ? ERROR_CANTREAD : readFailure(file, readErr);
        return v.err;
    }
    out.raw = std::make_shared<const std::string>(std::move(bytes));
    ParseStatus ps = loadHive(out.raw, *out.root);
    if (!ps.complete) {
        // The next write to the hive rewrites it whole: registering the
        // components again writes to both hives.
        out.damaged = true;
        warnOnce(file, out.status,
                 "ksplatform: the registry hive " + file + " is damaged at line " + std::to_string(ps.line) + " (" +
                     ps.reason + "); " + std::to_string(ps.damagedLines) +
                     " damaged line(s) were skipped, the rest was loaded; registering the components again (ksregsvr) "
                     "mends it, keeping the damaged file beside it as " + file + ".damaged-<UTC time>");
    }
    return ERROR_SUCCESS;
}

Key copyOf(const Key& k)
{
    Key c;
    c.name = k.name;
    c.folded = k.folded;
    c.values = k.values;
    c.pending = k.pending;
    c.subkeys.reserve(k.subkeys.size());
    for (const auto& sub : k.subkeys)
        c.subkeys.push_back(std::make_unique<Key>(copyOf(*sub)));
    return c;
}

// Loads the hive file as it is now, to be changed (the hive locked). When
// the cache holds this very version of the file, loaded whole, it is taken
// instead of parsing the file again: the cache lets it go when nothing
// else holds it, a copy is made otherwise.
LONG loadFile(const std::string& file, Loaded& out)
{
    HiveVersion v = openVersion(file);
    auto it = cache().find(file);
    if (v.err == ERROR_SUCCESS && v.fd() >= 0 && it != cache().end() && it->second.root && !it->second.damaged &&
        it->second.status == v.status) {
        std::shared_ptr<const Key>& held = it->second.root;
        if (held.use_count() == 1)
            out.root = std::const_pointer_cast<Key>(held);
        else
            out.root = std::make_shared<Key>(copyOf(*held));
        held.reset();  // changed from now on: not what the file holds
        out.status = v.status;
        out.raw = std::make_shared<const std::string>();
        out.rawKept = false;
        out.damaged = false;
        return ERROR_SUCCESS;
    }
    return loadVersion(file, v, out);
}

// Whether the hive file (of status `status`, locked) holds exactly `text`.
bool fileHolds(const std::string& file, const FileStatus& status, const std::string& text)
{
    if (!status.exists || static_cast<size_t>(status.size) != text.size())
        return false;
    const int fd = ks::openRegularFile(file);
    if (fd < 0)
        return false;
    std::string bytes;
    const bool same = ks::readWholeFile(fd, kMaxHiveBytes, bytes) == 0 && bytes == text;
    ::close(fd);
    return same;
}

// Says on standard error why the registry folder cannot take a hive.
void reportFolderFailure(const std::string& folder, const std::string& why)
{
    std::fprintf(stderr, "ksplatform: the registry folder %s %s; nothing was written to the registry\n",
                 ks::printableText(folder).c_str(), why.c_str());
}

// The registry's answer to a write the system refused with `err`: a file
// or folder the process may not write is ERROR_ACCESS_DENIED, as a
// read-only hive is; anything else (no space, a file-size limit, an I/O
// error) ERROR_CANTWRITE.
LONG writeError(int err)
{
    return err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
}

// Makes the registry folder and those above it where missing. When it
// cannot be made, or a file stands where it or a folder above it should
// be, says so on standard error, naming the folder and what is wrong.
LONG ensureFolder(const std::string& folder)
{
    std::string cur;
    size_t i = 0;
    while (i <= folder.size()) {
        const size_t slash = folder.find('/', i);
        const size_t end = slash == std::string::npos ? folder.size() : slash;
        cur = folder.substr(0, end);
        if (!cur.empty() && ::mkdir(cur.c_str(), 0700) != 0) {
            const int err = errno;
            struct stat st;
            if (err != EEXIST && err != ENOTDIR) {
                reportFolderFailure(folder, std::string("cannot be made (") + std::strerror(err) + ")");
                return writeError(err);
            }
            const bool reached = ::stat(cur.c_str(), &st) == 0;
            if (!reached || !S_ISDIR(st.st_mode)) {
                // The folder itself, or one above it, is a file (or a link to
                // nothing, or something else that is no folder). A link is
                // what it leads to: a link to a file is a file here.
                const std::string what = !reached             ? "is a link to nothing, not a folder"
                                         : S_ISREG(st.st_mode) ? "is a file, not a folder"
                                                               : "is a special file, not a folder";
                reportFolderFailure(folder, cur == folder ? what
                                                          : "cannot be made: " + ks::printableText(cur) + " " + what);
                return ERROR_CANTWRITE;
            }
        }
        if (slash == std::string::npos)
            break;
        i = slash + 1;
    }
    return ERROR_SUCCESS;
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

// A copy of a damaged hive already kept beside it with exactly `raw`
// (a rewrite that failed after keeping it), or empty.
std::string keptCopyOf(const std::string& file, const std::string& raw)
{
    const std::string folder = folderOf(file);
    const std::string prefix = file.substr(file.rfind('/') + 1) + ".damaged-";
    // Closed on every way out, a shortage's exception too.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return std::string();
    std::string found;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string copy = folder + "/" + name;
        struct stat st;
        if (::lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<unsigned long long>(st.st_size) != raw.size())
            continue;
        const int fd = ks::openRegularFile(copy);
        std::string bytes;
        const bool same = fd >= 0 && ks::readWholeFile(fd, kMaxHiveBytes, bytes) == 0 && bytes == raw;
        if (fd >= 0)
            ::close(fd);
        if (same) {
            found = copy;
            break;
        }
    }
    return found;
}

// Keeps the raw bytes of a damaged hive beside it before it is rewritten,
// once: a copy of the same bytes kept before serves. `copy` receives its
// name.
bool keepDamagedCopy(const std::string& file, const std::string& raw, std::string& copy)
{
    copy = keptCopyOf(file, raw);
    if (!copy.empty())
        return true;
    char stamp[32];
    const time_t now = std::time(nullptr);
    struct tm tmv;
    gmtime_r(&now, &tmv);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tmv);
    for (int n = 0; n < 1000; ++n) {
        copy = file + ".damaged-" + stamp;
        if (n)
            copy += "-" + std::to_string(n);
        const int fd = ks::openAboveStandard(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        bool ok = fd >= 0 && writeAllFd(fd, raw) && ::fsync(fd) == 0;
        int err = ok ? 0 : errno;
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            // The hive is not rewritten without its copy; no partial copy stays.
            if (fd >= 0)
                ::unlink(copy.c_str());
            std::fprintf(stderr,
                         "ksplatform: the damaged registry hive %s could not be kept beside it (%s); it was left "
                         "as it was\n",
                         ks::printableText(file).c_str(), std::strerror(err));
            return false;
        }
        return true;
    }
    return false;
}

// Said once a damaged hive was replaced by its whole version.
void reportMended(const std::string& file, const std::string& copy)
{
    std::fprintf(stderr, "ksplatform: the damaged registry hive %s was rewritten whole; the damaged file was kept as %s\n",
                 ks::printableText(file).c_str(), ks::printableText(copy).c_str());
}

// Removes what writers of the hive from before it was replaced by
// ks::ReplacingFile left beside the file it replaces (a link's target):
// "NAME.tmp-XXXXXX", by the rule that judges every file left beside a
// name (ks::removeEndedNamed). Those writers took the hive's lock, held
// here. ReplacingFile removes its own ".NAME.PID-N.writing" itself.
void removeEarlierTemporaries(const std::string& file)
{
    std::string target = file;
    if (char* real = ::realpath(file.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const std::string earlier = target.substr(target.rfind('/') + 1) + ".tmp-";
    (void)ks::removeEndedNamed(folderOf(target), [&](const std::string& name) {
        return name.size() > earlier.size() && name.compare(0, earlier.size(), earlier) == 0;
    });
}

timespec later(const timespec& a, const timespec& b)
{
    return (a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec)) ? a : b;
}

// An flock held while it lives on the path it opened for it. It waits
// as every lock by which programs take turns at a file does
// (ks::waitForFlock: for as long as the holder keeps it). flock needs no
// right to write: a path that may not be opened for writing is opened for
// reading (a lock file of another user's making still serves).
class HeldFlock {
public:
    HeldFlock(const std::string& path, int flags, int operation)
    {
        fd_ = ks::openAboveStandard(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            if (error_ == EACCES && (flags & O_ACCMODE) != O_RDONLY)
                fd_ = ks::openAboveStandard(path.c_str(), (flags & ~(O_ACCMODE | O_CREAT)) | O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                return;
            error_ = 0;
        }
        if (const int err = ks::waitForFlock(fd_, operation)) {
            error_ = err;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HeldFlock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    HeldFlock(const HeldFlock&) = delete;
    HeldFlock& operator=(const HeldFlock&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// A hive's writers take turns at its ".lock" file, made where missing.
class HiveLock : public HeldFlock {
public:
    explicit HiveLock(const std::string& file) : HeldFlock(file + ".lock", O_RDWR | O_CREAT, LOCK_EX) {}
};

// The lock on the registry folder itself that makes a transaction's
// renames one step for readers: the commit holds it exclusively from its
// first rename to its last (and the syncs between them), and a reader
// loads a hive file that changed only holding it shared. A reader thus
// never loads a file a commit put in place while another file of that
// commit is still to come. It needs no file of its own and no right to
// write; where it cannot be had (a file system without flock) readers
// and writers go without it.
class FolderLock : public HeldFlock {
public:
    FolderLock(const std::string& folder, bool exclusive)
        : HeldFlock(folder, O_RDONLY | O_DIRECTORY, exclusive ? LOCK_EX : LOCK_SH)
    {
    }
};

// Says on standard error why a hive could not be replaced (the file itself
// is left as it was).
void reportWriteFailure(const std::string& file, const std::string& reason)
{
    std::fprintf(stderr, "ksplatform: the registry hive %s could not be written (%s); it was left as it was\n",
                 ks::printableText(file).c_str(), reason.c_str());
}

void reportWriteFailure(const std::string& file, int err)
{
    reportWriteFailure(file, std::strerror(err));
}

// The hive's lock could not be taken: nothing is written. Said once for
// each state of the lock file: a registration (a read-only file system)
// tries every one of its writes.
LONG lockFailure(const std::string& file, const HiveLock& lock)
{
    const std::string lockFile = file + ".lock";
    warnOnce(lockFile, statusOfPath(lockFile),
             "ksplatform: the registry hive " + file + " could not be written: its lock file " + lockFile +
                 " cannot be used (" + std::strerror(lock.error()) + "); it was left as it was");
    return writeError(lock.error());
}

// A new version of a hive, written and synced beside the file it replaces
// (ks::ReplacingFile), not yet in its place. A hive that is a link is
// replaced where the link points, so the link stays; the version written
// keeps the permissions and, where the process may give it away, the
// owner of the hive it replaces; a new hive is private to its user
// (0600). A hive the process may not write is refused, although its
// folder could take a new file: the user made it read-only. Dropped
// unless committed.
struct Replacement {
    std::string file;  // the hive's name in the registry folder
    std::unique_ptr<ks::ReplacingFile> out;
};

// Refuses (reported, with the registry's error) a version of `file`
// larger than a read takes, since every later read of the hive would
// fail.
LONG checkSize(const std::string& file, const std::string& text)
{
    if (text.size() <= kMaxHiveBytes)
        return ERROR_SUCCESS;
    std::fprintf(stderr,
                 "ksplatform: the registry hive %s would grow to %zu bytes, larger than the %zu bytes a hive may "
                 "hold; the change was not made and the hive was left as it was\n",
                 ks::printableText(file).c_str(), text.size(), kMaxHiveBytes);
    return ERROR_REGISTRY_QUOTA_LIMIT;
}

// Starts the next version of `file`: refused (reported) where the hive
// may not be replaced: a read-only hive, a folder or special file at its
// name, a folder that takes no new file.
LONG beginReplacement(const std::string& file, Replacement& out)
{
    removeEarlierTemporaries(file);
    ks::ReplacingFile::Options options;
    options.newFileMode = 0600;
    out.file = file;
    out.out = std::make_unique<ks::ReplacingFile>(file, options);
    if (out.out->fd() >= 0)
        return ERROR_SUCCESS;
    reportWriteFailure(file, out.out->why());
    return writeError(out.out->error());
}

// Writes `text` as the next version of the hive (whose current version
// has `previous` status) and syncs it. A failure is reported and answered
// with the registry's error: the hive is untouched then.
LONG writeReplacement(Replacement& r, const std::string& text, const FileStatus& previous)
{
    const int fd = r.out->fd();
    bool ok = r.out->write(text);
    // Every version of the file gets a later modification time than the
    // one it replaces, so the status check of readers always sees a change
    // even when a new file reuses the old one's inode within one clock tick.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (previous.exists) {
        timespec next = previous.mtime;
        if (++next.tv_nsec >= 1000000000) {
            next.tv_nsec = 0;
            ++next.tv_sec;
        }
        now = later(now, next);
    }
    const timespec times[2] = {now, now};
    ok = ok && ::futimens(fd, times) == 0;
    const int err = errno;
    if (ok && r.out->prepare())
        return ERROR_SUCCESS;
    const int why = ok ? r.out->error() : err;
    const std::string reason = ok ? r.out->why() : std::strerror(err);
    r.out->discard();
    reportWriteFailure(r.file, reason);
    return writeError(why);
}

// Test switch: KESTROM_REGISTRY_TEST_FAIL_RENAME names hives (as
// KESTROM_REGISTRY_READONLY does) whose new version fails to be put in
// place, as a rename failing with EIO would.
bool renameFailsFor(const std::string& hiveName)
{
    const char* e = std::getenv("KESTROM_REGISTRY_TEST_FAIL_RENAME");
    if (!e || !*e)
        return false;
    const std::string shortName = hiveName == kHiveNames[0] ? "HKLM" : "HKCU";
    const std::string names = std::string(",") + e + ",";
    return names.find("," + hiveName + ",") != std::string::npos ||
           names.find("," + shortName + ",") != std::string::npos;
}

// Puts a written version in the hive's place; `st` receives the new
// file's status, `err` the system's error of a failure (not reported
// here: what a failure means depends on what was put in place before).
LONG install(Replacement& r, const std::string& hiveName, struct stat& st, int& err)
{
    if (renameFailsFor(hiveName)) {
        r.out->discard();
        err = EIO;
        return writeError(err);
    }
    if (!r.out->commit()) {
        err = r.out->error();
        return writeError(err);
    }
    if (::stat(r.file.c_str(), &st) == 0)
        return ERROR_SUCCESS;
    err = errno;
    return ERROR_CANTWRITE;
}

// Whether a write that changes nothing rewrites the hive: one loaded
// damaged is written whole, so that registering again mends it; not one
// the user made read-only, where the call would fail for a change it did
// not ask for.
bool mends(const std::string& file, const Loaded& loaded)
{
    return loaded.damaged && ::access(file.c_str(), W_OK) == 0;
}

void remember(const std::string& file, const FileStatus& status, std::shared_ptr<Key> root, bool damaged = false)
{
    CachedHive& h = cache()[file];
    h.status = status;
    h.root = std::move(root);
    h.damaged = damaged;
}

// ---------------------------------------------------------------- transactions

// A hive taken by a transaction: locked from its first change until the
// transaction ends, loaded once, changed in memory.
struct TxHive {
    std::string hiveName;
    std::unique_ptr<HiveLock> lock;
    Loaded loaded;
    LONG loadError = ERROR_SUCCESS;
    bool dirty = false;
};

struct Transaction {
    int depth = 0;        // begins not yet matched by a commit or abort
    bool doomed = false;  // an inner abort: the outermost commit writes nothing
    std::map<std::string, TxHive> hives;  // by file
};

// The hive files held by transactions of this process, and by which
// thread; guarded by the process lock. A writer of another thread waits
// for the transaction to end (its flock would wait for the same process).
std::map<std::string, std::thread::id>& owners()
{
    static std::map<std::string, std::thread::id> o;
    return o;
}

std::condition_variable_any& released()
{
    static std::condition_variable_any cv;
    return cv;
}

bool heldByAnotherThread(const std::string& file)
{
    auto it = owners().find(file);
    return it != owners().end() && it->second != std::this_thread::get_id();
}

void endTransaction(std::unique_ptr<Transaction>& tx)
{
    for (const auto& entry : tx->hives)
        owners().erase(entry.first);
    tx.reset();  // closes the locks
    released().notify_all();
}

// The calling thread's transaction; one left open when the thread ends is
// dropped.
struct TransactionSlot {
    std::unique_ptr<Transaction> tx;
    ~TransactionSlot()
    {
        if (tx) {
            std::lock_guard<std::mutex> lock(processMutex());
            endTransaction(tx);
        }
    }
};

thread_local TransactionSlot t_slot;

Transaction* currentTransaction()
{
    return t_slot.tx && t_slot.tx->depth > 0 ? t_slot.tx.get() : nullptr;
}

// The transaction's copy of a hive. At the first change in a folder every
// hive of the folder is locked and loaded, always in the same order, so two
// transactions (in any processes) never wait for each other in a circle.
LONG takeHive(Transaction& tx, const std::string& file, const std::string& hiveName, TxHive*& out)
{
    auto found = tx.hives.find(file);
    if (found != tx.hives.end()) {
        out = &found->second;
        return found->second.loadError;
    }
    const std::string folder = folderOf(file);
    if (const LONG err = ensureFolder(folder))
        return err;
    std::vector<std::pair<std::string, std::string>> files;  // file, hive name
    for (const char* name : kHiveNames)
        files.emplace_back(hiveFile(folder, name), name);
    if (std::none_of(files.begin(), files.end(), [&](const auto& f) { return f.first == file; }))
        files.emplace_back(file, hiveName);
    for (;;) {
        const bool busy = std::any_of(files.begin(), files.end(), [](const auto& f) {
            return heldByAnotherThread(f.first);
        });
        if (!busy)
            break;
        released().wait(processMutex());
    }
    std::map<std::string, TxHive> taken;
    for (const auto& [path, name] : files) {
        if (tx.hives.count(path))
            continue;
        TxHive h;
        h.hiveName = name;
        h.lock = std::make_unique<HiveLock>(path);
        if (!h.lock->held())
            return lockFailure(path, *h.lock);  // what was taken so far is let go
        // A hive that cannot be read fails only the changes made to it.
        h.loadError = loadFile(path, h.loaded);
        taken.emplace(path, std::move(h));
    }
    for (auto& entry : taken) {
        owners()[entry.first] = std::this_thread::get_id();
        tx.hives.emplace(entry.first, std::move(entry.second));
    }
    out = &tx.hives.at(file);
    return out->loadError;
}

// The order in which a transaction puts its hives in place: the machine
// hive first. A process killed between two renames leaves the machine
// hive new and the user hive old; a registration then has its classes
// in place and the provider list not yet naming them (as if the provider
// had not announced itself), never a listed provider whose class is
// missing. Registering again mends it.
int installRank(const std::string& hiveName)
{
    for (int k = 0; k < 2; ++k)
        if (hiveName == kHiveNames[k])
            return k;
    return 2;
}

// Writes every changed hive of the transaction: all new versions are
// written and synced first, and only then renamed into place, so a full
// disk, a size limit, a hive too large or a read-only hive leaves every
// hive as it was.
LONG writeTransaction(Transaction& tx)
{
    std::vector<std::pair<const std::string*, TxHive*>> changed;
    for (auto& [file, h] : tx.hives)
        if (h.dirty)
            changed.emplace_back(&file, &h);
    std::stable_sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) {
        return installRank(a.second->hiveName) < installRank(b.second->hiveName);
    });
    // Versions not put in place are dropped with `written`.
    std::vector<Replacement> written;
    std::vector<TxHive*> writtenHives;
    std::vector<std::string> copies;  // of damaged hives, by `written`
    for (const auto& [file, h] : changed) {
        const std::string text = formatHive(*h->loaded.root, h->hiveName);
        const bool same = h->loaded.rawKept ? text == *h->loaded.raw : fileHolds(*file, h->loaded.status, text);
        if (!h->loaded.damaged && same) {
            h->dirty = false;  // changed and changed back: nothing to write
            continue;
        }
        Replacement r;
        std::string copy;
        LONG err = checkSize(*file, text);
        if (err == ERROR_SUCCESS)
            err = beginReplacement(*file, r);
        if (err == ERROR_SUCCESS && h->loaded.damaged && !keepDamagedCopy(*file, *h->loaded.raw, copy))
            err = ERROR_CANTWRITE;
        if (err == ERROR_SUCCESS)
            err = writeReplacement(r, text, h->loaded.status);
        if (err != ERROR_SUCCESS)
            return err;
        written.push_back(std::move(r));
        writtenHives.push_back(h);
        copies.push_back(copy);
    }
    // From the first rename to the last, the renames are one step: a
    // signal that would end the process (ks::EndingSignalsHeld) waits
    // until every hive is in place, and readers wait for the folder lock.
    // Only a kill (or a power loss) can come between them.
    const ks::EndingSignalsHeld held;
    std::set<std::string> folders;
    for (const Replacement& r : written)
        folders.insert(folderOf(r.file));
    std::vector<std::unique_ptr<FolderLock>> folderLocks;
    if (written.size() > 1)
        for (const std::string& folder : folders)
            folderLocks.push_back(std::make_unique<FolderLock>(folder, true));
    for (size_t i = 0; i < written.size(); ++i) {
        if (i > 0 && g_betweenHiveRenames)
            g_betweenHiveRenames();
        struct stat st;
        int why = 0;
        // Only a failing rename fails here, after the space was found.
        if (const LONG err = install(written[i], writtenHives[i]->hiveName, st, why)) {
            if (i == 0) {
                reportWriteFailure(written[i].file, why);
                return err;
            }
            // The hives before it are in place already: the change is made
            // in part. Said as it is; making the change again mends it.
            std::string replaced;
            for (size_t k = 0; k < i; ++k)
                replaced += (k ? " and " : "") + written[k].file;
            std::fprintf(stderr,
                         "ksplatform: the registry hive %s could not be put in place (%s) after %s was replaced: the "
                         "change is in %s only, %s was left as it was; making the change again mends it\n",
                         ks::printableText(written[i].file).c_str(), std::strerror(why),
                         ks::printableText(replaced).c_str(), ks::printableText(replaced).c_str(),
                         ks::printableText(written[i].file).c_str());
            return ERROR_TRANSACTION_INTEGRITY_VIOLATED;
        }
        if (writtenHives[i]->loaded.damaged)
            reportMended(written[i].file, copies[i]);
        remember(written[i].file, statusOf(st), std::move(writtenHives[i]->loaded.root));
    }
    for (auto& [file, h] : tx.hives)
        if (!h.dirty && h.loadError == ERROR_SUCCESS)
            remember(file, h.loaded.status, std::move(h.loaded.root), h.loaded.damaged);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- snapshots

// A hive as the calling thread's snapshot holds it: the version opened
// when the snapshot took its folder, loaded at its first read.
struct PinnedHive {
    HiveVersion version;
    std::shared_ptr<const Key> root;
};

// The calling thread's snapshot (see KsRegBeginSnapshot). Only its thread
// touches it, with the process lock held.
struct Snapshot {
    int depth = 0;
    std::map<std::string, PinnedHive> hives;  // by file
};

thread_local Snapshot t_snapshot;

// Fixes the current version of each file in the snapshot, the files of one
// folder under one shared hold of its lock: a commit puts all its hives in
// place holding it exclusively, so the versions are those before a commit
// or after it, never between. A version the cache holds already is taken
// from it; the others stay open and are loaded when first read.
void pinVersions(const std::vector<std::string>& files)
{
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const std::string& file : files)
        byFolder[folderOf(file)].push_back(file);
    for (const auto& [folder, inFolder] : byFolder) {
        const FolderLock committed(folder, false);
        for (const std::string& file : inFolder) {
            PinnedHive p;
            p.version = openVersion(file);
            const auto cached = cache().find(file);
            if (p.version.err == ERROR_SUCCESS && cached != cache().end() && cached->second.root &&
                cached->second.status == p.version.status) {
                p.root = cached->second.root;
                p.version.close();
            }
            t_snapshot.hives[file] = std::move(p);
        }
    }
}

// The snapshot's version of a hive file: its folder is taken whole at the
// first read of a hive in it.
const Key* snapshotRead(const std::string& file, LONG& err)
{
    auto it = t_snapshot.hives.find(file);
    if (it == t_snapshot.hives.end()) {
        const std::string folder = folderOf(file);
        std::vector<std::string> files{file};
        for (const char* name : kHiveNames)
            if (hiveFile(folder, name) != file && !t_snapshot.hives.count(hiveFile(folder, name)))
                files.push_back(hiveFile(folder, name));
        pinVersions(files);
        it = t_snapshot.hives.find(file);
    }
    PinnedHive& p = it->second;
    if (p.root)
        return p.root.get();
    Loaded l;
    err = loadVersion(file, p.version, l);
    if (err != ERROR_SUCCESS)
        return nullptr;
    p.root = std::shared_ptr<const Key>(std::move(l.root));
    CachedHive& c = cache()[file];
    c.status = l.status;
    c.root = p.root;
    c.damaged = l.damaged;
    return p.root.get();
}

// After the thread's own write the snapshot moves on to the registry as it
// is now, the files of a folder again under one hold of its lock: its
// later reads see what it wrote (a handle on a key it just made finds the
// key), and the hives still belong to one state.
void refreshSnapshot()
{
    if (t_snapshot.depth == 0 || t_snapshot.hives.empty())
        return;
    std::vector<std::string> files;
    for (const auto& entry : t_snapshot.hives)
        files.push_back(entry.first);
    t_snapshot.hives.clear();
    pinVersions(files);
}

// The same after a write call that saw `file` in the version `seen`, unless
// the snapshot holds that version already.
void refreshSnapshotPast(const std::string& file, const FileStatus& seen)
{
    const auto it = t_snapshot.hives.find(file);
    if (it == t_snapshot.hives.end() || !(it->second.version.status == seen))
        refreshSnapshot();
}

}  // namespace

std::mutex& processMutex()
{
    static std::mutex m;
    return m;
}

std::string hiveFile(const std::string& folder, const char* hiveName)
{
    return folder + "/" + hiveName + ".hive";
}

const Key* HiveStore::read(const std::string& file, LONG& err)
{
    err = ERROR_SUCCESS;
    if (Transaction* tx = currentTransaction()) {
        auto it = tx->hives.find(file);
        if (it != tx->hives.end() && it->second.loadError == ERROR_SUCCESS)
            return it->second.loaded.root.get();
    }
    if (t_snapshot.depth > 0)
        return snapshotRead(file, err);
    FileStatus now;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0) {
        now = statusOf(st);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        // A folder on the way that may not be entered (EACCES), or worse.
        err = readFailure(file, errno);
        return nullptr;
    }
    auto& c = cache();
    auto it = c.find(file);
    if (it != c.end() && it->second.root && it->second.status == now)
        return it->second.root.get();
    // A file that changed is loaded once the commit that changed it has put
    // all its hives in place.
    const FolderLock committed(folderOf(file), false);
    Loaded l;
    err = loadFile(file, l);
    if (err != ERROR_SUCCESS)
        return nullptr;
    CachedHive& h = c[file];
    h.status = l.status;
    h.root = std::move(l.root);
    h.damaged = l.damaged;
    return h.root.get();
}

LONG HiveStore::write(const std::string& file, const std::string& hiveName, const Change& change)
{
    if (Transaction* tx = currentTransaction()) {
        TxHive* h = nullptr;
        const LONG err = takeHive(*tx, file, hiveName, h);
        if (err != ERROR_SUCCESS)
            return err;
        bool changed = false;
        const LONG result = change(*h->loaded.root, changed);
        if (result == ERROR_SUCCESS && (changed || mends(file, h->loaded)))
            h->dirty = true;
        return result;
    }
    while (heldByAnotherThread(file))
        released().wait(processMutex());

    const std::string folder = folderOf(file);
    if (const LONG err = ensureFolder(folder))
        return err;
    HiveLock lock(file);
    if (!lock.held())
        return lockFailure(file, lock);

    // Under the lock the file is current: no other writer can replace it.
    Loaded l;
    LONG err = loadFile(file, l);
    if (err != ERROR_SUCCESS)
        return err;
    bool changed = false;
    const LONG result = change(*l.root, changed);
    if (result != ERROR_SUCCESS || (!changed && !mends(file, l))) {
        // Nothing to write; still the freshest view of the hive, which the
        // call answered from (a key it "created" may be newer than the
        // snapshot).
        const FileStatus seen = l.status;
        remember(file, l.status, std::move(l.root), l.damaged);
        if (result == ERROR_SUCCESS)
            refreshSnapshotPast(file, seen);
        return result;
    }
    const std::string text = formatHive(*l.root, hiveName);
    Replacement r;
    if (const LONG refused = checkSize(file, text))
        return refused;
    if (const LONG refused = beginReplacement(file, r))
        return refused;
    std::string copy;
    if (l.damaged && !keepDamagedCopy(file, *l.raw, copy))
        return ERROR_CANTWRITE;
    struct stat st;
    if (const LONG failed = writeReplacement(r, text, l.status))
        return failed;
    int why = 0;
    if (const LONG failed = install(r, hiveName, st, why)) {
        reportWriteFailure(file, why);
        return failed;
    }
    if (l.damaged)
        reportMended(file, copy);
    remember(file, statusOf(st), std::move(l.root));
    refreshSnapshotPast(file, statusOf(st));
    return ERROR_SUCCESS;
}

LONG HiveStore::beginTransaction()
{
    if (!t_slot.tx)
        t_slot.tx = std::make_unique<Transaction>();
    ++t_slot.tx->depth;
    return ERROR_SUCCESS;
}

LONG HiveStore::commitTransaction()
{
    Transaction* tx = currentTransaction();
    if (!tx)
        return ERROR_TRANSACTION_NOT_ACTIVE;
    if (--tx->depth > 0)
        return tx->doomed ? ERROR_TRANSACTION_ALREADY_ABORTED : ERROR_SUCCESS;
    const LONG result = tx->doomed ? ERROR_TRANSACTION_ALREADY_ABORTED : writeTransaction(*tx);
    endTransaction(t_slot.tx);
    // Also after a commit that failed between its renames: a hive changed.
    if (result != ERROR_TRANSACTION_ALREADY_ABORTED)
        refreshSnapshot();
    return result;
}

LONG HiveStore::beginSnapshot()
{
    ++t_snapshot.depth;
    return ERROR_SUCCESS;
}

LONG HiveStore::endSnapshot()
{
    if (t_snapshot.depth == 0)
        return ERROR_INVALID_FUNCTION;
    if (--t_snapshot.depth == 0)
        t_snapshot.hives.clear();  // closes the versions never read
    return ERROR_SUCCESS;
}

LONG HiveStore::abortTransaction()
{
    Transaction* tx = currentTransaction();
    if (!tx)
        return ERROR_TRANSACTION_NOT_ACTIVE;
    tx->doomed = true;
    if (--tx->depth == 0)
        endTransaction(t_slot.tx);
    return ERROR_SUCCESS;
}

}  // namespace ks::reg
