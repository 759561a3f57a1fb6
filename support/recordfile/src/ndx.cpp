// Key index files: a B-tree of 512-byte blocks mapping keys to record
// numbers. The operations of the module, each under the module lock; the
// layers below them are listed in ndxinternal.h.
#include "ksfiles.h"
#include "ndxinternal.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentar {

// The index code's names, in this file alone: it is kept out of unity
// batches (CMakeLists.txt), so the directive reaches no other source.
using namespace keyindex;

namespace {

int openRecordCheck(DBHANDLE file, DBHANDLE index, int fileErr, int indexErr, NdxSlot** s)
{
    if (!held::dbIsOpen(file))
        return fail(fileErr, kFailed);
    *s = slotOf(index);
    if (!*s)
        return fail(indexErr, kFailed);
    return 0;
}

// The search of dBtkey, the module lock held.
int searchByKey(DBHANDLE index, const char* key, int32_t* record)
{
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    if (!key || !record)
        return fail(kNullArgument, kFailed);
    return searchKey(s, reinterpret_cast<const uint8_t*>(key), record);
}

int stepByKey(DBHANDLE index, bool forward, char* key, int32_t* record)
{
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    return stepKey(s, forward, key, record);
}

int insertByKey(DBHANDLE index, const char* key, int32_t record)
{
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    if (!key)
        return fail(kNullArgument, kFailed);
    if (record < 1)
        return fail(kInsertRecord, kOutOfRange);
    return insertPair(s, reinterpret_cast<const uint8_t*>(key), record);
}

}  // namespace

int ndxCreate(const char* path, const char* expression, int keyLength, char type)
{
    ModuleLock lock;
    if (!path || !expression)
        return fail(kNullArgument, kFailed);
    bool numeric;
    switch (type) {
    case 'C': case 'c': numeric = false; break;
    case 'D': case 'd': case 'N': case 'n': numeric = true; keyLength = 8; break;
    default: return fail(kCreateType, kFailed);
    }
    if (keyLength < 1 || keyLength > 100)
        return fail(kCreateKeyLength, kFailed);
    auto* b = static_cast<uint8_t*>(zAlloc(2 * kBlock));
    if (!b)
        return fail(kCreateMemory, kFailed);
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
        return fail(kCreateExpression, kBadExpression);
    std::memcpy(b + 24, expression, len);
    int fd = ks::createRegularFile(path, O_WRONLY, 0666, true);
    if (fd < 0)
        return fail(kCreateFile, kFailed);
    bool ok = zWrite(fd, b, 2 * kBlock);
    close(fd);
    return ok ? 0 : fail(kCreateWrite, kWriteFailed);
}

int ndxOpen(const char* path, DBHANDLE* out)
{
    ModuleLock lock;
    if (!path || !out)
        return fail(kNullArgument, kFailed);
    NdxSlot* s = freeSlot();
    if (!s)
        return fail(kOpenNoSlot, kFailed);
    int fd = ks::openRegularFile(path, O_RDWR);
    if (fd < 0)
        return fail(kOpenFile, kFailed);
    auto* h = static_cast<uint8_t*>(zAlloc(kBlock));
    if (!h) {
        close(fd);
        return fail(kOpenMemory, kFailed);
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
        return bail(kOpenHeader, kFailed);
    if (h[16] > 1)
        return bail(kOpenKeyType, kUnusable);
    FileId file;
    zFileId(fd, &file);
    uint32_t unmarked = 0;
    if (int rc = markAtOpening(fd, h, file, &stamp, &stamped, &unmarked))
        return bail(g_errno, rc);
    const uint32_t root = getU32(h), next = getU32(h + 4);
    const int keyLen = h[12], maxEntries = h[14], entrySize = h[18];
    const bool numeric = h[16] == 1;
    const int64_t size = zFileSize(fd);
    // Values that would let a node reach outside its block or the file.
    if (keyLen < 1 || keyLen > 100 || (numeric && keyLen != 8) || entrySize != keyLen + 8 ||
        maxEntries < 2 || maxEntries * entrySize > 504 || root < 1 || next <= root ||
        size < int64_t(next) * kBlock)
        return bail(kOpenHeaderValues, kUnusable);
    zFree(h);
    *s = NdxSlot();
    s->fd = fd;
    s->inUse = 1;
    s->file = file;
    s->unmarked = unmarked;
    s->shared = takeShared(file);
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
    // The file may hold zeros that handle grew it by: its length without
    // them is that handle's.
    for (const auto& other : g_ndx)
        if (otherHandle(other, s, file)) {
            s->root = other.root;
            s->next = other.next;
            s->leafLevel = other.leafLevel;
            s->length = other.length;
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

namespace {

// Closing a damaged index writes nothing into it: the changes the file
// does not hold yet are gone. One whose changes reached the file in part
// keeps its mark, and is refused at its next opening. Changes in the
// cache go with the last handle of the file; the others' stay in the
// cache for them. 0, or 1 when changes were dropped.
int dropAtClosing(NdxSlot* s)
{
    const bool dropped = s->lost || s->marked || (s->cache()->changed > 0 && !othersOpen(s)) || pathChanged(s);
    return dropped ? fail(kDamagedTree, kFailed) : 0;
}

// Another handle of the file holds changes the file does not: it met
// damage with changes on its path, or lost one.
bool othersHoldChanges(const NdxSlot* s)
{
    for (const auto& other : g_ndx)
        if (otherHandle(other, s, s->file) && (other.lost || pathChanged(&other)))
            return true;
    return false;
}

// Writes what the file does not hold yet: the changed nodes, then the
// root and next free block in the header; then the mark is settled.
// Closing one handle leaves the file as closing every handle of it would:
// the changed nodes on the other handles' paths are handed on and written
// too, since the root written names them. The mark stays while another
// handle holds changes the file does not.
int writeAtClosing(NdxSlot* s)
{
    // A write of another handle's node that fails is that handle's loss,
    // reported at its close; this close's detail number is its own.
    const int before = g_errno;
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file) && !other.damaged && !flushPath(&other, kLoadWrite))
            other.lost = true;
    g_errno = before;
    int rc = 0, detail = 0;
    if (s->lost) {
        rc = kWriteFailed;
        detail = kWriteChanges;
    }
    if (!flushPath(s, kWriteChanges) && rc == 0) {
        rc = kWriteFailed;
        detail = kWriteChanges;
    }
    if (!writeChanges(s) && rc == 0) {
        rc = kWriteFailed;
        detail = kWriteChanges;
    }
    if (s->root != s->root0 || s->next != s->next0) {
        uint8_t h[8];
        putU32(h, s->root);
        putU32(h + 4, s->next);
        if ((!mayWrite(s) || !zPwrite(s->fd, h, 8, 0)) && rc == 0) {
            rc = kWriteFailed;
            detail = kCloseHeader;
        }
        // What the other handles of the file compare with at closing.
        for (auto& other : g_ndx)
            if (otherHandle(other, s, s->file)) {
                other.root0 = s->root;
                other.next0 = s->next;
            }
    }
    if (rc != 0) {
        markAtClosing(s, false);
        return fail(detail, rc);
    }
    return othersHoldChanges(s) ? 0 : markAtClosing(s, true);
}

}  // namespace

int ndxClose(DBHANDLE index)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    int rc = s->damaged ? dropAtClosing(s) : writeAtClosing(s);
    int detail = rc ? g_errno.load() : 0;
    cutRoom(s);
    // Removed while open: the changes made through this handle went with
    // the file.
    if (s->changing && rc == 0 && zRemoved(s->fd)) {
        rc = kWriteFailed;
        detail = kCloseRemoved;
    }
    for (auto& lv : s->path)
        zFree(lv.node);
    releaseShared(s->shared);
    // Other handles of this process saw these changes as they were made:
    // the file as it is now is what they know.
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file))
            takeStamp(&other);
    const FileId file = s->file;
    const bool passOn = s->locked;
    if (close(s->fd) != 0 && rc == 0) {
        rc = kFailed;
        detail = kCloseFile;
    }
    *s = NdxSlot();
    // Closing let the lock go: a handle of this process still changing
    // the index takes it on.
    if (passOn)
        passLock(file);
    if (rc)
        g_errno = detail;
    return rc;
}

int ndxFirst(DBHANDLE index)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    s->cursor = Cursor::BeforeFirst;
    return 0;
}

int ndxLast(DBHANDLE index)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    s->cursor = Cursor::AfterLast;
    return 0;
}

int ndxCurrent(DBHANDLE index, char* key, int32_t* record)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    // A cursor before a pair (its own was deleted through another handle)
    // answers that pair.
    if (int rc = catchUp(s, true))
        return rc;
    if (s->cursor == Cursor::BeforeFirst)
        return fail(kCurrentBeforeFirst, kBeforeFirst);
    if (s->cursor == Cursor::AfterLast)
        return fail(kCurrentAfterLast, kAfterLast);
    const Level& lv = s->path[s->cursorLevel];
    const uint8_t* e = entry(s, lv.node, uint32_t(lv.idx - 1));
    if (key)
        std::memcpy(key, keyOf(e), size_t(s->keyLen));
    if (record)
        *record = int32_t(recordOf(e));
    return 0;
}

int ndxNext(DBHANDLE index, char* key, int32_t* record)
{
    ModuleLock lock;
    return stepByKey(index, true, key, record);
}

int ndxPrevious(DBHANDLE index, char* key, int32_t* record)
{
    ModuleLock lock;
    return stepByKey(index, false, key, record);
}

int ndxInsert(DBHANDLE index, const char* key, int32_t record)
{
    ModuleLock lock;
    return insertByKey(index, key, record);
}

int ndxDelete(DBHANDLE index, const char* key, int32_t record)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    if (!key)
        return fail(kNullArgument, kFailed);
    return deletePair(s, reinterpret_cast<const uint8_t*>(key), record);
}

int ndxKeyInfo(DBHANDLE index, char* type, char* expression, int32_t* expressionLength, char* keyLength)
{
    ModuleLock lock;
    NdxSlot* s = slotOf(index);
    if (!s)
        return fail(kNotOpen, kFailed);
    if (!type || !expression || !expressionLength || !keyLength)
        return fail(kNullArgument, kFailed);
    auto* h = static_cast<uint8_t*>(zAlloc(kBlock));
    if (!h)
        return fail(kKeyInfoMemory, kFailed);
    ZBlockRelease release{h};
    if (zPread(s->fd, h, kBlock, 0) != kBlock)
        return fail(kKeyInfoRead, kFailed);
    size_t len = strnlen(reinterpret_cast<const char*>(h + 24), kMaxExpression);
    if (len > 349)
        return fail(kKeyInfoExpression, kUnusable);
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
    *nodes = s->cache()->nodes;
    *stats = s->cache()->stats;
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
        if (!fromPath && readNode(s, block, node, 0) != 0)
            return 0;
        if (isLeaf(s, node))
            return depth;
        block = childOf(entry(s, node, 0));
    }
    return 0;
}

int ndxNextRecord(DBHANDLE file, DBHANDLE index, char* record, char* deleted, int32_t* recno)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, kNextRecordFile, kNextRecordIndex, &s))
        return rc;
    int32_t n = 0;
    if (int rc = stepKey(s, true, nullptr, &n))
        return rc;
    int32_t size = 0;
    held::dbSize(file, &size);
    if (n > size)
        return fail(kNextRecordBeyond, kBeyondFile);
    if (recno)
        *recno = n;
    return held::dbGetr(file, n, record, deleted, false);
}

int ndxPreviousRecord(DBHANDLE file, DBHANDLE index, char* record, char* deleted, int32_t* recno)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, kPreviousRecordFile, kPreviousRecordIndex, &s))
        return rc;
    int32_t n = 0;
    if (int rc = stepKey(s, false, nullptr, &n))
        return rc;
    int32_t size = 0;
    held::dbSize(file, &size);
    if (n > size)
        return fail(kPreviousRecordBeyond, kBeyondFile);
    if (recno)
        *recno = n;
    return held::dbGetr(file, n, record, deleted, true);
}

int ndxReadByKey(DBHANDLE file, DBHANDLE index, const char* key, char* record, char* deleted)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, kReadByKeyFile, kReadByKeyIndex, &s))
        return rc;
    int32_t n = 0;
    int rc = searchByKey(index, key, &n);
    if (rc >= kEmpty && rc <= kAfterLast)
        return kEmpty;
    if (rc != 0)
        return rc;
    int32_t size = 0;
    held::dbSize(file, &size);
    if (n > size)
        return fail(kReadByKeyBeyond, kBeyondFile);
    return held::dbGetr(file, n, record, deleted, false);
}

int ndxPutByKey(DBHANDLE file, DBHANDLE index, const char* key, const char* record)
{
    ModuleLock lock;
    NdxSlot* s;
    if (int rc = openRecordCheck(file, index, kPutByKeyFile, kPutByKeyIndex, &s))
        return rc;
    if (s->damaged)
        return fail(kDamagedTree, kFailed);
    int32_t n = 0;
    int rc = searchByKey(index, key, &n);
    int32_t size = 0;
    held::dbSize(file, &size);
    if (rc == 0) {
        if (n > size)
            return fail(kPutByKeyBeyond, kBeyondFile);
        return held::dbUpdr(file, n, record);
    }
    if (rc < kEmpty || rc > kAfterLast)
        return rc;
    // Before the record is appended: a refused index change leaves no
    // record without its key.
    if ((rc = mayChange(s, kPutByKeyBusy, kPutByKeyStale)) != 0)
        return rc;
    if ((rc = held::dbPutr(file, size + 1, record)) != 0)
        return rc;
    return insertByKey(index, key, size + 1);
}

}  // namespace zentar


using namespace zentar;

extern "C" ZENTAR_EXPORT int dBtkey(DBHANDLE index, const char* key, int32_t* record)
{
    ModuleLock lock;
    return searchByKey(index, key, record);
}
