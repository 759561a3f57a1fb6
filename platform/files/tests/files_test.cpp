// The case fold, the case-blind lookup and listing, and the regular-file
// open.
#include "ksfailcall.h"
#include "ksfiles.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FoldCase {
    char32_t in, out;
};

TEST(CaseFold, TableOfCodePoints)
{
    const FoldCase cases[] = {
        {U'A', U'a'}, {U'z', U'z'}, {U'@', U'@'}, {U'[', U'['},
        {0xC9, 0xE9},           // É
        {0xD7, 0xD7},           // multiplication sign has no partner
        {0xDE, 0xFE},           // Þ
        {0xDF, 0xDF},           // ß stays
        {0x100, 0x101},         // Ā
        {0x130, U'i'},          // İ
        {0x141, 0x142},         // Ł (odd run)
        {0x178, 0xFF},          // Ÿ
        {0x17F, U's'},          // long s
        {0x391, 0x3B1},         // Α
        {0x3A3, 0x3C3},         // Σ
        {0x3C2, 0x3C3},         // final sigma
        {0x386, 0x3AC},
        {0x401, 0x451},         // Ё
        {0x416, 0x436},         // Ж
        {0x531, 0x561},         // Armenian
        {0x1E9E, 0xDF},         // capital sharp s
        {0xFF21, 0xFF41},       // full-width A
        {0x4E2D, 0x4E2D},       // CJK unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(ks::foldCase(c.in)), static_cast<uint32_t>(c.out))
            << std::hex << static_cast<uint32_t>(c.in);
}

TEST(CaseFold, UpperCaseIsTheInverse)
{
    const FoldCase cases[] = {
        {U'a', U'A'}, {U'Z', U'Z'}, {U'_', U'_'},
        {0xE9, 0xC9},    // é
        {0xFE, 0xDE},    // þ
        {0xFF, 0x178},   // ÿ
        {0xDF, 0xDF},    // ß stays
        {0x101, 0x100},  // ā
        {0x142, 0x141},  // ł
        {0x3C3, 0x3A3},  // σ
        {0x3C2, 0x3A3},  // final sigma
        {0x451, 0x401},  // ё
        {0x436, 0x416},  // ж
        {0xFF41, 0xFF21},
        {0x4E2D, 0x4E2D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(ks::upperCase(c.in)), static_cast<uint32_t>(c.out))
            << std::hex << static_cast<uint32_t>(c.in);
    // Every letter with a capital folds back from it.
    for (char32_t u = 0; u < 0x2000; ++u) {
        if (ks::upperCase(u) != u && u != 0x3C2) {
            EXPECT_EQ(static_cast<uint32_t>(ks::foldCase(ks::upperCase(u))), static_cast<uint32_t>(u))
                << std::hex << static_cast<uint32_t>(u);
        }
    }
    EXPECT_EQ(ks::upperCase(std::wstring(L"déjà")), L"DÉJÀ");
}

// Whatever locale the process runs in, É and é are the same name.
TEST(CaseFold, SameUnderEveryLocale)
{
    const char* locales[] = {"C", "C.UTF-8"};
    for (const char* loc : locales) {
        const char* set = std::setlocale(LC_ALL, loc);
        if (!set && std::string(loc) != "C")
            continue;
        EXPECT_TRUE(ks::equalNoCase(L"\u00C9t\u00C9", L"\u00E9t\u00E9")) << loc;
        EXPECT_TRUE(ks::equalNoCaseUtf8("\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9")) << loc;
        EXPECT_FALSE(ks::equalNoCaseUtf8("\xC3\x89", "e")) << loc;
        EXPECT_EQ(ks::foldCase(std::wstring(L"D\u00C9J\u00C0")), L"d\u00E9j\u00E0") << loc;
        EXPECT_EQ(ks::foldCaseUtf8("R\xC3\x89SUM\xC3\x89.D"), "r\xC3\xA9sum\xC3\xA9.d") << loc;
    }
    std::setlocale(LC_ALL, "C");
}

// Bytes that are not UTF-8 only match themselves and survive the fold.
TEST(CaseFold, InvalidUtf8KeepsItsBytes)
{
    EXPECT_EQ(ks::foldCaseUtf8("A\xFF" "B\xC3"), "a\xFF" "b\xC3");
    EXPECT_FALSE(ks::equalNoCaseUtf8("\xC9", "\xE9"));  // Latin-1 bytes, not UTF-8
    EXPECT_TRUE(ks::equalNoCaseUtf8("X\xC9", "x\xC9"));
    EXPECT_NE(ks::compareNoCaseUtf8("\xC9", "\xE9"), 0);
}

// What a message may show of a user's text: one line, valid UTF-8.
TEST(CaseFold, PrintableText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain/path.txt", "plain/path.txt"},
        {"R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC", "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
        {"a\nb\tc\r\x1B[31m\x7F", "a\\x0Ab\\x09c\\x0D\\x1B[31m\\x7F"},
        {"Latin-1 \xE9 and \xFF", "Latin-1 \\xE9 and \\xFF"},
        {"cut \xC3", "cut \\xC3"},
        {"C1 \xC2\x85", "C1 \\xC2\\x85"},
        {std::string("nul \0 inside", 12), "nul \\x00 inside"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(ks::printableText(text), shown) << text;
}

TEST(CaseFold, WideFileNames)
{
    EXPECT_EQ(ks::wideFromFileName("ADC1A.CH"), L"ADC1A.CH");
    EXPECT_EQ(ks::wideFromFileName("R\xC3\xA9sum\xC3\xA9"), L"R\u00E9sum\u00E9");
    // A Latin-1 byte is no UTF-8: it is kept apart from the character it
    // would stand for.
    EXPECT_EQ(ks::wideFromFileName("\xE9"), std::wstring(1, static_cast<wchar_t>(0xDCE9)));
}

// Every name comes back byte for byte from its wide form, whatever it holds;
// names that differ stay apart.
TEST(CaseFold, WideFileNamesComeBackUnchanged)
{
    const std::string names[] = {
        "plain.raw",
        "t\xE9.raw",                   // Latin-1
        "t\xE8.raw",                   // another Latin-1 byte: another name
        "t\xEF\xBF\xBD.raw",           // the replacement character itself
        "R\xC3\xA9sum\xC3\xA9",        // UTF-8 stays UTF-8
        "cut \xC3",                    // a sequence cut short
        "\xC0\xAF overlong",           // an overlong form
        "\xED\xB3\xA9 surrogate",      // a surrogate's bytes
        "\xF4\x90\x80\x80 beyond",     // beyond U+10FFFF
        "\xFF\xFE\x80",
    };
    std::vector<std::wstring> wide;
    for (const std::string& n : names) {
        const std::wstring w = ks::wideFromFileName(n);
        EXPECT_EQ(ks::fileNameFromWide(w), n) << ks::printableText(n);
        EXPECT_EQ(ks::isValidUtf8(n), ks::printableText(n) == n) << ks::printableText(n);
        for (const std::wstring& earlier : wide)
            EXPECT_NE(w, earlier) << ks::printableText(n);
        wide.push_back(w);
    }
    // Values that are no character and no kept byte: U+FFFD.
    EXPECT_EQ(ks::fileNameFromWide(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ks::fileNameFromWide(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    EXPECT_EQ(ks::fileNameFromWide(L"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(CaseFold, OrderIsTotal)
{
    EXPECT_LT(ks::compareNoCaseUtf8("apple", "Banana"), 0);
    EXPECT_GT(ks::compareNoCaseUtf8("b", "A"), 0);
    EXPECT_NE(ks::compareNoCaseUtf8("abc", "ABC"), 0);  // equal folded, ordered by bytes
    EXPECT_EQ(ks::compareNoCaseUtf8("abc", "abc"), 0);
    EXPECT_LT(ks::compareNoCase(L"ab", L"ABC"), 0);
}

class Folder : public ::testing::Test {
protected:
    std::string dir = ks::test::tempDir() + "/data";
    void SetUp() override { fs::create_directories(dir); }
    void touch(const std::string& name) { ks::test::writeFile(dir + "/" + name, "x"); }
};

TEST_F(Folder, FindsNameKeepingItsCase)
{
    touch("MSD1.MS");
    touch("\xC3\x89tude.txt");  // Étude
    fs::create_directories(dir + "/RUN.M");
    touch("RUN.M/ACQ.MS");
    for (const char* loc : {"C", "C.UTF-8"}) {
        std::setlocale(LC_ALL, loc);
        EXPECT_EQ(ks::findNameNoCase(dir, "msd1.ms").value_or("-"), "MSD1.MS") << loc;
        EXPECT_EQ(ks::findNameNoCase(dir, "MSD1.MS").value_or("-"), "MSD1.MS") << loc;
        EXPECT_EQ(ks::findNameNoCase(dir, "\xC3\xA9TUDE.TXT").value_or("-"), "\xC3\x89tude.txt") << loc;
        EXPECT_FALSE(ks::findNameNoCase(dir, "msd2.ms")) << loc;
        EXPECT_EQ(ks::findPathNoCase(dir, "run.m\\acq.ms").value_or("-"), dir + "/RUN.M/ACQ.MS") << loc;
        EXPECT_EQ(ks::findPathNoCase(dir, "Run.M/").value_or("-"), dir + "/RUN.M") << loc;
        EXPECT_FALSE(ks::findPathNoCase(dir, "run.m/none")) << loc;
    }
    std::setlocale(LC_ALL, "C");
    EXPECT_FALSE(ks::findNameNoCase(dir, "a/b"));
    EXPECT_FALSE(ks::findNameNoCase(dir, ""));
    EXPECT_FALSE(ks::findNameNoCase(dir + "/missing", "x"));
}

TEST_F(Folder, ExactMatchWinsThenFirstInByteOrder)
{
    touch("data.ms");
    touch("DATA.MS");
    touch("Data.ms");
    EXPECT_EQ(ks::findNameNoCase(dir, "Data.ms").value_or("-"), "Data.ms");
    EXPECT_EQ(ks::findNameNoCase(dir, "dATA.ms").value_or("-"), "DATA.MS");
}

TEST_F(Folder, ListingSortedWithoutRegardToCase)
{
    for (const char* n : {"b", "A", "\xC3\x89", "a", "C", "e"})
        touch(n);
    const std::vector<std::string> want = {"A", "a", "b", "C", "e", "\xC3\x89"};
    EXPECT_EQ(ks::listFolderNoCase(dir), want);
    EXPECT_TRUE(ks::listFolderNoCase(dir + "/none").empty());
}

TEST_F(Folder, OpensOnlyRegularFiles)
{
    touch("plain");
    const std::string fifo = dir + "/pipe.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir + "/sub");
    ASSERT_EQ(symlink((dir + "/plain").c_str(), (dir + "/link").c_str()), 0);

    struct Case {
        std::string path;
        int err;  // 0: opens
    } cases[] = {
        {dir + "/plain", 0},
        {dir + "/link", 0},
        {fifo, EINVAL},             // no writer: must not block
        {dir + "/sub", EISDIR},
        {"/dev/null", EINVAL},
        {"/dev/zero", EINVAL},
        {dir + "/missing", ENOENT},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        errno = 0;
        const int fd = ks::openRegularFile(c.path);
        if (c.err == 0) {
            ASSERT_GE(fd, 0) << c.path;
            EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
            char b = 0;
            EXPECT_EQ(read(fd, &b, 1), 1);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.path;
            EXPECT_EQ(errno, c.err) << c.path;
        }
        std::FILE* f = ks::openRegularFileStream(c.path, "rb");
        EXPECT_EQ(f != nullptr, c.err == 0) << c.path;
        if (f)
            std::fclose(f);
    }
    EXPECT_EQ(ks::openRegularFileStream(dir + "/new", "wb"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ks::openRegularFile(dir + "/new", O_RDWR | O_CREAT), -1);
    EXPECT_FALSE(fs::exists(dir + "/new"));
    std::FILE* rw = ks::openRegularFileStream(dir + "/plain", "r+b");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(std::fputc('y', rw), 'y');
    std::fclose(rw);
    EXPECT_EQ(ks::test::readFile(dir + "/plain"), "y");
    EXPECT_TRUE(ks::isRegularFile(dir + "/link"));
    EXPECT_FALSE(ks::isRegularFile(fifo));
    EXPECT_TRUE(ks::isFolder(dir + "/sub"));
    EXPECT_FALSE(ks::isFolder(dir + "/plain"));
}

// A file createRegularFile made is removed again when a later step fails
// (here the descriptor's flags, failing through the test hook); a file
// that stood there stays, as do makeBeside's and what stands beside.
// Before, the empty new file was left, among them makeBeside's
// ".NAME.PID-N.creating".
TEST_F(Folder, AFailedCreateLeavesNothing)
{
    touch("there");
    const struct {
        const char* name;
        int flags;
        bool stays;
    } cases[] = {
        {"new", O_WRONLY, false},
        {"new-excl", O_RDWR | O_EXCL, false},
        {"there", O_WRONLY, true},
    };
    ks::testhook::failCall("fcntl", EIO);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(ks::createRegularFile((dir + "/" + c.name).c_str(), c.flags, 0644, false), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(fs::exists(dir + "/" + c.name), c.stays);
    }
    ks::testhook::failCall("fcntl", 0);
    EXPECT_EQ(ks::listFolderNoCase(dir), std::vector<std::string>{"there"});
    const int fd = ks::createRegularFile((dir + "/new").c_str(), O_WRONLY, 0644, false);
    EXPECT_GE(fd, 3);
    ::close(fd);
}

// The one whole-file reader: a file is what its reads find up to its end,
// also one that holds more than its size said at the open (the kernel's
// own files say 0, as a file that grew since would); a file past the
// limit, or a read that fails part way, answers its error and no bytes;
// a FIFO or folder is refused as openRegularFile refuses it.
TEST_F(Folder, AWholeFileIsWhatItsReadsFind)
{
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    ks::test::writeFile(dir + "/run.txt", bytes);
    std::string cmdline;
    {
        std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
        ASSERT_NE(f, nullptr);
        for (int c; (c = std::fgetc(f)) != EOF;)
            cmdline.push_back(char(c));
        std::fclose(f);
    }
    ASSERT_FALSE(cmdline.empty());
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
        size_t limit;
        int err;
        std::string expected;
    } cases[] = {
        {"a file within the limit", dir + "/run.txt", bytes.size(), 0, bytes},
        {"a byte past the limit", dir + "/run.txt", bytes.size() - 1, EFBIG, ""},
        {"more than its size said", "/proc/self/cmdline", 1u << 20, 0, cmdline},
        {"more than its size said, past the limit", "/proc/self/cmdline", cmdline.size() - 1, EFBIG, ""},
        {"an empty limit", dir + "/run.txt", 0, EFBIG, ""},
        {"a FIFO", dir + "/fifo", 1u << 20, EINVAL, ""},
        {"a folder", dir, 1u << 20, EISDIR, ""},
        {"nothing there", dir + "/missing", 1u << 20, ENOENT, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "stale";
        EXPECT_EQ(ks::readWholeFile(c.path, c.limit, out), c.err);
        EXPECT_TRUE(out == c.expected) << out.size() << " bytes";
    }
    // Room the caller reserved serves; a read failing part way (the one
    // after the first) answers its error, never the part read; reads that
    // come short read on.
    for (const ks::test::FailCall& fail : {ks::test::FailCall{"read", 2, EIO, false, "/data/run"},
                                           ks::test::FailCall{"read", 1, EIO, true, "/data/run", true}}) {
        SCOPED_TRACE(ks::test::describe(fail));
        std::string out;
        out.reserve(1000);
        int err = 0;
        {
            const ks::test::FailCallScope scope(fail);
            err = ks::readWholeFile(dir + "/run.txt", bytes.size(), out);
            EXPECT_GT(scope.injected(), 0u);
        }
        EXPECT_EQ(err, fail.shortCount ? 0 : EIO);
        EXPECT_TRUE(out == (fail.shortCount ? bytes : std::string())) << out.size() << " bytes";
    }
}

// Paths longer than the system takes in one call (PATH_MAX), absolute and
// relative, through every call of the file code that takes a path: they
// reach what the same path reaches piece by piece, links and ".." as one
// call follows them. Before, each answered ENAMETOOLONG, so a dataset in
// a deep folder, named relative to it and made absolute by the readers,
// could not be opened at all.
TEST_F(Folder, PathsLongerThanPathMax)
{
    const std::string level(200, 'd');
    std::string relative = "data";
    while (relative.size() < PATH_MAX + 300)
        relative += "/" + level;
    const std::string deep = ks::test::tempDir() + "/" + relative;
    {
        // Made from inside: mkdir cannot take the whole path either.
        const ks::test::CurrentFolderKept back;
        ASSERT_EQ(::chdir(dir.c_str()), 0);
        for (size_t at = 0; (at = relative.find('/', at)) != std::string::npos; ++at) {
            ASSERT_EQ(::mkdir(level.c_str(), 0700), 0);
            ASSERT_EQ(::chdir(level.c_str()), 0);
        }
        ks::test::writeFile("Plain", "x");
        ASSERT_EQ(::mkdir("Sub", 0700), 0);
        ASSERT_EQ(::symlink("Plain", "link"), 0);
    }
    ASSERT_GT(deep.size(), size_t(PATH_MAX));

    const struct {
        std::string path;
        int err;  // of openRegularFile; 0: opens
        bool folder;
    } cases[] = {
        {deep + "/Plain", 0, false},
        {deep + "/link", 0, false},
        {deep + "/Sub/../Plain", 0, false},
        {deep + "//Sub///..//Plain", 0, false},
        {deep + "/Sub", EISDIR, true},
        {deep + "/Sub/", EISDIR, true},
        {deep + "/missing", ENOENT, false},
        {deep + "/Plain/x", ENOTDIR, false},
        {dir + "/missing/" + relative + "/Plain", ENOENT, false},
        {dir + "/" + std::string(PATH_MAX + 10, 'x'), ENAMETOOLONG, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(c.path.size() - 20));
        errno = 0;
        const int fd = ks::openRegularFile(c.path);
        EXPECT_EQ(fd >= 0 ? 0 : errno, c.err) << std::strerror(errno);
        if (fd >= 0) {
            char b = 0;
            EXPECT_EQ(::read(fd, &b, 1), 1);
            EXPECT_EQ(b, 'x');
            ::close(fd);
        }
        std::FILE* f = ks::openRegularFileStream(c.path);
        EXPECT_EQ(f != nullptr, c.err == 0);
        if (f)
            std::fclose(f);
        EXPECT_EQ(ks::isRegularFile(c.path), c.err == 0);
        EXPECT_EQ(ks::isFolder(c.path), c.folder);
        struct stat st;
        EXPECT_EQ(ks::statPath(c.path, st) == 0, c.err == 0 || c.folder);
        EXPECT_FALSE(ks::readingDenied(c.path));
    }
    {
        // Relative to the current folder as well.
        const ks::test::CurrentFolderKept back;
        ASSERT_EQ(::chdir(ks::test::tempDir().c_str()), 0);
        const int fd = ks::openRegularFile((relative + "/Plain").c_str());
        EXPECT_GE(fd, 3) << std::strerror(errno);
        ::close(fd);
        EXPECT_TRUE(ks::isFolder(relative + "/Sub"));
    }

    struct stat st;
    ASSERT_EQ(ks::statPath(deep + "/link", st, false), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ks::listFolderNoCase(deep), (std::vector<std::string>{"link", "Plain", "Sub"}));
    EXPECT_EQ(ks::findNameNoCase(deep, "PLAIN"), "Plain");
    EXPECT_EQ(ks::findNameNoCase(deep, "Plain"), "Plain");
    EXPECT_EQ(ks::findPathNoCase(deep, "SUB/../plain"), deep + "/Sub/../Plain");
    EXPECT_EQ(ks::deniedEntry(deep), std::nullopt);

    // Made there, and removed there again when a later step fails.
    const int made = ks::createRegularFile((deep + "/new").c_str(), O_WRONLY, 0644, true);
    EXPECT_GE(made, 3) << std::strerror(errno);
    ::close(made);
    EXPECT_TRUE(ks::isRegularFile(deep + "/new"));
    ks::testhook::failCall("fcntl", EIO);
    EXPECT_EQ(ks::createRegularFile((deep + "/failed").c_str(), O_WRONLY, 0644, false), -1);
    ks::testhook::failCall("fcntl", 0);
    EXPECT_EQ(ks::listFolderNoCase(deep), (std::vector<std::string>{"link", "new", "Plain", "Sub"}));
}

// EndingSignalsHeld holds back exactly the signals whose default action
// ends the process, and gives the thread its mask back.
TEST(EndingSignals, HeldAreThoseThatEndTheProcess)
{
    const struct {
        int signal;
        bool held;
    } cases[] = {
        {SIGINT, true},   {SIGTERM, true},  {SIGHUP, true},    {SIGQUIT, true},   {SIGPIPE, true},
        {SIGALRM, true},  {SIGUSR1, true},  {SIGUSR2, true},   {SIGVTALRM, true}, {SIGPROF, true},
        {SIGXCPU, true},  {SIGXFSZ, true},  {SIGPOLL, true},   {SIGPWR, true},    {SIGRTMIN, true},
        {SIGRTMAX, true}, {SIGCHLD, false}, {SIGCONT, false},  {SIGURG, false},   {SIGWINCH, false},
        {SIGTSTP, false}, {SIGTTIN, false}, {SIGTTOU, false},
    };
    sigset_t before, during, after;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    {
        const ks::EndingSignalsHeld held;
        ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &during), 0);
    }
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        EXPECT_EQ(sigismember(&during, c.signal) == 1, c.held || sigismember(&before, c.signal) == 1);
        EXPECT_EQ(sigismember(&after, c.signal), sigismember(&before, c.signal));
    }
}

}  // namespace

// A listing the file system breaks off part way (readdir answering no
// entry with an error) is no listing: never a part of the folder taken for
// all of it. Before, the names read until then were answered, and a
// dataset folder was shown without the experiments listed after them.
TEST_F(Folder, AListingThatBreaksOffIsNone)
{
    for (const char* n : {"a", "b", "c", "d"})
        touch(n);
    const std::string part = dir.substr(dir.rfind('/'));
    for (unsigned nth = 1; nth <= 6; ++nth) {
        const ks::test::FailCall fail{"readdir", nth, EIO, false, part};
        SCOPED_TRACE(ks::test::describe(fail));
        std::vector<std::string> listed;
        std::optional<std::string> found;
        {
            const ks::test::FailCallScope scope(fail);
            listed = ks::listFolderNoCase(dir);
            ASSERT_EQ(scope.injected(), 1u);
        }
        EXPECT_EQ(listed, std::vector<std::string>());
        {
            const ks::test::FailCallScope scope(fail);
            found = ks::findNameNoCase(dir, "D");
        }
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(ks::listFolderNoCase(dir), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ks::findNameNoCase(dir, "D").value_or("-"), "d");
}
