#include "textreplacefile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks_text {

namespace {

std::atomic<unsigned> g_files{0};

// A hidden name beside the target that no other writer of any process
// takes; it does not end in the target's extension. A long name is cut so
// that the hidden one stays within the 255 bytes a name may have.
std::string hiddenName(const std::string& folder, const std::string& base)
{
    return folder + "/." + base.substr(0, 200) + "." + std::to_string(::getpid()) + "-" +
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

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target, bool allowUnnamed) : m_target(target)
{
    if (m_target.empty() || m_target.back() == '/')
        return;
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        if (!S_ISREG(st.st_mode)) {
            // A FIFO without a reader must not block the writer: the open
            // fails instead, and the descriptor blocks again afterwards.
            m_fd = ::open(m_target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
            if (m_fd >= 0) {
                const int flags = ::fcntl(m_fd, F_GETFL);
                if (flags != -1)
                    (void)::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
                m_kind = Kind::InPlace;
            }
            return;
        }
        // A file its owner keeps from being written stays as it is, as it
        // did when it was written in place.
        if (::access(m_target.c_str(), W_OK) != 0)
            return;
        m_replacing = true;
        m_mode = st.st_mode & 07777;
        m_uid = st.st_uid;
        m_gid = st.st_gid;
        if (char* real = ::realpath(m_target.c_str(), nullptr)) {
            m_target = real;
            std::free(real);
        }
    }
    const size_t slash = m_target.rfind('/');
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
    m_base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);

    if (allowUnnamed) {
        m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // Linked in later through /proc; without it, a hidden file.
            struct stat ps {};
            if (::stat(("/proc/self/fd/" + std::to_string(m_fd)).c_str(), &ps) == 0) {
                m_kind = Kind::Unnamed;
                return;
            }
            ::close(m_fd);
            m_fd = -1;
        }
    }
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const std::string name = hiddenName(m_folder, m_base);
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_hiddenPath = name;
            m_kind = Kind::Hidden;
        } else if (errno != EEXIST) {
            return;
        }
    }
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

bool ReplacingFile::Commit()
{
    if (m_fd < 0)
        return false;
    if (m_kind == Kind::InPlace) {
        const bool ok = ::close(m_fd) == 0;
        m_fd = -1;
        m_kind = Kind::None;
        return ok;
    }
    if (!PutInPlace()) {
        Discard();
        return false;
    }
    return true;
}

bool ReplacingFile::PutInPlace()
{
    // The bytes reach the disk before the name does, so a crash leaves the
    // old file or the whole new one; a full disk shows here at the latest.
    if (::fsync(m_fd) != 0)
        return false;
    if (m_replacing) {
        (void)::fchown(m_fd, m_uid, m_gid);  // allowed for root, or a group of one's own
        if (::fchmod(m_fd, m_mode) != 0)
            return false;
    }
    if (m_kind == Kind::Unnamed) {
        const std::string name = hiddenName(m_folder, m_base);
        const std::string proc = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        m_hiddenPath = name;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return false;
    if (::rename(m_hiddenPath.c_str(), m_target.c_str()) != 0)
        return false;
    m_hiddenPath.clear();
    m_kind = Kind::None;
    syncFolder(m_folder);
    return true;
}

void ReplacingFile::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_hiddenPath.empty())
        ::unlink(m_hiddenPath.c_str());
    m_hiddenPath.clear();
    m_kind = Kind::None;
}

}  // namespace ks_text
