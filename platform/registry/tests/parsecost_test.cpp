// What reading and writing the registry costs, counted: a hive this
// process holds is not parsed again to be written, and a parse allocates
// per key what the key holds, not per name of its path; a question to a
// large hive reads the keys on its way, not the whole hive. Its own program:
// it counts the allocations of the whole process.
#include "ksallocations.h"
#include "kshive.h"
#include "kstest.h"
#include "regtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {
struct Counting : kstest::AllocationWatcher {
    std::atomic<size_t> allocations{0};
    std::atomic<size_t> bytes{0};
    bool allocating(size_t n) override
    {
        ++allocations;
        bytes += n;
        return true;
    }
};
Counting g_counting;
const kstest::WatchingAllocations g_watching(g_counting);
}  // namespace

using namespace regtest;

namespace {

ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return st.st_ino;
}

}  // namespace

// Writes after a read, one call or a transaction at a time, take the
// hive the process holds; a hive another writer replaced is parsed once.
TEST(ParseCost, AWriteTakesTheHiveTheProcessHolds)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Counted");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"First", REG_DWORD, dword(1)));
    ASSERT_EQ(dword(1), get(h, L"First").data);
    const size_t start = ks::reg::parseCount();
    for (DWORD v = 2; v < 12; ++v)
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"First", REG_DWORD, dword(v)));
    {
        ks::RegistryTransaction tx;
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"Second", REG_SZ, sz(L"two")));
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"Third", REG_SZ, sz(L"three")));
        ASSERT_EQ(ERROR_SUCCESS, tx.commit());
    }
    EXPECT_EQ(dword(11), get(h, L"First").data);
    EXPECT_EQ(sz(L"three"), get(h, L"Third").data);
    // The machine hive was read once by the transaction, which locks both.
    EXPECT_LE(ks::reg::parseCount() - start, 1u) << "writes parsed the hive again";

    // A change made and taken back in a transaction leaves the file as it is.
    const ino_t before = inodeOf(userHive());
    {
        ks::RegistryTransaction tx;
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"First", REG_DWORD, dword(99)));
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"First", REG_DWORD, dword(11)));
        ASSERT_EQ(ERROR_SUCCESS, tx.commit());
    }
    EXPECT_EQ(before, inodeOf(userHive())) << "rewritten though nothing changed";

    // Another writer's version is read, once.
    std::string text = ks::test::readFile(userHive());
    const size_t at = text.find("\"Second\"");
    ASSERT_NE(std::string::npos, at);
    text.insert(at, "\"Other\"=dword:00000005\n");
    ks::test::writeFile(userHive() + ".new", text);
    ASSERT_EQ(0, std::rename((userHive() + ".new").c_str(), userHive().c_str()));
    const size_t beforeOther = ks::reg::parseCount();
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Fourth", REG_DWORD, dword(4)));
    EXPECT_EQ(ks::reg::parseCount() - beforeOther, 1u);
    EXPECT_EQ(dword(5), get(h, L"Other").data) << "the other writer's value is kept";
    EXPECT_EQ(dword(4), get(h, L"Fourth").data);
    RegCloseKey(h);
}

// A hive of keys three names deep, one value each, as the registry writes
// it: what parsing it allocates grows with its keys, a few allocations
// each (the key, its names, its value's name and data), whatever the depth
// of the path the key line repeats.
TEST(ParseCost, AParseAllocatesWhatEachKeyHolds)
{
    for (int depth : {3, 12}) {
        ks::reg::Key built;
        std::wstring prefix = L"Software";
        for (int d = 1; d < depth; ++d)
            prefix += L"\\Level" + std::to_wstring(d);
        const int keys = 2000;
        for (int k = 0; k < keys; ++k) {
            ks::reg::Key* key = &built;
            size_t from = 0;
            const std::wstring path = prefix + L"\\Key" + std::to_wstring(k);
            for (;;) {
                const size_t slash = path.find(L'\\', from);
                key = key->ensureSubkey(path.substr(from, slash - from));
                if (slash == std::wstring::npos)
                    break;
                from = slash + 1;
            }
            key->setValue(L"Setting", REG_DWORD, dword(uint32_t(k)));
        }
        const std::string text = ks::reg::formatHive(built, "HKEY_CURRENT_USER");
        ks::reg::Key parsed;
        const size_t before = g_counting.allocations;
        ASSERT_TRUE(ks::reg::parseHive(text, parsed).complete);
        const size_t perKey = (g_counting.allocations - before) / keys;
        EXPECT_LE(perKey, 8u) << "depth " << depth;
        EXPECT_EQ(ks::reg::formatHive(parsed, "HKEY_CURRENT_USER"), text);
    }
}

// The first question a process asks of a large hive, as the registry
// writes it, reads the keys on its way: what it allocates stays a small
// part of what the keys hold, and the file's text is held once. A write
// then rewrites the whole hive, every key kept.
TEST(ParseCost, AQuestionToALargeHiveReadsTheKeysOnItsWay)
{
    std::string text = "; Kestrom registry hive HKEY_CURRENT_USER\n";
    const int groups = 200, perGroup = 100;
    char line[160];
    for (int k = 0; k < groups * perGroup; ++k) {
        std::snprintf(line, sizeof line,
                      "\n[Software\\Settings\\Group%03d\\Key%06d]\n\"Setting\"=sz:\"value of key %06d\"\n",
                      k / perGroup, k, k);
        text += line;
    }
    text += "\n; end\n";
    ks::test::writeFile(userHive(), text);

    const size_t allocations = g_counting.allocations, bytes = g_counting.bytes;
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Settings\\Group123\\Key012345", 0, KEY_READ, &h));
    EXPECT_EQ(bytesOf(std::wstring(L"value of key 012345")), get(h, L"Setting").data);
    // The keys on the way and their siblings: 1 + 1 + 200 + 100 keys of
    // the 20,000, each a few allocations; the text once.
    EXPECT_LT(g_counting.allocations - allocations, 2000u);
    EXPECT_LT(g_counting.bytes - bytes, text.size() + text.size() / 2);

    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(h));
    h = create(HKEY_CURRENT_USER, L"Software\\Settings\\Group123\\Key012345");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Setting", REG_SZ, bytesOf(std::wstring(L"changed"))));
    RegCloseKey(h);
    ks::reg::Key written, expected;
    ASSERT_TRUE(ks::reg::parseHive(ks::test::readFile(userHive()), written).complete);
    std::string changed = text;
    const std::string old = "\"Setting\"=sz:\"value of key 012345\"";
    changed.replace(changed.find(old), old.size(), "\"Setting\"=sz:\"changed\"");
    ASSERT_TRUE(ks::reg::parseHive(changed, expected).complete);
    EXPECT_EQ(ks::reg::formatHive(expected, "HKEY_CURRENT_USER"), ks::reg::formatHive(written, "HKEY_CURRENT_USER"));
}
