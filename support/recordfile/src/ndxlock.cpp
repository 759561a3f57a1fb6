// Other programs: one program at a time changes an index, under an
// advisory lock among the programs using this library, and only from the
// nodes the file holds now (its status at opening tells). The mark in the
// header says, to whoever opens the file, that a change is under way.
#include "ndxinternal.h"

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

namespace zentar {
namespace keyindex {

namespace {

bool writeMark(NdxSlot* s, uint32_t mark)
{
    uint8_t b[4];
    putU32(b, mark);
    return zPwrite(s->fd, b, sizeof b, kMarkAt);
}

// The file's lock among programs, without waiting: false while another
// program holds it. A file system without locks lets every program go on.
bool tryLock(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            return true;
    }
    return true;
}

bool stampHolds(const NdxSlot* s)
{
    struct stat st;
    return fstat(s->fd, &st) == 0 && st.st_mtim.tv_sec == s->stampTime.tv_sec &&
           st.st_mtim.tv_nsec == s->stampTime.tv_nsec && int64_t(st.st_size) == s->stampSize;
}

// A handle of this process other than `self` that has marked the file.
const NdxSlot* markedHere(const FileId& file, const NdxSlot* self)
{
    for (const auto& other : g_ndx)
        if (otherHandle(other, self, file) && other.marked)
            return &other;
    return nullptr;
}

}  // namespace

bool mayWrite(NdxSlot* s)
{
    if (s->damaged)
        return false;
    if (!s->marked)
        s->marked = writeMark(s, kMarkChanging);
    return s->marked;
}

void takeStamp(NdxSlot* s)
{
    struct stat st;
    if (fstat(s->fd, &st) == 0) {
        s->stampTime = st.st_mtim;
        s->stampSize = int64_t(st.st_size);
    }
}

// While another program is changing the index (it holds the lock) the
// change is refused with `busyDetail`; when another program changed it
// since this handle opened it, with `staleDetail` (the nodes held here may
// be old: open it again). Handles of one process share what they write,
// and the lock.
int mayChange(NdxSlot* s, int busyDetail, int staleDetail)
{
    if (s->changing)
        return 0;
    for (const auto& other : g_ndx)
        if (otherHandle(other, s, s->file) && other.changing) {
            s->changing = true;
            return 0;
        }
    if (!tryLock(s->fd))
        return fail(busyDetail, kBusy);
    if (!stampHolds(s)) {
        flock(s->fd, LOCK_UN);
        return fail(staleDetail, kBusy);
    }
    s->changing = s->locked = true;
    return 0;
}

// Left while being changed (its program ended without closing it, or is
// changing it now), or its last close failed to write: its nodes may name
// each other wrongly, and it is to be rebuilt. A handle of this process
// that is changing it does not make another handle refuse it.
int markAtOpening(int fd, uint8_t* header, const FileId& file, struct stat* stamp, bool* stamped,
                  uint32_t* unmarked)
{
    uint32_t mark = getU32(header + kMarkAt);
    if (mark == kMarkWriteFailed)
        return fail(kOpenCloseFailed, kRebuild);
    if (mark == kMarkChanging) {
        const NdxSlot* changing = markedHere(file, nullptr);
        if (!changing) {
            // Another program changing it now holds its lock: the index
            // is busy, not broken.
            if (!tryLock(fd))
                return fail(kOpenBusy, kBusy);
            // The program changing it may have closed it between the read
            // of the header and the lock: read again, under the lock,
            // what it left.
            *stamped = fstat(fd, stamp) == 0;
            const bool reread = zPread(fd, header, kBlock, 0) == kBlock;
            flock(fd, LOCK_UN);
            if (!reread)
                return fail(kOpenHeader, kFailed);
            mark = getU32(header + kMarkAt);
            if (mark == kMarkWriteFailed)
                return fail(kOpenCloseFailed, kRebuild);
            if (header[16] > 1)
                return fail(kOpenKeyType, kUnusable);
            if (mark == kMarkChanging)
                return fail(kOpenLeftChanging, kRebuild);
        } else {
            mark = changing->unmarked;
        }
    }
    *unmarked = mark;
    return 0;
}

// A clean close (`clean`) puts back what the mark's bytes held, unless
// another handle of this process is changing the file (its own close
// will); after a failed write, the index says so to whoever opens it.
int markAtClosing(NdxSlot* s, bool clean)
{
    if (!clean) {
        writeMark(s, kMarkWriteFailed);
        return 0;
    }
    if (!s->marked || markedHere(s->file, s))
        return 0;
    uint8_t b[4];
    if (zPread(s->fd, b, 4, kMarkAt) != 4 || (getU32(b) == kMarkChanging && !writeMark(s, s->unmarked)))
        return fail(kCloseHeader, kWriteFailed);
    return 0;
}

void passLock(const FileId& file)
{
    for (auto& other : g_ndx)
        if (other.inUse && other.file == file && other.changing) {
            other.locked = tryLock(other.fd);
            break;
        }
}

}  // namespace keyindex
}  // namespace zentar
