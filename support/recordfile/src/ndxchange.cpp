// Changing the tree on the path: a pair inserted into its leaf, full nodes
// split on the way up (a split root makes a new root), a pair deleted
// (a node that empties is dropped from its parent, a root left with one
// child hands over to it). The place of a pair among equal keys is its
// record number's: runs of equal keys are searched by ndxrun.cpp.
#include "ndxinternal.h"

namespace zentar {
namespace keyindex {

namespace {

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
            return damaged(s, kDamagedTree);
        if (int rc = readNode(s, block, scratch, kInsertReadSubtree))
            return rc;
        uint32_t n = count(scratch);
        if (n == 0)
            return fail(kInsertReadSubtree, kFailed);
        uint8_t* last = entry(s, scratch, n - 1);
        if (isLeaf(s, scratch) != (L == s->leafLevel))
            return damaged(s, kDamagedTree);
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
            return fail(kInsertMemory, kFailed);
        int top = L;
        while (top > 0 && count(s->path[top - 1].node) >= maxEntries)
            --top;
        if (top == 0) {
            if (L + 1 >= kLevels)
                return fail(kDamagedTree, kFailed);
            rootBuf = static_cast<uint8_t*>(zAlloc(kBlock));
            if (!rootBuf)
                return fail(kInsertRootMemory, kFailed);
        }
        // So is the room of the new nodes in the file: a full disk fails
        // the insert here, before any node changes. Block numbers are 32
        // bits: past the last one the next free block would wrap to the
        // header's, and the file is as full as a full disk makes it.
        const uint64_t next = uint64_t(s->next) + uint64_t(L - top + 1) + (top == 0 ? 1 : 0);
        if (next > UINT32_MAX || !reserveBlocks(s, next))
            return fail(kInsertNewNode, kWriteFailed);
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
        if (writeBlock(s, newBlock, right, kInsertNewNode) != 0 ||
            writeBlock(s, lv.block, node, kInsertOldNode) != 0) {
            s->lost = true;
            return kWriteFailed;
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
            if (writeBlock(s, rootBlock, rootBuf, kInsertNewNode) != 0) {
                s->lost = true;
                return kWriteFailed;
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

// Before a change through `s`: refused on a damaged index and while
// another program changes it, then caught up with the other handles.
int startChange(NdxSlot* s, int busyDetail, int staleDetail)
{
    if (s->damaged)
        return fail(kDamagedTree, kFailed);
    if (int rc = mayChange(s, busyDetail, staleDetail))
        return rc;
    return catchUp(s, false);
}

// Where a pair is, or is to go: the leaf at `level` and the entry index.
struct Place {
    int level = 0;
    uint32_t pos = 0;
    bool there = false;   // the pair is at that entry
    bool empty = false;   // the leaf the key's descent reached is empty
};

// The first entry of a leaf of n entries that is the pair (`*there`) or
// lies above it: of a greater key, or of the key with a greater record
// when `byRecord`; n when there is none.
template <bool kNumeric>
uint32_t scanLeaf(const NdxSlot* s, const uint8_t* node, uint32_t n, const uint8_t* key, uint32_t record,
                  bool byRecord, bool* there)
{
    double k = 0;
    if (kNumeric)
        std::memcpy(&k, key, 8);
    for (uint32_t pos = 0; pos < n; ++pos) {
        const uint8_t* e = entry(s, node, pos);
        int c;
        if (kNumeric) {
            double x;
            std::memcpy(&x, keyOf(e), 8);
            c = compareNumbers(x, k);
        } else {
            c = compare(s, keyOf(e), key);
        }
        if (c == 0 && recordOf(e) == record) {
            *there = true;
            return pos;
        }
        if (c > 0 || (c == 0 && byRecord && recordOf(e) > record))
            return pos;
    }
    return n;
}

// Finds the place of (key, record) from the leaf where the key's pairs
// begin: the first pair not below it. Equal keys may go on in the next
// leaves: a run of them is searched by its leaves' first pairs, then
// walked on from there. An insert takes the place after the last leaf
// whose pairs are all below; a delete looks on while the key goes on,
// and, in the leaf where the key's pairs begin (before the run is
// searched), past pairs of the key with higher records.
int findPlace(NdxSlot* s, const uint8_t* key, uint32_t record, bool inserting, Place* at)
{
    s->cursor = Cursor::BeforeFirst;
    int L;
    if (int rc = descendFor(s, key, &L))
        return failPath(s, g_errno, rc);
    at->empty = count(s->path[L].node) == 0;
    bool inRun = false;
    for (;;) {
        const Level& lv = s->path[L];
        const uint32_t n = count(lv.node);
        const bool byRecord = inserting || inRun;
        at->level = L;
        at->pos = s->numeric ? scanLeaf<true>(s, lv.node, n, key, record, byRecord, &at->there)
                             : scanLeaf<false>(s, lv.node, n, key, record, byRecord, &at->there);
        if (at->pos < n)
            return 0;
        if (n == 0 || compare(s, keyOf(entry(s, lv.node, n - 1)), key) != 0)
            return 0;
        if (!inRun) {
            inRun = true;
            if (int rc = seekInRun(s, key, record, &L))
                return failPath(s, g_errno, rc);
            continue;
        }
        const int rc = moveToNextLeaf(s, L);
        if (rc == kAfterLast)
            return 0;
        if (rc != 0)
            return failPath(s, g_errno, rc);
        // An insert goes before a next leaf that does not go on with the
        // key's pairs below its own.
        const uint8_t* first = entry(s, s->path[L].node, 0);
        if (inserting && (compare(s, keyOf(first), key) != 0 || recordOf(first) > record)) {
            at->level = L;
            at->pos = 0;
            return 0;
        }
    }
}

}  // namespace

int insertPair(NdxSlot* s, const uint8_t* key, int32_t record)
{
    if (int rc = startChange(s, kInsertBusy, kInsertStale))
        return rc;
    HandOver handOver{s};
    Place at;
    if (int rc = findPlace(s, key, uint32_t(record), true, &at))
        return rc;
    if (at.there)
        return 0;   // indexed already
    uint8_t ent[kBlock] = {};
    putU32(ent + 4, uint32_t(record));
    std::memcpy(ent + 8, key, size_t(s->keyLen));
    if (int rc = insertAt(s, at.level, at.pos, ent))
        return failPath(s, g_errno, rc);
    return 0;
}

int deletePair(NdxSlot* s, const uint8_t* key, int32_t record)
{
    if (int rc = startChange(s, kDeleteBusy, kDeleteStale))
        return rc;
    HandOver handOver{s};
    Place at;
    if (int rc = findPlace(s, key, uint32_t(record), false, &at))
        return rc;
    if (at.empty)
        return fail(kDeleteEmpty, kEmpty);
    if (!at.there)
        return fail(kDeleteAbsent, kEmpty);
    if (int rc = removeAt(s, at.level, at.pos))
        return failPath(s, g_errno, rc);
    s->cursor = Cursor::BeforeFirst;
    return 0;
}

}  // namespace keyindex
}  // namespace zentar
