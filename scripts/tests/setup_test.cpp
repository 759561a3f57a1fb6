// scripts/setup as root and as a user who is not: which packages are
// missing is told by a stand-in dpkg-query, and installing by a stand-in
// apt-get that notes what it was asked, so nothing is installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ksotheruser.h"
#include "kstest.h"

namespace {

// A folder of stand-ins and a copy of the script, all within another
// user's reach: dpkg-query reports every package installed but those
// named in MISSING; apt-get appends its arguments to APT_LOG.
struct SetupFolder {
    std::string bin, script, log;

    SetupFolder()
    {
        const std::string dir = ks::test::tempDir();
        bin = dir + "/bin";
        script = dir + "/setup";
        log = dir + "/apt.log";
        std::filesystem::create_directories(bin);
        ks::test::writeFile(bin + "/dpkg-query",
                            "#!/bin/sh\n"
                            "for p; do :; done\n"
                            "for m in $MISSING; do [ \"$m\" = \"$p\" ] && exit 1; done\n"
                            "printf 'install ok installed'\n");
        ks::test::writeFile(bin + "/apt-get", "#!/bin/sh\necho \"$*\" >> \"$APT_LOG\"\n");
        ks::test::writeFile(script, ks::test::readFile(KS_PROJECT_DIR "/scripts/setup"));
        for (const std::string& f : {bin + "/dpkg-query", bin + "/apt-get"})
            EXPECT_EQ(chmod(f.c_str(), 0755), 0);
        for (const std::string& d : {dir, bin})
            EXPECT_EQ(chmod(d.c_str(), 0755), 0);
    }

    ks::test::RunResult run(const std::vector<std::string>& prefix, const std::string& missing) const
    {
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {"/bin/bash", script});
        return ks::test::run(argv, {"PATH=" + bin + ":/usr/bin:/bin", "MISSING=" + missing, "APT_LOG=" + log});
    }
};

// A user who is not root is told that installing needs root and what to
// run as root, and nothing is installed. Before, the script ran sudo,
// which this Debian lacks: "sudo: command not found", exit 127.
TEST(Setup, AUserWhoIsNotRootIsToldWhatToRunAsRoot)
{
    const ks::test::TestUser user{61020, 61020, {61020}};
    std::vector<std::string> asUser;
    std::string whyNot;
    if (!ks::test::userPrefix(user, asUser, &whyNot))
        GTEST_SKIP() << whyNot;
    const SetupFolder folder;
    const struct {
        const char* what;
        std::string missing;
        int exitCode;
        std::string err;
    } cases[] = {
        {"one package missing", "python3-rdkit", 1,
         "setup: missing Debian packages: python3-rdkit\n"
         "setup: installing them needs root; as root run: apt-get update && apt-get install -y "
         "--no-install-recommends python3-rdkit\n"},
        {"two missing", "cmake acl", 1,
         "setup: missing Debian packages: cmake acl\n"
         "setup: installing them needs root; as root run: apt-get update && apt-get install -y "
         "--no-install-recommends cmake acl\n"},
        {"nothing missing", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ks::test::RunResult r = folder.run(asUser, c.missing);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(folder.log)) << ks::test::readFile(folder.log);
    }
}

// Root installs what is missing, and only that.
TEST(Setup, RootInstallsWhatIsMissing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root installs";
    const SetupFolder folder;
    const ks::test::RunResult r = folder.run({}, "python3-rdkit acl");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "setup: installing python3-rdkit acl\n");
    EXPECT_EQ(ks::test::readFile(folder.log),
              "update -qq\ninstall -y -qq --no-install-recommends python3-rdkit acl\n");
}

}  // namespace
