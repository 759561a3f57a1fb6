// Index, record and memo files that meet a full disk. A file-size limit
// makes writes fail where a full disk makes them fail: where a file would
// grow. Whatever then fails, each file reopens, holds what it held at its
// last close and everything a call answered as stored, or a later call
// (closing at the latest) reported what is missing.
#include "ztest.h"
#include "zindex.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>

using namespace zt;
using namespace zentar;

namespace fulldisk {

int64_t fileSize(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

using Pair = IndexPair;

struct IndexShape {
    const char* name;
    char type;
    int keyLen;
    int before;   // pairs inserted and closed before the limit
    int during;   // operations under the limit
};

std::string indexKey(const IndexShape& shape, uint32_t v)
{
    if (shape.type == 'N') {
        const double d = double(v) / 4;
        return std::string(reinterpret_cast<const char*>(&d), 8);
    }
    return pad("K" + std::to_string(v), size_t(shape.keyLen));
}

}  // namespace fulldisk

using namespace fulldisk;

// An index closed cleanly, opened again with each cache size and changed
// under a limit at, a little above, well above and below its length:
// inserts, deletes and searches against a set. Where the file could not
// grow, the insert that needed room answers 4 and changes nothing; every
// other answer holds. Reopened, the index walks both ways to exactly the
// set, or closing answered a failure: then the index is refused until it
// is rebuilt, and (its mark cleared) nothing it held at its last close and
// kept since is gone.
TEST(FullDisk, IndexKeepsWhatItHeldAndWhatItAnswered)
{
    const IndexShape shapes[] = {{"numeric", 'N', 8, 3000, 5000}, {"char100", 'C', 100, 400, 1200}};
    // Bytes the limit lies beyond the file's length at its last close;
    // negative: below it (whole blocks, as a node is written whole).
    const int64_t headrooms[] = {0, 700, 8192, 65536, -5120};
    for (const IndexShape& shape : shapes) {
        const size_t keyLen = size_t(shape.keyLen);
        for (uint32_t nodes : {0u, 4u, 64u, kNodeCacheDefault}) {
            for (int64_t headroom : headrooms) {
                SCOPED_TRACE(std::string(shape.name) + " cache " + std::to_string(nodes) + " headroom " +
                             std::to_string(headroom));
                const std::string p = path(std::string(shape.name) + ".ndx");
                std::remove(p.c_str());
                ASSERT_EQ(ndxCreate(p.c_str(), "K", shape.keyLen, shape.type), 0);
                std::mt19937 rng(uint32_t(nodes) + uint32_t(headroom));
                std::set<Pair> held;   // as at the last close
                int32_t record = 0;
                DBHANDLE h = nullptr;
                {
                    CacheLimit cache(nodes);
                    ASSERT_EQ(ndxOpen(p.c_str(), &h), 0);
                    for (int i = 0; i < shape.before; ++i) {
                        const std::string k = indexKey(shape, rng() % 100000);
                        ASSERT_EQ(ndxInsert(h, k.c_str(), ++record), 0);
                        held.emplace(k, record);
                    }
                    ASSERT_EQ(ndxClose(h), 0);
                    ASSERT_EQ(ndxOpen(p.c_str(), &h), 0);
                }
                std::set<Pair> model = held;
                std::vector<Pair> live(held.begin(), held.end());
                int refused = 0, closeRc = 0;
                {
                    FileSizeLimit limit(uint64_t(fileSize(p) + headroom));
                    for (int i = 0; i < shape.during; ++i) {
                        const uint32_t what = rng() % 100;
                        if (what < 75) {
                            const std::string k = indexKey(shape, rng() % 100000);
                            const int rc = ndxInsert(h, k.c_str(), ++record);
                            if (rc == 0) {
                                model.emplace(k, record);
                                live.emplace_back(k, record);
                                continue;
                            }
                            ++refused;
                            if (headroom >= 0) {
                                ASSERT_EQ(rc, 4) << "insert " << i;
                                ASSERT_EQ(dBerrno(), 1606) << "insert " << i;
                            }
                        } else if (what < 90 && !live.empty()) {
                            const size_t at = rng() % live.size();
                            if (ndxDelete(h, live[at].first.c_str(), live[at].second) == 0) {
                                model.erase(live[at]);
                                live[at] = live.back();
                                live.pop_back();
                            }
                        } else if (!live.empty()) {
                            int32_t found = 0;
                            const Pair& pair = live[rng() % live.size()];
                            const int rc = dBtkey(h, pair.first.c_str(), &found);
                            if (headroom >= 0) {
                                ASSERT_EQ(rc, 0) << "search " << i << " detail " << dBerrno();
                            }
                        }
                    }
                    closeRc = ndxClose(h);
                }
                if (headroom >= 0) {
                    EXPECT_GT(refused, 0) << "the limit was met";
                    EXPECT_EQ(closeRc, 0) << "detail " << dBerrno();
                }

                CacheLimit cache(kNodeCacheDefault);
                if (closeRc != 0) {
                    // Refused until rebuilt; looked into with its mark
                    // cleared, what a failed close left.
                    EXPECT_EQ(ndxOpen(p.c_str(), &h), 12);
                    EXPECT_EQ(dBerrno(), 1408);
                    std::string b = bytes(p);
                    setU32(b, 8, 0);
                    ks::test::writeFile(p, b);
                }
                ASSERT_EQ(ndxOpen(p.c_str(), &h), 0) << "detail " << dBerrno();
                const std::vector<Pair> forward = walkIndex(h, keyLen, true);
                EXPECT_EQ(walkIndex(h, keyLen, false), forward);
                EXPECT_EQ(ndxClose(h), 0);
                const std::set<Pair> got(forward.begin(), forward.end());
                EXPECT_EQ(got.size(), forward.size()) << "no pair twice";
                if (closeRc == 0) {
                    EXPECT_TRUE(got == model) << "walked " << got.size() << ", answered " << model.size();
                    continue;
                }
                // Closing reported a loss: what is there was held or
                // answered, and what was held and not deleted is there.
                for (const Pair& pair : got)
                    EXPECT_TRUE(model.count(pair) || held.count(pair)) << "record " << pair.second;
                for (const Pair& pair : held)
                    EXPECT_TRUE(got.count(pair) || !model.count(pair)) << "record " << pair.second << " held at the last close";
            }
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

namespace fulldisk {

constexpr int kNameLen = 20, kAmountLen = 10, kDataLen = kNameLen + kAmountLen;

std::string recordText(int i)
{
    const std::string n = std::to_string(i);
    return pad("R" + n, kNameLen) + std::string(size_t(kAmountLen) - n.size(), ' ') + n;
}

}  // namespace fulldisk

// A record file of 1,000 records of 31 bytes, closed, then grown under a
// limit: appends, and in some cases inserts before the first record (each
// moves every record). A put that finds no room for its record answers 4
// and stores nothing; every record answered 0 is written. Reopened, the
// file holds exactly the records answered, the earlier ones with them,
// the end-of-file byte after the last.
TEST(FullDisk, RecordFileKeepsWhatItHeldAndCountsOnlyWhatItHas)
{
    struct Case {
        uint64_t limit;
        int insertPercent;
    };
    const Case cases[] = {{40 << 10, 0}, {100 << 10, 0}, {150 << 10, 0}, {40 << 10, 20}, {100 << 10, 5}};
    FieldDesc fields[2] = {field("NAME", 'C', kNameLen), field("AMOUNT", 'N', kAmountLen)};
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + " inserts " + std::to_string(c.insertPercent) + "%");
        const std::string p = path("full.dbf");
        ASSERT_EQ(dBcreat(p.c_str(), 2, fields), 0);
        DBHANDLE h = nullptr;
        ASSERT_EQ(dBopen(p.c_str(), &h), 0);
        std::deque<std::string> answered;   // every record answered 0, in file order
        int made = 0;
        for (; made < 1000; ++made) {
            answered.push_back(recordText(made + 1));
            ASSERT_EQ(dBputr(h, made + 1, answered.back().c_str()), 0);
        }
        ASSERT_EQ(dBclose(h), 0);

        ASSERT_EQ(dBopen(p.c_str(), &h), 0);
        std::mt19937 rng(uint32_t(c.limit) + uint32_t(c.insertPercent));
        int failures = 0, closeRc = 0, closeDetail = 0;
        {
            FileSizeLimit limit(c.limit);
            while (failures < 20 && made < 9000) {
                int32_t size = 0;
                ASSERT_EQ(dBsize(h, &size), 0);
                const bool front = int(rng() % 100) < c.insertPercent;
                const std::string r = recordText(++made);
                const int rc = dBputr(h, front ? 1 : size + 1, r.c_str());
                if (rc == 0) {
                    front ? answered.push_front(r) : answered.push_back(r);
                    continue;
                }
                ++failures;
                ASSERT_EQ(rc, 4);
                ASSERT_EQ(dBerrno(), 1207) << "no room for the record";
            }
            closeRc = dBclose(h);
            closeDetail = dBerrno();
        }
        ASSERT_GT(failures, 0) << "the limit was met";

        ASSERT_EQ(dBopen(p.c_str(), &h), 0) << "detail " << dBerrno();
        int32_t count = 0;
        ASSERT_EQ(dBsize(h, &count), 0);
        std::vector<std::string> got;
        std::vector<char> buf(kDataLen + 1);
        for (int32_t n = 1; n <= count; ++n) {
            char deleted = 1;
            ASSERT_EQ(dBgetr(h, n, buf.data(), &deleted), 0) << n;
            EXPECT_EQ(deleted, 0) << n;
            got.emplace_back(buf.data(), size_t(kDataLen));
        }
        ASSERT_EQ(dBclose(h), 0);
        const std::string b = bytes(p);
        const size_t end = size_t(u16(b, 8)) + size_t(count) * (kDataLen + 1);
        ASSERT_LT(end, b.size()) << "room for the end-of-file byte";
        EXPECT_EQ(uint8_t(b[end]), 0x1A) << "after the last record counted";

        EXPECT_EQ(closeRc, 0) << "detail " << closeDetail;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), answered.begin(), answered.end()))
            << got.size() << " records in the file, " << answered.size() << " answered as stored";
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

// A write-back that fails in room the file holds (an I/O error; here a
// limit lowered below room already taken): the call reports it, the
// records it drops are reported again by dBclose, and the file is as it
// was: its records, the end-of-file byte after the last, its length.
TEST(FullDisk, RecordWriteBackThatFailsLeavesTheFileAsItWas)
{
    FieldDesc fields[2] = {field("NAME", 'C', kNameLen), field("AMOUNT", 'N', kAmountLen)};
    const std::string p = path("eio.dbf");
    ASSERT_EQ(dBcreat(p.c_str(), 2, fields), 0);
    DBHANDLE h = nullptr;
    ASSERT_EQ(dBopen(p.c_str(), &h), 0);
    for (int i = 1; i <= 1000; ++i)
        ASSERT_EQ(dBputr(h, i, recordText(i).c_str()), 0);
    ASSERT_EQ(dBclose(h), 0);
    const std::string before = bytes(p);

    ASSERT_EQ(dBopen(p.c_str(), &h), 0);
    for (int i = 1001; i <= 1010; ++i)
        ASSERT_EQ(dBputr(h, i, recordText(i).c_str()), 0) << "room taken";
    int closeRc = 0, detail = 0;
    {
        FileSizeLimit limit(before.size() + 3 * (kDataLen + 1));
        closeRc = dBclose(h);
        detail = dBerrno();
    }
    EXPECT_EQ(closeRc, 4);
    EXPECT_EQ(detail, 1206);
    const std::string after = bytes(p);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.compare(4, std::string::npos, before, 4) == 0) << "the records and the end-of-file byte";
}

namespace fulldisk {

// A memo text of `lines` lines of up to 60 characters: no line is broken
// by the writer, so it reads back as written.
std::string memoText(std::mt19937& rng, int lines)
{
    std::string t;
    for (int l = 0; l < lines; ++l) {
        if (l)
            t += "\r\n";
        const int len = 1 + int(rng() % 60);
        for (int i = 0; i < len; ++i)
            t += char('a' + rng() % 26);
    }
    return t;
}

std::string readMemo(DBHANDLE h, const std::string& field)
{
    std::string text(kMemoMaxText + 2, '#');
    EXPECT_EQ(memoRead(h, field.c_str(), &text[0]), 0) << dBerrno();
    return std::string(text.c_str());
}

}  // namespace fulldisk

// A memo file with memos, closed, then written to under a limit at, just
// above and well above its length. A memo that finds no room answers 4
// with a blank field and leaves the file as it was; every memo answered 0
// reads back after reopening, and memos written later land after them.
TEST(FullDisk, MemoFileKeepsEveryMemoItAnswered)
{
    for (int64_t headroom : {0, 1000, 20000}) {
        SCOPED_TRACE("headroom " + std::to_string(headroom));
        const std::string p = path("full.dbt");
        ASSERT_EQ(memoCreate(p.c_str()), 0);
        std::mt19937 rng{uint32_t(headroom)};
        std::vector<std::pair<std::string, std::string>> memos;   // field, text
        DBHANDLE h = nullptr;
        ASSERT_EQ(memoOpen(p.c_str(), &h), 0);
        char field[11] = {};
        for (int i = 0; i < 20; ++i) {
            const std::string t = memoText(rng, 1 + int(rng() % 40));
            ASSERT_EQ(memoWrite(h, t.c_str(), field), 0);
            memos.emplace_back(std::string(field, 10), t);
        }
        ASSERT_EQ(memoClose(h), 0);

        ASSERT_EQ(memoOpen(p.c_str(), &h), 0);
        int failures = 0;
        {
            FileSizeLimit limit(uint64_t(fileSize(p) + headroom));
            for (int i = 0; i < 300 && failures < 10; ++i) {
                const std::string t = memoText(rng, 1 + int(rng() % 60));
                const int64_t before = fileSize(p);
                std::memset(field, 'x', 10);
                if (memoWrite(h, t.c_str(), field) == 0) {
                    memos.emplace_back(std::string(field, 10), t);
                    continue;
                }
                ++failures;
                EXPECT_EQ(dBerrno(), 4407);
                EXPECT_EQ(std::string(field, 10), std::string(10, ' '));
                EXPECT_EQ(fileSize(p), before) << "the file as it was";
            }
            EXPECT_EQ(memoClose(h), 0) << dBerrno();
        }
        EXPECT_GT(failures, 0) << "the limit was met";

        ASSERT_EQ(memoOpen(p.c_str(), &h), 0) << dBerrno();
        const std::string more = memoText(rng, 80);
        ASSERT_EQ(memoWrite(h, more.c_str(), field), 0);
        memos.emplace_back(std::string(field, 10), more);
        for (const auto& m : memos)
            EXPECT_EQ(readMemo(h, m.first), m.second) << "memo at" << m.first;
        EXPECT_EQ(memoClose(h), 0);
    }
}

// A file removed (and another made at its name) while a handle has it
// open: what the handle changes goes to a file no one can open again, so
// closing reports it; a handle that only read closes as ever, and the new
// file at the name is left as it is.
TEST(RemovedWhileOpen, ClosingReportsTheChangesLost)
{
    struct Kind {
        const char* name;
        int detail;
        std::function<void(const std::string&)> make;
        std::function<DBHANDLE(const std::string&)> open;
        std::function<int(DBHANDLE)> change;   // answers what the change answered
        std::function<int(DBHANDLE)> read;
        std::function<int(DBHANDLE)> close;
    };
    FieldDesc fields[2] = {field("NAME", 'C', kNameLen), field("AMOUNT", 'N', kAmountLen)};
    const Kind kinds[] = {
        {"record file", 304,
         [&](const std::string& p) { ASSERT_EQ(dBcreat(p.c_str(), 2, fields), 0); },
         [](const std::string& p) {
             DBHANDLE h = nullptr;
             EXPECT_EQ(dBopen(p.c_str(), &h), 0);
             return h;
         },
         [](DBHANDLE h) {
             int32_t n = 0;
             dBsize(h, &n);
             return dBputr(h, n + 1, recordText(n + 1).c_str());
         },
         [](DBHANDLE h) {
             int32_t n = 0;
             return dBsize(h, &n);
         },
         dBclose},
        {"index", 1505,
         [](const std::string& p) { ASSERT_EQ(ndxCreate(p.c_str(), "NAME", 8, 'C'), 0); },
         [](const std::string& p) {
             DBHANDLE h = nullptr;
             EXPECT_EQ(ndxOpen(p.c_str(), &h), 0);
             return h;
         },
         [](DBHANDLE h) { return ndxInsert(h, "KEY00001", 1); },
         [](DBHANDLE h) {
             int32_t r = 0;
             const int rc = dBtkey(h, "KEY00001", &r);
             return rc == 7 ? 0 : rc;   // empty index
         },
         ndxClose},
        {"memo file", 4203,
         [](const std::string& p) { ASSERT_EQ(memoCreate(p.c_str()), 0); },
         [](const std::string& p) {
             DBHANDLE h = nullptr;
             EXPECT_EQ(memoOpen(p.c_str(), &h), 0);
             return h;
         },
         [](DBHANDLE h) {
             char f[10];
             return memoWrite(h, "a memo", f);
         },
         [](DBHANDLE h) {
             char text[8];
             return memoRead(h, "          ", text);
         },
         memoClose},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string p = path("removed");
        for (bool changed : {false, true}) {
            SCOPED_TRACE(changed ? "changed after the removal" : "only read");
            k.make(p);
            DBHANDLE h = k.open(p);
            ASSERT_NE(h, nullptr);
            ASSERT_EQ(std::remove(p.c_str()), 0);
            k.make(p);   // another file at the name
            const std::string fresh = bytes(p);
            ASSERT_EQ(changed ? k.change(h) : k.read(h), 0) << dBerrno();
            const int rc = k.close(h);
            if (changed) {
                EXPECT_EQ(rc, 4);
                EXPECT_EQ(dBerrno(), k.detail);
            } else {
                EXPECT_EQ(rc, 0) << dBerrno();
            }
            EXPECT_EQ(bytes(p), fresh) << "the file now at the name is not touched";
            std::remove(p.c_str());
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}
