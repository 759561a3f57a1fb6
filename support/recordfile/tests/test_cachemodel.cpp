// The node cache on its own, against a model: a map of what the file holds
// and of what it is to hold. Random nodes of every form and size are kept,
// changed, read, forgotten and written back through caches of 4 to 64
// nodes, so that nodes give way, move, grow in place and wrap around the
// arena all the time; a writer that fails now and then leaves its node
// changed in the cache. After every step the cache's ring and table agree,
// a node read from the cache is the latest one, and a node it does not
// hold is in the file.
#include "nodecache.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace zentar;

namespace {

constexpr size_t kNodeBytes = 512;
using Node = std::string;   // 512 bytes, disk form

struct FakeFile {
    std::map<uint32_t, Node> blocks;
    int failEvery = 0;   // every n-th write fails (0: none)
    int writes = 0;

    static bool write(void* context, uint32_t first, const uint8_t* bytes, uint32_t count)
    {
        auto* f = static_cast<FakeFile*>(context);
        if (f->failEvery && ++f->writes % f->failEvery == 0)
            return false;
        for (uint32_t k = 0; k < count; ++k)
            f->blocks[first + k] = Node(reinterpret_cast<const char*>(bytes) + k * kNodeBytes, kNodeBytes);
        return true;
    }
};

uint32_t childOf(const uint8_t* e) { return getU32(e); }

// A node of the given shape: a leaf of n entries (zero children), an
// interior node of n keyed entries and a last child, or whole (bytes
// after its entries not zero, as another writer may leave them).
Node makeNode(const NodeShape& sh, std::mt19937& rng)
{
    Node d(kNodeBytes, '\0');
    auto* p = reinterpret_cast<uint8_t*>(&d[0]);
    const uint32_t kind = rng() % 8;
    uint32_t n = rng() % (sh.capacity + 1);
    const bool interior = kind >= 5 && n < sh.capacity;
    putU32(p, n);
    const uint32_t entries = interior ? n + 1 : n;
    // Half the nodes have entries alike but for a few bytes (keys close
    // together, children of one file), which the cache keeps by columns.
    const bool alike = rng() % 2 == 0;
    const uint32_t varying = rng() % 4;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* e = p + 4 + i * sh.entrySize;
        if (alike && i > 0) {
            std::memcpy(e, p + 4, sh.entrySize);
            for (uint32_t v = 0; v < varying; ++v)
                e[(interior ? 0 : 4) + rng() % (sh.entrySize - (interior ? 0 : 4))] = uint8_t(rng());
            if (interior && childOf(e) == 0)
                putU32(e, 1);
            continue;
        }
        putU32(e, interior ? 1 + rng() % 1000 : 0);
        for (size_t b = 4; b < sh.entrySize; ++b)
            e[b] = uint8_t(rng());
    }
    if (kind == 7)
        p[kNodeBytes - 1 - rng() % 8] = uint8_t(1 + rng() % 255);   // not all zero: kept whole
    return d;
}

const uint8_t* bytesOf(const Node& n) { return reinterpret_cast<const uint8_t*>(n.data()); }

// The nodes of a numeric index: entries of 16 bytes, 31 to a node.
NodeShape numericShape()
{
    NodeShape sh;
    sh.entrySize = 16;
    sh.capacity = 31;
    return sh;
}

struct Model {
    NodeShape shape;
    NodeCache cache;
    FakeFile file;
    std::map<uint32_t, Node> latest;   // what the file is to hold

    NodeWriter writer() { return NodeWriter{FakeFile::write, &file}; }

    // A node the cache does not hold is in the file as it is to be.
    ::testing::AssertionResult agrees(uint32_t block)
    {
        auto it = latest.find(block);
        Node got(kNodeBytes, '\0');
        const bool held = cacheRead(&cache, shape, block, reinterpret_cast<uint8_t*>(&got[0]));
        if (it == latest.end())
            return held ? ::testing::AssertionFailure() << "block " << block << " held but never kept"
                        : ::testing::AssertionSuccess();
        if (held && got != it->second)
            return ::testing::AssertionFailure() << "block " << block << ": the cache holds another node";
        if (!held && file.blocks[block] != it->second)
            return ::testing::AssertionFailure() << "block " << block << ": not held, and the file is behind";
        return ::testing::AssertionSuccess();
    }
};

struct Case {
    const char* name;
    int keyLength;
    uint32_t cacheNodes;
    uint32_t blocks;     // blocks in play
    int failEvery;       // writer failures
    uint32_t growTo;     // cacheResize halfway (0: none)
};

}  // namespace

TEST(NodeCacheModel, RandomOperationsAgreeWithTheModel)
{
    const Case cases[] = {
        {"numeric keys, smallest cache", 8, 4, 40, 0, 0},
        {"numeric keys, 8 nodes", 8, 8, 60, 0, 0},
        {"6-byte keys, 16 nodes, failing writes", 6, 16, 120, 7, 0},
        {"100-byte keys, 8 nodes", 100, 8, 50, 0, 0},
        {"20-byte keys, 64 nodes, most held", 20, 64, 90, 0, 0},
        {"numeric keys, 8 nodes grown to 64", 8, 8, 150, 0, 64},
        {"20-byte keys, 32 nodes, failing writes", 20, 32, 400, 3, 0},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Model m;
        m.shape.entrySize = size_t(cs.keyLength) + 8;
        m.shape.capacity = uint32_t((kNodeBytes - 4) / m.shape.entrySize);
        m.file.failEvery = cs.failEvery;
        ASSERT_TRUE(cacheMake(&m.cache, cs.cacheNodes));
        std::mt19937 rng(cs.cacheNodes * 131u + cs.blocks);
        const int steps = 6000;
        for (int step = 0; step < steps; ++step) {
            if (cs.growTo && step == steps / 2) {
                ASSERT_TRUE(cacheResize(&m.cache, m.shape, cs.growTo, m.writer()));
            }
            // A few blocks are hot, as interior nodes are.
            const uint32_t block = rng() % 4 == 0 ? 1 + rng() % 4 : 1 + rng() % cs.blocks;
            const uint32_t op = rng() % 10;
            if (op < 4) {
                // Changed: the cache keeps it, or the caller writes it.
                const Node n = makeNode(m.shape, rng);
                m.latest[block] = n;
                if (!cacheKeep(&m.cache, m.shape, block, bytesOf(n), true, true, m.writer())) {
                    ASSERT_FALSE(cacheHolds(&m.cache, block));
                    m.file.blocks[block] = n;
                }
            } else if (op < 6) {
                // Read from the file on a miss, kept unchanged (used, or
                // read ahead).
                if (!cacheHolds(&m.cache, block)) {
                    if (!m.latest.count(block)) {
                        m.latest[block] = makeNode(m.shape, rng);
                        m.file.blocks[block] = m.latest[block];
                    }
                    ASSERT_TRUE(m.agrees(block));
                    cacheKeep(&m.cache, m.shape, block, bytesOf(m.file.blocks[block]), false, op == 4, m.writer());
                }
            } else if (op < 9) {
                ASSERT_TRUE(m.agrees(block));
            } else if (rng() % 8 == 0) {
                // Another handle wrote the block: the copy held is dropped.
                const Node n = makeNode(m.shape, rng);
                m.latest[block] = n;
                m.file.blocks[block] = n;
                cacheForget(&m.cache, block);
            } else if (rng() % 16 == 0) {
                if (cacheWriteChanges(&m.cache, m.shape, 4, m.writer())) {
                    ASSERT_EQ(m.cache.changed, 0u);
                }
            }
            ASSERT_TRUE(cacheConsistent(&m.cache)) << "step " << step;
        }
        for (uint32_t b = 1; b <= cs.blocks; ++b)
            ASSERT_TRUE(m.agrees(b));
        m.file.failEvery = 0;
        ASSERT_TRUE(cacheWriteChanges(&m.cache, m.shape, 4, m.writer()));
        for (const auto& kv : m.latest)
            EXPECT_TRUE(m.file.blocks[kv.first] == kv.second) << "block " << kv.first << " after writing back";
        EXPECT_GT(m.cache.stats.evictions, 100u) << "nodes gave way";
        EXPECT_GT(m.cache.stats.moved, 100u) << "nodes moved";
        cacheDrop(&m.cache);
    }
}

// Room is made at the tail, one node at a time: keeping a node costs a
// bounded number of moves and writes whatever the cache holds. A cache of
// 64 nodes over 2,000 blocks, each kept node changed and so written when
// it gives way: every keep moves few nodes and lets about one go. Nodes
// of one entry fill the table before the arena: moving nodes then frees
// nothing (each keep moved a whole turn of the ring, about 1,000 nodes).
TEST(NodeCacheModel, MakingRoomMovesFewNodesPerKeep)
{
    for (const bool tiny : {false, true}) {
        SCOPED_TRACE(tiny ? "nodes of one entry" : "nodes of any size");
        Model m;
        m.shape.entrySize = 16;
        m.shape.capacity = 31;
        ASSERT_TRUE(cacheMake(&m.cache, 64));
        std::mt19937 rng(5);
        const int keeps = 20000;
        for (int i = 0; i < keeps; ++i) {
            const uint32_t block = 1 + rng() % 2000;
            Node n = makeNode(m.shape, rng);
            if (tiny) {
                n.assign(kNodeBytes, '\0');
                auto* p = reinterpret_cast<uint8_t*>(&n[0]);
                putU32(p, 1);
                putU32(p + 8, block);
            }
            m.latest[block] = n;
            ASSERT_TRUE(cacheKeep(&m.cache, m.shape, block, bytesOf(n), true, true, m.writer()));
        }
        ASSERT_TRUE(cacheConsistent(&m.cache));
        EXPECT_LE(m.cache.stats.moved, uint64_t(keeps) * 2);
        EXPECT_LE(m.cache.stats.evictions, uint64_t(keeps));
        EXPECT_GT(m.cache.stats.evictions, uint64_t(keeps) * 8 / 10);
        cacheDrop(&m.cache);
    }
}

// Nodes whose entries share most of their bytes are kept by columns: a
// numeric leaf of 21 keys close together with record numbers below 2^24,
// and an interior node over blocks of one file, read back byte for byte
// in a fraction of their plain size (a leaf's 256 bytes of entries, an
// interior node's 352).
TEST(NodeCacheModel, CloseKeysAreKeptByColumns)
{
    const NodeShape sh = numericShape();
    NodeCache cache;
    ASSERT_TRUE(cacheMake(&cache, 64));
    FakeFile file;
    const NodeWriter writer{FakeFile::write, &file};
    std::mt19937 rng(21);
    Node leaf(kNodeBytes, '\0'), interior(kNodeBytes, '\0');
    auto* l = reinterpret_cast<uint8_t*>(&leaf[0]);
    auto* in = reinterpret_cast<uint8_t*>(&interior[0]);
    putU32(l, 21);
    putU32(in, 21);   // 21 keys and the last child
    for (uint32_t i = 0; i < 22; ++i) {
        const double key = 4123456.0 + 3 * i;
        if (i < 21) {
            putU32(l + 4 + i * 16 + 4, 1 + rng() % 8000000);
            std::memcpy(l + 4 + i * 16 + 8, &key, 8);
        }
        putU32(in + 4 + i * 16, 190000 + rng() % 10000);
        std::memcpy(in + 4 + i * 16 + 8, &key, 8);
    }
    ASSERT_TRUE(cacheKeep(&cache, sh, 7, bytesOf(leaf), false, true, writer));
    ASSERT_TRUE(cacheKeep(&cache, sh, 8, bytesOf(interior), true, true, writer));
    ASSERT_TRUE(cacheConsistent(&cache));
    for (const auto& [block, node, most] :
         {std::make_tuple(7u, &leaf, 4 + 12 + 2 + 20 * 6), std::make_tuple(8u, &interior, 4 + 16 + 2 + 21 * 7)}) {
        SCOPED_TRACE(block);
        Node got(kNodeBytes, '\0');
        ASSERT_TRUE(cacheRead(&cache, sh, block, reinterpret_cast<uint8_t*>(&got[0])));
        EXPECT_TRUE(got == *node);
        uint32_t units = 0;
        for (uint32_t i = 0; i <= cache.mask; ++i)
            if (cache.table[i].block == block)
                units = cache.table[i].units;
        // The piece: its block number, the node, room for two more
        // entries of a changed one.
        EXPECT_LE(units * 8, 4 + most + (block == 8 ? 32 : 0) + 7) << "bytes of its piece";
    }
    ASSERT_TRUE(cacheWriteChanges(&cache, sh, 4, writer));
    EXPECT_TRUE(file.blocks[8] == interior);
    cacheDrop(&cache);
}

// Block 0 marks an empty table entry and is never a node's. Before,
// forgetting block 0 (as the index does after the cache refused a node)
// took an empty entry for it: one node fewer counted, and a piece of 0
// units put over the piece at the start of the arena, which the tail then
// never passed.
TEST(NodeCacheModel, BlockZeroIsNeverHeld)
{
    Model m;
    m.shape = numericShape();
    ASSERT_TRUE(cacheMake(&m.cache, 4));
    std::mt19937 rng(5);
    for (uint32_t block : {1u, 2u}) {
        m.latest[block] = makeNode(m.shape, rng);
        ASSERT_TRUE(cacheKeep(&m.cache, m.shape, block, bytesOf(m.latest[block]), true, true, m.writer()));
    }
    Node got(kNodeBytes, '\0');
    EXPECT_FALSE(cacheHolds(&m.cache, 0));
    EXPECT_FALSE(cacheRead(&m.cache, m.shape, 0, reinterpret_cast<uint8_t*>(&got[0])));
    cacheForget(&m.cache, 0);
    EXPECT_EQ(m.cache.used, 2u);
    ASSERT_TRUE(cacheConsistent(&m.cache));
    ASSERT_TRUE(cacheWriteChanges(&m.cache, m.shape, 4, m.writer()));
    for (uint32_t block : {1u, 2u}) {
        EXPECT_TRUE(cacheHolds(&m.cache, block)) << block;
        EXPECT_TRUE(m.agrees(block)) << block;
        EXPECT_TRUE(m.file.blocks[block] == m.latest[block]) << block;
    }
    cacheDrop(&m.cache);
}

// A ring that disagrees with its table (a piece at the tail that the tail
// cannot pass) refuses a node that needs room instead of looking for room
// for ever; the caller then writes the node itself. Nothing is written
// on the cache's behalf.
TEST(NodeCacheModel, ARingThatCannotBePassedRefusesInsteadOfSpinning)
{
    const NodeShape sh = numericShape();
    struct Case {
        const char* what;
        uint32_t header[2];   // the 8 bytes put at the tail's piece
    };
    const Case cases[] = {
        {"a skipped piece of 0 units", {0, 0}},
        {"a skipped piece past the ring", {0, 100000}},
        {"a piece of a block not held", {77, 0}},
    };
    Node whole(kNodeBytes, '\0');
    whole[kNodeBytes - 1] = 1;   // kept whole: a piece of 65 units
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeCache cache;
        ASSERT_TRUE(cacheMake(&cache, 4));
        FakeFile file;
        const NodeWriter writer{FakeFile::write, &file};
        ASSERT_TRUE(cacheKeep(&cache, sh, 1, bytesOf(whole), true, true, writer));
        ASSERT_TRUE(cacheKeep(&cache, sh, 2, bytesOf(whole), true, true, writer));
        std::memcpy(cache.arena + size_t(cache.tail) * 8, c.header, 8);
        EXPECT_FALSE(cacheConsistent(&cache));
        EXPECT_FALSE(cacheKeep(&cache, sh, 3, bytesOf(whole), true, true, writer));
        EXPECT_FALSE(cacheHolds(&cache, 3));
        EXPECT_TRUE(file.blocks.empty());
        cacheDrop(&cache);
    }
}
