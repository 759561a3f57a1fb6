// The path: up to 32 levels from the root down, each holding a node, the
// entry index within it and whether the node changed. A changed node is
// handed on ("written", to the cache) when its level moves to another node
// or at closing. The cursor is a level of the path (the leaf where the
// last pair found lies) and its entry index, or a state before the first
// or after the last key.
#include "ndxinternal.h"

namespace zentar {
namespace keyindex {

namespace {

// Hands on the changed node of level L.
int flushLevel(NdxSlot* s, int L, int writeErr)
{
    Level& lv = s->path[L];
    if (!lv.node || lv.block == 0 || !(lv.flags & kChanged))
        return 0;
    int rc = writeBlock(s, lv.block, lv.node, writeErr);
    if (rc == 0)
        lv.flags &= uint8_t(~kChanged);
    return rc;
}

}  // namespace

bool flushPath(NdxSlot* s, int writeErr)
{
    bool ok = true;
    for (int L = kLevels - 1; L >= 0; --L)
        if (flushLevel(s, L, writeErr) != 0)
            ok = false;
    return ok;
}

bool pathChanged(const NdxSlot* s)
{
    for (const auto& lv : s->path)
        if (lv.node && lv.block && (lv.flags & kChanged))
            return true;
    return false;
}

namespace {

// A change that cannot be written is gone; closing reports it.
void emptyPath(NdxSlot* s)
{
    if (!flushPath(s, 0))
        s->lost = true;
    for (auto& lv : s->path) {
        zFree(lv.node);
        lv = Level();
    }
    s->cursor = Cursor::BeforeFirst;
}

}  // namespace

int failPath(NdxSlot* s, int detail, int code)
{
    emptyPath(s);
    g_errno = detail;
    return code;
}

namespace {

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
                return damaged(s, kDamagedTree);
        seen[L] = block;
        const Level& lv = s->path[L];
        if (lv.holds(block))
            std::memcpy(node, lv.node, kBlock);
        else if (int rc = readNode(s, block, node, kLoadRead))
            return rc;
        if (isLeaf(s, node)) {
            s->leafLevel = L;
            return 0;
        }
        block = childOf(entry(s, node, 0));
    }
    return damaged(s, kDamagedTree);
}

}  // namespace

// A block already on the path above it, a leaf above or below the level
// of the leaves, or an interior node at that level is a damaged tree.
int loadNode(NdxSlot* s, int L, uint32_t block)
{
    if (L >= kLevels)
        return damaged(s, kDamagedTree);
    for (int up = 0; up < L; ++up)
        if (s->path[up].block == block)
            return damaged(s, kDamagedTree);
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
    int rc = readNode(s, block, into, kLoadRead, &fetched);
    if (rc == 0 && isLeaf(s, into) != (L == s->leafLevel))
        rc = damaged(s, kDamagedTree);
    if (rc == 0 && handOn)
        rc = flushLevel(s, L, kLoadWrite);
    if (rc != 0)
        return rc;
    keepFetched(s, fetched);
    if (!lv.node) {
        lv.node = static_cast<uint8_t*>(zAlloc(kBlock));
        if (!lv.node)
            return fail(kLoadMemory, kFailed);
    }
    if (into == fresh)
        std::memcpy(lv.node, fresh, kBlock);
    lv.block = block;
    lv.idx = 1;
    lv.flags &= uint8_t(~kChanged);
    return 0;
}

void forgetBelow(NdxSlot* s, int L)
{
    for (int k = L + 1; k < kLevels; ++k) {
        zFree(s->path[k].node);
        s->path[k] = Level();
    }
}

namespace {

// Whether the level's entry index stands at the last (`forward`) or the
// first entry of its node.
bool atEdge(const Level& lv, bool forward)
{
    return forward ? lv.idx >= int(count(lv.node)) : lv.idx <= 1;
}

void returnEntry(NdxSlot* s, const uint8_t* e, char* key, int32_t* record)
{
    if (key)
        std::memcpy(key, keyOf(e), size_t(s->keyLen));
    if (record)
        *record = int32_t(recordOf(e));
}

// Descends from level L (node already loaded) always into the first (or
// last) child, down to a leaf. Returns the leaf level, or -1 with the
// failure in `*rc` (an empty node: `emptyErr`, code 7).
int descendEdge(NdxSlot* s, int L, bool last, int emptyErr, int* rc)
{
    for (;;) {
        Level& lv = s->path[L];
        uint32_t n = count(lv.node);
        if (n == 0) {
            *rc = fail(emptyErr, kEmpty);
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
        if (rc == kAfterLast) {
            s->cursor = Cursor::AfterLast;
            return 0;
        }
        if (rc != 0)
            return failPath(s, g_errno, rc);
    }
}

// Ends a step of the cursor to `leaf` (found by a descent that left its
// code in rc): on a leaf the cursor stands at its current entry, which is
// returned; otherwise the step's failure is.
int settleAt(NdxSlot* s, int leaf, int rc, char* key, int32_t* record)
{
    if (leaf < 0)
        return rc == kEmpty ? rc : failPath(s, g_errno, rc);
    s->cursorLevel = leaf;
    s->cursor = Cursor::At;
    Level& lv = s->path[leaf];
    returnEntry(s, entry(s, lv.node, uint32_t(lv.idx - 1)), key, record);
    return 0;
}

// A step's ends: where it starts from the root, where it runs out, and
// what it answers there or at an empty node.
struct Way {
    Cursor start, end;
    int endDetail, endCode, emptyDetail;
};
constexpr Way kForward{Cursor::BeforeFirst, Cursor::AfterLast, kNextAfterLast, kAfterLast, kNextEmpty};
constexpr Way kBackward{Cursor::AfterLast, Cursor::BeforeFirst, kPreviousBeforeFirst, kBeforeFirst, kPreviousEmpty};

}  // namespace

int turningLevel(const NdxSlot* s, int L, bool forward)
{
    int U = L - 1;
    while (U >= 0 && atEdge(s->path[U], forward))
        --U;
    return U;
}

int moveToNextLeaf(NdxSlot* s, int L)
{
    const int U = turningLevel(s, L, true);
    if (U < 0)
        return kAfterLast;
    ++s->path[U].idx;
    for (int V = U + 1; V <= L; ++V) {
        Level& up = s->path[V - 1];
        uint8_t* e = entry(s, up.node, uint32_t(up.idx - 1));
        if (isLeaf(s, up.node))
            return damaged(s, kDamagedTree);
        if (int rc = loadNode(s, V, childOf(e)))
            return rc;
        if (V < L && isLeaf(s, s->path[V].node))
            return damaged(s, kDamagedTree);
    }
    return isLeaf(s, s->path[L].node) ? 0 : damaged(s, kDamagedTree);
}

namespace {

// The entry of an interior node of n entries a descent for `key` takes:
// the first whose key is not below it (with `past`, above it), or the
// last child. Every descent goes through it: numeric keys are compared as
// numbers (compareNumbers), the key read once.
template <bool kNumeric>
uint32_t descendIndex(const NdxSlot* s, const uint8_t* node, uint32_t n, const uint8_t* key, bool past)
{
    uint32_t i = 0;
    if (kNumeric) {
        double k;
        std::memcpy(&k, key, 8);
        for (; i + 1 < n; ++i) {
            double x;
            std::memcpy(&x, keyOf(entry(s, node, i)), 8);
            if (compareNumbers(x, k) >= (past ? 1 : 0))
                break;
        }
        return i;
    }
    const int stop = past ? 1 : 0;
    while (i + 1 < n && compare(s, keyOf(entry(s, node, i)), key) < stop)
        ++i;
    return i;
}

}  // namespace

// Shared by search, insert and delete.
int descendFor(NdxSlot* s, const uint8_t* key, int* leafLevel, bool past)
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
        const uint32_t i = s->numeric ? descendIndex<true>(s, lv.node, n, key, past)
                                      : descendIndex<false>(s, lv.node, n, key, past);
        lv.idx = int(i) + 1;
        block = childOf(entry(s, lv.node, i));
    }
}

// The changed nodes the other handles' paths hold are handed on first, so
// that the path read anew meets them.
int catchUp(NdxSlot* s, bool keepCursor)
{
    if (!s->othersChanged)
        return 0;
    s->othersChanged = false;
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file) && !flushPath(&other, kLoadWrite))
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
    if (!flushPath(s, 0))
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

// Next and previous: from the state before the first (after the last)
// key, down the first (last) children to a leaf; otherwise to the
// neighbouring entry, going up while a node is exhausted and down the
// edge of the next (previous) child.
int stepKey(NdxSlot* s, bool forward, char* key, int32_t* record)
{
    const Way& way = forward ? kForward : kBackward;
    if (int rc = catchUp(s, true))
        return rc;
    if (s->cursor == way.end)
        return fail(way.endDetail, way.endCode);
    if (s->cursor == Cursor::Gap) {
        // It stands before the pair that followed its deleted one: that
        // pair is the next, and the step back goes from it.
        if (forward)
            return settleAt(s, s->cursorLevel, 0, key, record);
        s->cursor = Cursor::At;
    }
    int from = 0;
    uint32_t block = s->root;
    if (s->cursor != way.start) {
        const int leaf = s->cursorLevel;
        Level& lv = s->path[leaf];
        if (!atEdge(lv, forward)) {
            lv.idx += forward ? 1 : -1;
            return settleAt(s, leaf, 0, key, record);
        }
        const int U = turningLevel(s, leaf, forward);
        if (U < 0) {
            s->cursor = way.end;
            return fail(way.endDetail, way.endCode);
        }
        Level& up = s->path[U];
        up.idx += forward ? 1 : -1;
        from = U + 1;
        block = childOf(entry(s, up.node, uint32_t(up.idx - 1)));
    }
    int rc = loadNode(s, from, block);
    if (rc != 0)
        return failPath(s, g_errno, rc);
    const int leaf = descendEdge(s, from, !forward, way.emptyDetail, &rc);
    return settleAt(s, leaf, rc, key, record);
}

int searchKey(NdxSlot* s, const uint8_t* key, int32_t* record)
{
    if (int rc = catchUp(s, false))
        return rc;
    s->cursor = Cursor::BeforeFirst;
    int L;
    if (int rc = descendFor(s, key, &L))
        return failPath(s, g_errno, rc);
    Level& lv = s->path[L];
    const uint32_t n = count(lv.node);
    if (n == 0)
        return fail(kSearchEmpty, kEmpty);
    uint32_t i = 0;
    while (i < n && compare(s, keyOf(entry(s, lv.node, i)), key) < 0)
        ++i;
    lv.idx = int(i) + 1;
    s->cursorLevel = L;
    if (i == n) {
        s->cursor = Cursor::AfterLast;
        return fail(kSearchAfterLast, kAfterLast);
    }
    s->cursor = Cursor::At;
    const uint8_t* e = entry(s, lv.node, i);
    *record = int32_t(recordOf(e));
    if (compare(s, keyOf(e), key) == 0)
        return 0;
    return fail(kSearchGreater, kGreater);
}

}  // namespace keyindex
}  // namespace zentar
