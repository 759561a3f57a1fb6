// One key index used by two programs. One program at a time changes it:
// while another program is changing it, or after another program changed
// it since this one opened it, a change is refused (13) and nothing
// changes; reading goes on. An index being changed by a live program is
// busy at opening (13, 1409), not to be rebuilt (12, 1407): that is for an
// index whose changing program ended.
#include "ztest.h"
#include "zindex.h"
#include "zinternal.h"
#include "zprogram.h"

#include <gtest/gtest.h>

#include <set>

using namespace zt;
using namespace zentar;

namespace programs {

constexpr int kKeyLen = 12;

std::string keyOf(int i) { return pad("K" + std::to_string(i * 7919 % 10007), kKeyLen); }

// Another program changing the index: 'o' opens it, 'i' inserts its
// next key, 'c' closes it.
struct IndexProgram : Program {
    explicit IndexProgram(const std::string& index) : Program(serve(index)) {}
    static std::function<int(char)> serve(const std::string& index)
    {
        return [index, h = DBHANDLE(nullptr), inserted = 0](char what) mutable {
            switch (what) {
            case 'o': return ndxOpen(index.c_str(), &h);
            case 'i': ++inserted; return ndxInsert(h, keyOf(inserted).c_str(), inserted);
            case 'c': return ndxClose(h);
            }
            return -3;
        };
    }
};

std::set<IndexPair> walk(DBHANDLE h)
{
    const std::vector<IndexPair> pairs = walkIndex(h, kKeyLen);
    return {pairs.begin(), pairs.end()};
}


// Both programs open the index; the other inserts, then this one tries to
// insert, delete and put by key; the other closes, and this one tries
// again on the nodes it read before. Before, every change answered 0, the
// two programs' nodes overwrote each other's, and the index opened
// afterwards without a word, keys missing.
TEST(IndexTwoPrograms, OneProgramChangesAtATime)
{
    FieldDesc f = field("KEY", 'C', kKeyLen);
    for (uint32_t nodes : {0u, 64u}) {
        SCOPED_TRACE("cache " + std::to_string(nodes));
        CacheLimit limit(nodes);
        const std::string index = path("shared.ndx"), records = path("shared.dbf");
        std::remove(index.c_str());
        ASSERT_EQ(ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'), 0);
        ASSERT_EQ(dBcreat(records.c_str(), 1, &f), 0);
        // The index holds the first key, which this program reads.
        {
            DBHANDLE h = nullptr;
            ASSERT_EQ(ndxOpen(index.c_str(), &h), 0);
            ASSERT_EQ(ndxInsert(h, keyOf(1).c_str(), 1), 0);
            ASSERT_EQ(ndxClose(h), 0);
        }
        std::set<IndexPair> want{{keyOf(1), 1}};

        IndexProgram other(index);
        ASSERT_EQ(other.call('o'), 0);
        DBHANDLE h = nullptr, file = nullptr;
        ASSERT_EQ(ndxOpen(index.c_str(), &h), 0);
        ASSERT_EQ(dBopen(records.c_str(), &file), 0);
        int32_t rec = 0;
        ASSERT_EQ(dBtkey(h, keyOf(1).c_str(), &rec), 0);
        // The other program's first insert takes the index.
        ASSERT_EQ(other.call('i'), 0);   // keyOf(1) again: indexed already
        for (int i = 2; i <= 200; ++i) {
            ASSERT_EQ(other.call('i'), 0);
            want.emplace(keyOf(i), i);
        }

        const struct {
            const char* what;
            int detail;
        } busy[] = {{"insert", 1610}, {"delete", 1710}, {"put by key", 2404}};
        for (const auto& c : busy) {
            SCOPED_TRACE(std::string("while the other program changes it: ") + c.what);
            const std::string key = keyOf(9000);
            const int rc = c.detail == 1610   ? ndxInsert(h, key.c_str(), 9000)
                           : c.detail == 1710 ? ndxDelete(h, keyOf(1).c_str(), 1)
                                              : ndxPutByKey(file, h, key.c_str(), key.c_str());
            EXPECT_EQ(rc, 13);
            EXPECT_EQ(dBerrno(), c.detail);
        }
        int32_t count = -1;
        EXPECT_EQ(dBsize(file, &count), 0);
        EXPECT_EQ(count, 0) << "a put by key refused appends no record";
        EXPECT_EQ(dBtkey(h, keyOf(1).c_str(), &rec), 0) << "reading goes on";

        ASSERT_EQ(other.call('c'), 0);
        // The nodes this program holds may be older than the file's.
        EXPECT_EQ(ndxInsert(h, keyOf(9000).c_str(), 9000), 13);
        EXPECT_EQ(dBerrno(), 1611);
        EXPECT_EQ(ndxDelete(h, keyOf(1).c_str(), 1), 13);
        EXPECT_EQ(dBerrno(), 1711);
        EXPECT_EQ(ndxClose(h), 0);

        // Opened again, it changes, and holds every pair of both.
        ASSERT_EQ(ndxOpen(index.c_str(), &h), 0);
        ASSERT_EQ(ndxPutByKey(file, h, keyOf(9000).c_str(), keyOf(9000).c_str()), 0);
        want.emplace(keyOf(9000), 1);
        EXPECT_EQ(ndxClose(h), 0);
        EXPECT_EQ(dBclose(file), 0);
        ASSERT_EQ(ndxOpen(index.c_str(), &h), 0);
        EXPECT_TRUE(walk(h) == want);
        EXPECT_EQ(ndxClose(h), 0);
        EXPECT_EQ(u32(bytes(index), 8), 0u);
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// An index whose changes are reaching the file: busy while the program
// changing it lives (13, 1409), to be rebuilt once it is killed (12, 1407).
// A handle of a program changes the index after another handle of it
// changed and closed it.
TEST(IndexTwoPrograms, BeingChangedIsBusyEndedUnclosedIsToBeRebuilt)
{
    CacheLimit limit(0);   // every change reaches the file at once
    const std::string index = path("busy.ndx");
    std::remove(index.c_str());
    ASSERT_EQ(ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'), 0);
    IndexProgram other(index);
    ASSERT_EQ(other.call('o'), 0);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(other.call('i'), 0);
    ASSERT_EQ(u32(bytes(index), 8), 0x7E5A0001u) << "the mark";
    DBHANDLE h = nullptr;
    EXPECT_EQ(ndxOpen(index.c_str(), &h), 13);
    EXPECT_EQ(dBerrno(), 1409);
    other.kill();
    EXPECT_EQ(ndxOpen(index.c_str(), &h), 12);
    EXPECT_EQ(dBerrno(), 1407);

    // Two handles of this program, one changing after the other closed:
    // what the first wrote is not another program's change.
    ASSERT_EQ(ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'), 0);
    IndexProgram third(index);   // started before this one opens anything
    DBHANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(ndxOpen(index.c_str(), &a), 0);
    ASSERT_EQ(ndxOpen(index.c_str(), &b), 0);
    ASSERT_EQ(ndxInsert(a, keyOf(1).c_str(), 1), 0);
    ASSERT_EQ(ndxInsert(a, keyOf(2).c_str(), 2), 0);
    ASSERT_EQ(ndxClose(a), 0);
    ASSERT_EQ(ndxInsert(b, keyOf(3).c_str(), 3), 0);
    EXPECT_EQ(third.call('o'), 0);
    EXPECT_EQ(third.call('i'), 13) << "this program is changing it";
    EXPECT_EQ(third.call('c'), 0);
    EXPECT_EQ(ndxClose(b), 0);
    ASSERT_EQ(ndxOpen(index.c_str(), &a), 0);
    const std::set<IndexPair> want{{keyOf(1), 1}, {keyOf(2), 2}, {keyOf(3), 3}};
    EXPECT_TRUE(walk(a) == want);
    EXPECT_EQ(ndxClose(a), 0);
    EXPECT_EQ(zLiveBlocks(), 0u);
}

}  // namespace programs

namespace programs {

// Programs each opening the index, inserting one key of their own and
// closing it, over and over, trying again when refused (13): every key
// lands, and nothing else is answered. Before, an opening that read the
// mark of a program changing the index and found the lock free because
// that program had just closed it called the index to be rebuilt (12,
// 1407), in every run; and the status that tells another program's change
// was taken after the header was read, so a change that came between went
// unseen and an insert went on from an older root and next free block
// (1, 2708, keys lost), in about one run of three with 8 programs.
TEST(IndexTwoPrograms, ProgramsOpeningInsertingAndClosingAtOnce)
{
    const std::string index = path("many.ndx");
    ASSERT_EQ(ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'), 0);
    constexpr int kPrograms = 8, kKeys = 500;
    auto keyOfProgram = [](int c, int i) { return pad("P" + std::to_string(c) + "-" + std::to_string(i), kKeyLen); };
    pid_t children[kPrograms];
    for (int c = 0; c < kPrograms; ++c) {
        children[c] = fork();
        ASSERT_NE(children[c], -1);
        if (children[c] != 0)
            continue;
        for (int i = 0; i < kKeys; ++i) {
            for (;;) {
                DBHANDLE h = nullptr;
                int rc = ndxOpen(index.c_str(), &h);
                if (rc == 13)
                    continue;
                if (rc != 0)
                    _exit(10 + rc);
                rc = ndxInsert(h, keyOfProgram(c, i).c_str(), c * kKeys + i + 1);
                if (ndxClose(h) != 0)
                    _exit(30);
                if (rc == 0)
                    break;
                if (rc != 13)
                    _exit(20 + rc);
            }
        }
        _exit(0);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "exit " << WEXITSTATUS(status) << " (10 + an open's code, 20 + an insert's)";
    }
    std::set<IndexPair> want;
    for (int c = 0; c < kPrograms; ++c)
        for (int i = 0; i < kKeys; ++i)
            want.emplace(keyOfProgram(c, i), c * kKeys + i + 1);
    DBHANDLE h = nullptr;
    ASSERT_EQ(ndxOpen(index.c_str(), &h), 0) << dBerrno();
    EXPECT_TRUE(walk(h) == want);
    EXPECT_EQ(ndxClose(h), 0);
}

}  // namespace programs
