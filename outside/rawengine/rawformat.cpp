// The file format's bytes: fields, text, preamble, chunks and every chunk
// payload. The loader (rawloader.cpp) reads what these write.
#include "rawformat.h"
#include "rawtesthooks.h"

#include "ksfiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rawengine::format {

// ---------------------------------------------------------------- bytes

std::string tagText(uint32_t t)
{
    // Reads the tag's four bytes lowest first, the order a little-endian tag has in the file, so a
    // tag made of letters prints in file order; any byte outside printable ASCII shows as '?'.
    // Example: 0x41424344 gives "DCBA".
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = char((t >> (8 * i)) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

namespace {

// The bytes eight a step (slicing by eight), on the register as kept
// between bytes (inverted).
uint32_t crc32Tables(const uint8_t* data, size_t size, uint32_t crc)
{
    // Built once, on the first call, as a function-local static. Table 0 is the byte-at-a-time
    // table of the reflected polynomial. Table k holds the effect of byte i followed by k zero
    // bytes: each row advances the one before it by one zero byte. This is what lets eight lookups
    // move the register over eight bytes at once.
    static const auto tables = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (size_t k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    // The first four bytes are XORed into the register as one little-endian word. They have the
    // most bytes after them in the block, so they take tables 7 to 4. The last four bytes, with
    // three to zero bytes after them, take tables 3 to 0.
    for (; size >= 8; data += 8, size -= 8) {
        const uint32_t lo = crc ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                   uint32_t(data[3]) << 24);
        crc = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^
              tables[4][lo >> 24] ^ tables[3][data[4]] ^ tables[2][data[5]] ^ tables[1][data[6]] ^
              tables[0][data[7]];
    }
    // The tail of fewer than eight bytes goes one byte a step with table 0 alone; so does all of a
    // buffer shorter than eight bytes.
    for (; size > 0; ++data, --size)
        crc = tables[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    // The register is still inverted here; crc32 inverts it on the way out.
    return crc;
}

#if defined(__x86_64__)
// An unaligned load, so the buffer needs no 16-byte alignment.
inline __m128i loadLane(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One 128-bit lane folded onto the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i foldOnto(__m128i lane, __m128i k, __m128i next)
{
    // Selector 0x11 multiplies the high 64 bits of the lane by the high half of k, and 0x00 the
    // low by the low. XORing both products with `next` carries the lane forward by the distance k
    // encodes and adds the bytes found there.
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x11), next),
                         _mm_clmulepi64_si128(lane, k, 0x00));
}

// One 512-bit lane (four 128-bit lanes at once) folded onto the next.
__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i foldWideOnto(__m512i lane, __m512i k, __m512i next)
{
    // The same fold for four 128-bit lanes at once. The ternary-logic code 0x96 is a three-way
    // XOR, so both products and `next` combine in one instruction.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lane, k, 0x11), _mm512_clmulepi64_epi128(lane, k, 0x00),
                                     next, 0x96);  // a ^ b ^ c
}

// An unaligned 64-byte load.
__attribute__((target("avx512f"))) inline __m512i loadWide(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Four 512-bit lanes folded 256 bytes a step where the processor
// multiplies four 128-bit lanes at once (at least 256 bytes), then folded
// into one and handed on as the four 128-bit lanes the folding below
// continues from, with what is left of the bytes after them.
__attribute__((target("avx512f,vpclmulqdq"))) void foldWide(const uint8_t*& buf, size_t& len, uint32_t crc,
                                                            __m128i& x1, __m128i& x2, __m128i& x3, __m128i& x4)
{
    // x^(2048+32) and x^(2048-32) mod P, and the same for 512 bits,
    // reflected, in every 128-bit lane.
    const __m512i k2048 = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a, 0x01322d1430,
                                           0x011542778a, 0x01322d1430, 0x011542778a);
    // In every 128-bit lane this holds the same pair that k1k2 holds for the 64-byte fold in
    // crc32Folded. Folding one wide lane onto the next moves 64 bytes, the same distance.
    const __m512i k512 = _mm512_set_epi64(0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4, 0x01c6e41596,
                                          0x0154442bd4, 0x01c6e41596, 0x0154442bd4);
    // The register goes into the low 32 bits of the first lane only, as on the narrower path. The
    // zero extension clears the other 480 bits, so the rest of the first 64 bytes pass unchanged.
    __m512i z1 = _mm512_xor_si512(loadWide(buf), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
    __m512i z2 = loadWide(buf + 64), z3 = loadWide(buf + 128), z4 = loadWide(buf + 192);
    // This needs len >= 256; crc32Folded only calls here when that holds.
    buf += 256;
    len -= 256;
    // Each wide lane advances 256 bytes a step. Because the caller passes a multiple of 16, what
    // is left after the loop is a multiple of 16 below 256.
    for (; len >= 256; buf += 256, len -= 256) {
        z1 = foldWideOnto(z1, k2048, loadWide(buf));
        z2 = foldWideOnto(z2, k2048, loadWide(buf + 64));
        z3 = foldWideOnto(z3, k2048, loadWide(buf + 128));
        z4 = foldWideOnto(z4, k2048, loadWide(buf + 192));
    }
    // z2, z3 and z4 each start 64 bytes after the one before. Folding z1 forward 512 bits and
    // adding the next one three times gathers all 256 bytes of state into z1. Its four 128-bit
    // lanes then stand 16 bytes apart, the state the 64-byte loop expects in x1 to x4.
    z1 = foldWideOnto(z1, k512, z2);
    z1 = foldWideOnto(z1, k512, z3);
    z1 = foldWideOnto(z1, k512, z4);
    // An aligned store is needed because _mm512_store_si512 requires 64-byte alignment.
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, z1);
    x1 = lanes[0];
    x2 = lanes[1];
    x3 = lanes[2];
    x4 = lanes[3];
}

// The widest way of summing that tests allow (testhook::SetChecksumWidth):
// 2 any, 1 up to 64 bytes a step, 0 eight bytes a step only.
std::atomic<int> g_checksumWidth{2};

bool canFoldWide()
{
    // The processor check runs once per process. The test width is read on every call, so
    // SetChecksumWidth takes effect on the next sum; relaxed order suffices because no other
    // memory is ordered by it.
    static const bool can = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return can && g_checksumWidth.load(std::memory_order_relaxed) >= 2;
}

// Carry-less multiplication folding 64 bytes a step (the folding and
// Barrett reduction of the reflected polynomial), for a length of at least
// 64 that is a multiple of 16; the register inverted, as above.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32Folded(const uint8_t* buf, size_t len, uint32_t crc)
{
    // k1k2 drives the 64-byte loop, k3k4 joins the four lanes and takes the 16-byte steps, k5k0
    // serves the 128-to-64-bit step, and poly serves the Barrett step. Each is aligned for
    // _mm_load_si128.
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
    __m128i x1, x2, x3, x4;
    // The wide path is only taken from 256 bytes on. It leaves x1 to x4, buf and len as the
    // opening load and the 64-byte loop would, so both branches meet at the same state.
    if (len >= 256 && canFoldWide()) {
        foldWide(buf, len, crc, x1, x2, x3, x4);
    } else {
        // The inverted register is XORed into the first four bytes, just as crc32Tables XORs it
        // into its first word.
        x1 = _mm_xor_si128(loadLane(buf), _mm_cvtsi32_si128(int(crc)));
        x2 = loadLane(buf + 16);
        x3 = loadLane(buf + 32);
        x4 = loadLane(buf + 48);
        buf += 64;
        len -= 64;
    }
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    // After the loop fewer than 64 bytes remain, still a multiple of 16: 0, 16, 32 or 48.
    for (; len >= 64; buf += 64, len -= 64) {
        x1 = foldOnto(x1, x0, loadLane(buf));
        x2 = foldOnto(x2, x0, loadLane(buf + 16));
        x3 = foldOnto(x3, x0, loadLane(buf + 32));
        x4 = foldOnto(x4, x0, loadLane(buf + 48));
    }
    // Four lanes folded into one, then 16 bytes a step.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    // x2, x3 and x4 each lie 16 bytes after the lane before. Three 16-byte folds with k3k4 leave
    // one lane holding all four.
    x1 = foldOnto(x1, x0, x2);
    x1 = foldOnto(x1, x0, x3);
    x1 = foldOnto(x1, x0, x4);
    // Consumes the 0 to 3 remaining 16-byte blocks; len ends at zero because it stayed a multiple
    // of 16.
    for (; len >= 16; buf += 16, len -= 16)
        x1 = foldOnto(x1, x0, loadLane(buf));
    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    // Selector 0x10 multiplies the low 64 bits of x1 by the upper value of k3k4. Adding the high
    // half shifted down turns the 128 bits into what follows in the next line.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    // The low 32 bits are multiplied by k5 and added to the bits above them, leaving 64 bits.
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), x0, 0x00), x2);
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    // Barrett reduction: the low 32 bits times poly's upper value, masked, estimate the quotient.
    // That estimate times poly's lower value is then XORed in, leaving the remainder in the second
    // 32-bit word.
    x2 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), x0, 0x10), mask);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    // The remainder is the register, still inverted like the input.
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, x2), 1));
}

bool canFold()
{
    // SSE4.1 is needed for _mm_extract_epi32 as well as PCLMUL for the multiplies. Width 0 from
    // the test hook forces the table path.
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can && g_checksumWidth.load(std::memory_order_relaxed) >= 1;
}
#endif

}  // namespace

// Inverting the register on entry and exit lets a previous result be passed as `crc`, so summing a
// buffer in pieces gives the same value as summing it whole.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc)
{
    // Opening a file checks every byte of it: the folding where the
    // processor has it, else eight bytes a step.
    crc = ~crc;
#if defined(__x86_64__)
    // Only the largest multiple of 16 is folded, which crc32Folded requires. Example: size 100
    // folds 96 bytes and leaves 4 to the tables. A size of 64 or more makes that multiple at least
    // 64.
    if (size >= 64 && canFold()) {
        const size_t folded = size & ~size_t(15);
        crc = crc32Folded(data, folded, crc);
        data += folded;
        size -= folded;
    }
#endif
    // The table path finishes the tail from the folded register, or does all the work when folding
    // was skipped; the final inversion restores the usual form.
    return ~crc32Tables(data, size, crc);
}

namespace {

// a * b modulo the polynomial, both reflected (x^0 in the top bit).
uint32_t multiplyModP(uint32_t a, uint32_t b)
{
    // Shift-and-add multiplication in reflected form. Each bit of a, from x^0 at the top downward,
    // adds the current b. b is multiplied by x each step by shifting right, reducing when the x^31
    // term falls out.
    uint32_t product = 0;
    for (uint32_t m = uint32_t(1) << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

}  // namespace

// The sum of two joined buffers is the first sum advanced over secondSize zero bytes, XORed with
// the second sum. If secondSize is zero, shift stays x^0 and the result is first ^ second.
uint32_t crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize)
{
    // first times x^(8 * secondSize), by squaring: x^(2^k) for each bit.
    uint32_t shift = uint32_t(1) << 31;  // x^0
    // power is squared each step, giving x^8, x^16, x^32 and so on, and each set bit of secondSize
    // multiplies it into shift. Example: secondSize 5 (binary 101) gives shift = x^8 times x^32 =
    // x^40, eight bits for each of the 5 bytes.
    uint32_t power = uint32_t(1) << 23;  // x^8
    for (uint64_t n = secondSize; n != 0; n >>= 1) {
        if (n & 1)
            shift = multiplyModP(power, shift);
        power = multiplyModP(power, power);
    }
    return multiplyModP(shift, first) ^ second;
}

// memcpy copies the bit pattern without breaking aliasing rules.
uint32_t floatBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// The same as floatBits, for 8 bytes.
uint64_t doubleBits(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return bits;
}

// Writes the n low bytes of v, lowest first. Example: v = 0x0102 with n = 2 gives 02 01.
void Writer::little(uint64_t v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        u8(uint8_t(v >> (8 * i)));
}
void Writer::u16(uint16_t v) { little(v, 2); }
void Writer::u32(uint32_t v) { little(v, 4); }
void Writer::u64(uint64_t v) { little(v, 8); }
void Writer::f32(float v) { u32(floatBits(v)); }
void Writer::f64(double v) { u64(doubleBits(v)); }
// The count is in UTF-16 units, not characters. A code point from 0x10000 to 0x10FFFF takes two
// units and anything else one, matching what appendUtf16 writes. Example: "a" followed by U+1F600
// counts 3.
void Writer::str(const std::wstring& text)
{
    uint32_t units = 0;
    for (wchar_t c : text)
        units += (uint32_t(c) >= 0x10000 && uint32_t(c) <= 0x10FFFF) ? 2 : 1;
    u32(units);
    appendUtf16(m_bytes, text);
}

// Writes the tag and a zero length to be patched. The returned offset is that of the length field,
// which endChunk needs.
size_t Writer::beginChunk(uint32_t t)
{
    u32(t);
    const size_t at = size();
    u32(0);
    return at;
}

void Writer::endChunk(size_t at)
{
    // The length covers only the bytes after the length field. Example: the field at offset 4 with
    // 30 bytes written gives 22. Each call patches only its own field, so chunks may be written
    // one inside another.
    const uint32_t length = uint32_t(size() - at - 4);
    for (int i = 0; i < 4; ++i)
        m_bytes[at + size_t(i)] = char(length >> (8 * i));
}

void Reader::overrun(const char* what)
{
    // Every read past the end of a Reader's bytes ends here as a FormatError, so callers catch one
    // type.
    throw FormatError{std::string(what) + " runs past the end of its chunk"};
}
std::wstring Reader::str()
{
    // count(2) rejects a unit count whose bytes exceed what is left before raw is asked for them.
    // A damaged count therefore fails with a FormatError before any large string is built.
    const uint32_t units = count(2, "text");
    return fromUtf16(raw(size_t(units) * 2), units);
}
uint32_t Reader::count(size_t minSize, const char* what)
{
    const uint32_t n = u32();
    // The product is taken in 64 bits so it cannot wrap. A minSize of 0 skips the check, for
    // callers that test the count themselves. Example: 10 reactions of 18 bytes each need 180
    // bytes left.
    if (minSize > 0 && uint64_t(n) * minSize > left())
        throw FormatError{std::string("count of ") + what + " (" + std::to_string(n) +
                          ") exceeds the bytes of its chunk"};
    return n;
}

std::wstring fromUtf16(const uint8_t* data, size_t units)
{
    std::wstring out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        // Each unit is two bytes, low byte first.
        const uint32_t u = uint32_t(data[2 * i] | data[2 * i + 1] << 8);
        // A high surrogate joins only with a following low surrogate. A lone high, a high in the
        // last unit or a lone low becomes U+FFFD. Example: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const uint32_t lo = uint32_t(data[2 * i + 2] | data[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                out.push_back(wchar_t(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                ++i;
                continue;
            }
        }
        out.push_back(u >= 0xD800 && u < 0xE000 ? wchar_t(0xFFFD) : wchar_t(u));
    }
    return out;
}

void appendUtf16(std::string& out, const std::wstring& text)
{
    // Writes one unit, low byte first, the order fromUtf16 reads.
    auto unit = [&](uint32_t u) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    };
    for (wchar_t wc : text) {
        const uint32_t c = uint32_t(wc);
        // Example: U+1F600 gives D800 + (0xF600 >> 10) = D83D and DC00 + 0x200 = DE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            unit(0xFFFD);
        } else {
            unit(c);
        }
    }
}

// The magic number and the signature letters: the preamble's first bytes.
static const std::string& signatureBytes()
{
    // Built once: the magic number, then each letter of kSignature as a 16-bit unit.
    static const std::string bytes = [] {
        Writer w;
        w.u16(kPreambleMagic);
        for (const char* c = kSignature; *c; ++c)
            w.u16(uint16_t(*c));
        return w.take();
    }();
    return bytes;
}

// Layout: the signature, the version, the flags, a zero word, then a CRC of every byte before it,
// the zero word included.
std::string preamble(uint16_t version, uint32_t flags)
{
    Writer w;
    w.raw(signatureBytes().data(), signatureBytes().size());
    w.u16(version);
    w.u32(flags);
    w.u32(0);
    w.u32(crc32(reinterpret_cast<const uint8_t*>(w.bytes().data()), w.size()));
    return w.take();
}

bool hasSignature(const uint8_t* bytes, size_t size)
{
    const std::string& signature = signatureBytes();
    // Compares only as many bytes as both have. A buffer shorter than the signature therefore
    // matches when it is a prefix of it, and an empty one never matches.
    return size > 0 && std::memcmp(bytes, signature.data(), std::min(size, signature.size())) == 0;
}

const char kNotRawFileReason[] = "not a raw file (no raw-file signature)";

// The same layout that beginChunk and endChunk produce: tag, 32-bit payload length, payload.
std::string chunk(uint32_t t, const std::string& payload)
{
    Writer w;
    w.u32(t);
    w.u32(uint32_t(payload.size()));
    w.raw(payload.data(), payload.size());
    return w.take();
}

int createRegularFile(const std::string& path)
{
    // Non-blocking, so a FIFO of that name cannot hold the open; anything
    // but a regular file is refused before a byte is written. A new file
    // takes 0666 less the umask (and a folder's default ACL).
    const int fd = ks::openAboveStandard(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // A failed open returns -1 with errno set; ENXIO becomes EINVAL so a non-regular target
    // reports the same error as below.
    if (fd < 0) {
        // A FIFO without a reader, a socket or a device answers ENXIO.
        if (errno == ENXIO)
            errno = EINVAL;
        return -1;
    }
    struct stat st {};
    // The type is checked on the opened descriptor, not on the path a second time, so the object
    // tested is the one written to.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK is cleared so later writes block as usual. The file is only truncated once it is
    // known to be regular. Each failure keeps its errno across the close.
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int duplicateRegularFile(int fd)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    // Duplicates at descriptor 3 or above with close-on-exec, so the copy never lands on standard
    // input, output or error. The caller's descriptor stays open, but both share the file, so the
    // truncation below empties the caller's file too.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return -1;
    struct stat st {};
    if (::fstat(own, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(own, 0) != 0) {
        // A failed fstat leaves st zeroed, so it reports EINVAL like a non-regular file. A failed
        // ftruncate on a regular file keeps its own errno, and a zero errno still becomes EINVAL.
        const int err = errno == 0 || S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(own);
        errno = err ? err : EINVAL;
        return -1;
    }
    return own;
}

namespace {
// 0 means no test limit is set.
std::atomic<uint64_t> g_writerSizeLimit{0};
}

uint64_t writerSizeLimit()
{
    const uint64_t set = g_writerSizeLimit.load();
    // With no test limit, kMaxFileSize applies.
    return set ? set : kMaxFileSize;
}

std::string sizeText(uint64_t bytes)
{
    constexpr uint64_t kGiB = uint64_t(1) << 30;
    // Whole GiB print as a GiB count and anything else as exact bytes. Example: 2^31 gives "2
    // GiB", 1000 gives "1000 bytes", and 0 gives "0 GiB".
    if (bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    return std::to_string(bytes) + " bytes";
}

bool writeAllAt(int fd, const std::string& bytes, int64_t offset)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // pwrite leaves the descriptor's own offset alone. Each pass writes at offset + done, so
        // short writes continue where they stopped.
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + int64_t(done)));
        // An interrupted call is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes would loop forever, so it is reported as a failure with EIO,
            // and errno is always set on false.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// ---------------------------------------------------------------- payloads

void putInfo(Writer& w, const FileInfo& info)
{
    // Field order here is the payload layout; a bool becomes one byte, 0 or 1.
    w.u64(info.creationTime);
    w.str(info.creatorId);
    w.u8(info.hasExpMethod ? 1 : 0);
}

// No count is written before userText, userTextEx or the five userLabels. Each writes exactly as
// many strings as it holds, so a reader must know those sizes.
void putSeqRow(Writer& w, const CSeqRow& row, const std::array<std::wstring, 5>& userLabels)
{
    w.i32(row.rowNumber);
    w.i32(row.sampleType);
    for (const std::wstring* s : {&row.dataPath, &row.rawFileName, &row.sampleName, &row.sampleId, &row.comment,
                                  &row.levelName})
        w.str(*s);
    for (const std::wstring& s : row.userText)
        w.str(s);
    for (const std::wstring* s : {&row.instrumentMethod, &row.processingMethod, &row.calibrationFile, &row.vial})
        w.str(*s);
    for (double v : {row.injectionVolume, row.sampleWeight, row.sampleVolume, row.istdAmount, row.dilutionFactor})
        w.f64(v);
    for (const std::wstring& s : row.userTextEx)
        w.str(s);
    w.str(row.barcode);
    w.i32(row.barcodeStatus);
    for (const std::wstring& s : userLabels)
        w.str(s);
}

namespace {
// The tree is written depth first. Each node has its name and a storage flag, then either a child
// count and the children, or a byte count and the bytes. Recursion is as deep as the tree.
void putNode(Writer& w, const MethodNode& node)
{
    w.str(node.name);
    w.u8(node.isStorage ? 1 : 0);
    if (node.isStorage) {
        w.u32(uint32_t(node.children.size()));
        for (const MethodNode& c : node.children)
            putNode(w, c);
    } else {
        w.u32(uint32_t(node.bytes.size()));
        w.raw(node.bytes.data(), node.bytes.size());
    }
}
}  // namespace

void putMethods(Writer& w, const MethodNode& root)
{
    putNode(w, root);
}

void putController(Writer& w, uint32_t index, int32_t kind)
{
    w.u32(index);
    w.i32(kind);
}

void putRunHeader(Writer& w, uint32_t ctrl, const RunHeaderFields& rh)
{
    w.u32(ctrl);
    w.i32(rh.firstScanNumber);
    w.f64(rh.expectedRunTime);
    w.f64(rh.massResolution);
    w.i32(rh.filterMassPrecision);
    w.i32(rh.instrumentId);
    w.i16(rh.inletId);
    w.i16(rh.errorFlag);
    w.i16(rh.vialNumber);
    w.f64(rh.sampleVolume);
    w.f64(rh.sampleWeight);
    w.f64(rh.injectionVolume);
    // The flags go in as raw bytes with no count before them.
    w.raw(rh.flags.data(), rh.flags.size());
    for (const std::wstring* s : {&rh.acquisitionFileName, &rh.instrumentDescription, &rh.acquisitionDate,
                                  &rh.operatorName, &rh.comment1, &rh.comment2, &rh.sampleAmountUnits,
                                  &rh.injectionAmountUnits, &rh.sampleVolumeUnits})
        w.str(*s);
}

void putInstrument(Writer& w, uint32_t ctrl, const CInstID& inst)
{
    w.u32(ctrl);
    for (const std::wstring* s : {&inst.name, &inst.model, &inst.serialNumber, &inst.softwareVersion,
                                  &inst.hardwareVersion, &inst.experimentType, &inst.flags})
        w.str(*s);
    // The channel labels, unlike the seven strings before them, carry a count.
    w.u32(uint32_t(inst.channelLabels.size()));
    for (const std::wstring& s : inst.channelLabels)
        w.str(s);
}

void putErrorLog(Writer& w, uint32_t ctrl, const CErrorLogItem& item)
{
    w.u32(ctrl);
    w.f64(item.time);
    w.str(item.message);
}

void putGenericHeader(Writer& w, uint32_t ctrl, GenericLogKind which, const CGenericDataHeader& header)
{
    w.u32(ctrl);
    w.u32(which);
    // The item count is taken from NumItems, then each item's label, kind and precision follow.
    w.u32(uint32_t(header.NumItems()));
    for (const GenericItem& item : header.Items()) {
        w.str(item.label);
        w.u32(item.kind);
        w.u32(item.precision);
    }
}

void putGenericRecord(Writer& w, uint32_t ctrl, GenericLogKind which, const GenericRecord& record)
{
    w.u32(ctrl);
    w.u32(which);
    // The record time is stored as a 32-bit float.
    w.f32(record.time);
    w.u32(uint32_t(record.bytes.size()));
    w.raw(record.bytes.data(), record.bytes.size());
}

void putEvent(Writer& w, const CScanEvent& e)
{
    // Twelve one-byte values, in the order readEvent reads them: four enums, six switch states,
    // the scan type and the MS order.
    for (int8_t v : {int8_t(e.analyzer), int8_t(e.polarity), int8_t(e.dataForm), int8_t(e.ionization),
                     int8_t(e.corona), int8_t(e.sourceCID), int8_t(e.turbo), int8_t(e.dependent),
                     int8_t(e.wideband), int8_t(e.custom), int8_t(e.scanType), e.msOrder})
        w.i8(v);
    w.u8(e.eventClass);
    w.u8(e.valid ? 1 : 0);
    w.u8(e.sourceCIDValueValid ? 1 : 0);
    w.f64(e.sourceCIDValue);
    w.u32(uint32_t(e.reactions.size()));
    // Each reaction takes 18 bytes (8 + 1 + 8 + 1), the size readEvent passes to count.
    for (const Reaction& r : e.reactions) {
        w.f64(r.precursorMass);
        w.u8(r.energyValid ? 1 : 0);
        w.f64(r.energy);
        w.i8(int8_t(r.activation));
    }
    w.u32(uint32_t(e.massRanges.size()));
    // Each mass range takes 16 bytes, the size readEvent passes to count.
    for (const MassRange& m : e.massRanges) {
        w.f64(m.low);
        w.f64(m.high);
    }
}

namespace {
template <class E>
E enumIn(int8_t v, int8_t last, const char* what)
{
    // Accepts -1 as well as 0 to last; anything else in the byte is refused rather than cast to
    // the enum.
    if (v < -1 || v > last)
        throw FormatError{std::string("scan event with an unknown ") + what + " (" + std::to_string(v) + ")"};
    return E(v);
}
bool flag(uint8_t v, const char* what)
{
    // Only 0 and 1 are accepted, so a damaged byte fails instead of reading as true.
    if (v > 1)
        throw FormatError{std::string("flag ") + what + " is neither 0 nor 1"};
    return v == 1;
}
}  // namespace

CScanEvent readEvent(Reader& r)
{
    CScanEvent e;
    // Each field is checked as it is read, and the first bad one throws, leaving the event
    // unreturned.
    e.analyzer = enumIn<Analyzer>(r.i8(), int8_t(Analyzer::SECTOR), "analyser");
    e.polarity = enumIn<Polarity>(r.i8(), 1, "polarity");
    e.dataForm = enumIn<DataForm>(r.i8(), 1, "data form");
    e.ionization = enumIn<Ionization>(r.i8(), int8_t(Ionization::GD), "ionisation");
    Tri* tris[] = {&e.corona, &e.sourceCID, &e.turbo, &e.dependent, &e.wideband, &e.custom};
    for (Tri* t : tris)
        *t = enumIn<Tri>(r.i8(), 1, "switch state");
    e.scanType = enumIn<ScanType>(r.i8(), int8_t(ScanType::Q3MS), "scan type");
    e.msOrder = r.i8();
    // The order is checked against the range the constants give, not only for sign.
    if (e.msOrder < kOrderParent || e.msOrder > kMaxMSOrder)
        throw FormatError{"scan event with MS order " + std::to_string(e.msOrder)};
    e.eventClass = r.u8();
    e.valid = flag(r.u8(), "valid");
    e.sourceCIDValueValid = flag(r.u8(), "source-CID value");
    e.sourceCIDValue = r.f64();
    // count first rejects a count larger than the bytes left, then the cap rejects one beyond
    // kMaxReactions.
    const uint32_t nr = r.count(18, "reactions");
    if (nr > kMaxReactions)
        throw FormatError{"scan event with " + std::to_string(nr) + " reactions"};
    for (uint32_t i = 0; i < nr; ++i) {
        Reaction x;
        x.precursorMass = r.f64();
        x.energyValid = flag(r.u8(), "energy valid");
        x.energy = r.f64();
        x.activation = enumIn<Activation>(r.i8(), int8_t(Activation::MPD), "activation");
        e.reactions.push_back(x);
    }
    const uint32_t nm = r.count(16, "mass ranges");
    if (nm > kMaxMassRanges)
        throw FormatError{"scan event with " + std::to_string(nm) + " mass ranges"};
    for (uint32_t i = 0; i < nm; ++i) {
        MassRange m;
        m.low = r.f64();
        m.high = r.f64();
        e.massRanges.push_back(m);
    }
    return e;
}

void putMethodEvents(Writer& w, uint32_t ctrl, const CMSScanEvents& events)
{
    w.u32(ctrl);
    // A count, then key and event pairs in the order Events() yields them.
    w.u32(uint32_t(events.Count()));
    for (const auto& [key, event] : events.Events()) {
        w.u32(key);
        putEvent(w, event);
    }
}

void putPoint(Writer& w, const DataPeak& p)
{
    // A point is 25 bytes of fields plus the reserved bytes; packetsSize counts 32 bytes for each,
    // and walkPackets uses sizeof(DataPeak).
    w.f64(p.intensity);
    w.f64(p.position);
    w.f32(p.basePeak);
    w.i32(p.scan);
    w.u8(p.flags);
    w.raw(p.reserved, sizeof p.reserved);
}

void putPackets(Writer& w, const std::vector<ScanPacket>& packets)
{
    for (const ScanPacket& p : packets) {
        w.f64(p.lowMass);
        w.f64(p.highMass);
        // The 24-byte packet header is two masses, the point count and a zero word; walkPackets
        // refuses a non-zero word there.
        w.u32(uint32_t(p.points.size()));
        w.u32(0);
        for (const DataPeak& d : p.points)
            putPoint(w, d);
    }
}

uint64_t packetsSize(const std::vector<ScanPacket>& packets)
{
    uint64_t n = 0;
    for (const ScanPacket& p : packets)
        n += 24 + 32 * uint64_t(p.points.size());
    return n;
}

std::string packetBytes(const std::vector<ScanPacket>& packets)
{
    Writer w;
    putPackets(w, packets);
    return w.take();
}

std::string readingBytes(const std::vector<double>& readings)
{
    Writer w;
    for (double v : readings)
        w.f64(v);
    return w.take();
}

namespace {

// Walks the packets of a scan's data, every header checked, handing each
// packet's masses, point count and points to `on`.
template <class OnPacket>
void walkPackets(const uint8_t* data, size_t size, OnPacket on)
{
    // Reads headers until no bytes are left, so empty data means no packets. A header cut short
    // throws through the Reader.
    Reader r(data, size);
    while (r.left() > 0) {
        const double low = r.f64();
        const double high = r.f64();
        // Count 0 skips the generic check because the exact size test follows.
        const uint32_t n = r.count(0, "points");
        if (r.u32() != 0)
            throw FormatError{"packet header with a non-zero reserved field"};
        // The product is taken in 64 bits; a count whose points run past the data throws before
        // raw is asked for them.
        if (uint64_t(n) * sizeof(DataPeak) > r.left())
            throw FormatError{"packet of " + std::to_string(n) + " points exceeds the scan's data"};
        on(low, high, n, r.raw(size_t(n) * sizeof(DataPeak)));
    }
}

}  // namespace

uint32_t checkPackets(const uint8_t* data, size_t size)
{
    uint32_t packets = 0;
    // Validation only: the points are skipped, not decoded.
    walkPackets(data, size, [&](double, double, uint32_t, const uint8_t*) { ++packets; });
    return packets;
}

std::vector<ScanPacket> decodePackets(const uint8_t* data, size_t size)
{
    std::vector<ScanPacket> packets;
    walkPackets(data, size, [&](double low, double high, uint32_t n, const uint8_t* bytes) {
        ScanPacket p;
        p.lowMass = low;
        p.highMass = high;
        // The inner Reader is bounded to exactly n points, so decoding them cannot read past the
        // packet.
        p.points.resize(n);
        Reader r(bytes, size_t(n) * sizeof(DataPeak));
        for (DataPeak& d : p.points) {
            d.intensity = r.f64();
            d.position = r.f64();
            d.basePeak = r.f32();
            d.scan = r.i32();
            d.flags = r.u8();
            std::memcpy(d.reserved, r.raw(sizeof d.reserved), sizeof d.reserved);
        }
        packets.push_back(std::move(p));
    });
    return packets;
}

uint32_t checkReadings(size_t size)
{
    // Each reading is one 8-byte double. Example: 24 bytes give 3 readings, 20 throws, 0 gives
    // none.
    if (size % 8 != 0)
        throw FormatError{"channel readings of " + std::to_string(size) + " bytes (not a multiple of 8)"};
    return uint32_t(size / 8);
}

std::vector<double> decodeReadings(const uint8_t* data, size_t size)
{
    std::vector<double> out(checkReadings(size));
    Reader r(data, size);
    for (double& v : out)
        v = r.f64();
    return out;
}

void putScanDataHead(Writer& w, uint32_t ctrl, uint32_t position, uint32_t packetType, uint64_t size)
{
    w.u32(ctrl);
    w.u32(position);
    w.u32(packetType);
    // The caller writes the payload after this head, and the size given must match it.
    w.u32(uint32_t(size));
}

void putScanData(Writer& w, uint32_t ctrl, uint32_t position, uint32_t packetType, const std::string& data)
{
    // The size comes from the data itself, so head and payload agree.
    putScanDataHead(w, ctrl, position, packetType, data.size());
    w.raw(data.data(), data.size());
}

void putScanIndex(Writer& w, uint32_t ctrl, uint32_t position, const ScanIndex& x)
{
    w.u32(ctrl);
    w.u32(position);
    w.u32(x.dataOffset);
    w.i32(x.trailerOffset);
    w.i32(x.scanTypeIndex);
    w.i32(x.scanNumber);
    w.u32(x.packetType);
    w.u32(x.numPackets);
    // Six doubles in fixed order after the integer fields.
    for (double v : {x.startTime, x.tic, x.basePeakIntensity, x.basePeakMass, x.lowMass, x.highMass})
        w.f64(v);
}

void putUvScanIndex(Writer& w, uint32_t ctrl, uint32_t position, const UVScanIndex& x)
{
    w.u32(ctrl);
    w.u32(position);
    w.u32(x.packetType);
    w.u32(x.numberOfChannels);
    for (double v : {x.startTime, x.tic, x.lowLimit, x.highLimit, x.frequency})
        w.f64(v);
    w.u32(x.uniformTime);
}

void putScanEvent(Writer& w, uint32_t ctrl, uint32_t position, const CScanEvent& event)
{
    w.u32(ctrl);
    w.u32(position);
    putEvent(w, event);
}

void putLabels(Writer& w, uint32_t ctrl, uint32_t position, const std::vector<LabelPeak>& labels)
{
    w.u32(ctrl);
    w.u32(position);
    w.u32(uint32_t(labels.size()));
    // Each label is a mass, four floats, charge, flags and the reserved bytes.
    for (const LabelPeak& l : labels) {
        w.f64(l.mass);
        for (float v : {l.intensity, l.resolution, l.baseline, l.noise})
            w.f32(v);
        w.i8(l.charge);
        w.u8(l.flags);
        w.raw(l.reserved, sizeof l.reserved);
    }
}

void putNoise(Writer& w, uint32_t ctrl, uint32_t position, const std::vector<NoiseRecord>& noise)
{
    w.u32(ctrl);
    w.u32(position);
    w.u32(uint32_t(noise.size()));
    // Each noise record is 16 bytes: a mass and two floats.
    for (const NoiseRecord& n : noise) {
        w.f64(n.mass);
        w.f32(n.noise);
        w.f32(n.baseline);
    }
}

// ---------------------------------------------------------------- whole file

void IndexWriter::add(const uint8_t* chunk, size_t size)
{
    // A chunk shorter than its header or whose length runs past `size` adds no entry at all.
    if (size < kChunkHeaderSize)
        return;
    Reader h(chunk, kChunkHeaderSize);
    const uint32_t t = h.u32();
    const uint32_t length = h.u32();
    if (length > size - kChunkHeaderSize)
        return;
    const uint8_t* payload = chunk + kChunkHeaderSize;
    Writer w;
    w.u32(t);
    w.u32(length);
    // A scan part's entry holds a CRC of its header and payload, the controller index and
    // position, and for scan data a part count. This matches the 16 and 12 bytes that entrySize
    // and entryBodyOf give.
    if (isScanPart(t)) {
        w.u32(crc32(chunk, kChunkHeaderSize + size_t(length)));
        Reader r(payload, length);
        uint32_t ctrl = 0, position = 0, parts = 0;
        // On a FormatError the fields keep what was read so far; those not reached stay 0.
        try {
            ctrl = r.u32();
            position = r.u32();
            if (t == kTagScanData) {
                r.u32();  // the packet type
                const uint32_t dataSize = r.count(1, "scan data bytes");
                const uint8_t* data = r.raw(dataSize);
                // Kinds come from controller chunks added earlier, so a controller's chunk must
                // come before its scans; an unknown controller gives -1.
                const int32_t kind = ctrl < m_kinds.size() ? m_kinds[ctrl] : -1;
                if (IsSpectralKind(kind))
                    parts = checkPackets(data, dataSize);
                else if (IsChannelKind(kind))
                    parts = checkReadings(dataSize);
            }
        } catch (const FormatError&) {
            // Bytes no reader takes (a file made damaged on purpose): the
            // read of the file refuses them, and a read of the scan does.
        }
        w.u32(ctrl);
        w.u32(position);
        if (t == kTagScanData)
            w.u32(parts);
    } else if (t == kTagController) {
        if (length >= 8) {
            Reader r(payload, length);
            const uint32_t index = r.u32();
            // A kind is recorded only when the index is the next free slot, so m_kinds[i] holds
            // controller i when controllers arrive as 0, 1, 2. A repeated or skipped index, or a
            // payload under 8 bytes, is not recorded, but the payload is still copied.
            if (index == m_kinds.size())
                m_kinds.push_back(r.i32());
        }
        w.raw(payload, length);
    } else {
        // Listed tags copy their whole payload into the entry; unknown tags keep just tag and
        // length.
        const size_t body = entryBodyOf(t, length);
        w.raw(payload, body);
    }
    m_entries += w.bytes();
}

std::string IndexWriter::closing(uint32_t indexAt, uint32_t crc) const
{
    // The index is one chunk of all entries, followed by an end chunk. The end chunk holds the
    // body's CRC carried on over the index chunk, the index's offset, and the index chunk's own
    // CRC.
    const std::string index = chunk(kTagIndex, m_entries);
    const auto* bytes = reinterpret_cast<const uint8_t*>(index.data());
    Writer end;
    end.u32(crc32(bytes, index.size(), crc));
    end.u32(indexAt);
    end.u32(crc32(bytes, index.size()));
    return index + chunk(kTagEnd, end.bytes());
}

// Two chunk headers, the entries, and the 12-byte end payload: exactly what closing returns.
size_t IndexWriter::closingSize() const { return 2 * kChunkHeaderSize + m_entries.size() + 12; }

size_t IndexWriter::entrySize(uint32_t t, uint32_t length)
{
    // Predicts the entry add would make for a well-formed chunk from its tag and length alone,
    // without the bytes.
    return kChunkHeaderSize + (isScanPart(t) ? (t == kTagScanData ? 16 : 12) : entryBodyOf(t, length));
}

size_t entryBodyOf(uint32_t t, uint32_t length)
{
    if (t == kTagScanData)
        return 16;
    if (t == kTagLabels || t == kTagNoise)
        return 12;
    switch (t) {
    case kTagInfo: case kTagSeqRow: case kTagMethods: case kTagController: case kTagRunHeader:
    case kTagInstrument: case kTagErrorLog: case kTagGenericHeader: case kTagGenericRecord:
    case kTagMethodEvents: case kTagScanIndex: case kTagUVScanIndex: case kTagScanEvent:
        return length;
    default:
        return 0;
    }
}

std::string closingChunks(uint16_t version, const std::string& body)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    const uint32_t crc = crc32(bytes, body.size());
    // Versions before indexing close with an end chunk holding only the body's CRC.
    if (version < kFirstIndexedVersion) {
        Writer w;
        w.u32(crc);
        return chunk(kTagEnd, w.bytes());
    }
    IndexWriter index;
    // The walk stops when fewer than a header's bytes remain, or at the first length that runs
    // past the body; only chunks before that point get entries.
    for (size_t at = 0; body.size() - at >= kChunkHeaderSize;) {
        const size_t length = Reader(bytes + at + 4, 4).u32();
        if (length > body.size() - at - kChunkHeaderSize)
            break;
        index.add(bytes + at, kChunkHeaderSize + length);
        at += kChunkHeaderSize + length;
    }
    // The index starts right after the preamble and body, so that sum is its file offset.
    return index.closing(uint32_t(kPreambleSize + body.size()), crc);
}

std::string fileChunks(const FileData& data)
{
    // One buffer: each chunk is written in place and its length patched.
    Writer w;
    // Each chunk's bytes go straight into w, and endChunk then patches the length, so no payload
    // is built separately.
    auto in = [&w](uint32_t t, const auto& body) {
        const size_t at = w.beginChunk(t);
        body();
        w.endChunk(at);
    };
    in(kTagInfo, [&] { putInfo(w, data.info); });
    in(kTagSeqRow, [&] { putSeqRow(w, data.seqRow, data.userLabels); });
    if (data.methods)
        in(kTagMethods, [&] { putMethods(w, *data.methods); });
    // Controllers are numbered by their position. Each writes, in order: its controller chunk, run
    // header, instrument, error log, the three logs, method events, then its scans.
    for (size_t ci = 0; ci < data.controllers.size(); ++ci) {
        const ControllerData& c = data.controllers[ci];
        const uint32_t ctrl = uint32_t(ci);
        in(kTagController, [&] { putController(w, ctrl, c.kind); });
        in(kTagRunHeader, [&] { putRunHeader(w, ctrl, c.runHeader); });
        in(kTagInstrument, [&] { putInstrument(w, ctrl, c.instrument); });
        for (const CErrorLogItem& e : c.errorLog)
            in(kTagErrorLog, [&] { putErrorLog(w, ctrl, e); });
        const std::pair<GenericLogKind, const GenericLog*> logs[] = {
            {kLogStatus, &c.statusLog}, {kLogTrailer, &c.trailer}, {kLogTune, &c.tune}};
        for (const auto& [which, log] : logs) {
            if (log->hasHeader)
                in(kTagGenericHeader, [&, which = which, log = log] { putGenericHeader(w, ctrl, which, log->header); });
            for (const GenericRecord& r : log->records)
                in(kTagGenericRecord, [&, which = which] { putGenericRecord(w, ctrl, which, r); });
        }
        if (c.methodEvents.Count() > 0)
            in(kTagMethodEvents, [&] { putMethodEvents(w, ctrl, c.methodEvents); });
        const bool spectral = IsSpectralKind(c.kind);
        // The running byte offset of each MS scan's packets within this controller's scan data.
        // Example: scans of 120 and 56 bytes get offsets 0 and 120.
        uint64_t offset = 0;
        for (size_t si = 0; si < c.scans.size(); ++si) {
            const ScanRecord& s = c.scans[si];
            const uint32_t pos = uint32_t(si);
            // MS scans write their data, index, and optional event, labels and noise. Every other
            // kind writes its data and a UV index: packets if spectral, else readings of 8 bytes
            // each.
            if (c.kind == kDeviceMS) {
                const uint64_t size = packetsSize(s.packets);
                in(kTagScanData, [&] {
                    putScanDataHead(w, ctrl, pos, s.index.packetType, size);
                    putPackets(w, s.packets);
                });
                // Offset and packet count are the engine's, whatever the model says.
                ScanIndex index = s.index;
                index.dataOffset = uint32_t(offset);
                index.numPackets = uint32_t(s.packets.size());
                offset += size;
                in(kTagScanIndex, [&] { putScanIndex(w, ctrl, pos, index); });
                if (s.hasEvent)
                    in(kTagScanEvent, [&] { putScanEvent(w, ctrl, pos, s.event); });
                if (!s.labels.empty())
                    in(kTagLabels, [&] { putLabels(w, ctrl, pos, s.labels); });
                if (!s.noise.empty())
                    in(kTagNoise, [&] { putNoise(w, ctrl, pos, s.noise); });
            } else {
                in(kTagScanData, [&] {
                    if (spectral) {
                        putScanDataHead(w, ctrl, pos, s.uvIndex.packetType, packetsSize(s.packets));
                        putPackets(w, s.packets);
                    } else {
                        putScanDataHead(w, ctrl, pos, s.uvIndex.packetType, 8 * uint64_t(s.readings.size()));
                        for (double v : s.readings)
                            w.f64(v);
                    }
                });
                in(kTagUVScanIndex, [&] { putUvScanIndex(w, ctrl, pos, s.uvIndex); });
            }
        }
    }
    return w.take();
}

}  // namespace rawengine::format

namespace rawengine::testhook {

void SetWriterSizeLimit(uint64_t bytes)
{
    // Zero restores kMaxFileSize.
    format::g_writerSizeLimit = bytes;
}

void SetChecksumWidth(int widest)
{
#if defined(__x86_64__)
    // Off x86-64 only the table path exists, so the width has no effect there.
    format::g_checksumWidth.store(widest, std::memory_order_relaxed);
#else
    (void)widest;
#endif
}

}  // namespace rawengine::testhook
