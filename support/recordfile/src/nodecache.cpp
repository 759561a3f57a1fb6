// Node cache of an open key index: compact copies of nodes in a ring of
// pieces, found through an open-addressing table (see nodecache.h).
#include "nodecache.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zentar {
namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kUnit = 8;                                      // bytes of a ring unit
constexpr uint32_t kHeader = 4;                                    // a piece's block number
constexpr uint32_t kMaxPiece = (kHeader + kBlock + kUnit - 1) / kUnit;   // a whole node's piece
// Room kept free at the head after every new piece, so that a node the
// tail passes can always be moved instead of giving way.
constexpr uint32_t kSlack = kMaxPiece;
// A changed node's piece has room for this many more entries: a node
// changes again and again (each insert into a leaf adds an entry), and
// growing in place leaves nothing behind for the tail to skip.
constexpr uint32_t kSlackEntries = 2;
constexpr uint32_t kBudgetPerNode = 128;   // bytes of budget per node the table can hold
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Forms: whole; a leaf's entries without their child numbers, or an
// interior node's entries (its last child included) as they are; either
// of those by columns (below).
enum : uint8_t { kWhole, kLeafForm, kInteriorForm, kLeafColumns, kInteriorColumns };
// Flags: changed, and a count of the tail's passes a node survives
// unused (bits 1 and 2).
enum : uint8_t { kNodeChanged = 1, kUses = 6, kOneUse = 2 };

bool interiorForm(uint8_t form) { return form == kInteriorForm || form == kInteriorColumns; }

// A use keeps a leaf for one more pass of the tail, an interior node for
// three: every descent passes through interior nodes, a few thousand of
// them cover the whole index, and losing one costs a read on the way to
// every leaf below it.
uint8_t usesFor(uint8_t form) { return uint8_t((interiorForm(form) ? 3 : 1) * kOneUse); }

uint32_t childAt(const uint8_t* disk, size_t at) { return getU32(disk + at); }

// By columns: the entries of a node share most of their bytes (the keys of
// a leaf lie close together, so do their record numbers, and an interior
// node's children are blocks of one file): the first entry is kept whole,
// then a bit per byte of an entry that is not the same in every entry, and
// of each further entry only those bytes. A numeric leaf of 21 entries
// takes about 115 bytes instead of 256, so the cache holds about twice the
// nodes.
constexpr uint32_t kMaxWidth = 108;   // an entry's bytes: a key of 100, record and child
constexpr uint32_t kMaskBytes = (kMaxWidth + 7) / 8;

// How a node (disk form) is kept: its form and size, and for the forms by
// columns which bytes of an entry vary.
struct Compact {
    uint8_t form = kWhole;
    uint32_t size = kBlock;
    uint32_t entries = 0, width = 0, base = 0;   // entries kept, their bytes, from where in an entry
    uint32_t varying = 0;                        // bytes kept of each entry after the first
    uint8_t mask[kMaskBytes];                    // (set by tryColumns)
    uint8_t cols[kMaxWidth];
};

uint32_t maskBytes(uint32_t width) { return (width + 7) / 8; }

// The columns of `mask` whose bytes vary, in order; their number.
uint32_t columnsOf(const uint8_t* mask, uint32_t width, uint8_t* cols)
{
    uint32_t v = 0;
    for (uint32_t b = 0; b < width; ++b)
        if (mask[b / 8] & (1u << (b % 8)))
            cols[v++] = uint8_t(b);
    return v;
}

// The bytes that differ from the first entry's in any of `e` entries of
// 8 + High bytes (numeric keys), as two words.
template <size_t High>
void diffWords(const uint8_t* first, size_t es, uint32_t e, uint64_t* diff)
{
    uint64_t f0, f1 = 0;
    std::memcpy(&f0, first, 8);
    std::memcpy(&f1, first + 8, High);
    for (uint32_t i = 1; i < e; ++i) {
        uint64_t x0, x1 = 0;
        std::memcpy(&x0, first + i * es, 8);
        std::memcpy(&x1, first + i * es + 8, High);
        diff[0] |= x0 ^ f0;
        diff[1] |= x1 ^ f1;
    }
}

// The entries of a leaf or interior node kept by columns when that is
// smaller than kept plainly.
void tryColumns(const NodeShape& sh, const uint8_t* disk, Compact* k)
{
    const uint32_t e = k->entries, w = k->width;
    if (e < 2 || w > kMaxWidth)
        return;
    const uint8_t* first = disk + 4 + k->base;
    const size_t es = sh.entrySize;
    uint8_t mask[kMaskBytes] = {};
    uint32_t v = 0;
    if (w == 12 || w == 16) {
        // Numeric keys: two words an entry.
        uint64_t diff[2] = {0, 0};
        if (w == 12)
            diffWords<4>(first, es, e, diff);
        else
            diffWords<8>(first, es, e, diff);
        for (uint32_t word = 0; word < 2; ++word)
            for (uint64_t d = diff[word]; d; ) {
                const uint32_t b = word * 8 + uint32_t(__builtin_ctzll(d)) / 8;
                d &= ~(uint64_t(0xFF) << (b % 8 * 8));
                mask[b / 8] |= uint8_t(1u << (b % 8));
                k->cols[v++] = uint8_t(b);
            }
    } else {
        uint8_t diff[kMaxWidth + 8] = {};
        for (uint32_t i = 1; i < e; ++i) {
            const uint8_t* p = first + i * es;
            uint32_t b = 0;
            for (; b + 8 <= w; b += 8) {
                uint64_t x, y, d;
                std::memcpy(&x, p + b, 8);
                std::memcpy(&y, first + b, 8);
                std::memcpy(&d, diff + b, 8);
                d |= x ^ y;
                std::memcpy(diff + b, &d, 8);
            }
            for (; b < w; ++b)
                diff[b] |= uint8_t(p[b] ^ first[b]);
        }
        for (uint32_t b = 0; b < w; ++b)
            if (diff[b]) {
                mask[b / 8] |= uint8_t(1u << (b % 8));
                k->cols[v++] = uint8_t(b);
            }
    }
    const uint32_t size = 4 + w + maskBytes(w) + (e - 1) * v;
    if (size >= k->size)
        return;
    k->form = k->form == kLeafForm ? kLeafColumns : kInteriorColumns;
    k->size = size;
    k->varying = v;
    std::memcpy(k->mask, mask, maskBytes(w));
}

// The compact form of a node as the file holds it (disk count).
void compactOf(const NodeShape& sh, const uint8_t* disk, Compact* k)
{
    const uint32_t n = getU32(disk), cap = sh.capacity;
    const size_t es = sh.entrySize;
    auto allZero = [](const uint8_t* p, size_t len) {
        for (; len >= 8; p += 8, len -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (w)
                return false;
        }
        for (; len > 0; ++p, --len)
            if (*p)
                return false;
        return true;
    };
    *k = Compact();
    if (n <= cap && childAt(disk, 4) == 0) {
        bool leaf = allZero(disk + 4 + n * es, kBlock - 4 - n * es);
        for (uint32_t i = 1; i < n && leaf; ++i)
            leaf = childAt(disk, 4 + i * es) == 0;
        if (leaf) {
            k->form = kLeafForm;
            k->size = uint32_t(4 + n * (es - 4));
            k->entries = n;
            k->width = uint32_t(es - 4);
            k->base = 4;
            tryColumns(sh, disk, k);
        }
    } else if (n < cap && childAt(disk, 4) != 0 && allZero(disk + 4 + (n + 1) * es, kBlock - 4 - (n + 1) * es)) {
        k->form = kInteriorForm;
        k->size = uint32_t(4 + (n + 1) * es);
        k->entries = n + 1;
        k->width = uint32_t(es);
        k->base = 0;
        tryColumns(sh, disk, k);
    }
}

// Gather: the varying bytes `cols` of entries 1 to entries - 1 (`es`
// bytes apart from `from`) packed into `to`; else those packed at `from`
// put back into the entries at `to`. The common counts of varying bytes
// get loops the compiler unrolls.
template <uint32_t V, bool Gather>
void moveFixed(const uint8_t* from, uint8_t* to, size_t es, uint32_t entries, const uint8_t* cols)
{
    uint8_t c[V];
    std::memcpy(c, cols, V);
    for (uint32_t i = 1; i < entries; ++i)
        for (uint32_t j = 0; j < V; ++j) {
            if (Gather)
                to[(i - 1) * V + j] = from[i * es + c[j]];
            else
                to[i * es + c[j]] = from[(i - 1) * V + j];
        }
}

template <bool Gather>
void moveColumns(const uint8_t* from, uint8_t* to, size_t es, uint32_t entries, const uint8_t* cols, uint32_t v)
{
    switch (v) {
#define ZCOLS(N)                                           \
    case N:                                                \
        moveFixed<N, Gather>(from, to, es, entries, cols); \
        return;
        ZCOLS(1) ZCOLS(2) ZCOLS(3) ZCOLS(4) ZCOLS(5) ZCOLS(6) ZCOLS(7) ZCOLS(8)
        ZCOLS(9) ZCOLS(10) ZCOLS(11) ZCOLS(12)
#undef ZCOLS
    default:
        break;
    }
    for (uint32_t i = 1; i < entries; ++i)
        for (uint32_t j = 0; j < v; ++j) {
            if (Gather)
                *to++ = from[i * es + cols[j]];
            else
                to[i * es + cols[j]] = *from++;
        }
}

// A leaf's entries without (pack) or with (unpack) their child numbers;
// numeric keys (12 bytes kept of 16) get a copy of fixed size.
template <size_t Kept>
void packEntries(const uint8_t* disk, uint32_t n, size_t kept, uint8_t* out)
{
    const size_t len = Kept ? Kept : kept;
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(out + i * len, disk + i * (len + 4) + 4, len);
}

template <size_t Kept>
void unpackEntries(const uint8_t* in, uint32_t n, size_t kept, uint8_t* disk)
{
    const size_t len = Kept ? Kept : kept;
    for (uint32_t i = 0; i < n; ++i) {
        std::memset(disk + i * (len + 4), 0, 4);
        std::memcpy(disk + i * (len + 4) + 4, in + i * len, len);
    }
}

#if defined(__x86_64__)
// Entries of 16 bytes (numeric keys) with their varying bytes put in place
// by one byte shuffle each: the common case of every node read from the
// cache. The varying bytes are copied out first, so that the 16-byte loads
// stay within this buffer.
__attribute__((target("ssse3"))) void scatter16(const uint8_t* in, uint32_t entries, uint32_t base, const uint8_t* cols,
                                                uint32_t v, uint8_t* disk)
{
    alignas(16) uint8_t control[16], tmpl[16];
    std::memset(control, 0x80, sizeof control);   // a zero byte
    std::memcpy(tmpl, disk, 16);                    // the first entry, in place already
    for (uint32_t j = 0; j < v; ++j) {
        control[base + cols[j]] = uint8_t(j);
        tmpl[base + cols[j]] = 0;
    }
    uint8_t bytes[32 * 16 + 16];
    const size_t len = size_t(entries - 1) * v;
    std::memcpy(bytes, in, len);
    std::memset(bytes + len, 0, 16);
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(control));
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(tmpl));
    for (uint32_t i = 1; i < entries; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size_t(i - 1) * v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(disk + size_t(i) * 16), _mm_or_si128(t, _mm_shuffle_epi8(x, c)));
    }
}
bool shuffleWorks()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
const bool kShuffle = shuffleWorks();

// The reverse: the varying bytes of entries 1 on gathered into `out`.
__attribute__((target("ssse3"))) void gather16(const uint8_t* disk, uint32_t entries, uint32_t base, const uint8_t* cols,
                                               uint32_t v, uint8_t* out)
{
    alignas(16) uint8_t control[16];
    std::memset(control, 0x80, sizeof control);
    for (uint32_t j = 0; j < v; ++j)
        control[j] = uint8_t(base + cols[j]);
    uint8_t bytes[32 * 16 + 16];
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(control));
    for (uint32_t i = 1; i < entries; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(disk + size_t(i) * 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + size_t(i - 1) * v), _mm_shuffle_epi8(x, c));
    }
    std::memcpy(out, bytes, size_t(entries - 1) * v);
}
#endif

void packNode(const NodeShape& sh, const uint8_t* disk, const Compact& k, uint8_t* out)
{
    if (k.form == kWhole || k.form == kInteriorForm) {
        std::memcpy(out, disk, k.size);
        return;
    }
    const size_t es = sh.entrySize;
    std::memcpy(out, disk, 4);
    if (k.form == kLeafForm) {
        const size_t kept = es - 4;
        const uint32_t n = getU32(disk);
        if (kept == 12)
            packEntries<12>(disk + 4, n, kept, out + 4);
        else
            packEntries<0>(disk + 4, n, kept, out + 4);
        return;
    }
    const uint8_t* first = disk + 4 + k.base;
    const uint32_t w = k.width, v = k.varying;
    std::memcpy(out + 4, first, w);
    std::memcpy(out + 4 + w, k.mask, maskBytes(w));
#if defined(__x86_64__)
    if (es == 16 && kShuffle && k.entries <= 31) {
        gather16(disk + 4, k.entries, k.base, k.cols, v, out + 4 + w + maskBytes(w));
        return;
    }
#endif
    moveColumns<true>(first, out + 4 + w + maskBytes(w), es, k.entries, k.cols, v);
}

// The entries of a node kept by columns (after its count), `Base` bytes
// into each entry of `es` bytes; numeric keys (entries of 16 bytes: 12
// kept of a leaf's, 16 of an interior node's) get copies of fixed size.

template <uint32_t W, uint32_t Base>
void unpackColumns(const uint8_t* in, uint32_t entries, size_t es, uint8_t* disk)
{
    const uint32_t w = W ? W : uint32_t(es - Base);
    const uint8_t* tmpl = in;
    uint8_t cols[kMaxWidth];
    const uint32_t v = columnsOf(in + w, w, cols);
    const uint8_t* from = in + w + maskBytes(w);
#if defined(__x86_64__)
    if (W && W + Base == 16 && kShuffle && entries <= 31) {
        if (Base)
            std::memset(disk, 0, Base);
        std::memcpy(disk + Base, tmpl, W);
        scatter16(from, entries, Base, cols, v, disk);
        return;
    }
#endif
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* e = disk + i * es;
        if (Base)
            std::memset(e, 0, Base);
        std::memcpy(e + Base, tmpl, W ? W : w);
    }
    moveColumns<false>(from, disk + Base, es, entries, cols, v);
}

void unpackNode(const NodeShape& sh, uint8_t form, const uint8_t* in, uint8_t* disk)
{
    if (form == kWhole) {
        std::memcpy(disk, in, kBlock);
        return;
    }
    const size_t es = sh.entrySize;
    const uint32_t n = getU32(in);
    const bool interior = interiorForm(form);
    const uint32_t entries = interior ? n + 1 : n;
    const size_t used = 4 + entries * es;
    if (form == kInteriorForm) {
        std::memcpy(disk, in, used);
    } else if (form == kLeafForm) {
        std::memcpy(disk, in, 4);
        if (es == 16)
            unpackEntries<12>(in + 4, n, es - 4, disk + 4);
        else
            unpackEntries<0>(in + 4, n, es - 4, disk + 4);
    } else {
        std::memcpy(disk, in, 4);
        if (es == 16 && interior)
            unpackColumns<16, 0>(in + 4, entries, es, disk + 4);
        else if (es == 16)
            unpackColumns<12, 4>(in + 4, entries, es, disk + 4);
        else if (interior)
            unpackColumns<0, 0>(in + 4, entries, es, disk + 4);
        else
            unpackColumns<0, 4>(in + 4, entries, es, disk + 4);
    }
    std::memset(disk + used, 0, kBlock - used);
}

uint32_t piecesUnits(uint32_t size) { return (kHeader + size + kUnit - 1) / kUnit; }

// The piece a node of `size` bytes takes: a changed node's with room to
// grow (a whole node cannot grow).
uint32_t pieceFor(const NodeShape& sh, uint32_t size, uint8_t form, bool changed)
{
    if (!changed || form == kWhole)
        return piecesUnits(size);
    return std::min<uint32_t>(piecesUnits(size + uint32_t(kSlackEntries * sh.entrySize)), kMaxPiece);
}
uint8_t* pieceAt(const NodeCache* c, uint32_t offset) { return c->arena + size_t(offset) * kUnit; }
const uint8_t* bytesOf(const NodeCache* c, const CachedNode& n) { return pieceAt(c, n.offset) + kHeader; }

// A piece the tail skips: block 0, then its length in units.
void markSkipped(NodeCache* c, uint32_t offset, uint32_t units)
{
    const uint32_t h[2] = {0, units};
    std::memcpy(pieceAt(c, offset), h, sizeof h);
}

uint32_t hashOf(const NodeCache* c, uint32_t block)
{
    // Fibonacci hashing: the top bits of the product spread consecutive
    // blocks evenly.
    return c->shift >= 32 ? 0 : uint32_t((block * 0x9E3779B9u) >> c->shift);
}

// The table entry of `block`, or kNone (always for block 0, which marks
// an empty entry: taking one for a node would skip a piece of 0 units).
uint32_t findEntry(const NodeCache* c, uint32_t block)
{
    if (!c->mem || block == 0)
        return kNone;
    for (uint32_t i = hashOf(c, block);; i = (i + 1) & c->mask) {
        if (c->table[i].block == block)
            return i;
        if (c->table[i].block == 0)
            return kNone;
    }
}

// Whether a piece of `units` fits at the head, after skipping the end of
// the arena when it does not fit there.
bool placeAvailable(const NodeCache* c, uint32_t units)
{
    if (c->span == 0)
        return units <= c->arenaUnits;
    if (c->head > c->tail)
        return units <= c->arenaUnits - c->head || units <= c->tail;
    return units <= c->tail - c->head;   // 0 when the ring is full
}

// Takes a place that placeAvailable found.
uint32_t takePlace(NodeCache* c, uint32_t units)
{
    if (c->span == 0) {
        c->head = c->tail = 0;
    } else if (c->head > c->tail && units > c->arenaUnits - c->head) {
        // The end of the arena is skipped; the ring goes on at its start.
        if (c->head < c->arenaUnits)
            markSkipped(c, c->head, c->arenaUnits - c->head);
        c->span += c->arenaUnits - c->head;
        c->head = 0;
    }
    const uint32_t offset = c->head;
    c->head += units;
    c->span += units;
    return offset;
}

void advanceTail(NodeCache* c, uint32_t units)
{
    c->tail += units;
    c->span -= units;
    if (c->span == 0)
        c->head = c->tail = 0;
    else if (c->tail == c->arenaUnits)
        c->tail = 0;
}

// Takes entry i out of the cache (its node is not written); its piece is
// skipped from now on.
void removeEntry(NodeCache* c, uint32_t i)
{
    markSkipped(c, c->table[i].offset, c->table[i].units);
    c->liveUnits -= c->table[i].units;
    if (c->table[i].flags & kNodeChanged)
        --c->changed;
    // Backward shift: later members of the probe run move up into the gap.
    for (uint32_t j = (i + 1) & c->mask; c->table[j].block != 0; j = (j + 1) & c->mask) {
        const uint32_t home = hashOf(c, c->table[j].block);
        if (((j - home) & c->mask) >= ((j - i) & c->mask)) {
            c->table[i] = c->table[j];
            i = j;
        }
    }
    c->table[i] = CachedNode{};
    if (--c->used == 0) {
        // Nothing held: the whole arena is free again, in one piece.
        c->head = c->tail = c->span = 0;
        c->liveUnits = 0;
    }
}

bool writeOne(const NodeCache* c, const NodeShape& sh, const CachedNode& n, const NodeWriter& w)
{
    uint8_t disk[kBlock];
    unpackNode(sh, n.form, bytesOf(c, n), disk);
    return w.write(w.context, n.block, disk, 1);
}

// Writes changed node i with the changed nodes of neighbouring blocks the
// cache holds, in one call; all of them stay held, unchanged. Nodes of
// neighbouring blocks were mostly made together (a split takes the next
// free block), so they tend to be in the cache and changed together: one
// call instead of several.
bool writeWithNeighbours(NodeCache* c, const NodeShape& sh, uint32_t i, const NodeWriter& w)
{
    constexpr uint32_t kMost = 16;   // blocks written in one call
    uint32_t entries[kMost];
    const uint32_t block = c->table[i].block;
    uint32_t first = block, count = 1;
    auto changedAt = [c](uint32_t b) {
        const uint32_t j = b ? findEntry(c, b) : kNone;
        return j != kNone && (c->table[j].flags & kNodeChanged) ? j : kNone;
    };
    while (count < kMost / 2 && changedAt(first - 1) != kNone) {
        --first;
        ++count;
    }
    while (count < kMost && changedAt(first + count) != kNone)
        ++count;
    uint8_t run[kMost * kBlock];
    for (uint32_t k = 0; k < count; ++k) {
        entries[k] = first + k == block ? i : changedAt(first + k);
        const CachedNode& n = c->table[entries[k]];
        unpackNode(sh, n.form, bytesOf(c, n), run + size_t(k) * kBlock);
    }
    if (!w.write(w.context, first, run, count))
        return false;
    ++c->stats.runs;
    c->stats.written += count;
    for (uint32_t k = 0; k < count; ++k) {
        c->table[entries[k]].flags &= uint8_t(~kNodeChanged);
        --c->changed;
    }
    return true;
}

enum class Reclaim { Done, Empty, WriteFailed, Broken };

// Makes progress at the tail: passes a skipped piece, moves a node to the
// head (a used one spends a use; an unused one only while the nodes held
// fill less than 15/16 of the arena, so that skipped pieces are gathered
// into free room), or lets the node give way, written first when it is
// changed. Broken when the piece at the tail is not one the ring can pass
// (the ring and the table disagree): nothing moves, nothing is written.
Reclaim reclaimOne(NodeCache* c, const NodeShape& sh, uint32_t need, uint32_t* gathering, const NodeWriter& w)
{
    if (c->span == 0)
        return Reclaim::Empty;
    uint32_t h[2];
    std::memcpy(h, pieceAt(c, c->tail), sizeof h);
    if (h[0] == 0) {
        if (h[1] == 0 || h[1] > c->span || h[1] > c->arenaUnits - c->tail)
            return Reclaim::Broken;
        advanceTail(c, h[1]);
        return Reclaim::Done;
    }
    const uint32_t i = findEntry(c, h[0]);
    if (i == kNone || c->table[i].offset != c->tail || c->table[i].units == 0)
        return Reclaim::Broken;
    CachedNode& n = c->table[i];
    const uint32_t units = n.units;
    // Gathering stops after one turn of the ring: by then every skipped
    // piece has been passed.
    // Nor does it go on while the table is what is full: moving frees no
    // entry.
    const bool gather = *gathering >= units && c->used < c->most &&
                        c->liveUnits + need <= c->arenaUnits - c->arenaUnits / 16;
    if (((n.flags & kUses) || gather) && placeAvailable(c, units)) {
        if (n.flags & kUses)
            n.flags = uint8_t(n.flags - kOneUse);
        else
            *gathering -= units;
        const uint32_t from = c->tail;
        const uint32_t to = takePlace(c, units);   // never overlaps the piece at the tail
        std::memcpy(pieceAt(c, to), pieceAt(c, from), size_t(units) * kUnit);
        n.offset = to;
        advanceTail(c, units);
        ++c->stats.moved;
        return Reclaim::Done;
    }
    if ((n.flags & kNodeChanged) && !writeWithNeighbours(c, sh, i, w))
        return Reclaim::WriteFailed;
    ++c->stats.evictions;
    removeEntry(c, i);   // the tail passes its piece next
    return Reclaim::Done;
}

// Enters a node not held (disk form); false when there is no room (or
// the ring cannot be passed).
bool enterNode(NodeCache* c, const NodeShape& sh, uint32_t block, const uint8_t* disk, const Compact& k,
               uint8_t flags, const NodeWriter& w)
{
    const uint32_t units = pieceFor(sh, k.size, k.form, flags & kNodeChanged);
    uint32_t gathering = c->arenaUnits;
    while (c->used >= c->most || !placeAvailable(c, units + kSlack)) {
        const Reclaim r = reclaimOne(c, sh, units + kSlack, &gathering, w);
        if (r == Reclaim::WriteFailed || r == Reclaim::Broken)
            return false;
        if (r == Reclaim::Empty) {
            if (c->used < c->most && placeAvailable(c, units))
                break;
            return false;
        }
    }
    const uint32_t offset = takePlace(c, units);
    uint32_t i = hashOf(c, block);
    while (c->table[i].block != 0)
        i = (i + 1) & c->mask;
    c->table[i] = CachedNode{block, offset, uint16_t(units), k.form, flags};
    uint8_t* piece = pieceAt(c, offset);
    std::memcpy(piece, &block, kHeader);
    packNode(sh, disk, k, piece + kHeader);
    ++c->used;
    c->liveUnits += units;
    if (flags & kNodeChanged)
        ++c->changed;
    return true;
}

}  // namespace

bool cacheMake(NodeCache* c, uint32_t nodes)
{
    const size_t budget = size_t(nodes) * kBlock;
    uint32_t table = 16;
    int shift = 28;
    while (table < 2 * std::max<size_t>(8, budget / kBudgetPerNode)) {
        table *= 2;
        --shift;
    }
    const uint32_t refused = std::max<uint32_t>(16, table / 64);
    const size_t meta = (size_t(table) * sizeof(CachedNode) + size_t(refused) * 4 + kUnit - 1) / kUnit * kUnit;
    if (budget < meta + size_t(kMaxPiece + kSlack) * kUnit || (budget - meta) / kUnit > 0xFFFFFFF0u)
        return false;
    auto* mem = static_cast<uint8_t*>(zAllocPages(budget));   // zero-filled: every entry empty
    if (!mem)
        return false;
    c->mem = mem;
    c->nodes = nodes;
    c->table = reinterpret_cast<CachedNode*>(mem);
    c->mask = table - 1;
    c->shift = shift;
    c->used = 0;
    c->most = table / 2;
    c->refused = reinterpret_cast<uint32_t*>(mem + size_t(table) * sizeof(CachedNode));
    c->refusedMask = refused - 1;
    c->refusals = 0;
    c->arena = mem + meta;
    c->arenaUnits = uint32_t((budget - meta) / kUnit);
    c->head = c->tail = c->span = 0;
    c->liveUnits = 0;
    c->changed = 0;
    return true;
}

void cacheDrop(NodeCache* c)
{
    zFree(c->mem);
    const NodeCache kept = *c;
    *c = NodeCache();
    c->limit = kept.limit;
    c->stats = kept.stats;
}

bool cacheResize(NodeCache* c, const NodeShape& sh, uint32_t nodes, const NodeWriter& w)
{
    NodeCache grown;
    grown.limit = c->limit;
    grown.stats = c->stats;
    if (!cacheMake(&grown, nodes))
        return false;
    NodeCache old = *c;
    *c = grown;
    uint8_t disk[kBlock];
    for (uint32_t i = 0; old.mem && i <= old.mask; ++i) {
        const CachedNode& n = old.table[i];
        if (n.block == 0)
            continue;
        unpackNode(sh, n.form, bytesOf(&old, n), disk);
        Compact k;
        compactOf(sh, disk, &k);
        if (!enterNode(c, sh, n.block, disk, k, n.flags, w) && (n.flags & kNodeChanged))
            w.write(w.context, n.block, disk, 1);
    }
    zFree(old.mem);
    return true;
}

bool cacheRead(NodeCache* c, const NodeShape& sh, uint32_t block, uint8_t* disk)
{
    const uint32_t i = findEntry(c, block);
    if (i == kNone) {
        ++c->stats.misses;
        return false;
    }
    ++c->stats.hits;
    CachedNode& n = c->table[i];
    n.flags = uint8_t((n.flags & ~kUses) | usesFor(n.form));
    unpackNode(sh, n.form, bytesOf(c, n), disk);
    return true;
}

bool cacheHolds(const NodeCache* c, uint32_t block) { return findEntry(c, block) != kNone; }

bool cacheHasRoom(const NodeCache* c, uint32_t count)
{
    return c->mem && c->used + count <= c->most &&
           size_t(c->arenaUnits - c->span) >= size_t(count + 1) * kMaxPiece + kSlack;
}

bool cacheTakes(NodeCache* c, uint32_t block)
{
    if (!c->mem || cacheHasRoom(c, 1))
        return true;
    uint32_t& seen = c->refused[uint64_t(block * 0x9E3779B9u) * (c->refusedMask + 1) >> 32];
    if (seen == block) {
        seen = 0;
        return true;
    }
    seen = block;
    if (++c->refusals % 8 == 0)
        return true;
    ++c->stats.refused;
    return false;
}

bool cacheKeep(NodeCache* c, const NodeShape& sh, uint32_t block, const uint8_t* disk, bool changed, bool used,
               const NodeWriter& w)
{
    if (!c->mem || block == 0)
        return false;   // 0 marks an empty entry
    Compact k;
    compactOf(sh, disk, &k);
    uint8_t flags = uint8_t((changed ? kNodeChanged : 0) | (used ? usesFor(k.form) : 0));
    const uint32_t i = findEntry(c, block);
    if (i != kNone) {
        CachedNode& n = c->table[i];
        flags |= n.flags & kNodeChanged;
        const uint32_t needed = piecesUnits(k.size), wanted = pieceFor(sh, k.size, k.form, flags & kNodeChanged);
        uint32_t units = 0;
        if (needed <= n.units) {
            // In place; room beyond what it may grow into is skipped.
            units = std::min<uint32_t>(n.units, wanted);
            if (units < n.units)
                markSkipped(c, n.offset + units, n.units - units);
        } else if (n.offset + n.units == c->head &&
                   (c->head > c->tail ? c->arenaUnits - c->head : c->tail - c->head) >= wanted - n.units) {
            // The last piece at the head grows there (a node just read,
            // then changed by the operation that read it).
            units = wanted;
            c->head += units - n.units;
            c->span += units - n.units;
        }
        if (units) {
            c->liveUnits = c->liveUnits - n.units + units;
            n.units = uint16_t(units);
            n.form = k.form;
            packNode(sh, disk, k, pieceAt(c, n.offset) + kHeader);
            if ((flags & kNodeChanged) && !(n.flags & kNodeChanged))
                ++c->changed;
            n.flags = uint8_t((n.flags & ~kUses) | flags);
            return true;
        }
        removeEntry(c, i);
    }
    return enterNode(c, sh, block, disk, k, flags, w);
}

void cacheForget(NodeCache* c, uint32_t block)
{
    const uint32_t i = findEntry(c, block);
    if (i != kNone)
        removeEntry(c, i);
}

bool cacheWriteChanges(NodeCache* c, const NodeShape& sh, uint32_t runBlocks, const NodeWriter& w)
{
    if (!c->mem || c->changed == 0)
        return true;
    auto* order = static_cast<uint32_t*>(zAllocArray(c->changed, sizeof(uint32_t)));
    auto* run = static_cast<uint8_t*>(zAllocArray(runBlocks, kBlock));
    ZBlockRelease releaseOrder{reinterpret_cast<uint8_t*>(order)}, releaseRun{run};
    if (!order || !run) {
        // Without memory for the runs: node by node.
        for (uint32_t i = 0; i <= c->mask; ++i) {
            CachedNode& n = c->table[i];
            if (n.block == 0 || !(n.flags & kNodeChanged))
                continue;
            if (!writeOne(c, sh, n, w))
                return false;
            n.flags &= uint8_t(~kNodeChanged);
            --c->changed;
        }
        return true;
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i <= c->mask && k < c->changed; ++i)
        if (c->table[i].block != 0 && (c->table[i].flags & kNodeChanged))
            order[k++] = i;
    const CachedNode* t = c->table;
    std::sort(order, order + k, [t](uint32_t a, uint32_t b) { return t[a].block < t[b].block; });
    for (uint32_t i = 0; i < k;) {
        const uint32_t first = t[order[i]].block;
        uint32_t j = i;
        for (; j < k && j - i < runBlocks && t[order[j]].block == first + (j - i); ++j)
            unpackNode(sh, t[order[j]].form, bytesOf(c, t[order[j]]), run + size_t(j - i) * kBlock);
        if (!w.write(w.context, first, run, j - i))
            return false;
        for (; i < j; ++i) {
            c->table[order[i]].flags &= uint8_t(~kNodeChanged);
            --c->changed;
        }
    }
    return true;
}

bool cacheConsistent(const NodeCache* c)
{
    if (!c->mem)
        return c->used == 0;
    uint32_t held = 0, changed = 0, live = 0;
    for (uint32_t i = 0; i <= c->mask; ++i) {
        const CachedNode& n = c->table[i];
        if (n.block == 0)
            continue;
        ++held;
        changed += (n.flags & kNodeChanged) ? 1 : 0;
        live += n.units;
        uint32_t h;
        std::memcpy(&h, pieceAt(c, n.offset), kHeader);
        if (h != n.block || n.offset >= c->arenaUnits || n.units > c->arenaUnits - n.offset ||
            findEntry(c, n.block) != i)
            return false;
    }
    if (held != c->used || changed != c->changed || live != c->liveUnits || c->span > c->arenaUnits)
        return false;
    // Walk the ring from tail to head: pieces lie end to end, each skipped
    // or where its node's entry says; every node held is met once.
    uint32_t at = c->tail, walked = 0, met = 0;
    while (walked < c->span) {
        if (at == c->arenaUnits)
            at = 0;
        uint32_t h[2];
        std::memcpy(h, pieceAt(c, at), sizeof h);
        uint32_t len;
        if (h[0] == 0) {
            len = h[1];
        } else {
            const uint32_t i = findEntry(c, h[0]);
            if (i == kNone || c->table[i].offset != at)
                return false;
            len = c->table[i].units;
            ++met;
        }
        if (len == 0 || len > c->arenaUnits - at || len > c->span - walked)
            return false;
        at += len;
        walked += len;
    }
    return met == held && (c->span == 0 || at == c->head || (at == c->arenaUnits && c->head == 0));
}

}  // namespace zentar
