/*
 * Lists the mounted file systems of a Linux system as the drives of the browse dialogs, and
 * answers the dialogs' folder listings and path splits. The mount-table text is parsed into
 * mounts: escaped fields are decoded, pseudo and system mounts are dropped, a later mount over a
 * point replaces an earlier one, and each gets a drive type from its file-system type, its folder
 * or its device's removable flag. "/" is added when absent and always sorted first. Mounts()
 * caches the list until DriveRoots clears the cache, and DriveType and SplitStartPath read through
 * it.
 */
#include "browseplatform.h"
#include "ksfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Both kinds of slash count, so a path written with backslashes splits the same way as one with
// slashes.
bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Mount-table fields escape blanks, tabs, newlines and backslashes as
// three octal digits.
std::string unescapeMountField(const std::string& s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        // Each backslash followed by three octal digits becomes the byte they give: "\040" is
        // (0<<6)|(4<<3)|0 = 32, a blank, so "/mnt/my\040disk" reads "/mnt/my disk"; i then skips
        // the three digits. A backslash without three octal digits after it is copied as it
        // stands.
        if (s[i] == '\\' && i + 3 < s.size() &&
            std::all_of(s.begin() + i + 1, s.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            r += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
        } else {
            r += s[i];
        }
    }
    return r;
}

std::wstring wideFromUtf8(const std::string& s)
{
    // QString reads the std::string as UTF-8 before widening it.
    return QString::fromStdString(s).toStdWString();
}

bool startsWithFolder(const std::string& path, const std::string& folder)
{
    // Matches whole path components only: "/run/media" lies in "/run", but "/running" does not.
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// File systems that hold no user files.
const std::set<std::string> kPseudoFileSystems = {
    "proc",    "sysfs",      "devpts",    "devtmpfs",   "cgroup",  "cgroup2",   "mqueue",   "securityfs",
    "debugfs", "tracefs",    "pstore",    "bpf",        "configfs", "fusectl",  "hugetlbfs", "autofs",
    "binfmt_misc", "efivarfs", "nsfs",    "rpc_pipefs", "selinuxfs", "nfsd",
};

const std::set<std::string> kNetworkFileSystems = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs", "davfs", "fuse.sshfs",
    "sshfs", "fuse.davfs2", "fuse.rclone", "lustre",
};

const std::set<std::string> kOpticalFileSystems = {"iso9660", "udf"};
const std::set<std::string> kRamFileSystems = {"tmpfs", "ramfs"};

// Whether the block device behind a mount reports itself as removable.
bool deviceRemovable(const std::string& device)
{
    // Only device nodes are checked; a source such as "tmpfs" or a network share never counts as
    // removable here.
    if (device.compare(0, 5, "/dev/") != 0)
        return false;
    const std::string name = device.substr(device.rfind('/') + 1);
    // The first file that reads as a number decides, and only 1 means removable. The second path
    // reads the flag of the device one level up, for a partition whose own folder has none.
    for (const std::string& file :
         {"/sys/class/block/" + name + "/removable", "/sys/class/block/" + name + "/../removable"}) {
        std::ifstream in(file);
        int value = 0;
        if (in >> value)
            return value == 1;
    }
    return false;
}

struct ParsedMount {
    std::string device;
    std::string point;
    std::string type;
};

// Takes the first three blank-separated fields of each line (device, folder, type). A line with
// fewer fields, or whose folder is not absolute after unescaping, is skipped. The type field is
// not unescaped.
std::vector<ParsedMount> parseLines(const std::string& text)
{
    std::vector<ParsedMount> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ParsedMount m;
        if (!(fields >> m.device >> m.point >> m.type))
            continue;
        m.device = unescapeMountField(m.device);
        m.point = unescapeMountField(m.point);
        if (m.point.empty() || m.point[0] != '/')
            continue;
        out.push_back(m);
    }
    return out;
}

bool hiddenMount(const ParsedMount& m)
{
    // A pseudo file-system type hides its mount even at "/", since this test comes before the root
    // test. Below that, anything under /proc, /sys or /dev is hidden, as is anything under /run
    // except /run/media.
    if (kPseudoFileSystems.count(m.type))
        return true;
    if (m.point == "/")
        return false;
    for (const char* system : {"/proc", "/sys", "/dev"})
        if (startsWithFolder(m.point, system))
            return true;
    if (startsWithFolder(m.point, "/run") && !startsWithFolder(m.point, "/run/media"))
        return true;
    return false;
}

UINT mountType(const ParsedMount& m)
{
    // The file-system type decides before the folder does: a tmpfs mounted under /media is a RAM
    // disk, not removable media.
    if (kNetworkFileSystems.count(m.type))
        return KS_DRIVE_REMOTE;
    if (kOpticalFileSystems.count(m.type))
        return KS_DRIVE_CDROM;
    if (kRamFileSystems.count(m.type))
        return KS_DRIVE_RAMDISK;
    if (startsWithFolder(m.point, "/media") || startsWithFolder(m.point, "/run/media"))
        return KS_DRIVE_REMOVABLE;
    return KS_DRIVE_FIXED;
}

class NoNetwork : public KSNetEnumeration {
public:
    // A network that has nothing to enumerate, from the first call on.
    DWORD Next(size_t, std::vector<KSNetResource>&) override { return KS_NET_NO_MORE_ITEMS; }
};

// Set through KSSetBrowsePlatform; while null, the shared Linux platform answers.
KSBrowsePlatform* g_platform = nullptr;

}  // namespace

std::vector<std::wstring> KSSplitAtSeparators(const std::wstring& path)
{
    // A leading separator gives an empty first part, and so does each doubled separator, while a
    // trailing one adds nothing: L"/a//b/" splits into "", "a", "", "b".
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : path) {
        if (isSeparator(c)) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

KSLinuxBrowsePlatform::KSLinuxBrowsePlatform(std::string mountTable) : m_mountTable(std::move(mountTable)) {}

std::vector<KSLinuxBrowsePlatform::Mount> KSLinuxBrowsePlatform::ParseMountTable(const std::string& text)
{
    // A later mount over the same point hides the earlier one.
    std::vector<Mount> mounts;
    bool haveRoot = false;
    for (const ParsedMount& m : parseLines(text)) {
        const std::wstring point = wideFromUtf8(m.point);
        // Earlier entries at this point go before the hidden test, so a hidden mount laid over a
        // visible one removes that one as well.
        mounts.erase(std::remove_if(mounts.begin(), mounts.end(), [&](const Mount& x) { return x.point == point; }),
                     mounts.end());
        if (hiddenMount(m))
            continue;
        Mount mount;
        mount.point = point;
        mount.type = mountType(m);
        // Only a mount typed fixed is upgraded; a type decided by the file-system name stays as it
        // is.
        if (mount.type == KS_DRIVE_FIXED && deviceRemovable(m.device))
            mount.type = KS_DRIVE_REMOVABLE;
        if (m.point == "/")
            haveRoot = true;
        mounts.push_back(mount);
    }
    if (!haveRoot) {
        // "/" is always there, even when the table does not say how.
        Mount root;
        root.point = L"/";
        mounts.push_back(root);
    }
    // The comparison keeps "/" first. The rest sort without regard to case, and stable_sort keeps
    // table order among points that compare equal.
    std::stable_sort(mounts.begin(), mounts.end(), [](const Mount& a, const Mount& b) {
        if (a.point == L"/" || b.point == L"/")
            return a.point == L"/" && b.point != L"/";
        return ks::compareNoCase(a.point, b.point) < 0;
    });
    return mounts;
}

const std::vector<KSLinuxBrowsePlatform::Mount>& KSLinuxBrowsePlatform::Mounts()
{
    if (!m_loaded) {
        // A table that cannot be read gives empty text, so the list holds only the added "/".
        std::ifstream in(m_mountTable);
        std::stringstream text;
        text << in.rdbuf();
        m_mounts = ParseMountTable(text.str());
        // A mount point that is no folder (a file bound into a container)
        // cannot be browsed.
        m_mounts.erase(std::remove_if(m_mounts.begin(), m_mounts.end(),
                                      [](const Mount& m) {
                                          return !QFileInfo(QString::fromStdWString(m.point)).isDir();
                                      }),
                       m_mounts.end());
        m_loaded = true;
    }
    return m_mounts;
}

std::vector<std::wstring> KSLinuxBrowsePlatform::DriveRoots()
{
    // Asked once as each dialog starts: read the table again, media come
    // and go.
    m_loaded = false;
    std::vector<std::wstring> roots;
    for (const Mount& m : Mounts())
        roots.push_back(m.point);
    return roots;
}

UINT KSLinuxBrowsePlatform::DriveType(const std::wstring& root)
{
    // Exact comparison against the cached list; a root that is not a current mount point answers
    // KS_DRIVE_NO_ROOT_DIR.
    for (const Mount& m : Mounts())
        if (m.point == root)
            return m.type;
    return KS_DRIVE_NO_ROOT_DIR;
}

std::wstring KSLinuxBrowsePlatform::DriveText(const std::wstring& root)
{
    return root;
}

std::unique_ptr<KSNetEnumeration> KSLinuxBrowsePlatform::OpenNetwork(DWORD, const KSNetResource*)
{
    return std::make_unique<NoNetwork>();
}

bool KSLinuxBrowsePlatform::ListFolder(const std::wstring& folderPath, std::vector<KSFolderEntry>& entries)
{
    entries.clear();
    const std::string folder = QString::fromStdWString(folderPath).toStdString();
    // The folder must be readable and searchable; otherwise the call fails with an empty list.
    if (!ks::isFolder(folder) || ::access(folder.c_str(), R_OK | X_OK) != 0)
        return false;
    std::wstring prefix = folderPath;
    if (prefix.empty() || !isSeparator(prefix.back()))
        prefix += L'/';
    // Avoids a doubled slash when building each entry's UTF-8 path: folder "/" gives "/name", and
    // "/data" gives "/data/name".
    const std::string slash = folder.empty() || folder.back() != '/' ? "/" : "";
    // "." and ".." first, as the platform's folder listings have them (the
    // dialogs skip them), then the names sorted without regard to case.
    // A listing that fails part way is no listing: an empty folder would
    // be shown for one whose names could not be read.
    std::optional<std::vector<std::string>> listed = ks::tryListFolderNoCase(folder);
    if (!listed)
        return false;
    std::vector<std::string> names{".", ".."};
    for (std::string& name : *listed)
        names.push_back(std::move(name));
    for (const std::string& name : names) {
        KSFolderEntry e;
        e.name = wideFromUtf8(name);
        e.path = prefix + e.name;
        e.folder = ks::isFolder(folder + slash + name);
        entries.push_back(std::move(e));
    }
    return true;
}

std::vector<std::wstring> KSLinuxBrowsePlatform::SplitStartPath(const std::wstring& path)
{
    std::wstring p(path);
    // Backslashes become slashes first. A relative path is split as it stands, with no drive part.
    std::replace(p.begin(), p.end(), L'\\', L'/');
    if (p.empty() || p[0] != L'/')
        return KSSplitAtSeparators(p);

    // An absolute path starts at the drive of the deepest mount point
    // that holds it; the rest is walked folder by folder.
    std::wstring best = L"/";
    for (const std::wstring& root : DriveRoots()) {
        const UINT type = DriveType(root);
        // Roots whose type lies outside the range from KS_DRIVE_REMOVABLE to KS_DRIVE_RAMDISK are
        // passed over; "/" is the starting choice whatever its type.
        if (type < KS_DRIVE_REMOVABLE || type > KS_DRIVE_RAMDISK)
            continue;
        // "/" holds every absolute path. Another root holds only the path equal to it, or one that
        // continues with a slash after it, so "/media/usb" does not hold "/media/usbstick/x".
        const bool holds = p == root || root == L"/" ||
                           (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == L'/');
        if (holds && root.size() > best.size())
            best = root;
    }
    std::vector<std::wstring> parts{best};
    // The rest after the chosen root is split, with empty parts dropped. For
    // "/media/usb/run1/x.txt" under mount "/media/usb" the result is "/media/usb", "run1",
    // "x.txt".
    for (const std::wstring& part : KSSplitAtSeparators(p.substr(std::min(best.size(), p.size()))))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

KSBrowsePlatform& KSCurrentBrowsePlatform()
{
    // A platform set through KSSetBrowsePlatform wins. Otherwise one Linux platform, built on
    // first use, serves every caller.
    if (g_platform)
        return *g_platform;
    static KSLinuxBrowsePlatform linuxPlatform;
    return linuxPlatform;
}

KSBrowsePlatform* KSSetBrowsePlatform(KSBrowsePlatform* platform)
{
    // Hands back the platform it replaces so the caller can put it back; passing null returns to
    // the Linux platform.
    KSBrowsePlatform* previous = g_platform;
    g_platform = platform;
    return previous;
}
