// Writing over a stored spectrum: a write that fails or is killed half-way
// leaves the earlier file whole, and nothing else beside it; a finished
// one takes the earlier file's place, permissions and link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ksreplacingfile.h"
#include "massspectrum.h"
#include "textdataio.h"
#include "textdataserver.h"
#include "textfixtures.h"

using kstext::wide;

namespace {

namespace fs = std::filesystem;

// A spectrum of `n` points, about 25 bytes a line when written.
CMassSpectrum spectrumOf(LONG n)
{
    CMassSpectrum s;
    s.SetSize(n, false, false, false);
    for (LONG i = 0; i < n; ++i) {
        s.MassAt(i) = 100 + i;
        s.IntensityAt(i) = 1000 + i;
    }
    s.SetCentroid(true);
    return s;
}

// A fresh folder of the test case, so that its listing shows what a write
// left.
std::string freshFolder(const std::string& name)
{
    const std::string folder = ks::test::tempDir() + "/" + name;
    fs::create_directory(folder);
    return folder;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

const char kEarlier[] = "continuum\r\n50.000000\t1.000000\r\n";

// Whether a file holds exactly the earlier spectrum; says what it holds
// instead, in short.
testing::AssertionResult holdsTheEarlier(const std::string& path)
{
    const std::string bytes = ks::test::readFile(path);
    if (bytes == kEarlier)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << " holds " << bytes.size() << " bytes starting \""
                                       << bytes.substr(0, 40) << "\"";
}

struct FailedWrite {
    const char* name;
    bool earlier;  // a spectrum is stored under the name before
    rlim_t limit;  // bytes the writer may put in one file
};

// A write that fails leaves what was stored before byte for byte, or no
// file, and no partly written one beside it; the failure is reported and
// the object's folder and data source stay as they were.
TEST(TextWriteSpectrum, FailedWriteKeepsWhatWasStored)
{
    const CMassSpectrum big = spectrumOf(20000);
    // Its size, written without a limit.
    CTextDataIO scratch;
    ASSERT_TRUE(scratch.WriteSpectrum(wide(kstext::tempPath("whole.txt")), big));
    const rlim_t whole = ks::test::readFile(kstext::tempPath("whole.txt")).size();
    const FailedWrite cases[] = {
        {"over a spectrum, nothing fits", true, 0},
        {"over a spectrum, cut in mid-write", true, 100000},
        {"over a spectrum, one byte short", true, whole - 1},
        {"new file, cut in mid-write", false, 100000},
    };
    int i = 0;
    for (const FailedWrite& c : cases) {
        const std::string folder = freshFolder("case" + std::to_string(i++));
        const std::string target = folder + "/run.txt";
        if (c.earlier)
            ks::test::writeFile(target, kEarlier);
        CTextDataIO io;
        bool written;
        {
            kstext::FileSizeLimit limit(c.limit);
            written = io.WriteSpectrum(wide(target), big);
        }
        EXPECT_FALSE(written) << c.name;
        EXPECT_EQ(io.GetDataSource(), L"") << c.name;
        EXPECT_EQ(io.GetFolder(), L"") << c.name;
        if (c.earlier) {
            EXPECT_TRUE(holdsTheEarlier(target)) << c.name;
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"run.txt"}) << c.name;
        } else {
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{}) << c.name;
        }
    }
}

// The same write within the limit takes the earlier file's place.
TEST(TextWriteSpectrum, WriteWithinTheLimitReplacesTheFile)
{
    const std::string folder = freshFolder("fits");
    const std::string target = folder + "/run.txt";
    ks::test::writeFile(target, kEarlier);
    CTextDataIO io;
    {
        kstext::FileSizeLimit limit(4096);
        ASSERT_TRUE(io.WriteSpectrum(wide(target), spectrumOf(2)));
    }
    EXPECT_EQ(ks::test::readFile(target), "100.000000\t1000.000000\r\n101.000000\t1001.000000\r\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"run.txt"});
    EXPECT_EQ(io.GetDataSource(), L"KSTextProvider.KSTextProvider; " + wide(target));
}

// A process killed while it writes leaves the earlier spectrum whole (not
// a shorter one that reads back as valid) and nothing beside it.
TEST(TextWriteSpectrum, KilledWriteKeepsWhatWasStored)
{
    const std::string folder = freshFolder("killed");
    const std::string target = folder + "/run.txt";
    ks::test::writeFile(target, kEarlier);
    const CMassSpectrum big = spectrumOf(20000);
    ASSERT_TRUE(ks::test::killedInMidWrite(100000, [&] {
        CTextDataIO io;
        io.WriteSpectrum(wide(target), big);
    }));
    EXPECT_TRUE(holdsTheEarlier(target));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"run.txt"});
}

// A writer killed while it writes a hidden file leaves it beside the name,
// where no reader takes it for a dataset: it ends in ".writing", and it is
// a spectrum cut short.
TEST(TextWriteSpectrum, WhatAKilledWriterLeavesIsNoDataset)
{
    const std::string folder = freshFolder("killed-hidden");
    const std::string target = folder + "/run.txt";
    ks::test::writeFile(target, kEarlier);
    std::string points;
    for (int i = 0; i < 10000; ++i)
        points += "100 5\n";
    ASSERT_TRUE(ks::test::killedInMidWrite(1000, [&] {
        ks::ReplacingFile::Options hidden;
        hidden.allowUnnamed = false;
        ks::ReplacingFile file(target, hidden);
        for (size_t at = 0; at < points.size(); at += 100)
            if (::write(file.fd(), points.data() + at, 100) != 100)
                break;
        file.commit();
    }));
    EXPECT_TRUE(holdsTheEarlier(target));
    const std::vector<std::string> names = namesIn(folder);
    ASSERT_EQ(names.size(), 2u);
    const std::string left = folder + "/" + names[0];
    EXPECT_EQ(ks::test::readFile(left).size(), 1000u);
    CTextDataServerImpl reader;
    EXPECT_FALSE(reader.IsValidDataset(CString(wide(left))));
}

struct Permissions {
    const char* name;
    int earlierMode;  // -1: no earlier file
    mode_t umask;
    unsigned expected;
};

// The written file keeps the earlier file's permissions; a new one gets
// what the process's umask gives a new file.
TEST(TextWriteSpectrum, PermissionsOfTheWrittenFile)
{
    const Permissions cases[] = {
        {"over a private file", 0600, 022, 0600},
        {"over a group-readable file", 0640, 077, 0640},
        {"over an executable file", 0755, 022, 0755},
        {"new file, umask 022", -1, 022, 0644},
        {"new file, umask 077", -1, 077, 0600},
    };
    int i = 0;
    for (const Permissions& c : cases) {
        const std::string folder = freshFolder("mode" + std::to_string(i++));
        const std::string target = folder + "/run.txt";
        if (c.earlierMode >= 0) {
            ks::test::writeFile(target, kEarlier);
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.earlierMode)), 0);
        }
        const mode_t previous = ::umask(c.umask);
        CTextDataIO io;
        const bool written = io.WriteSpectrum(wide(target), spectrumOf(3));
        ::umask(previous);
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(modeOf(target), c.expected) << c.name;
    }
}

// A name that links to a spectrum file: the file linked to is written, the
// link stays.
TEST(TextWriteSpectrum, WritingThroughALinkKeepsTheLink)
{
    const std::string folder = freshFolder("link");
    const std::string real = folder + "/real.txt";
    const std::string link = folder + "/link.txt";
    ks::test::writeFile(real, kEarlier);
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    CTextDataIO io;
    ASSERT_TRUE(io.WriteSpectrum(wide(link), spectrumOf(1)));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ks::test::readFile(real), "100.000000\t1000.000000\r\n");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"link.txt", "real.txt"}));
}

// A name that is no regular file is written in place, never replaced by a
// file; a FIFO without a reader fails at once instead of blocking.
TEST(TextWriteSpectrum, WhatIsNoFileIsWrittenInPlace)
{
    const std::string folder = freshFolder("special");
    const std::string fifo = folder + "/pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CTextDataIO io;
    EXPECT_FALSE(io.WriteSpectrum(wide(fifo), spectrumOf(1)));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(io.WriteSpectrum(wide(folder), spectrumOf(1)));  // a folder
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"pipe.txt"});
    EXPECT_TRUE(io.WriteSpectrum(L"/dev/null", spectrumOf(1)));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
