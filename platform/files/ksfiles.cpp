#include "ksfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <signal.h>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace ks {
namespace {

// Lower-case partner of an upper-case letter in a block where upper and
// lower alternate (upper on even or on odd code points).
bool inPairs(char32_t c, char32_t first, char32_t last, bool upperEven)
{
    return c >= first && c <= last && ((c % 2 == 0) == upperEven);
}

// UTF-8 decoding that keeps every byte: a byte outside valid UTF-8 maps
// to U+DC80..U+DCFF (never a real character of a name), so two different
// byte strings never decode alike.
std::u32string decodeUtf8(const std::string& s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) { out.push_back(b); ++i; continue; }
        if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; }
        else { out.push_back(0xDC00 + b); ++i; continue; }
        bool ok = i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (c & 0x3F);
        }
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) { out.push_back(0xDC00 + b); ++i; continue; }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

template <class S>
int compareFolded(const S& a, const S& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char32_t fa = foldCase(static_cast<char32_t>(a[i]));
        const char32_t fb = foldCase(static_cast<char32_t>(b[i]));
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

template <class S>
int compareTotal(const S& a, const S& b)
{
    if (const int c = compareFolded(a, b))
        return c;
    return a < b ? -1 : (b < a ? 1 : 0);
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// A path of any length as a folder and a name below it, for the *at calls.
// The system takes less than PATH_MAX bytes in one call, yet a user
// reaches deeper files by relative paths, and the readers make every path
// absolute: a longer path is walked a piece at a time (each piece ending
// at a separator, shorter than PATH_MAX), following links and ".." as one
// call would. A shorter path is the current folder and the path itself.
class PathAt {
public:
    explicit PathAt(const char* path) : m_path(path)
    {
        const size_t size = std::strlen(path);
        if (size < PATH_MAX)
            return;
        size_t at = 0;
        while (size - at >= PATH_MAX) {
            const size_t cut = std::string_view(path + at, PATH_MAX - 1).rfind('/');
            if (cut == std::string_view::npos) {
                fail(ENAMETOOLONG);
                return;
            }
            // The first piece of an absolute path is "/..." itself.
            const std::string piece(path + at, cut + 1);
            int fd;
            do
                fd = ::openat(m_folder, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                fail(errno);
                return;
            }
            closeFolder();
            m_folder = fd;
            at += cut + 1;
            while (path[at] == '/')
                ++at;
        }
        m_rest = path[at] ? path + at : ".";
        m_path = m_rest.c_str();
    }
    ~PathAt() { closeFolder(); }
    PathAt(const PathAt&) = delete;
    PathAt& operator=(const PathAt&) = delete;

    // False (errno set) when a folder on the way could not be reached.
    bool reached() const
    {
        if (m_error)
            errno = m_error;
        return m_error == 0;
    }
    int folder() const { return m_folder; }
    const char* name() const { return m_path; }

private:
    void fail(int err)
    {
        closeFolder();
        m_folder = AT_FDCWD;
        m_error = err;
    }
    void closeFolder()
    {
        if (m_folder != AT_FDCWD)
            ::close(m_folder);
    }

    int m_folder = AT_FDCWD;
    int m_error = 0;
    std::string m_rest;
    const char* m_path;
};

// A path the system takes in one call goes to the plain calls, as before
// the walk was there.
int statAt(const char* path, struct stat& st, int flags)
{
    const PathAt at(path);
    if (!at.reached())
        return -1;
    if (at.folder() == AT_FDCWD)
        return flags & AT_SYMLINK_NOFOLLOW ? ::lstat(path, &st) : ::stat(path, &st);
    return ::fstatat(at.folder(), at.name(), &st, flags);
}

DIR* openFolderListing(const char* path)
{
    const PathAt at(path);
    if (!at.reached())
        return nullptr;
    if (at.folder() == AT_FDCWD)
        return opendir(path);
    const int fd = ::openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir && fd >= 0)
        ::close(fd);
    return dir;
}

// The entries of `folder` as `make` turns each dirent into one, or nothing
// (errno set) when it cannot be opened or its listing breaks off.
template <class Entry, class Make>
std::optional<std::vector<Entry>> listEntries(const std::string& folder, Make make)
{
    std::vector<Entry> entries;
    std::unique_ptr<DIR, DirCloser> dir(openFolderListing(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return std::nullopt;
    // readdir answers no entry both at the end and on an error (errno
    // set): a listing that broke off is no listing, not a shorter one.
    errno = 0;
    while (const dirent* e = readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            entries.push_back(make(*e));
        errno = 0;
    }
    if (errno != 0) {
        const int err = errno;
        dir.reset();
        errno = err;
        return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<std::string>> rawListing(const std::string& folder)
{
    return listEntries<std::string>(folder, [](const dirent& e) { return std::string(e.d_name); });
}

std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

}  // namespace

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c < 0x100)
        return c;
    // Latin Extended-A.
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';
    if (inPairs(c, 0x100, 0x12F, true) || inPairs(c, 0x132, 0x137, true) ||
        inPairs(c, 0x139, 0x148, false) || inPairs(c, 0x14A, 0x177, true) ||
        inPairs(c, 0x179, 0x17E, false))
        return c + 1;
    // Latin Extended-B, the regular runs.
    if (inPairs(c, 0x1CD, 0x1DC, false) || inPairs(c, 0x1DE, 0x1EF, true) ||
        inPairs(c, 0x1F8, 0x21F, true) || inPairs(c, 0x222, 0x233, true))
        return c + 1;
    // Greek.
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c == 0x3C2) return 0x3C3;  // final sigma folds with sigma
    // Cyrillic.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c == 0x4C0) return 0x4CF;
    if (inPairs(c, 0x460, 0x481, true) || inPairs(c, 0x48A, 0x4BF, true) ||
        inPairs(c, 0x4C1, 0x4CE, false) || inPairs(c, 0x4D0, 0x52F, true))
        return c + 1;
    // Armenian.
    if (c >= 0x531 && c <= 0x556) return c + 48;
    // Latin Extended Additional.
    if (c == 0x1E9E) return 0xDF;
    if (inPairs(c, 0x1E00, 0x1E95, true) || inPairs(c, 0x1EA0, 0x1EFF, true))
        return c + 1;
    // Full-width Latin.
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

wchar_t foldCase(wchar_t c)
{
    return static_cast<wchar_t>(foldCase(static_cast<char32_t>(c)));
}

char32_t upperCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // Built once from the fold itself, so the two never disagree. The
    // first code point folding to a letter is its capital (I before
    // dotted I, S before long s); ß keeps itself as C libraries do.
    static const std::unordered_map<char32_t, char32_t> capitals = [] {
        std::unordered_map<char32_t, char32_t> m;
        auto add = [&m](char32_t from, char32_t to) {
            for (char32_t u = from; u <= to; ++u) {
                const char32_t f = foldCase(u);
                if (f != u && f != 0xDF)
                    m.emplace(f, u);
            }
        };
        add(0x80, 0x1FFF);
        add(0xFF21, 0xFF3A);
        m[0x3C2] = 0x3A3;  // final sigma capitalises as sigma
        return m;
    }();
    const auto it = capitals.find(c);
    return it == capitals.end() ? c : it->second;
}

wchar_t upperCase(wchar_t c)
{
    return static_cast<wchar_t>(upperCase(static_cast<char32_t>(c)));
}

std::wstring upperCase(const std::wstring& text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = upperCase(c);
    return out;
}

std::wstring foldCase(const std::wstring& text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = foldCase(c);
    return out;
}

std::string foldCaseUtf8(const std::string& text)
{
    // Re-encode the folded code points; bytes that were not valid UTF-8
    // are written back as they were.
    std::string out;
    out.reserve(text.size());
    for (char32_t c : decodeUtf8(text)) {
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out.push_back(static_cast<char>(c - 0xDC00));
            continue;
        }
        appendUtf8(out, foldCase(c));
    }
    return out;
}

std::string printableText(const std::string& text)
{
    // Printable ASCII throughout (most texts): nothing to escape.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return text;
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char b) {
        static const char digits[] = "0123456789ABCDEF";
        out += "\\x";
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    };
    for (char32_t c : decodeUtf8(text)) {
        if (c >= 0xDC80 && c <= 0xDCFF)
            escape(static_cast<unsigned char>(c - 0xDC00));
        else if (c < 0x20 || c == 0x7F)
            escape(static_cast<unsigned char>(c));
        else if (c >= 0x80 && c < 0xA0) {  // C1 controls: both bytes of their UTF-8
            escape(0xC2);
            escape(static_cast<unsigned char>(c));
        } else
            appendUtf8(out, c);
    }
    return out;
}

std::string printableText(const std::wstring& text)
{
    return printableText(fileNameFromWide(text));
}

int compareNoCase(const std::wstring& a, const std::wstring& b)
{
    return compareTotal(a, b);
}

int compareNoCaseUtf8(const std::string& a, const std::string& b)
{
    if (const int c = compareFolded(decodeUtf8(a), decodeUtf8(b)))
        return c;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool equalNoCase(const std::wstring& a, const std::wstring& b)
{
    return compareFolded(a, b) == 0;
}

bool equalNoCaseUtf8(const std::string& a, const std::string& b)
{
    return a == b || compareFolded(decodeUtf8(a), decodeUtf8(b)) == 0;
}

std::wstring wideFromFileName(const std::string& name)
{
    const std::u32string decoded = decodeUtf8(name);
    return std::wstring(decoded.begin(), decoded.end());
}

std::string fileNameFromWide(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const char32_t c = static_cast<char32_t>(w);
        if (c >= 0xDC80 && c <= 0xDCFF)
            out.push_back(static_cast<char>(c - 0xDC00));
        else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            appendUtf8(out, 0xFFFD);
        else
            appendUtf8(out, c);
    }
    return out;
}

bool isValidUtf8(const std::string& text)
{
    for (char32_t c : decodeUtf8(text))
        if (c >= 0xDC80 && c <= 0xDCFF)
            return false;
    return true;
}

std::optional<std::string> findNameNoCase(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = ENOENT;
        return std::nullopt;
    }
    if (name == "." || name == "..")
        return name;
    struct stat st;
    if (statAt(join(folder, name).c_str(), st, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    std::optional<std::vector<std::string>> names = rawListing(folder);
    if (!names)
        return std::nullopt;  // errno tells why
    std::sort(names->begin(), names->end());
    const std::u32string wanted = decodeUtf8(name);
    for (const auto& n : *names)
        if (compareFolded(decodeUtf8(n), wanted) == 0)
            return n;
    errno = ENOENT;
    return std::nullopt;
}

std::optional<std::string> findPathNoCase(const std::string& folder, const std::string& relative)
{
    return findPathNoCase(folder, relative, findNameNoCase);
}

std::optional<std::string> findPathNoCase(
    const std::string& folder, const std::string& relative,
    std::optional<std::string> (*findName)(const std::string& folder, const std::string& name))
{
    std::string path = folder;
    size_t start = 0;
    bool any = false;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        const auto found = findName(path, part);
        if (!found)
            return std::nullopt;
        path = join(path, *found);
        any = true;
    }
    if (!any)
        return folder.empty() ? std::nullopt : std::optional<std::string>(folder);
    return path;
}

std::optional<std::vector<std::string>> tryListFolderNoCase(const std::string& folder)
{
    std::optional<std::vector<std::string>> names = rawListing(folder);
    if (names)
        std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
            return compareNoCaseUtf8(a, b) < 0;
        });
    return names;
}

std::optional<std::vector<FolderEntry>> tryListFolderTyped(const std::string& folder)
{
    return listEntries<FolderEntry>(folder, [](const dirent& e) { return FolderEntry{e.d_name, e.d_type}; });
}

std::vector<std::string> listFolderNoCase(const std::string& folder)
{
    return tryListFolderNoCase(folder).value_or(std::vector<std::string>());
}

int aboveStandardDescriptors(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const int moved = ::fcntl(fd, fdFlags != -1 && (fdFlags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
    const int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

int openAboveStandard(const char* path, int flags, unsigned mode)
{
    // A signal may interrupt an open on a network or FUSE file system; the
    // file is still there to open.
    const PathAt at(path);
    if (!at.reached())
        return -1;
    int fd;
    do
        fd = at.folder() == AT_FDCWD ? ::open(path, flags, static_cast<mode_t>(mode))
                                     : ::openat(at.folder(), at.name(), flags, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return aboveStandardDescriptors(fd);
}

namespace {

ssize_t readUpToAt(int fd, void* out, size_t size, const uint64_t* at)
{
    char* to = static_cast<char*>(out);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = at ? ::pread(fd, to + done, size - done, static_cast<off_t>(*at + done))
                             : ::read(fd, to + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t readUpTo(int fd, void* out, size_t size) { return readUpToAt(fd, out, size, nullptr); }

ssize_t readUpTo(int fd, void* out, size_t size, uint64_t at) { return readUpToAt(fd, out, size, &at); }

int readWholeFile(int fd, size_t limit, std::string& out)
{
    out.clear();
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > limit)
        return EFBIG;
    try {
        // One byte past the size: the read that meets the end finds room.
        const size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 0;
        if (out.capacity() < expected)
            out.reserve(expected);
        // One byte past the limit shows a file larger than the limit.
        const size_t most = limit < SIZE_MAX ? limit + 1 : limit;
        size_t have = 0;
        for (;;) {
            // The room held, else half as much again as was read (at least
            // 64 KiB); have <= limit < most here.
            size_t room = out.capacity() > have ? out.capacity() : have + std::max<size_t>(65536, have / 2);
            if (room < have)
                room = most;  // past the addresses: as far as the limit
            out.resize(std::min(room, most));
            const ssize_t n = readUpTo(fd, &out[have], out.size() - have);
            if (n < 0) {
                const int err = errno;
                out.clear();
                return err;
            }
            have += static_cast<size_t>(n);
            if (have > limit) {
                out.clear();
                return EFBIG;
            }
            if (have < out.size()) {
                out.resize(have);
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        return ENOMEM;
    } catch (const std::length_error&) {
        out.clear();
        return ENOMEM;
    }
}

int readWholeFile(const std::string& path, size_t limit, std::string& out)
{
    out.clear();
    const int fd = openRegularFile(path);
    if (fd < 0)
        return errno;
    const int err = readWholeFile(fd, limit, out);
    ::close(fd);
    return err;
}

int waitForFlock(int fd, int operation)
{
    while (::flock(fd, operation) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

int createRegularFile(const char* path, int flags, unsigned mode, bool truncate)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Without O_TRUNC and non-blocking: a FIFO must neither hold the open
    // (no reader) nor be taken for the file, and nothing is emptied before
    // the name is known to hold a regular file. Made with O_EXCL first, so
    // that a later step that fails removes only a file this call made.
    const int open = (flags & ~(O_TRUNC | O_EXCL)) | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = openAboveStandard(path, open | O_EXCL, mode);
    const bool made = fd >= 0;
    if (fd < 0 && errno == EEXIST && !(flags & O_EXCL))
        fd = openAboveStandard(path, open, mode);
    if (fd < 0) {
        // A FIFO without a reader answers ENXIO.
        if (errno == ENXIO)
            errno = EINVAL;
        return -1;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (!err) {
        const int fl = fcntl(fd, F_GETFL);
        err = testhook::failure("fcntl");
        if (!err && (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1 || (truncate && ::ftruncate(fd, 0) != 0)))
            err = errno;
    }
    if (err) {
        // Only while the name still holds the file made here.
        struct stat named;
        if (made && statAt(path, named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino) {
            const PathAt at(path);
            if (at.folder() == AT_FDCWD)
                ::unlink(path);
            else if (at.reached())
                ::unlinkat(at.folder(), at.name(), 0);
        }
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

EndingSignalsHeld::EndingSignalsHeld()
{
    sigset_t held;
    sigfillset(&held);
    for (int sig : {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU})
        sigdelset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &m_before);
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

namespace testhook {
namespace {

std::mutex g_failuresMutex;

// What tests asked to fail: call name, errno. The environment's list is
// read once, at the first question.
std::map<std::string, int>& failures()
{
    static std::map<std::string, int> calls = [] {
        std::map<std::string, int> fromEnvironment;
        const char* e = std::getenv("KESTROM_TEST_FAIL_CALLS");
        std::string list = e ? e : "";
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find(',', at);
            if (end == std::string::npos)
                end = list.size();
            const std::string item = list.substr(at, end - at);
            const size_t eq = item.find('=');
            if (eq != std::string::npos && eq > 0)
                fromEnvironment[item.substr(0, eq)] = std::atoi(item.c_str() + eq + 1);
            at = end + 1;
        }
        return fromEnvironment;
    }();
    return calls;
}

std::atomic<bool> g_anyFailure{std::getenv("KESTROM_TEST_FAIL_CALLS") != nullptr};

}  // namespace

void failCall(const std::string& call, int err)
{
    std::lock_guard<std::mutex> lock(g_failuresMutex);
    if (err)
        failures()[call] = err;
    else
        failures().erase(call);
    g_anyFailure = !failures().empty();
}

int failure(const char* call)
{
    if (!g_anyFailure)
        return 0;
    std::lock_guard<std::mutex> lock(g_failuresMutex);
    const auto it = failures().find(call);
    return it == failures().end() ? 0 : it->second;
}

}  // namespace testhook

int openRegularFile(const std::string& path, int flags)
{
    return openRegularFile(path.c_str(), flags);
}

int openRegularFile(const char* path, int flags)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    if (flags & O_CREAT) {
        errno = EINVAL;
        return -1;
    }
    const int fd = openAboveStandard(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::FILE* openRegularFileStream(const std::string& path, const char* mode)
{
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string m = mode;
    int flags;
    if (m[0] == 'r')
        flags = m.find('+') != std::string::npos ? O_RDWR : O_RDONLY;
    else {
        errno = EINVAL;  // w and a create: never a reader's open
        return nullptr;
    }
    const int fd = openRegularFile(path, flags);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, mode);
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

int statPath(const std::string& path, struct stat& st, bool followLinks)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    return statAt(path.c_str(), st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return statPath(path, st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return statPath(path, st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string currentFolder()
{
    std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

template <class Char>
bool isSeparator(Char c)
{
    return c == Char('/') || c == Char('\\');
}

// `path` below `folder` (an absolute folder), "./" in front of it dropped.
template <class Text>
Text below(const Text& folder, const Text& path)
{
    using Char = typename Text::value_type;
    size_t from = 0;
    while (from + 1 < path.size() && path[from] == Char('.') && isSeparator(path[from + 1])) {
        from += 2;
        while (from < path.size() && isSeparator(path[from]))
            ++from;
    }
    Text rest = path.substr(from);
    if (rest.size() == 1 && rest[0] == Char('.'))
        rest.clear();
    if (rest.empty())
        return folder;
    return folder + (isSeparator(folder.back()) ? Text() : Text(1, Char('/'))) + rest;
}

template <class Text>
bool isAbsolute(const Text& path)
{
    return path.empty() || isSeparator(path[0]);
}

bool deniedErrno(int e)
{
    return e == EACCES || e == EPERM;
}

}  // namespace

std::string absolutePath(const std::string& path)
{
    if (isAbsolute(path))
        return path;
    const std::string folder = currentFolder();
    return folder.empty() ? path : below(folder, path);
}

std::wstring absolutePath(const std::wstring& path)
{
    if (isAbsolute(path))
        return path;
    const std::string folder = currentFolder();
    return folder.empty() ? path : below(wideFromFileName(folder), path);
}

bool readingDenied(const std::string& path)
{
    struct stat st;
    if (path.empty())
        return false;
    if (statPath(path, st) != 0)
        return deniedErrno(errno);
    const int wanted = S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK;
    const PathAt at(path.c_str());
    return (!at.reached() || ::faccessat(at.folder(), at.name(), wanted, AT_EACCESS) != 0) && deniedErrno(errno);
}

std::optional<std::string> deniedEntry(const std::string& folder)
{
    if (!isFolder(folder) || readingDenied(folder))
        return std::nullopt;
    for (const std::string& name : listFolderNoCase(folder)) {
        const std::string path = folder + (isSeparator(folder.back()) ? "" : "/") + name;
        if (readingDenied(path))
            return path;
    }
    return std::nullopt;
}

}  // namespace ks
