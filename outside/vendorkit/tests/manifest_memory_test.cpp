// What reading a large manifest holds at its peak, counted by this
// program's own allocator (bytes live at once, not time): its own binary,
// since it replaces the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

#include "vkmanifest.h"

namespace {
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* counted(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (p) {
        const size_t now = g_live += malloc_usable_size(p);
        size_t peak = g_peak.load();
        while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void released(void* p)
{
    if (p)
        g_live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(size_t n)
{
    if (void* p = counted(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return counted(n);
}
void operator delete(void* p) noexcept
{
    released(p);
}
void operator delete(void* p, size_t) noexcept
{
    released(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    released(p);
}

namespace {

using namespace vendorkit;

const Schema& SpectrumSchema()
{
    static const Schema schema = [] {
        Schema s;
        s.records.push_back({"spectrum",
                             {{"time", FieldKind::Number, true},
                              {"masses", FieldKind::Array, true},
                              {"intensities", FieldKind::Array, true}}});
        return s;
    }();
    return schema;
}

// A run of many small spectra, as an instrument writes them: the tokens
// are short, so a text per token costs several times the token's bytes.
std::string ManyScans(int spectra, int points)
{
    std::string text = "magic\n";
    for (int s = 0; s < spectra; ++s) {
        text += "[spectrum]\ntime " + std::to_string(s) + "\nmasses";
        for (int k = 0; k < points; ++k)
            text += " " + std::to_string(100 + 7 * k) + ".5";
        text += "\nintensities";
        for (int k = 0; k < points; ++k)
            text += " " + std::to_string((s * 31 + k * 17) % 1000 + 1);
        text += "\n";
    }
    return text + "[end]\n";
}

// The numbers of a manifest, read whole, are held once: at its peak the
// read holds about as much as the numbers and the records they sit in,
// not a text per token beside them (which held 9 times the manifest).
TEST(ManifestMemory, PeakOfALargeRead)
{
    const int spectra = 4000;
    const int points = 20;
    const std::string text = ManyScans(spectra, points);
    Manifest m;
    const size_t before = g_live.load();
    g_peak = before;
    const ParseStatus s = readManifest(text, "magic", SpectrumSchema(), m);
    ASSERT_TRUE(s.ok) << s.message();
    const size_t peak = g_peak.load() - before;
    const size_t held = g_live.load() - before;
    ASSERT_EQ(m.records.size(), static_cast<size_t>(spectra));
    const Record& last = m.records.back();
    EXPECT_EQ(last.numbers("time"), std::vector<double>{spectra - 1.0});
    EXPECT_EQ(last.array("intensities").values.size(), static_cast<size_t>(points));
    EXPECT_EQ(last.array("intensities").values.back(), ((spectra - 1) * 31 + (points - 1) * 17) % 1000 + 1);
    // The numbers alone: 8 bytes each.
    const size_t numbers = sizeof(double) * static_cast<size_t>(spectra) * (2 * points + 1);
    EXPECT_LE(peak, 4 * text.size()) << "peak " << peak << " for " << text.size() << " bytes of text";
    EXPECT_LE(held, 2 * numbers + 2 * text.size()) << "held " << held;
}

// Damage in an early record still stops the read with its line, and
// nothing is kept.
TEST(ManifestMemory, EarlyDamageStopsTheRead)
{
    std::string text = ManyScans(3, 2);
    text.replace(text.find("intensities"), 11, "intensitiez");
    Manifest m;
    const ParseStatus s = readManifest(text, "magic", SpectrumSchema(), m);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.line, 5);
    EXPECT_NE(s.reason.find("unknown field \"intensitiez\""), std::string::npos) << s.message();
    EXPECT_TRUE(m.records.empty());
}

}  // namespace
