// Record files (.DBF) changed: whatever file the bytes hold gets a script
// of appends, inserts, updates, removals, reads and flag changes, with
// writes failing past a limit when the script sets one (as on a full
// disk), then is read whole, closed, reopened and read again. No call
// crashes; the counted size follows every answer; a file that closed with
// 0 opens again and reads as it read before closing.
//
// Input: byte 0, the limit (none, or 64 bytes per step past the file's
// length); byte 1, the number of operations; three bytes per operation
// (its kind and a 16-bit argument); the rest, the record file.
#include "ksfuzz.h"
#include "zentar32.h"
#include "zfuzz.h"
#include "zinternal.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using zfuzz::check;
using zfuzz::fileSize;

namespace {


// Every record as read (its deletion flag first), in order.
std::vector<std::string> readAll(DBHANDLE h, size_t dataLength)
{
    int32_t count = 0;
    check(dBsize(h, &count) == 0 && count >= 0);
    std::vector<std::string> out;
    std::string record(dataLength + 1, '\0');
    for (int32_t n = 1; n <= count; ++n) {
        char deleted = 0;
        if (dBgetr(h, n, &record[1], &deleted) != 0) {
            out.emplace_back("failed");
            continue;
        }
        record[0] = deleted;
        out.push_back(record);
    }
    return out;
}

struct Session {
    std::string path;
    DBHANDLE h = nullptr;
    size_t dataLength = 0;

    bool open()
    {
        h = nullptr;
        if (dBopen(path.c_str(), &h) != 0)
            return false;
        int16_t length = 0;
        char month = 0, day = 0, year = 0, fieldCount = 0;
        std::vector<FieldDesc> fields(256);
        check(dBgetf(h, &length, &month, &day, &year, &fieldCount, fields.data()) == 0);
        dataLength = size_t(uint16_t(length));
        return true;
    }

    // Closes and opens again: after a close that answered 0 the file
    // opens and reads as before.
    bool reopen()
    {
        const std::vector<std::string> before = readAll(h, dataLength);
        const int rc = dBclose(h);
        const bool opened = open();
        if (rc == 0) {
            check(opened);
            check(readAll(h, dataLength) == before);
        }
        return opened;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int limitStep = data[0];
    const size_t operations = std::min<size_t>(data[1], (size - 2) / 3);
    const uint8_t* script = data + 2;
    const size_t head = 2 + 3 * operations;

    Session s;
    s.path = ks::fuzz::writeInput(data + head, size - head, "input.dbf");
    zfuzz::WriteLimit limit;
    if (!s.open())
        return 0;
    if (limitStep)
        limit.set(fileSize(s.path) + int64_t(limitStep - 1) * 64);

    std::string record(s.dataLength + 1, '\0');
    char deleted = 0;
    for (size_t i = 0; i < operations; ++i) {
        const uint8_t kind = script[3 * i];
        const int arg = script[3 * i + 1] << 8 | script[3 * i + 2];
        int32_t size0 = 0;
        check(dBsize(s.h, &size0) == 0);
        const int32_t at = size0 > 0 ? 1 + arg % size0 : 1;
        std::fill(record.begin(), record.end(), char('A' + kind % 26));
        record[0] = char(arg);
        int rc = 0;
        int32_t change = 0;   // of the counted size when the call answers 0
        switch (kind & 7) {
        case 0:
        case 1:
            rc = dBputr(s.h, size0 + 1, record.c_str());
            change = 1;
            break;
        case 2:
            rc = dBputr(s.h, 1 + arg % (size0 + 1), record.c_str());
            change = 1;
            break;
        case 3:
            rc = dBupdr(s.h, at, record.c_str());
            break;
        case 4:
            rc = dBrmvr(s.h, at);
            change = size0 > 0 ? -1 : 0;
            break;
        case 5:
            rc = (arg & 1) ? zentar::dbGetrEnding(s.h, at, &record[0], &deleted) : dBgetr(s.h, at, &record[0], &deleted);
            break;
        case 6:
            rc = (arg & 1) ? zentar::dbDelete(s.h, at) : zentar::dbRecall(s.h, at);
            break;
        default:
            if (!s.reopen())
                return 0;
            continue;
        }
        int32_t size1 = 0;
        check(dBsize(s.h, &size1) == 0);
        // A failed write-back may drop pending records; an answer of 0
        // counts exactly its own.
        if (rc == 0)
            check(size1 == size0 + change);
        else
            check(size1 <= size0);
    }
    if (s.reopen())
        dBclose(s.h);
    return 0;
}
