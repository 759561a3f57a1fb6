// Key index files inside the module: what the index sources share. The
// index code is layered as a B-tree over a pager over the file:
//
//   ndx.cpp        the operations (create, open, close, steps, insert,
//                  delete, search, records in key order), the module lock
//   ndxchange.cpp  changing the tree on the path: insert with splits,
//                  delete, the place of a pair among equal keys
//   ndxrun.cpp     runs of equal keys: seeking the place of a pair
//                  without walking the run's leaves
//   ndxpath.cpp    the path of up to 32 levels and the cursor on it:
//                  loading levels, descents, steps, catching up with the
//                  other handles of the file
//   ndxnode.cpp    nodes: reading and writing them through the shared
//                  node cache, reading ahead, room for new blocks
//   ndxlock.cpp    other programs: the lock, the file's status, the mark
//                  of a change under way
//   ndxshared.cpp  the tables: index handles, and what the handles of one
//                  file in this process share (its node cache)
//
// Each layer calls only those below it (the path catches up through the
// table of handles, the close writes through every layer). The layout of
// a node in its block is here, with the names of the detail numbers.
#pragma once

#include "nodecache.h"
#include "zinternal.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace zentar {
namespace keyindex {

constexpr int kBlock = 512;
constexpr int kLevels = 32;
constexpr int kSlots = 10;
constexpr int kMaxExpression = 449;
// A level's flags while its node is changed and not yet handed on.
constexpr uint8_t kChanged = 0x1E;

// Answer codes of the index operations (besides 0).
enum Code : int {
    kFailed = 1,
    kOutOfRange = 3,
    kWriteFailed = 4,
    kUnusable = 5,
    kBadExpression = 6,
    kEmpty = 7,        // an empty index or node, a pair not there
    kGreater = 8,      // not found: the next greater key's record
    kAfterLast = 9,
    kBeyondFile = 10,  // the index names a record beyond the record file
    kBeforeFirst = 11,
    kRebuild = 12,     // the index is to be rebuilt
    kBusy = 13,        // another program changes it, or changed it since
};

// Detail numbers (dBerrno) of the index code.
enum Detail : int {
    kNullArgument = 391,
    kCreateType = 1301,
    kCreateKeyLength = 1302,
    kCreateMemory = 1303,
    kCreateExpression = 1304,
    kCreateFile = 1305,
    kCreateWrite = 1306,
    kOpenNoSlot = 1401,
    kOpenFile = 1402,
    kOpenMemory = 1403,
    kOpenHeader = 1404,
    kOpenKeyType = 1405,
    kOpenHeaderValues = 1406,
    kOpenLeftChanging = 1407,
    kOpenCloseFailed = 1408,
    kOpenBusy = 1409,
    kCloseHeader = 1503,
    kCloseFile = 1504,
    kCloseRemoved = 1505,
    kNotOpen = 1590,
    kInsertRecord = 1601,
    kInsertMemory = 1602,
    kInsertNewNode = 1606,
    kInsertOldNode = 1608,
    kInsertRootMemory = 1609,
    kInsertBusy = 1610,
    kInsertStale = 1611,
    kInsertReadSubtree = 1632,
    kDeleteEmpty = 1701,
    kDeleteAbsent = 1702,
    kDeleteBusy = 1710,
    kDeleteStale = 1711,
    kPreviousBeforeFirst = 1810,
    kPreviousEmpty = 1820,
    kCurrentBeforeFirst = 1901,
    kCurrentAfterLast = 1902,
    kNextAfterLast = 2010,
    kNextEmpty = 2020,
    kPreviousRecordFile = 2101,
    kPreviousRecordIndex = 2102,
    kPreviousRecordBeyond = 2103,
    kReadByKeyFile = 2201,
    kReadByKeyIndex = 2202,
    kReadByKeyBeyond = 2203,
    kNextRecordFile = 2301,
    kNextRecordIndex = 2302,
    kNextRecordBeyond = 2303,
    kPutByKeyFile = 2401,
    kPutByKeyIndex = 2402,
    kPutByKeyBeyond = 2403,
    kPutByKeyBusy = 2404,
    kPutByKeyStale = 2405,
    kKeyInfoMemory = 2502,
    kKeyInfoRead = 2503,
    kKeyInfoExpression = 2504,
    kSearchEmpty = 2601,
    kSearchGreater = 2602,
    kSearchAfterLast = 2603,
    kLoadWrite = 2702,     // handing on the changed node a level held
    kLoadMemory = 2703,
    kLoadRead = 2705,
    kChildNumber = 2706,   // a child number of 0 or past the next free block
    kNodeCount = 2707,     // a count that does not fit the block
    kDamagedTree = 2708,   // a cycle, a path past 32 levels, a leaf at the wrong level
    kWriteChanges = 2802,  // writing the changed nodes (closing, or a change answered before)
};

// Header bytes 8 to 11, zero in every index another program writes and in
// every index this library closed cleanly: a mark written before the first
// node of an open index reaches the file, cleared when it closes cleanly,
// and replaced at a close whose writes failed. An index that holds either
// is refused at opening (12): it is to be rebuilt from its record file.
constexpr int kMarkAt = 8;
constexpr uint32_t kMarkChanging = 0x7E5A0001;
constexpr uint32_t kMarkWriteFailed = 0x7E5A0004;

// Node cache (nodecache.h). Its budget is the module's limit in 512-byte
// nodes, its bookkeeping included; it starts at kCacheFirst nodes and
// doubles as the index grows.
constexpr uint32_t kMinCacheNodes = 4;   // below this there is no cache
constexpr uint32_t kCacheFirst = 64;
constexpr uint32_t kRunBlocks = 64;      // blocks written per call when changes are written
constexpr uint32_t kReadAhead = 8;       // blocks read per miss while the cache has room
constexpr uint32_t kGrowBlocks = 64;     // blocks of zeros the file grows by at a time

// Gap: the pair the cursor stood at was deleted through another handle of
// the index; it stands before the pair that followed it (at its level and
// entry index), which the next step answers.
enum class Cursor { At, Gap, BeforeFirst, AfterLast };

struct Level {
    uint32_t block = 0;   // 0: nothing loaded
    int idx = 0;          // 1-based entry index
    uint8_t flags = 0;
    uint8_t* node = nullptr;
    // Whether the buffer is node `b`'s. A buffer kept with block 0 holds
    // nothing, and 0 is never a node (a damaged child number may say 0).
    bool holds(uint32_t b) const { return node && b != 0 && block == b; }
};

// What the handles of one index file in this process share.
struct SharedFile {
    FileId file;
    int users = 0;
    NodeCache cache;
};

struct NdxSlot {
    int fd = -1;
    uint8_t inUse = 0;
    uint32_t root0 = 0, next0 = 0;
    uint32_t root = 0, next = 0;
    int keyLen = 0, entrySize = 0, maxEntries = 0;
    bool numeric = false;
    Level path[kLevels];
    int cursorLevel = 0;
    Cursor cursor = Cursor::BeforeFirst;
    FileId file;
    NodeShape shape;   // for the cache
    SharedFile* shared = nullptr;
    // Bytes the file holds (zeros past the last block in use included), and
    // its length without those zeros: the length at opening, or past the
    // last block in use when that is further. Closing cuts it back.
    int64_t reserved = 0;
    int64_t length = 0;
    // A change answered as made that could not be written and is gone:
    // closing reports it.
    bool lost = false;
    // This handle wrote the changing mark into the header, over `unmarked`
    // (what those bytes held before; a clean close puts it back).
    bool marked = false;
    uint32_t unmarked = 0;
    // A call met a damaged tree: nothing more is written into the file,
    // and changes are refused.
    bool damaged = false;
    // The level of the leaves, the length of the leftmost path from the
    // root (-1 until a descent needs it).
    int leafLevel = -1;
    // This handle may change the index: it holds the file's lock among
    // programs (`locked`) or another handle of this process does. Taken
    // before the first change, kept until closing.
    bool changing = false;
    bool locked = false;
    // The file's modification time and size as this handle last knew it
    // whole: at opening, or after a handle of this process changed it. Any
    // other value before the first change means another program changed
    // the index meanwhile, and the nodes this handle holds may be stale.
    struct timespec stampTime = {};
    int64_t stampSize = -1;
    // Another handle of this process changed the index since this one last
    // read it: the nodes of its path may be old (root, next free block,
    // leaf level and length are handed over as they change).
    bool othersChanged = false;
    // Blocks read from the file by the last miss, until the cache keeps
    // them.
    uint8_t group[kReadAhead * kBlock];

    NodeCache* cache() const { return &shared->cache; }
};

// Node layout: bytes 0-3 the count, then entries of key length + 8 bytes:
// child block, record number, key. The in-memory count of an interior
// node includes its last, keyless child.
inline uint32_t count(const uint8_t* node) { return getU32(node); }
inline void setCount(uint8_t* node, uint32_t n) { putU32(node, n); }
inline uint8_t* entry(const NdxSlot* s, uint8_t* node, uint32_t i)
{
    return node + 4 + size_t(i) * size_t(s->entrySize);
}
inline const uint8_t* entry(const NdxSlot* s, const uint8_t* node, uint32_t i)
{
    return node + 4 + size_t(i) * size_t(s->entrySize);
}
inline uint32_t childOf(const uint8_t* e) { return getU32(e); }
inline uint32_t recordOf(const uint8_t* e) { return getU32(e + 4); }
inline const uint8_t* keyOf(const uint8_t* e) { return e + 8; }
inline bool isLeaf(const NdxSlot* s, const uint8_t* node)
{
    return count(node) == 0 || childOf(entry(s, node, 0)) == 0;
}
inline uint32_t capacity(const NdxSlot* s) { return uint32_t((kBlock - 4) / s->entrySize); }

// Numeric keys in one total order: numbers by value (-0 and +0 are one
// key), then every NaN, whatever its sign and payload, as one key above
// +infinity. A NaN compared as doubles would be equal to every key, and
// the pairs inserted beside one would fall out of order.
inline int compareNumbers(double x, double y)
{
    const bool xNaN = x != x, yNaN = y != y;
    if (xNaN || yNaN)
        return int(xNaN) - int(yNaN);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Keys compare byte by byte, or as numbers in a numeric index.
inline int compare(const NdxSlot* s, const uint8_t* a, const uint8_t* b)
{
    if (s->numeric) {
        double x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return compareNumbers(x, y);
    }
    return std::memcmp(a, b, size_t(s->keyLen));
}

// --- ndxshared.cpp: the tables --------------------------------------------

extern NdxSlot g_ndx[kSlots];
extern uint32_t g_cacheLimit;

NdxSlot* slotOf(DBHANDLE h);
NdxSlot* freeSlot();
// Another open handle of `file` than `self`.
bool otherHandle(const NdxSlot& other, const NdxSlot* self, const FileId& file);
// Whether another handle of the file is open in this process.
bool othersOpen(const NdxSlot* s);
// The shared state of `file`, taken by one more handle; the last handle
// of the file to let it go frees its cache.
SharedFile* takeShared(const FileId& file);
void releaseShared(SharedFile* shared);
// After a change through `s`: the other handles of the file take its
// root, next free block, leaf level and length, and read their paths anew
// before their next call.
void handOver(NdxSlot* s);
struct HandOver {
    NdxSlot* s;
    ~HandOver() { handOver(s); }
};

// --- ndxlock.cpp: other programs, and the mark ------------------------------

// Before the first write into the file's nodes or header after opening:
// from now until a clean close the file says it is being changed. A
// damaged index gets nothing written.
bool mayWrite(NdxSlot* s);
void takeStamp(NdxSlot* s);
// Before the first change through a handle: 0, or the change is refused
// with `busyDetail` or `staleDetail` (code 13).
int mayChange(NdxSlot* s, int busyDetail, int staleDetail);
// The header's mark read at opening (`header`, read from `fd`): 0 when the
// index opens, with `*unmarked` what those bytes hold when no change is
// under way; else the refusal's code (the detail set). May read the header
// again, under the lock, and take `stamp` anew.
int markAtOpening(int fd, uint8_t* header, const FileId& file, struct stat* stamp, bool* stamped,
                  uint32_t* unmarked);
// The mark at closing, after the writes (`clean`: they all succeeded):
// 0, or 4 with 1503 when it could not be cleared.
int markAtClosing(NdxSlot* s, bool clean);
// The lock went with a closed handle of `file`: another handle of this
// process still changing the index takes it on.
void passLock(const FileId& file);

// --- ndxnode.cpp: nodes through the cache ------------------------------------

// The tree is damaged: the call fails, and nothing more is written.
int damaged(NdxSlot* s, int detail);
// A node read from the file (disk form, at its place in `group` of the
// slot, with the neighbours read along with it) that the cache is to keep.
struct Fetched {
    uint32_t block = 0;            // 0: nothing to keep
    uint32_t first = 0, end = 0;   // the blocks in `group`
    int64_t got = 0;               // bytes read
    uint64_t writes = 0;           // the module's write calls when they were read
};
void keepFetched(NdxSlot* s, const Fetched& f);
// Reads and checks node `block` (its count becomes the in-memory count).
int readNode(NdxSlot* s, uint32_t block, uint8_t* node, int readErr, Fetched* later = nullptr);
// Hands a changed node (in-memory count) to the cache, or writes it to the
// file when the cache cannot keep it: 0 or 4 with `writeErr`.
int writeBlock(NdxSlot* s, uint32_t block, uint8_t* node, int writeErr);
// Writes every changed node of the cache, in block order; they stay cached.
bool writeChanges(NdxSlot* s);
// Makes the file hold blocks below `blocks` before any node names them.
bool reserveBlocks(NdxSlot* s, uint64_t blocks);
// At closing: cuts off the zeros past the last block in use.
void cutRoom(NdxSlot* s);
// The next free block, for a new node (reserveBlocks made room for it).
uint32_t takeBlock(NdxSlot* s);

// --- ndxpath.cpp: the path and the cursor ------------------------------------

// Hands on the changed node of every level, deepest first (false when
// one could not be).
bool flushPath(NdxSlot* s, int writeErr);
// Whether a level holds a changed node not yet handed on.
bool pathChanged(const NdxSlot* s);
// After a failure: changed nodes are written if they can be, buffers go,
// the cursor is before the first key; the failure is answered.
int failPath(NdxSlot* s, int detail, int code);
// Loads node `block` into level L, handing on the changed node it held.
int loadNode(NdxSlot* s, int L, uint32_t block);
// Levels below L hold nothing of the current tree any more.
void forgetBelow(NdxSlot* s, int L);
// The deepest level above L whose node has an entry after (`forward`) or
// before its current one; -1 when there is none.
int turningLevel(const NdxSlot* s, int L, bool forward);
// Moves the path from the leaf at level L to the next leaf at the same
// level: 0, 9 when there is none, or a failure.
int moveToNextLeaf(NdxSlot* s, int L);
// Descends from the root: in each interior node the first entry whose key
// is not below `key` (with `past`, the first whose key is above it), down
// to a leaf.
int descendFor(NdxSlot* s, const uint8_t* key, int* leafLevel, bool past = false);
// At the start of a call, when another handle of this process changed the
// index: this handle's path is read anew; with `keepCursor` the cursor
// stands at its pair again, or before the pair that follows it.
int catchUp(NdxSlot* s, bool keepCursor);
// One step of the cursor forward or back: the pair it comes to.
int stepKey(NdxSlot* s, bool forward, char* key, int32_t* record);
// The search of dBtkey.
int searchKey(NdxSlot* s, const uint8_t* key, int32_t* record);

// --- ndxrun.cpp: runs of equal keys --------------------------------------------

// Places the path at the leaf of the run of `key` from which the pair is
// to be looked for.
int seekInRun(NdxSlot* s, const uint8_t* key, uint32_t record, int* leafLevel);

// --- ndxchange.cpp: changing the tree -------------------------------------------

int insertPair(NdxSlot* s, const uint8_t* key, int32_t record);
int deletePair(NdxSlot* s, const uint8_t* key, int32_t record);

}  // namespace keyindex
}  // namespace zentar
