// ksreg: prints and edits the registry.
#include "kshive.h"
#include "ksfiles.h"
#include "ksregistry.h"
#include "ksstdout.h"

#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <string>
#include <vector>

using ks::reg::utf8FromWide;
using ks::reg::wideFromUtf8;

namespace {

// Prints and edits the registry from the command line through Win32-style registry calls. run
// picks a command from the first argument, and each command turns its KEY argument into a root
// handle and a wide key path with parseKeyArg. Bad arguments are reported by badArgument with exit
// status 2, and registry errors by fail with exit status 1. dump walks keys depth first through
// dumpKey, which reads each key with readValues and subkeyNames, while query reads all values of
// one key and then filters them by name. set builds the value's bytes from TYPE and writes the key
// and value inside a RegistryTransaction that commits only after the value is stored.
const char kUsage[] =
    "usage: ksreg dump [KEY]\n"
    "       ksreg query KEY [NAME]\n"
    "       ksreg set KEY NAME TYPE [DATA...]\n"
    "       ksreg delete KEY [NAME]\n"
    "       ksreg folder\n"
    "KEY is HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT (or HKCU,\n"
    "HKLM, HKCR), optionally followed by \\ and a key path. NAME \"\" is the\n"
    "default value. TYPE is sz, expand_sz, multi_sz (one DATA per string),\n"
    "dword, qword (decimal or 0x hex), binary or none (hex bytes, e.g. 01,ff).\n"
    "Strings are stored with their terminating zero. delete without NAME\n"
    "deletes the key with everything below it. folder prints the registry\n"
    "folder: KESTROM_REGISTRY, else $XDG_CONFIG_HOME/kestrom/registry (an\n"
    "absolute XDG_CONFIG_HOME only), else ~/.config/kestrom/registry.\n"
    "Exit status 0 on success, 1 on a registry error, 2 on bad arguments.\n";

// Ties the long and short spellings of a root to its predefined handle; the order of kRoots
// matters, because dump without a KEY takes the first two entries, HKCU then HKLM, and never HKCR.
struct Root {
    const char* name;
    const char* shortName;
    HKEY key;
};
const Root kRoots[] = {
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
};

// root stays null until parseKeyArg matches a root name; an empty path means the root key itself,
// and the path never ends in a backslash.
struct KeyArg {
    const Root* root = nullptr;
    std::wstring path;
};

// An argument as the user typed it, in quotes, on one line.
std::string quoted(const std::string& arg)
{
    return "\"" + ks::printableText(arg) + "\"";
}

// A bad argument: one line naming it and what is allowed; the full usage
// is for --help.
int badArgument(const std::string& message)
{
    std::fprintf(stderr, "ksreg: %s\n", message.c_str());
    // Status 2 keeps bad arguments apart from registry failures, which return 1.
    return 2;
}

bool parseKeyArg(const std::string& s, KeyArg& out)
{
    // Only the first backslash separates the root from the path, so "hklm\Software\X\" gives head
    // "hklm" and, after trimming, the path L"Software\X".
    const size_t sep = s.find('\\');
    const std::string head = s.substr(0, sep);
    // The match ignores case, and the loop does not stop early; the names in kRoots are all
    // different, so at most one entry matches.
    for (const auto& r : kRoots)
        if (ks::equalNoCaseUtf8(head, r.name) || ks::equalNoCaseUtf8(head, r.shortName))
            out.root = &r;
    if (!out.root) {
        badArgument("unknown root " + quoted(head) + " in KEY " + quoted(s) +
                    "; allowed: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT (or HKCU, HKLM, HKCR)");
        return false;
    }
    out.path = sep == std::string::npos ? std::wstring() : wideFromUtf8(s.substr(sep + 1));
    // Trailing backslashes are stripped so "HKCU\Software\" opens the same key as "HKCU\Software",
    // and "HKCU\" becomes the root itself, which delete then refuses.
    while (!out.path.empty() && out.path.back() == L'\\')
        out.path.pop_back();
    return true;
}

int fail(const std::string& what, LONG err)
{
    // Common error codes get a readable reason, and the numeric code is always printed as well so
    // that unlisted codes can still be told apart.
    std::fprintf(stderr, "ksreg: %s: %s (error %d)\n", what.c_str(),
                 err == ERROR_FILE_NOT_FOUND         ? "not found"
                 : err == ERROR_ACCESS_DENIED        ? "access denied"
                 : err == ERROR_KEY_DELETED          ? "key deleted"
                 : err == ERROR_CANTOPEN || err == ERROR_CANTREAD ? "the registry could not be read"
                 : err == ERROR_CANTWRITE            ? "the registry could not be written"
                 : err == ERROR_REGISTRY_QUOTA_LIMIT ? "the hive would be larger than a hive may be"
                 : err == ERROR_OUTOFMEMORY          ? "not enough memory"
                                                     : "failed",
                 static_cast<int>(err));
    return 1;
}

std::string displayPath(const KeyArg& k)
{
    // The long root name is shown however the user typed it, so "hkcu\Software" is displayed as
    // "HKEY_CURRENT_USER\Software".
    std::string s = k.root->name;
    if (!k.path.empty())
        s += "\\" + ks::printableText(utf8FromWide(k.path));
    return s;
}

// All values of an open key, in their order.
LONG readValues(HKEY key, std::vector<ks::reg::Value>& out)
{
    DWORD count = 0, maxName = 0, maxData = 0;
    // The largest value name and data sizes size the buffers below; a query failure ends the read
    // before anything is added to out.
    LONG r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                              nullptr, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    for (DWORD i = 0;; ++i) {
        // One extra element leaves room for the name's terminating zero, since cch counts it on
        // input and excludes it on output.
        std::vector<wchar_t> name(maxName + 1);
        std::vector<BYTE> data(maxData + 1);
        DWORD cch = maxName + 1, cb = maxData + 1, type = 0;
        r = RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb);
        if (r == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (r == ERROR_MORE_DATA) {
            // Changed meanwhile by another process: start again.
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                             nullptr, nullptr);
            out.clear();
            // Setting i to the wrapped maximum makes ++i yield 0, so the enumeration restarts from
            // the first value with the refreshed sizes and an emptied out.
            i = static_cast<DWORD>(-1);
            continue;
        }
        if (r != ERROR_SUCCESS)
            return r;
        ks::reg::Value v;
        // cch and cb now hold the real name length and data size, so only those characters and
        // bytes are kept.
        v.name.assign(name.data(), cch);
        v.type = type;
        v.data.assign(reinterpret_cast<const char*>(data.data()), cb);
        out.push_back(std::move(v));
    }
}

LONG subkeyNames(HKEY key, std::vector<std::wstring>& out)
{
    for (DWORD i = 0;; ++i) {
        // Key names have at most 255 characters; any other result, including a name that does not
        // fit, ends the listing with that error.
        wchar_t name[256];
        DWORD cch = 256;
        const LONG r = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (r != ERROR_SUCCESS)
            return r;
        out.emplace_back(name, cch);
    }
}

// Values are read before the header is printed, so a key whose values cannot be read prints
// nothing. Subkey names are collected before any subkey is opened, and the first error stops the
// whole walk.
LONG dumpKey(HKEY key, const std::string& shown)
{
    std::vector<ks::reg::Value> values;
    LONG r = readValues(key, values);
    if (r != ERROR_SUCCESS)
        return r;
    std::printf("[%s]\n", shown.c_str());
    for (const auto& v : values)
        std::printf("%s\n", ks::reg::formatValueLine(v).c_str());
    std::printf("\n");
    std::vector<std::wstring> subs;
    r = subkeyNames(key, subs);
    if (r != ERROR_SUCCESS)
        return r;
    for (const auto& s : subs) {
        HKEY sub;
        r = RegOpenKeyExW(key, s.c_str(), 0, KEY_READ, &sub);
        if (r == ERROR_FILE_NOT_FOUND)
            continue;  // deleted meanwhile
        if (r != ERROR_SUCCESS)
            return r;
        r = dumpKey(sub, shown + "\\" + ks::reg::formatKeyPath({s}));
        RegCloseKey(sub);
        if (r != ERROR_SUCCESS)
            return r;
    }
    return ERROR_SUCCESS;
}

int cmdDump(const std::vector<std::string>& args)
{
    std::vector<KeyArg> keys;
    // With no KEY, only HKCU and HKLM are dumped, in that order.
    if (args.empty()) {
        keys.resize(2);
        keys[0].root = &kRoots[0];
        keys[1].root = &kRoots[1];
    } else {
        KeyArg k;
        if (args.size() != 1)
            return badArgument("dump takes at most one KEY; got " + std::to_string(args.size()) + " arguments");
        if (!parseKeyArg(args[0], k))
            return 2;
        keys.push_back(k);
    }
    // The first key that fails ends the command, and any output already printed stays.
    for (const auto& k : keys) {
        HKEY h;
        LONG r = RegOpenKeyExW(k.root->key, k.path.c_str(), 0, KEY_READ, &h);
        if (r != ERROR_SUCCESS)
            return fail(displayPath(k), r);
        r = dumpKey(h, displayPath(k));
        RegCloseKey(h);
        if (r != ERROR_SUCCESS)
            return fail(displayPath(k), r);
    }
    return 0;
}

int cmdQuery(const std::vector<std::string>& args)
{
    KeyArg k;
    if (args.empty() || args.size() > 2)
        return badArgument("query takes KEY [NAME]; got " + std::to_string(args.size()) + " arguments");
    if (!parseKeyArg(args[0], k))
        return 2;
    HKEY h;
    LONG r = RegOpenKeyExW(k.root->key, k.path.c_str(), 0, KEY_READ, &h);
    if (r != ERROR_SUCCESS)
        return fail(displayPath(k), r);
    std::vector<ks::reg::Value> values;
    r = readValues(h, values);
    // The key is closed before printing, since the values have already been copied out.
    RegCloseKey(h);
    if (r != ERROR_SUCCESS)
        return fail(displayPath(k), r);
    if (args.size() == 2) {
        // Both names go through foldName before the comparison, and the first value that matches
        // is printed.
        const std::wstring f = ks::reg::foldName(wideFromUtf8(args[1]));
        for (const auto& v : values)
            if (ks::reg::foldName(v.name) == f) {
                std::printf("%s\n", ks::reg::formatValueLine(v).c_str());
                return 0;
            }
        // A missing value is reported as not found, with exit status 1.
        return fail(displayPath(k) + " value " + quoted(args[1]), ERROR_FILE_NOT_FOUND);
    }
    for (const auto& v : values)
        std::printf("%s\n", ks::reg::formatValueLine(v).c_str());
    return 0;
}

bool parseNumber(const std::string& s, uint64_t max, uint64_t& v)
{
    // Signs are rejected here because strtoull would accept a leading minus and negate the number.
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    // Hex needs more than two characters, so "0x" alone is parsed in base 10, stops at 'x' and is
    // rejected; "0x1F" gives 31 and "0755" gives 755.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const unsigned long long x = std::strtoull(s.c_str(), &end, hex ? 16 : 10);
    // errno catches ERANGE on overflow, *end catches trailing characters, and max limits dword
    // values to 0xFFFFFFFF.
    if (errno || *end || x > max)
        return false;
    v = x;
    return true;
}

// Hex bytes of every argument into out; the first argument that is not
// pairs of hex digits in *bad.
bool parseHexBytes(const std::vector<std::string>& args, std::string& out, const std::string** bad)
{
    for (const auto& a : args) {
        *bad = &a;
        std::string digits;
        // Commas and spaces are dropped wherever they appear, so "01,ff", "01 ff" and "01ff" all
        // give the bytes 0x01 0xFF.
        for (char c : a)
            if (c != ',' && c != ' ')
                digits += c;
        if (digits.size() % 2)
            return false;
        for (size_t i = 0; i < digits.size(); i += 2) {
            char* end = nullptr;
            const std::string two = digits.substr(i, 2);
            const long b = std::strtol(two.c_str(), &end, 16);
            // strtol would accept a sign such as "+f", so the first character must itself be a hex
            // digit; a bad second character leaves *end pointing at it.
            if (*end || !std::isxdigit(static_cast<unsigned char>(two[0])))
                return false;
            out += static_cast<char>(b);
        }
    }
    // An empty argument, or no DATA at all, adds no bytes, so binary or none can store a
    // zero-length value.
    return true;
}

int cmdSet(const std::vector<std::string>& args)
{
    KeyArg k;
    if (args.size() < 3)
        return badArgument("set takes KEY NAME TYPE [DATA...]; got " + std::to_string(args.size()) + " arguments");
    if (!parseKeyArg(args[0], k))
        return 2;
    const std::wstring name = wideFromUtf8(args[1]);
    const std::string& type = args[2];
    const std::vector<std::string> data(args.begin() + 3, args.end());
    DWORD regType;
    std::string bytes;
    // Each string is converted to wide characters and stored with its own terminating zero, as raw
    // wchar_t bytes.
    auto appendText = [&](const std::string& utf8) {
        std::wstring w = wideFromUtf8(utf8);
        w += L'\0';
        bytes.append(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
    };
    auto oneData = [&](const char* what) {
        return badArgument(type + " takes one DATA (" + what + "); got " + std::to_string(data.size()));
    };
    if (type == "sz" || type == "expand_sz") {
        regType = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        if (data.size() != 1)
            return oneData("the text");
        appendText(data[0]);
    } else if (type == "multi_sz") {
        regType = REG_MULTI_SZ;
        for (const auto& s : data)
            appendText(s);
        // The extra empty string adds the list's final zero, so "a" "b" becomes a\0b\0\0, and no
        // DATA gives a single \0.
        appendText(std::string());
    } else if (type == "dword" || type == "qword") {
        regType = type == "dword" ? REG_DWORD : REG_QWORD;
        if (data.size() != 1)
            return oneData("a number");
        uint64_t v = 0;
        // The maximum depends on the type: 0xFFFFFFFF for dword and all 64 bits for qword.
        if (!parseNumber(data[0], regType == REG_DWORD ? 0xFFFFFFFFu : ~uint64_t(0), v))
            return badArgument("bad " + type + " DATA " + quoted(data[0]) + "; allowed: 0 to " +
                               (regType == REG_DWORD ? "4294967295 (0xFFFFFFFF)"
                                                     : "18446744073709551615 (0xFFFFFFFFFFFFFFFF)") +
                               ", decimal or 0x hex");
        if (regType == REG_DWORD) {
            const uint32_t d = static_cast<uint32_t>(v);
            // The number is copied from memory as 4 or 8 bytes in the host's byte order.
            bytes.assign(reinterpret_cast<const char*>(&d), 4);
        } else {
            bytes.assign(reinterpret_cast<const char*>(&v), 8);
        }
    } else if (type == "binary" || type == "none") {
        regType = type == "binary" ? REG_BINARY : REG_NONE;
        const std::string* bad = nullptr;
        if (!parseHexBytes(data, bytes, &bad))
            return badArgument("bad " + type + " DATA " + quoted(*bad) +
                               "; allowed: pairs of hex digits, bytes separated by commas or not (01,ff or 01ff)");
    } else {
        return badArgument("unknown TYPE " + quoted(type) +
                           "; allowed: sz, expand_sz, multi_sz, dword, qword, binary, none");
    }
    // The key and its value are written together: a value that cannot be
    // stored leaves no new empty key behind.
    ks::RegistryTransaction transaction;
    HKEY h;
    // Any missing keys along the path are created, and the handle only needs permission to set
    // values.
    LONG r = RegCreateKeyExW(k.root->key, k.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                             nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS)
        return fail(displayPath(k), r);
    r = RegSetValueExW(h, name.c_str(), 0, regType, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    // The key is closed before the commit, and the commit runs only if the value was stored.
    RegCloseKey(h);
    if (r == ERROR_SUCCESS)
        r = transaction.commit();
    // A failed commit is reported with the same value message as a failed write.
    if (r != ERROR_SUCCESS)
        return fail(displayPath(k) + " value " + quoted(args[1]), r);
    return 0;
}

int cmdDelete(const std::vector<std::string>& args)
{
    KeyArg k;
    if (args.empty() || args.size() > 2)
        return badArgument("delete takes KEY [NAME]; got " + std::to_string(args.size()) + " arguments");
    if (!parseKeyArg(args[0], k))
        return 2;
    if (args.size() == 2) {
        HKEY h;
        // NAME "" names the default value, which is deleted like any other value.
        LONG r = RegOpenKeyExW(k.root->key, k.path.c_str(), 0, KEY_SET_VALUE, &h);
        if (r != ERROR_SUCCESS)
            return fail(displayPath(k), r);
        r = RegDeleteValueW(h, wideFromUtf8(args[1]).c_str());
        RegCloseKey(h);
        return r == ERROR_SUCCESS ? 0 : fail(displayPath(k) + " value " + quoted(args[1]), r);
    }
    if (k.path.empty()) {
        // Refusing to delete a root counts as a registry error, with status 1, not as a bad
        // argument.
        std::fprintf(stderr, "ksreg: %s: a root key cannot be deleted\n", k.root->name);
        return 1;
    }
    // The key is removed together with all its values and subkeys.
    const LONG r = RegDeleteTreeW(k.root->key, k.path.c_str());
    return r == ERROR_SUCCESS ? 0 : fail(displayPath(k), r);
}

// The registry folder of this environment, absolute (a relative
// KESTROM_REGISTRY names a folder below the current one).
int cmdFolder(const std::vector<std::string>& args)
{
    if (!args.empty())
        return badArgument("folder takes no arguments; got " + std::to_string(args.size()));
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(ks::reg::registryFolder(), ec);
    // If the path cannot be made absolute, the folder is printed as registryFolder returned it,
    // without normalizing.
    std::printf("%s\n", ks::printableText(ec ? ks::reg::registryFolder() : folder.lexically_normal().string()).c_str());
    return 0;
}

int run(int argc, char** argv)
{
    // Beyond a file-size limit a write fails and is reported, and the
    // hive is left as it was, instead of the signal ending the program
    // with its scratch copy of the hive left beside it.
    std::signal(SIGXFSZ, SIG_IGN);
    // Running without a command prints the usage to stderr with status 2, while help prints it to
    // stdout with status 0.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string cmd = argv[1];
    // args excludes the program name and the command, so each command counts only its own
    // arguments.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "dump")
        return cmdDump(args);
    if (cmd == "query")
        return cmdQuery(args);
    if (cmd == "set")
        return cmdSet(args);
    if (cmd == "delete")
        return cmdDelete(args);
    if (cmd == "folder")
        return cmdFolder(args);
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return badArgument("unknown command " + quoted(cmd) + "; allowed: dump, query, set, delete, folder, --help");
}

}  // namespace

int main(int argc, char** argv)
{
    // Every command returns its status here instead of exiting, so the status always passes
    // through finishStandardOutput.
    return ks::finishStandardOutput("ksreg", run(argc, argv));
}
