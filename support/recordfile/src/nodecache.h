// Node cache of an open key index: copies of 512-byte nodes as the file is
// to hold them, in a bounded block of memory (its table included), found
// by block number. A node is kept compact (its count and the entries it
// uses; a leaf's entries without their zero child numbers; where its
// entries share most of their bytes, the first entry and only the bytes
// of the others that differ), or whole when its unused bytes are not all
// zero, so the file gets back exactly the bytes it would have got. A changed node is one the file does not hold
// yet; the cache writes it through the caller's writer when it gives way
// (in one call with the changed nodes of neighbouring blocks it holds,
// which stay held), and all of them, in block order, on request.
//
// Memory: an open-addressing table (block -> place), the block numbers of
// nodes lately turned away (cacheTakes), and an arena used as a ring.
// Every node lies in one piece (a 4-byte block number, then its bytes),
// pieces are appended at the head, and room is made at the tail:
// a node used since the tail last passed it is moved to the head (a leaf
// then counts as unused, an interior node survives two more passes), so
// is any node while the nodes held fill less than fifteen sixteenths of
// the arena; the first other node gives way (a clock over the arena). A
// changed node's piece has room for two more entries; a node that
// outgrows its piece grows in place when it is the last one at the head,
// or takes a new piece there; its old piece is skipped when the tail
// reaches it. So making room costs what it moves or writes, never a pass
// over the whole cache.
//
// Failures: a writer that fails leaves its node in the cache, changed;
// the call that needed the room answers false and the caller writes its
// own node to the file instead. So does a ring whose piece at the tail
// the tail cannot pass (it disagrees with the table): making room never
// goes round without moving on.
#pragma once

#include "zinternal.h"

#include <cstddef>
#include <cstdint>

namespace zentar {

// What packing a node needs to know of its index.
struct NodeShape {
    size_t entrySize = 0;    // key length + 8
    uint32_t capacity = 0;   // entries that fit a block
};

// Writes `count` neighbouring blocks from `firstBlock` (disk form, 512
// bytes each) to the index file; false when the write failed.
struct NodeWriter {
    bool (*write)(void* context, uint32_t firstBlock, const uint8_t* blocks, uint32_t count);
    void* context;
};

struct CachedNode {
    uint32_t block;    // 0: an empty entry
    uint32_t offset;   // place of its piece in the arena, in units
    uint16_t units;    // size of its piece
    uint8_t form;
    uint8_t flags;     // changed: not yet in the file; passes of the tail it survives unused
};
static_assert(sizeof(CachedNode) == 12, "cache entries stay small");

struct NodeCache {
    uint32_t limit = 0;        // the module's limit when the index was opened
    uint8_t* mem = nullptr;    // one block: table, then arena
    uint32_t nodes = 0;        // budget in 512-byte nodes
    CachedNode* table = nullptr;
    uint32_t mask = 0;
    int shift = 32;
    uint32_t used = 0, most = 0;   // nodes held, and at most (half the table)
    uint8_t* arena = nullptr;
    uint32_t arenaUnits = 0;       // size of the ring
    uint32_t head = 0, tail = 0;   // next piece goes at head; the oldest lies at tail
    uint32_t span = 0;             // units from tail to head: pieces held and skipped
    uint32_t liveUnits = 0;        // units of the pieces of nodes held
    uint32_t changed = 0;          // nodes not yet in the file
    uint32_t* refused = nullptr;   // blocks lately not kept (cacheTakes), by hash
    uint32_t refusedMask = 0;
    uint32_t refusals = 0;
    NdxCacheStats stats;
};

// An empty cache for a budget of `nodes` nodes; false without memory or
// when the budget is too small to hold a whole node.
bool cacheMake(NodeCache* c, uint32_t nodes);
// Frees the memory; the limit and the counts stay.
void cacheDrop(NodeCache* c);
// Replaces the cache by one of `nodes` nodes holding the same nodes;
// a changed node that does not fit is written. False (the cache as it
// was) without memory.
bool cacheResize(NodeCache* c, const NodeShape& shape, uint32_t nodes, const NodeWriter& writer);

// Copies node `block` (disk form) into `disk` and marks it used: true when
// held. Counts a hit or a miss.
bool cacheRead(NodeCache* c, const NodeShape& shape, uint32_t block, uint8_t* disk);
bool cacheHolds(const NodeCache* c, uint32_t block);
// Whether `count` more nodes of any size fit without any giving way.
bool cacheHasRoom(const NodeCache* c, uint32_t count);
// Whether a node just read from the file, which the caller would keep
// unchanged, is worth the room: always while there is room. In a full
// cache, a node read once pushes out one that may be read again, and
// entering it costs more than a search: it is taken when it was turned
// away a short while ago (read again since), and one in eight others, so
// that what the cache holds still follows what is read, only slower. A
// walk over the whole index, or searches spread over far more nodes than
// the cache holds, then leave what the cache holds nearly as it is.
bool cacheTakes(NodeCache* c, uint32_t block);
// Keeps node `block` (disk form, block not 0), changed or not; a node held
// already stays changed. `used` marks it as used (a node read ahead is
// not). False when it could not be kept (a node giving way could not be
// written); a copy held before is then gone.
bool cacheKeep(NodeCache* c, const NodeShape& shape, uint32_t block, const uint8_t* disk, bool changed, bool used,
               const NodeWriter& writer);
// Drops node `block` without writing it.
void cacheForget(NodeCache* c, uint32_t block);
// Writes every changed node, in block order, runs of neighbouring blocks
// in one call (at most `runBlocks`); they stay held, unchanged. False when
// a write failed (the nodes not written stay changed).
bool cacheWriteChanges(NodeCache* c, const NodeShape& shape, uint32_t runBlocks, const NodeWriter& writer);

// Checks the ring against the table: every piece from tail to head is a
// skipped piece or the piece of the node the table places there, every
// node held has its piece, the counts agree. For tests.
bool cacheConsistent(const NodeCache* c);

}  // namespace zentar
