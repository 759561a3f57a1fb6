// Low-level file helpers on descriptors.
#include "zinternal.h"

#include "ksfiles.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentar {

namespace {
// Counts and the hook, changed with the module lock held (by its calls)
// or in a test's single thread.
uint64_t g_readCalls = 0;    // read and pread system calls made by the module
uint64_t g_writeCalls = 0;   // write and pwrite system calls
int64_t g_fileLimit = -1;    // zLimitFileSize
}  // namespace

uint64_t zReadCalls() { return g_readCalls; }
uint64_t zWriteCalls() { return g_writeCalls; }
void zLimitFileSize(int64_t bytes) { g_fileLimit = bytes; }

bool zSeek(int fd, int64_t offset)
{
    return offset >= 0 && lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}

namespace {

// Reads up to n bytes through readAt(dest, count, doneSoFar), retrying on
// EINTR; stops early at end of file. Bytes read, or -1 on error.
template <class ReadAt>
int64_t readFully(void* buf, size_t n, ReadAt readAt)
{
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = readAt(p + done, n - done, done);
        ++g_readCalls;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += size_t(r);
    }
    return int64_t(done);
}

// Writes all n bytes through writeAt(src, count, doneSoFar), retrying on
// EINTR; a write of nothing counts as failure. `at` gives the file offset
// of the next write, asked only while the test hook limits files.
template <class WriteAt, class At>
bool writeFully(const void* buf, size_t n, WriteAt writeAt, At at)
{
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
        size_t count = n - done;
        if (g_fileLimit >= 0) {
            const int64_t pos = at(done);
            if (pos < 0 || pos >= g_fileLimit)
                return false;
            count = size_t(std::min<int64_t>(int64_t(count), g_fileLimit - pos));
        }
        ssize_t w = writeAt(p + done, count, done);
        ++g_writeCalls;
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0)
            return false;
        done += size_t(w);
    }
    return true;
}

}  // namespace

int64_t zRead(int fd, void* buf, size_t n)
{
    return readFully(buf, n, [fd](char* dest, size_t count, size_t) { return read(fd, dest, count); });
}

int64_t zPread(int fd, void* buf, size_t n, int64_t offset)
{
    return readFully(buf, n, [fd, offset](char* dest, size_t count, size_t done) {
        return pread(fd, dest, count, off_t(offset + int64_t(done)));
    });
}

bool zPwrite(int fd, const void* buf, size_t n, int64_t offset)
{
    return writeFully(
        buf, n,
        [fd, offset](const char* src, size_t count, size_t done) {
            return pwrite(fd, src, count, off_t(offset + int64_t(done)));
        },
        [offset](size_t done) { return offset + int64_t(done); });
}

bool zWrite(int fd, const void* buf, size_t n)
{
    return writeFully(
        buf, n, [fd](const char* src, size_t count, size_t) { return write(fd, src, count); },
        [fd](size_t) { return int64_t(lseek(fd, 0, SEEK_CUR)); });
}

int64_t zFileSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

bool zZeros(int fd, int64_t from, int64_t to)
{
    static const uint8_t zeros[32768] = {};
    for (int64_t at = from; at < to;) {
        const size_t n = size_t(std::min<int64_t>(to - at, int64_t(sizeof zeros)));
        if (!zPwrite(fd, zeros, n, at))
            return false;
        at += int64_t(n);
    }
    return true;
}

bool zGrow(int fd, int64_t from, int64_t to)
{
    if (zZeros(fd, from, to))
        return true;
    zCutBack(fd, from);
    return false;
}

void zCutBack(int fd, int64_t size)
{
    // Cutting a file shorter needs no room; should it fail all the same,
    // what stays past `size` is bytes no header counts.
    if (size >= 0 && zFileSize(fd) > size)
        (void)!ftruncate(fd, off_t(size));
}

int64_t zDataEnd(int fd, int64_t from, int64_t to)
{
    uint8_t chunk[8192];
    while (to > from) {
        const int64_t at = std::max(from, to - int64_t(sizeof chunk));
        const int64_t got = zPread(fd, chunk, size_t(to - at), at);
        if (got != to - at)
            return -1;
        for (int64_t i = got - 1; i >= 0; --i)
            if (chunk[i] != 0)
                return at + i + 1;
        to = at;
    }
    return from;
}

FileLock::FileLock(int fd) : fd_(fd)
{
    if (ks::waitForFlock(fd_, LOCK_EX) != 0)
        fd_ = -1;   // no locks here (a file system without them): go on without
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        flock(fd_, LOCK_UN);
}

bool zFileId(int fd, FileId* id)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    id->device = uint64_t(st.st_dev);
    id->inode = uint64_t(st.st_ino);
    return true;
}

bool zRemoved(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_nlink == 0;
}

void zToday(uint8_t* year, uint8_t* month, uint8_t* day)
{
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    // Years since 1900 in one byte, as the header has always held them.
    *year = uint8_t(t.tm_year);
    *month = uint8_t(t.tm_mon + 1);
    *day = uint8_t(t.tm_mday);
}

}  // namespace zentar
