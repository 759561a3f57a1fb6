// Module-internal declarations of Zentar32: the error number, the block
// allocator, file helpers, and the index and memo operations that have no
// exported entry.
#pragma once

#include "zentar32.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zentar {

// The module-wide detail number; every failure sets it, success leaves it.
// One for every thread: what a thread reads is the last failure of any.
extern std::atomic<int> g_errno;
inline int fail(int detail, int code)
{
    g_errno = detail;
    return code;
}

// The module lock. Every exported function and module function that
// reaches the module's tables (the open-file, index and memo slots, the
// allocator's block table, the test hooks) takes it once, at entry; the
// functions they call run with it held and take it no more. Calls of
// several threads so run one at a time.
extern std::mutex g_module;
class ModuleLock {
public:
    ModuleLock() { g_module.lock(); }
    ~ModuleLock() { g_module.unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

// Block allocator: zero-filled blocks, tracked in a table of live blocks
// (the module lock held).
void* zAlloc(size_t n);
void* zAllocArray(size_t n, size_t m);
// A block of 2 MiB or more on pages of its own, aligned to 2 MiB and in
// huge pages where the system grants them (a smaller one as zAlloc).
void* zAllocPages(size_t n);
void zFree(void* p);
size_t zLiveBlocks();
// Frees one zAlloc block when it goes out of scope.
struct ZBlockRelease {
    uint8_t* p;
    ~ZBlockRelease() { zFree(p); }
};
// Test hook: after `okCount` further successful allocations every
// allocation fails; a negative count switches the hook off.
void zFailAllocAfter(int okCount);

// Descriptor helpers: whole reads and writes, retrying short transfers.
bool zSeek(int fd, int64_t offset);
int64_t zRead(int fd, void* buf, size_t n);   // bytes read (short at EOF), -1 on error
bool zWrite(int fd, const void* buf, size_t n);
// Positioned forms for the record window (one call instead of seek + I/O).
int64_t zPread(int fd, void* buf, size_t n, int64_t offset);
bool zPwrite(int fd, const void* buf, size_t n, int64_t offset);
int64_t zFileSize(int fd);
// Makes a file of `from` bytes `to` bytes long by writing zeros, so that
// later writes below `to` replace bytes it holds and need no room: on a
// full disk or at the file-size limit it is this call that fails. A
// failure cuts the file back to `from` (false: the file as it was).
bool zGrow(int fd, int64_t from, int64_t to);
// Writes zeros over [from, to); false when a write failed.
bool zZeros(int fd, int64_t from, int64_t to);
// Cuts a file that has grown past `size` back to it (after a write that
// failed part of the way); a file not longer stays as it is.
void zCutBack(int fd, int64_t size);
// Where the bytes of [from, to) that are not zero end: just past the last
// of them, `from` when all are zero, -1 when they cannot be read.
int64_t zDataEnd(int fd, int64_t from, int64_t to);
// An exclusive advisory lock on a file while it lives (flock), between
// programs using this library; where the file system has none, nothing.
class FileLock {
public:
    explicit FileLock(int fd);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};
// Which file a descriptor reaches: handles of one file share nothing else,
// so a write through one tells the others by this identity.
struct FileId {
    uint64_t device = 0, inode = 0;
    bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};
bool zFileId(int fd, FileId* id);
// The file has no name left in any folder (removed while open): what is
// written to it reaches no one once it is closed.
bool zRemoved(int fd);
// Read system calls made so far (read and pread, retries included).
uint64_t zReadCalls();
// Write system calls made so far (write and pwrite, retries included).
uint64_t zWriteCalls();
// Test hook: a write that would take a file past `bytes` writes up to
// there and fails, as a full disk or the file-size limit makes it fail;
// a negative limit switches the hook off. For fuzz targets, where the
// process's own limit would meet the fuzzer's files too.
void zLimitFileSize(int64_t bytes);
void zToday(uint8_t* yearsSince1900, uint8_t* month, uint8_t* day);

inline uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t getU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void putU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Record files: reads for the index walk and the flag-byte operations.
int dbGetrEnding(DBHANDLE handle, int32_t recno, char* record, char* deleted);
int dbRecall(DBHANDLE handle, int32_t recno);
int dbDelete(DBHANDLE handle, int32_t recno);
// Size of the record buffer and the records it holds (for tests).
bool dbWindowInfo(DBHANDLE handle, uint16_t* bufferSize, uint16_t* recordsPerBuffer);
// The record operations of the index code, the module lock held: as the
// exported ones (`ending`: the window ends at the record).
namespace held {
bool dbIsOpen(DBHANDLE handle);
int dbGetr(DBHANDLE handle, int32_t recno, char* record, char* deleted, bool ending);
int dbPutr(DBHANDLE handle, int32_t recno, const char* record);
int dbUpdr(DBHANDLE handle, int32_t recno, const char* record);
int dbSize(DBHANDLE handle, int32_t* count);
}  // namespace held

// Key text <-> 8-byte key value (type letter C, N or D).
int keyTextToValue(const char* text, char type, unsigned char value[8]);
int keyValueToText(const unsigned char value[8], int decimals, char type, char* text);
// Julian day number to "19yymmdd"; 1 when outside 1900-1999.
int julianToDateText(int32_t julian, char* text);

// Key index files.
int ndxCreate(const char* path, const char* expression, int keyLength, char type);
int ndxOpen(const char* path, DBHANDLE* out);
int ndxClose(DBHANDLE index);
int ndxFirst(DBHANDLE index);
int ndxLast(DBHANDLE index);
int ndxNext(DBHANDLE index, char* key, int32_t* record);
int ndxPrevious(DBHANDLE index, char* key, int32_t* record);
int ndxCurrent(DBHANDLE index, char* key, int32_t* record);
int ndxInsert(DBHANDLE index, const char* key, int32_t record);
int ndxDelete(DBHANDLE index, const char* key, int32_t record);
int ndxKeyInfo(DBHANDLE index, char* type, char* expression, int32_t* expressionLength,
               char* keyLength);
// Node cache of each open index: the memory of at most this many 512-byte
// nodes, its bookkeeping included (a power of two; below 4 there is none).
// Nodes are kept compact, so more of them fit. The limit applies to
// indexes opened from then on; it returns the previous one.
constexpr uint32_t kNodeCacheDefault = 32768;   // 16 MiB
uint32_t ndxSetCacheLimit(uint32_t nodes);
struct NdxCacheStats {
    uint64_t hits = 0, misses = 0, evictions = 0;
    uint64_t moved = 0;     // nodes moved within the cache to make room
    uint64_t written = 0;   // changed nodes written to make room (with their neighbours)
    uint64_t runs = 0;      // write calls of those
    uint64_t refused = 0;   // nodes read from the file and not kept (a full cache)
};
// Budget in nodes and counts of an open index's cache.
bool ndxCacheInfo(DBHANDLE index, uint32_t* nodes, NdxCacheStats* stats);
// Depth of the tree (levels from root to leaf); 0 when it cannot be read.
int ndxDepth(DBHANDLE index);
int ndxNextRecord(DBHANDLE file, DBHANDLE index, char* record, char* deleted, int32_t* recno);
int ndxPreviousRecord(DBHANDLE file, DBHANDLE index, char* record, char* deleted, int32_t* recno);
int ndxReadByKey(DBHANDLE file, DBHANDLE index, const char* key, char* record, char* deleted);
int ndxPutByKey(DBHANDLE file, DBHANDLE index, const char* key, const char* record);

// Memo files.
int memoCreate(const char* path);
int memoOpen(const char* path, DBHANDLE* out);
int memoClose(DBHANDLE memo);
int memoWrite(DBHANDLE memo, const char* text, char* field);
int memoRead(DBHANDLE memo, const char* field, char* text);

// Longest memo text the reader returns; the writer stores no more.
constexpr int kMemoMaxText = 4999;

}  // namespace zentar
