/*
 * Decodes signal files and lists those of a folder. DecodeSignalFile reads the type from the
 * header and picks one of three encodings. It locates the data and decodes every value into a
 * vector, and only then sizes and fills the chromatogram with evenly spaced times.
 * CChTraceList::Build records the folder and one entry per signal file name without reading any
 * file. Load reads a file whole on its first successful request, decodes it into its entry and
 * afterwards hands out the cached chromatogram.
 */
#include "chtrace.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "binaryfile.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksfilestat.h"

using agilent::BigEndian16;
using agilent::BigEndian32;
using agilent::BigEndianFloat;
using agilent::BigEndianInt16;
using agilent::BigEndianInt32;

namespace {

// Header fields (byte offsets).
constexpr size_t kHeaderSize = 512;
constexpr size_t kFileType = 248;
constexpr size_t kDataBlock = 264;
constexpr size_t kStartTime = 282;
constexpr size_t kEndTime = 286;
constexpr int64_t kBlockSize = 512;
// Type-179 files hold their values after a header of 6,144 bytes whatever
// the block field says (real files have 9 there as well as 13).
constexpr int64_t kDoublesDataOffset = 6144;

// Header times are milliseconds; 90,000 ms divided by this is 1.5 minutes.
constexpr double kMsPerMinute = 60000.0;

// Second-difference encoding (types 81 and 181).
constexpr uint16_t kDifferenceEscape = 0x7FFF;
// The absolute value after an escape word is 48 bits wide.
constexpr size_t kEscapedValueBytes = 6;
// Control-word blocks (every other type).
constexpr uint16_t kBlockEscape = 0x8000;

enum class Encoding { SecondDifferences, Doubles, Blocks };

Encoding EncodingOf(int32_t type)
{
    switch (type) {
    case 81:
    case 181:
        return Encoding::SecondDifferences;
    case 179:
        return Encoding::Doubles;
    default:
        return Encoding::Blocks;
    }
}

// 48-bit two's-complement number.
int64_t BigEndianInt48(const uint8_t* p)
{
    // The high 16 bits come first, then the low 32. Bit 47 is the sign and is copied into the top
    // 16 bits, so six 0xFF bytes give -1.
    const uint64_t high = static_cast<uint16_t>(BigEndian16(p));
    const uint64_t bits = (high << 32) | BigEndian32(p + 2);
    return (bits & 0x800000000000ull) ? static_cast<int64_t>(bits | 0xFFFF000000000000ull)
                                      : static_cast<int64_t>(bits);
}

// Running sums wrap in 64 bits (the file size keeps real data far from it).
bool DecodeSecondDifferences(const uint8_t* p, size_t size, std::vector<double>& values)
{
    // Unsigned so that wrapping sums are defined behaviour; each value is cast back to signed when
    // stored.
    uint64_t value = 0;
    uint64_t difference = 0;
    size_t at = 0;
    while (at < size) {
        if (size - at < 2)
            return false;
        const uint16_t word = BigEndian16(p + at);
        // A zero word ends the data only as the very last word. Elsewhere it is a difference of 0,
        // which repeats the previous step.
        if (word == 0 && size - at == 2)
            break;
        if (word == kDifferenceEscape) {
            if (size - at < 2 + kEscapedValueBytes)
                return false;
            // The escape sets an absolute value and restarts the running difference. For example,
            // 0x7FFF with 1000, then 0x0002 and 0x0002, gives 1000, 1002 and 1006.
            value = static_cast<uint64_t>(BigEndianInt48(p + at + 2));
            difference = 0;
            at += 2 + kEscapedValueBytes;
        } else {
            difference += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(word)));
            value += difference;
            at += 2;
        }
        values.push_back(static_cast<double>(static_cast<int64_t>(value)));
    }
    return true;
}

bool DecodeDoubles(const uint8_t* p, size_t size, std::vector<double>& values)
{
    // A trailing partial value means the data is damaged.
    if (size % sizeof(double) != 0)
        return false;
    values.reserve(size / sizeof(double));
    for (size_t at = 0; at < size; at += sizeof(double))
        values.push_back(agilent::LittleEndianDouble(p + at));
    return true;
}

bool DecodeBlocks(const uint8_t* p, size_t size, std::vector<double>& values)
{
    uint32_t previous = 0;
    LONG blocks = 0;
    size_t at = 0;
    for (;;) {
        if (size - at < 2)
            return false;  // no end word
        const uint16_t control = BigEndian16(p + at);
        at += 2;
        // A control word whose top four bits are 0 ends the stream, even with nonzero low bits.
        if ((control >> 12) == 0) {
            // The end word ends the file (real files), or zeros pad it: data
            // after it means the end word is the start of a zeroed or
            // overwritten stretch, and what follows belongs to the signal.
            for (; at < size; ++at)
                if (p[at] != 0)
                    return false;
            return true;
        }
        // The count limit bounds the loop over streams of empty blocks, such as control words
        // 0x1000, which add no values.
        if (++blocks > KSMaxSignalBlocks)
            return false;
        // Control 0x1003 announces three values.
        const unsigned count = control & 0x0FFFu;
        for (unsigned i = 0; i < count; ++i) {
            if (size - at < 2)
                return false;
            const uint16_t word = BigEndian16(p + at);
            at += 2;
            if (word == kBlockEscape) {
                if (size - at < 4)
                    return false;
                previous = BigEndian32(p + at);
                at += 4;
            } else {
                // A 16-bit word is sign-extended and added with 32-bit wraparound, so previous 5
                // and word 0xFFFE give 3.
                previous += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word)));
            }
            values.push_back(static_cast<double>(static_cast<int32_t>(previous)));
        }
    }
}

// Folder of a file path: the text before its last separator ("/" for a
// file at the root, "." for a bare name).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool IsSignalFileName(const std::string& name)
{
    // The name must be longer than three characters, so a name of exactly ".ch" is skipped.
    return name.size() > 3 && ks::equalNoCaseUtf8(name.substr(name.size() - 3), ".ch");
}

}  // namespace

HRESULT DecodeSignalFile(const uint8_t* data, size_t size, CChromatogram& chromatogram)
{
    if (!data || size < kHeaderSize)
        return E_FAIL;
    const int32_t type = BigEndianInt32(data + kFileType);
    const Encoding encoding = EncodingOf(type);
    // The block field counts from 1: block 1 gives offset 0, and block 13 gives 6,144.
    const int64_t offset = encoding == Encoding::Doubles
                               ? kDoublesDataOffset
                               : kBlockSize * static_cast<int64_t>(BigEndianInt32(data + kDataBlock)) - kBlockSize;
    // An offset equal to size passes and leaves zero data bytes for the decoder.
    if (offset < 0 || static_cast<uint64_t>(offset) > size)
        return E_FAIL;
    // Both times are held in single precision, also where the file stores
    // integers.
    float start;
    float end;
    if (encoding == Encoding::Blocks) {
        start = static_cast<float>(BigEndianInt32(data + kStartTime));
        end = static_cast<float>(BigEndianInt32(data + kEndTime));
    } else {
        start = BigEndianFloat(data + kStartTime);
        end = BigEndianFloat(data + kEndTime);
    }

    std::vector<double> values;
    const uint8_t* first = data + offset;
    const size_t length = size - static_cast<size_t>(offset);
    bool ok;
    // push_back may run out of memory on large files; that is reported as E_OUTOFMEMORY, not as
    // damage.
    try {
        switch (encoding) {
        case Encoding::SecondDifferences:
            ok = DecodeSecondDifferences(first, length, values);
            break;
        case Encoding::Doubles:
            ok = DecodeDoubles(first, length, values);
            break;
        default:
            ok = DecodeBlocks(first, length, values);
            break;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!ok)
        return E_FAIL;

    // All values are decoded before the chromatogram is touched, so every failure above leaves it
    // unchanged.
    const LONG n = static_cast<LONG>(values.size());
    if (!chromatogram.SetSize(n))
        return E_FAIL;
    // With start 0, end 60,000 and n = 5, step is 15,000 ms, giving times 0, 0.25, 0.5, 0.75 and 1
    // minute. A single point gets step 0 and lies at start.
    const double step = n > 1 ? (static_cast<double>(end) - static_cast<double>(start)) / (n - 1) : 0.0;
    for (LONG i = 0; i < n; ++i) {
        chromatogram.SetTime(i, (static_cast<double>(start) + i * step) / kMsPerMinute);
        chromatogram.SetIntensity(i, values[static_cast<size_t>(i)]);
    }
    return S_OK;
}

HRESULT CChTraceList::Build(const std::wstring& path)
{
    if (path.empty())
        return S_OK;
    std::string folder = FileSystemPath(path);
    struct stat status;
    // A path naming a non-folder is replaced by its folder; a path that cannot be stat'ed is kept
    // as a folder.
    if (ks::statPath(folder, status) == 0 && !S_ISDIR(status.st_mode))
        folder = FolderOf(folder);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    m_strDirectory = folder;
    // A listing that breaks off would show the run without the traces after
    // it; a folder that is not there holds none.
    const std::optional<std::vector<std::string>> listed = ks::tryListFolderNoCase(folder);
    // A missing folder, or a path component that is not a folder, counts as an empty listing; any
    // other listing error fails with the folder in the note.
    if (!listed && errno != ENOENT && errno != ENOTDIR) {
        ks::setFailureNote(ks::wideFromFileName(folder + ": " + std::strerror(errno)));
        return E_FAIL;
    }
    for (const std::string& name : listed.value_or(std::vector<std::string>())) {
        // A folder whose name ends in ".ch" is skipped.
        if (!IsSignalFileName(name) || ks::isFolder(folder + name))
            continue;
        // Listed, a trace the user may not read would fail only when shown.
        if (ks::readingDenied(folder + name)) {
            // The list is emptied, entries from any earlier Build included.
            m_Entries.clear();
            ks::setFailureNote(ks::wideFromFileName(folder + name + ": " + std::strerror(EACCES)));
            return E_FAIL;
        }
        ChTraceEntry entry;
        entry.strFileName = name;
        entry.strName = ks::wideFromFileName(name.substr(0, name.size() - 3));
        m_Entries.push_back(std::move(entry));
    }
    return S_OK;
}

void CChTraceList::Clear()
{
    m_strDirectory.clear();
    m_Entries.clear();
}

std::wstring CChTraceList::Name(int index) const
{
    if (index < 0 || index >= Count())
        return std::wstring();
    return m_Entries[static_cast<size_t>(index)].strName;
}

HRESULT CChTraceList::Load(int index, CChromatogram& chromatogram)
{
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    ChTraceEntry& entry = m_Entries[static_cast<size_t>(index)];
    HRESULT hr = S_OK;
    // Only an entry not yet decoded reads its file; later calls copy the cached result.
    if (!entry.bLoaded) {
        try {
            std::vector<uint8_t> bytes;
            const agilent::ReadFileResult read =
                agilent::ReadWholeFile(m_strDirectory + entry.strFileName, KSMaxSignalFileBytes, bytes);
            hr = read == agilent::ReadFileResult::Ok ? DecodeSignalFile(bytes.data(), bytes.size(), entry.chromatogram)
                                                     : E_FAIL;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        // bLoaded stays false after any failure, so the next Load reads the file again.
        entry.bLoaded = SUCCEEDED(hr);
    }
    // This copies even on failure, handing out the entry's unchanged chromatogram.
    chromatogram = entry.chromatogram;
    return hr;
}

HRESULT CChTraceList::Load(int injection, int index, CChromatogram& chromatogram)
{
    // Only injection 0 has traces.
    if (injection != 0)
        return E_INVALIDARG;
    try {
        // This guard also covers out-of-memory during the chromatogram copy, which the inner Load
        // does not catch.
        return Load(index, chromatogram);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
