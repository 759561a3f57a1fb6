// For the fuzz targets that read raw files: a mutation almost always breaks
// the preamble's CRC-32 or the end chunk's (or, from version 31 on, those
// of the file's index), and loading stops there. This makes them right
// again, walking the chunks as the loader does, so that a
// mutation inside the file reaches the chunk readers and what reads the
// model. The targets feed the bytes as they came first (the checksum checks
// stay fuzzed), then, when that changed anything, the bytes made right.
#pragma once

#include "rawformat.h"

#include <cstdint>
#include <string>

namespace rawfuzz {

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The checksums a file's index (README.md, "The file format") gives of
// the scans' parts, made those of the chunks it names, where the end
// chunk at `endAt` names an index chunk that ends there.
template <class Put>
void fixIndex(uint8_t* b, size_t endAt, Put& put)
{
    using namespace rawengine::format;
    const size_t indexAt = le32(b + endAt + kChunkHeaderSize + 4);
    if (indexAt < kPreambleSize || indexAt + kChunkHeaderSize > endAt || le32(b + indexAt) != kTagIndex)
        return;
    size_t at = kPreambleSize;  // the chunk an entry stands for
    for (size_t pos = indexAt + kChunkHeaderSize; endAt - pos >= kChunkHeaderSize;) {
        const uint32_t t = le32(b + pos);
        const uint32_t length = le32(b + pos + 4);
        const size_t body = entryBodyOf(t, length);
        if (body > endAt - pos - kChunkHeaderSize || indexAt - at < kChunkHeaderSize ||
            length > indexAt - at - kChunkHeaderSize)
            return;
        if (isScanPart(t) && body >= 4)
            put(pos + kChunkHeaderSize, crc32(b + at, kChunkHeaderSize + size_t(length)));
        pos += kChunkHeaderSize + body;
        at += kChunkHeaderSize + length;
    }
}

// Rewrites the checksum of the preamble and of the end chunk the chunk walk
// reaches (none where a chunk's length overruns the bytes first); answers
// whether any byte changed. Bytes without the signature stay as they are.
inline bool fixChecksums(std::string& bytes)
{
    using namespace rawengine::format;
    auto* b = reinterpret_cast<uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    if (size < kPreambleSize || !hasSignature(b, size))
        return false;
    bool changed = false;
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i, value >>= 8) {
            changed = changed || b[at + size_t(i)] != uint8_t(value);
            b[at + size_t(i)] = uint8_t(value);
        }
    };
    put(kPreambleSize - 4, crc32(b, kPreambleSize - 4));
    for (size_t pos = kPreambleSize; size - pos >= kChunkHeaderSize;) {
        const uint32_t length = le32(b + pos + 4);
        if (length > size - pos - kChunkHeaderSize)
            break;
        if (le32(b + pos) == kTagEnd) {
            if (length == 12)
                fixIndex(b, pos, put);
            if (length == 4 || length == 12)
                put(pos + kChunkHeaderSize, crc32(b + kPreambleSize, pos - kPreambleSize));
            if (length == 12) {
                const size_t indexAt = le32(b + pos + kChunkHeaderSize + 4);
                if (indexAt >= kPreambleSize && indexAt < pos)
                    put(pos + kChunkHeaderSize + 8, crc32(b + indexAt, pos - indexAt));
            }
            break;
        }
        pos += kChunkHeaderSize + length;
    }
    return changed;
}

}  // namespace rawfuzz
