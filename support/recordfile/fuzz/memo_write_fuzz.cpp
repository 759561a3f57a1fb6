// Memo files (.DBT) written to: whatever file the bytes hold gets a script
// of memo writes (texts taken from the input) and reads of any field, with
// writes failing past a limit when the script sets one (as on a full
// disk), then is closed and reopened. No call crashes; a memo that failed
// leaves the file as long as it was; every memo written reads back as it
// read right after writing, also after a close that answered 0.
//
// Input: byte 0, the limit (none, or 128 bytes per step past the file's
// length); byte 1, the number of operations; three bytes per operation
// (its kind: 0-4 write, 5-6 read, 7 close and reopen; and a 16-bit
// argument); two bytes, the length of the memo file that follows; the
// rest, the texts the writes take their text from.
#include "ksfuzz.h"
#include "zentar32.h"
#include "zfuzz.h"
#include "zinternal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using zfuzz::check;
using zfuzz::fileSize;

namespace {


// The memo a field names as read (a failure reads as its detail number).
std::string readMemo(DBHANDLE memo, const std::string& field)
{
    std::vector<char> text(zentar::kMemoMaxText + 64, 'x');
    if (zentar::memoRead(memo, field.c_str(), text.data()) != 0)
        return "failed " + std::to_string(dBerrno());
    check(std::memchr(text.data(), '\0', zentar::kMemoMaxText + 2) != nullptr);
    return std::string(text.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int limitStep = data[0];
    const size_t operations = std::min<size_t>(data[1], (size - 4) / 3);
    const uint8_t* script = data + 2;
    size_t at = 2 + 3 * operations;
    const size_t fileLength = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
    at += 2;
    const std::string path = ks::fuzz::writeInput(data + at, fileLength, "input.dbt");
    const std::string pool(reinterpret_cast<const char*>(data + at + fileLength), size - at - fileLength);

    zfuzz::WriteLimit limit;
    DBHANDLE memo = nullptr;
    if (zentar::memoOpen(path.c_str(), &memo) != 0)
        return 0;
    if (limitStep)
        limit.set(fileSize(path) + int64_t(limitStep - 1) * 128);

    std::vector<std::pair<std::string, std::string>> written;   // field, text read back
    auto rereadAll = [&] {
        for (const auto& w : written)
            check(readMemo(memo, w.first) == w.second);
    };
    char field[11] = {};
    for (size_t i = 0; i < operations; ++i) {
        const uint8_t kind = script[3 * i];
        const size_t arg = size_t(script[3 * i + 1]) << 8 | script[3 * i + 2];
        switch (kind & 7) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            // A text from the pool (it ends at a NUL), or a long one of
            // lines when the pool is short.
            std::string text;
            if (pool.size() > 8) {
                const size_t from = arg % pool.size();
                text = pool.substr(from, (size_t(kind) * 61) % 6000);
            } else {
                for (size_t n = 0; n < arg % 6000; ++n)
                    text += n % 50 == 49 ? '\n' : char('a' + n % 26);
            }
            const int64_t before = fileSize(path);
            if (zentar::memoWrite(memo, text.c_str(), field) != 0) {
                check(fileSize(path) == before);
                break;
            }
            if (std::string(field, 10) != std::string(10, ' '))
                written.emplace_back(std::string(field, 10), readMemo(memo, std::string(field, 10)));
            break;
        }
        case 5:
        case 6: {
            char other[11];
            std::snprintf(other, sizeof other, "%10zu", arg % 1024);
            readMemo(memo, other);
            break;
        }
        default: {
            rereadAll();
            const int rc = zentar::memoClose(memo);
            const bool opened = zentar::memoOpen(path.c_str(), &memo) == 0;
            check(opened || rc != 0);
            if (!opened)
                return 0;
            if (rc == 0)
                rereadAll();
            else
                written.clear();   // the next free block may be as it was: later memos go over them
            break;
        }
        }
    }
    rereadAll();
    zentar::memoClose(memo);
    return 0;
}
