/*
 * Implements CKSFileStat. Set trims trailing separators from the path and asks the file system for
 * the path's status through FileSystemPath. It then splits the stored path into a "/"-separated
 * directory, a name, and an extension taken at the last dot. Update reruns Set only for a
 * different path, and GetFolder and ParentExists work from the stored parts without splitting the
 * path again.
 */
#include "ksfilestat.h"

#include "ksfiles.h"
#include "kstextutil.h"

#include <cstring>

namespace {

// Success means ks::statPath answered 0 for the path's UTF-8 form with "\" turned into "/"; any
// other answer counts as a missing path.
bool queryStatus(const std::wstring& path, struct stat& status)
{
    return ks::statPath(FileSystemPath(path), status) == 0;
}

}  // namespace

std::string FileSystemPath(const std::wstring& path)
{
    std::wstring slashed = path;
    for (wchar_t& c : slashed)
        if (c == L'\\')
            c = L'/';
    // The bytes of a name that was no UTF-8 come back as they were.
    return ks::fileNameFromWide(slashed);
}

CKSFileStat::CKSFileStat(const std::wstring& path) : m_nStatResult(-1)
{
    std::memset(&m_Status, 0, sizeof m_Status);
    Set(path);
}

CKSFileStat::~CKSFileStat() = default;

void CKSFileStat::Set(const std::wstring& path)
{
    m_Directory.clear();
    m_FileName.clear();
    m_Extension.clear();
    m_nStatResult = -1;
    std::memset(&m_Status, 0, sizeof m_Status);
    m_Path = path;
    // The loop stops at one character, so a lone "/" stays the root instead of becoming empty. For
    // example, "data//" becomes "data".
    while (m_Path.size() > 1 && IsPathSeparator(m_Path.back()))
        m_Path.pop_back();
    if (m_Path.empty())
        return;
    if (queryStatus(m_Path, m_Status))
        m_nStatResult = 0;

    size_t nameStart = 0;
    // Scans back to the last separator of either kind. nameStart lands just past it, or stays 0
    // when there is none, so "dir\sub/f.txt" gives directory "dir/sub/" and name "f.txt".
    for (size_t i = m_Path.size(); i > 0; --i)
        if (IsPathSeparator(m_Path[i - 1])) {
            nameStart = i;
            break;
        }
    m_Directory = m_Path.substr(0, nameStart);
    for (wchar_t& c : m_Directory)
        if (c == L'\\')
            c = L'/';
    const std::wstring name = m_Path.substr(nameStart);
    const size_t dot = name.rfind(L'.');
    // A name without a dot, and the entries "." and "..", are kept whole as the name. Otherwise
    // the last dot starts the extension: "a.tar.gz" splits into "a.tar" and ".gz", and ".cfg" into
    // an empty name and ".cfg".
    if (dot == std::wstring::npos || name == L"." || name == L"..") {
        m_FileName = name;
    } else {
        m_FileName = name.substr(0, dot);
        m_Extension = name.substr(dot);
    }
}

void CKSFileStat::Update(const std::wstring& path)
{
    if (path != m_Path)
        Set(path);
}

std::wstring CKSFileStat::GetFolder(bool withDirectory) const
{
    std::wstring folder = m_Directory;
    // The root alone is its own folder: no second separator after it.
    if (withDirectory && IsDirectory() && !(m_FileName.empty() && m_Extension.empty()))
        folder += m_FileName + m_Extension + L'/';
    return folder;
}

bool CKSFileStat::ParentExists() const
{
    if (Exists())
        return true;
    // cut is the index of the last separator. When there is none, or it sits at index 0 (a child
    // of the root), there is no parent left to query.
    size_t cut = std::wstring::npos;
    for (size_t i = m_Path.size(); i > 0; --i)
        if (IsPathSeparator(m_Path[i - 1])) {
            cut = i - 1;
            break;
        }
    if (cut == std::wstring::npos || cut == 0)
        return true;
    struct stat status;
    return queryStatus(m_Path.substr(0, cut), status);
}
