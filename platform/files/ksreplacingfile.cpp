#include "ksreplacingfile.h"

#include "ksfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks {

namespace {

std::atomic<unsigned> g_names{0};
void (*g_betweenLinkAndRename)() = nullptr;

const char kWriting[] = ".writing";

// The folder of a name (with its '/', or empty for the current one) and
// the start of every name beside it: "." and the name cut to 200 bytes (at
// a character, so that a whole name beside one of 255 bytes stays within
// the 255 a name may have) and ".".
struct Beside {
    std::string folder;
    std::string head;
};

Beside besideOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    Beside b;
    b.folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t keep = std::min<size_t>(base.size(), 200);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    b.head = "." + base.substr(0, keep) + ".";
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

// Every signal but those that cannot wait (SIGKILL, SIGSTOP) waits while
// it lives, in this thread, and is taken when it ends.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_before;
};

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

std::string nameBeside(const std::string& name, const std::string& ending)
{
    const Beside b = besideOf(name);
    return b.folder + b.head + std::to_string(::getpid()) + "-" + std::to_string(++g_names) + ending;
}

std::vector<std::string> namesBesideOfEndedProcesses(const std::string& name, const std::string& ending)
{
    const Beside b = besideOf(name);
    std::vector<std::string> left;
    DIR* dir = ::opendir(b.folder.empty() ? "." : b.folder.c_str());
    if (!dir)
        return left;
    while (const dirent* e = ::readdir(dir)) {
        const pid_t pid = writerOf(e->d_name, b.head, ending);
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            left.push_back(b.folder + e->d_name);
    }
    ::closedir(dir);
    return left;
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
    }
    make(options.allowUnnamed, options.newFileMode);
}

void ReplacingFile::make(bool allowUnnamed, unsigned mode)
{
    const size_t slash = m_name.rfind('/');
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_name.substr(0, slash);
    // What writers of this name that were killed left beside it goes first.
    for (const std::string& left : namesBesideOfEndedProcesses(m_name, kWriting))
        ::unlink(left.c_str());

    if (allowUnnamed) {
        m_fd = openAboveStandard(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            // Linked in later (and opened by another writer) through /proc;
            // without it, a hidden file.
            struct stat ps {};
            if (::stat(procPath(m_fd).c_str(), &ps) == 0) {
                m_kind = Kind::Unnamed;
                m_path = procPath(m_fd);
                return;
            }
            ::close(m_fd);
            m_fd = -1;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = nameBeside(m_name, kWriting);
        m_fd = openAboveStandard(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_hidden = name;
            m_path = name;
            m_kind = Kind::Hidden;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    fail(errno);
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::fail(int err)
{
    m_error = err;
    return false;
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
    if (!prepare()) {
        discard();
        return false;
    }
    // Linked in, the file has a name of its own until the rename: a signal
    // that ended the process in between would leave it there for good. It
    // is taken once the name holds the new file, or the hidden one is gone.
    {
        const SignalsHeld held;
        if (!putInPlace()) {
            discard();
            return false;
        }
    }
    syncFolder(m_folder);
    return true;
}

bool ReplacingFile::prepare()
{
    if (m_fd < 0)
        return fail(EBADF);
    if (m_kind == Kind::InPlace || m_prepared)
        return true;
    // The bytes reach the disk before the name does, so a crash leaves the
    // old file or the whole new one; a full disk shows here at the latest.
    // A file system that cannot sync says EINVAL: nothing more to do.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return fail(errno);
    if (m_target == Target::File) {
        (void)::fchown(m_fd, m_uid, m_gid);  // allowed for root, or a group of one's own
        if (::fchmod(m_fd, m_mode) != 0)
            return fail(errno);
    }
    m_prepared = true;
    return true;
}

bool ReplacingFile::putInPlace()
{
    if (m_kind == Kind::Unnamed) {
        for (int attempt = 0; attempt < 100 && m_hidden.empty(); ++attempt) {
            const std::string name = nameBeside(m_name, kWriting);
            if (::linkat(AT_FDCWD, procPath(m_fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_hidden = name;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (m_hidden.empty())
            return fail(EEXIST);
    }
    if (g_betweenLinkAndRename)
        g_betweenLinkAndRename();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(m_hidden.c_str(), m_name.c_str()) != 0)
        return fail(errno);
    m_hidden.clear();
    m_path.clear();
    m_kind = Kind::None;
    m_prepared = false;
    return true;
}

void ReplacingFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_hidden.empty())
        ::unlink(m_hidden.c_str());
    m_hidden.clear();
    m_path.clear();
    m_kind = Kind::None;
    m_prepared = false;
}

}  // namespace ks
