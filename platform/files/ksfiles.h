// Files and names as the components expect them on a system whose file
// names are case-sensitive: one case fold that does not depend on the
// process locale, a lookup of a name inside a folder without regard to
// case (keeping the case found), a listing sorted the same way, and one
// way to open a file that refuses anything but a regular file (a FIFO or
// device named like a dataset must never block or feed endless bytes).
//
// Names and paths are UTF-8 (a byte that is not part of valid UTF-8
// stands for itself and only matches itself). Wide text is UTF-32.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace ks {

// Simple lower-case fold of one code point: ASCII, Latin-1, Latin
// Extended-A and B (the common pairs), Greek, Cyrillic, Armenian and the
// full-width Latin letters. Identical in every process whatever setlocale
// was called with; characters outside these blocks fold to themselves.
char32_t foldCase(char32_t c);
wchar_t foldCase(wchar_t c);

// The upper-case partner within the same blocks (the inverse of
// foldCase: upperCase(foldCase(c)) is the first code point that folds
// to it), for the calls that upper-case text rather than compare it.
// ß keeps itself (as C libraries do); final sigma capitalises as sigma.
char32_t upperCase(char32_t c);
wchar_t upperCase(wchar_t c);
std::wstring upperCase(const std::wstring& text);

// Folded copies and comparisons (0 when equal without regard to case,
// <0 / >0 by folded code point order, then by the original text so the
// order is total).
std::wstring foldCase(const std::wstring& text);
std::string foldCaseUtf8(const std::string& text);
int compareNoCase(const std::wstring& a, const std::wstring& b);
int compareNoCaseUtf8(const std::string& a, const std::string& b);
bool equalNoCase(const std::wstring& a, const std::wstring& b);
bool equalNoCaseUtf8(const std::string& a, const std::string& b);

// Text (UTF-8) as it may stand in a line a program prints: control
// characters and bytes outside valid UTF-8 are written as \xNN (each
// byte), the rest as it stands. Every program shows every text it did not
// write itself so (paths, arguments, names and values read from a file or
// the registry): such a text can neither end the line, nor forge another,
// nor drive the terminal.
std::string printableText(const std::string& text);
// The same for wide text (a BSTR, a registry string): as its file-name
// bytes (fileNameFromWide), so a name that was no UTF-8 shows its bytes.
std::string printableText(const std::wstring& text);

// A file name (UTF-8) as wide text: each byte outside valid UTF-8 becomes
// U+DC80..U+DCFF, so names that differ stay different.
std::wstring wideFromFileName(const std::string& name);
// The inverse: wide text as the bytes of a file name, U+DC80..U+DCFF as
// the byte they stand for, so fileNameFromWide(wideFromFileName(n)) == n
// for every n. Other values that are no character (surrogates, beyond
// U+10FFFF) become U+FFFD.
std::string fileNameFromWide(const std::wstring& text);
// True when `text` is valid UTF-8 throughout (no byte stands for itself).
bool isValidUtf8(const std::string& text);

// The entry of `folder` whose name equals `name` without regard to case,
// as it is written in the folder. An exact match wins; among several
// entries that differ only in case the first in byte order is answered.
// Nothing when the folder cannot be read or has no such entry: errno is
// then ENOENT for no such entry, else the error that kept the folder from
// being listed (whole). `name` must be one name (no separator).
std::optional<std::string> findNameNoCase(const std::string& folder, const std::string& name);

// `relative` (components separated by '/' or '\\') resolved below
// `folder` one component at a time with findNameNoCase; answers the full
// path as found ("folder/Found/Name") or nothing (errno as there).
std::optional<std::string> findPathNoCase(const std::string& folder, const std::string& relative);
// The same with another lookup of one name in one folder (findNameNoCase's
// contract), for a reader that keeps its own listings.
std::optional<std::string> findPathNoCase(
    const std::string& folder, const std::string& relative,
    std::optional<std::string> (*findName)(const std::string& folder, const std::string& name));

// The names in `folder` (without "." and ".."), sorted without regard to
// case (then by bytes). Empty when the folder cannot be read, also when
// its listing breaks off part way (an error of the file system): a part
// of a folder is never answered as all of it.
std::vector<std::string> listFolderNoCase(const std::string& folder);
// The same, or nothing with errno set when the folder cannot be read or
// its listing breaks off: for a reader that must tell a folder it could
// not read from an empty one.
std::optional<std::vector<std::string>> tryListFolderNoCase(const std::string& folder);

// One entry of a listing: its name and its type as the listing gives it
// (DT_REG, DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system does not
// say, and a link is not followed: statPath tells then).
struct FolderEntry {
    std::string name;
    unsigned char type;
};
// The entries of `folder` (without "." and ".."), in the system's order,
// with their types: for a reader that must tell folders from files among
// many entries without a status call for each. Nothing with errno set, as
// tryListFolderNoCase.
std::optional<std::vector<FolderEntry>> tryListFolderTyped(const std::string& folder);

// Opens `path` with `flags` (O_RDONLY by default; O_CLOEXEC is always
// added) only when it is a regular file. The open itself never waits (it
// is made non-blocking, so a FIFO without a writer does not hang); the
// non-blocking flag is cleared again before the descriptor is returned.
// Answers the descriptor, or -1 with errno set: the open's own error, or
// EISDIR for a folder and EINVAL for a FIFO, socket or device.
int openRegularFile(const std::string& path, int flags = O_RDONLY);
// The same for a C string (null answers -1 with ENOENT), for plain C
// interfaces that build no std::string.
int openRegularFile(const char* path, int flags = O_RDONLY);

// A descriptor of a stored file never lies on 0, 1 or 2: a program run with
// standard input, output or error closed (cron, a service, `>&- 2>&-`)
// would have its prints and warnings written into the file. `fd` when it
// is above 2 (or -1); otherwise a copy above 2 with the same close-on-exec
// flag, the low one closed again (it stays closed, as the program had
// it). -1 with errno when no copy can be made (fd is closed then).
// Done before any lock is taken on the file: closing the low descriptor
// would drop a record lock.
int aboveStandardDescriptors(int fd);
// open(2) with the descriptor kept above 2 (aboveStandardDescriptors).
int openAboveStandard(const char* path, int flags, unsigned mode = 0);

// Reads up to `size` bytes into `out`, at the descriptor's place or, with
// `at`, at that offset (the descriptor's place left alone): interrupted
// calls are made again and short counts read on, so the count is short
// only at the end of the file. -1 with errno when the system refuses.
ssize_t readUpTo(int fd, void* out, size_t size);
ssize_t readUpTo(int fd, void* out, size_t size, uint64_t at);

// Reads a whole file into `out`: the one reader of every file taken whole
// (hives, the settings file, manifests, molfiles, run descriptions), and
// its one answer for a file that changes while it is read. The file is
// what the reads find up to its end: its size at the start only refuses
// at once what is larger than `limit` and reserves room (room the caller
// reserved serves as well). A file that grows meanwhile is read on to the
// end the reads meet, one that shrinks to where they meet it; one that
// is, or grows, larger than `limit` is refused (EFBIG), never answered in
// part, as no failed read is. 0, or the errno (`out` empty then): EFBIG,
// ENOMEM where no room can be had, the read's own.
int readWholeFile(int fd, size_t limit, std::string& out);
// The same for a path opened with openRegularFile (its errors: ENOENT,
// EISDIR for a folder, EINVAL for a FIFO, socket or device).
int readWholeFile(const std::string& path, size_t limit, std::string& out);

// Waits for flock(2) `operation` (LOCK_EX or LOCK_SH) on `fd` for as long
// as another holder keeps it; a wait a signal interrupted is taken up
// again. The one wait of the locks by which programs take turns at a file
// (the registry's hive and folder locks, the record files' lock): a
// holder holds only for the steps of one change, and a waiter that gave
// up would fail a change the user asked for. 0, or the errno: where the
// file system keeps no such locks (ENOLCK, EOPNOTSUPP), each caller says
// whether it goes on without.
int waitForFlock(int fd, int operation);

// How a writer makes (or empties) a file it writes whole: created when
// missing (`mode` less the umask), emptied when `truncate`, only when it
// is a regular file; a FIFO (with or without a reader), socket or device
// is refused at once with EINVAL, a folder with EISDIR, as
// openRegularFile refuses them, and nothing at the name is changed then.
// `flags` adds to O_CREAT (O_WRONLY or O_RDWR, O_EXCL); the descriptor is
// close-on-exec, blocking, above 2. -1 with errno on failure; a file the
// call made is removed again then.
int createRegularFile(const char* path, int flags, unsigned mode, bool truncate);

// Holds back, in the calling thread while it lives, every signal whose
// default action ends the process: all but SIGKILL and SIGSTOP (which
// cannot be held), SIGCHLD, SIGCONT, SIGURG and SIGWINCH (ignored by
// default) and SIGTSTP, SIGTTIN and SIGTTOU (which stop it). So SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2 and the
// real-time signals among them. Nested holds keep them held; one that came
// meanwhile is taken when the outermost ends. A fault of the thread's own
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) is delivered even so. For a set of
// steps that is only whole when all of them are made (the renames of
// several files, the link and rename of a file replaced whole).
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t m_before;  // the thread's signal mask before
};

// The same as a stdio stream ("rb", "r+b", ...; creating modes are
// refused with EINVAL: a file that does not exist yet is no reader's
// input). Null with errno set on failure.
std::FILE* openRegularFileStream(const std::string& path, const char* mode = "rb");

// Every call here that takes a path takes one of any length: a path of
// PATH_MAX bytes or more (a deep folder reached by a relative path, then
// made absolute) is walked a piece at a time, as the system cannot take it
// in one call.

// stat(2), or lstat(2) without `followLinks`, of a path of any length.
// 0, or -1 with errno set (ENOENT for an empty path).
int statPath(const std::string& path, struct stat& st, bool followLinks = true);

// True when `path` names a regular file (following links).
bool isRegularFile(const std::string& path);
// True when `path` names a folder (following links).
bool isFolder(const std::string& path);

// `path` as an absolute path: a path starting with a separator ('/' or
// '\\') as it is, any other below the current folder ("./" in front of it
// dropped, "." the current folder itself; nothing else is resolved: ".."
// and links stay as written, as the file system takes them). Readers may
// take a path apart at its separators (a dataset folder above an
// experiment), which a bare name has none of. Empty stays empty; where the
// current folder cannot be had, the path is answered as given.
std::string absolutePath(const std::string& path);
std::wstring absolutePath(const std::wstring& path);

// True when the user may not read `path` (a file: read it; a folder: list
// it and reach what it holds) or may not reach it at all (a folder above it
// that cannot be searched): its permissions, not its format, keep it from
// a reader. False for a path that is not there, and for what the user may
// read.
bool readingDenied(const std::string& path);
// The first entry of `folder` (in listFolderNoCase order) that
// readingDenied, as the folder and its name; nothing when every entry may
// be read, or the folder itself cannot be.
std::optional<std::string> deniedEntry(const std::string& folder);

namespace testhook {
// Makes every later call `call` of the file code ("fchown", "listxattr",
// "fcntl", ...; those that check testhook::failure) fail with `err`,
// without being made; 0 ends it. Process-wide, for tests of failures the
// system seldom gives. A program takes the same from its environment:
// KESTROM_TEST_FAIL_CALLS="fchown=122,listxattr=5" (errno numbers).
void failCall(const std::string& call, int err);
// The errno `call` is to fail with, or 0 (the call is made).
int failure(const char* call);
}  // namespace testhook

}  // namespace ks
