/*
 * Finds files and folders in a Bruker dataset tree without regard to case, tells their types,
 * reads first lines and parameter pairs, and lists experiments and processings. A
 * BrukerListingScope puts a per-thread cache in place: inside it each folder is listed once, names
 * are looked up by binary search in sorted listings, and status and denial answers are kept per
 * path. Entries are marked read or searched as files open and folders list, so
 * DatasetReadingDenied can skip the system check. Outside a scope, lookups go straight to the ks
 * helpers. Listing failures are kept per thread, first only, until TakeListingFailure swaps them
 * out, so callers clear it before an operation and take it after.
 */
#include "brukerlayout.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksfilestat.h"
#include "kshive.h"
#include "kstextutil.h"

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

std::wstring wide(const std::string& utf8)
{
    return ks::reg::wideFromUtf8(utf8);
}

// Each thread keeps its own failure, and only TakeListingFailure empties it.
thread_local ListingFailure t_listingFailure;

// A folder that could not be listed, kept (the first) when the system
// failed, not when the folder is missing or refused.
void keepListingFailure(const std::string& folder, int error)
{
    // The first kept error wins and later ones are dropped until taken. ENOENT, ENOTDIR and EACCES
    // are never kept, because they describe the tree rather than a failing system call.
    if (t_listingFailure.error == 0 && error != 0 && error != ENOENT && error != ENOTDIR && error != EACCES)
        t_listingFailure = {wide(folder), error};
}

// What a listing scope keeps of one entry of a listed folder.
struct CachedEntry {
    std::string name;
    // DT_LNK and DT_UNKNOWN carry no type, so subFolders and typeOf need a status call for them.
    unsigned char type;     // as the listing gave it (DT_REG, DT_DIR, ...)
    bool read = false;      // a file opened, a folder listed in this scope
    bool searched = false;  // a folder something inside was reached through
};

struct CachedListing {
    int error = 0;                     // why the listing failed; 0: listed
    std::vector<CachedEntry> entries;  // in byte order
    // Folded names and their entries, ordered by the folded name and then
    // by bytes; made at the first lookup that needs them.
    std::vector<std::pair<std::string, size_t>> folded;
    bool foldedMade = false;
};

struct CachedStatus {
    int error;  // 0: the status call succeeded
    mode_t mode;
};

// All three maps are keyed by the folderKey spelling, so "a/b" and "a/b/" share one listing,
// status and denial answer.
struct ListingCache {
    std::unordered_map<std::string, CachedListing> listings;
    std::unordered_map<std::string, CachedStatus> statuses;
    std::unordered_map<std::string, bool> denied;
};

// Null outside any scope. Set and deleted only by the outermost BrukerListingScope on the thread,
// so nested scopes share one cache.
thread_local ListingCache* t_cache = nullptr;

std::string joinName(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // Avoids a doubled separator: "/" and "x" give "/x", and "a" and "x" give "a/x".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// One spelling per folder: no trailing separators, "." for none.
std::string folderKey(const std::string& path)
{
    std::string key = path;
    // "a/b//" becomes "a/b", "/" stays "/" because of the size guard, and "" becomes ".".
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key.empty() ? std::string(".") : key;
}

// The folder holding `key` and the name in it; false for a path without
// a name to look up ("/", ".", "..", a name of its own).
bool splitKey(const std::string& key, std::string& parent, std::string& name)
{
    const size_t cut = key.rfind('/');
    name = cut == std::string::npos ? key : key.substr(cut + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    // "x" gives parent "." and name "x", "/x" gives parent "/", and "a//b" gives the prefix "a/",
    // which folderKey trims to "a".
    parent = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : folderKey(key.substr(0, cut));
    return true;
}

// The entry a kept listing holds for the path, or null (no scope, the
// folder not listed in it, no such name).
CachedEntry* keptEntry(const std::string& path)
{
    // Never lists anything: only a parent already listed in this scope can answer, so null means
    // "not known", not "absent".
    if (!t_cache)
        return nullptr;
    std::string parent, name;
    if (!splitKey(folderKey(path), parent, name))
        return nullptr;
    const auto listing = t_cache->listings.find(parent);
    if (listing == t_cache->listings.end() || listing->second.error)
        return nullptr;
    std::vector<CachedEntry>& entries = listing->second.entries;
    // The binary search relies on the entries being sorted by bytes in keptListing.
    const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const CachedEntry& e, const std::string& n) { return e.name < n; });
    return at != entries.end() && at->name == name ? &*at : nullptr;
}

// Something inside `folder` was reached: it and every kept folder above
// it may be searched.
void noteSearched(const std::string& folder)
{
    std::string key = folderKey(folder);
    std::string parent, name;
    // Climbs from the folder towards the root while each folder is an entry of a kept listing. It
    // stops at the first one already marked, so repeated reads under one folder cost one lookup.
    while (CachedEntry* entry = keptEntry(key)) {
        if (entry->searched)
            return;
        entry->searched = true;
        if (!splitKey(key, parent, name))
            return;
        key = parent;
    }
}

// The path was opened or listed: it may be read, and its folder searched.
void noteRead(const std::string& path)
{
    if (CachedEntry* entry = keptEntry(path))
        entry->read = true;
    std::string parent, name;
    // The parent of what was read holds it, so the parent and the kept folders above it are marked
    // searched.
    if (splitKey(folderKey(path), parent, name))
        noteSearched(parent);
}

// The listing of a folder, made once per scope.
CachedListing& keptListing(const std::string& folder)
{
    const std::string key = folderKey(folder);
    const auto kept = t_cache->listings.find(key);
    if (kept != t_cache->listings.end())
        return kept->second;
    CachedListing listing;
    std::optional<std::vector<ks::FolderEntry>> listed = ks::tryListFolderTyped(key);
    if (!listed) {
        // The failure is captured at once. EIO stands in when errno is zero, because error 0 means
        // "listed".
        listing.error = errno ? errno : EIO;
    } else {
        listing.entries.reserve(listed->size());
        for (ks::FolderEntry& e : *listed)
            listing.entries.push_back({std::move(e.name), e.type});
        // Byte order is what keptEntry and findName binary search on.
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const CachedEntry& a, const CachedEntry& b) { return a.name < b.name; });
    }
    // Failed listings are kept too, so a folder that fails is not listed again within the scope.
    CachedListing& made = t_cache->listings.emplace(key, std::move(listing)).first->second;
    if (made.error == 0)
        noteRead(key);
    return made;
}

// ks::findNameNoCase through the scope's listing of the folder: an exact
// name wins, then the first in byte order of the names equal without
// regard to case. A folder that cannot be listed still finds an exact
// name by its status, as a lookup without a listing would.
std::optional<std::string> findName(const std::string& folder, const std::string& name)
{
    if (!t_cache)
        return ks::findNameNoCase(folder, name);
    // An empty name, or one holding a separator, cannot be a single entry of one folder, so it
    // fails with ENOENT like a missing name.
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = ENOENT;
        return std::nullopt;
    }
    // Returned as given without the listing.
    if (name == "." || name == "..")
        return name;
    CachedListing& listing = keptListing(folder);
    if (listing.error) {
        struct stat st;
        // An exact spelling is still found by its status when the folder cannot be listed. On a
        // miss errno is set back to the listing's error, so keepListingFailure records why the
        // folder failed, not the status call's reason.
        if (ks::statPath(joinName(folder, name), st, false) == 0)
            return name;
        errno = listing.error;
        return std::nullopt;
    }
    const std::vector<CachedEntry>& entries = listing.entries;
    const auto exact = std::lower_bound(entries.begin(), entries.end(), name,
                                        [](const CachedEntry& e, const std::string& n) { return e.name < n; });
    // An exact match is taken before any folding, so with both "Acqu" and "acqu" present, asking
    // for "acqu" gets "acqu".
    if (exact != entries.end() && exact->name == name)
        return name;
    // The folded index is built only at the first miss on an exact name, and kept for later
    // lookups in the same listing.
    if (!listing.foldedMade) {
        listing.folded.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            listing.folded.emplace_back(ks::foldCaseUtf8(entries[i].name), i);
        // Stable: among equal folded names the byte order of the entries.
        std::stable_sort(listing.folded.begin(), listing.folded.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        listing.foldedMade = true;
    }
    const std::string wanted = ks::foldCaseUtf8(name);
    const auto found = std::lower_bound(listing.folded.begin(), listing.folded.end(), wanted,
                                        [](const auto& f, const std::string& w) { return f.first < w; });
    // For entries "ACQUS" and "Acqus" and a lookup of "acqus": the exact search misses and both
    // names fold alike. The stable sort keeps byte order ("C" is below "c"), so lower_bound lands
    // on "ACQUS".
    if (found != listing.folded.end() && found->first == wanted)
        return entries[found->second].name;
    errno = ENOENT;
    return std::nullopt;
}

// The type of what the path names (links followed): from the scope's
// listing where it tells a regular file or a folder, else by one status
// call per scope. False when the status call fails.
bool typeOf(const std::string& path, mode_t& mode)
{
    if (!t_cache) {
        struct stat st;
        if (ks::statPath(path, st) != 0)
            return false;
        mode = st.st_mode;
        return true;
    }
    if (const CachedEntry* entry = keptEntry(path)) {
        // Only regular files and folders are taken from the listing. Links and unknown types fall
        // through to a status call that follows links.
        if (entry->type == DT_REG || entry->type == DT_DIR) {
            mode = entry->type == DT_REG ? S_IFREG : S_IFDIR;
            return true;
        }
    }
    const std::string key = folderKey(path);
    auto kept = t_cache->statuses.find(key);
    if (kept == t_cache->statuses.end()) {
        struct stat st;
        const bool ok = ks::statPath(path, st) == 0;
        // A failed status is kept as its errno (EIO if errno was zero) with mode 0, so the path is
        // asked once per scope.
        kept = t_cache->statuses.emplace(key, CachedStatus{ok ? 0 : (errno ? errno : EIO), ok ? st.st_mode : 0})
                   .first;
    }
    if (kept->second.error) {
        // errno is restored from the kept failure, so a repeated lookup reports the same error as
        // the first one.
        errno = kept->second.error;
        return false;
    }
    mode = kept->second.mode;
    return true;
}

bool isRegular(const std::string& path)
{
    mode_t mode = 0;
    return typeOf(path, mode) && S_ISREG(mode);
}

bool isFolder(const std::string& path)
{
    mode_t mode = 0;
    return typeOf(path, mode) && S_ISDIR(mode);
}

bool isFolder(const std::wstring& path)
{
    return isFolder(FileSystemPath(path));
}

// Sub-folders of a folder, as found, sorted without regard to case. A
// listing that fails is kept for TakeListingFailure.
std::vector<std::wstring> subFolders(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    const std::string base = FileSystemPath(folder);
    // Without a scope, one is opened for this call and the function entered again, so the listing
    // below always goes through a cache and is freed on return.
    if (!t_cache) {
        const BrukerListingScope scope;
        return subFolders(folder);
    }
    const CachedListing& listing = keptListing(base);
    if (listing.error) {
        // The failure is kept for TakeListingFailure, and the caller sees an empty list, as for an
        // empty folder.
        keepListingFailure(base, listing.error);
        return names;
    }
    std::vector<const std::string*> found;
    for (const CachedEntry& entry : listing.entries)
        if (entry.type == DT_DIR || ((entry.type == DT_LNK || entry.type == DT_UNKNOWN) &&
                                     isFolder(joinName(base, entry.name))))
            found.push_back(&entry.name);
    // Pointers are sorted to avoid copying names, in case-insensitive order, before being widened.
    std::sort(found.begin(), found.end(),
              [](const std::string* a, const std::string* b) { return ks::compareNoCaseUtf8(*a, *b) < 0; });
    names.reserve(found.size());
    for (const std::string* name : found)
        names.push_back(wide(*name));
    return names;
}

// The processings of one experiment folder.
LONG processingsOf(const std::wstring& experiment, std::vector<std::wstring>* list)
{
    std::wstring pdata;
    if (!FindEntry(experiment, L"pdata", pdata))
        return 0;
    LONG count = 0;
    for (const std::wstring& name : subFolders(pdata)) {
        std::wstring folder = pdata;
        if (!HasParameterPair(JoinPath(folder, name), BrukerProcessingPair))
            continue;
        ++count;
        if (!list)
            break;  // one is enough to qualify
        list->push_back(name);
    }
    return count;
}

}  // namespace

// Only a scope made while no cache exists owns it. Nested scopes leave it alone, so listings made
// under them stay visible to the outer scope.
BrukerListingScope::BrukerListingScope() : m_bOwner(t_cache == nullptr)
{
    if (m_bOwner)
        t_cache = new ListingCache;
}

BrukerListingScope::~BrukerListingScope()
{
    if (m_bOwner) {
        // Drops every kept listing, status and denial answer, so later lookups see the file system
        // afresh.
        delete t_cache;
        t_cache = nullptr;
    }
}

int OpenDatasetFile(const std::wstring& path)
{
    const std::string file = FileSystemPath(path);
    const int fd = ks::openRegularFile(file);
    // Only a successful open marks the file read, which later lets DatasetReadingDenied skip the
    // system check for it.
    if (fd >= 0)
        noteRead(file);
    return fd;
}

std::FILE* OpenDatasetStream(const std::wstring& path)
{
    const std::string file = FileSystemPath(path);
    std::FILE* stream = ks::openRegularFileStream(file, "rb");
    if (stream)
        noteRead(file);
    return stream;
}

bool IsDatasetFile(const std::wstring& path)
{
    return isRegular(FileSystemPath(path));
}

bool IsDatasetFolder(const std::wstring& path)
{
    return isFolder(FileSystemPath(path));
}

bool DatasetReadingDenied(const std::wstring& path)
{
    const std::string p = FileSystemPath(path);
    if (!t_cache)
        return ks::readingDenied(p);
    if (const CachedEntry* entry = keptEntry(p)) {
        // Opened, or listed and reached through: the system said yes.
        if ((entry->type == DT_REG && entry->read) || (entry->type == DT_DIR && entry->read && entry->searched))
            return false;
    }
    const std::string key = folderKey(p);
    const auto kept = t_cache->denied.find(key);
    if (kept != t_cache->denied.end())
        return kept->second;
    // Asked of the system once per path and scope, whatever the answer.
    const bool denied = ks::readingDenied(p);
    t_cache->denied.emplace(key, denied);
    return denied;
}

std::wstring FindInFolder(const std::wstring& path)
{
    size_t cut = path.size();
    // Backs up to just after the last separator. A path ending in a separator has no name and is
    // returned unchanged.
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    const std::wstring name = path.substr(cut);
    if (name.empty())
        return path;
    const std::wstring folder = path.substr(0, cut);
    const std::string where = folder.empty() ? std::string(".") : FileSystemPath(folder);
    const auto found = findName(where, FileSystemPath(name));
    if (!found)
        keepListingFailure(where, errno);
    // The folder keeps the caller's spelling, and only the last component takes the spelling found
    // on disk.
    return found ? folder + wide(*found) : path;
}

bool FindEntry(const std::wstring& folder, const std::wstring& name, std::wstring& path)
{
    if (folder.empty() || name.empty())
        return false;
    // findName is passed as the per-folder lookup, so each component resolves through the scope's
    // listings when one exists.
    const auto found = ks::findPathNoCase(FileSystemPath(folder), FileSystemPath(name), findName);
    if (!found) {
        keepListingFailure(FileSystemPath(folder), errno);
        return false;
    }
    path = folder;
    // The found path is cut at the byte length of the folder as given, and the rest is appended to
    // the caller's folder string.
    JoinPath(path, wide(found->substr(FileSystemPath(folder).size())));
    return true;
}

bool ReadFirstLine(const std::wstring& path, std::wstring& text)
{
    text.clear();
    std::FILE* file = OpenDatasetStream(path);
    if (!file)
        return false;
    char buffer[kBrukerMaxLine + 1];
    size_t length = 0;
    int c;
    // Stops at a newline, a NUL byte, the end of file or kBrukerMaxLine bytes, whichever comes
    // first; the buffer has one extra byte for the terminator.
    while (length < kBrukerMaxLine && (c = getc_unlocked(file)) != EOF && c != '\n' && c != 0)
        buffer[length++] = static_cast<char>(c);
    buffer[length] = '\0';
    std::fclose(file);
    ToWide(buffer, text, static_cast<int>(length));
    Trim(text);
    return true;
}

bool FindExperimentDirectory(const std::wstring& dataset, const std::wstring& expno, const std::wstring& procno,
                             bool& is2D, std::wstring& folder)
{
    std::wstring experiment;
    // An empty expno makes the dataset folder itself the experiment.
    if (expno.empty()) {
        experiment = dataset;
        if (!isFolder(experiment))
            return false;
    } else if (!FindEntry(dataset, expno, experiment) || !isFolder(experiment)) {
        // When no folder is named expno, a folder named expno plus ".ser" is tried.
        if (!FindEntry(dataset, expno + L".ser", experiment) || !isFolder(experiment))
            return false;
    }
    // The extension of the folder's name as found (no status call).
    std::wstring name = experiment;
    // For "/d/3.ser/" the trailing separator goes and the name is "3.ser", whose ".ser" extension,
    // compared without case, sets is2D. "." and ".." never count.
    while (name.size() > 1 && isSeparator(name.back()))
        name.pop_back();
    size_t nameStart = name.size();
    while (nameStart > 0 && !isSeparator(name[nameStart - 1]))
        --nameStart;
    name.erase(0, nameStart);
    const size_t dot = name.rfind(L'.');
    is2D = dot != std::wstring::npos && name != L"." && name != L".." && CompareNoCase(name.substr(dot), L".ser") == 0;
    if (procno.empty()) {
        folder = experiment;
        return true;
    }
    std::wstring processing;
    // "pdata/procno" is resolved through FindEntry, and the result must be a folder.
    if (!FindEntry(experiment, L"pdata/" + procno, processing) || !isFolder(processing))
        return false;
    folder = processing;
    return true;
}

bool LoadDatasetParameters(const std::wstring& dataset, const std::wstring& expno, const std::wstring& procno,
                           bool secondDimension, CBruker& parameters, bool* firstRead)
{
    if (firstRead)
        *firstRead = false;
    bool is2D = false;
    std::wstring folder;
    if (!FindExperimentDirectory(dataset, expno, procno, is2D, folder))
        return false;
    parameters.SetValue(L"KSPath", folder);
    parameters.SetValue(L"KSDataForm", is2D ? L"2D" : L"1D");
    std::wstring base;
    std::wstring line;
    std::wstring file;
    // A title or type file that is there but cannot be read fails the load:
    // without the type the data would be read as another kind of data.
    if (!procno.empty()) {
        if (FindEntry(folder, L"title", file)) {
            if (!ReadFirstLine(file, line))
                return false;
            parameters.SetValue(L"KSTitle", line);
        }
        base = L"proc";
    } else {
        if (FindEntry(folder, L"SPTYPE", file)) {
            if (!ReadFirstLine(file, line))
                return false;
            parameters.SetValue(L"KSDataType", ToUpper(line));
        }
        base = L"acqu";
    }
    // For the second dimension, "acqu2" or "proc2" is read instead, and KSFileName records that
    // base.
    if (secondDimension)
        base += L"2";
    parameters.SetValue(L"KSFileName", base);
    std::wstring path = folder;
    return ReadParameterPair(JoinPath(path, base), parameters, firstRead);
}

bool SplitProcessedPath(const std::wstring& path, std::wstring& folder, std::wstring& name, std::wstring& procno)
{
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'\\')
            c = L'/';
    while (p.size() > 1 && p.back() == L'/')
        p.pop_back();
    std::wstring lower = p;
    ToLower(lower);
    // Searched in a lowercased copy so "/PDATA/" also matches. For "/d/2/pdata/1" this gives
    // folder "/d/", name "2" and procno "1", and returns true (7 is the length of "/pdata/").
    const size_t mark = lower.rfind(L"/pdata/");
    const bool processed = mark != std::wstring::npos;
    std::wstring experiment = processed ? p.substr(0, mark) : p;
    procno = processed ? p.substr(mark + 7) : std::wstring();
    const size_t slash = experiment.rfind(L'/');
    folder = slash == std::wstring::npos ? std::wstring() : experiment.substr(0, slash + 1);
    name = slash == std::wstring::npos ? experiment : experiment.substr(slash + 1);
    return processed;
}

bool LocateDataFile(const std::wstring& path, std::wstring& file)
{
    std::wstring folder;
    std::wstring name;
    std::wstring procno;
    const bool processed = SplitProcessedPath(path, folder, name, procno);
    // The ".ser" test matches anywhere in the name, without case. A processed series reads "2rr",
    // a processed 1D "1r", a raw series "ser" and a raw 1D "fid".
    const bool series = FindNoCase(name, L".ser") != std::wstring::npos;
    const wchar_t* data = processed ? (series ? L"2rr" : L"1r") : (series ? L"ser" : L"fid");
    return FindEntry(path, data, file);
}

bool HasParameterPair(const std::wstring& folder, BrukerParameterKind kind)
{
    const std::wstring base = kind == BrukerAcquisitionPair ? L"acqu" : L"proc";
    std::wstring first;
    std::wstring second;
    // Both files must be found and both must be regular files; a folder of either name does not
    // qualify.
    return FindEntry(folder, base, first) && FindEntry(folder, base + L"s", second) && IsDatasetFile(first) &&
           IsDatasetFile(second);
}

LONG ListExperiments(const std::wstring& dataset, bool withProcessing, std::vector<std::wstring>& list)
{
    const BrukerListingScope scope;
    list.clear();
    for (const std::wstring& name : subFolders(dataset)) {
        std::wstring experiment = dataset;
        JoinPath(experiment, name);
        // A subfolder counts as an experiment only with an "acqu"/"acqus" pair, and with
        // withProcessing it also needs one qualifying processing.
        if (!HasParameterPair(experiment, BrukerAcquisitionPair))
            continue;
        if (withProcessing && processingsOf(experiment, nullptr) == 0)
            continue;
        list.push_back(name);
    }
    return static_cast<LONG>(list.size());
}

std::wstring DeniedDatasetFolder(const std::wstring& dataset)
{
    const BrukerListingScope scope;
    // Returns the first denied folder found, in case-insensitive name order: the experiment, then
    // its "pdata", then, for an experiment with no qualifying processing, each processing folder.
    for (const std::wstring& name : subFolders(dataset)) {
        std::wstring experiment = dataset;
        JoinPath(experiment, name);
        if (DatasetReadingDenied(experiment))
            return experiment;
        std::wstring pdata;
        if (!FindEntry(experiment, L"pdata", pdata) || !isFolder(pdata))
            continue;
        if (DatasetReadingDenied(pdata))
            return pdata;
        if (processingsOf(experiment, nullptr) > 0)
            continue;  // listed; the processing it shows is checked when read
        for (const std::wstring& procno : subFolders(pdata)) {
            std::wstring processing = pdata;
            if (DatasetReadingDenied(JoinPath(processing, procno)))
                return processing;
        }
    }
    return std::wstring();
}

std::wstring DeniedPart(const std::wstring& folder, std::initializer_list<const wchar_t*> names)
{
    if (folder.empty())
        return std::wstring();
    // The folder is checked first, then each named entry that exists in it, in the order given.
    if (DatasetReadingDenied(folder))
        return folder;
    std::wstring path;
    for (const wchar_t* name : names)
        if (FindEntry(folder, name, path) && DatasetReadingDenied(path))
            return path;
    return std::wstring();
}

LONG ListProcessings(const std::wstring& dataset, const std::wstring& expno, std::vector<std::wstring>& list)
{
    const BrukerListingScope scope;
    list.clear();
    bool is2D = false;
    std::wstring experiment;
    if (!FindExperimentDirectory(dataset, expno, std::wstring(), is2D, experiment))
        return 0;
    return processingsOf(experiment, &list);
}

ListingFailure TakeListingFailure()
{
    ListingFailure failure;
    // Hands back the kept failure and leaves a default-constructed one in its place.
    std::swap(failure, t_listingFailure);
    return failure;
}

LONG GetScanCount(const CBruker& acquisition)
{
    std::wstring form;
    std::wstring type;
    acquisition.GetString(L"KSDataForm", form);
    acquisition.GetString(L"KSDataType", type);
    // 1D data or a "TOF" data type is one scan. Otherwise the count is "$NF", and 0 when it is
    // missing or negative.
    if (CompareNoCase(form, L"1D") == 0 || CompareNoCase(type, L"TOF") == 0)
        return 1;
    LONG count = 0;
    if (!acquisition.GetInteger(L"$NF", count) || count < 0)
        return 0;
    return count;
}

namespace {

// The first three bytes of the folder's "SPTYPE" file name a spectrometer
// type this reader takes.
bool spectrometerTypeAccepted(const std::wstring& folder, bool withCompass)
{
    std::wstring file;
    if (!FindEntry(folder, L"SPTYPE", file))
        return false;
    std::FILE* stream = OpenDatasetStream(file);
    if (!stream) {
        ks::noteProbeFailure(file, errno);
        return false;
    }
    char type[3];
    // Only three bytes are read. A read error is noted for the probe, but the answer depends only
    // on whether all three bytes arrived.
    const size_t got = std::fread(type, 1, sizeof type, stream);
    const int error = std::ferror(stream) ? errno : 0;
    std::fclose(stream);
    if (error)
        ks::noteProbeFailure(file, error);
    if (got != sizeof type)
        return false;
    const std::string t(type, sizeof type);
    // "psd" is accepted only when Compass data is wanted.
    return t == "tof" || t == "icr" || (withCompass && t == "psd");
}

bool endsWithName(const std::wstring& path, const std::wstring& name)
{
    // The name must follow a '/' with something before it: "x/fid" matches, but "fid" and "/fid"
    // do not.
    return path.size() > name.size() + 1 && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
           path[path.size() - name.size() - 1] == L'/';
}

bool isBrukerDatasetListed(const std::wstring& path, bool withCompass)
{
    const CKSFileStat stat(path);
    const std::wstring last = stat.GetFileName() + stat.GetExtension();
    // A missing path fails, and so does a last component beginning with a dot other than "." and
    // "..".
    if (!stat.Exists() || (!last.empty() && last[0] == L'.' && last != L"." && last != L".."))
        return false;
    std::wstring p = stat.GetPath();
    for (wchar_t& c : p)
        if (c == L'\\')
            c = L'/';
    for (const wchar_t* name : {L"fid", L"analysis.baf"})
        if (endsWithName(p, name)) {
            // A path naming "fid" or "analysis.baf" is judged by the folder holding it.
            p.resize(p.size() - std::wcslen(name) - 1);
            break;
        }
    // The folder qualifies by its own "SPTYPE", or by any subfolder holding a regular "acqus" file
    // next to an accepted "SPTYPE".
    if (isFolder(p)) {
        if (spectrometerTypeAccepted(p, withCompass))
            return true;
        for (const std::wstring& name : subFolders(p)) {
            std::wstring sub = p;
            JoinPath(sub, name);
            std::wstring acqus;
            if (FindEntry(sub, L"acqus", acqus) && IsDatasetFile(acqus) &&
                spectrometerTypeAccepted(sub, withCompass))
                return true;
        }
    }
    std::wstring baf;
    // With Compass data, an "analysis.baf" entry alone is enough.
    return withCompass && FindEntry(p, L"analysis.baf", baf);
}

}  // namespace

bool IsBrukerDataset(const std::wstring& path, bool withCompass)
{
    const BrukerListingScope scope;
    // Cleared before the probe and taken after, so only the probe's own listing failure is noted,
    // and only when the path is refused.
    TakeListingFailure();
    const bool accepted = isBrukerDatasetListed(path, withCompass);
    const ListingFailure failure = TakeListingFailure();
    if (!accepted && failure.error)
        ks::noteProbeFailure(failure.folder, failure.error);
    return accepted;
}

bool SplitExperimentPath(const std::wstring& path, std::wstring& head, std::wstring& tail)
{
    head.clear();
    tail.clear();
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'\\')
            c = L'/';
    // Only one trailing separator is removed. "/d/2/pdata" gives head "/d/2" and tail "pdata";
    // "/x" or "x" cannot be split, so the climb ends.
    if (!p.empty() && p.back() == L'/')
        p.pop_back();
    const size_t slash = p.rfind(L'/');
    if (slash == std::wstring::npos || slash == 0)
        return false;
    head = p.substr(0, slash);
    tail = p.substr(slash + 1);
    return true;
}

std::wstring ExperimentDescription(const std::wstring& expno, const CBruker& acquisition)
{
    // The expno is followed by two spaces, and each non-empty comment by two more except the
    // third. Only "$CMT1" of "abc" on expno "3" gives "3:  abc  ".
    std::wstring text = expno + L":  ";
    std::wstring comment[3];
    acquisition.GetString(L"$CMT1", comment[0]);
    acquisition.GetString(L"$CMT2", comment[1]);
    acquisition.GetString(L"$CMT3", comment[2]);
    if (comment[0].empty() && comment[1].empty() && comment[2].empty()) {
        std::wstring date;
        acquisition.GetString(L"$AQ_DATE", date);
        return text + date;
    }
    for (int k = 0; k < 3; ++k)
        if (!comment[k].empty())
            text += comment[k] + (k < 2 ? L"  " : L"");
    return text;
}

std::wstring ExperimentDescription(const std::wstring& dataset, const std::wstring& expno)
{
    CBruker acquisition;
    bool firstRead = false;
    // Falls back to the bare number only when the load fails and does not report its first file
    // read; otherwise the parameters read so far describe the experiment.
    if (!LoadDatasetParameters(dataset, expno, std::wstring(), false, acquisition, &firstRead) && !firstRead)
        return expno + L":  ";
    return ExperimentDescription(expno, acquisition);
}
