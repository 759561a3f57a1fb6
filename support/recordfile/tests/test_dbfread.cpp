// Files written by the library, read back by an independent dBASE reader
// (dbfread under Debian's own python3) after inserts, updates and removals.
#include "ztest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

using namespace zt;

namespace {

struct Row {
    std::string name;    // C 12
    std::string count;   // N 6 0 (text as written)
    std::string price;   // N 9 2
    std::string date;    // D, CCYYMMDD or blanks
    char flag;           // L
};

std::string encode(const Row& r)
{
    char buf[12 + 6 + 9 + 8 + 1 + 1];
    dBstrcpy(buf, 'l', 12, r.name.c_str());
    EXPECT_EQ(dBatofld(r.count.c_str(), 6, 0, buf + 12), 0) << r.count;
    EXPECT_EQ(dBatofld(r.price.c_str(), 9, 2, buf + 18), 0) << r.price;
    dBstrcpy(buf + 27, 'l', 8, r.date.c_str());
    buf[35] = r.flag;
    return std::string(buf, 36);
}

// The reference reader's view of a row, as the python script prints it.
std::string expected(const Row& r)
{
    std::string name = r.name.substr(0, 12);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    char num[64];
    std::snprintf(num, sizeof num, "%lld", std::stoll(r.count));
    std::string out = name + "|" + num + "|";
    std::snprintf(num, sizeof num, "%.2f", std::stod(r.price));
    out += num;
    out += "|";
    out += r.date.empty() ? "None" : r.date.substr(0, 4) + "-" + r.date.substr(4, 2) + "-" + r.date.substr(6, 2);
    out += "|";
    out += (r.flag == 'T' || r.flag == 'Y') ? "True" : (r.flag == ' ' || r.flag == '?') ? "None" : "False";
    return out;
}

}  // namespace

TEST(ReferenceReader, ReadsWhatTheLibraryWrote)
{
    FieldDesc f[5] = {field("NAME", 'C', 12), field("COUNT", 'N', 6), field("PRICE", 'N', 9, 2),
                      field("WHEN", 'D', 8), field("OK", 'L', 1)};
    std::string p = path("written.dbf");
    ASSERT_EQ(dBcreat(p.c_str(), 5, f), 0);
    DBHANDLE h = nullptr;
    ASSERT_EQ(dBopen(p.c_str(), &h), 0);

    std::mt19937 rng(42);
    std::vector<Row> model;
    int serial = 0;
    auto make = [&] {
        ++serial;
        Row r;
        r.name = "Name\xe9" + std::to_string(serial);   // Latin-1 text
        r.count = std::to_string(int(rng() % 200000) - 100000);
        r.price = std::to_string(int(rng() % 100000)) + "." + std::to_string(rng() % 100);
        if (rng() % 5 == 0)
            r.date.clear();
        else {
            char d[9];
            std::snprintf(d, sizeof d, "%04d%02d%02d", 1900 + int(rng() % 130), 1 + int(rng() % 12),
                          1 + int(rng() % 28));
            r.date = d;
        }
        r.flag = "TFYN ?"[rng() % 6];
        return r;
    };
    for (int i = 0; i < 120; ++i) {
        Row r = make();
        ASSERT_EQ(dBputr(h, i + 1, encode(r).c_str()), 0);
        model.push_back(r);
    }
    for (int i = 0; i < 40; ++i) {
        int32_t n = int32_t(model.size());
        int op = int(rng() % 3);
        int at = 1 + int(rng() % uint32_t(n));
        Row r = make();
        if (op == 0) {
            ASSERT_EQ(dBputr(h, at, encode(r).c_str()), 0);
            model.insert(model.begin() + at - 1, r);
        } else if (op == 1) {
            ASSERT_EQ(dBupdr(h, at, encode(r).c_str()), 0);
            model[size_t(at - 1)] = r;
        } else {
            ASSERT_EQ(dBrmvr(h, at), 0);
            model.erase(model.begin() + at - 1);
        }
    }
    ASSERT_EQ(dBclose(h), 0);

    const char* script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='latin-1', recfactory=lambda items: items)
print(len(t))
for r in t:
    out = []
    for _, v in r:
        if v is None or isinstance(v, bool):
            out.append(str(v))
        elif isinstance(v, float):
            out.append('%.2f' % v)
        else:
            out.append(str(v))
    sys.stdout.buffer.write(('|'.join(out) + '\n').encode('latin-1'))
)";
    auto run = ks::test::run({"/usr/bin/python3", "-c", script, p});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::to_string(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_TRUE(std::getline(in, line)) << i;
        EXPECT_EQ(line, expected(model[i])) << "record " << i + 1;
    }
    EXPECT_FALSE(std::getline(in, line)) << "no records after the end";
}

namespace otherwriter {

// Tables as other programs write them, built from the public layout of the
// format: version byte, language-driver byte, header length (33 + 32n, or
// with the two bytes this library writes, or with padding after the 0x0D),
// end-of-file byte missing, doubled or followed by other bytes, a header
// count below the records the file holds, deleted records.
const char* kOtherWriter = R"(
import struct, sys
case, path = sys.argv[1], sys.argv[2]
opt = dict(version=0x03, lang=0, term=b'\r', eof=b'\x1a', count=None)
opt.update({
    'dBASE III': {},
    'with memo': dict(version=0x83),
    'language driver': dict(lang=0x57),
    'two bytes after the descriptors': dict(term=b'\r\0'),
    'padding after the descriptors': dict(term=b'\r' + b'\0' * 263),
    'no end-of-file byte': dict(eof=b''),
    'two end-of-file bytes': dict(eof=b'\x1a\x1a'),
    'bytes after the end-of-file byte': dict(eof=b'\x1a' + b'left over' * 3),
    'records past the count': dict(count=4),
}[case])
fields = [(b'NAME', b'C', 8, 0), (b'QTY', b'N', 6, 0), (b'WHEN', b'D', 8, 0), (b'OK', b'L', 1, 0)]
rows = [(b' ', b'alpha', b'12', b'20240229', b'T'), (b'*', b'beta', b'-7', b'        ', b'?'),
        (b' ', b'gamma', b'', b'19991231', b'F'), (b' ', b'd\xe9lta', b'1.5E+3', b'', b' '),
        (b' ', b'past', b'******', b'00000000', b'N')]
records = b''.join(f + n.ljust(8) + q.rjust(6) + w.ljust(8) + o for f, n, q, w, o in rows)
descriptors = b''.join(n.ljust(11, b'\0') + t + b'\0' * 4 + bytes([l, d]) + b'\0' * 14 for n, t, l, d in fields)
body = descriptors + opt['term']
count = len(rows) if opt['count'] is None else opt['count']
header = bytes([opt['version'], 125, 7, 1]) + struct.pack('<IHH', count, 32 + len(body), 24) + b'\0' * 17 + bytes([opt['lang']]) + b'\0\0'
open(path, 'wb').write(header + body + records + opt['eof'])
)";

// The live records (L and the field bytes in hex), then the deleted ones
// (D), as the reference reader finds them.
const char* kReferenceRecords = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], raw=True, ignore_missing_memofile=True)
for flag, mark in ((b' ', 'L'), (b'*', 'D')):
    for r in t._iter_records(flag):
        print(mark + b''.join(r.values()).hex())
)";

std::string hexOf(const char* p, size_t n)
{
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += hex[uint8_t(p[i]) >> 4];
        s += hex[uint8_t(p[i]) & 15];
    }
    return s;
}

std::vector<std::string> referenceTable(const std::string& p)
{
    auto run = ks::test::run({"/usr/bin/python3", "-c", kReferenceRecords, p});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The same through the library: live records in order, then deleted ones.
std::vector<std::string> ourTable(const std::string& p)
{
    DBHANDLE h = nullptr;
    EXPECT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
    if (!h)
        return {};
    int32_t n = 0;
    EXPECT_EQ(dBsize(h, &n), 0);
    std::vector<std::string> live, dead;
    char buf[23];
    for (int32_t i = 1; i <= n; ++i) {
        char deleted = 0;
        EXPECT_EQ(dBgetr(h, i, buf, &deleted), 0) << i;
        (deleted ? dead : live).push_back((deleted ? "D" : "L") + hexOf(buf, sizeof buf));
    }
    EXPECT_EQ(dBclose(h), 0);
    live.insert(live.end(), dead.begin(), dead.end());
    return live;
}

}  // namespace otherwriter

using namespace otherwriter;

// Another program's table, read, then changed here: a record removed or
// inserted, and the file grown a hundredfold by appends, with removals
// among them. The reference reader, which goes by the end-of-file byte
// rather than the header's count, reads what the library reads, before
// and after. Mended: a removal from a table without an end-of-file byte
// after its last record (or with records past its count) left the last
// records past the new end, read twice by such readers, and an insert
// into a table with records past its count left one of them there.
TEST(ReferenceReader, OtherWritersTablesReadAndChangedAlike)
{
    const char* cases[] = {"dBASE III", "with memo", "language driver", "two bytes after the descriptors",
                           "padding after the descriptors", "no end-of-file byte", "two end-of-file bytes",
                           "bytes after the end-of-file byte", "records past the count"};
    const char inserted[24] = "inserted     019000101F";
    for (const char* c : cases) {
        for (bool removal : {true, false}) {
            SCOPED_TRACE(std::string(c) + (removal ? ", a removal" : ", an insert"));
            const std::string p = path("other.dbf");
            auto made = ks::test::run({"/usr/bin/python3", "-c", kOtherWriter, c, p});
            ASSERT_EQ(made.exitCode, 0) << made.err;
            const bool pastCount = std::string(c) == "records past the count";
            if (removal && !pastCount) {  // the reference reads past the count; this library does not
                EXPECT_EQ(ourTable(p), referenceTable(p)) << "as written";
            }

            DBHANDLE h = nullptr;
            ASSERT_EQ(dBopen(p.c_str(), &h), 0) << dBerrno();
            ASSERT_EQ(removal ? dBrmvr(h, 2) : dBputr(h, 1, inserted), 0);
            ASSERT_EQ(dBclose(h), 0);
            EXPECT_EQ(ourTable(p), referenceTable(p)) << "after the change";

            ASSERT_EQ(dBopen(p.c_str(), &h), 0);
            for (int i = 0; i < 400; ++i) {
                int32_t n = 0;
                ASSERT_EQ(dBsize(h, &n), 0);
                char rec[40];
                std::snprintf(rec, sizeof rec, "app%-5d%6d19000101T", i, i);
                ASSERT_EQ(dBputr(h, n + 1, rec), 0);
                if (i % 50 == 49) {
                    ASSERT_EQ(dBrmvr(h, 1 + i % 7), 0);
                }
            }
            ASSERT_EQ(dBclose(h), 0);
            EXPECT_EQ(ourTable(p), referenceTable(p)) << "grown by appends";
        }
    }
}
