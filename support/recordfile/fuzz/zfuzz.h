// Helpers of the fuzz targets that change record, index and memo files.
#pragma once

#include "zinternal.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace zfuzz {

// A property that does not hold is a finding.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline int64_t fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// Writes that would take a file past the length set fail (as on a full
// disk) until this goes, however the input ends.
struct WriteLimit {
    void set(int64_t bytes) { zentar::zLimitFileSize(bytes); }
    ~WriteLimit() { zentar::zLimitFileSize(-1); }
};

}  // namespace zfuzz
