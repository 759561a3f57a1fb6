// Key index files: byte fixtures, searches, walks, a randomised insert and
// delete sequence against a set, record operations in key order, the real
// sample index and damaged indexes.
#include "ztest.h"
#include "zindex.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace zt;
using namespace zentar;

namespace {

std::string ckey(const std::string& s, size_t len) { return pad(s, len); }
std::string nkey(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
double dkey(const char* k)
{
    double v;
    std::memcpy(&v, k, 8);
    return v;
}

struct Index {
    DBHANDLE h = nullptr;
    explicit Index(const std::string& p) { EXPECT_EQ(ndxOpen(p.c_str(), &h), 0) << dBerrno(); }
    ~Index()
    {
        if (h)
            ndxClose(h);
    }
    int close()
    {
        int rc = ndxClose(h);
        h = nullptr;
        return rc;
    }
};

using Pairs = std::vector<std::pair<std::string, int32_t>>;

Pairs walk(DBHANDLE h, size_t keyLen, bool forward, size_t limit = 1000000)
{
    Pairs out;
    forward ? ndxFirst(h) : ndxLast(h);
    std::string key(keyLen, '\0');
    int32_t rec = 0;
    while (out.size() <= limit) {
        int rc = forward ? ndxNext(h, &key[0], &rec) : ndxPrevious(h, &key[0], &rec);
        if (rc != 0) {
            if (out.empty() && rc == 7)
                break;   // an empty index
            EXPECT_EQ(rc, forward ? 9 : 11) << "detail " << dBerrno();
            break;
        }
        out.emplace_back(key, rec);
    }
    if (!forward)
        std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(IndexCreate, CharacterIndexIsA1024ByteFile)
{
    std::string p = path("c.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "UPPER(NAME)", 10, 'c'), 0);
    std::string b = bytes(p);
    std::string want(1024, '\0');
    setU32(want, 0, 1);
    setU32(want, 4, 2);
    want[12] = 10;
    want[14] = 28;
    want[16] = 0;
    want[18] = 18;
    std::memcpy(&want[24], "UPPER(NAME)", 11);
    EXPECT_EQ(b, want);

    ASSERT_EQ(ndxCreate(p.c_str(), "BIRTH", 3, 'D'), 0);
    b = bytes(p);
    EXPECT_EQ(b[12], 8);
    EXPECT_EQ(b[14], 31);
    EXPECT_EQ(b[16], 1);
    EXPECT_EQ(b[18], 16);
}

TEST(IndexCreate, Refusals)
{
    std::string p = path("bad.ndx");
    struct Case {
        const char* expr;
        int len;
        char type;
        int rc, detail;
    };
    std::string e449(449, 'E'), e450(450, 'E');
    const Case cases[] = {
        {"X", 10, 'X', 1, 1301}, {"X", 0, 'C', 1, 1302},    {"X", 101, 'C', 1, 1302},
        {"", 10, 'C', 6, 1304},  {e450.c_str(), 10, 'C', 6, 1304},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ndxCreate(p.c_str(), c.expr, c.len, c.type), c.rc) << c.detail;
        EXPECT_EQ(dBerrno(), c.detail);
    }
    EXPECT_EQ(ndxCreate(p.c_str(), e449.c_str(), 100, 'C'), 0);
    EXPECT_EQ(ndxCreate((ks::test::tempDir() + "/no/x.ndx").c_str(), "X", 5, 'C'), 1);
    EXPECT_EQ(dBerrno(), 1305);
    Index ix(p);
    char type = 0, klen = 0;
    char expr[400];
    int32_t elen = 0;
    EXPECT_EQ(ndxKeyInfo(ix.h, &type, expr, &elen, &klen), 5) << "449 characters are too long to report";
    EXPECT_EQ(dBerrno(), 2504);
}

TEST(IndexSearch, CodesSevenEightNine)
{
    std::string p = path("s.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "K", 4, 'C'), 0);
    Index ix(p);
    int32_t rec = 0;
    EXPECT_EQ(dBtkey(ix.h, "AAAA", &rec), 7);
    EXPECT_EQ(dBerrno(), 2601);
    ASSERT_EQ(ndxInsert(ix.h, "BBBB", 2), 0);
    ASSERT_EQ(ndxInsert(ix.h, "DDDD", 4), 0);
    ASSERT_EQ(ndxInsert(ix.h, "FFFF", 6), 0);
    EXPECT_EQ(dBtkey(ix.h, "DDDD", &rec), 0);
    EXPECT_EQ(rec, 4);
    EXPECT_EQ(dBtkey(ix.h, "CCCC", &rec), 8);
    EXPECT_EQ(dBerrno(), 2602);
    EXPECT_EQ(rec, 4);
    EXPECT_EQ(dBtkey(ix.h, "ZZZZ", &rec), 9);
    EXPECT_EQ(dBerrno(), 2603);
    char key[5] = {};
    EXPECT_EQ(ndxCurrent(ix.h, key, &rec), 9);
    EXPECT_EQ(ndxPrevious(ix.h, key, &rec), 0) << "after the last key comes the last";
    EXPECT_STREQ(key, "FFFF");
    // Next and previous continue from the key found.
    EXPECT_EQ(dBtkey(ix.h, "CCCC", &rec), 8);
    EXPECT_EQ(ndxCurrent(ix.h, key, &rec), 0);
    EXPECT_STREQ(key, "DDDD");
    EXPECT_EQ(ndxNext(ix.h, key, &rec), 0);
    EXPECT_STREQ(key, "FFFF");
    EXPECT_EQ(ndxNext(ix.h, key, &rec), 9);
    EXPECT_EQ(dBerrno(), 2010);
    EXPECT_EQ(dBtkey(ix.h, "CCCC", &rec), 8);
    EXPECT_EQ(ndxPrevious(ix.h, key, &rec), 0);
    EXPECT_STREQ(key, "BBBB");
    EXPECT_EQ(ndxPrevious(ix.h, key, &rec), 11);
    EXPECT_EQ(dBerrno(), 1810);
    EXPECT_EQ(ndxCurrent(ix.h, key, &rec), 11);
    EXPECT_EQ(dBerrno(), 1901);
    int local;
    EXPECT_EQ(dBtkey(&local, "AAAA", &rec), 1);
    EXPECT_EQ(dBerrno(), 1590);
}

TEST(IndexInsert, EqualKeysInRecordOrderAndPairsOnce)
{
    std::string p = path("e.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "K", 3, 'C'), 0);
    Index ix(p);
    for (int r : {5, 3, 9})
        ASSERT_EQ(ndxInsert(ix.h, "KEY", r), 0);
    ASSERT_EQ(ndxInsert(ix.h, "KEY", 5), 0);
    EXPECT_EQ(ndxInsert(ix.h, "KEY", 0), 3);
    EXPECT_EQ(dBerrno(), 1601);
    Pairs want = {{"KEY", 3}, {"KEY", 5}, {"KEY", 9}};
    EXPECT_EQ(walk(ix.h, 3, true), want);
    EXPECT_EQ(walk(ix.h, 3, false), want);
    EXPECT_EQ(ndxDelete(ix.h, "KEY", 7), 7);
    EXPECT_EQ(dBerrno(), 1702);
}

TEST(IndexInsert, EqualKeysAcrossLeaves)
{
    // Four entries per node: a run of one key spans several leaves.
    std::string p = path("run.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "K", 100, 'C'), 0);
    Index ix(p);
    const std::string k = ckey("SAME", 100), a = ckey("AAAA", 100), z = ckey("ZZZZ", 100);
    ASSERT_EQ(ndxInsert(ix.h, a.c_str(), 50), 0);
    ASSERT_EQ(ndxInsert(ix.h, z.c_str(), 51), 0);
    for (int r : {20, 2, 18, 4, 16, 6, 14, 8, 12, 10})
        ASSERT_EQ(ndxInsert(ix.h, k.c_str(), r), 0);
    for (int r : {2, 10, 20, 11, 1, 21, 14})   // present ones change nothing
        ASSERT_EQ(ndxInsert(ix.h, k.c_str(), r), 0);
    EXPECT_GE(ndxDepth(ix.h), 2);
    Pairs want = {{a, 50}};
    for (int r : {1, 2, 4, 6, 8, 10, 11, 12, 14, 16, 18, 20, 21})
        want.emplace_back(k, r);
    want.emplace_back(z, 51);
    EXPECT_EQ(walk(ix.h, 100, true), want);
    EXPECT_EQ(walk(ix.h, 100, false), want);
    int32_t rec = 0;
    EXPECT_EQ(dBtkey(ix.h, k.c_str(), &rec), 0);
    EXPECT_EQ(rec, 1) << "the search finds the first of the run";
    for (int r : {21, 1, 12})
        ASSERT_EQ(ndxDelete(ix.h, k.c_str(), r), 0) << r;
    EXPECT_EQ(ndxDelete(ix.h, k.c_str(), 3), 7);
    EXPECT_EQ(walk(ix.h, 100, true).size(), want.size() - 3);
}

// A run of one key over hundreds of leaves, loaded in record order (the
// usual append), in reverse or at random: an insert or delete within it
// reads a few nodes per level, not the run's leaves (counted as reads,
// without a node cache). The pairs stay in record order.
TEST(IndexInsert, ARunOfEqualKeysCostsItsDepthNotItsLeaves)
{
    struct Case {
        const char* name;
        char type;
        int order;   // 0 ascending, 1 descending, 2 random
        uint64_t readsPerInsert;
    };
    const Case cases[] = {
        {"numeric, appended", 'N', 0, 8},  {"numeric, reversed", 'N', 1, 40}, {"numeric, random", 'N', 2, 40},
        {"character, appended", 'C', 0, 8}, {"character, random", 'C', 2, 40},
    };
    CacheLimit noCache(0);
    for (const Case& c : cases) {
        const size_t keyLen = c.type == 'N' ? 8 : 10;
        auto keyOf = [&](int v) { return c.type == 'N' ? nkey(v) : ckey(std::to_string(v), keyLen); };
        std::string p = path("run.ndx");
        std::remove(p.c_str());
        ASSERT_EQ(ndxCreate(p.c_str(), "K", int(keyLen), c.type), 0);
        Index ix(p);
        const int n = 6000;
        std::vector<int32_t> records(n);
        for (int i = 0; i < n; ++i)
            records[size_t(i)] = c.order == 1 ? 2 * (n - i) : 2 * (i + 1);
        if (c.order == 2)
            std::shuffle(records.begin(), records.end(), std::mt19937(7));
        ASSERT_EQ(ndxInsert(ix.h, keyOf(1).c_str(), 1), 0);
        ASSERT_EQ(ndxInsert(ix.h, keyOf(3).c_str(), 1), 0);
        for (int32_t r : records)
            ASSERT_EQ(ndxInsert(ix.h, keyOf(2).c_str(), r), 0) << c.name;
        ASSERT_GE(ndxDepth(ix.h), 3);

        // New pairs in the loading order: above every record when appended,
        // odd ones between the run's pairs otherwise; then deletes.
        std::vector<int32_t> more;
        for (int i = 0; i < 50; ++i)
            more.push_back(c.order == 0 ? 2 * n + 1 + i : 1 + 2 * int32_t((uint32_t(i) * 2654435761u) % uint32_t(n)));
        const uint64_t before = zReadCalls();
        for (int32_t r : more)
            ASSERT_EQ(ndxInsert(ix.h, keyOf(2).c_str(), r), 0) << c.name;
        const uint64_t inserted = zReadCalls();
        EXPECT_LE(inserted - before, 50 * c.readsPerInsert) << c.name;
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(ndxDelete(ix.h, keyOf(2).c_str(), records[size_t(i) * 97]), 0) << c.name;
        EXPECT_EQ(ndxDelete(ix.h, keyOf(2).c_str(), 2 * n + 1000), 7) << c.name;
        EXPECT_LE(zReadCalls() - inserted, 51 * 40u) << c.name << ": deletes";

        std::vector<int32_t> want(records);
        want.insert(want.end(), more.begin(), more.end());
        for (int i = 0; i < 50; ++i)
            want.erase(std::find(want.begin(), want.end(), records[size_t(i) * 97]));
        std::sort(want.begin(), want.end());
        const Pairs all = walk(ix.h, keyLen, true);
        ASSERT_EQ(all.size(), want.size() + 2) << c.name;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(all[i + 1], std::make_pair(keyOf(2), want[i])) << c.name << " at " << i;
        EXPECT_EQ(ix.close(), 0);
    }
}

// The first change of a run of equal keys after an index is opened reads
// what any later one reads: a few nodes per level, not the file, also
// once a NaN key is in the index elsewhere. Before, it read every block of
// the index first, to learn whether a NaN key was anywhere in it (a
// program that opens, appends and closes paid that every time: 21 to 27
// ms at 1,000,000 keys against 0.2 ms for a new value), and with a NaN
// key anywhere it walked the run's leaves. The pairs go where they always
// went.
TEST(IndexInsert, TheFirstRunChangeAfterAnOpenReadsItsDepth)
{
    const std::string p = path("opened.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "K", 8, 'N'), 0);
    // Records 1 to n, the key of record r being r modulo the values: runs
    // of 200 pairs over several leaves, loaded in record order.
    const int values = 300, n = 60000;
    std::set<std::pair<double, int32_t>> want;
    {
        Index ix(p);
        for (int r = 1; r <= n; ++r) {
            ASSERT_EQ(ndxInsert(ix.h, nkey(r % values).c_str(), r), 0);
            want.emplace(r % values, r);
        }
        ASSERT_EQ(ix.close(), 0);
    }
    struct Case {
        const char* name;
        std::function<int(DBHANDLE)> change;
    };
    int32_t appended = n, between = 100, deleted = 120;
    auto insert = [&](DBHANDLE h, double key, int32_t record) {
        want.emplace(key, record);
        return ndxInsert(h, nkey(key).c_str(), record);
    };
    const Case cases[] = {
        {"an appended pair", [&](DBHANDLE h) { return insert(h, 7, ++appended); }},
        {"a pair inside the run", [&](DBHANDLE h) { return insert(h, 9, 10 + between++ * values); }},
        {"a deleted pair",
         [&](DBHANDLE h) {
             want.erase({11, 11 + deleted * values});
             return ndxDelete(h, nkey(11).c_str(), 11 + deleted++ * values);
         }},
    };
    for (const bool nan : {false, true}) {
        if (nan) {
            // A NaN key goes after every number: last.
            Index ix(p);
            ASSERT_EQ(ndxInsert(ix.h, nkey(std::nan("")).c_str(), 1), 0);
            ASSERT_EQ(ix.close(), 0);
        }
        for (uint32_t nodes : {0u, kNodeCacheDefault}) {
            CacheLimit limit(nodes);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", cache " + std::to_string(nodes) + (nan ? ", a NaN key" : ""));
                Index ix(p);
                const int depth = ndxDepth(ix.h);
                ASSERT_GE(depth, 3);
                ix.close();
                Index again(p);
                const uint64_t before = zReadCalls();
                EXPECT_EQ(c.change(again.h), 0) << "detail " << dBerrno();
                EXPECT_LE(zReadCalls() - before, uint64_t(4 * depth));
                EXPECT_EQ(again.close(), 0);
            }
        }
    }
    Index ix(p);
    const Pairs all = walk(ix.h, 8, true);
    ASSERT_EQ(all.size(), want.size() + 1);
    EXPECT_TRUE(std::isnan(dkey(all.back().first.data())) && all.back().second == 1);
    size_t i = 0;
    for (const auto& pair : want) {
        ASSERT_EQ(dkey(all[i].first.data()), pair.first) << "at " << i;
        ASSERT_EQ(all[i].second, pair.second) << "at " << i;
        ++i;
    }
}

TEST(IndexInsert, RootSplitAndDeleteAllReset)
{
    std::string p = path("split.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "NAME", 10, 'C'), 0);
    {
        Index ix(p);
        for (int i = 1; i <= 28; ++i) {
            char k[16];
            std::snprintf(k, sizeof k, "K%02d", i);
            ASSERT_EQ(ndxInsert(ix.h, ckey(k, 10).c_str(), i), 0);
        }
        ASSERT_EQ(ix.close(), 0);
        std::string b = bytes(p);
        EXPECT_EQ(b.size(), 1024u);
        EXPECT_EQ(u32(b, 512), 28u);
    }
    {
        Index ix(p);
        ASSERT_EQ(ndxInsert(ix.h, ckey("K29", 10).c_str(), 29), 0);
        EXPECT_EQ(ndxDepth(ix.h), 2);
        ASSERT_EQ(ix.close(), 0);
    }
    std::string b = bytes(p);
    ASSERT_EQ(b.size(), 4u * 512);
    EXPECT_EQ(u32(b, 0), 3u) << "root";
    EXPECT_EQ(u32(b, 4), 4u) << "next free";
    // Block 1 keeps the first 14 entries, block 2 the other 15.
    EXPECT_EQ(u32(b, 512), 14u);
    EXPECT_EQ(b.substr(512 + 4 + 13 * 18 + 8, 10), ckey("K14", 10));
    EXPECT_EQ(u32(b, 1024), 15u);
    EXPECT_EQ(u32(b, 1024 + 4), 0u);
    EXPECT_EQ(u32(b, 1024 + 8), 15u);
    EXPECT_EQ(b.substr(1024 + 12, 10), ckey("K15", 10));
    // Block 3: one key (left's largest, child 1) and the last child 2.
    EXPECT_EQ(u32(b, 1536), 1u);
    EXPECT_EQ(u32(b, 1536 + 4), 1u);
    EXPECT_EQ(u32(b, 1536 + 8), 0u);
    EXPECT_EQ(b.substr(1536 + 12, 10), ckey("K14", 10));
    EXPECT_EQ(u32(b, 1536 + 4 + 18), 2u);

    Index ix(p);
    int32_t rec = 0;
    EXPECT_EQ(dBtkey(ix.h, ckey("K20", 10).c_str(), &rec), 0);
    EXPECT_EQ(rec, 20);
    for (int i = 29; i >= 1; --i) {
        char k[16];
        std::snprintf(k, sizeof k, "K%02d", i);
        ASSERT_EQ(ndxDelete(ix.h, ckey(k, 10).c_str(), i), 0) << i;
    }
    EXPECT_EQ(ndxDelete(ix.h, ckey("K01", 10).c_str(), 1), 7);
    EXPECT_EQ(dBerrno(), 1701);
    ASSERT_EQ(ix.close(), 0);
    b = bytes(p);
    EXPECT_EQ(u32(b, 0), 1u);
    EXPECT_EQ(u32(b, 4), 2u);
    EXPECT_EQ(b.substr(512, 512), std::string(512, '\0')) << "block 1 an empty leaf";
}

// Random inserts and deletes checked against a set of pairs, walking the
// whole index both ways; narrow nodes make deep trees.
class IndexRandom : public ::testing::TestWithParam<int> {};

TEST_P(IndexRandom, MatchesASetOfPairs)
{
    const int keyLen = GetParam();   // 8: numeric, else character
    const bool numeric = keyLen == 8;
    std::string p = path("rand.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "EXPR", keyLen, numeric ? 'N' : 'C'), 0);
    DBHANDLE h = nullptr;
    ASSERT_EQ(ndxOpen(p.c_str(), &h), 0);
    std::set<std::pair<std::string, int32_t>> model;
    std::mt19937 rng(uint32_t(keyLen) * 31u + 7u);
    auto makeKey = [&](uint32_t v) {
        if (numeric)
            return nkey(double(int(v) - 300) / 4);
        char t[16];
        std::snprintf(t, sizeof t, "%05u", v);
        return ckey(t, size_t(keyLen));
    };
    auto sorted = [&]() {
        Pairs out(model.begin(), model.end());
        if (numeric)
            std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
                double x = dkey(a.first.data()), y = dkey(b.first.data());
                return x < y || (x == y && a.second < b.second);
            });
        return out;
    };
    for (int step = 1; step <= 20000; ++step) {
        const uint32_t kv = rng() % 600;
        const int32_t rec = 1 + int32_t(rng() % 40);
        std::string k = makeKey(kv);
        if (rng() % 100 < 60 || model.empty()) {
            ASSERT_EQ(ndxInsert(h, k.c_str(), rec), 0) << step << " detail " << dBerrno();
            model.insert({k, rec});
        } else {
            // Mostly pairs that are there, sometimes ones that are not.
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            std::pair<std::string, int32_t> victim = rng() % 5 ? *it : std::make_pair(k, rec);
            int rc = ndxDelete(h, victim.first.c_str(), victim.second);
            ASSERT_EQ(rc, model.count(victim) ? 0 : 7) << step;
            model.erase(victim);
        }
        if (step % 500 == 0) {
            Pairs want = sorted();
            ASSERT_EQ(walk(h, size_t(keyLen), true), want) << step;
            ASSERT_EQ(walk(h, size_t(keyLen), false), want) << step;
            // The search finds the first pair of a key.
            auto it = model.lower_bound({k, 0});
            int32_t got = 0;
            int rc = dBtkey(h, k.c_str(), &got);
            if (!numeric && it != model.end() && it->first == k) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(got, it->second);
            }
            ASSERT_EQ(ndxClose(h), 0);
            ASSERT_EQ(ndxOpen(p.c_str(), &h), 0);
        }
    }
    if (keyLen == 100) {
        EXPECT_GE(ndxDepth(h), 5) << "four entries per node";
    }
    while (!model.empty()) {
        auto v = *model.begin();
        ASSERT_EQ(ndxDelete(h, v.first.c_str(), v.second), 0);
        model.erase(model.begin());
    }
    ASSERT_EQ(ndxClose(h), 0);
    std::string b = bytes(p);
    EXPECT_EQ(u32(b, 0), 1u);
    EXPECT_EQ(u32(b, 4), 2u);
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, IndexRandom, ::testing::Values(8, 6, 100));

// Numeric keys in one total order: numbers by value (-0 and +0 one value,
// so each finds the other's pairs), then every NaN as one value above
// +infinity; equal keys in record order. A model of the pairs in that
// order, against random inserts, deletes and searches that meet NaN keys,
// both infinities and both zeros beside a few other values.
namespace {

bool numberBelow(const std::string& a, const std::string& b)
{
    const double x = dkey(a.data()), y = dkey(b.data());
    if (std::isnan(x) || std::isnan(y))
        return !std::isnan(x) && std::isnan(y);
    return x < y;
}

struct OrderedPairs {
    std::multimap<std::string, int32_t, bool (*)(const std::string&, const std::string&)> pairs{numberBelow};

    using It = decltype(pairs)::iterator;
    // The pair of an equal key and the record, or end.
    It find(const std::string& key, int32_t record)
    {
        auto range = pairs.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == record)
                return it;
        return pairs.end();
    }
    void insert(const std::string& key, int32_t record)
    {
        if (find(key, record) != pairs.end())
            return;
        auto range = pairs.equal_range(key);
        auto at = range.first;
        while (at != range.second && at->second < record)
            ++at;
        pairs.emplace_hint(at, key, record);
    }
    Pairs all() const { return Pairs(pairs.begin(), pairs.end()); }
};

}  // namespace

TEST(IndexNumericOrder, NaNInfinitiesAndZerosAgreeWithAnOrderedModel)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {-inf, -1e300, -2, -0.0, 0.0, 1, 2, 3, 1e300, inf};
    const double nans[] = {nan, -nan, std::nan("7")};
    const std::string p = path("order.ndx");
    for (uint32_t nodes : {0u, kNodeCacheDefault}) {
        CacheLimit limit(nodes);
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE("cache " + std::to_string(nodes) + ", seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            const uint32_t nanPercent = 1 + seed % 10;
            std::remove(p.c_str());
            ASSERT_EQ(ndxCreate(p.c_str(), "N", 8, 'N'), 0);
            Index ix(p);
            OrderedPairs m;
            auto anyKey = [&]() {
                if (rng() % 100 < nanPercent)
                    return nkey(nans[rng() % 3]);
                return nkey(values[rng() % 10]);
            };
            for (int step = 1; step <= 400; ++step) {
                const uint32_t what = rng() % 100;
                if (what < 60 || m.pairs.empty()) {
                    const std::string k = anyKey();
                    const int32_t rec = 1 + int32_t(rng() % 60);
                    ASSERT_EQ(ndxInsert(ix.h, k.c_str(), rec), 0) << step << " detail " << dBerrno();
                    m.insert(k, rec);
                } else if (what < 92) {
                    // Mostly pairs that are there, each of them deleted.
                    std::string k;
                    int32_t rec;
                    if (rng() % 5) {
                        auto it = m.pairs.begin();
                        std::advance(it, rng() % m.pairs.size());
                        k = it->first;
                        rec = it->second;
                    } else {
                        k = anyKey();
                        rec = 1 + int32_t(rng() % 60);
                    }
                    const auto it = m.find(k, rec);
                    ASSERT_EQ(ndxDelete(ix.h, k.c_str(), rec), it == m.pairs.end() ? 7 : 0)
                        << step << ": " << dkey(k.data()) << "/" << rec;
                    if (it != m.pairs.end())
                        m.pairs.erase(it);
                } else {
                    // The search stands at the first pair not below the key.
                    const std::string k = anyKey();
                    const Pairs all = m.all();
                    const size_t at = size_t(std::lower_bound(all.begin(), all.end(), k,
                                                              [](const auto& pair, const std::string& key) {
                                                                  return numberBelow(pair.first, key);
                                                              }) -
                                             all.begin());
                    int32_t rec = 0;
                    const int rc = dBtkey(ix.h, k.c_str(), &rec);
                    std::string key(8, '\0');
                    if (at == all.size()) {
                        ASSERT_EQ(rc, 9) << step << ": " << dkey(k.data());
                        ASSERT_EQ(ndxPrevious(ix.h, &key[0], &rec), 0);
                        ASSERT_EQ(std::make_pair(key, rec), all.back()) << step;
                    } else {
                        ASSERT_EQ(rc, numberBelow(k, all[at].first) ? 8 : 0) << step << ": " << dkey(k.data());
                        ASSERT_EQ(rec, all[at].second) << step;
                        // Next and previous go on from the pair found.
                        const bool forward = rng() % 2;
                        const bool beyond = forward ? at + 1 == all.size() : at == 0;
                        ASSERT_EQ(forward ? ndxNext(ix.h, &key[0], &rec) : ndxPrevious(ix.h, &key[0], &rec),
                                  beyond ? (forward ? 9 : 11) : 0)
                            << step;
                        if (!beyond) {
                            ASSERT_EQ(std::make_pair(key, rec), all[forward ? at + 1 : at - 1]) << step;
                        }
                    }
                }
                if (step % 50 == 0) {
                    const Pairs want = m.all();
                    ASSERT_EQ(walk(ix.h, 8, true), want) << step;
                    ASSERT_EQ(walk(ix.h, 8, false), want) << step;
                }
                if (step % 150 == 0) {
                    ASSERT_EQ(ix.close(), 0);
                    ASSERT_EQ(ndxOpen(p.c_str(), &ix.h), 0);
                }
            }
            ASSERT_GE(ndxDepth(ix.h), 2);
            // Every pair left is found and deleted.
            for (const auto& pair : m.all())
                ASSERT_EQ(ndxDelete(ix.h, pair.first.c_str(), pair.second), 0) << dkey(pair.first.data());
            EXPECT_TRUE(walk(ix.h, 8, true).empty());
            ASSERT_EQ(ix.close(), 0);
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// An index another program wrote, where a NaN key compared equal to every
// key: here leaf 1 holds 1, 2 and NaN, leaf 2 holds 3 and 4, and the root
// names leaf 1 by its largest key, NaN. The walk gives the pairs as the
// file holds them. A search goes by the order, where NaN is above every
// number: every number above 2 leads into leaf 1 and stops at its NaN,
// so the pairs of leaf 2 are not found, by a search nor by a delete.
TEST(IndexNumericOrder, AnotherProgramsNaNKeysOutOfOrderAreWalkedWhereTheyLie)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string p = path("foreign.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "N", 8, 'N'), 0);
    std::string b = bytes(p);
    b.resize(4 * 512, '\0');
    setU32(b, 0, 3);   // root
    setU32(b, 4, 4);   // next free block
    auto put = [&](uint32_t block, std::vector<std::pair<double, int32_t>> pairs, uint32_t lastChild) {
        const size_t at = size_t(block) * 512;
        setU32(b, at, uint32_t(pairs.size()));
        for (size_t i = 0; i < pairs.size(); ++i) {
            const size_t e = at + 4 + i * 16;
            setU32(b, e, lastChild ? uint32_t(i + 1) : 0);
            setU32(b, e + 4, uint32_t(pairs[i].second));
            b.replace(e + 8, 8, nkey(pairs[i].first));
        }
        if (lastChild)
            setU32(b, at + 4 + pairs.size() * 16, lastChild);
    };
    put(1, {{1, 1}, {2, 2}, {nan, 3}}, 0);
    put(2, {{3, 4}, {4, 5}}, 0);
    put(3, {{nan, 0}}, 2);
    ks::test::writeFile(p, b);

    Index ix(p);
    ASSERT_EQ(ndxDepth(ix.h), 2);
    const Pairs stored = {{nkey(1), 1}, {nkey(2), 2}, {nkey(nan), 3}, {nkey(3), 4}, {nkey(4), 5}};
    EXPECT_EQ(walk(ix.h, 8, true), stored);
    EXPECT_EQ(walk(ix.h, 8, false), stored);
    struct Sought {
        double key;
        int rc;
        int32_t record;
    };
    const Sought searches[] = {{2, 0, 2}, {nan, 0, 3}, {1.5, 8, 2}, {3, 8, 3}, {4, 8, 3}, {5, 8, 3}};
    for (const Sought& s : searches) {
        int32_t rec = 0;
        EXPECT_EQ(dBtkey(ix.h, nkey(s.key).c_str(), &rec), s.rc) << s.key;
        EXPECT_EQ(rec, s.record) << s.key;
    }
    EXPECT_EQ(ndxDelete(ix.h, nkey(3).c_str(), 4), 7);
    EXPECT_EQ(ndxDelete(ix.h, nkey(2).c_str(), 2), 0);
    EXPECT_EQ(ix.close(), 0);
    Index again(p);
    EXPECT_EQ(walk(again.h, 8, true), Pairs({stored[0], stored[2], stored[3], stored[4]}));
}

TEST(IndexRecords, RecordOperationsInKeyOrder)
{
    FieldDesc f[2] = {field("CODE", 'C', 4), field("QTY", 'N', 5)};
    std::string dp = path("items.dbf"), ip = path("items.ndx");
    ASSERT_EQ(dBcreat(dp.c_str(), 2, f), 0);
    ASSERT_EQ(ndxCreate(ip.c_str(), "CODE", 4, 'C'), 0);
    DBHANDLE db = nullptr;
    ASSERT_EQ(dBopen(dp.c_str(), &db), 0);
    Index ix(ip);
    const char* codes[] = {"PEAR", "APPL", "PLUM", "FIG ", "KIWI"};
    for (int i = 0; i < 5; ++i) {
        std::string rec = std::string(codes[i]) + "    " + char('0' + i);
        ASSERT_EQ(ndxPutByKey(db, ix.h, codes[i], rec.c_str()), 0);
    }
    ASSERT_EQ(ndxPutByKey(db, ix.h, "PLUM", "PLUM   99"), 0) << "an existing key updates";
    int32_t size = 0;
    ASSERT_EQ(dBsize(db, &size), 0);
    EXPECT_EQ(size, 5);
    char rec[10] = {};
    char del = 0;
    int32_t n = 0;
    std::vector<std::string> forward, backward;
    ndxFirst(ix.h);
    while (ndxNextRecord(db, ix.h, rec, &del, &n) == 0)
        forward.emplace_back(rec, 9);
    ndxLast(ix.h);
    while (ndxPreviousRecord(db, ix.h, rec, &del, &n) == 0)
        backward.insert(backward.begin(), std::string(rec, 9));
    std::vector<std::string> want = {"APPL    1", "FIG     3", "KIWI    4", "PEAR    0", "PLUM   99"};
    EXPECT_EQ(forward, want);
    EXPECT_EQ(backward, want);
    EXPECT_EQ(ndxReadByKey(db, ix.h, "KIWI", rec, &del), 0);
    EXPECT_EQ(std::string(rec, 9), "KIWI    4");
    EXPECT_EQ(ndxReadByKey(db, ix.h, "LIME", rec, &del), 7);
    EXPECT_EQ(ndxReadByKey(db, ix.h, "ZZZZ", rec, &del), 7);

    // An index entry beyond the record file.
    ASSERT_EQ(ndxInsert(ix.h, "ZERO", 77), 0);
    EXPECT_EQ(ndxPutByKey(db, ix.h, "ZERO", "ZERO    1"), 10);
    EXPECT_EQ(dBerrno(), 2403);
    EXPECT_EQ(ndxReadByKey(db, ix.h, "ZERO", rec, &del), 10);
    ndxLast(ix.h);
    EXPECT_EQ(ndxPreviousRecord(db, ix.h, rec, &del, &n), 10);

    int local;
    EXPECT_EQ(ndxNextRecord(&local, ix.h, rec, &del, &n), 1);
    EXPECT_EQ(dBerrno(), 2301);
    EXPECT_EQ(ndxNextRecord(db, &local, rec, &del, &n), 1);
    EXPECT_EQ(dBerrno(), 2302);
    EXPECT_EQ(ndxPreviousRecord(&local, ix.h, rec, &del, &n), 1);
    EXPECT_EQ(dBerrno(), 2101);
    EXPECT_EQ(ndxReadByKey(db, &local, "KIWI", rec, &del), 1);
    EXPECT_EQ(dBerrno(), 2202);
    EXPECT_EQ(ndxPutByKey(&local, ix.h, "KIWI", rec), 1);
    EXPECT_EQ(dBerrno(), 2401);
    ASSERT_EQ(dBclose(db), 0);
}

TEST(IndexReal, GeometryTestIndex)
{
    std::string p = copyReal("dbase3/altemiq-geometry/test.ndx", "test.ndx");
    const std::string raw = bytes(p);
    EXPECT_EQ(u32(raw, 0), 1u) << "root";
    EXPECT_EQ(u32(raw, 4), 2u) << "next free";
    EXPECT_EQ(u16(raw, 12), 8) << "key length";
    EXPECT_EQ(u16(raw, 14), 31) << "keys per node";
    EXPECT_EQ(u16(raw, 18), 16) << "entry size";
    Index ix(p);
    ASSERT_TRUE(ix.h);
    char type = 0, klen = 0;
    char expr[400];
    int32_t elen = 0;
    ASSERT_EQ(ndxKeyInfo(ix.h, &type, expr, &elen, &klen), 0);
    EXPECT_EQ(type, 'N');
    EXPECT_STREQ(expr, "ID ");
    EXPECT_EQ(elen, 3);
    EXPECT_EQ(klen, 8);
    EXPECT_EQ(ndxDepth(ix.h), 1);
    Pairs want = {{nkey(1.0), 1}, {nkey(2.0), 2}, {nkey(3.0), 3}};
    EXPECT_EQ(walk(ix.h, 8, true), want);
    EXPECT_EQ(walk(ix.h, 8, false), want);
    int32_t rec = 0;
    EXPECT_EQ(dBtkey(ix.h, nkey(2.0).c_str(), &rec), 0);
    EXPECT_EQ(rec, 2);
    EXPECT_EQ(dBtkey(ix.h, nkey(2.5).c_str(), &rec), 8);
    EXPECT_EQ(rec, 3);
    // The library's own keys go into it in order.
    ASSERT_EQ(ndxInsert(ix.h, nkey(0.5).c_str(), 4), 0);
    ASSERT_EQ(ix.close(), 0);
    std::string b = bytes(p);
    EXPECT_EQ(u32(b, 512), 4u);
    EXPECT_EQ(b.substr(512 + 4, 16), std::string("\0\0\0\0\4\0\0\0", 8) + nkey(0.5));
    EXPECT_EQ(b.substr(24, 4), std::string("ID \0", 4)) << "the header's other bytes stay";
}

TEST(IndexDamage, RefusedNeverHangs)
{
    // A two-level index to damage: 40 numeric keys, 31 per node.
    std::string p = path("d.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "N", 8, 'N'), 0);
    {
        Index ix(p);
        for (int i = 1; i <= 40; ++i)
            ASSERT_EQ(ndxInsert(ix.h, nkey(i).c_str(), i), 0);
        ASSERT_EQ(ix.close(), 0);
    }
    const std::string good = bytes(p);
    const uint32_t root = u32(good, 0);
    ASSERT_EQ(root, 3u);
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        int openRc;   // 0: opens, then walking and searching must fail
    };
    std::vector<Case> cases = {
        {"child points at its parent", [&](std::string& b) { setU32(b, root * 512 + 4, root); }, 0},
        {"last child points at block 0", [&](std::string& b) { setU32(b, root * 512 + 4 + 16, 0); }, 0},
        {"child beyond next free", [&](std::string& b) { setU32(b, root * 512 + 4 + 16, 99); }, 0},
        {"leaf count past the block", [&](std::string& b) { setU32(b, 512, 40); }, 0},
        {"huge count", [&](std::string& b) { setU32(b, 512, 0xFFFFFFFFu); }, 0},
        {"interior count past the block", [&](std::string& b) { setU32(b, root * 512, 31); }, 0},
        {"next free beyond the file", [](std::string& b) { setU32(b, 4, 9); }, 5},
        {"root at next free", [](std::string& b) { setU32(b, 0, 4); }, 5},
        {"root 0", [](std::string& b) { setU32(b, 0, 0); }, 5},
        {"key type 2", [](std::string& b) { b[16] = 2; }, 5},
        {"entry size", [](std::string& b) { b[18] = 30; }, 5},
        {"zero entries per node", [](std::string& b) { b[14] = 0; }, 5},
        {"short header", [](std::string& b) { b.resize(300); }, 1},
    };
    for (const auto& c : cases) {
        std::string b = good;
        c.change(b);
        ks::test::writeFile(p, b);
        DBHANDLE h = nullptr;
        int rc = ndxOpen(p.c_str(), &h);
        ASSERT_EQ(rc, c.openRc) << c.what << " detail " << dBerrno();
        if (rc != 0)
            continue;
        // Walking forward meets the damage and reports it.
        int walkRc = 0, walkDetail = 0;
        char key[8];
        int32_t rec = 0;
        ndxFirst(h);
        for (int i = 0; i < 200 && walkRc == 0; ++i)
            walkRc = ndxNext(h, key, &rec);
        walkDetail = dBerrno();
        if (walkRc == 9) {
            ndxLast(h);   // the damage sits in the second child
            for (int i = 0; i < 200 && walkRc == 9; ++i)
                walkRc = ndxPrevious(h, key, &rec);
            walkDetail = dBerrno();
        }
        EXPECT_EQ(walkRc, 1) << c.what;
        EXPECT_TRUE(walkDetail >= 2706 && walkDetail <= 2708) << c.what << " " << walkDetail;
        // Searches, inserts and deletes end, with a result.
        for (int i = 0; i <= 41; ++i) {
            dBtkey(h, nkey(i).c_str(), &rec);
            ndxInsert(h, nkey(i + 0.5).c_str(), 1);
            ndxDelete(h, nkey(i).c_str(), i);
        }
        ndxClose(h);
    }
    ks::test::writeFile(p, good);
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// A damaged index whose root names leaf 2 and interior node 3, while node
// 3 names leaf 2 again: the leaf lies at two depths. Before, it opened,
// walked every key of the leaf twice, took an insert through either path
// and closed with 0. The call that meets the damage fails with 2708, and
// nothing is written into the file: later changes are refused, and the
// changes of the same handle that the file does not hold yet are dropped
// (closing then answers 1 with 2708).
TEST(IndexDamage, ALeafAtTwoDepthsFailsWith2708AndNothingIsWritten)
{
    const std::string fixture = ks::test::readFile(std::string(KS_SOURCE_DIR) + "/data/leaf_named_twice.ndx");
    ASSERT_EQ(fixture.size(), 2048u);
    const std::string p = path("twice.ndx");
    struct Case {
        const char* what;
        double firstInsert;   // inserted before the walk (0: none)
        int insertRc;         // its answer
        int closeRc;
    };
    const Case cases[] = {
        {"walk only", 0, 0, 0},
        {"insert through the interior node", 4.0, 1, 0},
        {"insert through the root's leaf, then the walk", 0.5, 0, 1},
    };
    for (uint32_t nodes : {0u, 8u, kNodeCacheDefault}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", cache " + std::to_string(nodes));
            ks::test::writeFile(p, fixture);
            const uint32_t old = ndxSetCacheLimit(nodes);
            DBHANDLE h = nullptr;
            ASSERT_EQ(ndxOpen(p.c_str(), &h), 0);
            ndxSetCacheLimit(old);
            if (c.firstInsert != 0) {
                EXPECT_EQ(ndxInsert(h, nkey(c.firstInsert).c_str(), 9), c.insertRc);
                if (c.insertRc) {
                    EXPECT_EQ(dBerrno(), 2708);
                }
            }
            // The walk reads the leaf once, then meets node 3 where a leaf
            // belongs.
            std::vector<double> walked;
            char key[8];
            int32_t rec = 0;
            int rc = 0;
            ndxFirst(h);
            while ((rc = ndxNext(h, key, &rec)) == 0 && walked.size() < 20)
                walked.push_back(dkey(key));
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(dBerrno(), 2708);
            std::vector<double> want = {1, 2, 3};
            if (c.insertRc == 0 && c.firstInsert != 0)
                want.insert(want.begin(), c.firstInsert);
            EXPECT_EQ(walked, want);
            ndxLast(h);
            EXPECT_EQ(ndxPrevious(h, key, &rec), 1);
            EXPECT_EQ(dBerrno(), 2708);
            // Searches through the good path still answer; changes are refused.
            EXPECT_EQ(dBtkey(h, nkey(2).c_str(), &rec), 0);
            EXPECT_EQ(rec, 2);
            EXPECT_EQ(dBtkey(h, nkey(3.5).c_str(), &rec), 1);
            EXPECT_EQ(dBerrno(), 2708);
            EXPECT_EQ(ndxInsert(h, nkey(0.25).c_str(), 10), 1);
            EXPECT_EQ(dBerrno(), 2708);
            EXPECT_EQ(ndxDelete(h, nkey(1).c_str(), 1), 1);
            EXPECT_EQ(dBerrno(), 2708);
            EXPECT_EQ(ndxClose(h), c.closeRc);
            if (c.closeRc) {
                EXPECT_EQ(dBerrno(), 2708);
            }
            EXPECT_TRUE(bytes(p) == fixture) << "nothing written";
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// A root whose last child is block 0, met by a second handle's insert: the
// first handle's path then holds its buffers with block 0 (nothing
// loaded). Before, its descent took such a buffer for "node 0", so its
// inserts filled a leaf that was never read, and the split wrote it to
// block 0, over the header; with a cache, dropping that block from the
// cache broke its ring and the insert never returned. Every insert now
// meets the damage, and the file gets nothing.
TEST(IndexDamage, AChildNumberZeroIsNeverTheEmptyPathLevel)
{
    const std::string p = path("child0.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "NAME", 10, 'C'), 0);
    std::string damagedFile = bytes(p);
    ASSERT_EQ(damagedFile.size(), 1024u);
    damagedFile.resize(3 * 512, '\0');
    setU32(damagedFile, 4, 3);          // blocks 1 and 2 in use
    setU32(damagedFile, 512, 1);        // root: one key ...
    setU32(damagedFile, 512 + 4, 2);    // ... over the empty leaf 2, and its last child 0
    for (uint32_t nodes : {0u, 4u, 8u, kNodeCacheDefault}) {
        SCOPED_TRACE("cache " + std::to_string(nodes));
        ks::test::writeFile(p, damagedFile);
        CacheLimit limit(nodes);
        Index first(p), second(p);
        const auto walked = walkIndex(first.h, 10);
        EXPECT_TRUE(walked.empty());
        EXPECT_EQ(ndxInsert(second.h, ckey("{", 10).c_str(), 1), 1);
        EXPECT_EQ(dBerrno(), 2706);
        // More than a leaf holds (28 entries), so a split would follow.
        for (int i = 0; i < 40; ++i) {
            const std::string k = ckey(std::string(1, char('A' + i)), 10);
            ASSERT_EQ(ndxInsert(first.h, k.c_str(), i + 1), 1) << "insert " << i;
            ASSERT_TRUE(dBerrno() >= 2706 && dBerrno() <= 2708) << dBerrno();
        }
        EXPECT_EQ(first.close(), 0);
        EXPECT_EQ(second.close(), 0);
        EXPECT_TRUE(bytes(p) == damagedFile) << "nothing written";
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}
