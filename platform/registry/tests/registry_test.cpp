// The registry calls: values, keys, enumeration, access, deletion and the
// hive files as other processes see them.
#include "regtest.h"

#include "ksreplacingfile.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace regtest;

// posix_spawn below passes this process's environment to the writers, so they use the same
// registry folder variables as the test.
extern char** environ;

namespace {

// Path of the command-line tool built beside the tests, run as another process to show what a
// second process sees and does.
std::string ksreg()
{
    return std::string(KS_BIN_DIR) + "/ksreg";
}

// Points the registry at a copy of the current registry folder, so the
// next reads parse the files afresh (a new path is never cached).
void switchToCopy(const std::string& name)
{
    // The copy goes under the test's temporary folder with the given name; each test here calls
    // this once, with "copy".
    const std::string copy = ks::test::tempDir() + "/" + name;
    fs::copy(registryDir(), copy, fs::copy_options::recursive);
    // The registry folder is read from this variable, so every call after this one reads the
    // copied files rather than the folder the values were written to.
    setenv("KESTROM_REGISTRY", copy.c_str(), 1);
}

// One value to store: label names the case in failure messages, type is the registry type and data
// the exact bytes handed to the set call.
struct TypeCase {
    const char* label;
    DWORD type;
    std::string data;
};

// Builds one case per type, plus cases whose bytes do not fit their type: text without terminator,
// an odd byte count, a short dword, a nine-byte qword and type 5. Each case must come back with
// its type and bytes unchanged.
std::vector<TypeCase> typeCases()
{
    // Every byte value 0 to 255 once, so the file format must carry each one in binary data.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Text with every character the quoted form has to escape, non-ASCII letters, a character
    // beyond 16 bits, and literal text in the "%x{..}" shape used for bytes in key names, which
    // must stay text.
    std::wstring odd = L"tab\t\"quote\" back\\slash\nline \u00e9\u4e2d\U0001F600 %x{41}";
    // Values that are no valid character: a lone surrogate, a number above the Unicode range, all
    // bits set, plus the control characters DEL and U+0085.
    std::wstring badChars;
    badChars += static_cast<wchar_t>(0xD800);
    badChars += static_cast<wchar_t>(0x110000);
    badChars += static_cast<wchar_t>(-1);
    badChars += L'\x7f';
    badChars += L'\x85';
    // The "partial character" case is 6 bytes, which is not a whole number of wchar_t, and "sz
    // empty" has no bytes at all, not even a terminator.
    return {
        {"none empty", REG_NONE, ""},
        {"none bytes", REG_NONE, "\x01\x02"},
        {"sz with terminator", REG_SZ, sz(L"C:\\Data\\run 1")},
        {"sz without terminator", REG_SZ, bytesOf(L"no terminator")},
        {"sz embedded nul", REG_SZ, sz(std::wstring(L"a\0b", 3))},
        {"sz every escape", REG_SZ, sz(odd)},
        {"sz invalid code points", REG_SZ, bytesOf(badChars)},
        {"sz partial character", REG_SZ, std::string("ab\0\0\0c", 6)},
        {"sz empty", REG_SZ, ""},
        {"expand_sz", REG_EXPAND_SZ, sz(L"%HOME%/x")},
        {"binary all bytes", REG_BINARY, all},
        {"binary empty", REG_BINARY, ""},
        {"dword", REG_DWORD, dword(0xDEADBEEFu)},
        {"dword short", REG_DWORD, "\x01\x02\x03"},
        {"multi_sz", REG_MULTI_SZ, bytesOf(std::wstring(L"one\0two\0\0", 9))},
        {"multi_sz empty", REG_MULTI_SZ, bytesOf(std::wstring(L"\0", 1))},
        {"qword", REG_QWORD, std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8)},
        {"qword long", REG_QWORD, std::string(9, '\x7f')},
        {"other type", 5, "\x00\x00\x01\x00"},
    };
}

}  // namespace

// Each case is stored as v0, v1, ... in one key; after switching folders each is read back and
// compared on result, type and bytes.
TEST(RegistryValues, EveryTypeRoundTripsThroughTheFile)
{
    const auto cases = typeCases();
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Kestrom\\Types");
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::wstring name = L"v" + std::to_wstring(i);
        ASSERT_EQ(ERROR_SUCCESS, set(h, name.c_str(), cases[i].type, cases[i].data)) << cases[i].label;
    }
    RegCloseKey(h);
    // Reading from the copied folder makes the registry parse the hive file, so this checks what
    // the file holds, not only what this process kept from its own writes.
    switchToCopy("copy");
    h = open(HKEY_CURRENT_USER, L"Software\\Kestrom\\Types", KEY_READ);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::wstring name = L"v" + std::to_wstring(i);
        const Read r = get(h, name.c_str());
        ASSERT_EQ(ERROR_SUCCESS, r.result) << cases[i].label;
        EXPECT_EQ(cases[i].type, r.type) << cases[i].label;
        EXPECT_EQ(cases[i].data, r.data) << cases[i].label;
    }
    RegCloseKey(h);
}

TEST(RegistryValues, SizeQueryAndMoreData)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Sizes");
    // Seven letters plus the terminator make 8 wchar_t, which sizeof(wchar_t) turns into the byte
    // count in need.
    const std::string text = sz(L"Agilent");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Name", REG_SZ, text));
    const DWORD need = 8 * sizeof(wchar_t);
    ASSERT_EQ(need, text.size());

    DWORD type = 0, cb = 0;
    // Null data with a size pointer asks only for the size and type.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, L"Name", nullptr, &type, nullptr, &cb));
    EXPECT_EQ(need, cb);
    EXPECT_EQ(REG_SZ, type);

    // The buffer is filled with 0x11 so a write past the reported size would show at buf[need].
    std::string buf(64, '\x11');
    // One byte short: the call fails with ERROR_MORE_DATA, yet still sets cb to the full size and
    // reports the type.
    cb = need - 1;
    type = 0;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegQueryValueExW(h, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &cb));
    EXPECT_EQ(need, cb);
    EXPECT_EQ(REG_SZ, type);

    // With exactly need bytes the data is copied; buf[need] keeps 0x11.
    cb = need;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(&buf[0]), &cb));
    EXPECT_EQ(text, buf.substr(0, need));
    EXPECT_EQ('\x11', buf[need]);

    // Type only, and a data buffer without its size.
    type = 0;
    // Null data and null size are allowed together, giving only the type.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, L"Name", nullptr, &type, nullptr, nullptr));
    EXPECT_EQ(REG_SZ, type);
    // A data buffer without a size pointer is refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegQueryValueExW(h, L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(&buf[0]), nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(h, L"Missing", nullptr, nullptr, nullptr, &cb));

    // Null data with a size is an error; with size 0 an empty value.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(h, L"X", 0, REG_BINARY, nullptr, 4));
    // Null data with size 0 stores an empty value; cb starts at 99 so the query must overwrite it
    // with 0.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(h, L"X", 0, REG_BINARY, nullptr, 0));
    cb = 99;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, L"X", nullptr, nullptr, nullptr, &cb));
    EXPECT_EQ(0u, cb);
    RegCloseKey(h);
}

TEST(RegistryValues, DefaultValueHasTheEmptyName)
{
    // Writing with a null name sets the key's default value, which reads back under the empty name
    // and enumerates as "".
    HKEY h = create(HKEY_CLASSES_ROOT, L"KSDataServices.KSProviderServer.1");
    ASSERT_EQ(ERROR_SUCCESS, set(h, nullptr, REG_SZ, sz(L"KSProviderServer Class")));
    EXPECT_EQ(sz(L"KSProviderServer Class"), get(h, L"").data);
    EXPECT_EQ(std::vector<std::wstring>{L""}, valueNames(h));
    // Deleting with a null name removes the default value, after which a read gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(h, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, get(h, nullptr).result);
    RegCloseKey(h);
}

TEST(RegistryValues, NarrowCallsConvertLatin1)
{
    HKEY h = nullptr;
    DWORD disp = 0;
    // The literal is split after \xdf because "\xdfe" would be read as one hex escape that takes
    // the e.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Stra\xdf" "e", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &h, &disp));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disp);
    const char text[] = "caf\xe9";
    // Five bytes: four Latin-1 letters and the terminator, which the wide reader then sees as wide
    // text.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(h, "Na\xefve", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 5));
    // Binary data is stored as given, not converted.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(h, "Bin", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\xe9\x00"), 2));
    RegCloseKey(h);

    // The narrow name with byte 0xDF opens as the wide key with U+00DF.
    h = open(HKEY_CURRENT_USER, L"Software\\Stra\u00dfe", KEY_ALL_ACCESS);
    // Wide readers see wide text, sizeof(wchar_t) bytes per character.
    EXPECT_EQ(sz(L"caf\u00e9"), get(h, L"Na\u00efve").data);
    EXPECT_EQ(std::string("\xe9\x00", 2), get(h, L"Bin").data);
    // A wide multi_sz holding a character outside Latin-1 and one inside, read below through the
    // narrow calls.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Wide", REG_MULTI_SZ, bytesOf(std::wstring(L"\u4e2d\u00e9\0\0", 4))));
    RegCloseKey(h);

    // Uppercase narrow path still finds the key: narrow names are matched case-insensitively too.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\STRA\xdf" "E", 0, KEY_READ, &h));
    char buf[16];
    DWORD cb = sizeof buf, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(h, "na\xefve", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb));
    EXPECT_EQ(5u, cb);
    EXPECT_EQ(std::string(text, 5), std::string(buf, cb));
    cb = 0;
    // The narrow size is one byte per character: 4 for the two characters and two terminators.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(h, "Wide", nullptr, &type, nullptr, &cb));
    EXPECT_EQ(4u, cb);
    cb = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(h, "Wide", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb));
    // The character with no Latin-1 form reads back as '?', é as 0xE9.
    EXPECT_EQ(std::string("?\xe9\0\0", 4), std::string(buf, cb));

    // name holds 8 bytes; "Naïve" needs 5 plus its terminator, and cch comes back as 5.
    char name[8];
    DWORD cch = sizeof name;
    cb = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueA(h, 0, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb));
    EXPECT_EQ("Na\xefve", std::string(name, cch));
    EXPECT_EQ(5u, cb);
    RegCloseKey(h);

    HKEY sw = open(HKEY_CURRENT_USER, L"Software");
    cch = sizeof name;
    // The first subkey of Software is the key created above, named back in Latin-1.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(sw, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("Stra\xdf" "e", std::string(name, cch));
    RegCloseKey(sw);
}

TEST(RegistryKeys, CreateMakesIntermediateKeysAndReportsDisposition)
{
    HKEY h = nullptr;
    DWORD disp = 0;
    // A class string is accepted; the key and both missing parents are created in one call.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\A\\B\\C", 0, L"REG_SZ", 0, KEY_WRITE,
                                             nullptr, &h, &disp));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disp);
    RegCloseKey(h);
    // Different case and a trailing backslash name the same key, so the disposition says it
    // existed.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\a\\b\\c\\", 0, nullptr, 0, KEY_READ,
                                             nullptr, &h, &disp));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disp);
    RegCloseKey(h);
    // Only C is under B: the earlier create made one chain of keys.
    h = open(HKEY_CURRENT_USER, L"Software\\A\\B");
    EXPECT_EQ(std::vector<std::wstring>{L"C"}, subkeys(h));
    RegCloseKey(h);

    // Bad paths and arguments.
    EXPECT_EQ(ERROR_BAD_PATHNAME,
              RegCreateKeyExW(HKEY_CURRENT_USER, L"\\Lead", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr));
    EXPECT_EQ(ERROR_BAD_PATHNAME,
              RegCreateKeyExW(HKEY_CURRENT_USER, L"a\\\\b", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr));
    EXPECT_EQ(ERROR_BAD_PATHNAME,
              RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(256, L'k').c_str(), 0, nullptr, 0, KEY_READ,
                              nullptr, &h, nullptr));
    // A null result pointer is refused before anything is created.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegCreateKeyExW(HKEY_CURRENT_USER, L"x", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr));
    // A failed open sets the result handle to null.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\A\\Nope", 0, KEY_READ, &h));
    EXPECT_EQ(nullptr, h);
}

TEST(RegistryKeys, NamesAreCaseInsensitiveAndCasePreserving)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Kestrom\\Data Services");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Menu Name", REG_SZ, sz(L"first")));
    // A second spelling names the same value: the value keeps the first spelling and takes the new
    // data.
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"MENU NAME", REG_SZ, sz(L"second")));
    EXPECT_EQ(std::vector<std::wstring>{L"Menu Name"}, valueNames(h));
    EXPECT_EQ(sz(L"second"), get(h, L"menu name").data);
    RegCloseKey(h);

    // Case folding covers non-ASCII letters: É and é match when the key is opened below.
    h = create(HKEY_CURRENT_USER, L"SOFTWARE\\KESTROM\\DATA SERVICES\\\u00c9t\u00e9");
    RegCloseKey(h);
    h = open(HKEY_CURRENT_USER, L"software\\kestrom");
    EXPECT_EQ(std::vector<std::wstring>{L"Data Services"}, subkeys(h));
    RegCloseKey(h);
    h = open(HKEY_CURRENT_USER, L"software\\kestrom\\data services\\\u00e9T\u00c9");
    RegCloseKey(h);
    // An empty path opens the root key itself.
    h = open(HKEY_CURRENT_USER, L"");
    EXPECT_EQ(std::vector<std::wstring>{L"Software"}, subkeys(h));
    RegCloseKey(h);
}

TEST(RegistryKeys, SubkeysInNameOrderValuesInFirstWrittenOrder)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Order");
    // The expected order compares names case-insensitively as if upper-cased: '_' (0x5F) and '{'
    // (0x7B) fall after 'Z' (0x5A), and the digit '1' before every letter.
    for (const wchar_t* n : {L"beta", L"Alpha", L"_under", L"ALPHA2", L"Zeta", L"gamma", L"{155AC305}", L"1st"})
        RegCloseKey(create(h, n));
    EXPECT_EQ((std::vector<std::wstring>{L"1st", L"Alpha", L"ALPHA2", L"beta", L"gamma", L"Zeta", L"_under",
                                         L"{155AC305}"}),
              subkeys(h));

    for (const wchar_t* n : {L"c", L"a", L"B"})
        ASSERT_EQ(ERROR_SUCCESS, set(h, n, REG_DWORD, dword(1)));
    // Writing "A" over "a" keeps the value's place and, as above, its first spelling "a".
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"A", REG_DWORD, dword(2)));  // stays in place
    EXPECT_EQ((std::vector<std::wstring>{L"c", L"a", L"B"}), valueNames(h));
    // A value deleted and written again is new: it goes last and takes the new spelling "C".
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(h, L"c"));
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"C", REG_DWORD, dword(3)));  // written anew: last
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"B", L"C"}), valueNames(h));
    RegCloseKey(h);

    // The order survives the file.
    switchToCopy("copy");
    h = open(HKEY_CURRENT_USER, L"Software\\Order");
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"B", L"C"}), valueNames(h));
    EXPECT_EQ(8u, subkeys(h).size());
    RegCloseKey(h);
}

TEST(RegistryKeys, EnumerationBuffersAndQueryInfo)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Enum");
    RegCloseKey(create(h, L"Longname"));
    RegCloseKey(create(h, L"ab"));
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Value", REG_BINARY, std::string(10, 'x')));
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"V2", REG_SZ, sz(L"abc")));

    // maxClass and sec start at 9 so the call must set them to 0; ft is passed but not checked.
    DWORD subs = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0, maxClass = 9, sec = 9;
    FILETIME ft{1, 1};
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subs, &maxSub, &maxClass, &values,
                                              &maxName, &maxData, &sec, &ft));
    EXPECT_EQ(2u, subs);
    // 8 is the length of "Longname" without its terminator; maxName 5 is "Value".
    EXPECT_EQ(8u, maxSub);
    EXPECT_EQ(2u, values);
    EXPECT_EQ(5u, maxName);
    // The wide maxData is sz "abc" with terminator, 4 wchar_t, which is more than the 10 bytes of
    // the binary value on this platform.
    EXPECT_EQ(4 * sizeof(wchar_t), maxData);
    EXPECT_EQ(0u, maxClass);
    EXPECT_EQ(0u, sec);
    char cls[4] = "zz";
    DWORD cchClass = 4;
    // cls starts non-empty so the call must write the empty class and set its length to 0.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(h, cls, &cchClass, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, &maxData, nullptr, nullptr));
    EXPECT_EQ(0u, cchClass);
    EXPECT_EQ('\0', cls[0]);
    EXPECT_EQ(10u, maxData);  // 4 narrow bytes for "abc", 10 for the binary

    wchar_t name[16];
    // Index 1 is "Longname" because "ab" sorts first; 8 characters leave no room for the
    // terminator.
    DWORD cch = 8;  // "Longname" needs 9 with its terminator
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = 9;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExW(h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(8u, cch);
    EXPECT_EQ(std::wstring(L"Longname"), name);
    cch = 16;
    // Index 2 is past the two subkeys.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(h, 2, name, &cch, nullptr, nullptr, nullptr, nullptr));
    // A null name buffer is refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegEnumKeyExW(h, 0, nullptr, &cch, nullptr, nullptr, nullptr, nullptr));

    BYTE data[16];
    // Value 0 is "Value", written first; a 4-byte buffer gets ERROR_MORE_DATA with the real size
    // 10 and the type.
    DWORD type = 0, cb = 4;
    cch = 16;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(h, 0, name, &cch, nullptr, &type, data, &cb));
    EXPECT_EQ(10u, cb);
    EXPECT_EQ(REG_BINARY, type);
    // A name buffer of 5 is too small for "Value" and its terminator, even though the data fits; 6
    // succeeds and cch comes back as 5.
    cch = 5;
    cb = 16;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(h, 0, name, &cch, nullptr, &type, data, &cb));
    cch = 6;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(h, 0, name, &cch, nullptr, &type, data, &cb));
    EXPECT_EQ(5u, cch);
    EXPECT_EQ(10u, cb);
    cch = 16;
    cb = 0;
    // Null data with a size gives the wide size of "abc" and its terminator.
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(h, 1, name, &cch, nullptr, &type, nullptr, &cb));
    EXPECT_EQ(4 * sizeof(wchar_t), cb);
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(h, 2, name, &cch, nullptr, &type, nullptr, &cb));
    RegCloseKey(h);
}

TEST(RegistryAccess, EveryCallChecksTheHandlesRights)
{
    HKEY w = create(HKEY_CURRENT_USER, L"Software\\Rights");
    ASSERT_EQ(ERROR_SUCCESS, set(w, L"v", REG_DWORD, dword(7)));
    RegCloseKey(create(w, L"sub"));
    RegCloseKey(w);

    // Each call under test, the access right it needs and a function that performs it on a handle.
    struct Call {
        const char* label;
        REGSAM needed;
        LONG (*call)(HKEY);
    };
    const Call calls[] = {
        {"set value", KEY_SET_VALUE,
         [](HKEY h) { return set(h, L"v", REG_DWORD, dword(8)); }},
        {"delete value", KEY_SET_VALUE, [](HKEY h) { return RegDeleteValueW(h, L"v"); }},
        {"empty the key", KEY_SET_VALUE, [](HKEY h) { return RegDeleteTreeW(h, nullptr); }},
        {"create subkey", KEY_CREATE_SUB_KEY,
         [](HKEY h) {
             // The new subkey's handle is closed only when created, so no loop leaves a handle
             // open.
             HKEY s;
             const LONG r = RegCreateKeyExW(h, L"new", 0, nullptr, 0, KEY_READ, nullptr, &s, nullptr);
             if (r == ERROR_SUCCESS)
                 RegCloseKey(s);
             return r;
         }},
        {"query value", KEY_QUERY_VALUE, [](HKEY h) { return get(h, L"v").result; }},
        {"enum value", KEY_QUERY_VALUE,
         [](HKEY h) {
             wchar_t n[8];
             DWORD c = 8;
             return RegEnumValueW(h, 0, n, &c, nullptr, nullptr, nullptr, nullptr);
         }},
        {"query info", KEY_QUERY_VALUE,
         [](HKEY h) {
             DWORD n;
             return RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
         }},
        {"enum key", KEY_ENUMERATE_SUB_KEYS,
         [](HKEY h) {
             wchar_t n[8];
             DWORD c = 8;
             return RegEnumKeyExW(h, 0, n, &c, nullptr, nullptr, nullptr, nullptr);
         }},
    };
    // Mask 0 holds no right, so every call must be refused with it.
    const REGSAM masks[] = {0, KEY_READ, KEY_WRITE, KEY_QUERY_VALUE, KEY_SET_VALUE, KEY_ENUMERATE_SUB_KEYS,
                            KEY_CREATE_SUB_KEY};
    for (const auto& c : calls) {
        for (REGSAM m : masks) {
            // A fresh handle is opened with only this mask for each call, so rights never carry
            // over.
            HKEY h = open(HKEY_CURRENT_USER, L"Software\\Rights", m);
            const LONG r = c.call(h);
            // The call must succeed exactly when the mask holds every bit of the right it needs.
            if ((m & c.needed) == c.needed)
                EXPECT_EQ(ERROR_SUCCESS, r) << c.label << " mask " << std::hex << m;
            else
                EXPECT_EQ(ERROR_ACCESS_DENIED, r) << c.label << " mask " << std::hex << m;
            RegCloseKey(h);
            // Put back what the call may have changed.
            w = create(HKEY_CURRENT_USER, L"Software\\Rights");
            set(w, L"v", REG_DWORD, dword(7));
            RegCloseKey(create(w, L"sub"));
            RegDeleteKeyW(w, L"new");
            RegCloseKey(w);
        }
    }
    // A refused write leaves the value as it was.
    HKEY r = open(HKEY_CURRENT_USER, L"Software\\Rights", KEY_READ);
    // The refusal comes before any change: the value still reads 7.
    EXPECT_EQ(ERROR_ACCESS_DENIED, set(r, L"v", REG_DWORD, dword(99)));
    EXPECT_EQ(dword(7), get(r, L"v").data);
    RegCloseKey(r);
}

class ReadOnlyHive : public ::testing::Test {
protected:
    // Turns HKLM writable again and clears the variable, so a failing test does not leave later
    // tests read-only.
    void TearDown() override
    {
        KsRegSetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE);
        unsetenv("KESTROM_REGISTRY_READONLY");
    }
};

TEST_F(ReadOnlyHive, RefusesEveryChangeButAllowsReading)
{
    // This handle is opened for writing while the hive can still be written; later calls through
    // it must be refused.
    HKEY pre = create(HKEY_LOCAL_MACHINE, L"Software\\Pardinel\\Tavrion\\Global");
    ASSERT_EQ(ERROR_SUCCESS, set(pre, L"Version", REG_SZ, sz(L"2.0")));
    ASSERT_EQ(ERROR_SUCCESS, KsRegSetHiveReadOnly(HKEY_LOCAL_MACHINE, TRUE));
    // The file's text is kept to show that no refused call touched it.
    const std::string before = ks::test::readFile(machineHive());

    HKEY h = nullptr;
    // Asking for write rights is refused even when read rights come with them; HKCR is refused
    // too, since its keys live in the machine hive.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Pardinel\\Tavrion\\Global", 0, KEY_READ | KEY_WRITE, &h));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_CLASSES_ROOT, L"", 0, KEY_SET_VALUE, &h));
    // Create of an existing key with write rights is refused, and create of a new key is refused
    // even with read rights only.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Pardinel\\Tavrion\\Global", 0,
                                                   nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &h, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\New", 0, nullptr, 0, KEY_READ,
                                                   nullptr, &h, nullptr));
    // A handle opened for writing before the switch is refused as well.
    EXPECT_EQ(ERROR_ACCESS_DENIED, set(pre, L"Version", REG_SZ, sz(L"3.0")));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(pre, L"Version"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Pardinel\\Tavrion\\Global"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, set(HKEY_LOCAL_MACHINE, L"root", REG_DWORD, dword(1)));

    // Reading works, through an existing key opened by create, too.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Pardinel\\Tavrion\\Global", 0, nullptr,
                                             0, KEY_READ, nullptr, &h, nullptr));
    EXPECT_EQ(sz(L"2.0"), get(h, L"Version").data);
    RegCloseKey(h);
    EXPECT_EQ(before, ks::test::readFile(machineHive()));

    // The user's hive is not affected.
    HKEY u = create(HKEY_CURRENT_USER, L"Software\\Kestrom");
    EXPECT_EQ(ERROR_SUCCESS, set(u, L"x", REG_DWORD, dword(1)));
    RegCloseKey(u);

    ASSERT_EQ(ERROR_SUCCESS, KsRegSetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE));
    // The switch is checked at each call, not when a handle is opened: the old handle writes
    // again.
    EXPECT_EQ(ERROR_SUCCESS, set(pre, L"Version", REG_SZ, sz(L"3.0")));
    RegCloseKey(pre);
    // A value that is no hive's handle is refused.
    EXPECT_EQ(ERROR_INVALID_HANDLE, KsRegSetHiveReadOnly(reinterpret_cast<HKEY>(0x80000003u), TRUE));
}

TEST_F(ReadOnlyHive, EnvironmentSwitchReachesOtherProcesses)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Env");
    RegCloseKey(h);
    // The variable reaches the tool through its environment; the long root name is accepted.
    auto r = ks::test::run({ksreg(), "set", "HKCU\\Software\\Env", "v", "dword", "5"},
                           {"KESTROM_REGISTRY_READONLY=HKEY_CURRENT_USER"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("access denied")) << r.err;
    // Making HKLM read-only does not block a write to HKCU.
    r = ks::test::run({ksreg(), "set", "HKCU\\Software\\Env", "v", "dword", "5"},
                      {"KESTROM_REGISTRY_READONLY=HKLM"});
    EXPECT_EQ(0, r.exitCode) << r.err;

    // HKCR in the variable makes the machine hive read-only, since HKCR keys are stored in it.
    setenv("KESTROM_REGISTRY_READONLY", "HKCR", 1);
    EXPECT_EQ(ERROR_ACCESS_DENIED, set(HKEY_LOCAL_MACHINE, L"x", REG_DWORD, dword(1)));
    EXPECT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"x", REG_DWORD, dword(1)));
}

TEST(RegistryDelete, LeafOnlyTreeAndContents)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Kestrom\\Data Services\\{P1}\\Applications\\Reader");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Source Path", REG_SZ, bytesOf(L"/data")));
    RegCloseKey(h);
    HKEY ds = open(HKEY_CURRENT_USER, L"Software\\Kestrom\\Data Services", KEY_READ | KEY_WRITE);
    // A key with subkeys cannot be deleted on its own; the call answers ERROR_ACCESS_DENIED.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(ds, L"{P1}"));  // has subkeys
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(ds, L"{P2}"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(ds, L"{P2}"));
    // A null name is refused here, unlike RegDeleteTreeW, where it empties the key.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(ds, nullptr));
    // Names in the path match case-insensitively; removing Reader leaves {P1}\Applications, which
    // the tree delete takes next.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(ds, L"{p1}\\applications\\READER"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(ds, L"{P1}"));
    EXPECT_TRUE(subkeys(ds).empty());

    // A null name empties the key itself.
    RegCloseKey(create(ds, L"a\\b"));
    ASSERT_EQ(ERROR_SUCCESS, set(ds, L"v", REG_DWORD, dword(1)));
    // A null name removes every subkey and value but keeps the key.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(ds, nullptr));
    EXPECT_TRUE(subkeys(ds).empty());
    EXPECT_TRUE(valueNames(ds).empty());
    RegCloseKey(ds);

    // Root keys stay.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, L""));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteTreeW(HKEY_CLASSES_ROOT, L""));
}

TEST(RegistryDelete, KeyDeletedInThisProcess)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Gone\\Child");
    HKEY parent = open(HKEY_CURRENT_USER, L"Software\\Gone", KEY_ALL_ACCESS);
    // Deleting the tree deletes both keys with open handles: the child and the parent.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Gone"));
    EXPECT_EQ(ERROR_KEY_DELETED, get(h, L"x").result);
    EXPECT_EQ(ERROR_KEY_DELETED, set(parent, L"x", REG_DWORD, dword(1)));
    // A key created again under the name is another key.
    RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\Gone\\Child"));
    EXPECT_EQ(ERROR_KEY_DELETED, set(h, L"x", REG_DWORD, dword(1)));
    HKEY s = nullptr;
    EXPECT_EQ(ERROR_KEY_DELETED, RegOpenKeyExW(parent, L"Child", 0, KEY_READ, &s));
    // Handles to deleted keys still close normally.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(h));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(parent));

    // Deleting a key through its own handle.
    h = create(HKEY_CURRENT_USER, L"Software\\Self");
    // An empty name deletes the handle's own key.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(h, L""));
    EXPECT_EQ(ERROR_KEY_DELETED, get(h, L"x").result);
    RegCloseKey(h);
    h = open(HKEY_CURRENT_USER, L"Software");
    // Self is gone; Gone is the key created again above.
    EXPECT_EQ(std::vector<std::wstring>{L"Gone"}, subkeys(h));
    RegCloseKey(h);
}

TEST(RegistryDelete, KeyDeletedByAnotherProcess)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Pardinel\\Tavrion\\Global");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"Version", REG_SZ, sz(L"1")));
    HKEY below = create(h, L"Deeper");
    // Deleting Tavrion in another process makes handles to Global and to Deeper below it fail at
    // this process's next call.
    auto r = ks::test::run({ksreg(), "delete", "HKEY_CURRENT_USER\\Software\\Pardinel\\Tavrion"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(ERROR_KEY_DELETED, get(h, L"Version").result);
    EXPECT_EQ(ERROR_KEY_DELETED, set(below, L"v", REG_DWORD, dword(1)));
    // Created again by the other process: the old handles stay deleted.
    r = ks::test::run({ksreg(), "set", "HKCU\\Software\\Pardinel\\Tavrion\\Global", "Version", "sz", "2"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(ERROR_KEY_DELETED, get(h, L"Version").result);
    HKEY again = open(HKEY_CURRENT_USER, L"Software\\Pardinel\\Tavrion\\Global");
    EXPECT_EQ(sz(L"2"), get(again, L"Version").data);
    RegCloseKey(again);
    RegCloseKey(below);
    RegCloseKey(h);
}

TEST(RegistryHandles, InvalidHandlesAreRefused)
{
    HKEY closed = create(HKEY_CURRENT_USER, L"Software\\H");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    // Null, a closed handle, raw numbers and the address of a local variable: none is a handle the
    // registry gave out.
    const HKEY bad[] = {nullptr, closed, reinterpret_cast<HKEY>(0x80000003u), reinterpret_cast<HKEY>(~uintptr_t(0)),
                        reinterpret_cast<HKEY>(&closed)};
    for (HKEY h : bad) {
        HKEY out;
        DWORD cb = 4, cch = 4, n;
        wchar_t name[4];
        BYTE data[4];
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(h, L"x", 0, KEY_READ, &out));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCreateKeyExW(h, L"x", 0, nullptr, 0, KEY_READ, nullptr, &out, nullptr));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(h, L"x", nullptr, nullptr, data, &cb));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExW(h, L"x", 0, REG_BINARY, data, 1));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValueW(h, L"x"));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteKeyW(h, L"x"));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteTreeW(h, nullptr));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegEnumValueW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr));
        // Closing an invalid handle is refused too.
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(h));
    }
    // Closing a root key succeeds, and the hive file written by the create above stays.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));
    EXPECT_TRUE(fs::exists(userHive()));
}

TEST(RegistryHives, ClassesRootIsMachineSoftwareClasses)
{
    // In an empty registry HKCR opens and has no subkeys.
    HKEY e = open(HKEY_CLASSES_ROOT, L"");  // nothing written yet
    EXPECT_TRUE(subkeys(e).empty());
    RegCloseKey(e);
    HKEY h = create(HKEY_CLASSES_ROOT, L"CLSID\\{155AC305-D288-11D3-91D8-00400536072C}\\InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"ThreadingModel", REG_SZ, sz(L"Apartment")));
    RegCloseKey(h);
    h = open(HKEY_LOCAL_MACHINE,
             L"Software\\Classes\\CLSID\\{155AC305-D288-11D3-91D8-00400536072C}\\InprocServer32");
    EXPECT_EQ(sz(L"Apartment"), get(h, L"ThreadingModel").data);
    RegCloseKey(h);
    // Writing through HKCR touched only the machine hive: no user hive file was made, and HKCU has
    // no Software\Classes.
    EXPECT_FALSE(fs::exists(userHive()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &h));
}

TEST(RegistryHives, FolderIsTakenFromTheEnvironmentOnEveryCall)
{
    const std::string a = ks::test::tempDir() + "/a";
    const std::string b = ks::test::tempDir() + "/b";
    setenv("KESTROM_REGISTRY", a.c_str(), 1);
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"where", REG_SZ, sz(L"a")));
    setenv("KESTROM_REGISTRY", b.c_str(), 1);
    // Folder b holds no hive, so the value is not found there; switching back to a finds it.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, get(HKEY_CURRENT_USER, L"where").result);
    setenv("KESTROM_REGISTRY", a.c_str(), 1);
    EXPECT_EQ(sz(L"a"), get(HKEY_CURRENT_USER, L"where").data);
    EXPECT_TRUE(fs::exists(a + "/HKEY_CURRENT_USER.hive"));

    // Without KESTROM_REGISTRY the folder is kestrom/registry under XDG_CONFIG_HOME, and without
    // that, .config/kestrom/registry under the home folder.
    unsetenv("KESTROM_REGISTRY");
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"where", REG_SZ, sz(L"xdg")));
    EXPECT_TRUE(fs::exists(ks::test::tempDir() + "/config/kestrom/registry/HKEY_CURRENT_USER.hive"));
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"where", REG_SZ, sz(L"home")));
    EXPECT_TRUE(fs::exists(ks::test::tempDir() + "/.config/kestrom/registry/HKEY_CURRENT_USER.hive"));
}

TEST(RegistryHives, ChangesOfOtherProcessesAreSeenAtOnce)
{
    HKEY h = create(HKEY_CURRENT_USER, L"Software\\Shared");
    ASSERT_EQ(ERROR_SUCCESS, set(h, L"n", REG_DWORD, dword(1)));
    for (int i = 2; i < 6; ++i) {
        // Each write by the tool shows at once through the handle this process opened before it.
        auto r = ks::test::run({ksreg(), "set", "HKCU\\Software\\Shared", "n", "dword", std::to_string(i)});
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(dword(static_cast<uint32_t>(i)), get(h, L"n").data);
        // Our own write on top of it keeps what the other wrote.
        ASSERT_EQ(ERROR_SUCCESS, set(h, (L"mine" + std::to_wstring(i)).c_str(), REG_DWORD, dword(1)));
    }
    auto r = ks::test::run({ksreg(), "query", "HKCU\\Software\\Shared"});
    // n keeps its place ahead of the mine values, and each mine value survives the tool's later
    // rewrites of the hive.
    EXPECT_EQ("\"n\"=dword:00000005\n\"mine2\"=dword:00000001\n\"mine3\"=dword:00000001\n"
              "\"mine4\"=dword:00000001\n\"mine5\"=dword:00000001\n",
              r.out);
    RegCloseKey(h);
}

TEST(RegistryHives, TemporaryFilesOfADeadWriterAreRemoved)
{
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"a", REG_DWORD, dword(1)));
    // A temporary file of this hive and one with the same tail for the machine hive, both left as
    // if their writer had died.
    const std::string stale = userHive() + ".tmp-Ab12Cd";
    const std::string other = machineHive() + ".tmp-Ab12Cd";
    // A writer where the system has no unnamed files writes a hidden one.
    const fs::path user(userHive());
    // The hidden form, a dot-prefixed name of the hive file ending in ".writing", placed beside
    // the user hive.
    const std::string hidden = (user.parent_path() / ("." + user.filename().string() + ".4242-1.writing")).string();
    ks::test::writeFile(stale, "half a hive");
    ks::test::writeFile(other, "half a hive");
    ks::test::writeFile(hidden, "half a hive");
    // A write to the user hive removes that hive's leftovers only.
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"b", REG_DWORD, dword(1)));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_TRUE(fs::exists(other));  // another hive's: left to its own writers
}

// A writer of the hive that is still writing (another program's save of
// the file, on a file system without unnamed files) keeps its hidden file
// while a registry write goes on beside it: only files no mark holds are
// taken for an ended writer's. Before, every ".NAME.*.writing" was removed
// at each write, and the live writer's save then failed.
TEST(RegistryHives, ALiveWritersFileIsKept)
{
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"a", REG_DWORD, dword(1)));
    ks::ReplacingFile::Options hidden;
    hidden.allowUnnamed = false;
    // allowUnnamed false makes the file take the hidden form; the check below makes sure the test
    // covers that case.
    ks::ReplacingFile live(userHive(), hidden);
    ASSERT_EQ(live.kind(), ks::ReplacingFile::Kind::Hidden);
    // Written but neither finished nor discarded, like a save still in progress.
    ASSERT_TRUE(live.write("a save in progress"));
    ASSERT_EQ(ERROR_SUCCESS, set(HKEY_CURRENT_USER, L"b", REG_DWORD, dword(2)));
    EXPECT_TRUE(fs::exists(live.path())) << live.path();
    EXPECT_EQ(dword(2), get(HKEY_CURRENT_USER, L"b").data);
    // Removes the hidden file, so nothing of the live writer is left for later tests.
    live.discard();
}

TEST(RegistryHives, EightProcessesWritingOneKeyKeepEveryWrite)
{
    const std::string writer = std::string(KS_BIN_DIR) + "/registry_writer";
    // 8 processes of 40 writes each, so the key must end with 320 values.
    constexpr int kProcesses = 8, kWrites = 40;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
        const std::string id = std::to_string(p), count = std::to_string(kWrites);
        char* argv[] = {const_cast<char*>(writer.c_str()), const_cast<char*>(id.c_str()),
                        const_cast<char*>(count.c_str()), nullptr};
        pid_t pid;
        // Each writer gets its number and the write count; the checks below expect value p*1000+i
        // under name p<p>-<i>.
        ASSERT_EQ(0, posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv, environ));
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    HKEY h = open(HKEY_CURRENT_USER, L"Software\\Concurrent");
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr));
    // A write lost while processes rewrite the hive concurrently would show as fewer values.
    EXPECT_EQ(static_cast<DWORD>(kProcesses * kWrites), values);
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i) {
            const std::wstring name = L"p" + std::to_wstring(p) + L"-" + std::to_wstring(i);
            EXPECT_EQ(dword(static_cast<uint32_t>(p * 1000 + i)), get(h, name.c_str()).data) << p << " " << i;
        }
    RegCloseKey(h);
    // No temporary files are left behind.
    for (const auto& e : fs::directory_iterator(registryDir()))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << e.path();
}

TEST(RegistryHives, ThreadsWritingAndReadingKeepEveryWrite)
{
    constexpr int kThreads = 4, kWrites = 30;
    HKEY shared = create(HKEY_CURRENT_USER, L"Software\\Threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, shared] {
            // Each thread through its own handle and through a shared one.
            HKEY own = create(HKEY_CURRENT_USER, L"Software\\Threads");
            for (int i = 0; i < kWrites; ++i) {
                const std::wstring name = L"t" + std::to_wstring(t) + L"-" + std::to_wstring(i);
                // Odd writes go through the thread's own handle and are read through the shared
                // one, even writes the other way, so each write is read through the other handle.
                EXPECT_EQ(ERROR_SUCCESS, set(i % 2 ? own : shared, name.c_str(), REG_DWORD, dword(i)));
                EXPECT_EQ(dword(i), get(i % 2 ? shared : own, name.c_str()).data);
            }
            RegCloseKey(own);
        });
    for (auto& t : threads)
        t.join();
    // 4 threads of 30 writes give 120 values when none is lost.
    EXPECT_EQ(static_cast<size_t>(kThreads * kWrites), valueNames(shared).size());
    RegCloseKey(shared);
}

// A key copied whole: values in first-written order with their bytes,
// subkeys in enumeration order, each with everything below it.
TEST(RegistryCopy, CopiesAKeyWithEverythingBelowIt)
{
    HKEY top = create(HKEY_CURRENT_USER, L"Software\\Copy");
    // b is written before a, so the copy must keep written order rather than name order.
    ASSERT_EQ(ERROR_SUCCESS, set(top, L"b", REG_DWORD, dword(7)));
    ASSERT_EQ(ERROR_SUCCESS, set(top, L"a", REG_SZ, sz(L"text")));
    RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\Copy\\Zeta"));
    HKEY inner = create(HKEY_CURRENT_USER, L"Software\\Copy\\alpha\\Inner");
    // Two bytes with a nul among them, so the length is given; the empty name is the default
    // value.
    ASSERT_EQ(ERROR_SUCCESS, set(inner, L"", REG_BINARY, std::string("\0\xff", 2)));
    RegCloseKey(inner);

    ks::RegistryKeyCopy copy;
    // Case in the path does not matter; the copy takes the key's stored spelling, "Copy".
    ASSERT_EQ(ERROR_SUCCESS, ks::copyRegistryKey(HKEY_CURRENT_USER, L"software\\COPY", copy));
    EXPECT_EQ(L"Copy", copy.name);
    ASSERT_EQ(2u, copy.values.size());
    EXPECT_EQ(L"b", copy.values[0].name);
    EXPECT_EQ(REG_DWORD, copy.values[0].type);
    EXPECT_EQ(dword(7), copy.values[0].data);
    EXPECT_EQ(L"a", copy.values[1].name);
    EXPECT_EQ(sz(L"text"), copy.values[1].data);
    ASSERT_EQ(2u, copy.subkeys.size());
    // alpha comes before Zeta: subkeys follow the case-insensitive name order.
    EXPECT_EQ(L"alpha", copy.subkeys[0].name);
    EXPECT_EQ(L"Zeta", copy.subkeys[1].name);
    ASSERT_EQ(1u, copy.subkeys[0].subkeys.size());
    const ks::RegistryKeyCopy& leaf = copy.subkeys[0].subkeys[0];
    EXPECT_EQ(L"Inner", leaf.name);
    ASSERT_EQ(1u, leaf.values.size());
    EXPECT_EQ(L"", leaf.values[0].name);
    EXPECT_EQ(REG_BINARY, leaf.values[0].type);
    EXPECT_EQ(std::string("\0\xff", 2), leaf.values[0].data);

    // The handle's own key, for a null or empty name.
    ks::RegistryKeyCopy own;
    // With a null or empty name the handle's own key is copied; both runs fill the same object.
    ASSERT_EQ(ERROR_SUCCESS, ks::copyRegistryKey(top, nullptr, own));
    EXPECT_EQ(2u, own.subkeys.size());
    ASSERT_EQ(ERROR_SUCCESS, ks::copyRegistryKey(top, L"", own));
    EXPECT_EQ(2u, own.values.size());

    // Failures leave the copy as it was.
    HKEY valuesOnly = open(HKEY_CURRENT_USER, L"Software\\Copy", KEY_QUERY_VALUE);
    struct Case {
        const char* what;
        HKEY key;
        const wchar_t* sub;
        LONG result;
    };
    const Case cases[] = {
        {"missing key", HKEY_CURRENT_USER, L"Software\\Nothing", ERROR_FILE_NOT_FOUND},
        {"empty name inside the path", HKEY_CURRENT_USER, L"Software\\\\Copy", ERROR_BAD_PATHNAME},
        {"a handle that may not enumerate", valuesOnly, nullptr, ERROR_ACCESS_DENIED},
        {"an invalid handle", reinterpret_cast<HKEY>(uintptr_t(0x1234)), nullptr, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, ks::copyRegistryKey(c.key, c.sub, own));
        // own.name stays "Copy" after every refusal, showing the failed call did not overwrite the
        // copy.
        EXPECT_EQ(L"Copy", own.name);
    }
    RegCloseKey(valuesOnly);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Copy"));
    // After the tree delete, top names a deleted key.
    EXPECT_EQ(ERROR_KEY_DELETED, ks::copyRegistryKey(top, nullptr, own));
    RegCloseKey(top);

    // Inside a transaction, its own changes.
    ks::RegistryTransaction t;
    RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\Copy\\New"));
    ASSERT_EQ(ERROR_SUCCESS, ks::copyRegistryKey(HKEY_CURRENT_USER, L"Software\\Copy", own));
    ASSERT_EQ(1u, own.subkeys.size());
    EXPECT_EQ(L"New", own.subkeys[0].name);
}

// Each copy is of one version of the hive: while another thread adds and
// deletes a key (values and all in one change), every copy holds the other
// keys once each and that key whole or not at all.
TEST(RegistryCopy, EachCopyIsOfOneVersionOfTheHive)
{
    for (const wchar_t* name : {L"Software\\Copy\\A", L"Software\\Copy\\C", L"Software\\Copy\\D"}) {
        HKEY h = create(HKEY_CURRENT_USER, name);
        ASSERT_EQ(ERROR_SUCCESS, set(h, L"v", REG_DWORD, dword(1)));
        RegCloseKey(h);
    }
    std::atomic<bool> done{false};
    // Each round adds B with both values in one committed transaction, then deletes B, 40 times.
    std::thread toggler([&done] {
        for (int i = 0; i < 40; ++i) {
            ks::RegistryTransaction t;
            HKEY h = create(HKEY_CURRENT_USER, L"Software\\Copy\\B");
            EXPECT_EQ(ERROR_SUCCESS, set(h, L"one", REG_DWORD, dword(1)));
            EXPECT_EQ(ERROR_SUCCESS, set(h, L"two", REG_DWORD, dword(2)));
            RegCloseKey(h);
            EXPECT_EQ(ERROR_SUCCESS, t.commit());
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Copy\\B"));
        }
        done = true;
    });
    int copies = 0, withB = 0;
    // Copies run until the toggler ends, so each may fall before, between or after its changes.
    while (!done) {
        ks::RegistryKeyCopy copy;
        ASSERT_EQ(ERROR_SUCCESS, ks::copyRegistryKey(HKEY_CURRENT_USER, L"Software\\Copy", copy));
        std::vector<std::wstring> names;
        for (const ks::RegistryKeyCopy& k : copy.subkeys) {
            names.push_back(k.name);
            // B, when present, must hold both values: no copy sees the transaction half done.
            if (k.name == L"B") {
                EXPECT_EQ(2u, k.values.size());
                ++withB;
            }
        }
        // With B removed, the rest must be A, C and D once each, in name order.
        names.erase(std::remove(names.begin(), names.end(), L"B"), names.end());
        EXPECT_EQ((std::vector<std::wstring>{L"A", L"C", L"D"}), names);
        ++copies;
    }
    toggler.join();
    // How many copies saw B depends on timing, so it is printed, not checked.
    std::printf("%d copies, %d with the key\n", copies, withB);
}
