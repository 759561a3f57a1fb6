// Files grown to the limits of their format: tables and memo files past
// 2 and 4 GiB, record numbers past 2^24 and up to the largest, memo blocks
// past 2^24 and with ten digits, index blocks past 2^32 bytes and up to the
// last block number. The files are sparse (the length set, the header
// saying so); records, memos and nodes are read and written at the far end
// and read back, the table by python3-dbfread.
#include "zindex.h"
#include "ztest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <unistd.h>

using namespace zt;
using namespace zentar;

namespace {

// Sets the 32-bit number at `at` and makes the file `size` bytes long
// (sparse). False when the file system takes no file of that length.
bool stretch(const std::string& p, int64_t at, uint32_t value, int64_t size)
{
    const int fd = ::open(p.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    uint8_t b[4];
    putU32(b, value);
    bool ok = ::pwrite(fd, b, 4, at) == 4 && ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

// Records live (L) and deleted (D) as python3-dbfread reads them from
// record `from` on, with their memo texts: it reads from the start of the
// file only, so its header is told that the records begin at `from`.
std::vector<std::string> referenceFrom(const std::string& p, int64_t from)
{
    const char* script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='latin-1', recfactory=lambda items: items)
t.header.headerlen += t.header.recordlen * (int(sys.argv[2]) - 1)
for flag, mark in ((b' ', 'L'), (b'*', 'D')):
    for r in t._iter_records(flag):
        text = '|'.join(str(v) for _, v in r).replace('\n', '\\n')
        sys.stdout.buffer.write((mark + text + '\n').encode('latin-1'))
)";
    auto run = ks::test::run({"/usr/bin/python3", "-c", script, p, std::to_string(from)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = run.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(run.out.substr(at, nl - at));
    return lines;
}

}  // namespace

// Read, update, append and remove at the far end of tables whose records
// lie past 2^31 and 2^32 bytes, or whose record numbers pass 2^24 and reach
// the largest a table opens with; the reference reader finds the records
// where the library put them.
TEST(GrowthLimits, TablesReadAndChangedAtTheirFarEnd)
{
    struct Case {
        const char* what;
        int width;        // one C field
        uint32_t count;   // records the header counts
    };
    const Case cases[] = {
        {"records past 2 GiB", 200, 11000000},
        {"records past 4 GiB", 250, 20000000},
        {"record numbers past 2^24", 1, (1u << 24) + 3},
        {"record numbers past 2^31 bytes", 1, uint32_t(INT32_MAX) - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = path("far.dbf");
        FieldDesc f = field("TEXT", 'C', c.width);
        ASSERT_EQ(dBcreat(p.c_str(), 1, &f), 0);
        const int64_t headerLen = 66, recLen = c.width + 1;
        if (!stretch(p, 4, c.count, headerLen + recLen * int64_t(c.count) + 1))
            GTEST_SKIP() << "no sparse file of that length here";
        auto text = [&](const std::string& s) { return pad(s, size_t(c.width)); };
        const int32_t last = int32_t(c.count);

        DBHANDLE h = nullptr;
        ASSERT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
        ASSERT_EQ(dBupdr(h, last - 1, text("U").c_str()), 0);
        ASSERT_EQ(dBupdr(h, last, text("V").c_str()), 0);
        ASSERT_EQ(dBputr(h, last + 1, text("A").c_str()), 0);
        ASSERT_EQ(dBputr(h, last + 2, text("B").c_str()), 0);
        ASSERT_EQ(dBputr(h, last + 1, text("I").c_str()), 0);   // an insert before the last two
        ASSERT_EQ(dBrmvr(h, last), 0);
        ASSERT_EQ(dbDelete(h, last + 2), 0);
        ASSERT_EQ(dBclose(h), 0) << dBerrno();

        ASSERT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
        int32_t n = 0;
        ASSERT_EQ(dBsize(h, &n), 0);
        EXPECT_EQ(n, last + 2);
        std::vector<std::string> ours;
        std::string rec(size_t(c.width), '\0');
        for (int32_t i = last - 1; i <= n; ++i) {
            char deleted = 0;
            ASSERT_EQ(dBgetr(h, i, &rec[0], &deleted), 0) << i;
            ours.push_back((deleted ? "D" : "L") + rec.substr(0, 1));
        }
        ASSERT_EQ(dBclose(h), 0);
        EXPECT_EQ(ours, (std::vector<std::string>{"LU", "LI", "LA", "DB"}));
        EXPECT_EQ(referenceFrom(p, last - 1), (std::vector<std::string>{"LU", "LI", "LA", "DB"}));
        ::unlink(p.c_str());
    }
}

// A table holds at most 2^31 - 2 records: with a record number for each
// and one more for the append. Mended: the append of record 2^31 - 1 (or an
// insert into a table of 2^31 - 2 records) was answered as stored, and the
// table it left was refused by every later open (206), its records out of
// reach. Now such a put is refused (502) and the table opens as before.
TEST(GrowthLimits, TheLargestTableStaysOneThatOpens)
{
    const std::string p = path("full.dbf");
    FieldDesc f = field("C", 'C', 1);
    ASSERT_EQ(dBcreat(p.c_str(), 1, &f), 0);
    const int32_t most = INT32_MAX - 1;
    if (!stretch(p, 4, uint32_t(most - 1), 66 + 2 * int64_t(most - 1) + 1))
        GTEST_SKIP() << "no sparse file of that length here";
    DBHANDLE h = nullptr;
    ASSERT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
    ASSERT_EQ(dBputr(h, most, "Z"), 0);   // the last record there may be
    EXPECT_EQ(dBputr(h, most + 1, "Y"), 3);
    EXPECT_EQ(dBerrno(), 502);
    EXPECT_EQ(dBputr(h, 1, "X"), 3);
    EXPECT_EQ(dBerrno(), 502);
    int32_t n = 0;
    ASSERT_EQ(dBsize(h, &n), 0);
    EXPECT_EQ(n, most);
    ASSERT_EQ(dBclose(h), 0);

    ASSERT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
    ASSERT_EQ(dBsize(h, &n), 0);
    EXPECT_EQ(n, most);
    char rec[2] = {}, deleted = 1;
    ASSERT_EQ(dBgetr(h, most, rec, &deleted), 0);
    EXPECT_EQ(rec[0], 'Z');
    EXPECT_EQ(deleted, 0);
    // Removing one makes room for one again.
    ASSERT_EQ(dBrmvr(h, most - 1), 0);
    ASSERT_EQ(dBputr(h, most - 1, "X"), 0);
    ASSERT_EQ(dBclose(h), 0);
    ASSERT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
    ASSERT_EQ(dBgetr(h, most - 1, rec, &deleted), 0);
    EXPECT_EQ(rec[0], 'X');
    ASSERT_EQ(dBgetr(h, most, rec, &deleted), 0);
    EXPECT_EQ(rec[0], 'Z');
    ASSERT_EQ(dBclose(h), 0);
    ::unlink(p.c_str());
}

// Memos on blocks past 2^24 (a memo file past 8 GiB) and with ten-digit
// block numbers, written here, named by a table's memo field and read back
// by this library and by the reference reader.
TEST(GrowthLimits, MemosOnFarBlocks)
{
    for (uint32_t next : {(1u << 22) + 1, (1u << 24) + 1, 4294967000u}) {
        SCOPED_TRACE(next);
        const std::string dbf = path("notes.dbf"), dbt = path("notes.dbt");
        FieldDesc f[2] = {field("NAME", 'C', 6), field("NOTE", 'M', 10)};
        ASSERT_EQ(dBcreat(dbf.c_str(), 2, f), 0);
        ASSERT_EQ(memoCreate(dbt.c_str()), 0);
        if (!stretch(dbt, 0, next, int64_t(next) * 512))
            GTEST_SKIP() << "no sparse file of that length here";
        DBHANDLE m = nullptr, h = nullptr;
        ASSERT_EQ(memoOpen(dbt.c_str(), &m), 0) << dBerrno();
        ASSERT_EQ(dBopen(dbf.c_str(), &h), 0);
        const std::string texts[2] = {std::string(700, 'p'), "far \xe9nd"};
        std::string fields[2];
        for (int i = 0; i < 2; ++i) {
            char field[11] = {};
            ASSERT_EQ(memoWrite(m, texts[i].c_str(), field), 0) << dBerrno();
            fields[i] = std::string(field, 10);
            ASSERT_EQ(dBputr(h, i + 1, (pad("rec" + std::to_string(i), 6) + fields[i]).c_str()), 0);
        }
        EXPECT_EQ(std::stoull(fields[0]), next);
        EXPECT_EQ(std::stoull(fields[1]), uint64_t(next) + 2);
        ASSERT_EQ(dBclose(h), 0);
        ASSERT_EQ(memoClose(m), 0);

        ASSERT_EQ(memoOpen(dbt.c_str(), &m), 0) << dBerrno();
        char text[kMemoMaxText + 2];
        ASSERT_EQ(memoRead(m, fields[1].c_str(), text), 0);
        EXPECT_EQ(std::string(text), texts[1]);
        ASSERT_EQ(memoClose(m), 0);
        // The reference reader keeps the line breaks inserted every 66
        // characters as stored (0x8D 0x0A, the line feed escaped here).
        std::string first;
        for (size_t at = 0; at < texts[0].size(); at += 66)
            first += (at ? "\x8d\\n" : "") + texts[0].substr(at, 66);
        EXPECT_EQ(referenceFrom(dbf, 1), (std::vector<std::string>{"Lrec0|" + first, "Lrec1|" + texts[1]}));
        ::unlink(dbt.c_str());
    }
}

// Index nodes on blocks past 2^32 bytes, and up to the last block number
// there is: the file is then full, as on a full disk. Mended: the split that
// needed a block past the last one took it, the next free block wrapped to
// the header's, the insert failed (2706) and closing dropped every pair
// inserted since the index opened; now that insert is refused (1606, code
// 4) and changes nothing.
TEST(GrowthLimits, IndexBlocksUpToTheLastNumber)
{
    for (uint32_t next : {(1u << 23) + 1, UINT32_MAX - 3}) {
        for (uint32_t cache : {0u, kNodeCacheDefault}) {
            SCOPED_TRACE(std::to_string(next) + (cache ? " with a node cache" : " without"));
            CacheLimit limit(cache);
            const std::string p = path("far.ndx");
            ASSERT_EQ(ndxCreate(p.c_str(), "KEY", 10, 'C'), 0);
            if (!stretch(p, 4, next, int64_t(next) * 512))
                GTEST_SKIP() << "no sparse file of that length here";
            DBHANDLE h = nullptr;
            ASSERT_EQ(ndxOpen(p.c_str(), &h), 0) << dBerrno();
            std::vector<IndexPair> model;
            bool full = false;
            uint32_t x = 7;
            for (int32_t i = 1; i <= 3000 && !full; ++i) {
                x = x * 1103515245u + 12345u;
                char key[16];
                std::snprintf(key, sizeof key, "%010u", (x >> 8) % 100000);
                const int rc = ndxInsert(h, key, i);
                if (rc != 0) {
                    ASSERT_EQ(rc, 4) << i;
                    ASSERT_EQ(dBerrno(), 1606) << i;
                    full = true;
                } else {
                    model.emplace_back(std::string(key, 10), i);
                }
            }
            EXPECT_EQ(full, next > UINT32_MAX - 100);
            ASSERT_EQ(ndxClose(h), 0) << dBerrno();
            std::sort(model.begin(), model.end());
            ASSERT_EQ(ndxOpen(p.c_str(), &h), 0) << dBerrno();
            EXPECT_EQ(walkIndex(h, 10), model);
            EXPECT_EQ(walkIndex(h, 10, false), model);
            ASSERT_EQ(ndxClose(h), 0);
            ::unlink(p.c_str());
        }
    }
}
