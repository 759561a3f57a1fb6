// Stored files never lie on descriptors 0, 1 or 2: a program started with
// standard output and error closed (cron, a service, `>&- 2>&-`) would
// have its prints and the library's own warnings written into them. Each
// case runs in a child process whose standard descriptors are closed for
// real; it reports through a pipe above them.
#include "ksclosedstd.h"
#include "ksfiles.h"
#include "ksregistry.h"
#include "ksreplacingfile.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor of a stored file, judged: empty when it is above 2.
std::string above(const char* what, int fd)
{
    if (fd > 2)
        return std::string();
    return std::string(what) + " on descriptor " + std::to_string(fd) + " (" + std::strerror(errno) + "); ";
}

// Standard output and error closed again: the descriptor moved above them
// takes nothing the program prints.
std::string printsLandNowhere()
{
    return ks::test::openAmong({1, 2});
}

}  // namespace

// The platform's opens and the replacing file.
TEST(StandardDescriptorsClosed, FilesAreOpenedAboveThem)
{
    const std::string dir = ks::test::tempDir();
    const std::string existing = dir + "/existing.txt";
    ks::test::writeFile(existing, "existing");
    for (const ks::test::ClosedStandard& c : ks::test::closedStandardCases()) {
        SCOPED_TRACE(c.what);
        const std::string made = dir + "/made.txt";
        const std::string replaced = dir + "/replaced.txt";
        ks::test::writeFile(replaced, "old");
        const std::string problems = ks::test::inChildWithout(c, [&] {
            std::string p;
            const int r = ks::openRegularFile(existing);
            p += above("openRegularFile", r);
            const int m = ks::createRegularFile(made.c_str(), O_WRONLY, 0644, true);
            p += above("createRegularFile", m);
            for (const bool unnamed : {true, false}) {
                ks::ReplacingFile::Options o;
                o.allowUnnamed = unnamed;
                ks::ReplacingFile f(replaced, o);
                p += above(unnamed ? "an unnamed replacing file" : "a hidden replacing file", f.fd());
                p += printsLandNowhere();
                (void)!::write(f.fd(), "new", 3);
                if (!f.commit())
                    p += "commit failed; ";
            }
            p += printsLandNowhere();
            return p;
        });
        EXPECT_EQ("", problems);
        EXPECT_EQ("new", ks::test::readFile(replaced));
        EXPECT_EQ("existing", ks::test::readFile(existing));
        EXPECT_EQ("", ks::test::readFile(made));
    }
}

// The registry: its lock files, hives, replacing files and the copy of a
// damaged hive. A damaged (empty) hive makes the registry warn while both
// hives are locked in a transaction, as a registration does. (Mended: the
// warning "ksplatform: the damaged registry hive ... was rewritten whole"
// was written into HKEY_CURRENT_USER.hive.lock.)
TEST(StandardDescriptorsClosed, TheRegistryKeepsItsFilesAboveThem)
{
    const std::string folder = ks::test::tempDir() + "/registry";
    for (const ks::test::ClosedStandard& c : ks::test::closedStandardCases()) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* hive : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"})
            ks::test::writeFile(folder + "/" + hive + ".hive", "");
        const std::string problems = ks::test::inChildWithout(c, [&] {
            ks::RegistryTransaction t;
            const DWORD one = 1;
            for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
                HKEY key = nullptr;
                if (RegCreateKeyExW(root, L"Software\\Closed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS)
                    return std::string("create failed; ");
                RegSetValueExW(key, L"one", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
                RegCloseKey(key);
            }
            std::string p = printsLandNowhere();
            if (t.commit() != ERROR_SUCCESS)
                p += "commit failed; ";
            // A single write, outside a transaction.
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Single", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr) != ERROR_SUCCESS)
                p += "single write failed; ";
            else
                RegCloseKey(key);
            return p + printsLandNowhere();
        });
        EXPECT_EQ("", problems);
        for (const std::string name : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ("", ks::test::readFile(folder + "/" + name + ".hive.lock"));
            const std::string hive = ks::test::readFile(folder + "/" + name + ".hive");
            EXPECT_EQ(std::string::npos, hive.find("stray")) << hive;
            EXPECT_EQ(std::string::npos, hive.find("ksplatform")) << hive;
            EXPECT_NE(std::string::npos, hive.find("[Software\\Closed]")) << hive;
        }
    }
}
