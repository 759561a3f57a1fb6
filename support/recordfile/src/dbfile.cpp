// Record files: format, the table of open files with their record buffer
// window, and record and field access.
#include "ksfiles.h"
#include "zinternal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace zentar {
namespace {

constexpr int kSlots = 10;
constexpr size_t kHeaderWork = 8264;   // 32 + 255 descriptors + terminator, with room
constexpr size_t kMoveBlock = 8192;
// Read-ahead along a run of consecutive windows: the first refill reads
// this much, each further one twice the last, up to the maximum.
constexpr size_t kAheadFirst = size_t(64) << 10;
constexpr size_t kAheadMax = size_t(1) << 20;
// Room for records to come is taken in runs of this many bytes where
// there is room for them.
constexpr int64_t kRoomRun = int64_t(64) << 10;
// The most records a file opens with (and so may come to hold): record
// numbers are int32_t, and the count plus one (the append) stays one.
constexpr uint32_t kMostRecords = uint32_t(INT32_MAX - 1);

enum State : uint8_t { Free = 0, Idle = 1, Append = 2, Insert = 4, Update = 8, Remove = 16 };

struct DbSlot {
    int fd = -1;
    uint8_t state = Free;
    uint32_t count = 0;          // records in the file, after every write-back
    bool modified = false;
    uint16_t recLen = 0;
    uint16_t bufSize = 0;
    uint8_t* buf = nullptr;
    uint16_t perBuf = 0;
    uint32_t first = 0;          // first record of the window, 1-based; 0 when empty
    uint16_t inWindow = 0;
    uint8_t month = 0, day = 0, year = 0;
    uint8_t fieldCount = 0;
    FieldDesc* fields = nullptr;
    uint16_t headerLen = 0;
    FileId file;                 // shared by every handle of the same file
    // Read-ahead: while windows follow one another (forward, or backward
    // for an index walk), they are copied from one larger read held here.
    // It holds only bytes as they are in the file: every write-back to the
    // file drops it in every handle of the file before writing.
    uint8_t* ahead = nullptr;
    size_t aheadCap = 0;         // bytes allocated
    int64_t aheadAt = 0;         // file offset of ahead[0]
    size_t aheadLen = 0;         // bytes held; 0 when nothing is
    size_t aheadSpan = 0;        // bytes asked by the last refill; 0 outside a run
    int64_t lastLo = -1, lastHi = -1;   // byte range of the last window read
    // Length of the file as this handle left it, zeros of the room taken
    // for records to come included; -1 once another handle wrote to it
    // (then asked of the file when needed). `length` is the length without
    // that room; `roomTaken`: this handle made the file longer by zeros,
    // which dBclose cuts off again.
    int64_t fileSize = -1;
    int64_t length = 0;
    bool roomTaken = false;
    // Detail of a failed write-back that dropped records or changes
    // answered as stored by earlier calls; dBclose reports it.
    int lost = 0;
};

DbSlot g_slots[kSlots];

DbSlot* slotOf(DBHANDLE h)
{
    for (auto& s : g_slots)
        if (h == &s && s.state != Free)
            return &s;
    return nullptr;
}

uint16_t bufferSizeFor(uint32_t dataLen)
{
    if (dataLen <= 64) return 512;
    if (dataLen <= 128) return 1024;
    if (dataLen <= 256) return 2048;
    if (dataLen <= 512) return 4096;
    if (dataLen <= 1024) return 8192;
    return 65535;
}

int64_t recordOffset(const DbSlot* s, uint32_t recno)
{
    return int64_t(s->headerLen) + int64_t(s->recLen) * (int64_t(recno) - 1);
}

int64_t countedSize(const DbSlot* s)
{
    int64_t n = s->count;
    if (s->state == Append || s->state == Insert)
        n += s->inWindow;
    else if (s->state == Remove)
        n -= s->inWindow;
    return n;
}

void releaseBuffer(DbSlot* s)
{
    zFree(s->buf);
    s->buf = nullptr;
    s->first = 0;
    s->inWindow = 0;
    s->state = Idle;
}

bool allocBuffer(DbSlot* s)
{
    if (s->buf)
        return true;
    s->buf = static_cast<uint8_t*>(zAlloc(s->bufSize));
    if (!s->buf) {
        g_errno = 3301;
        return false;
    }
    return true;
}

// The file is about to change: what any handle of it read ahead may be
// out of date. Windows stay as they are: they are the library's own copy.
void fileChanging(const DbSlot* writer)
{
    for (auto& s : g_slots)
        if (s.state != Free && s.file == writer->file) {
            s.aheadLen = 0;
            if (&s != writer)
                s.fileSize = -1;
        }
}

// Bytes written in place at `at` (an update or an append): what any handle
// of the file read ahead over them now holds them too, as the file does.
// Dropping the read-ahead instead made a run of windows written back one
// after another (every record updated in order) read up to 1 MiB again for
// each window of records.
void fileWritten(const DbSlot* writer, int64_t at, const uint8_t* bytes, int64_t n)
{
    for (auto& s : g_slots)
        if (s.state != Free && s.file == writer->file) {
            if (&s != writer)
                s.fileSize = -1;
            const int64_t lo = std::max(at, s.aheadAt);
            const int64_t hi = std::min(at + n, s.aheadAt + int64_t(s.aheadLen));
            if (lo < hi)
                std::memcpy(s.ahead + (lo - s.aheadAt), bytes + (lo - at), size_t(hi - lo));
        }
}

int64_t knownSize(DbSlot* s)
{
    if (s->fileSize < 0)
        s->fileSize = zFileSize(s->fd);
    return s->fileSize;
}

// Makes the file hold `records` records and the end-of-file byte, adding
// zeros past its end, so that writing records back later (appended, or
// moved for an insert) replaces bytes it holds and needs no room: on a
// full disk it is the put that would go beyond the room that fails, before
// it is answered, and no move of records stops half way for want of room.
// A run of room at a time where there is room for it, else what is needed.
bool takeRoom(DbSlot* s, int64_t records)
{
    const int64_t want = int64_t(s->headerLen) + records * s->recLen + 1;
    const int64_t known = knownSize(s);
    if (known < 0)
        return false;
    if (want <= known)
        return true;
    // Zeros go only past the end the file has now: another program may
    // have written records past the length this handle knows, and does
    // not while this one grows it.
    FileLock lock(s->fd);
    const int64_t size = zFileSize(s->fd);
    if (size < 0)
        return false;
    s->fileSize = size;
    if (want <= size)
        return true;
    for (int64_t end : {(want + kRoomRun - 1) / kRoomRun * kRoomRun, want}) {
        if (zGrow(s->fd, size, end)) {
            s->fileSize = end;
            s->roomTaken = true;
            return true;
        }
    }
    return false;
}

// A read-ahead block of at least `need` bytes; false when there is no memory
// for it (the records are then read window by window, as without one).
bool holdAhead(DbSlot* s, size_t need)
{
    if (s->ahead && s->aheadCap >= need)
        return true;
    zFree(s->ahead);
    s->aheadLen = 0;
    s->ahead = static_cast<uint8_t*>(zAlloc(need));
    s->aheadCap = s->ahead ? need : 0;
    return s->ahead != nullptr;
}

// Reads `bytes` of whole records at `off` into the window buffer: from the
// read-ahead when it holds them, else by refilling it when this window
// continues the last one (right after it, or right before it), else with
// one read of the window alone. Bytes read (short at the end of the file),
// or -1.
int64_t readRecords(DbSlot* s, int64_t off, size_t bytes)
{
    const int64_t end = off + int64_t(bytes);
    const bool forward = off == s->lastHi;
    const bool backward = end == s->lastLo;
    s->lastLo = off;
    s->lastHi = end;
    if (s->aheadLen > 0 && off >= s->aheadAt && end <= s->aheadAt + int64_t(s->aheadLen)) {
        std::memcpy(s->buf, s->ahead + (off - s->aheadAt), bytes);
        return int64_t(bytes);
    }
    if (!forward && !backward) {
        s->aheadSpan = 0;   // a jump: no run to read ahead for
        return zPread(s->fd, s->buf, bytes, off);
    }
    const size_t span = s->aheadSpan ? std::min(2 * s->aheadSpan, kAheadMax) : kAheadFirst;
    const int64_t recLen = s->recLen;
    const int64_t records = std::max(int64_t(span) / recLen, int64_t(bytes) / recLen);
    int64_t lo, hi;
    if (forward) {
        lo = off;
        hi = std::max(end, std::min(off + records * recLen, recordOffset(s, s->count + 1)));
    } else {
        hi = end;
        lo = hi - std::min(records, (hi - s->headerLen) / recLen) * recLen;
    }
    if (!holdAhead(s, size_t(hi - lo))) {
        s->aheadSpan = 0;
        return zPread(s->fd, s->buf, bytes, off);
    }
    const int64_t got = zPread(s->fd, s->ahead, size_t(hi - lo), lo);
    if (got < 0) {
        s->aheadLen = 0;
        return -1;
    }
    s->aheadAt = lo;
    s->aheadLen = size_t(got);
    s->aheadSpan = span;
    const int64_t have = std::min(int64_t(bytes), lo + got - off);
    if (have <= 0)
        return 0;
    std::memcpy(s->buf, s->ahead + (off - lo), size_t(have));
    return have;
}

// Moves [start, start + len) by `dist` bytes with positioned reads and
// writes: forward (dist > 0) last chunk first, back first chunk first. What
// puts back a move that failed half way; false when it fails too.
bool shiftBytes(int fd, int64_t start, int64_t len, int64_t dist)
{
    auto* blk = static_cast<uint8_t*>(zAlloc(kMoveBlock));
    if (!blk)
        return false;
    ZBlockRelease release{blk};
    for (int64_t done = 0; done < len;) {
        const int64_t chunk = std::min(len - done, int64_t(kMoveBlock));
        const int64_t at = dist > 0 ? start + len - done - chunk : start + done;
        if (zPread(fd, blk, size_t(chunk), at) != chunk || !zPwrite(fd, blk, size_t(chunk), at + dist))
            return false;
        done += chunk;
    }
    return true;
}

// Moves [start, start + len) forward by dist bytes, last chunk first, into
// room past its end. A read or write that fails half way puts the file
// back as it was: the chunk being moved is written back from memory, the
// chunks moved so far are moved back, and the room they went into is
// zeros again (unless those reads and writes fail too).
int moveTailForward(int fd, int64_t start, int64_t len, int64_t dist)
{
    auto* blk = static_cast<uint8_t*>(zAlloc(kMoveBlock));
    if (!blk)
        return fail(1210, 1);
    ZBlockRelease release{blk};
    int rc = 0;
    int64_t pos = start + len;
    while (pos > start && rc == 0) {
        size_t chunk = size_t(pos - start < int64_t(kMoveBlock) ? pos - start : int64_t(kMoveBlock));
        pos -= int64_t(chunk);
        if (!zSeek(fd, pos))
            rc = fail(1211, 1);
        else if (zRead(fd, blk, chunk) != int64_t(chunk))
            rc = fail(1212, 1);
        else if (!zSeek(fd, pos + dist))
            rc = fail(1213, 1);
        else if (!zWrite(fd, blk, chunk))
            rc = fail(1214, 4);
        if (rc != 0) {
            const int detail = g_errno;
            const int64_t moved = pos + int64_t(chunk);   // moved from here to the end
            bool ok = detail != 1214 || zPwrite(fd, blk, chunk, pos);
            if (ok && moved < start + len)
                ok = shiftBytes(fd, moved + dist, start + len - moved, -dist);
            if (ok && (moved < start + len || detail == 1214))
                zZeros(fd, start + len, start + len + dist);
            g_errno = detail;
        }
    }
    if (rc == 0 && !zSeek(fd, start))
        rc = fail(1216, 1);
    return rc;
}

// Moves [start, start + len) back by dist bytes, first chunk first, over
// the `dist` bytes before it (the records removed). A read or write that
// fails half way puts the file back as it was: the chunk being moved is
// written back from memory, the chunks moved so far are moved forward
// again, and the removed records, read before the first move, go back in
// place (unless those reads and writes fail too).
int moveTailBack(int fd, int64_t start, int64_t len, int64_t dist)
{
    auto* blk = static_cast<uint8_t*>(zAlloc(kMoveBlock));
    if (!blk)
        return fail(1220, 1);
    ZBlockRelease release{blk};
    auto* removed = static_cast<uint8_t*>(zAlloc(size_t(dist)));
    if (!removed)
        return fail(1220, 1);
    ZBlockRelease releaseRemoved{removed};
    if (zPread(fd, removed, size_t(dist), start - dist) != dist)
        return fail(1222, 1);
    int rc = 0;
    int64_t pos = start;
    while (pos < start + len && rc == 0) {
        size_t chunk = size_t(start + len - pos < int64_t(kMoveBlock) ? start + len - pos
                                                                      : int64_t(kMoveBlock));
        if (!zSeek(fd, pos))
            rc = fail(1221, 1);
        else if (zRead(fd, blk, chunk) != int64_t(chunk))
            rc = fail(1222, 1);
        else if (!zSeek(fd, pos - dist))
            rc = fail(1223, 1);
        else if (!zWrite(fd, blk, chunk))
            rc = fail(1224, 4);
        if (rc != 0) {
            const int detail = g_errno;
            bool ok = detail != 1224 || zPwrite(fd, blk, chunk, pos);
            if (ok && (pos > start || detail == 1224) && shiftBytes(fd, start - dist, pos - start, dist))
                zPwrite(fd, removed, size_t(dist), start - dist);
            g_errno = detail;
            break;
        }
        pos += int64_t(chunk);
    }
    if (rc == 0 && !zSeek(fd, start - dist))
        rc = fail(1226, 1);
    return rc;
}

// The tail of the file from `start`: the records up to the record count and
// the end-of-file byte, cut to what the file really holds.
int64_t tailLength(const DbSlot* s, int64_t start)
{
    int64_t len = recordOffset(s, s->count + 1) + 1 - start;
    int64_t size = zFileSize(s->fd);
    if (size >= 0 && start + len > size)
        len = size - start;
    return len < 0 ? 0 : len;
}

// The moved tail of an insert or removal brings the end-of-file byte
// after the last record, unless the file had none there (another writer's
// file without it, or with records past its count): then the last records
// would stay past the new end, read twice or as records by readers that go
// by that byte. It is written there (within the room an insert took).
bool endAfterRecords(DbSlot* s)
{
    const int64_t end = recordOffset(s, s->count + 1);
    uint8_t byte = 0;
    if (zPread(s->fd, &byte, 1, end) == 1 && byte == 0x1A)
        return true;
    byte = 0x1A;
    if (!zPwrite(s->fd, &byte, 1, end))
        return false;
    s->length = std::max(s->length, end + 1);
    return true;
}

// Writes the pending window back. 0, or 1/4 with the detail set; a failure
// drops the pending records and releases the buffer. Records or changes
// that earlier calls answered as stored are then gone: dBclose reports it
// too (`own`: the pending records include one of the calling operation's).
int writeBack(DbSlot* s, bool own = false)
{
    if (s->state == Idle || s->state == Free || s->inWindow == 0 || !s->buf)
        return 0;
    // Records moved by an insert or removal change every byte after them;
    // what was read ahead goes before the first write. An append or update
    // writes its bytes in place, and they are put where they were read
    // ahead once written (all of it goes when the write fails).
    if (s->state == Insert || s->state == Remove)
        fileChanging(s);
    const int64_t pending = s->inWindow;
    const int64_t bytes = pending * s->recLen;
    const bool answeredBefore = s->state == Update || (s->state != Remove && pending > (own ? 1 : 0));
    int rc = 0;
    switch (s->state) {
    case Append: {
        const int64_t at = recordOffset(s, s->count + 1);
        const int64_t size = knownSize(s);
        if (at < 0) {
            rc = fail(1201, 1);
            break;
        }
        s->buf[bytes] = 0x1A;
        if (!zPwrite(s->fd, s->buf, size_t(bytes + 1), at)) {
            fileChanging(s);
            // The file as it was: the end-of-file byte after the last
            // record counted again, zeros where records went in the room
            // (closing cuts the room by what is not zero), and the length
            // it had.
            const uint8_t end = 0x1A;
            if (size > at) {
                zPwrite(s->fd, &end, 1, at);
                zZeros(s->fd, at + 1, std::min(size, at + bytes + 1));
            }
            zCutBack(s->fd, size);
            rc = fail(1206, 4);
            break;
        }
        fileWritten(s, at, s->buf, bytes + 1);
        s->fileSize = std::max(size, at + bytes + 1);
        s->length = std::max(s->length, at + bytes + 1);
        s->count += uint32_t(pending);
        break;
    }
    case Insert: {
        if (!zSeek(s->fd, s->headerLen)) {
            rc = fail(1202, 1);
            break;
        }
        // The tail moves into room dBputr took (takeRoom). Should the move
        // or the write of the records fail, the tail goes back: the file
        // is then as it was.
        int64_t start = recordOffset(s, s->first);
        const int64_t tail = tailLength(s, start);
        rc = moveTailForward(s->fd, start, tail, bytes);
        if (rc != 0)
            break;
        const int detail = !zSeek(s->fd, start) ? 1202 : !zWrite(s->fd, s->buf, size_t(bytes)) ? 1206 : 0;
        if (detail != 0) {
            if (shiftBytes(s->fd, start + bytes, tail, -bytes))
                zZeros(s->fd, start + tail, start + tail + bytes);
            rc = fail(detail, detail == 1202 ? 1 : 4);
            break;
        }
        s->length = std::max(s->length, start + tail + bytes);
        s->count += uint32_t(pending);
        s->modified = true;
        if (!endAfterRecords(s))
            rc = fail(1206, 4);
        break;
    }
    case Update:
        if (recordOffset(s, s->first) < 0) {
            rc = fail(1203, 1);
            break;
        }
        if (!zPwrite(s->fd, s->buf, size_t(bytes), recordOffset(s, s->first))) {
            fileChanging(s);
            rc = fail(1206, 4);
            break;
        }
        fileWritten(s, recordOffset(s, s->first), s->buf, bytes);
        break;
    case Remove: {
        if (!zSeek(s->fd, s->headerLen)) {
            rc = fail(1204, 1);
            break;
        }
        int64_t start = recordOffset(s, s->first + uint32_t(pending));
        rc = moveTailBack(s->fd, start, tailLength(s, start), bytes);
        if (rc != 0)
            break;
        s->count -= uint32_t(pending);
        s->modified = true;
        if (!endAfterRecords(s))
            rc = fail(1224, 4);
        break;
    }
    default:
        break;
    }
    if (rc != 0) {
        if (answeredBefore && !s->lost)
            s->lost = g_errno;
        releaseBuffer(s);
        return rc;
    }
    s->first = 0;
    s->inWindow = 0;
    s->state = Idle;
    s->modified = true;
    return 0;
}

// Reads a window starting at `start`; detail 402/403 on failure (buffer
// released). The window never reaches past the record count.
int readWindow(DbSlot* s, uint32_t start)
{
    if (recordOffset(s, start) < 0) {
        releaseBuffer(s);
        return fail(402, 1);
    }
    uint32_t want = s->perBuf;
    if (s->count - start + 1 < want)
        want = s->count - start + 1;
    int64_t got = readRecords(s, recordOffset(s, start), size_t(want) * s->recLen);
    if (got < s->recLen) {
        releaseBuffer(s);
        return fail(403, 1);
    }
    s->first = start;
    s->inWindow = uint16_t(got / s->recLen);
    s->state = Idle;
    return 0;
}

bool windowHolds(const DbSlot* s, int64_t n)
{
    return s->buf && s->state != Remove && s->inWindow > 0 && s->first <= n &&
           n < int64_t(s->first) + s->inWindow;
}

int getRecord(DBHANDLE h, int32_t n, char* record, char* deleted, bool ending)
{
    DbSlot* s = slotOf(h);
    if (!s)
        return fail(390, 1);
    if (!record || !deleted)
        return fail(391, 1);
    if (n < 1 || n > countedSize(s))
        return fail(401, 3);
    if (s->state == Remove && s->inWindow > 0 && writeBack(s) != 0)
        return 4;
    if (!windowHolds(s, n)) {
        if (writeBack(s) != 0)
            return 4;
        s->state = Idle;
        if (!allocBuffer(s))
            return 1;
        uint32_t start = uint32_t(n);
        if (ending)
            start = uint32_t(n) > s->perBuf ? uint32_t(n) - s->perBuf + 1 : 1;
        if (readWindow(s, start) != 0)
            return 1;
        if (!windowHolds(s, n)) {
            releaseBuffer(s);
            return fail(403, 1);
        }
    }
    const uint8_t* r = s->buf + size_t(n - s->first) * s->recLen;
    std::memcpy(record, r + 1, s->recLen - 1u);
    *deleted = r[0] != ' ' ? 1 : 0;
    return 0;
}

// The update path: replaces the field bytes (when given) and sets the flag.
int updateRecord(DBHANDLE h, int32_t n, const char* record, uint8_t flag)
{
    DbSlot* s = slotOf(h);
    if (!s)
        return fail(390, 1);
    if (n < 1 || n > countedSize(s))
        return fail(701, 3);
    if (!s->buf) {
        if (!allocBuffer(s))
            return 1;
        if (readWindow(s, uint32_t(n)) != 0)
            return fail(702, 1);
        s->state = Update;
    } else if (windowHolds(s, n)) {
        if (s->state == Idle || s->state == Update)
            s->state = Update;
    } else {
        bool afterRemoval = s->state == Remove && s->inWindow > 0;
        if (writeBack(s) != 0)
            return 4;
        if (!allocBuffer(s))
            return 1;
        if (readWindow(s, uint32_t(n)) != 0)
            return fail(afterRemoval ? 704 : 703, 1);
        s->state = Update;
    }
    if (!windowHolds(s, n)) {
        releaseBuffer(s);
        return fail(703, 1);
    }
    uint8_t* r = s->buf + size_t(n - s->first) * s->recLen;
    r[0] = flag;
    if (record)
        std::memcpy(r + 1, record, s->recLen - 1u);
    return 0;
}

// At closing: the file holds every record the header on disk counts (and
// the end-of-file byte after them), and the room this handle took for
// records to come goes again. Another program appending to the same file
// may have written records past this handle's length, or past its count:
// the bytes that are not zero stay, and so does what the header on disk
// counts, whoever wrote it. A file cut below its count by another program
// (whose records are then lost) is made long enough to open again.
void settleLength(DbSlot* s)
{
    uint8_t countBytes[4];
    if (zPread(s->fd, countBytes, 4, 4) != 4)
        return;
    const uint32_t onDisk = getU32(countBytes);
    const int64_t counted = int64_t(s->headerLen) + int64_t(s->recLen) * int64_t(onDisk) + 1;
    const int64_t size = zFileSize(s->fd);
    if (size < 0)
        return;
    if (size < counted) {
        // Only what this handle's own header counts.
        if (!s->modified || onDisk != s->count)
            return;
        const uint8_t end = 0x1A;
        if (zGrow(s->fd, size, counted - 1))
            zPwrite(s->fd, &end, 1, counted - 1);
        fileChanging(s);
        return;
    }
    if (!s->roomTaken)
        return;
    const int64_t keep = zDataEnd(s->fd, std::max(s->length, counted), size);
    if (keep < 0 || keep >= size)
        return;
    fileChanging(s);
    zCutBack(s->fd, keep);
}

void freeSlot(DbSlot* s)
{
    zFree(s->ahead);
    zFree(s->buf);
    zFree(s->fields);
    *s = DbSlot();
}

}  // namespace

bool dbWindowInfo(DBHANDLE h, uint16_t* bufferSize, uint16_t* recordsPerBuffer)
{
    ModuleLock lock;
    DbSlot* s = slotOf(h);
    if (!s)
        return false;
    *bufferSize = s->bufSize;
    *recordsPerBuffer = s->perBuf;
    return true;
}

int dbGetrEnding(DBHANDLE h, int32_t n, char* record, char* deleted)
{
    ModuleLock lock;
    return getRecord(h, n, record, deleted, true);
}

int dbRecall(DBHANDLE h, int32_t n)
{
    ModuleLock lock;
    return updateRecord(h, n, nullptr, ' ');
}

int dbDelete(DBHANDLE h, int32_t n)
{
    ModuleLock lock;
    return updateRecord(h, n, nullptr, '*');
}

namespace held {

bool dbIsOpen(DBHANDLE h) { return slotOf(h) != nullptr; }

int dbGetr(DBHANDLE h, int32_t n, char* record, char* deleted, bool ending)
{
    return getRecord(h, n, record, deleted, ending);
}

int dbUpdr(DBHANDLE h, int32_t n, const char* record)
{
    if (!record)
        return slotOf(h) ? fail(391, 1) : fail(390, 1);
    return updateRecord(h, n, record, ' ');
}

int dbSize(DBHANDLE h, int32_t* count)
{
    DbSlot* s = slotOf(h);
    if (!s)
        return fail(390, 1);
    if (!count)
        return fail(391, 1);
    *count = int32_t(countedSize(s));
    return 0;
}

}  // namespace held

}  // namespace zentar

using namespace zentar;

extern "C" ZENTAR_EXPORT int dBcreat(const char* path, int fieldCount, FieldDesc* fields)
{
    ModuleLock lock;
    if (!path)
        return fail(391, 1);
    auto* hdr = static_cast<uint8_t*>(zAlloc(kHeaderWork));
    if (!hdr)
        return fail(3301, 1);
    ZBlockRelease guard{hdr};
    zToday(&hdr[1], &hdr[2], &hdr[3]);

    const unsigned n = unsigned(fieldCount) & 0xFFu;
    if (n == 0)
        return fail(101, 1);
    if (!fields)
        return fail(391, 1);
    bool memo = false;
    uint32_t sum = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint8_t* d = hdr + 32 + 32 * i;
        std::memset(d, 0, 32);
        const FieldDesc& f = fields[i];
        size_t nameLen = strnlen(f.name, sizeof f.name);
        if (nameLen > 10)
            return fail(103, 1);
        std::memcpy(d, f.name, nameLen);
        char type = char(std::toupper(static_cast<unsigned char>(f.type)));
        unsigned len = f.length;
        switch (type) {
        case 'C': case 'N': break;
        case 'D': len = 8; break;
        case 'L': len = 1; break;
        case 'M': len = 10; memo = true; break;
        default: return fail(104, 1);
        }
        if (len == 0 || len == 255)
            return fail(105, 1);
        sum += len;
        if (sum > 0x8000)
            return fail(106, 1);
        d[11] = uint8_t(type);
        d[16] = uint8_t(len);
        if (type == 'N')
            d[17] = f.decimals;
    }
    hdr[0] = memo ? 0x83 : 0x03;
    uint8_t* end = hdr + 32 + 32 * n;
    end[0] = 0x0D;
    end[1] = 0x00;
    end[2] = 0x1A;
    const uint16_t headerLen = uint16_t(34 + 32 * n);
    putU16(hdr + 8, headerLen);
    putU16(hdr + 10, uint16_t(sum + 1));

    // A FIFO, folder or device at the name is refused at once, as the
    // open of an existing file refuses it (a FIFO would wait for a reader).
    int fd = ks::createRegularFile(path, O_WRONLY, 0666, true);
    if (fd < 0)
        return fail(107, 1);
    bool ok = zWrite(fd, hdr, size_t(headerLen) + 1);
    close(fd);
    return ok ? 0 : fail(108, 4);
}

extern "C" ZENTAR_EXPORT int dBopen(const char* path, DBHANDLE* out)
{
    ModuleLock lock;
    if (!path || !out)
        return fail(391, 1);
    DbSlot* s = nullptr;
    for (auto& slot : g_slots)
        if (slot.state == Free) {
            s = &slot;
            break;
        }
    if (!s)
        return fail(201, 1);
    s->state = Idle;
    s->fd = ks::openRegularFile(path, O_RDWR);
    if (s->fd < 0) {
        freeSlot(s);
        return fail(202, 1);
    }
    zFileId(s->fd, &s->file);
    auto bail = [s](int detail, int code) {
        close(s->fd);
        freeSlot(s);
        return fail(detail, code);
    };

    auto* hdr = static_cast<uint8_t*>(zAlloc(kHeaderWork));
    if (!hdr)
        return bail(3301, 1);
    int64_t got = zRead(s->fd, hdr, kHeaderWork);
    auto bailWork = [&](int detail, int code) {
        zFree(hdr);
        return bail(detail, code);
    };
    if (got < 66)
        return bailWork(203, 1);
    if (hdr[0] != 0x03 && hdr[0] != 0x83)
        return bailWork(204, 2);
    s->count = getU32(hdr + 4);
    s->year = hdr[1];
    s->month = hdr[2];
    s->day = hdr[3];
    s->modified = false;

    // Descriptors run from offset 32 until one starts with 0x0D.
    unsigned n = 0;
    bool ended = false;
    while (32 + 32 * int64_t(n) < got) {
        if (hdr[32 + 32 * n] == 0x0D) {
            ended = true;
            break;
        }
        if (n == 255)
            break;
        ++n;
    }
    if (!ended)
        return bailWork(208, 2);
    s->fieldCount = uint8_t(n);
    if (n > 0) {
        s->fields = static_cast<FieldDesc*>(zAllocArray(n, sizeof(FieldDesc)));
        if (!s->fields)
            return bailWork(3401, 1);
    }
    uint32_t sum = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t* d = hdr + 32 + 32 * i;
        FieldDesc& f = s->fields[i];
        std::memcpy(f.name, d, 10);
        f.name[10] = '\0';
        f.type = char(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        sum += f.length;
    }
    const uint16_t recLen = getU16(hdr + 10);
    if (recLen != sum + 1)
        return bailWork(205, 2);
    s->recLen = recLen;
    s->headerLen = getU16(hdr + 8);
    zFree(hdr);

    // Refuse headers that point outside the file before any record is read.
    if (s->headerLen < 33 + 32 * n)
        return bail(207, 2);
    int64_t size = zFileSize(s->fd);
    if (size < 0 || size < s->headerLen)
        return bail(208, 2);
    s->fileSize = s->length = size;
    if (s->count > kMostRecords ||
        int64_t(s->headerLen) + int64_t(s->recLen) * s->count > size)
        return bail(206, 2);

    s->bufSize = bufferSizeFor(s->recLen - 1u);
    s->perBuf = uint16_t((s->bufSize - 1u) / s->recLen);
    s->buf = static_cast<uint8_t*>(zAlloc(s->bufSize));
    if (!s->buf)
        return bail(3301, 1);
    s->first = 0;
    s->inWindow = 0;
    s->state = Idle;
    *out = s;
    return 0;
}

extern "C" ZENTAR_EXPORT int dBclose(DBHANDLE h)
{
    ModuleLock lock;
    DbSlot* s = slotOf(h);
    if (!s)
        return fail(390, 1);
    int rc = 0;
    int detail = 0;
    auto note = [&](int d, int code) {
        if (rc == 0) {
            rc = code;
            detail = d;
        }
    };
    if (s->lost)
        note(s->lost, 4);
    {
        // Programs using this library change the end of a file at closing
        // one at a time, so none cuts it between another's header and that
        // one's check of the length (files stay unlocked otherwise).
        const bool writes = s->modified || s->roomTaken || (s->state != Idle && s->inWindow > 0);
        std::optional<FileLock> lock;
        if (writes)
            lock.emplace(s->fd);
        if (s->state != Idle && s->inWindow > 0) {
            int wb = writeBack(s);
            if (wb != 0)
                note(g_errno, 4);
        }
        if (s->modified) {
            if (!zSeek(s->fd, 1)) {
                note(301, 1);
            } else {
                uint8_t head[7];
                zToday(&head[0], &head[1], &head[2]);
                putU32(head + 3, s->count);
                if (!zWrite(s->fd, head, sizeof head))
                    note(302, 4);
            }
        }
        if (writes)
            settleLength(s);
        // Removed while open (or replaced by another file of that name):
        // the records this handle wrote went with it.
        if (writes && zRemoved(s->fd))
            note(304, 4);
    }
    if (close(s->fd) != 0)
        note(303, 1);
    freeSlot(s);
    if (rc != 0)
        g_errno = detail;
    return rc;
}

extern "C" ZENTAR_EXPORT int dBgetr(DBHANDLE h, int32_t n, char* record, char* deleted)
{
    ModuleLock lock;
    return getRecord(h, n, record, deleted, false);
}

namespace zentar::held {

int dbPutr(DBHANDLE h, int32_t n, const char* record)
{
    DbSlot* s = slotOf(h);
    if (!s)
        return fail(390, 1);
    if (!record)
        return fail(391, 1);
    if (n < 1 || n > countedSize(s) + 1)
        return fail(501, 3);
    // One record more would make a file that no handle opens (206).
    if (countedSize(s) >= kMostRecords)
        return fail(502, 3);
    if (!s->buf) {
        if (!allocBuffer(s))
            return 1;
        s->first = uint32_t(n);
        s->inWindow = 0;
    } else if (s->state == Idle) {
        s->first = uint32_t(n);
        s->inWindow = 0;
    } else if (s->state == Append || s->state == Insert) {
        if (int64_t(n) != int64_t(s->first) + s->inWindow) {
            if (writeBack(s) != 0)
                return 4;
            s->first = uint32_t(n);
            s->inWindow = 0;
        }
    } else {
        if (writeBack(s) != 0)
            return 4;
        s->first = uint32_t(n);
        s->inWindow = 0;
    }
    // A record is answered as stored only with its room in the file.
    if (!takeRoom(s, int64_t(s->count) + s->inWindow + 1))
        return fail(1207, 4);
    uint8_t* r = s->buf + size_t(s->inWindow) * s->recLen;
    r[0] = ' ';
    std::memcpy(r + 1, record, s->recLen - 1u);
    s->state = (s->first == s->count + 1) ? Append : Insert;
    ++s->inWindow;
    if (s->inWindow >= s->perBuf && writeBack(s, true) != 0)
        return 4;
    return 0;
}

}  // namespace zentar::held

extern "C" ZENTAR_EXPORT int dBputr(DBHANDLE h, int32_t n, const char* record)
{
    ModuleLock lock;
    return held::dbPutr(h, n, record);
}

extern "C" ZENTAR_EXPORT int dBupdr(DBHANDLE h, int32_t n, const char* record)
{
    ModuleLock lock;
    return held::dbUpdr(h, n, record);
}

extern "C" ZENTAR_EXPORT int dBrmvr(DBHANDLE h, int32_t n)
{
    ModuleLock lock;
    DbSlot* s = slotOf(h);
    if (!s)
        return fail(390, 1);
    if (n < 1 || n > countedSize(s))
        return fail(601, 3);
    if (writeBack(s) != 0)
        return 4;
    if (!allocBuffer(s))
        return 1;
    s->state = Remove;
    s->first = uint32_t(n);
    s->inWindow = 1;
    if (writeBack(s) != 0)
        return 4;
    s->state = Idle;
    return 0;
}

extern "C" ZENTAR_EXPORT int dBsize(DBHANDLE h, int32_t* count)
{
    ModuleLock lock;
    return held::dbSize(h, count);
}

extern "C" ZENTAR_EXPORT int dBgetf(DBHANDLE h, int16_t* dataLength, char* month, char* day,
                                    char* year, char* fieldCount, FieldDesc* fields)
{
    ModuleLock lock;
    DbSlot* s = slotOf(h);
    if (!s)
        return fail(390, 1);
    if (!dataLength || !month || !day || !year || !fieldCount || (!fields && s->fieldCount))
        return fail(391, 1);
    *dataLength = int16_t(s->recLen - 1);
    *month = char(s->month);
    *day = char(s->day);
    *year = char(s->year);
    *fieldCount = char(s->fieldCount);
    if (s->fieldCount)
        std::memcpy(fields, s->fields, sizeof(FieldDesc) * s->fieldCount);
    return 0;
}

extern "C" ZENTAR_EXPORT int dBfldtoa(const char* field, int length, char* text)
{
    if (!field || !text)
        return fail(391, 1);
    if (length <= 0)
        return fail(801, 1);
    while (length > 0 && *field == ' ') {
        ++field;
        --length;
    }
    if (length <= 0)
        return fail(802, 1);
    std::memcpy(text, field, size_t(length));
    text[length] = '\0';
    return 0;
}

extern "C" ZENTAR_EXPORT void dBstrcpy(char* field, char justification, int length, const char* text)
{
    if (!field || length <= 0)
        return;
    std::memset(field, ' ', size_t(length));
    if (!text)
        return;
    size_t tl = std::strlen(text);
    size_t len = size_t(length);
    if (justification == 'r' || justification == 'R') {
        if (tl >= len)
            std::memcpy(field, text + (tl - len), len);
        else
            std::memcpy(field + (len - tl), text, tl);
    } else {
        std::memcpy(field, text, tl < len ? tl : len);
    }
}

extern "C" ZENTAR_EXPORT int dBatofld(const char* text, int width, int decimals, char* field)
{
    if (!text || !field)
        return fail(391, 1);
    if (width <= 0 || decimals < 0 || (decimals > 0 && width < decimals + 2))
        return fail(901, 1);
    constexpr int kLook = 64;
    int i = 0;
    while (i < kLook && text[i] == ' ')
        ++i;
    if (i >= kLook || text[i] == '\0')
        return fail(902, 1);

    bool plus = false, minus = false, point = false, anyDigit = false, nonZero = false;
    char intPart[kLook + 2];
    int intLen = 0;
    char decPart[kLook + 1];
    int decLen = 0;
    for (;; ++i) {
        if (i >= kLook) {
            if (text[i] != '\0')
                return fail(902, 1);
            break;
        }
        const char c = text[i];
        if (c == '\0')
            break;
        if (c == '+') {
            if (plus || minus || anyDigit || point)
                return fail(902, 1);
            plus = true;
        } else if (c == '-') {
            if (minus || anyDigit || point)
                return fail(902, 1);
            minus = true;   // the number's text starts at the sign
            intPart[intLen++] = '-';
        } else if (c == '.') {
            if (point || !anyDigit)
                return fail(902, 1);
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (c != '0')
                nonZero = true;
            if (point) {
                decPart[decLen++] = c;
            } else if (minus || intLen > 0 || c != '0') {
                intPart[intLen++] = c;
            }
        } else {
            return fail(902, 1);   // blanks after the number, tabs and anything else
        }
    }
    if (!nonZero) {
        std::memset(field, ' ', size_t(width));
        if (decimals > 0) {
            char* p = field + width - (decimals + 2);
            p[0] = '0';
            p[1] = '.';
            std::memset(p + 2, '0', size_t(decimals));
        } else {
            field[width - 1] = '0';
        }
        return 0;
    }
    if (intLen == 0)
        intPart[intLen++] = '0';   // only zeros before the point: one is kept
    const int room = width - (decimals > 0 ? decimals + 1 : 0);
    if (intLen > room)
        return fail(903, 1);
    std::memset(field, ' ', size_t(width));
    std::memcpy(field + room - intLen, intPart, size_t(intLen));
    if (decimals > 0) {
        char* p = field + room;
        *p++ = '.';
        for (int d = 0; d < decimals; ++d)
            *p++ = d < decLen ? decPart[d] : '0';
    }
    return 0;
}
