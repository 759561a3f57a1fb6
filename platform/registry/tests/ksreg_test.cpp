// The ksreg tool.
#include "regtest.h"

#include "ksfailcall.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace regtest;

namespace {

ks::test::RunResult ksreg(std::vector<std::string> args)
{
    args.insert(args.begin(), std::string(KS_BIN_DIR) + "/ksreg");
    return ks::test::run(args);
}

}  // namespace

TEST(Ksreg, SetQueryDumpDelete)
{
    struct Case {
        std::vector<std::string> set;
        const char* shown;
    };
    const Case cases[] = {
        {{"Name", "sz", "Text Provider \xc3\xa9"}, "\"Name\"=sz:\"Text Provider \xc3\xa9\\0\""},
        {{"Path", "expand_sz", "%HOME%"}, "\"Path\"=expand_sz:\"%HOME%\\0\""},
        {{"List", "multi_sz", "a", "b"}, "\"List\"=multi_sz:\"a\\0b\\0\\0\""},
        {{"Empty", "multi_sz"}, "\"Empty\"=multi_sz:\"\\0\""},
        {{"Flags", "dword", "0x10"}, "\"Flags\"=dword:00000010"},
        {{"Max", "dword", "4294967295"}, "\"Max\"=dword:ffffffff"},
        {{"Q", "qword", "1"}, "\"Q\"=qword:0000000000000001"},
        {{"Bin", "binary", "00,ff", "10"}, "\"Bin\"=binary:hex:00,ff,10"},
        {{"Nothing", "none"}, "\"Nothing\"=none:hex:"},
        {{"", "sz", "default"}, "@=sz:\"default\\0\""},
    };
    std::string all;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"set", "HKCU\\Software\\Tool"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        auto r = ksreg(args);
        ASSERT_EQ(0, r.exitCode) << r.err;
        r = ksreg({"query", "HKEY_CURRENT_USER\\Software\\Tool", c.set[0]});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(std::string(c.shown) + "\n", r.out);
        all += std::string(c.shown) + "\n";
    }
    auto r = ksreg({"query", "hkcu\\software\\tool"});
    EXPECT_EQ(all, r.out);

    // What ksreg wrote is what the calls read.
    HKEY h = open(HKEY_CURRENT_USER, L"Software\\Tool");
    EXPECT_EQ(sz(L"Text Provider \u00e9"), get(h, L"Name").data);
    EXPECT_EQ(dword(16), get(h, L"Flags").data);
    RegCloseKey(h);

    RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\Tool\\Sub\\Deeper"));
    r = ksreg({"dump", "HKCU\\Software"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tool]\n" +
                  all +
                  "\n[HKEY_CURRENT_USER\\Software\\Tool\\Sub]\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Tool\\Sub\\Deeper]\n\n",
              r.out);
    r = ksreg({"dump"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("[HKEY_LOCAL_MACHINE]\n")) << r.out;

    r = ksreg({"delete", "HKCU\\Software\\Tool", "Flags"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    r = ksreg({"query", "HKCU\\Software\\Tool", "Flags"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("not found")) << r.err;
    r = ksreg({"delete", "HKCU\\Software\\Tool"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tool", 0, KEY_READ, &h));
}

// A bad argument is one line naming it and what is allowed, exit 2; the
// full usage only without arguments (standard error, 2) or with --help
// (standard output, 0).
TEST(Ksreg, ArgumentMessagesAndHelp)
{
    const std::string roots =
        "; allowed: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT (or HKCU, HKLM, HKCR)\n";
    const std::string dwords = "; allowed: 0 to 4294967295 (0xFFFFFFFF), decimal or 0x hex\n";
    const std::string hex = "; allowed: pairs of hex digits, bytes separated by commas or not (01,ff or 01ff)\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;  // the whole of standard error
    };
    const std::string usageStart = "usage: ksreg dump [KEY]\n";
    const Case cases[] = {
        {{}, 2, "", usageStart},
        {{"--help"}, 0, usageStart, ""},
        {{"frobnicate"}, 2, "",
         "ksreg: unknown command \"frobnicate\"; allowed: dump, query, set, delete, folder, --help\n"},
        {{"query"}, 2, "", "ksreg: query takes KEY [NAME]; got 0 arguments\n"},
        {{"set", "HKCU\\x", "v"}, 2, "", "ksreg: set takes KEY NAME TYPE [DATA...]; got 2 arguments\n"},
        {{"query", "HKEY_USERS\\x"}, 2, "", "ksreg: unknown root \"HKEY_USERS\" in KEY \"HKEY_USERS\\x\"" + roots},
        {{"set", "HKCU\\x", "v", "dword", "4294967296"}, 2, "", "ksreg: bad dword DATA \"4294967296\"" + dwords},
        {{"set", "HKCU\\x", "v", "dword", "12abc"}, 2, "", "ksreg: bad dword DATA \"12abc\"" + dwords},
        {{"set", "HKCU\\x", "v", "qword", "0x1g"}, 2, "",
         "ksreg: bad qword DATA \"0x1g\"; allowed: 0 to 18446744073709551615 (0xFFFFFFFFFFFFFFFF), decimal or 0x "
         "hex\n"},
        {{"set", "HKCU\\x", "v", "binary", "00", "0g"}, 2, "", "ksreg: bad binary DATA \"0g\"" + hex},
        {{"set", "HKCU\\x", "v", "sz"}, 2, "", "ksreg: sz takes one DATA (the text); got 0\n"},
        {{"set", "HKCU\\x", "v", "s\tz\x01", "1"}, 2, "",
         "ksreg: unknown TYPE \"s\\x09z\\x01\"; allowed: sz, expand_sz, multi_sz, dword, qword, binary, none\n"},
        {{"query", "HKLM\\Software\\Missing"}, 1, "",
         "ksreg: HKEY_LOCAL_MACHINE\\Software\\Missing: not found (error 2)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto r = ksreg(c.args);
        EXPECT_EQ(c.exitCode, r.exitCode);
        if (c.err == usageStart)
            EXPECT_EQ(0u, r.err.find(usageStart)) << r.err;
        else
            EXPECT_EQ(c.err, r.err);
        if (c.out == usageStart) {
            EXPECT_EQ(0u, r.out.find(usageStart)) << r.out;
            EXPECT_NE(std::string::npos, r.out.find("Exit status 0 on success")) << r.out;
        } else {
            EXPECT_EQ(c.out, r.out);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(userHive()));
}

// The folder the registry lives in, as the tools see it.
TEST(Ksreg, FolderNamesTheRegistryFolder)
{
    auto r = ksreg({"folder"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(registryDir() + "\n", r.out);
    r = ks::test::run({std::string(KS_BIN_DIR) + "/ksreg", "folder"},
                      {"KESTROM_REGISTRY=", "XDG_CONFIG_HOME=/x/config"});
    EXPECT_EQ("/x/config/kestrom/registry\n", r.out);
    r = ks::test::run({std::string(KS_BIN_DIR) + "/ksreg", "folder"},
                      {"KESTROM_REGISTRY=", "XDG_CONFIG_HOME=", "HOME=/x/home"});
    EXPECT_EQ("/x/home/.config/kestrom/registry\n", r.out);
    // An XDG_CONFIG_HOME that is not absolute is invalid and ignored, as if
    // unset; it made the registry follow the current folder.
    for (const char* relative : {"rel/config", "./config", "~/.config", "config"}) {
        r = ks::test::run({"/usr/bin/env", "-C", ks::test::tempDir(), std::string(KS_BIN_DIR) + "/ksreg", "folder"},
                          {"KESTROM_REGISTRY=", std::string("XDG_CONFIG_HOME=") + relative, "HOME=/x/home"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("/x/home/.config/kestrom/registry\n", r.out) << relative;
    }
}

// A damaged hive is reported once per process, however often the process
// loads it: set loads the hive before each of its writes.
TEST(Ksreg, DamagedHiveIsReportedOnce)
{
    ks::test::writeFile(machineHive(), "; Kestrom registry hive HKEY_LOCAL_MACHINE\n"
                                       "[Software\\Classes]\n"
                                       "garbage line\n"
                                       "\"a\"=sz:\"kept\\0\"\n"
                                       "; end\n");
    const std::string warning = "ksplatform: the registry hive " + machineHive() +
                                " is damaged at line 3 (bad value name); 1 damaged line(s) were skipped, the rest "
                                "was loaded; registering the components again (ksregsvr) mends it, keeping the "
                                "damaged file beside it as " + machineHive() + ".damaged-<UTC time>\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {{"dump", "HKLM"}, {}, 0, warning},
        {{"query", "HKLM\\Software\\Classes", "a"}, {}, 0, warning},
        {{"set", "HKLM\\Software\\Classes", "b", "sz", "x"}, {"KESTROM_REGISTRY_READONLY=HKLM"}, 1,
         "ksreg: HKEY_LOCAL_MACHINE\\Software\\Classes: access denied (error 5)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), std::string(KS_BIN_DIR) + "/ksreg");
        const auto r = ks::test::run(argv, c.env);
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_EQ(c.err, r.err);
    }
    // set loads the hive for opening the key, a write to the damaged hive
    // that mends it (keeping the damaged copy) although it changes
    // nothing, and again for the value: the damage is told once.
    const auto r = ksreg({"set", "HKLM\\Software\\Classes", "b", "sz", "x"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0u, r.err.find(warning)) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find(warning, 1)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("was kept as")) << r.err;
}

// Under a user's file-size limit (the signal's default action, as a
// shell's ulimit leaves it), a set whose hive cannot be written fails with
// the reason instead of being ended by the signal, and the hive keeps what
// it held with nothing left beside it.
TEST(Ksreg, SetBeyondAFileSizeLimitFailsAndKeepsTheHive)
{
    ASSERT_EQ(0, ksreg({"set", "HKCU\\Software\\Tool", "Name", "sz", "first"}).exitCode);
    const std::string before = ks::test::readFile(userHive());
    ASSERT_LT(before.size(), 4096u);
    const auto r = ks::test::run({"/bin/sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\"",  // 4096 bytes
                                  std::string(KS_BIN_DIR) + "/ksreg", "set", "HKCU\\Software\\Tool", "Big", "sz",
                                  std::string(20000, 'a')});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ("ksplatform: the registry hive " + userHive() +
                  " could not be written (File too large); it was left as it was\n"
                  "ksreg: HKEY_CURRENT_USER\\Software\\Tool value \"Big\": the registry could not be written (error "
                  "1013)\n",
              r.err);
    EXPECT_TRUE(before == ks::test::readFile(userHive())) << "the hive changed";
    auto endsWith = [](const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    for (const auto& entry : std::filesystem::directory_iterator(registryDir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(endsWith(name, ".hive") || endsWith(name, ".hive.lock")) << "left in the registry folder: " << name;
    }
}

// Each call a set makes on the registry folder, failed in turn (the Nth,
// and with read every later one too), over a whole hive and a damaged one:
// the set either stores the whole new hive or fails, naming the hive and
// the reason, with the hive as it was (no new key without its value) and
// nothing left beside it but the damaged hive's copy, which holds its
// bytes. A hive that cannot be read is not a damaged one: the set fails
// instead of rewriting it from the part it read.
TEST(Ksreg, SetUnderFailingCallsStoresWholeOrFailsKeepingTheHive)
{
    for (const char* key : {"One", "Two", "Three"})
        ASSERT_EQ(0, ksreg({"set", std::string("HKCU\\Software\\") + key, "v", "sz", key}).exitCode);
    const std::string whole = ks::test::readFile(userHive());
    const std::string damaged = whole + "a damaged line\n";
    const std::string added = "[Software\\New]\n\"v\"=sz:\"new\\0\"\n";
    struct Case {
        const char* call;
        int err;
        bool later;
    };
    const Case cases[] = {
        {"open", EACCES, false}, {"open", EROFS, false},   {"read", EIO, false},   {"read", EIO, true},
        {"write", ENOSPC, false}, {"write", EIO, false},  {"fsync", EIO, false},  {"close", EIO, false},
        {"link", ENOSPC, false},  {"rename", EIO, false}, {"unlink", EIO, false},
    };
    for (const std::string& before : {whole, damaged}) {
        for (const Case& c : cases) {
            ks::test::FailCall fail{c.call, 1, c.err, c.later, registryDir()};
            ks::test::sweepFailing(fail, [&](const ks::test::FailCall& f) {
                ks::test::writeFile(userHive(), before);
                const auto r = ks::test::runFailing(
                    f, {std::string(KS_BIN_DIR) + "/ksreg", "set", "HKCU\\Software\\New", "v", "sz", "new"});
                SCOPED_TRACE(ks::test::describe(f) + (before == whole ? "" : ", damaged hive") + "\n" + r.log + r.err);
                EXPECT_FALSE(ks::test::sanitizerReported(r.err));
                const std::string after = ks::test::readFile(userHive());
                if (r.exitCode == 0) {
                    EXPECT_NE(std::string::npos, after.find(added));
                    for (const char* key : {"One", "Two", "Three"})
                        EXPECT_NE(std::string::npos, after.find(std::string("[Software\\") + key + "]")) << key;
                } else {
                    EXPECT_EQ(1, r.exitCode);
                    EXPECT_TRUE(after == before) << "the hive changed:\n" << after;
                    EXPECT_NE(std::string::npos, r.err.find(registryDir()));
                    EXPECT_NE(std::string::npos, r.err.find(std::strerror(c.err)));
                }
                for (const auto& entry : std::filesystem::directory_iterator(registryDir())) {
                    const std::string name = entry.path().filename().string();
                    const bool copy = name.rfind("HKEY_CURRENT_USER.hive.damaged-", 0) == 0;
                    if (copy) {
                        EXPECT_TRUE(ks::test::readFile(entry.path().string()) == damaged) << name;
                    }
                    const bool kept = name == "HKEY_CURRENT_USER.hive" || name.find(".hive.lock") + 10 == name.size() ||
                                      (copy && before == damaged);
                    EXPECT_TRUE(kept) << "left in the registry folder: " << name;
                    if (name != "HKEY_CURRENT_USER.hive")
                        std::filesystem::remove(entry.path());
                }
                return r.injected;
            });
        }
    }
}

// Key names, value names and texts that are not UTF-8 keep their bytes:
// two names that differ only there stay two (each byte is written
// %x{dcNN} in a key name, \x{dcNN} in quoted text), each reads back
// under the bytes it was written with, and messages show them as \xNN.
TEST(Ksreg, NamesThatAreNotUtf8StayApart)
{
    const std::string e9 = "HKCU\\Software\\t\xE9";
    const std::string e8 = "HKCU\\Software\\t\xE8";
    ASSERT_EQ(0, ksreg({"set", e9, "n\xE9", "sz", "v\xE9"}).exitCode);
    ASSERT_EQ(0, ksreg({"set", e8, "n\xE9", "sz", "v\xE8"}).exitCode);
    ASSERT_EQ(0, ksreg({"set", e8, "n\xE8", "dword", "8"}).exitCode);

    auto r = ksreg({"query", e9});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("\"n\\x{dce9}\"=sz:\"v\\x{dce9}\\0\"\n", r.out);
    r = ksreg({"query", e8});
    EXPECT_EQ("\"n\\x{dce9}\"=sz:\"v\\x{dce8}\\0\"\n\"n\\x{dce8}\"=dword:00000008\n", r.out);
    r = ksreg({"query", e8, "n\xE8"});
    EXPECT_EQ("\"n\\x{dce8}\"=dword:00000008\n", r.out);
    r = ksreg({"dump", "HKCU\\Software"});
    EXPECT_NE(std::string::npos, r.out.find("[HKEY_CURRENT_USER\\Software\\t%x{dce8}]\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("[HKEY_CURRENT_USER\\Software\\t%x{dce9}]\n")) << r.out;
    // The valid UTF-8 of the same letter is a third key, not found.
    r = ksreg({"query", "HKCU\\Software\\t\xC3\xA9"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("ksreg: HKEY_CURRENT_USER\\Software\\t\xC3\xA9: not found (error 2)\n", r.err);
    r = ksreg({"query", e9, "n\xE8"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("ksreg: HKEY_CURRENT_USER\\Software\\t\\xE9 value \"n\\xE8\": not found (error 2)\n", r.err);

    // The calls see the same names.
    HKEY h = open(HKEY_CURRENT_USER, L"Software\\t\xDCE9");
    EXPECT_EQ(sz(L"v\xDCE9"), get(h, L"n\xDCE9").data);
    RegCloseKey(h);
    ASSERT_EQ(0, ksreg({"delete", e9}).exitCode);
    EXPECT_EQ(0, ksreg({"query", e8, "n\xE9"}).exitCode);
}
