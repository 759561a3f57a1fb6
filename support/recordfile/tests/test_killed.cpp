// An index and its record file after the process changing them was killed
// (it ends without closing them). An index whose nodes the killed process
// had begun to write is refused at opening (12, 1407): its nodes may name
// each other wrongly. One whose changes all stayed in the node cache is as
// at its last close. Rebuilt from its record file, it is whole again. The
// mark that tells the two apart lies in header bytes 8 to 11, zero after a
// clean close.
#include "ztest.h"
#include "zindex.h"
#include "zinternal.h"
#include "zprogram.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace zt;
using namespace zentar;

namespace killed {

constexpr int kKeyLen = 20;

std::string keyOf(int i)
{
    return pad("K" + std::to_string(i * 7919 % 100003), kKeyLen);
}

// Builds an index of the key field of every record of the record file.
int rebuild(const std::string& records, const std::string& index)
{
    if (int rc = ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'))
        return rc;
    DBHANDLE file = nullptr, ndx = nullptr;
    if (int rc = dBopen(records.c_str(), &file))
        return rc;
    int rc = ndxOpen(index.c_str(), &ndx);
    int32_t count = 0;
    dBsize(file, &count);
    char record[kKeyLen + 1];
    char deleted = 0;
    for (int32_t n = 1; rc == 0 && n <= count; ++n) {
        rc = dBgetr(file, n, record, &deleted);
        if (rc == 0)
            rc = ndxInsert(ndx, record, n);
    }
    const int closeIndex = ndx ? ndxClose(ndx) : 0;
    const int closeFile = dBclose(file);
    return rc ? rc : closeIndex ? closeIndex : closeFile;
}

}  // namespace killed

using namespace killed;

TEST(KilledWriter, IndexIsRefusedUntilRebuiltFromItsRecordFile)
{
    struct Case {
        uint32_t nodes;    // cache of the killed process
        int killedAfter;   // records put and indexed before the kill, at least
        bool refused;      // nodes reached the file before the kill
    };
    const Case cases[] = {{0, 700, true}, {8, 1500, true}, {64, 1999, true}, {kNodeCacheDefault, 1200, false}};
    FieldDesc f = field("KEY", 'C', kKeyLen);
    for (const Case& c : cases) {
        SCOPED_TRACE("cache " + std::to_string(c.nodes) + ", killed after " + std::to_string(c.killedAfter));
        const std::string records = path("killed.dbf"), index = path("killed.ndx");
        std::remove(index.c_str());
        ASSERT_EQ(dBcreat(records.c_str(), 1, &f), 0);
        ASSERT_EQ(ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'), 0);
        std::set<std::pair<std::string, int32_t>> closed;
        {
            DBHANDLE file = nullptr, ndx = nullptr;
            ASSERT_EQ(dBopen(records.c_str(), &file), 0);
            ASSERT_EQ(ndxOpen(index.c_str(), &ndx), 0);
            for (int i = 1; i <= 3000; ++i) {
                ASSERT_EQ(ndxPutByKey(file, ndx, keyOf(i).c_str(), keyOf(i).c_str()), 0);
                closed.emplace(keyOf(i), i);
            }
            ASSERT_EQ(ndxClose(ndx), 0);
            ASSERT_EQ(dBclose(file), 0);
        }
        EXPECT_EQ(u32(bytes(index), 8), 0u) << "no mark after a clean close";

        // The killed process puts records by key until it is killed, a
        // while after telling it has put the first ones.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(ready[0]);
            CacheLimit limit(c.nodes);
            DBHANDLE file = nullptr, ndx = nullptr;
            if (dBopen(records.c_str(), &file) != 0 || ndxOpen(index.c_str(), &ndx) != 0)
                _exit(1);
            for (int i = 3001;; ++i) {
                if (ndxPutByKey(file, ndx, keyOf(i).c_str(), keyOf(i).c_str()) != 0)
                    _exit(2);
                if (i == 3000 + c.killedAfter && write(ready[1], "x", 1) != 1)
                    _exit(3);
                if (i == 3000 + 2 * c.killedAfter)
                    pause();
            }
        }
        close(ready[1]);
        char x = 0;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        close(ready[0]);
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        DBHANDLE ndx = nullptr;
        if (c.refused) {
            EXPECT_EQ(ndxOpen(index.c_str(), &ndx), 12);
            EXPECT_EQ(dBerrno(), 1407);
            EXPECT_EQ(u32(bytes(index), 8), 0x7E5A0001u) << "the mark";
        } else {
            // Every change stayed in the cache: the index as at its last close.
            ASSERT_EQ(ndxOpen(index.c_str(), &ndx), 0) << dBerrno();
            const std::vector<IndexPair> walked = walkIndex(ndx, kKeyLen);
            const std::set<IndexPair> got(walked.begin(), walked.end());
            EXPECT_EQ(ndxClose(ndx), 0);
            EXPECT_TRUE(got == closed) << got.size() << " pairs";
        }

        // The record file counts what it counted at its last close.
        DBHANDLE file = nullptr;
        ASSERT_EQ(dBopen(records.c_str(), &file), 0);
        int32_t count = 0;
        EXPECT_EQ(dBsize(file, &count), 0);
        EXPECT_EQ(count, 3000);
        EXPECT_EQ(dBclose(file), 0);

        // Rebuilt, the index opens and holds the key of every record counted.
        ASSERT_EQ(rebuild(records, index), 0) << dBerrno();
        ASSERT_EQ(ndxOpen(index.c_str(), &ndx), 0);
        const std::vector<IndexPair> walked = walkIndex(ndx, kKeyLen);
        const std::set<IndexPair> got(walked.begin(), walked.end());
        EXPECT_EQ(ndxClose(ndx), 0);
        EXPECT_TRUE(got == closed) << got.size() << " pairs";
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// The mark in the header: written before the first node reaches the file,
// cleared by a clean close; another handle of the same process opens the
// index meanwhile; a close whose writes failed leaves its own mark (1408);
// other values in those bytes are another program's: the index opens as
// ever, and a clean close puts them back.
TEST(IndexMark, WrittenWithTheFirstNodeClearedByACleanClose)
{
    const std::string p = path("mark.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "KEY", kKeyLen, 'C'), 0);
    const std::string created = bytes(p);
    CacheLimit limit(0);   // every change goes to the file at once
    DBHANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(ndxOpen(p.c_str(), &a), 0);
    int32_t rec = 0;
    EXPECT_EQ(dBtkey(a, keyOf(1).c_str(), &rec), 7);
    EXPECT_EQ(bytes(p), created) << "reading writes nothing";
    for (int i = 1; i <= 40; ++i)
        ASSERT_EQ(ndxInsert(a, keyOf(i).c_str(), i), 0);
    EXPECT_EQ(u32(bytes(p), 8), 0x7E5A0001u);
    ASSERT_EQ(ndxOpen(p.c_str(), &b), 0) << "a handle of this process is changing it";
    EXPECT_EQ(ndxClose(b), 0);
    EXPECT_EQ(u32(bytes(p), 8), 0x7E5A0001u) << "the other handle is changing it still";
    EXPECT_EQ(ndxClose(a), 0);
    std::string closed = bytes(p);
    EXPECT_EQ(u32(closed, 8), 0u);

    struct Case {
        uint32_t value;
        int rc, detail;
    };
    const Case cases[] = {{0x7E5A0001u, 12, 1407}, {0x7E5A0004u, 12, 1408}, {0x12345678u, 0, 0}, {0x7E5A0002u, 0, 0}};
    for (const Case& c : cases) {
        std::string b2 = closed;
        setU32(b2, 8, c.value);
        ks::test::writeFile(p, b2);
        DBHANDLE h = nullptr;
        EXPECT_EQ(ndxOpen(p.c_str(), &h), c.rc) << std::hex << c.value;
        if (c.rc) {
            EXPECT_EQ(dBerrno(), c.detail) << std::hex << c.value;
            continue;
        }
        ASSERT_EQ(ndxInsert(h, keyOf(100).c_str(), 100), 0);
        EXPECT_EQ(ndxClose(h), 0);
        EXPECT_EQ(u32(bytes(p), 8), c.value) << "a value that is not the mark is put back";
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// Two handles of one index in a program: keys closed cleanly, more
// inserted through one handle, the other (idle) closed, and the program
// killed before it closes the first. Closing one handle leaves the file as
// closing both would: another program opening it then, and after the
// kill, finds every pair. Before, the close wrote the shared cache's nodes
// and the new root and cleared the mark, while the nodes of the first
// handle's path that name the new ones stayed unwritten: the index opened
// without a word, keys it held at its last close missing (8 of 40, 275 of
// 1,000). With a cache too small to hold the inserts, the first handle
// wrote nodes itself and marked the file: the mark stays until it closes,
// so the index is busy while the program runs and to be rebuilt after.
TEST(KilledWriter, OneOfTwoHandlesClosedThenTheProgramKilled)
{
    struct Case {
        uint32_t nodes;   // the program's cache
        int closed, inserted;
        bool ascending;   // keys in key order (appended), else scattered
        bool opens;       // else busy while the program runs, to be rebuilt after
    };
    const Case cases[] = {{kNodeCacheDefault, 40, 8, true, true},     {kNodeCacheDefault, 1000, 100, true, true},
                          {kNodeCacheDefault, 40, 8, false, true},    {kNodeCacheDefault, 3000, 700, false, true},
                          {8, 1000, 100, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("cache " + std::to_string(c.nodes) + ", " + std::to_string(c.closed) + " keys, " +
                     std::to_string(c.inserted) + " inserted" + (c.ascending ? " in key order" : ""));
        auto keyOf = [&](int i) {
            char t[16];
            std::snprintf(t, sizeof t, "A%07d", i);
            return c.ascending ? pad(t, kKeyLen) : killed::keyOf(i);
        };
        const std::string index = path("handles.ndx");
        std::remove(index.c_str());
        ASSERT_EQ(ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'), 0);
        std::set<IndexPair> closed, want;
        {
            DBHANDLE h = nullptr;
            ASSERT_EQ(ndxOpen(index.c_str(), &h), 0);
            for (int i = 1; i <= c.closed; ++i) {
                ASSERT_EQ(ndxInsert(h, keyOf(i).c_str(), i), 0);
                closed.emplace(keyOf(i), i);
            }
            ASSERT_EQ(ndxClose(h), 0);
        }
        want = closed;
        for (int i = c.closed + 1; i <= c.closed + c.inserted; ++i)
            want.emplace(keyOf(i), i);
        // The program: 'o' opens both handles, 'i' inserts the next keys
        // through the first, 'b' closes the second.
        Program program([&, a = DBHANDLE(nullptr), b = DBHANDLE(nullptr)](char what) mutable {
            CacheLimit limit(c.nodes);
            switch (what) {
            case 'o': return ndxOpen(index.c_str(), &a) != 0 ? 1 : ndxOpen(index.c_str(), &b);
            case 'i':
                for (int i = c.closed + 1; i <= c.closed + c.inserted; ++i)
                    if (int rc = ndxInsert(a, keyOf(i).c_str(), i))
                        return rc;
                return 0;
            case 'b': return ndxClose(b);
            }
            return -3;
        });
        ASSERT_EQ(program.call('o'), 0);
        ASSERT_EQ(program.call('i'), 0);
        ASSERT_EQ(program.call('b'), 0);

        auto check = [&](const char* when, int refusal, int detail) {
            DBHANDLE h = nullptr;
            const int rc = ndxOpen(index.c_str(), &h);
            if (!c.opens) {
                EXPECT_EQ(rc, refusal) << when;
                EXPECT_EQ(dBerrno(), detail) << when;
                if (rc == 0)
                    ndxClose(h);
                return;
            }
            ASSERT_EQ(rc, 0) << when << ": detail " << dBerrno();
            const std::vector<IndexPair> walked = walkIndex(h, kKeyLen);
            const std::set<IndexPair> got(walked.begin(), walked.end());
            EXPECT_EQ(ndxClose(h), 0) << when;
            size_t missing = 0;
            for (const IndexPair& pair : closed)
                missing += got.count(pair) == 0;
            EXPECT_EQ(missing, 0u) << when << ": pairs of the last close missing";
            EXPECT_TRUE(got == want) << when << ": " << got.size() << " pairs";
        };
        check("another program, while the first handle is open", 13, 1409);
        program.kill();
        check("after the kill", 12, 1407);
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}
