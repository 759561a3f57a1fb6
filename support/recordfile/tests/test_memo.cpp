// Memo files: byte fixtures, soft line breaks, Latin-1 text, the length
// cap, the real memo files, a reference reader, damaged files.
#include "ksclosedstd.h"
#include "ztest.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zt;
using namespace zentar;

namespace {

struct Memo {
    DBHANDLE h = nullptr;
    // A failed open is only recorded as a test failure, so the test goes on with h left null, and
    // the detail number is printed beside the failure.
    explicit Memo(const std::string& p) { EXPECT_EQ(memoOpen(p.c_str(), &h), 0) << dBerrno(); }
    // The destructor closes only a handle still held, so a handle already closed through close()
    // is not closed a second time.
    ~Memo()
    {
        if (h)
            memoClose(h);
    }
    int close()
    {
        // Returns memoClose's own answer so a test can assert on it, then clears h so the
        // destructor does nothing.
        int rc = memoClose(h);
        h = nullptr;
        return rc;
    }
    std::string write(const std::string& text)
    {
        // memoWrite fills ten characters, and the eleventh zero byte stays as a terminator that is
        // never returned.
        char field[11] = {};
        EXPECT_EQ(memoWrite(h, text.c_str(), field), 0) << dBerrno();
        // All ten characters are kept, leading blanks included, so a test can compare the whole
        // memo field such as "         1".
        return std::string(field, 10);
    }
    std::string read(const std::string& field, int expectRc = 0)
    {
        // The buffer is prefilled with '#' so that a read which fails to terminate its text shows
        // up as extra characters.
        std::string text(5002, '#');
        EXPECT_EQ(memoRead(h, field.c_str(), &text[0]), expectRc) << dBerrno();
        // The copy stops at the first NUL the read wrote, so the result is exactly the text
        // memoRead produced.
        return std::string(text.c_str());
    }
};

// What a text reads back as: a break (CR LF) after every 66 characters of a
// line, unless a line end follows anyway or the text ends there.
std::string withSoftBreaks(const std::string& t)
{
    std::string out;
    int line = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        // A CR LF already in the text is copied as it is and starts a new line count, so it never
        // adds a break of its own.
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
            out += "\r\n";
            ++i;
            line = 0;
            continue;
        }
        out += t[i];
        // After the 66th character of a line, a break is added only if more text follows and that
        // text is not a CR LF. For example, 66 'x' followed by "\r\n" gets no extra break, while
        // 1000 letters get a break after each 66, 15 in all.
        if (++line == 66) {
            line = 0;
            // This needs i + 2 < size, so a lone CR at the very end does not count as a line end.
            bool endFollows = i + 2 < t.size() && t[i + 1] == '\r' && t[i + 2] == '\n';
            if (i + 1 < t.size() && !endFollows)
                out += "\r\n";
        }
    }
    return out;
}

}  // namespace

TEST(MemoFile, NewFileAndTenCharacters)
{
    std::string p = path("m.dbt");
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    std::string b = bytes(p);
    // A new memo file is one 512-byte block whose first 32-bit word, the next free block, is 1.
    ASSERT_EQ(b.size(), 512u);
    EXPECT_EQ(u32(b, 0), 1u);
    {
        Memo m(p);
        // The block number stands right-aligned in the ten-character field.
        EXPECT_EQ(m.write("0123456789"), "         1");
        EXPECT_EQ(m.write(""), "          ") << "an empty text is no memo";
        // A text beginning with 0x1a gets an all-blank field, the same as the empty text.
        EXPECT_EQ(m.write("\x1a" "abc"), "          ");
        ASSERT_EQ(m.close(), 0);
    }
    b = bytes(p);
    // The memo is not padded to a block: the file grows by the ten characters and two 0x1a bytes
    // only.
    ASSERT_EQ(b.size(), 512u + 12);
    EXPECT_EQ(b.substr(512), "0123456789\x1a\x1a");
    EXPECT_EQ(u32(b, 0), 2u);
    Memo m(p);
    EXPECT_EQ(m.read("         1"), "0123456789");
    // Although block 1 holds only 12 bytes, the next memo still takes block 2, the next free block
    // that the header now records.
    EXPECT_EQ(m.write("second"), "         2") << "the next memo starts a new block";
    EXPECT_EQ(m.read("2         "), "second") << "blanks are skipped wherever they stand";
    // Ten blanks read back as the empty text with answer 0.
    EXPECT_EQ(m.read("          "), "") << "ten blanks: no memo";
}

TEST(MemoFile, SoftBreaksRoundTrip)
{
    std::string p = path("soft.dbt");
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    Memo m(p);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += char('a' + i % 26);
    std::string field = m.write(text);
    std::string b = bytes(p);
    // Stored: 66 characters, 0x8D 0x0A, ... ; 15 breaks in 1000 characters.
    std::string stored;
    // Builds the expected stored form with a 0x8D 0x0A pair after every 66 characters except the
    // last group. With 1000 characters that is i = 0, 66, …, 924, which gives 15 pairs.
    for (size_t i = 0; i < text.size(); i += 66) {
        stored += text.substr(i, 66);
        if (i + 66 < text.size())
            stored += "\x8d\n";
    }
    // Block 1 starts at byte 512, and the stored text ends with two 0x1a bytes.
    EXPECT_EQ(b.substr(512, stored.size() + 2), stored + "\x1a\x1a");
    EXPECT_EQ(m.read(field), withSoftBreaks(text));

    // Line ends of the text are stored as 0x8D 0x0A and read as CR LF; a
    // line of exactly 66 characters before one gets no extra break.
    std::string lines = std::string(66, 'x') + "\r\n" + "short\r\n" + std::string(70, 'y');
    field = m.write(lines);
    EXPECT_EQ(m.read(field), withSoftBreaks(lines));
    b = bytes(p);
    // In the file, the line of 66 'x' is followed directly by the stored line end, with no soft
    // break before it.
    EXPECT_NE(b.find(std::string(66, 'x') + "\x8d\nshort\x8d\n"), std::string::npos);
}

TEST(MemoFile, Latin1TextIsKept)
{
    std::string p = path("latin.dbt");
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    Memo m(p);
    // A lone 0x8D not followed by LF is also in the text, and it must read back unchanged.
    const std::string text = "Caf\xe9 cr\xe8me \xbd \xff\x85 \x8d lone, \xe0\r\n\xc9t\xe9";
    std::string field = m.write(text);
    EXPECT_EQ(m.read(field), text);
    std::string b = bytes(p);
    // The stored CR LF appears as 0x8D 0x0A, while the other Latin-1 bytes are stored as they are.
    EXPECT_NE(b.find("\xe0\x8d\n\xc9t\xe9\x1a\x1a"), std::string::npos);
}

TEST(MemoFile, WhateverIsWrittenReadsBack)
{
    std::string p = path("long.dbt");
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    Memo m(p);
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += char('A' + i % 26);
    std::string field = m.write(text);
    std::string back = m.read(field);
    // A 6000-character text reads back cut to exactly kMemoMaxText characters.
    EXPECT_EQ(back.size(), size_t(kMemoMaxText));
    // The kept part equals the start of the text with its soft breaks added.
    EXPECT_EQ(back, withSoftBreaks(text).substr(0, back.size()));
    // Line ends are never cut in half at the cap.
    std::string crlf;
    for (int i = 0; i < 3000; ++i)
        crlf += "\r\n";
    // Every line here is shorter than 66 characters, so no soft breaks arise and the kept part is
    // compared with the raw text.
    field = m.write("x" + crlf);
    back = m.read(field);
    EXPECT_EQ(back.size(), size_t(kMemoMaxText));
    EXPECT_EQ(back, ("x" + crlf).substr(0, kMemoMaxText));
}

TEST(MemoFile, ReaderLimitsAndBadFields)
{
    std::string p = path("limits.dbt");
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    std::string b = bytes(p);
    // Block 1 is written by hand to hold 4999 characters and their two 0x1a bytes.
    b += std::string(4999, 'a') + "\x1a\x1a";   // block 1
    // Zero padding so that the second memo starts at block 11, at byte 5632.
    b.resize(512 * 11, '\0');
    b += std::string(5000, 'b') + "\x1a\x1a";   // block 11
    // 5002 bytes from block 11 end inside block 20, so 21 is the first block past them.
    setU32(b, 0, 21);
    ks::test::writeFile(p, b);
    Memo m(p);
    EXPECT_EQ(m.read("         1").size(), 4999u);
    std::string text(5002, '#');
    // A 5000-character memo answers 1 with its detail number, yet the buffer still receives 5000
    // characters and a terminator.
    EXPECT_EQ(memoRead(m.h, "        11", &text[0]), 1);
    EXPECT_EQ(dBerrno(), 4305);
    EXPECT_EQ(std::strlen(text.c_str()), 5000u) << "terminated all the same";
    EXPECT_EQ(memoRead(m.h, "     1x   ", &text[0]), 1);
    EXPECT_EQ(dBerrno(), 4301);
    // Block 99 lies past the next free block 21, and it is refused like block 0.
    EXPECT_EQ(memoRead(m.h, "        99", &text[0]), 1);
    EXPECT_EQ(dBerrno(), 4306);
    EXPECT_EQ(memoRead(m.h, "         0", &text[0]), 1);
    EXPECT_EQ(dBerrno(), 4306);
    // This number does not fit in 32 bits.
    EXPECT_EQ(memoRead(m.h, "9999999999", &text[0]), 1);
    EXPECT_EQ(dBerrno(), 4306);
    int local;
    // The address of a local int is not a memo handle, so memoRead answers 1 with its own detail
    // number.
    EXPECT_EQ(memoRead(&local, "         1", &text[0]), 1);
    EXPECT_EQ(dBerrno(), 4290);
}

TEST(MemoFile, DamagedFilesAreRefused)
{
    std::string p = path("bad.dbt");
    struct Case {
        std::string file;
        int detail;
    };
    std::string base(512, '\0');
    // Three kinds of damage are tested: files shorter than the header, a next free block of 2 in a
    // one-block file, and 0 or 0xFFFFFFFF as the next free block.
    std::vector<Case> cases = {
        {"", 4103},
        {"\x01\x00", 4103},
        {[&] { std::string b = base; setU32(b, 0, 2); return b; }(), 4104},
        {[&] { std::string b = base; setU32(b, 0, 0); return b; }(), 4104},
        {[&] { std::string b = base + "x"; setU32(b, 0, 0xFFFFFFFFu); return b; }(), 4104},
    };
    for (const auto& c : cases) {
        ks::test::writeFile(p, c.file);
        DBHANDLE h = nullptr;
        EXPECT_EQ(memoOpen(p.c_str(), &h), 1);
        EXPECT_EQ(dBerrno(), c.detail);
    }
    std::vector<DBHANDLE> hs(10);
    ASSERT_EQ(memoCreate(p.c_str()), 0);
    // Ten handles on the same file all open.
    for (auto& h : hs)
        ASSERT_EQ(memoOpen(p.c_str(), &h), 0);
    DBHANDLE extra;
    // With ten handles open, an eleventh open fails.
    EXPECT_EQ(memoOpen(p.c_str(), &extra), 1);
    EXPECT_EQ(dBerrno(), 4101);
    for (auto h : hs)
        EXPECT_EQ(memoClose(h), 0);
}

TEST(MemoReal, GeometryTestMemos)
{
    std::string p = copyReal("dbase3/altemiq-geometry/test.dbt", "test.dbt");
    Memo m(p);
    ASSERT_TRUE(m.h);
    EXPECT_EQ(m.read("         1"), "This is a memo fore record no one");
    EXPECT_EQ(m.read("         2"), "This is memo for record 2");
    EXPECT_EQ(m.read("         3"), "This is memo 3");
    // A new memo goes to the next free block after the unpadded last one.
    std::string field = m.write("added");
    EXPECT_EQ(field, "         4");
    ASSERT_EQ(m.close(), 0);
    std::string b = bytes(p);
    EXPECT_EQ(u32(b, 0), 5u);
    // Block 4 starts at 4 × 512, and "added" with its two 0x1a bytes adds the 7 bytes beyond that.
    EXPECT_EQ(b.size(), 4u * 512 + 7);
    // Header bytes 4 to 15 are compared with the untouched source file.
    EXPECT_EQ(b.substr(4, 12), ks::test::readFile(ks::test::realData("dbase3/altemiq-geometry/test.dbt")).substr(4, 12))
        << "block 0's leftover bytes stay";
}

TEST(MemoReal, Dbase83AsTheReferenceReaderAndRecords)
{
    std::string dp = copyReal("dbase3/infused-dbf/dbase_83.dbf", "dbase_83.dbf");
    std::string mp = copyReal("dbase3/infused-dbf/dbase_83.dbt", "dbase_83.dbt");
    DBHANDLE db = nullptr;
    ASSERT_EQ(dBopen(dp.c_str(), &db), 0);
    Memo m(mp);
    int32_t n = 0;
    ASSERT_EQ(dBsize(db, &n), 0);
    // The DESC field: after 5 x 19, 50, 100, 254, 254, 13, 13 characters.
    const size_t at = 5 * 19 + 50 + 100 + 254 + 254 + 13 + 13;
    // The DESC field's ten-character memo field is read out of each record at offset at.
    std::vector<char> rec(804);
    std::ostringstream ours;
    for (int i = 1; i <= n; ++i) {
        char del;
        ASSERT_EQ(dBgetr(db, i, rec.data(), &del), 0);
        std::string text = m.read(std::string(rec.data() + at, 10));
        // Texts are hex-encoded, one line per record, so that CR LF and Latin-1 bytes compare
        // exactly against the Python output.
        static const char* hex = "0123456789abcdef";
        for (char c : text)
            ours << hex[uint8_t(c) >> 4] << hex[uint8_t(c) & 15];
        ours << "\n";
        if (i == 1) {
            EXPECT_EQ(text.size(), 524u);
            EXPECT_EQ(text.substr(0, 72),
                      "Our Original assortment...a little taste of heaven for everyone.  Let us");
            EXPECT_EQ(text.substr(text.size() - 44), "Milk chocolate squares, and Raspberry Blanc.");
        }
        if (i == 2) {
            EXPECT_EQ(text.size(), 1268u);
            EXPECT_NE(text.find('\x85'), std::string::npos) << "a Latin-1 byte kept";
        }
        if (i == 10) {
            EXPECT_EQ(text.substr(0, 48), "Once tasted you will understand why we won The\r\n");
        }
    }
    dBclose(db);
    // The dbfread Python library decodes DESC as Latin-1 and prints each value as hex, using the
    // empty string where there is no memo.
    const char* script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='latin-1')
for r in t:
    v = r['DESC'] or ''
    print(v.encode('latin-1').hex())
)";
    auto r = ks::test::run({"/usr/bin/python3", "-c", script, dp});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Every record's text read through memoRead must equal dbfread's, byte for byte.
    EXPECT_EQ(ours.str(), r.out);
}

TEST(MemoReferenceReader, ReadsMemosTheLibraryWrote)
{
    FieldDesc f[2] = {field("ID", 'N', 4), field("NOTE", 'M', 10)};
    std::string dp = path("notes.dbf"), mp = path("notes.dbt");
    ASSERT_EQ(dBcreat(dp.c_str(), 2, f), 0);
    ASSERT_EQ(memoCreate(mp.c_str()), 0);
    std::vector<std::string> texts = {
        "short",
        "two\r\nlines",
        std::string(200, 'w'),
        "",
        "Latin-1 \xe9\xe8\xff",
        std::string(1500, 'z') + "\r\nend",
    };
    DBHANDLE db = nullptr;
    ASSERT_EQ(dBopen(dp.c_str(), &db), 0);
    std::vector<std::string> readBack;
    {
        Memo m(mp);
        for (size_t i = 0; i < texts.size(); ++i) {
            // Each text is written and then read back at once, so the reference is this library's
            // own reading, soft breaks included.
            std::string field = m.write(texts[i]);
            readBack.push_back(m.read(field));
            // Three blanks and one digit fill the four-character ID because i + 1 never exceeds 6.
            // The ten-character memo field follows.
            std::string rec = "   " + std::to_string(i + 1) + field;
            ASSERT_EQ(dBputr(db, int32_t(i + 1), rec.c_str()), 0);
        }
        ASSERT_EQ(m.close(), 0);
    }
    ASSERT_EQ(dBclose(db), 0);
    // dbfread returns stored 0x8D 0x0A pairs as they are, so the script turns them into CR LF to
    // match memoRead.
    const char* script = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='latin-1')
for r in t:
    v = r['NOTE'] or ''
    print(v.encode('latin-1').replace(b'\x8d\n', b'\r\n').hex())
)";
    auto r = ks::test::run({"/usr/bin/python3", "-c", script, dp});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ostringstream want;
    for (const auto& t : readBack) {
        static const char* hex = "0123456789abcdef";
        for (char c : t)
            want << hex[uint8_t(c) >> 4] << hex[uint8_t(c) & 15];
        want << "\n";
    }
    EXPECT_EQ(r.out, want.str());
    // A short text with CR LF reads back exactly as written.
    EXPECT_EQ(readBack[1], "two\r\nlines");
    EXPECT_EQ(readBack[4], texts[4]);
}

// Memo and index files open only when they are regular files (a FIFO
// would block the first read for ever).
TEST(MemoFile, SpecialFilesAreRefused)
{
    const std::string fifo = path("fifo.dbt");
    const std::string zero = path("zero.dbt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    // The FIFO, a link to /dev/zero and the temporary folder itself are each tried with both
    // opens.
    for (const std::string& p : {fifo, zero, ks::test::tempDir()}) {
        DBHANDLE h = nullptr;
        EXPECT_NE(memoOpen(p.c_str(), &h), 0) << p;
        EXPECT_EQ(dBerrno(), 4102) << p;
        EXPECT_NE(ndxOpen(p.c_str(), &h), 0) << p;
        EXPECT_EQ(dBerrno(), 1402) << p;
    }
}

// Creating a record, memo or index file where a FIFO, a device or a folder
// stands refuses it at once with the create's detail number and leaves it
// as it is, as opening one does. (Mended: a FIFO without a reader held
// the create for ever; one with a reader, or a link to a device, took the
// header and the create answered success.) Each create runs in a child
// that an alarm ends, so that a create that waits fails the test.
TEST(RecordFileCreate, SpecialFilesAreRefusedAtOnce)
{
    const std::string fifo = path("create.fifo");
    const std::string device = path("create.dev");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    // Pairs each create call with the detail number it must report.
    struct Creator {
        const char* what;
        int detail;
        std::function<int(const char*)> create;
    };
    const Creator creators[] = {
        {"dBcreat", 107, [](const char* p) {
             FieldDesc f = field("NAME", 'C', 10);
             return dBcreat(p, 1, &f);
         }},
        {"memoCreate", 4001, [](const char* p) { return memoCreate(p); }},
        {"ndxCreate", 1305, [](const char* p) { return ndxCreate(p, "NAME", 10, 'C'); }},
    };
    struct Target {
        const char* what;
        std::string path;
        bool reader;  // a reader holds the FIFO open
    };
    const Target targets[] = {
        {"FIFO without a reader", fifo, false},
        {"FIFO with a reader", fifo, true},
        {"link to a device", device, false},
        {"folder", ks::test::tempDir(), false},
    };
    for (const Creator& c : creators)
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(c.what) + ", " + t.what);
            // O_NONBLOCK lets the read end open at once even though no writer exists.
            const int reader = t.reader ? ::open(t.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            // The create runs in a child so that one which blocks can be ended without stopping
            // the test process.
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(5);
                const int rc = c.create(t.path.c_str());
                // _Exit leaves the child without running the test framework's shutdown. Exit code
                // 0 means answer 1 with the expected detail.
                std::_Exit(rc == 1 && dBerrno() == c.detail ? 0 : 1);
            }
            int status = -1;
            ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            if (reader >= 0) {
                char byte;
                // With no writer left, the read answers 0 only if nothing was written into the
                // FIFO.
                EXPECT_EQ(0, ::read(reader, &byte, 1)) << "nothing was written into the FIFO";
                ::close(reader);
            }
        }
    struct stat st;
    // After every create, the FIFO is still a FIFO, not replaced by a regular file.
    ASSERT_EQ(0, ::stat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// With standard output and error closed (cron, `>&- 2>&-`) or all three
// standard descriptors, the record, memo and index files are opened above
// them: what the program prints afterwards lands nowhere, and each file
// holds exactly what a program with its descriptors open writes.
// (Mended: a caller's printf after dBopen went into the record file.)
TEST(RecordFileCreate, StandardDescriptorsClosed)
{
    // Writes the three files; `closed` are the standard descriptors the
    // process runs without, which must stay closed while they are open.
    const auto writeAll = [](const std::string& stem, const std::vector<int>& closed) {
        FieldDesc f = field("NAME", 'C', 10);
        const std::string dbf = stem + ".dbf", dbt = stem + ".dbt", ndx = stem + ".ndx";
        std::string problems;
        // If any create fails, the function gives up at once, because later steps need all three
        // files.
        if (dBcreat(dbf.c_str(), 1, &f) != 0 || memoCreate(dbt.c_str()) != 0 ||
            ndxCreate(ndx.c_str(), "NAME", 10, 'C') != 0)
            return std::string("create failed; ");
        DBHANDLE file = nullptr, memo = nullptr, index = nullptr;
        if (dBopen(dbf.c_str(), &file) != 0 || memoOpen(dbt.c_str(), &memo) != 0 || ndxOpen(ndx.c_str(), &index) != 0)
            return std::string("open failed; ");
        problems += ks::test::openAmong(closed);
        // If a file had taken descriptor 1 or 2, this output would land in it, and the search for
        // "stray" below would catch it.
        std::printf("stray output\n");
        std::fflush(stdout);
        std::fprintf(stderr, "stray error\n");
        // Ten characters for the memo field plus a terminator.
        char memoField[11] = {};
        if (dBputr(file, 1, "Ada       ") != 0 || memoWrite(memo, "a memo", memoField) != 0 ||
            ndxInsert(index, "Ada       ", 1) != 0)
            problems += "write failed; ";
        if (dBclose(file) != 0 || memoClose(memo) != 0 || ndxClose(index) != 0)
            problems += "close failed; ";
        return problems;
    };
    // The reference run happens in this process, so its stray lines are captured and thrown away
    // rather than printed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // This run has all descriptors open, and its files are what each closed case must match.
    const std::string reference = writeAll(path("reference"), {});
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ("", reference);
    for (const ks::test::ClosedStandard& c : ks::test::closedStandardCases()) {
        SCOPED_TRACE(c.what);
        // Each case runs in a child that lacks the listed descriptors, and writeAll must report no
        // problems.
        EXPECT_EQ("", ks::test::inChildWithout(c, [&] { return writeAll(path("closed"), c.fds); }));
        for (const char* ext : {".dbf", ".dbt", ".ndx"}) {
            SCOPED_TRACE(ext);
            const std::string closed = bytes(path(std::string("closed") + ext));
            // Each closed-case file must be byte-equal to its reference file and contain no stray
            // text.
            EXPECT_EQ(bytes(path(std::string("reference") + ext)), closed);
            EXPECT_EQ(std::string::npos, closed.find("stray"));
        }
    }
}
