// The Linux platform under the dataset dialog: drives from the mount
// table, start paths mapped to mount points, real folder listings.
#include "browsefakes.h"
#include "ksbrowsedialogs.h"
#include "ksfailcall.h"
#include "kstest.h"
#include "opendialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <sys/stat.h>

namespace {

// Converts a UTF-8 path to the wide string the platform calls take, reading the bytes as UTF-8
// through QString.
std::wstring wide(const std::string& s)
{
    return QString::fromStdString(s).toStdWString();
}

// Creates the folder and any missing parents; a failure reports the path, but the assertion only
// returns from this helper, so the calling test goes on.
void makeDir(const std::string& path)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))) << path;
}

TEST(BrowseLinuxPlatform, MountTableGivesDrivesAndTypes)
{
    // The table mixes the kinds the parser sorts. The pseudo file systems (proc, sysfs, cgroup2,
    // tmpfs under /dev and /run) are left out, tmpfs at /tmp is kept as a RAM disk, and mounts
    // under /media and /run/media are removable. It also holds the network types nfs4 and cifs,
    // iso9660 as a CD-ROM, an octal-escaped space (\040), and a line too short to parse, which is
    // skipped.
    const std::string table =
        "overlay / overlay rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "/dev/sdb1 /run/media/ann/STICK vfat rw 0 0\n"
        "/dev/sdc1 /media/Camera exfat rw 0 0\n"
        "srv:/export /mnt/nas nfs4 rw 0 0\n"
        "//srv/share /mnt/win cifs rw 0 0\n"
        "/dev/sr0 /mnt/cdrom iso9660 ro 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sda3 /mnt/with\\040space ext4 rw 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "garbage\n"
        "/dev/sda4 /Data xfs rw 0 0\n";
    const auto mounts = KSLinuxBrowsePlatform::ParseMountTable(table);
    std::vector<std::pair<std::wstring, UINT>> got;
    for (const auto& m : mounts)
        got.emplace_back(m.point, m.type);
    // The result is ordered by mount point in code-unit order, not table order: "/Data" comes
    // second because uppercase sorts before lowercase, though it is the last line of the table.
    const std::vector<std::pair<std::wstring, UINT>> expected = {
        {L"/", KS_DRIVE_FIXED},
        {L"/Data", KS_DRIVE_FIXED},
        {L"/home", KS_DRIVE_FIXED},
        {L"/media/Camera", KS_DRIVE_REMOVABLE},
        {L"/mnt/cdrom", KS_DRIVE_CDROM},
        {L"/mnt/nas", KS_DRIVE_REMOTE},
        {L"/mnt/win", KS_DRIVE_REMOTE},
        {L"/mnt/with space", KS_DRIVE_FIXED},
        {L"/run/media/ann/STICK", KS_DRIVE_REMOVABLE},
        {L"/tmp", KS_DRIVE_RAMDISK},
    };
    EXPECT_EQ(got, expected);

    // "/" is there even when the table does not list it.
    const auto bare = KSLinuxBrowsePlatform::ParseMountTable("");
    // An empty table still yields exactly one entry.
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].point, L"/");
}

TEST(BrowseLinuxPlatform, StartPathsMapToTheDeepestMountPoint)
{
    const std::string dir = ks::test::tempDir();
    makeDir(dir + "/home/user/data");
    makeDir(dir + "/homework");
    // The table lists dir/home, which exists, and dir/missing, which is never created.
    const std::string tableFile = dir + "/mounts";
    ks::test::writeFile(tableFile, "overlay / overlay rw 0 0\n/dev/sda2 " + dir + "/home ext4 rw 0 0\n"
                                   "/dev/sda9 " + dir + "/missing ext4 rw 0 0\n");
    KSLinuxBrowsePlatform platform(tableFile);
    const std::wstring d = wide(dir);

    // A mount point that is no folder here is no drive.
    EXPECT_EQ(platform.DriveRoots(), (std::vector<std::wstring>{L"/", d + L"/home"}));
    // An ext4 mount that exists is a fixed drive.
    EXPECT_EQ(platform.DriveType(d + L"/home"), KS_DRIVE_FIXED);
    // A listed mount point with no folder behind it reports KS_DRIVE_NO_ROOT_DIR rather than its
    // file system type.
    EXPECT_EQ(platform.DriveType(d + L"/missing"), KS_DRIVE_NO_ROOT_DIR);
    // The text shown for a drive is its mount point path unchanged.
    EXPECT_EQ(platform.DriveText(d + L"/home"), d + L"/home");

    // A start path and the parts SplitStartPath must give: first the deepest mount point holding
    // it, then each folder or file name below it.
    struct Case {
        std::wstring path;
        std::vector<std::wstring> parts;
    };
    const std::vector<Case> cases = {
        {d + L"/home/user/data/x.ds", {d + L"/home", L"user", L"data", L"x.ds"}},
        {d + L"/home", {d + L"/home"}},
        {d + L"/home/", {d + L"/home"}},
        // Backslashes count as separators too.
        {wide(QDir::toNativeSeparators(QString::fromStdString(dir)).toStdString()) + L"\\home\\user",
         {d + L"/home", L"user"}},
        // Only whole folder names match a mount point.
        {d + L"/homework/a", [&] {
             // dir/homework does not fall under the dir/home mount, so it splits under "/" and
             // every folder of the temporary directory becomes a part; substr(1) drops the leading
             // slash before splitting.
             std::vector<std::wstring> p{L"/"};
             for (const std::wstring& part : KSSplitAtSeparators(d.substr(1)))
                 p.push_back(part);
             p.push_back(L"homework");
             p.push_back(L"a");
             return p;
         }()},
        {L"//var///log", {L"/", L"var", L"log"}},
        {L"/", {L"/"}},
        {L"relative/path", {L"relative", L"path"}},
    };
    // Repeated separators collapse ("//var///log"), a trailing slash adds no part, and a relative
    // path is split without any mount point.
    for (const Case& c : cases)
        EXPECT_EQ(platform.SplitStartPath(c.path), c.parts) << QString::fromStdWString(c.path).toStdString();

    // No network on Linux.
    auto net = platform.OpenNetwork(KS_RESOURCE_CONTEXT, nullptr);
    // The network enumerator exists, but its first Next reports no more items and adds no entries.
    std::vector<KSNetResource> entries;
    ASSERT_TRUE(net);
    // The cast compares against the DWORD that Next returns.
    EXPECT_EQ(net->Next(kKSNetworkBufferBytes, entries), static_cast<DWORD>(KS_NET_NO_MORE_ITEMS));
    EXPECT_TRUE(entries.empty());
}

TEST(BrowseLinuxPlatform, ListsFoldersWithDotEntriesAndFullPaths)
{
    const std::string dir = ks::test::tempDir() + "/list";
    makeDir(dir + "/Sub");
    makeDir(dir + "/.hidden");
    ks::test::writeFile(dir + "/b.ds", "x");
    ks::test::writeFile(dir + "/A.txt", "x");
    KSLinuxBrowsePlatform platform;
    std::vector<KSFolderEntry> entries;
    // The trailing slash on the folder is accepted; each entry's path is the folder joined to the
    // name by exactly one slash.
    ASSERT_TRUE(platform.ListFolder(wide(dir) + L"/", entries));
    std::vector<std::wstring> names;
    for (const KSFolderEntry& e : entries) {
        names.push_back(e.name);
        EXPECT_EQ(e.path, wide(dir) + L"/" + e.name);
    }
    // "." and ".." come first, then the names in order without regard to case (A, b, S). Hidden
    // entries are listed.
    EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L".hidden", L"A.txt", L"b.ds", L"Sub"}));
    // Index 5 is "Sub", a folder; index 4 is "b.ds", a file.
    EXPECT_TRUE(entries[5].folder);
    EXPECT_FALSE(entries[4].folder);
    // A file named as a folder, or a path that does not exist, gives false.
    EXPECT_FALSE(platform.ListFolder(wide(dir) + L"/b.ds/", entries));
    EXPECT_FALSE(platform.ListFolder(wide(dir) + L"/none/", entries));
}

// A folder whose listing fails, at once or part way, is not listed: it
// was answered as an empty folder.
TEST(BrowseLinuxPlatform, AListingThatFailsIsNoListing)
{
    const std::string dir = ks::test::tempDir() + "/failing";
    makeDir(dir + "/Sub");
    ks::test::writeFile(dir + "/a.ds", "x");
    KSLinuxBrowsePlatform platform;
    std::vector<KSFolderEntry> entries;
    // Each case fails the first or the third call of opendir or readdir with EIO.
    for (const char* call : {"opendir", "readdir"})
        for (unsigned nth : {1u, 3u}) {
            const ks::test::FailCall fail{call, nth, EIO, false, dir};
            SCOPED_TRACE(ks::test::describe(fail));
            const ks::test::FailCallScope scope(fail);
            const bool listed = platform.ListFolder(wide(dir) + L"/", entries);
            // A listing that never makes the nth call injects nothing, and its result is not
            // judged.
            if (scope.injected() == 0)
                continue;
            EXPECT_FALSE(listed);
            // Entries read before a part-way failure are not handed back.
            EXPECT_TRUE(entries.empty());
        }
    // With the injection scope gone, the same folder lists again: ".", "..", "Sub" and "a.ds" make
    // four.
    ASSERT_TRUE(platform.ListFolder(wide(dir) + L"/", entries));
    EXPECT_EQ(entries.size(), 4u);
}

// Builds dir/tree/data holding run.ds, a folder sub with three.ds3 and notes.doc, and a folder
// empty with nothing, all over the fake providers.
class BrowseLinuxModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpFakeProviders();
        access = newDataAccess();
        dir = ks::test::tempDir() + "/tree";
        makeDir(dir + "/data/sub");
        makeDir(dir + "/data/empty");
        ks::test::writeFile(dir + "/data/run.ds", "x");
        ks::test::writeFile(dir + "/data/sub/three.ds3", "x");
        ks::test::writeFile(dir + "/data/sub/notes.doc", "x");
    }
    void TearDown() override
    {
        // The dialog was given the addresses of server and injection, so it is destroyed before
        // they are released; the fake providers go last, after every object that may use them.
        dialog.reset();
        if (injection)
            injection->Release();
        if (server)
            server->Release();
        access.reset();
        tearDownFakeProviders();
    }
    // Opens an injection-mode dialog at the start path with no filters; smart chooses whether
    // expand buttons are decided by looking inside folders. The chosen server and injection land
    // in the fixture's fields.
    COpenDialogTree& open(const std::wstring& start, bool smart)
    {
        dialog = std::make_unique<COpenDialog>(accessObject(access.get()), &server, &injection,
                                               COpenDialog::ModeInjection, smart, false, std::vector<KSComboFilter>{},
                                               start);
        dialog->initialize();
        return *dialog->Tree();
    }

    std::string dir;
    ks::ComPtr<IKSDataAccess> access;
    IKSDataServer* server = nullptr;
    IKSInjection* injection = nullptr;
    std::unique_ptr<COpenDialog> dialog;
};

TEST_F(BrowseLinuxModel, WalkThroughAMountedFolder)
{
    const std::string tableFile = ks::test::tempDir() + "/mounts";
    // The tree folder itself is mounted as tmpfs, so it becomes a root of its own.
    ks::test::writeFile(tableFile, "overlay / overlay rw 0 0\ntmpfs " + dir + " tmpfs rw 0 0\n");
    KSLinuxBrowsePlatform platform(tableFile);
    ScopedBrowsePlatform scoped(platform);
    const std::wstring d = wide(dir);

    COpenDialogTree& tree = open(d + L"/data/run.ds", true);
    // The roots are "/", the mount, and the network entry; "/" is left unexpanded because the
    // start path lies under the other root.
    ASSERT_EQ(tree.Roots().size(), 3u);
    EXPECT_EQ(tree.Roots()[0]->text, L"/");
    EXPECT_EQ(tree.Roots()[1]->text, d);
    // A tmpfs mount outside /dev and /run takes the RAM-disk drive image.
    EXPECT_EQ(tree.Roots()[1]->image, KS_DRIVE_RAMDISK);
    EXPECT_EQ(tree.Roots()[2]->text, L"Network Neighborhood");
    EXPECT_FALSE(tree.Roots()[0]->expanded);

    KSBrowseNode* data = tree.Find({d, L"data"});
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->expanded);
    // Folder paths end with a slash; the "/" root gives just "/".
    EXPECT_EQ(tree.NodePath(data), d + L"/data/");
    EXPECT_EQ(tree.NodePath(tree.Roots()[0].get()), L"/");
    // Smart boxes: "sub" holds a dataset, "empty" nothing.
    EXPECT_TRUE(tree.Child(data, L"sub")->hasButton);
    EXPECT_FALSE(tree.Child(data, L"empty")->hasButton);

    KSBrowseNode* run = tree.Child(data, L"run.ds");
    // The start file is selected, and a dataset selection enables OK and sets the injection.
    EXPECT_EQ(tree.Selected(), run);
    EXPECT_EQ(tree.NodeDatasetPath(run), d + L"/data/run.ds");
    EXPECT_TRUE(tree.OkEnabled());
    EXPECT_NE(injection, nullptr);

    KSBrowseNode* sub = tree.Child(data, L"sub");
    // Expanding a node also selects it.
    tree.Expand(sub);
    EXPECT_EQ(tree.Selected(), sub);
    KSBrowseNode* three = tree.Child(sub, L"three.ds3");
    ASSERT_NE(three, nullptr);
    // notes.doc is not listed, so sub shows only the dataset.
    EXPECT_EQ(sub->children.size(), 1u);
    tree.Expand(three);
    // The three.ds3 dataset expands into three children; choosing "Mid" selects injection 3.
    ASSERT_EQ(three->children.size(), 3u);
    tree.Select(tree.Child(three, L"Mid"));
    EXPECT_EQ(tree.NodeInjection(tree.Selected()), 3);
    // Finishing with OK reports the dataset's full path and the chosen injection.
    dialog->finish(IDOK);
    EXPECT_EQ(dialog->ResultPath(), d + L"/data/sub/three.ds3");
    EXPECT_EQ(dialog->ResultInjection(), 3);
}

TEST_F(BrowseLinuxModel, WalkFromTheRootFileSystem)
{
    const std::string tableFile = ks::test::tempDir() + "/mounts";
    ks::test::writeFile(tableFile, "overlay / overlay rw 0 0\n");
    KSLinuxBrowsePlatform platform(tableFile);
    ScopedBrowsePlatform scoped(platform);
    const std::wstring d = wide(dir);

    // With only "/" mounted, the path hangs under "/" with each folder of the temporary directory
    // in between.
    COpenDialogTree& tree = open(d + L"/data/sub", false);
    // The roots are "/" and the network entry.
    ASSERT_EQ(tree.Roots().size(), 2u);
    // "/" and every folder down to the remembered one are expanded.
    std::vector<std::wstring> path{L"/"};
    for (const std::wstring& part : KSSplitAtSeparators(d.substr(1)))
        path.push_back(part);
    path.push_back(L"data");
    path.push_back(L"sub");
    KSBrowseNode* sub = tree.Find(path);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->expanded);
    EXPECT_EQ(tree.Selected(), sub);
    EXPECT_EQ(tree.NodePath(sub), d + L"/data/sub/");
    ASSERT_EQ(sub->children.size(), 1u);
    EXPECT_EQ(sub->children[0]->text, L"three.ds3");
    // A .ds3 file shows the multi-dataset image.
    EXPECT_EQ(sub->children[0]->image, KS_IMAGE_MULTI_DATASET);
    // Boxes not smart: "empty" has one until it is expanded.
    path.pop_back();
    path.push_back(L"empty");
    KSBrowseNode* emptyNode = tree.Find(path);
    ASSERT_NE(emptyNode, nullptr);
    // Without smart boxes every folder gets a button, and expanding one that turns out empty
    // removes it.
    EXPECT_TRUE(emptyNode->hasButton);
    tree.Expand(emptyNode);
    EXPECT_FALSE(emptyNode->hasButton);
}

}  // namespace
