// An index and its record file after the process changing them was killed
// (it ends without closing them). The index opens as at its last close,
// with whatever nodes reached the file since: a search or walk may miss
// keys or stop with a failure, never hang, and never answers a pair that
// was not inserted. Rebuilt from its record file, it is whole again.
#include "ztest.h"
#include "zinternal.h"

#include <gtest/gtest.h>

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

// Opens indexes with the given cache limit while it lives.
struct NodeLimit {
    uint32_t old;
    explicit NodeLimit(uint32_t nodes) : old(ndxSetCacheLimit(nodes)) {}
    ~NodeLimit() { ndxSetCacheLimit(old); }
};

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

TEST(KilledWriter, IndexOpensAndIsRebuiltFromItsRecordFile)
{
    struct Case {
        uint32_t nodes;   // cache of the killed process
        int killedAfter;  // records put and indexed before the end
    };
    const Case cases[] = {{0, 700}, {8, 1500}, {64, 1999}, {kNodeCacheDefault, 1200}};
    FieldDesc f = field("KEY", 'C', kKeyLen);
    for (const Case& c : cases) {
        SCOPED_TRACE("cache " + std::to_string(c.nodes) + ", killed after " + std::to_string(c.killedAfter));
        const std::string records = path("killed.dbf"), index = path("killed.ndx");
        std::remove(index.c_str());
        ASSERT_EQ(dBcreat(records.c_str(), 1, &f), 0);
        ASSERT_EQ(ndxCreate(index.c_str(), "KEY", kKeyLen, 'C'), 0);
        std::set<std::pair<std::string, int32_t>> inserted;
        {
            DBHANDLE file = nullptr, ndx = nullptr;
            ASSERT_EQ(dBopen(records.c_str(), &file), 0);
            ASSERT_EQ(ndxOpen(index.c_str(), &ndx), 0);
            for (int i = 1; i <= 3000; ++i) {
                ASSERT_EQ(ndxPutByKey(file, ndx, keyOf(i).c_str(), keyOf(i).c_str()), 0);
                inserted.emplace(keyOf(i), i);
            }
            ASSERT_EQ(ndxClose(ndx), 0);
            ASSERT_EQ(dBclose(file), 0);
        }
        for (int i = 3001; i <= 3000 + c.killedAfter; ++i)
            inserted.emplace(keyOf(i), i);

        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The killed process: puts records by key and ends without
            // closing (no destructor, no exit handler runs).
            NodeLimit limit(c.nodes);
            DBHANDLE file = nullptr, ndx = nullptr;
            if (dBopen(records.c_str(), &file) != 0 || ndxOpen(index.c_str(), &ndx) != 0)
                _exit(1);
            for (int i = 3001; i <= 3000 + c.killedAfter; ++i)
                if (ndxPutByKey(file, ndx, keyOf(i).c_str(), keyOf(i).c_str()) != 0)
                    _exit(2);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        // Opens without complaint; a walk ends, and answers only pairs
        // that were inserted.
        DBHANDLE ndx = nullptr;
        ASSERT_EQ(ndxOpen(index.c_str(), &ndx), 0) << dBerrno();
        std::string key(kKeyLen, '\0');
        int32_t rec = 0;
        size_t walked = 0;
        int rc = 0;
        ndxFirst(ndx);
        while ((rc = ndxNext(ndx, &key[0], &rec)) == 0 && walked <= inserted.size()) {
            ++walked;
            EXPECT_TRUE(inserted.count({key, rec})) << "record " << rec;
        }
        EXPECT_LE(walked, inserted.size());
        EXPECT_TRUE(rc == 9 || rc == 1) << rc << " detail " << dBerrno();
        EXPECT_EQ(ndxClose(ndx), 0);

        // The record file counts what it counted at its last close.
        DBHANDLE file = nullptr;
        ASSERT_EQ(dBopen(records.c_str(), &file), 0);
        int32_t count = 0;
        EXPECT_EQ(dBsize(file, &count), 0);
        EXPECT_EQ(count, 3000);
        EXPECT_EQ(dBclose(file), 0);

        // Rebuilt, the index holds the key of every record counted.
        ASSERT_EQ(rebuild(records, index), 0) << dBerrno();
        ASSERT_EQ(ndxOpen(index.c_str(), &ndx), 0);
        std::set<std::pair<std::string, int32_t>> got;
        ndxFirst(ndx);
        while (ndxNext(ndx, &key[0], &rec) == 0)
            got.emplace(key, rec);
        EXPECT_EQ(ndxClose(ndx), 0);
        EXPECT_EQ(got.size(), 3000u);
        for (int i = 1; i <= 3000; ++i)
            EXPECT_TRUE(got.count({keyOf(i), i})) << i;
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}
