// Reads that fail (the injector fails the Nth read or pread on the file):
// a failed read is reported as a failure, never taken for the end of the
// table, a blank record, the last key or a memo that ends early; and a
// change that fails half way leaves the file as it was.
#include "ksfailcall.h"
#include "zindex.h"
#include "ztest.h"

#include <gtest/gtest.h>

using namespace zt;
using namespace zentar;

namespace {

constexpr int kWidth = 64;

std::string text(int i) { return numbered(i, kWidth); }

// Every record of a closed table, read with no failure injected.
std::vector<std::string> tableOf(const std::string& p)
{
    std::vector<std::string> out;
    DBHANDLE h = nullptr;
    EXPECT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
    if (!h)
        return out;
    int32_t n = 0;
    EXPECT_EQ(dBsize(h, &n), 0);
    char rec[kWidth];
    char del = 0;
    for (int32_t i = 1; i <= n; ++i) {
        EXPECT_EQ(dBgetr(h, i, rec, &del), 0) << i;
        out.emplace_back(rec, kWidth);
    }
    EXPECT_EQ(dBclose(h), 0);
    return out;
}

ks::test::FailCall failing(const char* call, const std::string& file)
{
    ks::test::FailCall f;
    f.call = call;
    f.err = EIO;
    f.pathPart = file;
    return f;
}

}  // namespace

// Records read forward, and backward as an index walk reads them: a read
// that fails answers 1 (403), and the records after it read right.
TEST(FailedReads, RecordsReadAreRightOrAFailure)
{
    const int records = 3000;
    const std::string p = makeTable("read.dbf", records, kWidth);
    for (bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "backward" : "forward");
        ks::test::sweepFailing(failing("pread", "read.dbf"), [&](const ks::test::FailCall& fail) {
            SCOPED_TRACE(ks::test::describe(fail));
            DBHANDLE h = nullptr;
            EXPECT_EQ(dBopen(p.c_str(), &h), 0);
            uint64_t injected = 0;
            int failures = 0;
            {
                const ks::test::FailCallScope scope(fail);
                for (int k = 0; k < records; ++k) {
                    const int i = backward ? records - k : k + 1;
                    char rec[kWidth];
                    char del = 1;
                    const int rc = backward ? dbGetrEnding(h, i, rec, &del) : dBgetr(h, i, rec, &del);
                    if (rc == 0) {
                        EXPECT_EQ(std::string(rec, kWidth), text(i)) << i;
                        EXPECT_EQ(del, 0) << i;
                    } else {
                        EXPECT_EQ(rc, 1) << i;
                        EXPECT_EQ(dBerrno(), 403) << i;
                        ++failures;
                    }
                }
                injected = scope.injected();
            }
            EXPECT_EQ(failures, int(injected));
            EXPECT_EQ(dBclose(h), 0);
            return unsigned(injected);
        });
    }
}

// Memos of one to eleven blocks: a read that fails answers 1 (4304), never
// a shorter text.
TEST(FailedReads, MemosReadWholeOrAFailure)
{
    const std::string p = path("read.dbt");
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    DBHANDLE m = nullptr;
    ASSERT_EQ(memoOpen(p.c_str(), &m), 0);
    std::vector<std::pair<std::string, std::string>> memos;   // field, text
    for (int len : {1, 500, 511, 512, 1500, 4000, 4999}) {
        std::string t;
        for (int i = 0; int(t.size()) < len; ++i)
            t += char('a' + i % 26);
        char field[11] = {};
        ASSERT_EQ(memoWrite(m, t.c_str(), field), 0);
        char back[kMemoMaxText + 2];
        ASSERT_EQ(memoRead(m, field, back), 0);
        memos.emplace_back(std::string(field, 10), back);
    }
    ASSERT_EQ(memoClose(m), 0);
    ASSERT_EQ(memoOpen(p.c_str(), &m), 0);
    ks::test::sweepFailing(failing("pread", "read.dbt"), [&](const ks::test::FailCall& fail) {
        SCOPED_TRACE(ks::test::describe(fail));
        const ks::test::FailCallScope scope(fail);
        int failures = 0;
        for (const auto& memo : memos) {
            char back[kMemoMaxText + 2];
            const int rc = memoRead(m, memo.first.c_str(), back);
            if (rc == 0) {
                EXPECT_EQ(std::string(back), memo.second);
            } else {
                EXPECT_EQ(rc, 1);
                EXPECT_EQ(dBerrno(), 4304);
                ++failures;
            }
        }
        EXPECT_EQ(failures, int(scope.injected()));
        return unsigned(scope.injected());
    });
    ASSERT_EQ(memoClose(m), 0);
}

// An index walked forward and backward, with and without a node cache: a
// node that cannot be read ends the walk with 1 (2705), never with "past
// the last key", and the pairs before it are the index's.
TEST(FailedReads, IndexWalksEndWithAFailure)
{
    const std::string p = path("read.ndx");
    ASSERT_EQ(ndxCreate(p.c_str(), "KEY", 10, 'C'), 0);
    std::vector<IndexPair> model;
    {
        DBHANDLE h = nullptr;
        ASSERT_EQ(ndxOpen(p.c_str(), &h), 0);
        for (int32_t i = 1; i <= 3000; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "%010u", (uint32_t(i) * 2654435761u) % 100000u);
            ASSERT_EQ(ndxInsert(h, key, i), 0);
            model.emplace_back(std::string(key, 10), i);
        }
        ASSERT_EQ(ndxClose(h), 0);
        std::sort(model.begin(), model.end());
    }
    for (uint32_t cache : {0u, kNodeCacheDefault}) {
        for (bool forward : {true, false}) {
            SCOPED_TRACE(std::string(forward ? "forward" : "backward") + (cache ? ", a node cache" : ""));
            CacheLimit limit(cache);
            ks::test::sweepFailing(
                failing("pread", "read.ndx"),
                [&](const ks::test::FailCall& fail) {
                    SCOPED_TRACE(ks::test::describe(fail));
                    DBHANDLE h = nullptr;
                    EXPECT_EQ(ndxOpen(p.c_str(), &h), 0);
                    const ks::test::FailCallScope scope(fail);
                    std::vector<IndexPair> seen;
                    forward ? ndxFirst(h) : ndxLast(h);
                    char key[10];
                    int32_t rec = 0;
                    int rc;
                    while ((rc = forward ? ndxNext(h, key, &rec) : ndxPrevious(h, key, &rec)) == 0)
                        seen.emplace_back(std::string(key, 10), rec);
                    if (scope.injected()) {
                        EXPECT_EQ(rc, 1);
                        EXPECT_EQ(dBerrno(), 2705);
                    } else {
                        EXPECT_EQ(rc, forward ? 9 : 11);
                    }
                    if (!forward)
                        std::reverse(seen.begin(), seen.end());
                    const auto n = std::ptrdiff_t(seen.size());
                    const auto part = forward ? std::vector<IndexPair>(model.begin(), model.begin() + n)
                                              : std::vector<IndexPair>(model.end() - n, model.end());
                    EXPECT_EQ(seen, part);
                    EXPECT_EQ(seen.size() == model.size(), scope.injected() == 0);
                    EXPECT_EQ(ndxClose(h), 0);
                    return unsigned(scope.injected());
                },
                256, 3);
        }
    }
}

// Records inserted, removed and updated while a read or write of the file
// fails: the call that fails answers a failure, and the table is then the
// one before the change or the one after it, record for record. Mended: a
// read or write that failed while the records after an insert or removal
// moved left them half moved (one record twice, the last past the count,
// or the removed one in place of another), and a write of the inserted
// records that failed left them moved.
TEST(FailedReads, ChangesThatFailLeaveTheTableWhole)
{
    const int records = 400;   // 26 KB: the moves take several reads
    for (const char* call : {"read", "pread", "write", "pwrite"}) {
        for (const char* what : {"insert", "remove", "update"}) {
            SCOPED_TRACE(std::string(what) + " with " + call + " failing");
            const std::string name = std::string("change.dbf");
            ks::test::sweepFailing(failing(call, name), [&](const ks::test::FailCall& fail) {
                SCOPED_TRACE(ks::test::describe(fail));
                const std::string p = makeTable(name, records, kWidth);
                std::vector<std::string> before = tableOf(p), after = before;
                const std::string t = pad("changed", kWidth);
                DBHANDLE h = nullptr;
                EXPECT_EQ(dBopen(p.c_str(), &h), 0);
                uint64_t injected = 0;
                int rc = 0;
                {
                    const ks::test::FailCallScope scope(fail);
                    char rec[kWidth];
                    char del = 0;
                    if (std::string(what) == "insert") {
                        rc = dBputr(h, 7, t.c_str());
                        after.insert(after.begin() + 6, t);
                    } else if (std::string(what) == "remove") {
                        rc = dBrmvr(h, 7);
                        after.erase(after.begin() + 6);
                    } else {
                        rc = dBupdr(h, 7, t.c_str());
                        after[6] = t;
                    }
                    // The pending change is written back here.
                    const int rc2 = dBgetr(h, records - 3, rec, &del);
                    if (rc == 0)
                        rc = rc2;
                    injected = scope.injected();
                }
                const int rc3 = dBclose(h);
                if (rc == 0)
                    rc = rc3;
                const auto now = tableOf(p);
                if (rc == 0) {
                    EXPECT_EQ(now, after);
                } else {
                    EXPECT_TRUE(now == before || now == after) << "a table neither before nor after the change";
                }
                return unsigned(injected);
            });
        }
    }
}

// Pairs inserted and deleted while a read of the index fails: the change
// that fails answers a failure, every other one is made, and the index
// closed and opened again holds exactly the pairs of the changes made.
TEST(FailedReads, IndexChangesThatFailChangeNothing)
{
    const std::string p = path("change.ndx");
    auto keyOf = [](uint32_t i) {
        char key[16];
        std::snprintf(key, sizeof key, "%010u", (i * 2654435761u) % 5000u);
        return std::string(key, 10);
    };
    for (uint32_t cache : {0u, kNodeCacheDefault}) {
        SCOPED_TRACE(cache ? "a node cache" : "no node cache");
        CacheLimit limit(cache);
        ks::test::sweepFailing(
            failing("pread", "change.ndx"),
            [&](const ks::test::FailCall& fail) {
                SCOPED_TRACE(ks::test::describe(fail));
                EXPECT_EQ(ndxCreate(p.c_str(), "KEY", 10, 'C'), 0);
                std::vector<IndexPair> model;
                DBHANDLE h = nullptr;
                EXPECT_EQ(ndxOpen(p.c_str(), &h), 0);
                for (int32_t i = 1; i <= 1500; ++i) {
                    EXPECT_EQ(ndxInsert(h, keyOf(uint32_t(i)).c_str(), i), 0);
                    model.emplace_back(keyOf(uint32_t(i)), i);
                }
                EXPECT_EQ(ndxClose(h), 0);
                EXPECT_EQ(ndxOpen(p.c_str(), &h), 0);
                uint64_t injected = 0;
                {
                    const ks::test::FailCallScope scope(fail);
                    for (int32_t i = 1; i <= 300; ++i) {
                        const bool insert = i % 3 != 0;
                        const int32_t record = insert ? 1500 + i : i * 2;
                        const std::string key = keyOf(uint32_t(record));
                        const int rc = insert ? ndxInsert(h, key.c_str(), record) : ndxDelete(h, key.c_str(), record);
                        if (rc == 0) {
                            if (insert)
                                model.emplace_back(key, record);
                            else
                                model.erase(std::find(model.begin(), model.end(), IndexPair(key, record)));
                        } else {
                            EXPECT_EQ(rc, 1) << i;
                        }
                    }
                    injected = scope.injected();
                }
                EXPECT_EQ(ndxClose(h), 0) << dBerrno();
                std::sort(model.begin(), model.end());
                EXPECT_EQ(ndxOpen(p.c_str(), &h), 0) << dBerrno();
                EXPECT_EQ(walkIndex(h, 10), model);
                EXPECT_EQ(ndxClose(h), 0);
                return unsigned(injected);
            },
            200, 11);
    }
}

// Two handles of one memo file: the one that closes last cannot read the
// next free block the other wrote. Mended: it wrote its own, lower one,
// and the next writer that goes by it (another program) wrote over the
// other's memos; now it writes one past every block of the file.
TEST(FailedReads, MemoCloseKeepsTheNextFreeBlockAbove)
{
    const std::string p = path("close.dbt");
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    DBHANDLE a = nullptr, b = nullptr;
    ASSERT_EQ(memoOpen(p.c_str(), &a), 0);
    ASSERT_EQ(memoOpen(p.c_str(), &b), 0);
    char field[11] = {};
    ASSERT_EQ(memoWrite(a, "first", field), 0);
    const std::string longer(1500, 'b');
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(memoWrite(b, longer.c_str(), field), 0);
    ASSERT_EQ(memoClose(b), 0);
    const uint32_t written = u32(bytes(p), 0);
    EXPECT_EQ(written, 2u + 3 * 4);   // 1,546 bytes each: four blocks
    {
        const ks::test::FailCallScope scope(failing("pread", "close.dbt"));
        EXPECT_EQ(memoClose(a), 0);
        EXPECT_EQ(scope.injected(), 1u);
    }
    EXPECT_EQ(u32(bytes(p), 0), written) << "the next free block on disk";
}
