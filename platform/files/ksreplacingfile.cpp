#include "ksreplacingfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks {

namespace {

std::atomic<unsigned> g_files{0};

// A hidden name beside the target that no other writer of any process
// takes; it does not end in the target's extension. A long name is cut
// (at a character) so that the hidden one stays within the 255 bytes a
// name may have.
std::string hiddenName(const std::string& folder, const std::string& base)
{
    size_t keep = std::min<size_t>(base.size(), 200);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    return folder + "/." + base.substr(0, keep) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(++g_files) + ".writing";
}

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
        m_fd = ::open(m_name.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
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
    m_base = slash == std::string::npos ? m_name : m_name.substr(slash + 1);

    if (allowUnnamed) {
        m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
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
        const std::string name = hiddenName(m_folder, m_base);
        m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    if (!putInPlace()) {
        discard();
        return false;
    }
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
    if (m_kind == Kind::Unnamed) {
        for (int attempt = 0; attempt < 100 && m_hidden.empty(); ++attempt) {
            const std::string name = hiddenName(m_folder, m_base);
            if (::linkat(AT_FDCWD, procPath(m_fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_hidden = name;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (m_hidden.empty())
            return fail(EEXIST);
    }
    m_prepared = true;
    return true;
}

bool ReplacingFile::putInPlace()
{
    if (!prepare())
        return false;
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
    syncFolder(m_folder);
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
