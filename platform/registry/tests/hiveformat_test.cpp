// The hive file: its text, hand-written files, and damaged files.
#include "kshive.h"
#include "regtest.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <random>

namespace fs = std::filesystem;
using namespace regtest;

namespace {

// Lists every entry in the registry directory whose file name holds ".damaged-", which is how the
// tests count kept copies of a damaged hive. The directory order is unspecified, so callers index
// the result only when it holds exactly one entry.
std::vector<fs::path> damagedCopies()
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(registryDir()))
        if (e.path().filename().string().find(".damaged-") != std::string::npos)
            out.push_back(e.path());
    return out;
}

}  // namespace

// Writes one value of each kind and compares the whole user hive byte for byte. Keys come out
// sorted, each parent on its own line (Software, Software\Kestrom), and the root's values sit
// under "[]". In key names '%' and a tab are written as %x{25} and %x{9}. A value of no name is
// "@", and type 5, having no type word, is written as type(5):hex:01.
TEST(HiveFormat, FileIsReadableText)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Kestrom\\Data Services\\{P1}");
    // The expected text shows that sz data ends in a zero character, written as \0, and that
    // embedded quotes are escaped.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Class Name", REG_SZ, sz(L"Text \"Provider\"")));
    // 42 is written as eight hex digits, 0000002a.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Provider Flags", REG_DWORD, dword(42)));
    // bytesOf adds no closing zero, so this line has no \0 in the file. The backslash is doubled
    // there, and é and à are written as their UTF-8 bytes.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Source Path", REG_SZ, bytesOf(L"C:\\d\u00e9j\u00e0")));
    // These five characters come out as "a\0b\0\0": every zero in the data is kept as an escape.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"List", REG_MULTI_SZ, bytesOf(std::wstring(L"a\0b\0\0", 5))));
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Blob", REG_BINARY, std::string("\x00\xff\x10", 3)));
    // The eight bytes are read little-endian and written as one number: 01 … 80 gives
    // 8000000000000001.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Big", REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8)));
    ASSERT_EQ(ERROR_SUCCESS, set(h, nullptr, REG_EXPAND_SZ, sz(L"%x%")));
    RegCloseKey(h);
    // This creates a key whose name holds '%' and a tab, and closes it at once, so only its
    // escaped name line reaches the file.
    RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\100%\\a\tb"));
    // Type 5 has no type word, so its line is written with the type number.
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"odd", 5, "\x01"));
    EXPECT_EQ("; Kestrom registry hive HKEY_CURRENT_USER\n"
              "\n[]\n"
              "\"odd\"=type(5):hex:01\n"
              "\n[Software]\n"
              "\n[Software\\100%x{25}]\n"
              "\n[Software\\100%x{25}\\a%x{9}b]\n"
              "\n[Software\\Kestrom]\n"
              "\n[Software\\Kestrom\\Data Services]\n"
              "\n[Software\\Kestrom\\Data Services\\{P1}]\n"
              "\"Class Name\"=sz:\"Text \\\"Provider\\\"\\0\"\n"
              "\"Provider Flags\"=dword:0000002a\n"
              "\"Source Path\"=sz:\"C:\\\\d\xc3\xa9j\xc3\xa0\"\n"
              "\"List\"=multi_sz:\"a\\0b\\0\\0\"\n"
              "\"Blob\"=binary:hex:00,ff,10\n"
              "\"Big\"=qword:8000000000000001\n"
              "@=expand_sz:\"%x%\\0\"\n"
              "\n; end\n",
              ks::test::readFile(userHive()));
}

// Hand-written machine hive. It has CR LF line ends, no line for the parent keys, and upper-case
// hex in FFFFFFFF. It is reached through HKEY_CLASSES_ROOT, which the test shows maps to
// Software\Classes.
TEST(HiveFormat, HandWrittenFileIsRead)
{
    ks::test::writeFile(machineHive(),
                        "; written by hand, CR LF line ends\r\n"
                        "[Software\\Classes\\CLSID\\{X}\\InprocServer32]\r\n"
                        "@=sz:\"/opt/lib/x.so\\0\"\r\n"
                        "\"ThreadingModel\"=sz:\"Apartment\\0\"\r\n"
                        "[Software\\Classes\\CLSID\\{X}\\ProgID]\r\n"
                        "@=sz:\"X.Y.1\\0\"\r\n"
                        "\"n\"=dword:FFFFFFFF\r\n"
                        "; end\r\n");
    // Stderr is captured so that the last check can prove the load reported no damage.
    testing::internal::CaptureStderr();
    // "{x}" finds the key written as "{X}": key names match regardless of case.
    HKEY h = open(HKEY_CLASSES_ROOT, L"CLSID\\{x}");
    // Subkey names come back in the case the file gave them, not the case of the lookup.
    EXPECT_EQ((std::vector<std::wstring>{L"InprocServer32", L"ProgID"}), subkeys(h));
    RegCloseKey(h);
    h = open(HKEY_CLASSES_ROOT, L"CLSID\\{x}\\progid");
    // An empty name reads the "@" value.
    EXPECT_EQ(sz(L"X.Y.1"), get(h, L"").data);
    EXPECT_EQ(dword(0xFFFFFFFFu), get(h, L"n").data);
    RegCloseKey(h);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

// One damaged tail. The label names the generated test and is what gtest prints; the text is
// appended after kGoodStart.
struct DamageCase {
    const char* label;
    std::string text;
};

// Without this overload gtest would print the raw case, whose text may hold binary bytes.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.label;
}

class DamagedHive : public ::testing::TestWithParam<DamageCase> {};

// A key line naming a key `depth` levels below the root.
std::string deepKeyLine(size_t depth)
{
    // Gives one name, then a backslash and another name for each further level. Depth 3 gives
    // "[a\a\a]\n"; depth 0 and depth 1 both give "[a]\n".
    std::string line = "[a";
    for (size_t i = 1; i < depth; ++i)
        line += "\\a";
    return line + "]\n";
}

// Sound lines ahead of every damage case: the header, the key Software\Kept, and its value "a".
// There is no end line here; the case text supplies one or leaves it out.
const std::string kGoodStart =
    "; Kestrom registry hive HKEY_CURRENT_USER\n"
    "[Software\\Kept]\n"
    "\"a\"=sz:\"kept\\0\"\n";

// Loading reports the damage, naming the file, and keeps what came before it, but copies nothing.
// The first write keeps the original bytes in one copy and rewrites the hive as whole. The second
// write copies nothing more.
TEST_P(DamagedHive, LoadsAsFarAsItGoesAndKeepsACopy)
{
    const std::string original = kGoodStart + GetParam().text;
    ks::test::writeFile(userHive(), original);

    testing::internal::CaptureStderr();
    // Opening the key is what loads the hive, so the load's report lands in this capture.
    HKEY h = open(HKEY_CURRENT_USER, L"Software\\Kept", KEY_ALL_ACCESS);
    const std::string loadErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, loadErr.find("is damaged at line")) << loadErr;
    EXPECT_NE(std::string::npos, loadErr.find(userHive())) << loadErr;
    EXPECT_EQ(sz(L"kept"), get(h, L"a").data);
    EXPECT_TRUE(damagedCopies().empty());  // nothing is copied until a write

    testing::internal::CaptureStderr();
    // This is the first write after a damaged load, so it makes the copy.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"b", REG_DWORD, dword(2)));
    const std::string writeErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, writeErr.find("was kept as")) << writeErr;
    const auto copies = damagedCopies();
    ASSERT_EQ(1u, copies.size());
    // The copy holds the file exactly as it was before any write.
    EXPECT_EQ(original, ks::test::readFile(copies[0].string()));

    // The rewritten hive is whole again: later writes copy nothing.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"c", REG_DWORD, dword(3)));
    EXPECT_EQ(1u, damagedCopies().size());
    ks::reg::Key root;
    // The rewritten file now parses with its end line and no damage.
    EXPECT_TRUE(ks::reg::parseHive(ks::test::readFile(userHive()), root).complete);
    // Only one "b" is listed, the one just written, whatever the damaged text held under that
    // name.
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), valueNames(h));
    RegCloseKey(h);
}

// A damaged hive is rewritten only after its copy is kept: when the copy
// cannot be written (a file-size limit here), the write fails, says why,
// and leaves the hive as it was and no partial copy.
TEST(HiveFormat, DamagedHiveWhoseCopyCannotBeKeptIsLeftAlone)
{
    // The 2000-character value makes the copy larger than the 1000-byte limit used below. The "\q"
    // escape on the next line is the damage.
    const std::string original =
        kGoodStart + "\"long\"=sz:\"" + std::string(2000, 'l') + "\\0\"\n\"b\"=sz:\"\\q\"\n; end\n";
    ks::test::writeFile(userHive(), original);
    testing::internal::CaptureStderr();
    HKEY h = open(HKEY_CURRENT_USER, L"Software\\Kept", KEY_ALL_ACCESS);
    // The load's report is discarded; only the write's message is checked.
    testing::internal::GetCapturedStderr();

    testing::internal::CaptureStderr();
    {
        // The limit holds only inside this block, so it is lifted before stderr is read. The
        // message then carries the system's error text for an oversized file.
        ks::test::FileSizeLimit limit(1000);
        EXPECT_EQ(ERROR_CANTWRITE, set(h, L"c", REG_DWORD, dword(3)));
    }
    EXPECT_EQ("ksplatform: the damaged registry hive " + userHive() +
                  " could not be kept beside it (File too large); it was left as it was\n",
              testing::internal::GetCapturedStderr());
    // The refused copy left no partial file behind.
    EXPECT_TRUE(damagedCopies().empty());
    EXPECT_TRUE(original == ks::test::readFile(userHive())) << "the hive changed";
    RegCloseKey(h);
}

// Each case damages the file in its own way. "value twice" repeats "a" as "A", since names match
// regardless of case. "empty key name" has a double backslash. "binary garbage" is built with an
// explicit length so that its zero byte is kept. "key too deep" goes one level past kMaxKeyDepth.
// "cut at a line end" lacks only the end line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHive,
    ::testing::Values(
        DamageCase{"cut mid line", "\"b\"=sz:\"unfinish"},
        DamageCase{"cut at a line end", "\"b\"=dword:00000001\n"},
        DamageCase{"bad escape", "\"b\"=sz:\"\\q\"\n; end\n"},
        DamageCase{"huge escape", "\"b\"=sz:\"\\x{123456789}\"\n; end\n"},
        DamageCase{"invalid utf8", "\"b\"=sz:\"\xff\xfe\"\n; end\n"},
        DamageCase{"overlong utf8", "\"b\"=sz:\"\xc0\xaf\"\n; end\n"},
        DamageCase{"bad type", "\"b\"=float:1.5\n; end\n"},
        DamageCase{"huge type number", "\"b\"=type(99999999999999999999):hex:\n; end\n"},
        DamageCase{"short dword", "\"b\"=dword:123\n; end\n"},
        DamageCase{"odd hex", "\"b\"=binary:hex:0,1\n; end\n"},
        DamageCase{"hex trailing comma", "\"b\"=binary:hex:01,\n; end\n"},
        DamageCase{"text after data", "\"b\"=sz:\"x\" y\n; end\n"},
        DamageCase{"value twice", "\"A\"=dword:00000001\n; end\n"},
        DamageCase{"empty key name", "[Software\\\\x]\n; end\n"},
        DamageCase{"key line unclosed", "[Software\\x\n; end\n"},
        DamageCase{"binary garbage", std::string("\0\x01\x02\xff\n\n", 6)},
        DamageCase{"text after end", "; end\n[Software\\Late]\n"},
        DamageCase{"key too deep", deepKeyLine(ks::reg::kMaxKeyDepth + 1) + "; end\n"}),
    [](const ::testing::TestParamInfo<DamageCase>& i) {
        // gtest names may hold only letters, digits and '_', so every other character becomes '_':
        // "cut mid line" gives "cut_mid_line".
        std::string n = i.param.label;
        for (auto& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

// A value line needs a key line above it; even the root's values need "[]". So the very first line
// is already damage.
TEST(HiveFormat, ValueBeforeAnyKeyIsDamage)
{
    ks::reg::Key root;
    const auto st = ks::reg::parseHive("\"x\"=dword:00000001\n; end\n", root);
    EXPECT_FALSE(st.complete);
    EXPECT_EQ(1u, st.line);
}

// The value "w" holds a lone 0xDFFF, which pairs with nothing in UTF-16. It is included so that
// the file holds whatever form the writer gives such a character.
TEST(HiveFormat, EveryTruncationAndRandomDamageParsesSafely)
{
    // A hive with every kind of line; each prefix and each corrupted byte
    // must parse without fault, keeping the part before the damage.
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\K\\\u00e9\U0001F600");
    set(h, L"s", REG_SZ, sz(L"x\ty\u4e2d"));
    set(h, L"d", REG_DWORD, dword(5));
    set(h, L"q", REG_QWORD, std::string(8, '\x01'));
    set(h, L"b", REG_BINARY, "\x01\x02");
    set(h, L"m", REG_MULTI_SZ, bytesOf(std::wstring(L"a\0\0", 3)));
    set(h, L"n", REG_NONE, "");
    // This is the lone surrogate described above.
    std::wstring bad(1, static_cast<wchar_t>(0xDFFF));
    set(h, L"w", REG_SZ, bytesOf(bad));
    RegCloseKey(h);
    const std::string text = ks::test::readFile(userHive());
    {
        ks::reg::Key root;
        // The full text parses completely and formats back to the same bytes. This is what lets
        // the later checks compare text.
        ASSERT_TRUE(ks::reg::parseHive(text, root).complete);
        EXPECT_EQ(text, ks::reg::formatHive(root, "HKEY_CURRENT_USER"));
    }
    // Each prefix runs from no bytes up to one byte short of the whole text.
    for (size_t n = 0; n < text.size(); ++n) {
        ks::reg::Key root;
        const auto st = ks::reg::parseHive(text.substr(0, n), root);
        // Only the final line end may be missing; a file of no bytes lacks
        // its end line like any other cut.
        EXPECT_EQ(n + 1 == text.size(), st.complete) << n;
    }
    // A fixed seed makes every round repeat the same way when a failure is rerun.
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string t = text;
        // Each round makes 1 to 4 edits. Each sets a random byte at a random position; two edits
        // may hit the same byte.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
            t[rng() % t.size()] = static_cast<char>(rng() % 256);
        ks::reg::Key root;
        // The status is not checked here. Any damage is allowed, as long as what was kept forms a
        // stable tree.
        ks::reg::parseHive(t, root);
        // Whatever was read formats and parses again to the same tree.
        const std::string again = ks::reg::formatHive(root, "HKEY_CURRENT_USER");
        ks::reg::Key root2;
        ASSERT_TRUE(ks::reg::parseHive(again, root2).complete) << round;
        EXPECT_EQ(again, ks::reg::formatHive(root2, "HKEY_CURRENT_USER")) << round;
    }
}

// A path exactly kMaxKeyDepth levels deep parses and can be created. One level more is refused
// with ERROR_BAD_PATHNAME. Values may still be set at the deepest key. The whole chain is deleted
// at the end.
TEST(HiveFormat, KeysNestUpToTheDepthLimit)
{
    ks::reg::Key root;
    EXPECT_TRUE(ks::reg::parseHive(deepKeyLine(ks::reg::kMaxKeyDepth) + "; end\n", root).complete);
    std::wstring path = L"a";
    for (size_t i = 1; i < ks::reg::kMaxKeyDepth; ++i)
        path += L"\\a";
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &h, nullptr));
    HKEY deeper = nullptr;
    EXPECT_EQ(ERROR_BAD_PATHNAME,
              RegCreateKeyExW(h, L"b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, set(h, L"v", REG_DWORD, dword(1)));
    RegCloseKey(h);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, L"a"));
}

// A hive that is not a regular file is refused at once (a FIFO would block
// every call, /dev/zero would feed bytes without end), and so is one larger
// than the documented cap; neither is replaced by a later write.
TEST(HiveFormat, SpecialAndOversizedFilesAreRefused)
{
    // A value is written while the hive is still an ordinary file.
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"first", REG_DWORD, dword(1)));
    const std::string hive = userHive();
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // Each case puts something other than a readable hive at the hive's path.
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(0, ::mkfifo(hive.c_str(), 0600)); }},
        {"link to /dev/zero", [&] { ASSERT_EQ(0, ::symlink("/dev/zero", hive.c_str())); }},
        {"folder", [&] { fs::create_directory(hive); }},
        {"over the cap", [&] {
             ks::test::writeFile(hive, "; Kestrom registry hive HKEY_CURRENT_USER\n");
             // Extending the file one byte past kMaxHiveBytes is enough to exceed the cap.
             fs::resize_file(hive, ks::reg::kMaxHiveBytes + 1);  // sparse
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This clears the fifo, link, folder or file left by the last case, since mkfifo and
        // symlink fail on an existing path.
        fs::remove_all(hive);
        c.make();
        testing::internal::CaptureStderr();
        HKEY h = nullptr;
        // Both reading and writing must fail, and the report must name the hive's path.
        EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &h));
        EXPECT_NE(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"second", REG_DWORD, dword(2)));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find(hive)) << err;
        // A rewrite would have left a small regular file at the path. symlink_status keeps the
        // link from being followed, and file_size is asked only of a regular file.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(hive)) && fs::file_size(hive) < 1000);
    }
    // The special file is removed so that later tests start without it.
    fs::remove_all(hive);
}

// One damaged line loses only itself: the values and keys after it survive
// a write made afterwards (a registration used to wipe every class after a
// damaged line), the damaged copy is kept aside and the damage reported.
TEST(HiveFormat, DamagedLineLosesOnlyItselfAcrossAWrite)
{
    const std::string original =
        "; Kestrom registry hive HKEY_LOCAL_MACHINE\n"
        "[Software\\Classes\\CLSID\\{A}\\InprocServer32]\n"
        "@=sz:\"/opt/a.so\\0\"\n"
        "\"broken\"=sz:\"\\q\"\n"               // damaged value: lost alone
        "\"ThreadingModel\"=sz:\"Both\\0\"\n"
        "[Software\\Classes\\CLSID\\\\{B}]\n"   // damaged key: its values go with it
        "\"orphan\"=dword:00000001\n"
        "[Software\\Classes\\CLSID\\{C}\\InprocServer32]\n"
        "@=sz:\"/opt/c.so\\0\"\n"
        "; end\n";
    ks::test::writeFile(machineHive(), original);
    testing::internal::CaptureStderr();
    // Creating {D} through HKEY_CLASSES_ROOT loads the damaged machine hive. The write then keeps
    // the copy and rewrites the file.
    HKEY h = create(HKEY_CLASSES_ROOT, L"CLSID\\{D}\\InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"", REG_SZ, sz(L"/opt/d.so")));
    RegCloseKey(h);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("is damaged at line 4 (bad quoted data)")) << err;
    EXPECT_NE(std::string::npos, err.find("3 damaged line(s)")) << err;
    EXPECT_NE(std::string::npos, err.find("was kept as")) << err;
    ASSERT_EQ(1u, damagedCopies().size());
    EXPECT_EQ(original, ks::test::readFile(damagedCopies()[0].string()));

    h = open(HKEY_CLASSES_ROOT, L"CLSID");
    // {B} is gone and its value with it; {A} and {C}, from either side of the damage, survive next
    // to the new {D}.
    EXPECT_EQ((std::vector<std::wstring>{L"{A}", L"{C}", L"{D}"}), subkeys(h));
    RegCloseKey(h);
    h = open(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\InprocServer32");
    // Only "broken" was lost from {A}: the value after it is kept.
    EXPECT_EQ((std::vector<std::wstring>{L"", L"ThreadingModel"}), valueNames(h));
    RegCloseKey(h);
    h = open(HKEY_CLASSES_ROOT, L"CLSID\\{C}\\InprocServer32");
    EXPECT_EQ(sz(L"/opt/c.so"), get(h, L"").data);
    RegCloseKey(h);
    ks::reg::Key root;
    EXPECT_TRUE(ks::reg::parseHive(ks::test::readFile(machineHive()), root).complete);
}

// No call can make a zero character in a key or value name, so one in the
// file is damage: that line is refused, the rest is read.
TEST(HiveFormat, ZeroCharacterInANameIsDamage)
{
    struct Case {
        const char* what;
        std::string line;
        const char* reason;
    } const cases[] = {
        {"key", "[Software\\a%x{0}b]\n\"v\"=dword:00000001\n", "bad key name"},
        {"value", "\"a\\x{0}b\"=dword:00000001\n", "zero character in a value name"},
        {"value escape", "\"a\\0\"=dword:00000001\n", "zero character in a value name"},
    };
    for (const auto& c : cases) {
        ks::reg::Key root;
        const auto st = ks::reg::parseHive(
            "[Software\\Kept]\n" + c.line + "[Software\\Kept]\n\"after\"=dword:00000002\n; end\n", root);
        EXPECT_FALSE(st.complete) << c.what;
        EXPECT_EQ(2u, st.line) << c.what;
        EXPECT_EQ(c.reason, st.reason) << c.what;
        // findSubkey takes the folded form of a name.
        const ks::reg::Key* software = root.findSubkey(ks::reg::foldName(L"Software"));
        ASSERT_NE(nullptr, software) << c.what;
        const ks::reg::Key* kept = software->findSubkey(ks::reg::foldName(L"Kept"));
        ASSERT_NE(nullptr, kept) << c.what;
        // Only "after" is left: the damaged line, or the key it named, added nothing to Kept.
        ASSERT_EQ(1u, kept->values.size()) << c.what;
        EXPECT_EQ(L"after", kept->values[0].name) << c.what;
        // The data may hold zero characters as ever.
        EXPECT_TRUE(ks::reg::parseHive("[K]\n\"n\"=sz:\"a\\0b\\0\"\n; end\n", root).complete);
    }
}

// Keys listed in any order load to the same tree as the sorted file, in one
// pass (200,000 keys in reverse order were quadratic).
TEST(HiveFormat, KeysInAnyOrderLoadToTheSameTree)
{
    // Builds 3000 keys spread under 37 parents, K0 to K36. Each holds a dword of i % 10 padded to
    // eight digits, so i = 23 gives 00000003.
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i)
        keys.push_back("[Software\\K" + std::to_string(i % 37) + "\\Sub" + std::to_string(i) + "]\n\"v\"=dword:" +
                       std::string(8 - std::to_string(i % 10).size(), '0') + std::to_string(i % 10) + "\n");
    auto hiveOf = [](const std::vector<std::string>& ks) {
        std::string text = "; hive\n";
        for (const auto& k : ks)
            text += k;
        return text + "; end\n";
    };
    ks::reg::Key sortedRoot;
    ASSERT_TRUE(ks::reg::parseHive(hiveOf(keys), sortedRoot).complete);
    // Parsing the list in its built order gives the reference text. formatHive writes in its own
    // order, so equal text means an equal tree.
    const std::string expected = ks::reg::formatHive(sortedRoot, "H");
    std::vector<std::string> reversed(keys.rbegin(), keys.rend());
    std::vector<std::string> shuffled = keys;
    // A fixed seed keeps the shuffle the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const auto* order : {&reversed, &shuffled}) {
        ks::reg::Key root;
        ASSERT_TRUE(ks::reg::parseHive(hiveOf(*order), root).complete);
        EXPECT_EQ(expected, ks::reg::formatHive(root, "H"));
    }
    // A key listed twice gathers its values in one key.
    ks::reg::Key twice;
    // [B] and [b] fold to one key holding x and y. That makes two subkeys in all, with A listed
    // first.
    ASSERT_TRUE(
        ks::reg::parseHive("[B]\n\"x\"=dword:00000001\n[A]\n[b]\n\"y\"=dword:00000002\n; end\n", twice).complete);
    ASSERT_EQ(2u, twice.subkeys.size());
    EXPECT_EQ(L"A", twice.subkeys[0]->name);
    EXPECT_EQ(2u, twice.subkeys[1]->values.size());
}

namespace {

// Reads one text two ways: with parseHive whole, and with loadHive from shared text. It then
// checks that both report the same status fields and format to the same text.
void expectSameRead(const std::string& text, const std::string& what)
{
    ks::reg::Key whole, loaded;
    const ks::reg::ParseStatus a = ks::reg::parseHive(text, whole);
    const ks::reg::ParseStatus b = ks::reg::loadHive(std::make_shared<const std::string>(text), loaded);
    EXPECT_EQ(a.complete, b.complete) << what;
    EXPECT_EQ(a.line, b.line) << what;
    EXPECT_EQ(a.reason, b.reason) << what;
    EXPECT_EQ(a.damagedLines, b.damagedLines) << what;
    EXPECT_EQ(ks::reg::formatHive(whole, "H"), ks::reg::formatHive(loaded, "H")) << what;
}

}  // namespace

// A hive file is read as a process reads it (keys as calls reach them):
// the same damage is told, at the same line, and the same tree is read,
// whatever order, case, escapes, line ends and damage the text holds.
TEST(HiveFormat, ReadingKeysAsCallsReachThemReadsTheWholeParse)
{
    // Each of these keys holds 40 values. At i == 30 the second and third put in a name the case
    // labels call a repeat; the third spells it with an escape.
    std::string manyValues = "[K]\n", manyValuesTwice = "[K]\n", manyValuesEscaped = "[K]\n";
    for (int i = 0; i < 40; ++i) {
        manyValues += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
        manyValuesTwice += "\"v" + std::to_string(i == 30 ? 3 : i) + "\"=dword:00000001\n";
        manyValuesEscaped += (i == 30 ? std::string("\"\\x{56}3") : "\"v" + std::to_string(i)) + "\"=dword:00000001\n";
    }
    // The cases cover order, case, escapes, line ends, damage at each kind of line, and the limits
    // on depth, name length, characters and type numbers.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"in order, nested, root values",
         "; h\n[]\n@=sz:\"r\"\n[A]\n\"v\"=dword:00000001\n[A\\B]\n[A\\B\\C]\n\"x\"=hex:01,02\n[A\\D]\n[E]\n; end\n"},
        {"no line for the keys above", "[S\\T\\U]\n\"v\"=sz:\"x\"\n[S\\T\\W]\n[S\\Z\\A]\n; end\n"},
        {"a name written in two cases", "[A\\x]\n\"v\"=dword:00000001\n[a\\y]\n\"w\"=dword:00000002\n; end\n"},
        {"the same key twice", "[A]\n\"v\"=dword:00000001\n[a]\n\"w\"=dword:00000002\n; end\n"},
        {"keys out of order", "[B]\n\"v\"=dword:00000001\n[A]\n; end\n"},
        {"a key after its subkeys", "[A\\B]\n[A]\n\"v\"=dword:00000001\n; end\n"},
        {"the root after a key", "[A]\n[]\n@=dword:00000001\n; end\n"},
        {"names that begin alike", "[Key1]\n[Key1\\x]\n\"v\"=dword:00000001\n[Key10]\n[Key1_]\n; end\n"},
        {"escaped and folded names",
         "[%x{7f}A\\b%x{25}]\n\"v\"=sz:\"[x]\"\n[\xc3\x84]\n[\xc3\xa4\\x]\n\"w\"=qword:0000000000000001\n; end\n"},
        {"line ends, comments and blank lines",
         "; c\r\n[A]\r\n\"v\"=dword:00000001\r\n; mid\r\n\r\n[A\\B]\n\"w\"=multi_sz:\"a\\0\\0\"\r\n; end\r\n"},
        {"a value listed twice", "[A]\n\"v\"=dword:00000001\n\"V\"=dword:00000002\n[B]\n; end\n"},
        {"a value named plainly and escaped", "[A]\n\"a\"=dword:00000001\n\"\\x{41}\"=dword:00000002\n; end\n"},
        {"a value name without its first quote", "[A]\n&v\"=dword:00000001\n[B]\n; end\n"},
        {"two values of no name", "[A]\n@=dword:00000001\n\"\"=dword:00000002\n; end\n"},
        {"names sharing their first bytes", "[A\\B]\n[A\\BC]\n[A\\BC\\D]\n[AB]\n[AB\\C]\n[ab\\d]\n; end\n"},
        {"a name ending where the last line's goes on", "[A\\BC]\n[A\\B]\n; end\n"},
        {"a path ending in a backslash", "[A\\B]\n[A\\B\\]\n[C]\n; end\n"},
        {"a key named plainly and escaped", "[%x{61}]\n[B]\n[b\\%x{63}]\n[B\\D]\n[%x{62}\\e]\n; end\n"},
        {"many values, one escaped listed twice", manyValuesEscaped + "[L]\n; end\n"},
        {"many values", manyValues + "; end\n"},
        {"many values, one listed twice", manyValuesTwice + "[L]\n; end\n"},
        {"a damaged value", "[A]\n\"v\"=bogus:1\n[B]\n\"w\"=dword:00000001\n; end\n"},
        {"a damaged key line", "[A\n\"v\"=dword:00000001\n[B]\n; end\n"},
        {"an empty name", "[A\\\\B]\n\"v\"=dword:00000001\n[C]\n; end\n"},
        {"a value outside a key", "\"v\"=dword:00000001\n[A]\n; end\n"},
        {"text after the end line", "[A]\n; end\n[B]\n"},
        {"no end line", "[A]\n\"v\"=dword:00000001\n"},
        {"no bytes", ""},
        {"only the end line", "; end\n"},
        {"a path as deep as a key may lie", "[A]\n" + deepKeyLine(ks::reg::kMaxKeyDepth) + "[B]\n; end\n"},
        {"a path deeper", "[A]\n" + deepKeyLine(ks::reg::kMaxKeyDepth + 1) + "[B]\n; end\n"},
        {"deeper below a path written before",
         deepKeyLine(ks::reg::kMaxKeyDepth) + deepKeyLine(ks::reg::kMaxKeyDepth + 1) + "; end\n"},
        {"names as long as a name may be and longer",
         "[" + std::string(255, 'n') + "]\n[" + std::string(256, 'o') + "]\n[%x{70}" + std::string(255, 'p') +
             "]\n[q]\n; end\n"},
        {"characters of no letter and beyond Unicode in names",
         "[a\xc2\x85]\n[%x{80000000}]\n[%x{7fffffff}]\n[%x{123456789}]\n[z]\n; end\n"},
        {"type numbers at their limit and past it",
         "[A]\n\"v\"=type(4294967295):hex:01\n\"w\"=type(4294967296):hex:01\n; end\n"},
        {"a carriage return inside a key line", "[A]\r[B]\n[C]\r\r\n[D]\n; end\n"},
        {"an end line followed by a space", "[A]\n; end \n"},
        {"blank lines after the end line", "[A]\n; end\n\r\n\n"},
    };
    // Each case is read both ways and compared.
    for (const auto& c : cases)
        expectSameRead(c.text, c.what);

    // A hive the registry wrote, damaged at random.
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\K\\\u00e9\U0001F600");
    set(h, L"s", REG_SZ, sz(L"x\ty\u4e2d"));
    set(h, L"b", REG_BINARY, "\x01\x02");
    RegCloseKey(h);
    // Keys are added at several depths and under different parents, so the written hive holds both
    // nesting and siblings for the random damage below.
    for (const wchar_t* name : {L"Software\\K\\a", L"Software\\K\\Z\\deep", L"Software\\Other", L"System"}) {
        h = create(HKEY_CURRENT_USER, name);
        set(h, L"d", REG_DWORD, dword(5));
        RegCloseKey(h);
    }
    const std::string text = ks::test::readFile(userHive());
    expectSameRead(text, "as written");
    // Fixed seed. Each edit puts in a byte from the literal's 11 bytes, its closing zero included,
    // so most edits strike the characters that shape lines and names.
    std::mt19937 rng(4321);
    for (int round = 0; round < 1000; ++round) {
        std::string t = text;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e)
            t[rng() % t.size()] = "[]\\;\n\r\"aZ%"[rng() % 11];
        expectSameRead(t, "round " + std::to_string(round));
    }
}

// A hive in the order the registry writes it is read as far as calls
// reach into it: the keys made are those on the way and their siblings.
TEST(HiveFormat, AHiveInWrittenOrderIsReadAsFarAsCallsReach)
{
    // Builds 50 groups of 40 keys each, 2000 key lines in written order. Each holds "v" = k % 10,
    // so Key23 holds 3.
    std::string text = "; hive\n";
    // The longest formatted line stays well under 80 characters.
    char line[80];
    for (int g = 0; g < 50; ++g)
        for (int k = 0; k < 40; ++k) {
            std::snprintf(line, sizeof line, "\n[Software\\Group%02d\\Key%02d]\n\"v\"=dword:%08x\n", g, k, k % 10);
            text += line;
        }
    text += "; end\n";
    ks::reg::Key root;
    // keysLoaded counts over the whole process, so only the difference from this point is
    // measured.
    const size_t before = ks::reg::keysLoaded();
    ASSERT_TRUE(ks::reg::loadHive(std::make_shared<const std::string>(text), root).complete);
    // Loading makes only Software, the one key directly below the root.
    EXPECT_EQ(1u, ks::reg::keysLoaded() - before);  // Software
    // Upper-case lookups find keys written in mixed case.
    const ks::reg::Key* k = root.findSubkey(L"SOFTWARE");
    ASSERT_TRUE(k);
    k = k->findSubkey(L"GROUP17");
    ASSERT_TRUE(k);
    k = k->findSubkey(L"KEY23");
    ASSERT_TRUE(k);
    ASSERT_EQ(1u, k->values.size());
    EXPECT_EQ(dword(3), k->values[0].data);
    // Reaching Key23 made Software's 50 Group keys, then the 40 Key keys under Group17: 1 + 50 +
    // 40. None of the other groups' keys were made.
    EXPECT_EQ(1u + 50 + 40, ks::reg::keysLoaded() - before);
    // The key keeps the case the file gave it, not the case of the lookup.
    EXPECT_EQ(L"Key23", k->name);
}
