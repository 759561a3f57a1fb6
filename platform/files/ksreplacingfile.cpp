#include "ksreplacingfile.h"

#include "ksfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ks {

namespace {

std::atomic<unsigned> g_names{0};
void (*g_betweenLinkAndRename)() = nullptr;

const char kWriting[] = ".writing";

// The folder of a name (with its '/', or empty for the current one) and
// the start of every name beside it: "." and the name, then ".". A name
// longer than 200 bytes is cut there (at a character, so that a whole
// name beside one of 255 bytes stays within the 255 a name may have) and
// followed by "~" and a hash of the whole name, so that two long names
// that share their first 200 bytes keep names of their own beside them.
struct Beside {
    std::string folder;
    std::string head;
};

std::string hashText(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        out[size_t(i)] = digits[h & 0xF];
    return out;
}

Beside besideOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    Beside b;
    b.folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() <= 200) {
        b.head = "." + base + ".";
        return b;
    }
    size_t keep = 200;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    b.head = "." + base.substr(0, keep) + "~" + hashText(base) + ".";
    return b;
}

// The process number in a name beside (head, PID "-" N, ending), or 0
// when `entry` is no such name.
pid_t writerOf(const std::string& entry, const std::string& head, const std::string& ending)
{
    if (entry.size() <= head.size() + ending.size() || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - ending.size(), ending.size(), ending) != 0)
        return 0;
    const std::string middle = entry.substr(head.size(), entry.size() - head.size() - ending.size());
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 || middle.find_first_not_of("0123456789") != dash ||
        dash + 1 == middle.size() || middle.find_first_not_of("0123456789", dash + 1) != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

// The mark of a file in use (makeBeside): one byte at 2^62, where no
// database engine locks (SQLite's locks lie at 1 GiB), so that the mark
// and an engine's own locks on the same file never meet.
struct ::flock inUseMark(short type)
{
    struct ::flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = off_t(1) << 62;
    l.l_len = 1;
    return l;
}

// fcntl with an open-file lock command: 0, or the errno (EINVAL: the
// kernel has no open-file locks, or a test says so).
int openFileLock(int fd, int cmd, struct ::flock& l)
{
    if (const int err = testhook::failure("F_OFD_SETLK"))
        return err;
    return ::fcntl(fd, cmd, &l) == 0 ? 0 : errno;
}

// The one way a mark or a claim is taken: the open-file lock `l`, held by
// the open file (not the process) so that it lives as long as the file is
// open here, whichever descriptor of it is closed, and seen on every
// machine that shares the file system; where the kernel has no open-file
// locks, an exclusive flock. Never waits. 0, or the errno (EAGAIN or
// EACCES: another holds it).
int lockOrFlock(int fd, struct ::flock l)
{
    const int err = openFileLock(fd, F_OFD_SETLK, l);
    if (err != EINVAL)
        return err;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// The one answer to "was this file beside a name, open on `fd` for
// reading, left by a writer that ended?". A writer marks its file from
// its making until it has its name or is gone (markInUse: the byte at
// 2^62; a lock of an older writer over the whole file counts as well).
// So a file no mark holds was left by a writer that ended, whatever its
// process number names here; one whose marks cannot be asked (a file
// system without locks) is kept. Answering true, `fd` holds a claim on
// the mark's byte (a read lock; the flock itself without open-file locks)
// until it is closed: a writer that made the file and had not marked it
// yet then fails to mark it and takes another name, so the claimant may
// remove it.
bool leftByEndedWriter(int fd)
{
    if (lockOrFlock(fd, inUseMark(F_RDLCK)) != 0)
        return false;  // a writer's write lock (or flock) holds it, or it cannot be asked
    struct ::flock probe = inUseMark(F_WRLCK);
    const int asked = openFileLock(fd, F_OFD_GETLK, probe);
    if (asked == EINVAL || (asked == 0 && probe.l_type == F_UNLCK))
        return true;  // the claim is the flock, or no read mark holds it either
    struct ::flock release = inUseMark(F_UNLCK);
    (void)openFileLock(fd, F_OFD_SETLK, release);
    return false;
}

std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string baseOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names in the folder open on `dir` ("." and ".." left out) that
// `take` takes; none where it cannot be listed.
std::vector<std::string> entriesOf(int dir, const std::function<bool(const std::string&)>& take)
{
    std::vector<std::string> names;
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    // Closed on every way out, a shortage's exception too.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), ::closedir);
    if (!folder) {
        ::close(listing);
        return names;
    }
    while (const dirent* e = ::readdir(folder.get()))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && take(e->d_name))
            names.push_back(e->d_name);
    return names;
}

// Removes the entry `name` of the folder open on `dir`: a file, or a
// folder with the files in it (a writer's staging folder).
void removeCompanion(int dir, const std::string& name)
{
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR)
        return;
    const int inside = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inside < 0)
        return;
    std::vector<std::string> files;
    try {
        files = entriesOf(inside, [](const std::string&) { return true; });
    } catch (...) {
        ::close(inside);
        throw;
    }
    for (const std::string& file : files)
        (void)::unlinkat(inside, file.c_str(), 0);
    ::close(inside);
    (void)::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// The one walk over files left beside a name: the entries of the folder
// open on `dir` that `matches` takes, each judged by leftByEndedWriter on
// a descriptor of its own (one that cannot be opened for reading, another
// user's, is not judged and stays). With `remove`, a file judged ended is
// removed while the judge still holds its claim and only while its name
// still holds the file judged (a name swapped meanwhile is left), after
// the names that add one of `companions` to its own (a file, or a folder
// and the files in it): a clean-up that ends half-way leaves the file,
// judged again by the next. Answers the names judged ended (and removed).
std::vector<std::string> sweepEnded(int dir, const std::function<bool(const std::string&)>& matches, bool remove,
                                    const std::vector<std::string>& companions = {})
{
    std::vector<std::string> ended;
    for (const std::string& name : entriesOf(dir, matches)) {
        const int fd =
            aboveStandardDescriptors(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && leftByEndedWriter(fd)) {
            if (!remove) {
                ended.push_back(name);
            } else if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named)) {
                for (const std::string& companion : companions)
                    removeCompanion(dir, name + companion);
                if (::unlinkat(dir, name.c_str(), 0) == 0)
                    ended.push_back(name);
            }
        }
        ::close(fd);
    }
    return ended;
}

// The same for the folder of a path (its names answered as paths).
std::vector<std::string> sweepEndedIn(const std::string& folder, const std::function<bool(const std::string&)>& matches,
                                      bool remove, const std::vector<std::string>& companions = {})
{
    std::vector<std::string> paths;
    const int dir = openAboveStandard(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return paths;
    const std::string head = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : sweepEnded(dir, matches, remove, companions))
        paths.push_back(head + name);
    ::close(dir);
    return paths;
}

// The extended attributes the replaced file's users set and its access
// ACL: what a save keeps. Other namespaces (security labels, trusted
// attributes) belong to the system and are the new file's own.
bool keptAttribute(const char* name)
{
    return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0;
}

// The names of the attributes of `path` (links followed): 0, or the
// errno of a list that could not be read.
int attributeNames(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> list;
    for (int attempt = 0;; ++attempt) {
        if (const int err = testhook::failure("listxattr"))
            return err;
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        if (size == 0)
            return 0;
        list.resize(size_t(size));
        const ssize_t got = ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(size_t(got));
            break;
        }
        if (errno != ERANGE || attempt == 3)
            return errno;  // growing faster than it is read
    }
    for (size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty())
            names.push_back(name);
    }
    return 0;
}
// The value of the attribute `name` of the file `path` into `value`, of
// whatever length (asked for its size again if it grew meanwhile); its size,
// or -1 with errno set.
ssize_t readAttribute(const std::string& path, const char* name, std::vector<char>& value)
{
    ssize_t size = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            break;
        value.resize(size_t(size));
        size = size == 0 ? 0 : ::getxattr(path.c_str(), name, value.data(), value.size());
        if (size >= 0 || errno != ERANGE)
            break;
    }
    return size;
}

// Gives the file open on `fd` the user attributes and the access ACL of
// the file at `from`, and drops an access ACL it took from its folder's
// default where `from` has none: the new file is then allowed to whom the
// old one was. The errno of the first that cannot be set, or 0.
int copyAttributes(const std::string& from, int fd)
{
    bool hadAcl = false;
    std::vector<std::string> names;
    if (const int err = attributeNames(from, names)) {
        // A file system without attributes has none to keep: the new file,
        // in the same folder, says so too. Anywhere else the old file's
        // ACL and attributes are unknown, and the save would drop them.
        if ((err != ENOTSUP && err != EOPNOTSUPP) || ::flistxattr(fd, nullptr, 0) >= 0 ||
            (errno != ENOTSUP && errno != EOPNOTSUPP))
            return err;
    }
    for (const std::string& name : names) {
        if (!keptAttribute(name.c_str()))
            continue;
        std::vector<char> value;
        const ssize_t size = readAttribute(from, name.c_str(), value);
        if (size < 0) {
            if (errno == ENODATA)
                continue;  // gone meanwhile
            return errno;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), size_t(size), 0) != 0)
            return errno;
        if (name == "system.posix_acl_access")
            hadAcl = true;
    }
    if (!hadAcl && ::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP &&
        errno != EOPNOTSUPP)
        return errno;
    return 0;
}

std::string userText(uid_t uid)
{
    struct passwd entry {}, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return "user " + printableText(found->pw_name) + " (" + std::to_string(uid) + ")";
    return "user " + std::to_string(uid);
}

std::string groupText(gid_t gid)
{
    struct group entry {}, *found = nullptr;
    char buffer[16384];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return "group " + printableText(found->gr_name) + " (" + std::to_string(gid) + ")";
    return "group " + std::to_string(gid);
}

bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    groups.resize(size_t(got > 0 ? got : 0));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::string replacedFolderOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// The permissions the owning group `gid` of the file `name` (mode `mode`)
// has: its group bits, or where an ACL holds the owning group's entry and
// entries naming that group, what they give as the mask limits it.
unsigned owningGroupPermissions(const std::string& name, unsigned mode, gid_t gid)
{
    std::vector<char> bytes;
    const ssize_t size = readAttribute(name, "system.posix_acl_access", bytes);
    const auto* acl = reinterpret_cast<const unsigned char*>(bytes.data());
    // Version 2 header, then entries of tag (16 bits), permissions (16
    // bits) and id (32 bits), little-endian.
    if (size < 4 || (size - 4) % 8 != 0 || acl[0] != 2)
        return (mode >> 3) & 7;
    unsigned groups = 0, mask = 7;
    for (ssize_t at = 4; at + 8 <= size; at += 8) {
        const unsigned tag = acl[at] | unsigned(acl[at + 1]) << 8, entry = acl[at + 2] & 7;
        const uint32_t id = acl[at + 4] | uint32_t(acl[at + 5]) << 8 | uint32_t(acl[at + 6]) << 16 |
                            uint32_t(acl[at + 7]) << 24;
        if (tag == 0x04 || (tag == 0x08 && id == gid))
            groups |= entry;
        else if (tag == 0x10)
            mask = entry;
    }
    return groups & mask;
}

// Whether the user `uid` is known to be outside the group `gid`: it has
// an account that lists its groups, and `gid` is not among them. An id
// without an account tells nothing.
bool knownOutsideGroup(uid_t uid, gid_t gid)
{
    struct passwd entry {}, *found = nullptr;
    char buffer[16384];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(size_t(count));
    return std::find(groups.begin(), groups.end(), gid) == groups.end();
}

// What of the owner and group of the file `name` (mode `mode`) a save by
// this process could not give the new file, in words; empty when the save
// changes nobody's access. The super-user gives any (a failure then fails
// the save). Any other user gives only a group it is in or that the new
// file takes from its set-group-id folder: a group it cannot keep would
// take the file from the old group and give it to the saver's, so the
// save is refused. It gives no owner but itself: a member of the group
// saving a colleague's file becomes its owner, which is kept as the way a
// group shares a folder only where it moves nobody's access: the old
// owner, in the group, may then do what the owner class allowed it, and
// the saver what the group class allowed it, so the two classes must
// allow the same. Only a member takes a file over so: a set-group-id
// folder keeps the group of what is saved in it, but a saver outside the
// group (one an ACL lets write) who became the owner could change the
// file's permissions and lock its owner and its group out.
std::string ownershipNotKept(const std::string& name, uid_t uid, gid_t gid, unsigned mode)
{
    const uid_t me = ::geteuid();
    if (me == 0)
        return std::string();
    struct stat folder {};
    const bool owner = me == uid, member = inGroup(gid),
               groupKept = member || (::stat(replacedFolderOf(name).c_str(), &folder) == 0 &&
                                      (folder.st_mode & S_ISGID) && folder.st_gid == gid);
    if (owner && groupKept)
        return std::string();
    if (member && ((mode >> 6) & 7) == owningGroupPermissions(name, mode, gid) && !knownOutsideGroup(uid, gid))
        return std::string();
    const std::string lost = !owner && !groupKept ? "owner, " + userText(uid) + ", and its group, " + groupText(gid)
                             : !owner             ? "owner, " + userText(uid)
                                                  : "group, " + groupText(gid);
    const std::string rule =
        !groupKept ? "only its owner or the super-user may give a file its owner, and only a member its group"
        : !member  ? "only its owner or the super-user may give a file its owner, and only a member of its group "
                     "may take it over"
                   : "only its owner or the super-user may give a file its owner, and its owner and its group may "
                     "not do the same, or its owner is not in its group";
    return "a save by " + userText(me) + " cannot keep the file's " + lost + " (" + rule +
           "), so the save would change who may use the file";
}

// Where the folder of `name` is sticky and this process owns neither the
// folder nor the file (owned by `owner`), why it may not replace the file
// there, to follow a reason; empty otherwise.
std::string stickyFolderOf(const std::string& name, uid_t owner)
{
    const std::string folder = replacedFolderOf(name);
    struct stat st {};
    const uid_t me = ::geteuid();
    if (::stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_ISVTX) || me == owner || me == st.st_uid)
        return std::string();
    return "; in the sticky folder " + printableText(folder) + " only the file's owner or the folder's may replace it";
}

// How makeMarked takes an unnamed file (O_TMPFILE) where the folder
// allows one.
enum class Unnamed {
    No,       // never: made under a name
    LinkNow,  // linked in under its name at once (makeBeside)
    Kept,     // left unnamed until its writer links it in (ReplacingFile)
};

// Links the unnamed file open on `fd` into the folder open on `dir` under
// a fresh name beside `name` (nameBeside): that name, or empty with errno.
std::string linkBeside(int fd, int dir, const std::string& name, const std::string& ending)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = baseOf(nameBeside(name, ending));
        if (::linkat(AT_FDCWD, procPath(fd).c_str(), dir, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return candidate;
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// The one making of a file beside a name (`name` a path, its folder open
// on `dir`), marked in use (markInUse) before any clean-up can judge it.
// Unnamed first where `unnamed` allows and the folder takes it (linked in
// through /proc: without it, named), marked, then linked in or kept
// unnamed. Else under fresh names (O_EXCL), each marked once made: a
// clean-up that claimed it in between (its claim refuses the mark, or the
// name no longer holds it) removes it, and the next name is taken. A file
// system that keeps no locks keeps the file unmarked, and a clean-up,
// which cannot lock it either, leaves it alone. The descriptor
// (read-write, close-on-exec, above 2) with `base` its name in the folder
// (empty while unnamed), or -1 with errno: where the folder refused the
// unnamed file for a reason of its own (EACCES, EROFS), that one (procfs
// answers ENOENT to a new name where it refuses every new file).
int makeMarked(int dir, const std::string& name, const std::string& ending, unsigned mode, Unnamed unnamed,
               std::string& base)
{
    base.clear();
    int refused = 0;
    if (unnamed != Unnamed::No) {
        const int fd = aboveStandardDescriptors(::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (fd < 0 && (errno == EACCES || errno == EROFS))  // EPERM: a deleted folder too
            refused = errno;
        if (fd >= 0) {
            (void)markInUse(fd);  // nobody else sees it yet: only a file system without locks refuses
            struct stat linkable {};
            if (unnamed == Unnamed::Kept ? ::stat(procPath(fd).c_str(), &linkable) == 0
                                         : !(base = linkBeside(fd, dir, name, ending)).empty())
                return fd;
            ::close(fd);
        }
    }
    int err = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = baseOf(nameBeside(name, ending));
        const int fd = aboveStandardDescriptors(
            ::openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd < 0) {
            err = errno;
            if (err != EEXIST)
                break;
            continue;
        }
        const int marked = markInUse(fd);
        struct stat mine {}, named {};
        if (marked != EAGAIN && marked != EACCES && ::fstat(fd, &mine) == 0 &&
            ::fstatat(dir, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, named)) {
            base = candidate;
            return fd;
        }
        ::close(fd);
        err = EEXIST;
    }
    errno = refused ? refused : err;
    return -1;
}

}  // namespace

std::string nameBeside(const std::string& name, const std::string& ending)
{
    const Beside b = besideOf(name);
    return b.folder + b.head + std::to_string(::getpid()) + "-" + std::to_string(++g_names) + ending;
}

int makeBeside(const std::string& name, const std::string& ending, unsigned mode, std::string& made)
{
    const std::string folder = besideOf(name).folder;
    const int dir = openAboveStandard(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    std::string base;
    const int fd = makeMarked(dir, name, ending, mode, Unnamed::LinkNow, base);
    const int err = errno;
    ::close(dir);
    if (fd >= 0)
        made = folder + base;
    errno = err;
    return fd;
}

int markInUse(int fd)
{
    // A write lock where the file is open for writing, so that a clean-up's
    // claim and the mark exclude each other; a read lock otherwise.
    const int access = ::fcntl(fd, F_GETFL);
    if (access == -1)
        return errno;
    return lockOrFlock(fd, inUseMark((access & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK));
}

std::vector<std::string> namesBesideOfEndedProcesses(const std::string& name, const std::string& ending)
{
    const Beside b = besideOf(name);
    return sweepEndedIn(
        b.folder, [&](const std::string& entry) { return writerOf(entry, b.head, ending) > 0; }, false);
}

std::vector<std::string> removeEndedBeside(const std::string& name, const std::string& ending,
                                           const std::vector<std::string>& companions)
{
    const Beside b = besideOf(name);
    return sweepEndedIn(
        b.folder, [&](const std::string& entry) { return writerOf(entry, b.head, ending) > 0; }, true, companions);
}

std::vector<std::string> removeEndedNamed(const std::string& folder,
                                          const std::function<bool(const std::string&)>& leftBeside)
{
    return sweepEndedIn(folder, leftBeside, true);
}

WholeReplacement replaceWhole(const std::string& name, const void* data, size_t size,
                              const std::function<int(int fd)>& beforeCommit)
{
    WholeReplacement result;
    ReplacingFile file(name);
    result.target = file.target();
    result.made = file.fd() >= 0;
    int err = 0;
    result.done = result.made && file.write(data, size) && file.prepare() &&
                  !(beforeCommit && (err = beforeCommit(file.fd())) != 0) && file.commit();
    if (!result.done) {
        result.error = err ? err : file.error();
        result.why = err ? std::strerror(err) : file.why();
    }
    return result;
}

namespace testhook {

void setBetweenLinkAndRename(void (*hook)())
{
    g_betweenLinkAndRename = hook;
}

}  // namespace testhook

ReplacingFile::ReplacingFile(const std::string& target) : ReplacingFile(target, Options()) {}

ReplacingFile::ReplacingFile(const std::string& target, const Options& options) : m_name(target)
{
    struct stat st {};
    if (::stat(m_name.c_str(), &st) != 0) {
        // A name ending in '/' names a folder, which is never made here.
        if (errno != ENOENT || m_name.empty() || m_name.back() == '/') {
            fail(errno);
            return;
        }
        m_target = Target::New;
    } else if (S_ISDIR(st.st_mode)) {
        m_target = Target::Folder;
        fail(EISDIR);
        return;
    } else if (!S_ISREG(st.st_mode)) {
        m_target = Target::Special;
        if (!options.writeSpecialInPlace) {
            fail(EINVAL);
            return;
        }
        // A FIFO without a reader must not block the writer: the open
        // fails instead, and the descriptor blocks again afterwards.
        m_fd = openAboveStandard(m_name.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            fail(errno);
            return;
        }
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags != -1)
            (void)::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        m_kind = Kind::InPlace;
        m_path = m_name;
        return;
    } else if (::faccessat(AT_FDCWD, m_name.c_str(), W_OK, AT_EACCESS) != 0) {
        // A file its owner keeps from being written stays as it is, as it
        // would if it were written in place.
        fail(errno);
        return;
    } else {
        m_target = Target::File;
        m_mode = st.st_mode & 07777;
        m_uid = st.st_uid;
        m_gid = st.st_gid;
        if (char* real = ::realpath(m_name.c_str(), nullptr)) {
            m_name = real;
            std::free(real);
        }
        // A save that cannot give the new file the old one's owner and
        // group would change who may use it: refused before anything is
        // written.
        if (const std::string lost = ownershipNotKept(m_name, m_uid, m_gid, m_mode); !lost.empty()) {
            m_target = Target::Refused;
            fail(EPERM, lost + stickyFolderOf(m_name, m_uid));
            return;
        }
        // Nor is one its sticky folder keeps from being replaced.
        if (const std::string sticky = stickyFolderOf(m_name, m_uid); !sticky.empty()) {
            m_target = Target::Refused;
            fail(EPERM, "a save by " + userText(::geteuid()) + " cannot replace the file" + sticky);
            return;
        }
    }
    // Until it has the permissions of the file it replaces, the new one is
    // its writer's alone: a private file's new content is never readable
    // by others while it is written (a hidden file can be opened by name).
    make(options.allowUnnamed, m_target == Target::File ? 0600 : options.newFileMode);
}

void ReplacingFile::make(bool allowUnnamed, unsigned mode)
{
    const size_t slash = m_name.rfind('/');
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_name.substr(0, slash);
    m_base = baseOf(m_name);
    // Every name below is taken in the folder as opened now, so that a
    // path near the longest the system takes still takes the longer
    // hidden name beside it.
    m_dir = openAboveStandard(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0)
        m_dir = openAboveStandard(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);  // a folder one may not list
    if (m_dir < 0) {
        fail(errno);
        return;
    }
    // What writers of this name that ended left beside it goes first.
    removeEndedWriters();
    m_fd = makeMarked(m_dir, m_name, kWriting, mode, allowUnnamed ? Unnamed::Kept : Unnamed::No, m_hidden);
    if (m_fd < 0) {
        fail(errno);
        return;
    }
    m_kind = m_hidden.empty() ? Kind::Unnamed : Kind::Hidden;
    m_path = m_hidden.empty() ? procPath(m_fd) : besideOf(m_name).folder + m_hidden;
}

void ReplacingFile::removeEndedWriters()
{
    const std::string head = besideOf(m_base).head;
    (void)sweepEnded(
        m_dir, [&](const std::string& entry) { return writerOf(entry, head, kWriting) > 0; }, true);
}

ReplacingFile::~ReplacingFile()
{
    discard();
    if (m_dir >= 0)
        ::close(m_dir);
}

bool ReplacingFile::fail(int err, const std::string& why)
{
    m_error = err;
    m_why = why;
    return false;
}

std::string ReplacingFile::why() const
{
    if (!m_why.empty())
        return m_why;
    return m_error ? std::strerror(m_error) : std::string();
}

bool ReplacingFile::write(const void* data, size_t size)
{
    if (m_fd < 0) {
        m_writeError = m_writeError ? m_writeError : EBADF;
        return fail(m_writeError);
    }
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_writeError = n < 0 ? errno : EIO;
            return fail(m_writeError);
        }
        done += size_t(n);
    }
    return true;
}

bool ReplacingFile::write(const std::string& bytes)
{
    return write(bytes.data(), bytes.size());
}

bool ReplacingFile::commit()
{
    if (m_fd < 0)
        return fail(EBADF);
    if (m_kind == Kind::InPlace) {
        const bool ok = ::close(m_fd) == 0 || fail(errno);
        m_fd = -1;
        discard();
        return ok;
    }
    if (!m_prepared && !settle()) {
        discard();
        return false;
    }
    {
        // Linked in (stage), the file has a name of its own until the
        // rename: a signal that ended the process in between would leave it
        // there until the next writer of the name. It is taken once the
        // name holds the new file, or the hidden one is gone.
        const EndingSignalsHeld held;
        if (!prepare() || !putInPlace()) {
            discard();
            return false;
        }
    }
    (void)::fsync(m_dir);
    return true;
}

bool ReplacingFile::prepare()
{
    if (m_fd < 0)
        return fail(EBADF);
    if (m_kind == Kind::InPlace || m_prepared)
        return true;
    if (!settle() || !stage())
        return false;
    m_prepared = true;
    return true;
}

bool ReplacingFile::settle()
{
    if (m_settled)
        return true;
    // A write that failed is never put in place.
    if (m_writeError)
        return fail(m_writeError);
    // The bytes reach the disk before the name does, so a crash leaves the
    // old file or the whole new one; a full disk shows here at the latest.
    // A file system that cannot sync says EINVAL: nothing more to do.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return fail(errno);
    if (m_target == Target::File) {
        // Whom the old file allowed, the new one allows: its users'
        // attributes and its ACL (set while the file is still ours), its
        // owner and group (the constructor refused what this process may
        // not give; a failure here, a full quota of the owner, fails the
        // save), and its permissions last, since a new owner drops set-id
        // bits.
        if (const int err = copyAttributes(m_name, m_fd))
            return fail(err, std::string("the file's access ACL and user attributes could not be kept (") +
                                 std::strerror(err) + ")");
        // A member of the group saving another's file gives it the group
        // only: the check when this was made found that the owner it
        // takes moves nobody's access.
        const uid_t owner = ::geteuid() == 0 ? m_uid : uid_t(-1);
        int err = testhook::failure("fchown");
        if (!err && ::fchown(m_fd, owner, m_gid) != 0)
            err = errno;
        if (err)
            return fail(err, "the file's owner and group (" + userText(m_uid) + ", " + groupText(m_gid) +
                                 ") could not be given to the new file: " + std::strerror(err));
        if (::fchmod(m_fd, m_mode) != 0)
            return fail(errno);
    }
    m_settled = true;
    return true;
}

bool ReplacingFile::stage()
{
    // What can still fail short of the rename is done here, before any
    // file of a writer of several is put at its name: the name in the
    // folder (a full folder takes no new entry) and the close.
    if (m_kind == Kind::Unnamed && m_hidden.empty()) {
        m_hidden = linkBeside(m_fd, m_dir, m_name, kWriting);
        if (m_hidden.empty())
            return fail(errno);
    }
    // The lock stays with a second descriptor until the rename: closing
    // the written one reports what a network file system could not store,
    // and a clean-up elsewhere must not take the file for an ended one.
    const int keep = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 3);
    if (keep < 0)
        return fail(errno);
    const int fd = m_fd;
    m_fd = keep;
    if (::close(fd) != 0)
        return fail(errno);
    return true;
}

bool ReplacingFile::putInPlace()
{
    if (g_betweenLinkAndRename)
        g_betweenLinkAndRename();
    // Only the file written here is renamed: a name that was taken away or
    // swapped for another file (a folder others may write) is left alone.
    struct stat mine {}, named {};
    if (::fstat(m_fd, &mine) != 0)
        return fail(errno);
    if (::fstatat(m_dir, m_hidden.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        m_hidden.clear();
        return fail(err);
    }
    if (!sameFile(mine, named)) {
        m_hidden.clear();
        return fail(EEXIST);
    }
    if (::renameat(m_dir, m_hidden.c_str(), m_dir, m_base.c_str()) != 0) {
        const int err = errno;
        return fail(err, err == EPERM ? std::strerror(err) + stickyFolderOf(m_name, m_uid) : std::string());
    }
    ::close(m_fd);
    m_fd = -1;
    m_hidden.clear();
    m_path.clear();
    m_kind = Kind::None;
    m_prepared = false;
    m_settled = false;
    return true;
}

void ReplacingFile::discard()
{
    // A hidden name goes only while it still names the file written here.
    if (!m_hidden.empty() && m_dir >= 0) {
        struct stat mine {}, named {};
        if (m_fd >= 0 && ::fstat(m_fd, &mine) == 0 &&
            ::fstatat(m_dir, m_hidden.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, named))
            ::unlinkat(m_dir, m_hidden.c_str(), 0);
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_hidden.clear();
    m_path.clear();
    m_kind = Kind::None;
    m_prepared = false;
    m_settled = false;
    m_writeError = 0;
}

}  // namespace ks
