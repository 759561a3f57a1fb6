// Two handles of one key index in one process: a change through either is
// what the other searches, steps and changes from. Each cursor stands where
// it stood: at its pair, or, when the other handle deleted that pair,
// before the pair that followed it.
#include "ztest.h"
#include "zindex.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

using namespace zt;
using namespace zentar;

namespace handles {

using Kind = KeyKind;

const Kind kKinds[] = {
    {"numeric keys, many equal", 'N', 8, 40},
    {"100-byte character keys", 'C', 100, 400},
};

std::string show(const Kind& k, const IndexPair& p)
{
    std::ostringstream os;
    if (k.type == 'N') {
        double d;
        std::memcpy(&d, p.first.data(), 8);
        os << d;
    } else {
        os << p.first.substr(0, 5);
    }
    os << "/" << p.second;
    return os.str();
}

// The pairs in index order (equal keys in record order); keys of one kind
// are compared as their texts or numbers, and the numbers used here are
// never negative, so their bytes compare as the numbers do only for equal
// values: the order is taken from the values.
struct Pairs {
    const Kind& kind;
    std::vector<IndexPair> all;

    bool less(const IndexPair& a, const IndexPair& b) const
    {
        if (kind.type == 'N') {
            double x, y;
            std::memcpy(&x, a.first.data(), 8);
            std::memcpy(&y, b.first.data(), 8);
            return x < y || (x == y && a.second < b.second);
        }
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    }
    // The first pair not below p.
    size_t from(const IndexPair& p) const
    {
        return size_t(std::lower_bound(all.begin(), all.end(), p, [&](const IndexPair& a, const IndexPair& b) {
                          return less(a, b);
                      }) -
                      all.begin());
    }
    bool holds(const IndexPair& p) const
    {
        const size_t i = from(p);
        return i < all.size() && all[i] == p;
    }
};

// What a handle's cursor is, as the model has it. A change through the
// other handle is taken at this handle's next call.
struct Cursor {
    enum { Before, At, Gap, After } state = Before;
    IndexPair pair;
    bool othersChanged = false;
};

struct TwoHandles {
    const Kind& kind;
    std::string p;
    DBHANDLE h[2] = {nullptr, nullptr};
    Cursor c[2];
    Pairs m;
    std::string where;
    std::string failure;

    TwoHandles(const Kind& k, const std::string& name) : kind(k), m{k, {}}
    {
        p = path(name);
        std::remove(p.c_str());
        if (ndxCreate(p.c_str(), "KEY", kind.keyLen, kind.type) != 0 || ndxOpen(p.c_str(), &h[0]) != 0 ||
            ndxOpen(p.c_str(), &h[1]) != 0)
            fault("open: detail " + std::to_string(dBerrno()));
    }
    ~TwoHandles()
    {
        for (DBHANDLE x : h)
            if (x)
                ndxClose(x);
    }
    bool ok() const { return failure.empty(); }
    void fault(const std::string& what)
    {
        if (failure.empty())
            failure = where + ": " + what;
    }

    // Before a call through handle i: the other handle's changes since its
    // last call move its cursor to where its pair now stands.
    void takeChanges(int i)
    {
        Cursor& cur = c[i];
        if (!cur.othersChanged)
            return;
        cur.othersChanged = false;
        if (cur.state != Cursor::At && cur.state != Cursor::Gap)
            return;
        const size_t at = m.from(cur.pair);
        if (at == m.all.size()) {
            cur.state = Cursor::After;
        } else {
            if (m.all[at] != cur.pair)
                cur.state = Cursor::Gap;
            cur.pair = m.all[at];
        }
    }
    void changed(int i)
    {
        c[i].state = Cursor::Before;
        c[1 - i].othersChanged = true;
    }

    void insert(int i, const IndexPair& pair)
    {
        takeChanges(i);
        if (ndxInsert(h[i], pair.first.c_str(), pair.second) != 0)
            fault("insert " + show(kind, pair) + " through " + std::to_string(i) + ": detail " +
                  std::to_string(dBerrno()));
        if (!m.holds(pair))
            m.all.insert(m.all.begin() + long(m.from(pair)), pair);
        changed(i);
    }
    void erase(int i, const IndexPair& pair)
    {
        takeChanges(i);
        const bool there = m.holds(pair);
        const int rc = ndxDelete(h[i], pair.first.c_str(), pair.second);
        if (rc != (there ? 0 : 7))
            fault("delete " + show(kind, pair) + " through " + std::to_string(i) + ": rc " + std::to_string(rc) +
                  " (detail " + std::to_string(dBerrno()) + ")");
        if (there)
            m.all.erase(m.all.begin() + long(m.from(pair)));
        changed(i);
    }

    void expect(int i, const std::string& what, int rc, int want, const IndexPair& got, const IndexPair* pair)
    {
        if (rc != want) {
            fault(what + " through " + std::to_string(i) + ": rc " + std::to_string(rc) + " (detail " +
                  std::to_string(dBerrno()) + "), expected " + std::to_string(want));
        } else if (rc == 0 && pair && got != *pair) {
            const size_t found = m.holds(got) ? m.from(got) : m.all.size();
            fault(what + " through " + std::to_string(i) + ": got " + show(kind, got) + " (place " +
                  (found < m.all.size() ? std::to_string(found) : std::string("nowhere")) + "), expected " +
                  show(kind, *pair) + " (place " + std::to_string(m.from(*pair)) + " of " +
                  std::to_string(m.all.size()) + ")");
        }
    }

    void step(int i, bool forward)
    {
        takeChanges(i);
        Cursor& cur = c[i];
        int want = 0;
        if (forward) {
            if (cur.state == Cursor::Before) {
                if (m.all.empty()) {
                    want = 7;
                } else {
                    cur.state = Cursor::At;
                    cur.pair = m.all.front();
                }
            } else if (cur.state == Cursor::Gap) {
                cur.state = Cursor::At;
            } else if (cur.state == Cursor::After || m.from(cur.pair) + 1 >= m.all.size()) {
                cur.state = Cursor::After;
                want = 9;
            } else {
                cur.pair = m.all[m.from(cur.pair) + 1];
            }
        } else {
            if (cur.state == Cursor::After) {
                if (m.all.empty()) {
                    want = 7;
                } else {
                    cur.state = Cursor::At;
                    cur.pair = m.all.back();
                }
            } else if (cur.state == Cursor::Before || m.from(cur.pair) == 0) {
                cur.state = Cursor::Before;
                want = 11;
            } else {
                cur.state = Cursor::At;
                cur.pair = m.all[m.from(cur.pair) - 1];
            }
        }
        IndexPair got{std::string(size_t(kind.keyLen), '\0'), 0};
        const int rc = forward ? ndxNext(h[i], &got.first[0], &got.second)
                               : ndxPrevious(h[i], &got.first[0], &got.second);
        expect(i, forward ? "next" : "previous", rc, want, got, &cur.pair);
    }

    void current(int i)
    {
        takeChanges(i);
        const Cursor& cur = c[i];
        const int want = cur.state == Cursor::Before ? 11 : cur.state == Cursor::After ? 9 : 0;
        IndexPair got{std::string(size_t(kind.keyLen), '\0'), 0};
        const int rc = ndxCurrent(h[i], &got.first[0], &got.second);
        expect(i, "current", rc, want, got, &cur.pair);
    }

    void search(int i, const std::string& key)
    {
        takeChanges(i);
        Cursor& cur = c[i];
        // The first pair whose key is not below the key: the lowest record.
        const size_t at = m.from({key, 0});
        const bool equal = at < m.all.size() && !m.less({key, INT32_MAX}, m.all[at]);
        const int want = m.all.empty() ? 7 : at == m.all.size() ? 9 : equal ? 0 : 8;
        int32_t rec = -1;
        const int rc = dBtkey(h[i], key.c_str(), &rec);
        cur.state = m.all.empty() ? Cursor::Before : at == m.all.size() ? Cursor::After : Cursor::At;
        if (cur.state == Cursor::At)
            cur.pair = m.all[at];
        const IndexPair got{cur.state == Cursor::At ? m.all[at].first : key, rec};
        expect(i, "search " + show(kind, {key, 0}), rc, want, got, (rc == 0 || rc == 8) ? &cur.pair : nullptr);
    }

    void firstOrLast(int i, bool first)
    {
        first ? ndxFirst(h[i]) : ndxLast(h[i]);
        c[i].state = first ? Cursor::Before : Cursor::After;
    }

    void reopen(int i)
    {
        const int rc = ndxClose(h[i]);
        h[i] = nullptr;
        if (rc != 0 || ndxOpen(p.c_str(), &h[i]) != 0)
            fault("reopen " + std::to_string(i) + ": detail " + std::to_string(dBerrno()));
        c[i] = Cursor();
    }

    // Both closed, the file opened again: it holds the model's pairs.
    void checkFile()
    {
        for (DBHANDLE& x : h) {
            if (x && ndxClose(x) != 0)
                fault("close: detail " + std::to_string(dBerrno()));
            x = nullptr;
        }
        if (!ok())
            return;
        DBHANDLE x = nullptr;
        if (ndxOpen(p.c_str(), &x) != 0)
            return fault("open after closing: detail " + std::to_string(dBerrno()));
        if (walkIndex(x, size_t(kind.keyLen)) != m.all)
            fault("the closed file does not hold the pairs");
        ndxClose(x);
    }
};

// Random changes, searches and steps through either handle, every answer
// checked; the file checked once both are closed.
std::string run(const Kind& kind, uint32_t nodes, uint32_t seed, int operations)
{
    CacheLimit limit(nodes);
    TwoHandles t(kind, "handles.ndx");
    std::mt19937 rng(seed);
    auto anyKey = [&] { return kindKey(kind, rng() % kind.values); };
    auto anyPair = [&] { return IndexPair{anyKey(), 1 + int32_t(rng() % 5000)}; };
    for (int step = 1; step <= operations && t.ok(); ++step) {
        t.where = "operation " + std::to_string(step);
        const int i = int(rng() % 2);
        const uint32_t what = rng() % 100;
        if (what < 35 || t.m.all.size() < 8) {
            t.insert(i, anyPair());
        } else if (what < 45) {
            t.erase(i, t.m.all[rng() % t.m.all.size()]);
        } else if (what < 50) {
            // The pair the other handle stands at, or the one after it.
            const Cursor& other = t.c[1 - i];
            if (other.state == Cursor::At || other.state == Cursor::Gap) {
                const size_t at = t.m.from(other.pair) + rng() % 2;
                if (at < t.m.all.size())
                    t.erase(i, t.m.all[at]);
            }
        } else if (what < 52) {
            t.erase(i, anyPair());
        } else if (what < 75) {
            t.search(i, rng() % 8 ? anyKey() : kindKey(kind, kind.values + 1));
            for (int k = 0, n = 1 + int(rng() % 12); k < n && t.ok(); ++k)
                t.step(i, rng() % 2);
        } else if (what < 88) {
            for (int k = 0, n = 1 + int(rng() % 40); k < n && t.ok(); ++k)
                t.step(i, rng() % 3 != 0);
        } else if (what < 93) {
            const bool first = rng() % 2;
            t.firstOrLast(i, first);
            for (int k = 0, n = 1 + int(rng() % 8); k < n && t.ok(); ++k)
                t.step(i, first);
        } else if (what < 98) {
            t.current(i);
        } else {
            t.reopen(i);
        }
    }
    t.where = "at the end";
    t.checkFile();
    return t.failure;
}

TEST(IndexHandles, EachCursorAgreesWithAnOrderedModel)
{
    for (const Kind& kind : kKinds) {
        for (uint32_t nodes : {0u, 8u, 64u, kNodeCacheDefault}) {
            for (uint32_t seed = 1; seed <= 2; ++seed) {
                const std::string failure = run(kind, nodes, seed * 6007u + nodes, 3000);
                EXPECT_EQ(failure, "") << kind.name << ", cache " << nodes << ", seed " << seed;
            }
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// One handle walks past the last key; the other moves keys and deletes
// pairs, splitting the root and the nodes on the first handle's path. The
// first then searches, steps back and forth and walks every place; a pair
// it stands at is deleted under it; the index empties and grows again.
TEST(IndexHandles, AWalkPastTheEndThenChangesThroughTheOther)
{
    for (const Kind& kind : kKinds) {
        for (uint32_t nodes : {0u, 8u, 64u, kNodeCacheDefault}) {
            CacheLimit limit(nodes);
            TwoHandles t(kind, "walked.ndx");
            const uint32_t values = kind.values;
            t.where = "building";
            for (uint32_t v = 0; v < 300 && t.ok(); ++v)
                t.insert(0, {kindKey(kind, v * 7919u % values), int32_t(v + 1)});
            t.where = "walk past the last key";
            t.firstOrLast(0, true);
            while (t.ok() && t.c[0].state != Cursor::After)
                t.step(0, true);
            t.where = "moves and deletes through the other handle";
            for (uint32_t v = 0; v < 120 && t.ok(); ++v) {
                const IndexPair moved = t.m.all[(v * 37) % t.m.all.size()];
                t.erase(1, moved);
                t.insert(1, {kindKey(kind, v % 7), moved.second});
            }
            t.erase(1, t.m.all[t.m.all.size() / 5]);
            t.where = "search near the start, steps";
            t.search(0, kindKey(kind, 3));
            for (int k = 0; k < 40 && t.ok(); ++k)
                t.step(0, k % 2 == 1);
            for (int k = 0; k < 60 && t.ok(); ++k)
                t.step(0, true);
            t.where = "every place";
            t.firstOrLast(0, true);
            while (t.ok() && t.c[0].state != Cursor::After) {
                t.step(0, true);
                const bool back = t.c[0].state == Cursor::At && t.m.from(t.c[0].pair) > 0;
                for (int k = 0; k < 2 && t.ok() && back; ++k)
                    t.step(0, k == 1);
            }
            t.where = "the pair it stands at deleted";
            t.search(0, kindKey(kind, 5));
            const IndexPair at = t.c[0].pair;
            t.erase(1, at);
            t.current(0);
            t.step(0, true);   // the pair that followed
            t.step(0, false);  // the one before the deleted pair
            t.step(0, false);
            t.where = "the pair before which it stands deleted too";
            t.search(0, kindKey(kind, 6));
            t.erase(1, t.c[0].pair);
            t.current(0);   // the pair that followed
            if (t.c[0].state == Cursor::Gap)
                t.erase(1, t.c[0].pair);
            t.step(0, true);
            t.where = "all deleted through the other";
            t.search(0, kindKey(kind, 2));
            while (t.ok() && !t.m.all.empty())
                t.erase(1, t.m.all.back());
            t.step(0, true);
            t.step(0, false);
            t.where = "growing again";
            for (uint32_t v = 0; v < 200 && t.ok(); ++v)
                t.insert(v % 2, {kindKey(kind, v * 13 % values), int32_t(v + 1)});
            t.search(1, kindKey(kind, 4));
            for (int k = 0; k < 30 && t.ok(); ++k)
                t.step(1, k % 3 != 0);
            t.where = "closed";
            t.checkFile();
            EXPECT_EQ(t.failure, "") << kind.name << ", cache " << nodes;
        }
    }
}

// A second handle opened while the first holds changes its header does not
// show yet (a root that split): it searches the index as it stands.
TEST(IndexHandles, OpenedWhileAnotherHoldsChanges)
{
    const Kind& kind = kKinds[1];
    CacheLimit limit(kNodeCacheDefault);
    const std::string p = path("late.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "KEY", kind.keyLen, kind.type), 0);
    DBHANDLE first = nullptr, late = nullptr;
    ASSERT_EQ(ndxOpen(p.c_str(), &first), 0);
    for (uint32_t v = 0; v < 200; ++v)
        ASSERT_EQ(ndxInsert(first, kindKey(kind, v).c_str(), int32_t(v + 1)), 0);
    ASSERT_GT(ndxDepth(first), 2);
    ASSERT_EQ(ndxOpen(p.c_str(), &late), 0);
    for (uint32_t v = 0; v < 200; ++v) {
        int32_t rec = 0;
        ASSERT_EQ(dBtkey(late, kindKey(kind, v).c_str(), &rec), 0) << v;
        EXPECT_EQ(rec, int32_t(v + 1));
    }
    ASSERT_EQ(ndxInsert(late, kindKey(kind, 1000).c_str(), 1001), 0);
    EXPECT_EQ(ndxClose(late), 0);
    EXPECT_EQ(ndxClose(first), 0);
    DBHANDLE again = nullptr;
    ASSERT_EQ(ndxOpen(p.c_str(), &again), 0);
    EXPECT_EQ(walkIndex(again, size_t(kind.keyLen)).size(), 201u);
    EXPECT_EQ(ndxClose(again), 0);
}

// A key looked up through one handle and inserted through the other, by
// turns, reads and writes the file no more than one handle doing both:
// what either hands on is in the cache the handles of the file share.
// Both files close to the same bytes.
TEST(IndexHandles, TakingTurnsCostsWhatOneHandleCosts)
{
    for (const Kind& kind : kKinds) {
        CacheLimit limit(kNodeCacheDefault);
        struct Calls {
            uint64_t reads, writes;
        };
        auto run = [&](const std::string& p, bool two) {
            EXPECT_EQ(ndxCreate(p.c_str(), "KEY", kind.keyLen, kind.type), 0);
            DBHANDLE reader = nullptr, writer = nullptr;
            EXPECT_EQ(ndxOpen(p.c_str(), &writer), 0);
            if (two)
                EXPECT_EQ(ndxOpen(p.c_str(), &reader), 0);
            else
                reader = writer;
            std::mt19937 rng(5);
            const Calls start{zReadCalls(), zWriteCalls()};
            for (int i = 0; i < 3000; ++i) {
                const std::string k = kindKey(kind, rng() % kind.values);
                int32_t rec = 0;
                const int rc = dBtkey(reader, k.c_str(), &rec);
                EXPECT_TRUE(rc == 0 || rc == 7 || rc == 8 || rc == 9) << rc;
                EXPECT_EQ(ndxInsert(writer, k.c_str(), i + 1), 0);
            }
            const Calls used{zReadCalls() - start.reads, zWriteCalls() - start.writes};
            if (two) {
                EXPECT_EQ(ndxClose(reader), 0);
            }
            EXPECT_EQ(ndxClose(writer), 0);
            return used;
        };
        const std::string onePath = path("one.ndx"), twoPath = path("two.ndx");
        const Calls one = run(onePath, false), two = run(twoPath, true);
        EXPECT_LE(two.reads, one.reads + 4) << kind.name;
        EXPECT_LE(two.writes, one.writes + 4) << kind.name;
        EXPECT_TRUE(bytes(onePath) == bytes(twoPath)) << kind.name;
    }
}

}  // namespace handles

namespace handles {

// Two handles, one closed and opened again while the file holds the zeros
// the other grew it by for its splits: whichever closes last, and whether
// the reopened one changes the index, the closed file ends with its last
// block in use, as a close of one handle leaves it. Before, the reopened
// handle took those zeros for blocks in use, and when it closed last the
// file kept up to 63 blocks of zeros past its last block.
TEST(IndexHandles, ClosingCutsTheZerosPastTheLastBlock)
{
    const Kind& kind = kKinds[0];
    CacheLimit limit(kNodeCacheDefault);
    for (const bool reopenedClosesLast : {false, true}) {
        for (const bool reopenedInserts : {false, true}) {
            SCOPED_TRACE(std::string(reopenedClosesLast ? "the reopened handle" : "the other") + " closes last" +
                         (reopenedInserts ? ", the reopened one inserting" : ""));
            const std::string p = path("zeros.ndx");
            std::remove(p.c_str());
            ASSERT_EQ(ndxCreate(p.c_str(), "KEY", kind.keyLen, kind.type), 0);
            DBHANDLE a = nullptr, b = nullptr;
            ASSERT_EQ(ndxOpen(p.c_str(), &a), 0);
            ASSERT_EQ(ndxOpen(p.c_str(), &b), 0);
            int32_t r = 0;
            auto insert = [&](DBHANDLE h, int n) {
                for (int i = 0; i < n; ++i, ++r)
                    ASSERT_EQ(ndxInsert(h, kindKey(kind, uint32_t(r)).c_str(), r + 1), 0);
            };
            insert(a, 300);
            ASSERT_EQ(ndxClose(b), 0);
            ASSERT_EQ(ndxOpen(p.c_str(), &b), 0);
            if (reopenedInserts)
                insert(b, 300);
            ASSERT_EQ(ndxClose(reopenedClosesLast ? a : b), 0);
            insert(reopenedClosesLast ? b : a, 300);
            ASSERT_EQ(ndxClose(reopenedClosesLast ? b : a), 0);
            const std::string closed = bytes(p);
            EXPECT_EQ(closed.size(), size_t(u32(closed, 4)) * 512) << "bytes past the next free block";
            DBHANDLE again = nullptr;
            ASSERT_EQ(ndxOpen(p.c_str(), &again), 0);
            EXPECT_EQ(walkIndex(again, size_t(kind.keyLen)).size(), size_t(r));
            EXPECT_EQ(ndxClose(again), 0);
        }
    }
}

}  // namespace handles
