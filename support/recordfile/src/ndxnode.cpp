// Nodes in and out of the file: an open index keeps nodes as the file is
// to hold them in the node cache its file's handles share (nodecache.h).
// A descent reads the file only for nodes it has not met, and changed
// nodes reach the file when they (or changed nodes of neighbouring blocks)
// leave the cache, or in block order when the index closes. New blocks
// are made room for in the file before any node names them.
#include "ndxinternal.h"

#include <algorithm>

namespace zentar {
namespace keyindex {

int damaged(NdxSlot* s, int detail)
{
    s->damaged = true;
    return fail(detail, kFailed);
}

namespace {

bool writeNodeAt(NdxSlot* s, uint32_t block, const uint8_t* disk)
{
    return mayWrite(s) && zPwrite(s->fd, disk, kBlock, int64_t(block) * kBlock);
}

bool writeRun(void* context, uint32_t firstBlock, const uint8_t* blocks, uint32_t count)
{
    auto* s = static_cast<NdxSlot*>(context);
    return mayWrite(s) && zPwrite(s->fd, blocks, size_t(count) * kBlock, int64_t(firstBlock) * kBlock);
}

NodeWriter writerOf(NdxSlot* s) { return NodeWriter{writeRun, s}; }

// Sizes the cache for the index's blocks: it doubles up to the limit,
// keeping what it holds. Without memory it stays as it is.
void sizeCache(NdxSlot* s)
{
    NodeCache* c = s->cache();
    uint32_t want = c->nodes ? c->nodes : kCacheFirst;
    while (want < s->next && want < c->limit)
        want *= 2;
    while (want > c->limit)
        want /= 2;
    if (want < kMinCacheNodes || (c->mem && want <= c->nodes))
        return;
    cacheResize(c, s->shape, want, writerOf(s));
}

// Keeps a copy of `block` as the file is to hold it (disk form), changed
// when the file does not hold it yet. False when it could not be kept.
bool cacheNode(NdxSlot* s, uint32_t block, const uint8_t* disk, bool changed, bool used = true)
{
    NodeCache* c = s->cache();
    if (block == 0 || c->limit < kMinCacheNodes)
        return false;
    if (!c->mem || (c->nodes < s->next && c->nodes < c->limit))
        sizeCache(s);
    return cacheKeep(c, s->shape, block, disk, changed, used, writerOf(s));
}

}  // namespace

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

// Zeros past the last block in use go, unless another handle grew the
// file further since.
void cutRoom(NdxSlot* s)
{
    if (s->reserved <= s->length || zFileSize(s->fd) != s->reserved)
        return;
    zCutBack(s->fd, s->length);
    // The room other handles of this process counted on went with them:
    // they make it again before their next node needs it.
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file))
            other.reserved = std::min(other.reserved, s->length);
}

uint32_t takeBlock(NdxSlot* s)
{
    const uint32_t block = s->next++;
    s->length = std::max(s->length, int64_t(s->next) * kBlock);
    return block;
}

// Runs of neighbouring blocks per call.
bool writeChanges(NdxSlot* s) { return cacheWriteChanges(s->cache(), s->shape, kRunBlocks, writerOf(s)); }

// Keeps what readBlock read from the file: the node, and its neighbours
// when they were read too. Neighbours the cache holds by now stay as held,
// and none is kept when anything was written since the read (their bytes
// may be old).
void keepFetched(NdxSlot* s, const Fetched& f)
{
    if (f.block == 0)
        return;
    NodeCache* c = s->cache();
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

namespace {

// Reads block `block` as the file is to hold it, from the cache when it is
// there. What it reads from the file goes to keepFetched at once, or,
// given `later`, when the caller passes it on: loading a node hands on the
// node it replaces in between, so that the cache takes them in the order
// of their changes (a changed leaf just read grows in place at the head
// of the ring instead of taking a new piece).
bool readBlock(NdxSlot* s, uint32_t block, uint8_t* node, Fetched* later)
{
    NodeCache* c = s->cache();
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

}  // namespace

int writeBlock(NdxSlot* s, uint32_t block, uint8_t* node, int writeErr)
{
    if (block == 0)
        return damaged(s, kChildNumber);   // the header's block is never a node's
    const bool interior = !isLeaf(s, node);
    const uint32_t n = count(node);
    if (interior)
        setCount(node, n - 1);   // the last child is not counted on disk
    bool ok = cacheNode(s, block, node, true);
    if (!ok) {
        cacheForget(s->cache(), block);
        ok = writeNodeAt(s, block, node);
    }
    if (interior)
        setCount(node, n);
    return ok ? 0 : fail(writeErr, kWriteFailed);
}

// Checks that the block is a node that fits it.
int readNode(NdxSlot* s, uint32_t block, uint8_t* node, int readErr, Fetched* later)
{
    if (block == 0 || block >= s->next)
        return damaged(s, kChildNumber);
    if (!readBlock(s, block, node, later))
        return fail(readErr, kFailed);
    uint32_t n = count(node);
    if (n > capacity(s))
        return damaged(s, kNodeCount);
    // An interior node may hold only its last child: count 0 on disk.
    if (childOf(entry(s, node, 0)) != 0) {
        if (n + 1 > capacity(s))
            return damaged(s, kNodeCount);
        setCount(node, n + 1);
    }
    return 0;
}

}  // namespace keyindex
}  // namespace zentar
