// File status of dataset paths on a temporary tree.
#include "ksfilestat.h"
#include "ksfiles.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Each char becomes one wchar_t of the same value, with no decoding; names with other bytes are
// built with wideFromFileName or wide letters instead.
std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());  // the temporary folder is ASCII
}

// Takes the string by value and returns it with every forward slash turned into a backslash, e.g.
// L"/tmp/data" becomes L"\\tmp\\data", so tests can check that both separators give the same
// answers.
std::wstring backslashed(std::wstring s)
{
    for (wchar_t& c : s)
        if (c == L'/')
            c = L'\\';
    return s;
}

// <tmp>/data/run1/ (a directory), <tmp>/data/spec.TXT (10 bytes).
struct Tree {
    // Kept with forward slashes and no trailing separator; folder expectations append "/" to them.
    std::wstring root, data, run1, spec;
    // create_directories makes data and run1 in one call and does not fail when they already
    // exist, so every test can build its own Tree on the same tempDir.
    Tree()
    {
        const std::string tmp = ks::test::tempDir();
        std::filesystem::create_directories(tmp + "/data/run1");
        ks::test::writeFile(tmp + "/data/spec.TXT", "0123456789");
        root = wide(tmp);
        data = root + L"/data";
        run1 = data + L"/run1";
        spec = data + L"/spec.TXT";
    }
};

}  // namespace

// Four spellings of run1 (doubled backslash, one slash, none, all backslashes with one trailing)
// must all resolve to the same directory: GetFolder(true) includes run1/, GetFolder(false) stops
// at data/, and the name has no extension.
TEST(FileStat, DirectoryWithTrailingSeparators)
{
    Tree t;
    for (const std::wstring& given : {t.run1 + L"\\\\", t.run1 + L"/", t.run1, backslashed(t.run1) + L"\\"}) {
        // Narrows back to bytes only for the trace message, which works because the temp path is
        // ASCII.
        SCOPED_TRACE(std::string(given.begin(), given.end()));
        CKSFileStat s(given);
        EXPECT_TRUE(s.Exists());
        EXPECT_TRUE(s.IsDirectory());
        EXPECT_EQ(s.GetFolder(true), t.run1 + L"/");
        EXPECT_EQ(s.GetFolder(false), t.data + L"/");
        EXPECT_EQ(s.GetFileName(), L"run1");
        EXPECT_EQ(s.GetExtension(), L"");
    }
    // Trailing separators are stripped from the stored path too: run1 followed by two backslashes
    // reads back as run1.
    CKSFileStat s(t.run1 + L"\\\\");
    EXPECT_EQ(s.GetPath(), t.run1);
}

TEST(FileStat, File)
{
    Tree t;
    for (const std::wstring& given : {t.spec, backslashed(t.spec)}) {
        CKSFileStat s(given);
        EXPECT_TRUE(s.Exists());
        EXPECT_FALSE(s.IsDirectory());
        EXPECT_EQ(s.GetSize(), 10);
        EXPECT_EQ(s.GetFileName(), L"spec");
        EXPECT_EQ(s.GetExtension(), L".TXT");
        EXPECT_EQ(s.GetFolder(false), t.data + L"/");
        EXPECT_EQ(s.GetFolder(true), t.data + L"/");  // not a directory: the folder only
        // For a file GetPath returns the path exactly as given, backslashes included, whereas the
        // directory case drops its trailing separators.
        EXPECT_EQ(s.GetPath(), given);
    }
}

// The extension starts at the last dot of the last component: a.b.c splits into a.b and .c, a
// leading dot makes the whole name the extension, a dot in a folder is ignored, .. stays a name,
// and a trailing dot is the extension "."; folders come back with forward slashes.
TEST(FileStat, Splitting)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* extension;
    } const cases[] = {
        {L"C:\\data\\spec.TXT", L"C:/data/", L"spec", L".TXT"},
        {L"a.b.c", L"", L"a.b", L".c"},
        {L"dir.x/name", L"dir.x/", L"name", L""},
        {L"/x/.hidden", L"/x/", L"", L".hidden"},
        {L"/x/..", L"/x/", L"..", L""},
        {L"name.", L"", L"name", L"."},
        {L"\\", L"/", L"", L""},
    };
    for (const auto& c : cases) {
        CKSFileStat s(c.path);
        EXPECT_EQ(s.GetFolder(false), c.folder) << c.path;
        EXPECT_EQ(s.GetFileName(), c.name) << c.path;
        EXPECT_EQ(s.GetExtension(), c.extension) << c.path;
    }
}

// A lone backslash keeps its path, while // collapses to one slash that is a directory with folder
// /. An empty path exists nowhere, has size 0 and empty parts, yet ParentExists reports true.
TEST(FileStat, SeparatorsAloneAndEmptyPath)
{
    CKSFileStat backslash(L"\\");
    EXPECT_EQ(backslash.GetPath(), L"\\");  // the first character is never removed
    CKSFileStat root(L"//");
    EXPECT_EQ(root.GetPath(), L"/");
    EXPECT_TRUE(root.IsDirectory());
    EXPECT_EQ(root.GetFolder(true), L"/");

    CKSFileStat empty(L"");
    EXPECT_FALSE(empty.Exists());
    EXPECT_FALSE(empty.IsDirectory());
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_EQ(empty.GetFolder(true), L"");
    EXPECT_EQ(empty.GetFileName(), L"");
    EXPECT_EQ(empty.GetExtension(), L"");
    EXPECT_TRUE(empty.ParentExists());
}

// Set replaces all derived state: after a missing path the size is 0 and the old extension is
// gone.
TEST(FileStat, SetClearsThePreviousPath)
{
    Tree t;
    CKSFileStat s(t.spec);
    ASSERT_TRUE(s.Exists());
    s.Set(t.data + L"/missing");
    EXPECT_FALSE(s.Exists());
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetFileName(), L"missing");
    EXPECT_EQ(s.GetExtension(), L"");
    s.Set(L"");
    EXPECT_EQ(s.GetFolder(false), L"");
    EXPECT_EQ(s.GetFileName(), L"");
}

// A bare name and a name directly under the root count as having an existing parent; only a
// missing folder inside the path gives false, whichever separator is used.
TEST(FileStat, ParentExists)
{
    Tree t;
    struct Case {
        std::wstring path;
        bool parentExists;
    } const cases[] = {
        {t.spec, true},
        {t.data + L"/missing.txt", true},
        {t.data + L"\\missing.txt", true},
        {t.data + L"/nofolder/missing.txt", false},
        {L"abc", true},
        {L"/abc-missing-at-root", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKSFileStat(c.path).ParentExists(), c.parentExists)
            << std::string(c.path.begin(), c.path.end());
}

// Update re-queries only when the path differs as a string: the same path keeps the stale
// not-found, while the backslashed spelling of the same file counts as another path and picks up
// the 3-byte file.
TEST(FileStat, UpdateQueriesOnlyForAnotherPath)
{
    Tree t;
    const std::wstring late = t.data + L"/late.txt";
    CKSFileStat s(late);
    EXPECT_FALSE(s.Exists());
    ks::test::writeFile(std::string(late.begin(), late.end()), "abc");
    s.Update(late);
    EXPECT_FALSE(s.Exists());  // same path: the stored status stays
    s.Update(backslashed(late));
    EXPECT_TRUE(s.Exists());
    EXPECT_EQ(s.GetSize(), 3);
}

TEST(FileStat, Utf8Names)
{
    Tree t;
    const std::string tmp = ks::test::tempDir();
    // The file is written under the UTF-8 bytes of é, and the wide name with é finds it;
    // FileSystemPath also turns the backslash into a slash.
    ks::test::writeFile(tmp + "/data/caf\xC3\xA9.ms", "x");
    CKSFileStat s(t.data + L"/caf\xE9.ms");
    EXPECT_TRUE(s.Exists());
    EXPECT_EQ(s.GetFileName(), L"caf\xE9");
    EXPECT_EQ(FileSystemPath(L"a\\caf\xE9"), "a/caf\xC3\xA9");
}

// A name that is no UTF-8 (a Latin-1 byte) is found under its own bytes,
// not under the replacement character or the UTF-8 of the letter; two
// such names stay two.
TEST(FileStat, NamesThatAreNotUtf8KeepTheirBytes)
{
    Tree t;
    const std::string tmp = ks::test::tempDir();
    ks::test::writeFile(tmp + "/data/t\xE9.ms", "e9");
    ks::test::writeFile(tmp + "/data/t\xE8.ms", "e8 and more");
    // wideFromFileName gives a wide name that FileSystemPath maps back to the very same bytes, as
    // the next line checks.
    const std::wstring e9 = t.data + L"/" + ks::wideFromFileName("t\xE9.ms");
    EXPECT_EQ(FileSystemPath(e9), tmp + "/data/t\xE9.ms");
    CKSFileStat s(e9);
    EXPECT_TRUE(s.Exists());
    EXPECT_EQ(s.GetSize(), 2);
    CKSFileStat other(t.data + L"/" + ks::wideFromFileName("t\xE8.ms"));
    EXPECT_EQ(other.GetSize(), 11);
    // A plain wide é and the replacement character both miss the file, so only the name built by
    // wideFromFileName reaches it.
    EXPECT_FALSE(CKSFileStat(t.data + L"/t\xE9.ms").Exists());
    EXPECT_FALSE(CKSFileStat(t.data + L"/t\xFFFD.ms").Exists());
}
