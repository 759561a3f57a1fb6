// What reading a large manifest holds at its peak, counted by this
// program's own allocator (bytes live at once, not time): its own binary,
// since it replaces the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ksallocations.h"
#include "vkmanifest.h"

namespace {
// Signed: blocks made before the watcher came may be freed under it.
struct Holding : kstest::AllocationWatcher {
    std::atomic<long long> live{0};
    std::atomic<long long> peak{0};
    void allocated(size_t usable) override
    {
        const long long now = live += static_cast<long long>(usable);
        long long seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    void releasing(size_t usable) override { live -= static_cast<long long>(usable); }
};
Holding g_holding;
const kstest::WatchingAllocations g_watching(g_holding);
}  // namespace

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
    const long long before = g_holding.live.load();
    g_holding.peak = before;
    const ParseStatus s = readManifest(text, "magic", SpectrumSchema(), m);
    ASSERT_TRUE(s.ok) << s.message();
    const auto peak = static_cast<size_t>(g_holding.peak.load() - before);
    const auto held = static_cast<size_t>(g_holding.live.load() - before);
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
