// Internal to the registry: the in-memory form of a hive, its text format
// and the hive files (cache by file status, locked atomic rewrites).
#pragma once

#include "kstypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks::reg {

// Case-insensitive comparison key of a name: ks::foldCase (independent of
// the process locale) written as capitals, which keeps the subkey order.
std::wstring foldName(const std::wstring& name);

// Deepest key path (names below a hive root) and longest key name.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyName = 255;

// Largest hive file read (64 MiB, some hundred thousand keys beyond any
// real registry): a larger one is refused with ERROR_CANTREAD and left as
// it is, so memory stays bounded whatever the file holds.
constexpr size_t kMaxHiveBytes = size_t(64) << 20;

struct Value {
    std::wstring name;
    std::wstring folded;
    DWORD type = 0;
    std::string data;  // the bytes exactly as written
};

// A key of a hive loaded by loadHive may still be text: its name is known,
// its values and subkeys are read from the hive text at the first call
// that reaches into it (load). findSubkey and ensureSubkey answer keys
// that are read, and so does HiveStore::read its root; code that walks
// `subkeys` below the key it holds calls load on each.
struct Key {
    std::wstring name;
    std::wstring folded;
    std::vector<Value> values;                 // first-written order
    std::vector<std::unique_ptr<Key>> subkeys;  // sorted by folded name

    // The hive text of the key's own line and everything below it, not
    // read yet (no text once read).
    struct Pending {
        std::shared_ptr<const std::string> text;
        size_t begin = 0, end = 0;
        size_t depth = 0;  // names of the key's path
    };
    Pending pending;

    // Reads the key's values and subkeys from its text, once. A const
    // key is read too: what it holds does not change, only when it is
    // read (every call holds the registry's process lock).
    void load() const;

    Key* findSubkey(const std::wstring& folded) const;
    // Finds or inserts (in order); `created` tells which.
    Key* ensureSubkey(const std::wstring& name, bool* created = nullptr);
    bool removeSubkey(const std::wstring& folded);
    Value* findValue(const std::wstring& folded);
    const Value* findValue(const std::wstring& folded) const;
    void setValue(const std::wstring& name, DWORD type, std::string data);
    bool removeValue(const std::wstring& folded);
};

// Text form of a hive. A line that cannot be read loses only itself
// (after a damaged key line, the values up to the next key line, which
// have no key to go to): everything else is loaded, keys in any order in
// one pass. A zero character in a key or value name is damage (no call can
// make one).
struct ParseStatus {
    bool complete = true;
    size_t line = 0;          // the first damaged line (1-based) when incomplete
    std::string reason;       // why that line is damaged
    size_t damagedLines = 0;  // lines skipped in all
};
ParseStatus parseHive(const std::string& text, Key& root);
// The same status and, key by key as it is read, the same tree; a hive in
// the order the registry writes it (every key line after the one before,
// no damage) is checked whole at once, allocating nothing per key, and
// its keys are read as calls reach them. Any other text is parsed whole.
ParseStatus loadHive(const std::shared_ptr<const std::string>& text, Key& root);
// Keys made from hive text (by parseHive or loadHive) so far (for tests).
size_t keysLoaded();
// Hives parsed by this process so far (for tests).
size_t parseCount();
std::string formatHive(const Key& root, const std::string& hiveName);

// Escaped text of single items, as they appear in the hive format (used by
// the ksreg tool for its output as well).
std::string quoteText(const std::wstring& text);
std::string formatKeyPath(const std::vector<std::wstring>& path);
std::string formatValueLine(const Value& value);
// Text between wide and UTF-8 without loss: a byte outside valid UTF-8
// reads as U+DC80..U+DCFF and is written back as that byte, so a file name
// that is not UTF-8 reaches the file system as it was given (the
// platform's file-name conversion, ks::wideFromFileName and
// ks::fileNameFromWide).
std::string utf8FromWide(const std::wstring& text);
std::wstring wideFromUtf8(const std::string& text);

// The folder of the hive files, from the environment of this call.
std::string registryFolder();

// The hives of a registry folder, in the order a transaction locks them.
constexpr const char* kHiveNames[2] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};
std::string hiveFile(const std::string& folder, const char* hiveName);

// The registry's process lock: every HiveStore call is made holding it.
std::mutex& processMutex();

// One hive file. All functions are called with the registry's process lock
// held.
class HiveStore {
public:
    // The current content of the hive file, re-read only when the file's
    // status changed; inside a snapshot of the calling thread, the version
    // the snapshot holds. Null (with `err` set) when the file cannot be
    // read.
    static const Key* read(const std::string& file, LONG& err);

    // Locks the hive, re-reads it, applies `change` and, when it reports a
    // change, replaces the file atomically. Returns change's result or an
    // I/O error.
    // Inside a transaction of the calling thread `change` is applied to the
    // transaction's copy of the hive, which read() then answers.
    using Change = std::function<LONG(Key& root, bool& changed)>;
    static LONG write(const std::string& file, const std::string& hiveName, const Change& change);

    // The calling thread's transaction (see KsRegBeginTransaction).
    static LONG beginTransaction();
    static LONG commitTransaction();
    static LONG abortTransaction();

    // The calling thread's snapshot (see KsRegBeginSnapshot).
    static LONG beginSnapshot();
    static LONG endSnapshot();
};

namespace testhook {
// Called (when not null) in a transaction's commit between putting one
// hive in place and the next, with interrupts held and the folder locked.
// Process-wide, for tests.
void setBetweenHiveRenames(void (*hook)());
}  // namespace testhook

}  // namespace ks::reg
