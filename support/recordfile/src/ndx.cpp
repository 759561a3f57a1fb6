// Key index files: a B-tree of 512-byte blocks mapping keys to record
// numbers, walked through a path of up to 32 levels whose changed nodes
// are handed on ("written") when a level moves to another node or at
// closing. An open index keeps nodes as the file is to hold them in a
// bounded cache (nodecache.h): a descent reads the file only for nodes it
// has not met, and changed nodes reach the file when they (or changed
// nodes of neighbouring blocks) leave the cache, or in block order when
// the index closes.
#include "ksfiles.h"
#include "nodecache.h"
#include "zinternal.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentar {
namespace {

constexpr int kBlock = 512;
constexpr int kLevels = 32;
constexpr int kSlots = 10;
constexpr uint8_t kChanged = 0x1E;
constexpr int kMaxExpression = 449;

// Gap: the pair the cursor stood at was deleted through another handle of
// the index; it stands before the pair that followed it (at its level and
// entry index), which the next step answers.
enum class Cursor { At, Gap, BeforeFirst, AfterLast };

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
constexpr uint32_t kMinCacheNodes = 4;    // below this there is no cache
constexpr uint32_t kCacheFirst = 64;
constexpr uint32_t kRunBlocks = 64;        // blocks written per call when changes are written
constexpr uint32_t kReadAhead = 8;         // blocks read per miss while the cache has room
constexpr uint32_t kGrowBlocks = 64;       // blocks of zeros the file grows by at a time
uint32_t g_cacheLimit = kNodeCacheDefault;

struct Level {
    uint32_t block = 0;   // 0: nothing loaded
    int idx = 0;          // 1-based entry index
    uint8_t flags = 0;
    uint8_t* node = nullptr;
    // Whether the buffer is node `b`'s. A buffer kept with block 0 holds
    // nothing, and 0 is never a node (a damaged child number may say 0).
    bool holds(uint32_t b) const { return node && b != 0 && block == b; }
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
    // The node cache of the file, shared by every handle of it in this
    // process (g_caches).
    NodeCache* cache = nullptr;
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
    // A numeric index may hold NaN keys, which compare equal to every key:
    // -1 not known yet, 0 none, 1 some (ordered()).
    int nanKeys = -1;
    // Blocks read from the file by the last miss, until the cache keeps
    // them.
    uint8_t group[kReadAhead * kBlock];
};

NdxSlot g_ndx[kSlots];

// One node cache per index file open in this process: its handles find
// there what any of them read or handed on, so a change through one costs
// the others nothing but reading their paths anew.
struct SharedCache {
    FileId file;
    int users = 0;
    NodeCache cache;
};
SharedCache g_caches[kSlots];

NodeCache* takeCache(const FileId& file)
{
    for (auto& c : g_caches)
        if (c.users > 0 && c.file == file) {
            ++c.users;
            return &c.cache;
        }
    for (auto& c : g_caches)
        if (c.users == 0) {
            c = SharedCache();
            c.file = file;
            c.users = 1;
            c.cache.limit = g_cacheLimit;
            return &c.cache;
        }
    return nullptr;   // not reached: there are as many caches as handles
}

// Lets a handle's cache go; the last handle of the file frees it.
void releaseCache(NodeCache* cache)
{
    for (auto& c : g_caches)
        if (&c.cache == cache && c.users > 0 && --c.users == 0) {
            cacheDrop(&c.cache);
            c = SharedCache();
        }
}

NdxSlot* slotOf(DBHANDLE h)
{
    for (auto& s : g_ndx)
        if (h == &s && s.inUse)
            return &s;
    return nullptr;
}

// Another open handle of `file` than `self`.
bool otherHandle(const NdxSlot& other, const NdxSlot* self, const FileId& file)
{
    return other.inUse && &other != self && other.file == file;
}

bool sharedCache(const NdxSlot* s)
{
    for (const auto& other : g_ndx)
        if (otherHandle(other, s, s->file))
            return true;
    return false;
}

// Node access; the in-memory count of an interior node includes its last,
// keyless child.
uint32_t count(const uint8_t* node) { return getU32(node); }
void setCount(uint8_t* node, uint32_t n) { putU32(node, n); }
uint8_t* entry(const NdxSlot* s, uint8_t* node, uint32_t i) { return node + 4 + size_t(i) * size_t(s->entrySize); }
uint32_t childOf(const uint8_t* e) { return getU32(e); }
uint32_t recordOf(const uint8_t* e) { return getU32(e + 4); }
const uint8_t* keyOf(const uint8_t* e) { return e + 8; }
bool isLeaf(const NdxSlot* s, uint8_t* node) { return count(node) == 0 || childOf(entry(s, node, 0)) == 0; }
uint32_t capacity(const NdxSlot* s) { return uint32_t((kBlock - 4) / s->entrySize); }

int compare(const NdxSlot* s, const uint8_t* a, const uint8_t* b)
{
    if (s->numeric) {
        double x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return std::memcmp(a, b, size_t(s->keyLen));
}

bool writeMark(NdxSlot* s, uint32_t mark)
{
    uint8_t b[4];
    putU32(b, mark);
    return zPwrite(s->fd, b, sizeof b, kMarkAt);
}

// Before the first write into the file's nodes or header after opening:
// from now until a clean close the file says it is being changed. A
// damaged index gets nothing written.
bool mayWrite(NdxSlot* s)
{
    if (s->damaged)
        return false;
    if (!s->marked)
        s->marked = writeMark(s, kMarkChanging);
    return s->marked;
}

bool writeNodeAt(NdxSlot* s, uint32_t block, const uint8_t* disk)
{
    return mayWrite(s) && zPwrite(s->fd, disk, kBlock, int64_t(block) * kBlock);
}

bool writeRun(void* context, uint32_t firstBlock, const uint8_t* blocks, uint32_t count)
{
    auto* s = static_cast<NdxSlot*>(context);
    return mayWrite(s) && zPwrite(s->fd, blocks, size_t(count) * kBlock, int64_t(firstBlock) * kBlock);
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

void takeStamp(NdxSlot* s)
{
    struct stat st;
    if (fstat(s->fd, &st) == 0) {
        s->stampTime = st.st_mtim;
        s->stampSize = int64_t(st.st_size);
    }
}

bool stampHolds(const NdxSlot* s)
{
    struct stat st;
    return fstat(s->fd, &st) == 0 && st.st_mtim.tv_sec == s->stampTime.tv_sec &&
           st.st_mtim.tv_nsec == s->stampTime.tv_nsec && int64_t(st.st_size) == s->stampSize;
}

// Before the first change through a handle: one program at a time changes
// an index, and only from the nodes the file holds now. While another
// program is changing it (it holds the lock) the change is refused with
// `busyDetail`; when another program changed it since this handle opened
// it, with `staleDetail` (the nodes held here may be old: open it again).
// Handles of one process share what they write, and the lock.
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
        return fail(busyDetail, 13);
    if (!stampHolds(s)) {
        flock(s->fd, LOCK_UN);
        return fail(staleDetail, 13);
    }
    s->changing = s->locked = true;
    return 0;
}

// The tree is damaged: the call fails, and nothing more is written.
int damaged(NdxSlot* s, int detail)
{
    s->damaged = true;
    return fail(detail, 1);
}

NodeWriter writerOf(NdxSlot* s) { return NodeWriter{writeRun, s}; }

// Sizes the cache for the index's blocks: it doubles up to the limit,
// keeping what it holds. Without memory it stays as it is.
void sizeCache(NdxSlot* s)
{
    NodeCache* c = s->cache;
    uint32_t want = c->nodes ? c->nodes : kCacheFirst;
    while (want < s->next && want < c->limit)
        want *= 2;
    while (want > c->limit)
        want /= 2;
    if (want < kMinCacheNodes || (c->mem && want <= c->nodes))
        return;
    cacheResize(c, s->shape, want, writerOf(s));
}

// Makes the file hold blocks below `blocks` before any node refers to
// them: a full disk, or the file-size limit, then fails the operation that
// needs them before it changes a node, and nodes written later replace
// bytes the file holds, which needs no room. The file grows by a run of
// blocks of zeros at a time where there is room for them, else by what is
// needed; closing cuts off what no block uses.
bool reserveBlocks(NdxSlot* s, uint64_t blocks)
{
    const int64_t want = int64_t(blocks) * kBlock;
    if (want <= s->reserved)
        return true;
    const int64_t size = zFileSize(s->fd);
    if (size < 0)
        return false;
    s->reserved = std::max(s->reserved, size);
    if (want <= s->reserved)
        return true;
    const int64_t run = int64_t(kGrowBlocks) * kBlock;
    for (int64_t end : {(want + run - 1) / run * run, want}) {
        if (zGrow(s->fd, size, end)) {
            s->reserved = end;
            return true;
        }
    }
    return false;
}

// The next free block, for a new node (reserveBlocks made room for it).
uint32_t takeBlock(NdxSlot* s)
{
    const uint32_t block = s->next++;
    s->length = std::max(s->length, int64_t(s->next) * kBlock);
    return block;
}

// Keeps a copy of `block` as the file is to hold it (disk form), changed
// when the file does not hold it yet. False when it could not be kept.
bool cacheNode(NdxSlot* s, uint32_t block, const uint8_t* disk, bool changed, bool used = true)
{
    NodeCache* c = s->cache;
    if (block == 0 || c->limit < kMinCacheNodes)
        return false;
    if (!c->mem || (c->nodes < s->next && c->nodes < c->limit))
        sizeCache(s);
    return cacheKeep(c, s->shape, block, disk, changed, used, writerOf(s));
}


// Writes every changed node of the cache to the file, in block order and
// runs of neighbouring blocks per call; they stay cached.
bool writeChanges(NdxSlot* s) { return cacheWriteChanges(s->cache, s->shape, kRunBlocks, writerOf(s)); }

// A node read from the file (disk form, at its place in `group` of the
// slot, with the neighbours read along with it) that the cache is to keep.
struct Fetched {
    uint32_t block = 0;         // 0: nothing to keep
    uint32_t first = 0, end = 0;   // the blocks in `group`
    int64_t got = 0;            // bytes read
    uint64_t writes = 0;        // the module's write calls when they were read
};

// Keeps what readBlock read from the file: the node, and its neighbours
// when they were read too. Neighbours the cache holds by now stay as held,
// and none is kept when anything was written since the read (their bytes
// may be old).
void keepFetched(NdxSlot* s, const Fetched& f)
{
    if (f.block == 0)
        return;
    NodeCache* c = s->cache;
    uint8_t* node = s->group + size_t(f.block - f.first) * kBlock;
    // Interior nodes are few and on every descent: they are always kept. A
    // cache that is to grow takes anything.
    const bool grows = c->nodes < s->next && c->nodes < c->limit;
    if (isLeaf(s, node) && !grows && !cacheTakes(c, f.block))
        return;
    cacheNode(s, f.block, node, false);
    if (zWriteCalls() != f.writes)
        return;
    for (uint32_t b = f.first; b < f.end && int64_t(b - f.first + 1) * kBlock <= f.got; ++b) {
        if (b == f.block || cacheHolds(c, b))
            continue;
        if (!cacheNode(s, b, s->group + size_t(b - f.first) * kBlock, false, false))
            break;
    }
}

// Reads block `block` as the file is to hold it, from the cache when it is
// there. What it reads from the file goes to keepFetched at once, or,
// given `later`, when the caller passes it on: loading a node hands
// on the node it replaces in between, so that the cache takes them in the
// order of their changes (a changed leaf just read grows in place at the
// head of the ring instead of taking a new piece).
bool readBlock(NdxSlot* s, uint32_t block, uint8_t* node, Fetched* later = nullptr)
{
    NodeCache* c = s->cache;
    if (cacheRead(c, s->shape, block, node))
        return true;
    Fetched f;
    f.block = block;
    if (!cacheHasRoom(c, kReadAhead)) {
        f.first = block;
        f.end = block + 1;
        f.got = zPread(s->fd, s->group, kBlock, int64_t(block) * kBlock);
        if (f.got != kBlock)
            return false;
    } else {
        // While the cache has room (as it fills), a miss reads the aligned
        // group of blocks around the node (4 KiB) and keeps its neighbours
        // too, as not yet used. Once full, it reads its node alone, so
        // reading ahead never pushes a node out.
        f.first = std::max<uint32_t>(1, block & ~(kReadAhead - 1));
        f.end = std::min<uint32_t>((block | (kReadAhead - 1)) + 1, s->next);
        f.got = zPread(s->fd, s->group, size_t(f.end - f.first) * kBlock, int64_t(f.first) * kBlock);
        if (f.got < int64_t(block - f.first + 1) * kBlock)
            return false;
    }
    std::memcpy(node, s->group + size_t(block - f.first) * kBlock, kBlock);
    f.writes = zWriteCalls();
    if (later)
        *later = f;
    else
        keepFetched(s, f);
    return true;
}

// Hands a changed node (in-memory count) to the cache, or writes it to the
// file when the cache cannot keep it.
int writeBlock(NdxSlot* s, uint32_t block, uint8_t* node, int seekErr, int writeErr)
{
    if (block == 0)
        return damaged(s, 2706);   // the header's block is never a node's
    const bool interior = !isLeaf(s, node);
    const uint32_t n = count(node);
    if (interior)
        setCount(node, n - 1);   // the last child is not counted on disk
    bool ok = cacheNode(s, block, node, true);
    if (!ok) {
        cacheForget(s->cache, block);
        ok = writeNodeAt(s, block, node);
    }
    if (interior)
        setCount(node, n);
    (void)seekErr;
    return ok ? 0 : fail(writeErr, 4);
}

int flushLevel(NdxSlot* s, int L, int seekErr, int writeErr)
{
    Level& lv = s->path[L];
    if (!lv.node || lv.block == 0 || !(lv.flags & kChanged))
        return 0;
    int rc = writeBlock(s, lv.block, lv.node, seekErr, writeErr);
    if (rc == 0)
        lv.flags &= uint8_t(~kChanged);
    return rc;
}

// Hands on every changed node of the path, deepest first. False when one
// could not be.
bool flushPath(NdxSlot* s, int seekErr, int writeErr)
{
    bool ok = true;
    for (int L = kLevels - 1; L >= 0; --L)
        if (flushLevel(s, L, seekErr, writeErr) != 0)
            ok = false;
    return ok;
}

// After a failure: changed nodes are written if they can be, buffers go,
// the cursor is before the first key. A change that cannot be written is
// gone; closing reports it.
void emptyPath(NdxSlot* s)
{
    if (!flushPath(s, 0, 0))
        s->lost = true;
    for (auto& lv : s->path) {
        zFree(lv.node);
        lv = Level();
    }
    s->cursor = Cursor::BeforeFirst;
}

int failPath(NdxSlot* s, int detail, int code)
{
    int saved = detail;
    emptyPath(s);
    g_errno = saved;
    return code;
}

// Reads block `block` into a 512-byte buffer and checks that it is a node
// that fits its block. The count becomes the in-memory count.
int readNode(NdxSlot* s, uint32_t block, uint8_t* node, int seekErr, int readErr, Fetched* later = nullptr)
{
    if (block == 0 || block >= s->next)
        return damaged(s, 2706);
    (void)seekErr;
    if (!readBlock(s, block, node, later))
        return fail(readErr, 1);
    uint32_t n = count(node);
    if (n > capacity(s))
        return damaged(s, 2707);
    // An interior node may hold only its last child: count 0 on disk.
    if (childOf(entry(s, node, 0)) != 0) {
        if (n + 1 > capacity(s))
            return damaged(s, 2707);
        setCount(node, n + 1);
    }
    return 0;
}

// The level of the leaves: the length of the leftmost path from the root,
// read once (from the nodes as the file is to hold them) and kept along
// with the root's splits and hand-overs. 0, or a failure.
int findLeafLevel(NdxSlot* s)
{
    if (s->leafLevel >= 0)
        return 0;
    uint8_t node[kBlock];
    uint32_t seen[kLevels];
    uint32_t block = s->root;
    for (int L = 0; L < kLevels; ++L) {
        for (int up = 0; up < L; ++up)
            if (seen[up] == block)
                return damaged(s, 2708);
        seen[L] = block;
        const Level& lv = s->path[L];
        if (lv.holds(block))
            std::memcpy(node, lv.node, kBlock);
        else if (int rc = readNode(s, block, node, 2704, 2705))
            return rc;
        if (isLeaf(s, node)) {
            s->leafLevel = L;
            return 0;
        }
        block = childOf(entry(s, node, 0));
    }
    return damaged(s, 2708);
}

// Loads node `block` into level L (writing the changed node it held). A
// block already on the path above it, a leaf above or below the level of
// the leaves, or an interior node at that level is a damaged tree.
int loadNode(NdxSlot* s, int L, uint32_t block)
{
    if (L >= kLevels)
        return damaged(s, 2708);
    for (int up = 0; up < L; ++up)
        if (s->path[up].block == block)
            return damaged(s, 2708);
    if (int rc = findLeafLevel(s))
        return rc;
    Level& lv = s->path[L];
    if (lv.holds(block)) {
        lv.idx = 1;
        return 0;
    }
    // The node is read and checked before the one it replaces is handed
    // on: meeting damage writes nothing. A node the file holds already is
    // read over in place (there is nothing to hand on); a changed one
    // stays until its successor passed the checks. The cache keeps a node
    // read from the file after that hand-over, in the order of changes.
    const bool handOn = lv.node && lv.block != 0 && (lv.flags & kChanged);
    uint8_t fresh[kBlock];
    uint8_t* into = lv.node && !handOn ? lv.node : fresh;
    if (into == lv.node)
        lv.block = 0;
    Fetched fetched;
    int rc = readNode(s, block, into, 2704, 2705, &fetched);
    if (rc == 0 && isLeaf(s, into) != (L == s->leafLevel))
        rc = damaged(s, 2708);
    if (rc == 0 && handOn)
        rc = flushLevel(s, L, 2701, 2702);
    if (rc != 0)
        return rc;
    keepFetched(s, fetched);
    if (!lv.node) {
        lv.node = static_cast<uint8_t*>(zAlloc(kBlock));
        if (!lv.node)
            return fail(2703, 1);
    }
    if (into == fresh)
        std::memcpy(lv.node, fresh, kBlock);
    lv.block = block;
    lv.idx = 1;
    lv.flags &= uint8_t(~kChanged);
    return 0;
}

// Levels below L hold nothing of the current tree any more.
void forgetBelow(NdxSlot* s, int L)
{
    for (int k = L + 1; k < kLevels; ++k) {
        zFree(s->path[k].node);
        s->path[k] = Level();
    }
}

void returnEntry(NdxSlot* s, uint8_t* e, char* key, int32_t* record)
{
    if (key)
        std::memcpy(key, keyOf(e), size_t(s->keyLen));
    if (record)
        *record = int32_t(recordOf(e));
}

// Descends from level L (node already loaded) always into the first (or
// last) child, down to a leaf. Returns the leaf level or -1.
int descendEdge(NdxSlot* s, int L, bool last, int emptyErr, int emptyCode, int* rc)
{
    for (;;) {
        Level& lv = s->path[L];
        uint32_t n = count(lv.node);
        if (n == 0) {
            *rc = fail(emptyErr, emptyCode);
            return -1;
        }
        lv.idx = last ? int(n) : 1;
        if (isLeaf(s, lv.node))
            return L;
        uint32_t child = childOf(entry(s, lv.node, uint32_t(lv.idx - 1)));
        if ((*rc = loadNode(s, L + 1, child)) != 0)
            return -1;
        ++L;
    }
}

// Moves the path from the leaf at level L to the next leaf at the same
// level. 0, 9 when there is none, or a failure.
int moveToNextLeaf(NdxSlot* s, int L)
{
    int U = L - 1;
    while (U >= 0 && s->path[U].idx >= int(count(s->path[U].node)))
        --U;
    if (U < 0)
        return 9;
    ++s->path[U].idx;
    for (int V = U + 1; V <= L; ++V) {
        Level& up = s->path[V - 1];
        uint8_t* e = entry(s, up.node, uint32_t(up.idx - 1));
        if (isLeaf(s, up.node))
            return damaged(s, 2708);
        if (int rc = loadNode(s, V, childOf(e)))
            return rc;
        if (V < L && isLeaf(s, s->path[V].node))
            return damaged(s, 2708);
    }
    return isLeaf(s, s->path[L].node) ? 0 : damaged(s, 2708);
}

// The node at level L got a new last entry: the keys that name it above
// follow, up to the first entry that is not its node's last.
void propagateLastKey(NdxSlot* s, int L)
{
    uint8_t* node = s->path[L].node;
    const uint8_t* key = keyOf(entry(s, node, count(node) - 1));
    for (int U = L - 1; U >= 0; --U) {
        Level& up = s->path[U];
        uint32_t q = uint32_t(up.idx - 1);
        std::memcpy(entry(s, up.node, q) + 8, key, size_t(s->keyLen));
        up.flags |= kChanged;
        if (q + 1 != count(up.node))
            break;
    }
}

// The largest key below an interior node's last child `block`, which lies
// at level L, walked on disk.
int largestKeyBelow(NdxSlot* s, int L, uint32_t block, uint8_t* scratch, uint8_t* key)
{
    for (;; ++L) {
        if (L > s->leafLevel)
            return damaged(s, 2708);
        if (int rc = readNode(s, block, scratch, 1631, 1632))
            return rc;
        uint32_t n = count(scratch);
        if (n == 0)
            return fail(1632, 1);
        uint8_t* last = entry(s, scratch, n - 1);
        if (isLeaf(s, scratch) != (L == s->leafLevel))
            return damaged(s, 2708);
        if (L == s->leafLevel) {
            std::memcpy(key, keyOf(last), size_t(s->keyLen));
            return 0;
        }
        block = childOf(last);
    }
}

int insertAt(NdxSlot* s, int L, uint32_t pos, const uint8_t* newEntry)
{
    const size_t es = size_t(s->entrySize);
    const uint32_t maxEntries = uint32_t(s->maxEntries);
    uint8_t ent[kBlock];
    std::memcpy(ent, newEntry, es);

    // The memory of a whole cascade of splits is taken before any node
    // changes, so that running out of it leaves the tree as it was.
    uint8_t* work = nullptr;
    uint8_t* rootBuf = nullptr;
    struct Release {
        uint8_t** a;
        uint8_t** b;
        ~Release()
        {
            zFree(*a);
            zFree(*b);
        }
    } release{&work, &rootBuf};
    if (count(s->path[L].node) >= maxEntries) {
        work = static_cast<uint8_t*>(zAlloc(3 * kBlock + es));
        if (!work)
            return fail(1602, 1);
        int top = L;
        while (top > 0 && count(s->path[top - 1].node) >= maxEntries)
            --top;
        if (top == 0) {
            if (L + 1 >= kLevels)
                return fail(2708, 1);
            rootBuf = static_cast<uint8_t*>(zAlloc(kBlock));
            if (!rootBuf)
                return fail(1609, 1);
        }
        // So is the room of the new nodes in the file: a full disk fails
        // the insert here, before any node changes. Block numbers are 32
        // bits: past the last one the next free block would wrap to the
        // header's, and the file is as full as a full disk makes it.
        const uint64_t next = uint64_t(s->next) + uint64_t(L - top + 1) + (top == 0 ? 1 : 0);
        if (next > UINT32_MAX || !reserveBlocks(s, next))
            return fail(1606, 4);
    }

    for (;;) {
        Level& lv = s->path[L];
        uint8_t* node = lv.node;
        const uint32_t n = count(node);
        if (n < maxEntries) {
            std::memmove(entry(s, node, pos + 1), entry(s, node, pos), (n - pos) * es);
            std::memcpy(entry(s, node, pos), ent, es);
            setCount(node, n + 1);
            lv.flags |= kChanged;
            if (pos == n && L > 0)
                propagateLastKey(s, L);
            return 0;
        }

        // Split: all = the node's entries with the new one at pos; the
        // node keeps the first half, the rest goes to a new node.
        uint8_t* all = work;                  // up to capacity + 1 entries
        uint8_t* right = work + kBlock + es;  // the new node
        uint8_t* scratch = right + kBlock;
        std::memcpy(all, entry(s, node, 0), pos * es);
        std::memcpy(all + pos * es, ent, es);
        std::memcpy(all + (pos + 1) * es, entry(s, node, pos), (n - pos) * es);
        const uint32_t e = n;
        uint32_t l = e / 2;
        if (e % 2 == 1 && pos + 1 > l + 1)
            ++l;
        const uint32_t leftCount = pos <= l ? l + 1 : l;
        const uint32_t rightCount = e + 1 - leftCount;
        const bool interior = !isLeaf(s, node);

        std::memset(right, 0, kBlock);
        setCount(right, rightCount);
        std::memcpy(right + 4, all + leftCount * es, rightCount * es);
        uint8_t leftKey[kBlock], rightKey[kBlock];
        std::memcpy(leftKey, all + (leftCount - 1) * es + 8, size_t(s->keyLen));
        // From here on a failure leaves a split half done (the nodes below
        // were split already): what it cut off is gone.
        if (interior) {
            if (int rc = largestKeyBelow(s, L + 1, childOf(entry(s, right, rightCount - 1)), scratch, rightKey)) {
                s->lost = true;
                return rc;
            }
        } else {
            std::memcpy(rightKey, keyOf(entry(s, right, rightCount - 1)), size_t(s->keyLen));
        }

        std::memset(node + 4, 0, kBlock - 4);
        setCount(node, leftCount);
        std::memcpy(node + 4, all, leftCount * es);
        const uint32_t newBlock = takeBlock(s);
        if (writeBlock(s, newBlock, right, 1605, 1606) != 0 ||
            writeBlock(s, lv.block, node, 1607, 1608) != 0) {
            s->lost = true;
            return 4;
        }
        lv.flags &= uint8_t(~kChanged);

        if (L == 0) {
            // A new root over the old root and the new node.
            const uint32_t rootBlock = takeBlock(s);
            setCount(rootBuf, 2);
            uint8_t* r0 = entry(s, rootBuf, 0);
            putU32(r0, lv.block);
            std::memcpy(r0 + 8, leftKey, size_t(s->keyLen));
            uint8_t* r1 = entry(s, rootBuf, 1);
            putU32(r1, newBlock);
            std::memcpy(r1 + 8, rightKey, size_t(s->keyLen));
            if (writeBlock(s, rootBlock, rootBuf, 1605, 1606) != 0) {
                s->lost = true;
                return 4;
            }
            zFree(s->path[kLevels - 1].node);   // below the tree: nothing of it
            for (int k = kLevels - 1; k > 0; --k)
                s->path[k] = s->path[k - 1];
            s->path[0] = Level();
            s->path[0].node = rootBuf;
            s->path[0].block = rootBlock;
            s->path[0].idx = pos <= l ? 1 : 2;
            rootBuf = nullptr;   // the path owns it now
            s->root = rootBlock;
            ++s->leafLevel;
            return 0;
        }
        Level& up = s->path[L - 1];
        const uint32_t q = uint32_t(up.idx - 1);
        std::memcpy(entry(s, up.node, q) + 8, leftKey, size_t(s->keyLen));
        up.flags |= kChanged;
        std::memset(ent, 0, es);
        putU32(ent, newBlock);
        std::memcpy(ent + 8, rightKey, size_t(s->keyLen));
        pos = q + 1;
        --L;
    }
}

void resetIndex(NdxSlot* s)
{
    s->root = 1;
    s->next = 2;
    s->leafLevel = 0;
    forgetBelow(s, 0);
    Level& lv = s->path[0];
    std::memset(lv.node, 0, kBlock);
    lv.block = 1;
    lv.idx = 1;
    lv.flags |= kChanged;
}

int removeAt(NdxSlot* s, int L, uint32_t i)
{
    const size_t es = size_t(s->entrySize);
    for (;;) {
        Level& lv = s->path[L];
        uint8_t* node = lv.node;
        const uint32_t n = count(node);
        if (n > 1 || L == 0) {
            std::memmove(entry(s, node, i), entry(s, node, i + 1), (n - i - 1) * es);
            std::memset(entry(s, node, n - 1), 0, es);
            setCount(node, n - 1);
            lv.flags |= kChanged;
            if (L > 0) {
                if (i == n - 1)
                    propagateLastKey(s, L);
                return 0;
            }
            if (n - 1 == 0) {
                resetIndex(s);
                return 0;
            }
            // An interior root with only its last child hands over to it.
            while (count(s->path[0].node) == 1 && !isLeaf(s, s->path[0].node)) {
                uint32_t child = childOf(entry(s, s->path[0].node, 0));
                if (!s->path[1].holds(child)) {
                    if (int rc = loadNode(s, 1, child))
                        return rc;
                }
                zFree(s->path[0].node);
                for (int k = 0; k < kLevels - 1; ++k)
                    s->path[k] = s->path[k + 1];
                s->path[kLevels - 1] = Level();
                s->root = child;
                --s->leafLevel;
            }
            return 0;
        }
        // A non-root node that empties is dropped from its parent.
        lv.block = 0;
        lv.flags &= uint8_t(~kChanged);
        i = uint32_t(s->path[L - 1].idx - 1);
        --L;
    }
}

// Shared descent of search, insert and delete: the first entry whose key
// is not below `key` in each interior node (with `past`, the first whose
// key is above it: where the pairs of `key` end), down to a leaf.
int descendFor(NdxSlot* s, const uint8_t* key, int* leafLevel, bool past = false)
{
    uint32_t block = s->root;
    for (int L = 0;; ++L) {
        if (int rc = loadNode(s, L, block))
            return rc;
        Level& lv = s->path[L];
        uint32_t n = count(lv.node);
        if (n == 0 || isLeaf(s, lv.node)) {
            *leafLevel = L;
            return 0;
        }
        uint32_t i = 0;
        while (i + 1 < n && compare(s, keyOf(entry(s, lv.node, i)), key) < (past ? 1 : 0))
            ++i;
        lv.idx = int(i) + 1;
        block = childOf(entry(s, lv.node, i));
    }
}

// A NaN key compares equal to every key: pairs beside one do not go by
// key, and a run of its "equal" keys is walked as ever.
bool unordered(const NdxSlot* s, const uint8_t* key)
{
    if (!s->numeric)
        return false;
    double x;
    std::memcpy(&x, key, 8);
    return x != x;
}

// Whether every key of the index is ordered (no NaN in a numeric index):
// looked for once, over every block in use, and kept up to date by the
// inserts of this process. A NaN key met, or a block that cannot be read,
// says no: equal keys are then walked as ever.
bool ordered(NdxSlot* s)
{
    if (!s->numeric)
        return true;
    if (s->nanKeys < 0) {
        s->nanKeys = 0;
        uint8_t node[kBlock];
        for (uint32_t block = 1; block < s->next && s->nanKeys == 0; ++block) {
            bool fromPath = false;
            for (const auto& lv : s->path)
                if (lv.holds(block)) {
                    std::memcpy(node, lv.node, kBlock);
                    fromPath = true;
                    break;
                }
            if (!fromPath && !readBlock(s, block, node)) {
                s->nanKeys = 1;
                break;
            }
            // Every entry the block has room for: the keys of a node that
            // is no longer in use may be read too, which only costs the
            // shortcut.
            for (uint32_t i = 0; i < capacity(s); ++i)
                if (unordered(s, keyOf(entry(s, node, i)))) {
                    s->nanKeys = 1;
                    break;
                }
        }
        for (auto& other : g_ndx)
            if (otherHandle(other, s, s->file))
                other.nanKeys = s->nanKeys;
    }
    return s->nanKeys == 0;
}

bool pairBelow(const NdxSlot* s, const uint8_t* keyA, uint32_t recordA, const uint8_t* keyB, uint32_t recordB)
{
    const int c = compare(s, keyA, keyB);
    return c < 0 || (c == 0 && recordA < recordB);
}

// Node `block` as this handle is to see it: the path's copy where the path
// holds it (it may be newer than the cache), else read and checked. The
// path stays as it is.
int peekNode(NdxSlot* s, uint32_t block, uint8_t* node)
{
    for (const auto& lv : s->path)
        if (lv.holds(block)) {
            std::memcpy(node, lv.node, kBlock);
            return 0;
        }
    return readNode(s, block, node, 2704, 2705);
}

// The first (or, with `last`, the last) pair of the leaves below `block`,
// which lies at level L, walked beside the path. 0 with `*found` false
// when that leaf is empty.
int edgePairBelow(NdxSlot* s, int L, uint32_t block, bool last, uint8_t* key, uint32_t* record, bool* found)
{
    uint8_t node[kBlock];
    *found = false;
    for (;; ++L) {
        if (L > s->leafLevel)
            return damaged(s, 2708);
        if (int rc = peekNode(s, block, node))
            return rc;
        const uint32_t n = count(node);
        if (isLeaf(s, node) != (L == s->leafLevel))
            return damaged(s, 2708);
        if (n == 0)
            return 0;
        const uint8_t* e = entry(s, node, last ? n - 1 : 0);
        if (L == s->leafLevel) {
            std::memcpy(key, keyOf(e), size_t(s->keyLen));
            *record = recordOf(e);
            *found = true;
            return 0;
        }
        block = childOf(e);
    }
}

// Equal keys fill runs of leaves in record order. Places the path at the
// leaf of the run of `key` from which the pair (key, record) is to be
// looked for: the last leaf of the run whose first pair is below the pair,
// or the run's first leaf. The leaves before it hold only pairs below it,
// so a walk from the run's first leaf would have passed them. An append
// (a record above every record of the key) takes one descent to where the
// run ends; any other pair a descent that searches, at each level, the
// children the run spans by the first pair below each.
int seekInRun(NdxSlot* s, const uint8_t* key, uint32_t record, int* leafLevel, bool* sought)
{
    *sought = false;
    if (unordered(s, key) || !ordered(s))
        return 0;
    *sought = true;
    int L;
    if (int rc = descendFor(s, key, &L, true))
        return rc;
    {
        const Level& lv = s->path[L];
        const uint32_t n = count(lv.node);
        uint32_t pos = 0;
        while (pos < n && compare(s, keyOf(entry(s, lv.node, pos)), key) <= 0)
            ++pos;
        // The run's last pair: before `pos` here, or the last of the leaf
        // before this one.
        uint8_t lastKey[kBlock];
        uint32_t lastRecord = 0;
        bool found = false;
        if (pos > 0) {
            const uint8_t* e = entry(s, lv.node, pos - 1);
            std::memcpy(lastKey, keyOf(e), size_t(s->keyLen));
            lastRecord = recordOf(e);
            found = true;
        } else {
            int U = L - 1;
            while (U >= 0 && s->path[U].idx <= 1)
                --U;
            if (U >= 0) {
                const Level& up = s->path[U];
                const uint32_t left = childOf(entry(s, up.node, uint32_t(up.idx - 2)));
                if (int rc = edgePairBelow(s, U + 1, left, true, lastKey, &lastRecord, &found))
                    return rc;
            }
        }
        if (found && compare(s, lastKey, key) == 0 && lastRecord < record) {
            *leafLevel = L;
            return 0;
        }
    }
    uint32_t block = s->root;
    for (L = 0;; ++L) {
        if (int rc = loadNode(s, L, block))
            return rc;
        Level& lv = s->path[L];
        const uint32_t n = count(lv.node);
        if (n == 0 || isLeaf(s, lv.node)) {
            *leafLevel = L;
            return 0;
        }
        // Children lo to hi may hold pairs of the key; from the second on,
        // the first pairs rise with the children.
        uint32_t lo = 0;
        while (lo + 1 < n && compare(s, keyOf(entry(s, lv.node, lo)), key) < 0)
            ++lo;
        uint32_t hi = lo;
        while (hi + 1 < n && compare(s, keyOf(entry(s, lv.node, hi)), key) <= 0)
            ++hi;
        // The last child after lo whose first pair is below (key, record).
        uint32_t chosen = lo, a = lo + 1, b = hi + 1;
        while (a < b) {
            const uint32_t mid = a + (b - a) / 2;
            uint8_t firstKey[kBlock];
            uint32_t firstRecord = 0;
            bool found = false;
            if (int rc = edgePairBelow(s, L + 1, childOf(entry(s, lv.node, mid)), false, firstKey, &firstRecord,
                                       &found))
                return rc;
            if (found && pairBelow(s, firstKey, firstRecord, key, record)) {
                chosen = mid;
                a = mid + 1;
            } else {
                b = mid;
            }
        }
        lv.idx = int(chosen) + 1;
        block = childOf(entry(s, lv.node, chosen));
    }
}

// After a change through `s`: the other handles of the file take its
// root, next free block, leaf level and length, and read their paths anew
// before their next call.
void handOver(NdxSlot* s)
{
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file)) {
            other.root = s->root;
            other.next = s->next;
            other.leafLevel = s->leafLevel;
            other.length = std::max(other.length, s->length);
            other.nanKeys = s->nanKeys;
            other.othersChanged = true;
        }
}

struct HandOver {
    NdxSlot* s;
    ~HandOver() { handOver(s); }
};

// Puts the cursor at the first pair not below (key, record): At when it is
// that pair (and the cursor did not stand before it), Gap when it follows;
// after the last key when every pair is below.
int seekPair(NdxSlot* s, const uint8_t* key, uint32_t record, bool gap)
{
    s->cursor = Cursor::BeforeFirst;
    int L;
    if (int rc = descendFor(s, key, &L))
        return failPath(s, g_errno, rc);
    for (;;) {
        Level& lv = s->path[L];
        const uint32_t n = count(lv.node);
        uint32_t pos = 0;
        int c = 0;
        for (; pos < n; ++pos) {
            const uint8_t* e = entry(s, lv.node, pos);
            c = compare(s, keyOf(e), key);
            if (c > 0 || (c == 0 && recordOf(e) >= record))
                break;
        }
        if (pos < n) {
            lv.idx = int(pos) + 1;
            s->cursorLevel = L;
            const bool same = c == 0 && recordOf(entry(s, lv.node, pos)) == record;
            s->cursor = same && !gap ? Cursor::At : Cursor::Gap;
            return 0;
        }
        // Every pair of this leaf is below: the next leaf's come next.
        const int rc = moveToNextLeaf(s, L);
        if (rc == 9) {
            s->cursor = Cursor::AfterLast;
            return 0;
        }
        if (rc != 0)
            return failPath(s, g_errno, rc);
    }
}

// At the start of a call, when another handle of this process changed the
// index since this one last read it: the changed nodes the other handles'
// paths hold are handed on, this handle's path is read anew, and (with
// `keepCursor`) a cursor at a pair stands at it again, or before the pair
// that follows it when it is gone.
int catchUp(NdxSlot* s, bool keepCursor)
{
    if (!s->othersChanged)
        return 0;
    s->othersChanged = false;
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file) && !flushPath(&other, 2701, 2702))
            other.lost = true;
    uint8_t key[kBlock];
    uint32_t record = 0;
    const bool gap = s->cursor == Cursor::Gap;
    const bool at = keepCursor && (s->cursor == Cursor::At || gap);
    if (at) {
        const Level& lv = s->path[s->cursorLevel];
        const uint8_t* e = entry(s, lv.node, uint32_t(lv.idx - 1));
        std::memcpy(key, keyOf(e), size_t(s->keyLen));
        record = recordOf(e);
    }
    // The buffers stay; what they held is not trusted any more.
    if (!flushPath(s, 0, 0))
        s->lost = true;
    for (auto& lv : s->path) {
        lv.block = 0;
        lv.idx = 0;
        lv.flags = 0;
    }
    if (at)
        return seekPair(s, key, record, gap);
    if (gap || s->cursor == Cursor::At)
        s->cursor = Cursor::BeforeFirst;
    return 0;
}

// Before a change through `s`: refused on a damaged index and while
// another program changes it, then caught up with the other handles.
int startChange(NdxSlot* s, int busyDetail, int staleDetail)
{
    if (s->damaged)
        return fail(2708, 1);
    if (int rc = mayChange(s, busyDetail, staleDetail))
        return rc;
    return catchUp(s, false);
}

int openRecordCheck(DBHANDLE file, DBHANDLE index, int fileErr, int indexErr, NdxSlot** s)
{
    if (!held::dbIsOpen(file))
        return fail(fileErr, 1);
    *s = slotOf(index);
    if (!*s)
        return fail(indexErr, 1);
    return 0;
}

// Ends a step of the cursor to `leaf` (found by a descent that left its
// code in rc): on a leaf the cursor stands at its current entry, which is
// returned; otherwise the step's failure is.
int settleAt(NdxSlot* s, int leaf, int rc, char* key, int32_t* record)
{
    if (leaf < 0)
        return rc == 7 ? rc : failPath(s, g_errno, rc);
    s->cursorLevel = leaf;
    s->cursor = Cursor::At;
    Level& lv = s->path[leaf];
    returnEntry(s, entry(s, lv.node, uint32_t(lv.idx - 1)), key, record);
    return 0;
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

int ndxCreate(const char* path, const char* expression, int keyLength, char type)
{
    ModuleLock lock;
    if (!path || !expression)
        return fail(391, 1);
    bool numeric;
    switch (type) {
    case 'C': case 'c': numeric = false; break;
    case 'D': case 'd': case 'N': case 'n': numeric = true; keyLength = 8; break;
    default: return fail(1301, 1);
    }
    if (keyLength < 1 || keyLength > 100)
        return fail(1302, 1);
    auto* b = static_cast<uint8_t*>(zAlloc(2 * kBlock));
    if (!b)
        return fail(1303, 1);
    ZBlockRelease release{b};
    const int entrySize = keyLength + 8;
    putU32(b, 1);
    putU32(b + 4, 2);
    putU16(b + 12, uint16_t(keyLength));
    putU16(b + 14, uint16_t(504 / entrySize));
    putU16(b + 16, numeric ? 1 : 0);
    putU16(b + 18, uint16_t(entrySize));
    size_t len = strnlen(expression, kMaxExpression + 1);
    if (len < 1 || len > kMaxExpression)
        return fail(1304, 6);
    std::memcpy(b + 24, expression, len);
    int fd = ks::createRegularFile(path, O_WRONLY, 0666, true);
    if (fd < 0)
        return fail(1305, 1);
    bool ok = zWrite(fd, b, 2 * kBlock);
    close(fd);
    return ok ? 0 : fail(1306, 4);
}

int ndxOpen(const char* path, DBHANDLE* out)
{
    ModuleLock lock;
    if (!path || !out)
        return fail(391, 1);
    NdxSlot* s = nullptr;
    for (auto& slot : g_ndx)
        if (!slot.inUse) {
            s = &slot;
            break;
        }
    if (!s)
        return fail(1401, 1);
    int fd = ks::openRegularFile(path, O_RDWR);
    if (fd < 0)
        return fail(1402, 1);
    auto* h = static_cast<uint8_t*>(zAlloc(kBlock));
    if (!h) {
        close(fd);
        return fail(1403, 1);
    }
    auto bail = [&](int detail, int code) {
        zFree(h);
        close(fd);
        return fail(detail, code);
    };
    // The file's status before anything of it is read: another program's
    // change from now on differs from it, and this handle's first change
    // is then refused (1611) instead of made from an older root and next
    // free block than the file's.
    struct stat stamp {};
    bool stamped = fstat(fd, &stamp) == 0;
    if (zRead(fd, h, kBlock) != kBlock)
        return bail(1404, 1);
    if (h[16] > 1)
        return bail(1405, 5);
    FileId file;
    zFileId(fd, &file);
    // Left while being changed (its program ended without closing it, or is
    // changing it now), or its last close failed to write: its nodes may
    // name each other wrongly, and it is to be rebuilt. A handle of this
    // process that is changing it does not make another handle refuse it.
    uint32_t mark = getU32(h + kMarkAt);
    if (mark == kMarkWriteFailed)
        return bail(1408, 12);
    if (mark == kMarkChanging) {
        const NdxSlot* changing = markedHere(file, nullptr);
        if (!changing) {
            // Another program changing it now holds its lock: the index
            // is busy, not broken.
            if (!tryLock(fd))
                return bail(1409, 13);
            // The program changing it may have closed it between the read
            // of the header and the lock: read again, under the lock,
            // what it left.
            stamped = fstat(fd, &stamp) == 0;
            const bool reread = zPread(fd, h, kBlock, 0) == kBlock;
            flock(fd, LOCK_UN);
            if (!reread)
                return bail(1404, 1);
            mark = getU32(h + kMarkAt);
            if (mark == kMarkWriteFailed)
                return bail(1408, 12);
            if (h[16] > 1)
                return bail(1405, 5);
            if (mark == kMarkChanging)
                return bail(1407, 12);
        } else {
            mark = changing->unmarked;
        }
    }
    const uint32_t root = getU32(h), next = getU32(h + 4);
    const int keyLen = h[12], maxEntries = h[14], entrySize = h[18];
    const bool numeric = h[16] == 1;
    const int64_t size = zFileSize(fd);
    // Values that would let a node reach outside its block or the file.
    if (keyLen < 1 || keyLen > 100 || (numeric && keyLen != 8) || entrySize != keyLen + 8 ||
        maxEntries < 2 || maxEntries * entrySize > 504 || root < 1 || next <= root ||
        size < int64_t(next) * kBlock)
        return bail(1406, 5);
    zFree(h);
    *s = NdxSlot();
    s->fd = fd;
    s->inUse = 1;
    s->file = file;
    s->unmarked = mark;
    s->cache = takeCache(file);
    s->root0 = s->root = root;
    s->next0 = s->next = next;
    s->keyLen = keyLen;
    s->entrySize = entrySize;
    s->maxEntries = maxEntries;
    s->numeric = numeric;
    s->shape.entrySize = size_t(entrySize);
    s->shape.capacity = capacity(s);
    s->cursor = Cursor::BeforeFirst;
    s->reserved = s->length = size;
    // Another handle of this process may have changed the index without
    // its header saying so yet: this one starts from where that one stands,
    // and its first call takes the changed nodes that one's path holds.
    for (const auto& other : g_ndx)
        if (otherHandle(other, s, file)) {
            s->root = other.root;
            s->next = other.next;
            s->leafLevel = other.leafLevel;
            s->length = std::max(s->length, other.length);
            s->nanKeys = other.nanKeys;
            s->othersChanged = true;
            break;
        }
    if (stamped) {
        s->stampTime = stamp.st_mtim;
        s->stampSize = int64_t(stamp.st_size);
    }
    *out = s;
    return 0;
}

int ndxClose(DBHANDLE index)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    int rc = 0, detail = 0;
    if (s->damaged) {
        // Nothing is written into a damaged tree: the changes the file
        // does not hold yet are gone. One whose changes reached the file
        // in part keeps its mark, and is refused at its next opening.
        // Changes in the cache go with the last handle of the file; the
        // others' stay in the cache for them.
        bool dropped = s->lost || s->marked || (s->cache->changed > 0 && !sharedCache(s));
        for (const auto& lv : s->path)
            dropped = dropped || (lv.node && lv.block && (lv.flags & kChanged));
        if (dropped) {
            rc = 1;
            detail = 2708;
        }
    } else {
        if (s->lost) {
            rc = 4;
            detail = 2802;
        }
        if (!flushPath(s, 2801, 2802) && rc == 0) {
            rc = 4;
            detail = 2802;
        }
        if (!writeChanges(s) && rc == 0) {
            rc = 4;
            detail = 2802;
        }
        if (s->root != s->root0 || s->next != s->next0) {
            uint8_t h[8];
            putU32(h, s->root);
            putU32(h + 4, s->next);
            if ((!mayWrite(s) || !zPwrite(s->fd, h, 8, 0)) && rc == 0) {
                rc = 4;
                detail = 1503;
            }
            // What the other handles of the file compare with at closing.
            for (auto& other : g_ndx)
                if (otherHandle(other, s, s->file)) {
                    other.root0 = s->root;
                    other.next0 = s->next;
                }
        }
        // The mark: cleared after a clean close (unless another handle of
        // this process is changing the file, or one failed to write it);
        // after a failed write, the index says so to whoever opens it.
        if (rc == 4) {
            writeMark(s, kMarkWriteFailed);
        } else if (s->marked && !markedHere(s->file, s)) {
            uint8_t b[4];
            if (zPread(s->fd, b, 4, kMarkAt) != 4 ||
                (getU32(b) == kMarkChanging && !writeMark(s, s->unmarked))) {
                rc = 4;
                detail = 1503;
            }
        }
    }
    // Zeros past the last block in use go, unless another handle grew the
    // file further since.
    if (s->reserved > s->length && zFileSize(s->fd) == s->reserved) {
        zCutBack(s->fd, s->length);
        // The room other handles of this process counted on went with
        // them: they make it again before their next node needs it.
        for (auto& other : g_ndx)
            if (otherHandle(other, s, s->file))
                other.reserved = std::min(other.reserved, s->length);
    }
    // Removed while open: the changes made through this handle went with
    // the file.
    if (s->changing && rc == 0 && zRemoved(s->fd)) {
        rc = 4;
        detail = 1505;
    }
    for (auto& lv : s->path)
        zFree(lv.node);
    releaseCache(s->cache);
    // Other handles of this process saw these changes as they were made:
    // the file as it is now is what they know.
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file))
            takeStamp(&other);
    const FileId file = s->file;
    const bool handOn = s->locked;
    if (close(s->fd) != 0 && rc == 0) {
        rc = 1;
        detail = 1504;
    }
    *s = NdxSlot();
    // Closing let the lock go: a handle of this process still changing
    // the index takes it on.
    if (handOn)
        for (auto& other : g_ndx)
            if (other.inUse && other.file == file && other.changing) {
                other.locked = tryLock(other.fd);
                break;
            }
    if (rc)
        g_errno = detail;
    return rc;
}

int ndxFirst(DBHANDLE index)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    s->cursor = Cursor::BeforeFirst;
    return 0;
}

int ndxLast(DBHANDLE index)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    s->cursor = Cursor::AfterLast;
    return 0;
}

int ndxCurrent(DBHANDLE index, char* key, int32_t* record)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    // A cursor before a pair (its own was deleted through another handle)
    // answers that pair.
    if (int rc = catchUp(s, true))
        return rc;
    if (s->cursor == Cursor::BeforeFirst)
        return fail(1901, 11);
    if (s->cursor == Cursor::AfterLast)
        return fail(1902, 9);
    Level& lv = s->path[s->cursorLevel];
    returnEntry(s, entry(s, lv.node, uint32_t(lv.idx - 1)), key, record);
    return 0;
}

namespace {

// The steps and the insert, the module lock held (the record operations
// in key order use them too).
int nextKey(DBHANDLE index, char* key, int32_t* record)
{
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    if (int rc = catchUp(s, true))
        return rc;
    if (s->cursor == Cursor::AfterLast)
        return fail(2010, 9);
    if (s->cursor == Cursor::Gap)
        return settleAt(s, s->cursorLevel, 0, key, record);
    int rc = 0;
    int leaf;
    if (s->cursor == Cursor::BeforeFirst) {
        if ((rc = loadNode(s, 0, s->root)) != 0)
            return failPath(s, g_errno, rc);
        leaf = descendEdge(s, 0, false, 2020, 7, &rc);
    } else {
        leaf = s->cursorLevel;
        Level& lv = s->path[leaf];
        if (lv.idx < int(count(lv.node))) {
            ++lv.idx;
        } else {
            int U = leaf - 1;
            while (U >= 0 && s->path[U].idx >= int(count(s->path[U].node)))
                --U;
            if (U < 0) {
                s->cursor = Cursor::AfterLast;
                return fail(2010, 9);
            }
            Level& up = s->path[U];
            ++up.idx;
            if ((rc = loadNode(s, U + 1, childOf(entry(s, up.node, uint32_t(up.idx - 1))))) != 0)
                return failPath(s, g_errno, rc);
            leaf = descendEdge(s, U + 1, false, 2020, 7, &rc);
        }
    }
    return settleAt(s, leaf, rc, key, record);
}

int previousKey(DBHANDLE index, char* key, int32_t* record)
{
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    if (int rc = catchUp(s, true))
        return rc;
    if (s->cursor == Cursor::BeforeFirst)
        return fail(1810, 11);
    if (s->cursor == Cursor::Gap)
        s->cursor = Cursor::At;
    int rc = 0;
    int leaf;
    if (s->cursor == Cursor::AfterLast) {
        if ((rc = loadNode(s, 0, s->root)) != 0)
            return failPath(s, g_errno, rc);
        leaf = descendEdge(s, 0, true, 1820, 7, &rc);
    } else {
        leaf = s->cursorLevel;
        Level& lv = s->path[leaf];
        if (lv.idx > 1) {
            --lv.idx;
        } else {
            int U = leaf - 1;
            while (U >= 0 && s->path[U].idx <= 1)
                --U;
            if (U < 0) {
                s->cursor = Cursor::BeforeFirst;
                return fail(1810, 11);
            }
            Level& up = s->path[U];
            --up.idx;
            if ((rc = loadNode(s, U + 1, childOf(entry(s, up.node, uint32_t(up.idx - 1))))) != 0)
                return failPath(s, g_errno, rc);
            leaf = descendEdge(s, U + 1, true, 1820, 7, &rc);
        }
    }
    return settleAt(s, leaf, rc, key, record);
}

int insertKey(DBHANDLE index, const char* key, int32_t record)
{
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    if (!key)
        return fail(391, 1);
    if (record < 1)
        return fail(1601, 3);
    if (int rc = startChange(s, 1610, 1611))
        return rc;
    HandOver handOver{s};
    s->cursor = Cursor::BeforeFirst;
    const auto* k = reinterpret_cast<const uint8_t*>(key);
    int L;
    if (int rc = descendFor(s, k, &L))
        return failPath(s, g_errno, rc);
    uint32_t pos;
    bool inRun = false, sought = false;
    for (;;) {
        Level& lv = s->path[L];
        const uint32_t n = count(lv.node);
        pos = 0;
        while (pos < n) {
            uint8_t* e = entry(s, lv.node, pos);
            int c = compare(s, keyOf(e), k);
            if (c > 0 || (c == 0 && recordOf(e) > uint32_t(record)))
                break;
            if (c == 0 && recordOf(e) == uint32_t(record))
                return 0;   // indexed already
            ++pos;
        }
        // Equal keys may go on in the next leaf: a run of them is searched
        // by its leaves' first pairs, then walked on from there.
        if (pos < n || n == 0 || compare(s, keyOf(entry(s, lv.node, n - 1)), k) != 0)
            break;
        if (!inRun) {
            inRun = true;
            if (int rc = seekInRun(s, k, uint32_t(record), &L, &sought))
                return failPath(s, g_errno, rc);
            continue;
        }
        int rc = moveToNextLeaf(s, L);
        if (rc == 9)
            break;
        if (rc != 0)
            return failPath(s, g_errno, rc);
        const uint8_t* first = entry(s, s->path[L].node, 0);
        if (compare(s, keyOf(first), k) != 0 || recordOf(first) > uint32_t(record)) {
            pos = 0;
            break;
        }
    }
    if (unordered(s, k))
        s->nanKeys = 1;
    uint8_t ent[kBlock] = {};
    putU32(ent + 4, uint32_t(record));
    std::memcpy(ent + 8, key, size_t(s->keyLen));
    int rc = insertAt(s, L, pos, ent);
    if (rc != 0)
        return failPath(s, g_errno, rc);
    return 0;
}

}  // namespace

int ndxNext(DBHANDLE index, char* key, int32_t* record)
{
    ModuleLock lock;
    return nextKey(index, key, record);
}

int ndxPrevious(DBHANDLE index, char* key, int32_t* record)
{
    ModuleLock lock;
    return previousKey(index, key, record);
}

int ndxInsert(DBHANDLE index, const char* key, int32_t record)
{
    ModuleLock lock;
    return insertKey(index, key, record);
}

int ndxDelete(DBHANDLE index, const char* key, int32_t record)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    if (!key)
        return fail(391, 1);
    if (int rc = startChange(s, 1710, 1711))
        return rc;
    HandOver handOver{s};
    s->cursor = Cursor::BeforeFirst;
    const auto* k = reinterpret_cast<const uint8_t*>(key);
    int L;
    if (int rc = descendFor(s, k, &L))
        return failPath(s, g_errno, rc);
    if (count(s->path[L].node) == 0)
        return fail(1701, 7);
    bool inRun = false, sought = false;
    for (;;) {
        Level& lv = s->path[L];
        const uint32_t n = count(lv.node);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* e = entry(s, lv.node, i);
            int c = compare(s, keyOf(e), k);
            // Within a run, the pairs go by record number.
            if (c > 0 || (sought && c == 0 && recordOf(e) > uint32_t(record)))
                return fail(1702, 7);
            if (c == 0 && recordOf(e) == uint32_t(record)) {
                int rc = removeAt(s, L, i);
                if (rc != 0)
                    return failPath(s, g_errno, rc);
                s->cursor = Cursor::BeforeFirst;
                return 0;
            }
        }
        if (n == 0 || compare(s, keyOf(entry(s, lv.node, n - 1)), k) != 0)
            return fail(1702, 7);
        if (!inRun) {
            inRun = true;
            if (int rc = seekInRun(s, k, uint32_t(record), &L, &sought))
                return failPath(s, g_errno, rc);
            continue;
        }
        int rc = moveToNextLeaf(s, L);
        if (rc == 9)
            return fail(1702, 7);
        if (rc != 0)
            return failPath(s, g_errno, rc);
    }
}

int ndxKeyInfo(DBHANDLE index, char* type, char* expression, int32_t* expressionLength, char* keyLength)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    if (!type || !expression || !expressionLength || !keyLength)
        return fail(391, 1);
    auto* h = static_cast<uint8_t*>(zAlloc(kBlock));
    if (!h)
        return fail(2502, 1);
    ZBlockRelease release{h};
    if (zPread(s->fd, h, kBlock, 0) != kBlock)
        return fail(2503, 1);
    size_t len = strnlen(reinterpret_cast<const char*>(h + 24), kMaxExpression);
    if (len > 349)
        return fail(2504, 5);
    *type = h[16] == 1 ? 'N' : 'C';
    std::memcpy(expression, h + 24, len);
    expression[len] = '\0';
    *expressionLength = int32_t(len);
    *keyLength = char(h[12]);
    return 0;
}

uint32_t ndxSetCacheLimit(uint32_t nodes)
{
    ModuleLock lock;
    uint32_t old = g_cacheLimit;
    g_cacheLimit = nodes;
    return old;
}

bool ndxCacheInfo(DBHANDLE index, uint32_t* nodes, NdxCacheStats* stats)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return false;
    *nodes = s->cache->nodes;
    *stats = s->cache->stats;
    return true;
}

int ndxDepth(DBHANDLE index)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s || catchUp(s, true) != 0)
        return 0;
    uint8_t node[kBlock];
    uint32_t block = s->root;
    for (int depth = 1; depth <= kLevels; ++depth) {
        // Changed nodes of the path are newer than the file.
        bool fromPath = false;
        for (auto& lv : s->path)
            if (lv.holds(block)) {
                std::memcpy(node, lv.node, kBlock);
                fromPath = true;
                break;
            }
        if (!fromPath && readNode(s, block, node, 0, 0) != 0)
            return 0;
        if (isLeaf(s, node))
            return depth;
        block = childOf(entry(s, node, 0));
    }
    return 0;
}

namespace {

// The search of dBtkey, the module lock held.
int searchKey(DBHANDLE index, const char* key, int32_t* record)
{
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(1590, 1);
    if (!key || !record)
        return fail(391, 1);
    if (int rc = catchUp(s, false))
        return rc;
    s->cursor = Cursor::BeforeFirst;
    const auto* k = reinterpret_cast<const uint8_t*>(key);
    int L;
    if (int rc = descendFor(s, k, &L))
        return failPath(s, g_errno, rc);
    Level& lv = s->path[L];
    const uint32_t n = count(lv.node);
    if (n == 0)
        return fail(2601, 7);
    uint32_t i = 0;
    while (i < n && compare(s, keyOf(entry(s, lv.node, i)), k) < 0)
        ++i;
    lv.idx = int(i) + 1;
    s->cursorLevel = L;
    if (i == n) {
        s->cursor = Cursor::AfterLast;
        return fail(2603, 9);
    }
    s->cursor = Cursor::At;
    uint8_t* e = entry(s, lv.node, i);
    *record = int32_t(recordOf(e));
    if (compare(s, keyOf(e), k) == 0)
        return 0;
    return fail(2602, 8);
}

}  // namespace

int ndxNextRecord(DBHANDLE file, DBHANDLE index, char* record, char* deleted, int32_t* recno)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, 2301, 2302, &s))
        return rc;
    int32_t n = 0;
    if (int rc = nextKey(index, nullptr, &n))
        return rc;
    int32_t size = 0;
    held::dbSize(file, &size);
    if (n > size)
        return fail(2303, 10);
    if (recno)
        *recno = n;
    return held::dbGetr(file, n, record, deleted, false);
}

int ndxPreviousRecord(DBHANDLE file, DBHANDLE index, char* record, char* deleted, int32_t* recno)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, 2101, 2102, &s))
        return rc;
    int32_t n = 0;
    if (int rc = previousKey(index, nullptr, &n))
        return rc;
    int32_t size = 0;
    held::dbSize(file, &size);
    if (n > size)
        return fail(2103, 10);
    if (recno)
        *recno = n;
    return held::dbGetr(file, n, record, deleted, true);
}

int ndxReadByKey(DBHANDLE file, DBHANDLE index, const char* key, char* record, char* deleted)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, 2201, 2202, &s))
        return rc;
    int32_t n = 0;
    int rc = searchKey(index, key, &n);
    if (rc >= 7 && rc <= 9)
        return 7;
    if (rc != 0)
        return rc;
    int32_t size = 0;
    held::dbSize(file, &size);
    if (n > size)
        return fail(2203, 10);
    return held::dbGetr(file, n, record, deleted, false);
}

int ndxPutByKey(DBHANDLE file, DBHANDLE index, const char* key, const char* record)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, 2401, 2402, &s))
        return rc;
    if (s->damaged)
        return fail(2708, 1);
    int32_t n = 0;
    int rc = searchKey(index, key, &n);
    int32_t size = 0;
    held::dbSize(file, &size);
    if (rc == 0) {
        if (n > size)
            return fail(2403, 10);
        return held::dbUpdr(file, n, record);
    }
    if (rc < 7 || rc > 9)
        return rc;
    // Before the record is appended: a refused index change leaves no
    // record without its key.
    if ((rc = mayChange(s, 2404, 2405)) != 0)
        return rc;
    if ((rc = held::dbPutr(file, size + 1, record)) != 0)
        return rc;
    return insertKey(index, key, size + 1);
}

}  // namespace zentar


using namespace zentar;

extern "C" ZENTAR_EXPORT int dBtkey(DBHANDLE index, const char* key, int32_t* record)
{
    ModuleLock lock;
    return searchKey(index, key, record);
}
