/*
 * Reads regular files at byte offsets for the decoders. CBinaryFile keeps the descriptor, the size
 * taken at Open and one window of up to 64 KiB. ReadAt serves small reads from the window and
 * refills it at the requested offset when a read falls outside it, so consecutive small reads
 * share one read call. Reads of a window or more go straight to the file. ReadWholeFile checks the
 * size against a limit before it allocates, then reads everything in one ReadFully.
 */
#include "binaryfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ksfiles.h"

namespace agilent {

namespace {

// Large enough that reading a whole file scan by scan takes a handful of
// system calls, small enough to stay in the cache.
constexpr size_t kWindowSize = 64 * 1024;

// pread until count bytes are read; false on an error (errno set) or an
// early end (errno 0).
bool ReadFully(int fd, int64_t offset, uint8_t* destination, size_t count)
{
    const ssize_t got = ks::readUpTo(fd, destination, count, static_cast<uint64_t>(offset));
    if (got < 0)
        return false;
    // A short count is taken as the file ending early, as when it shrank after its size was taken.
    if (static_cast<size_t>(got) < count) {
        // Clearing errno lets callers tell a short file from a system failure: ReadAt stores this
        // 0 as its ReadError.
        errno = 0;
        return false;
    }
    return true;
}

}  // namespace

std::wstring HeaderText(const uint8_t* header, size_t size, size_t offset)
{
    std::wstring text;
    // Each byte becomes the character of the same value, so 0xE9 gives U+00E9. An offset at or
    // past size gives empty text.
    for (size_t i = offset; i < size && header[i] != 0; ++i)
        text += static_cast<wchar_t>(header[i]);
    return text;
}

CBinaryFile::CBinaryFile() : m_fd(-1), m_size(0), m_windowStart(0), m_windowLength(0) {}

CBinaryFile::~CBinaryFile()
{
    Close();
}

bool CBinaryFile::Open(const std::string& path)
{
    Close();
    const int fd = ks::openRegularFile(path);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        // close may overwrite errno, so the fstat error is saved and restored for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // Scans are read in file order; let the system read ahead.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd;
    // ReadAt checks every range against this size, so a file that grows later is read only up to
    // its size at opening.
    m_size = static_cast<int64_t>(status.st_size);
    return true;
}

void CBinaryFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_windowStart = 0;
    m_windowLength = 0;
}

bool CBinaryFile::ReadDirect(int64_t offset, void* destination, size_t count)
{
    if (ReadFully(m_fd, offset, static_cast<uint8_t*>(destination), count))
        return true;
    m_readError = errno;
    return false;
}

bool CBinaryFile::ReadAt(int64_t offset, void* destination, size_t count)
{
    m_readError = 0;
    // The test subtracts instead of adding, so offset + count cannot overflow. With size 100,
    // offset 90 and count 20, 10 < 20 and the read is refused with ReadError 0.
    if (m_fd < 0 || offset < 0 || offset > m_size || static_cast<uint64_t>(m_size - offset) < count)
        return false;
    if (count == 0)
        return true;
    const int64_t windowEnd = m_windowStart + static_cast<int64_t>(m_windowLength);
    // A window of 65,536 bytes from 4,096 serves a read of 8 bytes at 70,000, since 70,008 <=
    // 69,632 + ... fails, but one at 60,000 succeeds: the whole range must lie inside the window.
    if (offset >= m_windowStart && offset + static_cast<int64_t>(count) <= windowEnd) {
        std::memcpy(destination, m_window.data() + (offset - m_windowStart), count);
        return true;
    }
    // Large reads would not fit the window, so they bypass it and leave it as it was.
    if (count >= kWindowSize)
        return ReadDirect(offset, destination, count);
    if (m_window.size() != kWindowSize)
        m_window.resize(kWindowSize);
    // The window runs to 64 KiB or the file end. The range check above ensures count fits in this
    // length.
    const size_t length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kWindowSize), m_size - offset));
    // The window is emptied first, so a failed read leaves no stale range that a later ReadAt
    // could still hit.
    m_windowLength = 0;
    if (!ReadDirect(offset, m_window.data(), length))
        return false;
    m_windowStart = offset;
    m_windowLength = length;
    std::memcpy(destination, m_window.data(), count);
    return true;
}

ReadFileResult ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int fd = ks::openRegularFile(path);
    if (fd < 0)
        return ReadFileResult::CannotOpen;
    struct stat status;
    ReadFileResult result = ReadFileResult::Ok;
    if (::fstat(fd, &status) != 0) {
        result = ReadFileResult::CannotOpen;
    } else if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > maxBytes) {
        result = ReadFileResult::TooLarge;
    } else {
        bytes.resize(static_cast<size_t>(status.st_size));
        if (!ReadFully(fd, 0, bytes.data(), bytes.size())) {
            // A failed read leaves bytes empty, as the header promises.
            bytes.clear();
            result = ReadFileResult::ReadError;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace agilent
