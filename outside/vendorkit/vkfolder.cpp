/*
 * Turns BSTR paths into UTF-8 file-system paths with '/' separators, finds a named entry in a
 * folder without regard to case, and answers UTF-8 text as new BSTRs. When a folder cannot be
 * listed, findInFolder leaves the reason as failure note through noteUnreadable and keeps errno
 * for its caller.
 */
#include "vkfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ksfailurenote.h"
#include "ksfiles.h"

namespace vendorkit {

std::string fileSystemPath(BSTR path)
{
    // The length comes from SysStringLen, so embedded zeros are kept; a null BSTR has length zero.
    std::wstring wide(path ? path : L"", SysStringLen(path));
    std::replace(wide.begin(), wide.end(), L'\\', L'/');
    return ks::fileNameFromWide(wide);
}

std::optional<std::string> findInFolder(const std::string& folder, const std::string& name)
{
    const std::string where = folder.empty() ? std::string(".") : folder;
    const std::optional<std::string> found = ks::findNameNoCase(where, name);
    if (!found) {
        // A folder that could not be listed may hold the file: said, so
        // that the open failing for want of it names why.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            noteUnreadable(where, std::strerror(error));
        errno = error;
        return std::nullopt;
    }
    // An empty folder is searched as "." but answered with the bare name.
    if (folder.empty())
        return *found;
    return folder.back() == '/' ? folder + *found : folder + "/" + *found;
}

void noteUnreadable(const std::string& file, const std::string& why)
{
    ks::setFailureNote(ks::wideFromFileName(file + ": " + why));
}

std::wstring wideText(std::string_view utf8)
{
    return ks::wideFromFileName(std::string(utf8));
}

HRESULT textOut(std::string_view utf8, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const std::wstring wide = wideText(utf8);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace vendorkit
