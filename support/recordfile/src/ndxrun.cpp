// Runs of equal keys. Equal keys fill runs of leaves in record order, and
// an insert or delete finds the place of its pair within the run without
// walking the run's leaves: by one descent to where the run ends (a pair
// above every record of the key, the usual append), else by a descent that
// searches, at each level, the children the run spans by the first pair
// below each. The place found is the place the walk finds.
#include "ndxinternal.h"

namespace zentar {
namespace keyindex {

namespace {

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
    return readNode(s, block, node, kLoadRead);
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
            return damaged(s, kDamagedTree);
        if (int rc = peekNode(s, block, node))
            return rc;
        const uint32_t n = count(node);
        if (isLeaf(s, node) != (L == s->leafLevel))
            return damaged(s, kDamagedTree);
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

}  // namespace

// The last leaf of the run whose first pair is below the pair, or the
// run's first leaf: the leaves before it hold only pairs below it, so a
// walk from the run's first leaf would have passed them.
int seekInRun(NdxSlot* s, const uint8_t* key, uint32_t record, int* leafLevel)
{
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
            const int U = turningLevel(s, L, false);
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

}  // namespace keyindex
}  // namespace zentar
