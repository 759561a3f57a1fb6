/*
 * Builds and parses the "progid; path" data-source string and recognises a raw file by its
 * extension and a byte signature. Parsing stops at the first NUL and needs a non-empty name before
 * the first semicolon. It skips white space, then takes the path up to the next semicolon or the
 * end. The probe reads the first 20 bytes and compares eight of them with the signature text.
 */
#include "tavriondatasource.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>

#include <unistd.h>

#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksfilestat.h"
#include "kstextutil.h"

namespace {

// Fields of a data-source string are read at most this long (the buffers
// the string was read into held a path of MAX_PATH characters).
constexpr size_t kMaxSourceField = 258;

// The signature: "Pardinel" in the low bytes of bytes 2 to 17.
constexpr size_t kSignatureBytes = 20;
const char kSignature[] = "Pardinel";

bool IsRawExtension(const std::wstring& path)
{
    if (path.size() < 4)
        return false;
    std::wstring tail = path.substr(path.size() - 4);
    return ToLower(tail) == L".raw";
}

}  // namespace

std::wstring MakeTavrionDataSource(const std::wstring& path)
{
    return std::wstring(kTavrionProgID) + L"; " + path;
}

bool ParseTavrionDataSource(const std::wstring& dataSource, std::wstring& path)
{
    const std::wstring text = dataSource.substr(0, dataSource.find(L'\0'));
    const size_t semicolon = text.find(L';');
    // Fails with no semicolon, an empty name, or a name longer than kMaxSourceField.
    if (semicolon == std::wstring::npos || semicolon == 0 || semicolon > kMaxSourceField)
        return false;
    size_t start = semicolon + 1;
    while (start < text.size() && std::iswspace(static_cast<wint_t>(text[start])))
        ++start;
    const size_t end = std::min(text.find(L';', start), text.size());
    if (end == start || end - start > kMaxSourceField)
        return false;
    // The name is compared without regard to case, only after both length checks pass.
    if (CompareNoCase(text.substr(0, semicolon), kTavrionProgID) != 0)
        return false;
    // Any further field after a second semicolon is dropped.
    path = text.substr(start, end - start);
    return true;
}

bool IsTavrionRawFile(const std::wstring& path)
{
    if (!IsRawExtension(path))
        return false;
    const int fd = ks::openRegularFile(FileSystemPath(path));
    if (fd < 0) {
        ks::noteProbeFailure(path, errno);
        return false;
    }
    unsigned char bytes[kSignatureBytes];
    const ssize_t got = ks::readUpTo(fd, bytes, sizeof bytes);
    // errno is taken before close, which may change it; a short read without an error is not
    // noted.
    const int error = got < 0 ? errno : 0;
    close(fd);
    if (error)
        ks::noteProbeFailure(path, error);
    // A file shorter than 20 bytes is never a raw file.
    if (got != static_cast<ssize_t>(sizeof bytes))
        return false;
    // Byte 2 + 2i holds signature character i; the bytes in between and bytes 18 and 19 are not
    // checked.
    for (size_t i = 0; i < 8; ++i)
        if (bytes[2 + 2 * i] != static_cast<unsigned char>(kSignature[i]))
            return false;
    return true;
}

