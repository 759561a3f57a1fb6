/*
 * Tests CMassSpectrum sizing, its cached statistics such as TIC and base peak, precursor values
 * per MS level, and the ownership of per-peak objects. makeSpectrum builds spectra through the
 * index accessors. attachObjects gives each peak a heap int whose release and clone go through
 * hooks that record into a Ledger, so tests can count how many objects each operation frees or
 * copies. The object array is null until it is enabled on a spectrum with points, so attachObjects
 * sets the hooks, enables the array and only then fills it.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

#include "massspectrum.h"

namespace {

// Sizes with no flag, object or annotation arrays, then writes through MassAt and IntensityAt so
// the cached statistics stay current; intensity must be at least as long as mz.
CMassSpectrum makeSpectrum(const std::vector<double>& mz, const std::vector<double>& intensity)
{
    CMassSpectrum s;
    s.SetSize(static_cast<LONG>(mz.size()), false, false, false);
    for (size_t i = 0; i < mz.size(); ++i) {
        s.MassAt(static_cast<LONG>(i)) = mz[i];
        s.IntensityAt(static_cast<LONG>(i)) = intensity[i];
    }
    return s;
}

// Peak objects for the hook tests: each one is a heap int; the hooks keep
// a ledger of what they saw.
struct Ledger {
    // Counts of hook calls; releasedValues keeps the int each released peak held, in release
    // order, so tests can tell which slots were freed.
    int released = 0;
    int cloned = 0;
    int merged = 0;
    std::vector<int> releasedValues;
};

void releasePeak(void* peak, ULONG_PTR user)
{
    // The user word carries the Ledger address; the value is recorded before the int is deleted.
    auto* ledger = reinterpret_cast<Ledger*>(user);
    ++ledger->released;
    ledger->releasedValues.push_back(*static_cast<int*>(peak));
    delete static_cast<int*>(peak);
}

void* clonePeak(void* peak, ULONG_PTR user)
{
    ++reinterpret_cast<Ledger*>(user)->cloned;
    // The copy gets its own heap int with the same value, so the copy's release frees a separate
    // object.
    return new int(*static_cast<int*>(peak));
}

void attachObjects(CMassSpectrum& s, Ledger& ledger)
{
    s.SetReleaseHook(releasePeak, reinterpret_cast<ULONG_PTR>(&ledger));
    s.SetCloneHook(clonePeak, reinterpret_cast<ULONG_PTR>(&ledger));
    s.EnablePeakObjects(true);
    // Peak i gets the value i, so a 4-point spectrum holds 0, 1, 2, 3.
    for (LONG i = 0; i < s.GetCount(); ++i)
        s.PeakObjects()[i] = new int(static_cast<int>(i));
}

TEST(MassSpectrum, NewSpectrumDefaults)
{
    CMassSpectrum s;
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_TRUE(s.IsCentroid());
    EXPECT_EQ(s.GetMSOrder(), 1);
    EXPECT_EQ(s.GetPolarity(), FunctionPolarityPositive);
    EXPECT_EQ(s.GetFunctionType(), FunctionTypeUnknown);
    EXPECT_EQ(s.GetTIC(), 0.0);
    EXPECT_EQ(s.GetBasePeakIndex(), 0);
    EXPECT_EQ(s.Masses(), nullptr);
    EXPECT_EQ(s.Intensities(), nullptr);
    EXPECT_FALSE(s.HasPeakFlags() || s.HasAnnotations() || s.HasPeakObjects());
    EXPECT_TRUE(s.GetTitle().empty());
    EXPECT_TRUE(s.GetText2().empty());
    EXPECT_EQ(s.GetFirstScan(), 0);
    EXPECT_EQ(s.GetSpare16(), 0);
}

// A negative size fails and changes nothing. Growing keeps the existing points and zero-fills the
// new ones, so TIC stays 10+20+30=60. Size 0 frees the arrays but keeps scalar fields such as the
// title.
TEST(MassSpectrum, SetSizeKeepsEntriesAndRejectsNegative)
{
    CMassSpectrum s = makeSpectrum({1, 2, 3}, {10, 20, 30});
    s.SetTitle(L"keep");
    EXPECT_FALSE(s.SetSize(-1, false, false, false));
    EXPECT_EQ(s.GetCount(), 3);
    EXPECT_FALSE(s.Resize(-5));
    EXPECT_EQ(s.GetCount(), 3);
    ASSERT_TRUE(s.SetSize(5, false, false, false));
    EXPECT_EQ(s.Masses()[2], 3.0);
    EXPECT_EQ(s.Masses()[4], 0.0);
    EXPECT_EQ(s.GetTIC(), 60.0);
    ASSERT_TRUE(s.SetSize(0, false, false, false));
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.Masses(), nullptr);
    EXPECT_EQ(s.GetTIC(), 0.0);
    EXPECT_EQ(s.GetTitle(), L"keep");
}

// Resize grows the enabled flag and annotation arrays along with the points, so index 5 of a
// 6-point spectrum is in bounds.
TEST(MassSpectrum, ResizeKeepsPerPeakArraysAtCount)
{
    CMassSpectrum s;
    s.SetSize(2, true, false, false);
    s.EnableAnnotations(true);
    s.Resize(6);
    EXPECT_EQ(s.GetCount(), 6);
    ASSERT_NE(s.PeakFlags(), nullptr);
    ASSERT_NE(s.Annotations(), nullptr);
    s.PeakFlags()[5] = 1;  // inside the array (ASan checks)
    s.Annotations()[5] = 7;
    s.EnablePeakFlags(false);
    EXPECT_EQ(s.PeakFlags(), nullptr);
    EXPECT_FALSE(s.HasPeakFlags());
}

// Enabling on an empty spectrum only sets the flag: HasPeakFlags is true, but no array exists
// until there are points.
TEST(MassSpectrum, EnableOnEmptySpectrumCreatesNothing)
{
    CMassSpectrum s;
    s.EnablePeakFlags(true);
    s.EnablePeakObjects(true);
    EXPECT_TRUE(s.HasPeakFlags());
    EXPECT_EQ(s.PeakFlags(), nullptr);
    EXPECT_EQ(s.PeakObjects(), nullptr);
}

// Writes through IntensityAt update the statistics: TIC 1+2=3 becomes 10+2=12. Writes through the
// raw pointer do not, until Invalidate recomputes 10+20=30 with the base peak at 200.
TEST(MassSpectrum, StatisticsFollowWritesThroughAccessors)
{
    CMassSpectrum s = makeSpectrum({100, 200}, {1, 2});
    EXPECT_EQ(s.GetTIC(), 3.0);
    s.IntensityAt(0) = 10;
    EXPECT_EQ(s.GetTIC(), 12.0);
    EXPECT_EQ(s.GetBasePeakIndex(), 0);
    // Raw writes need Invalidate.
    s.Intensities()[1] = 20;
    s.Invalidate();
    EXPECT_EQ(s.GetTIC(), 30.0);
    EXPECT_EQ(s.GetBasePeakMass(), 200.0);
}

// The base peak is the largest intensity even when every intensity is negative: -2 at index 1, not
// 0.
TEST(MassSpectrum, StatisticsOfNegativeIntensities)
{
    CMassSpectrum s = makeSpectrum({1, 2, 3}, {-5, -2, -7});
    EXPECT_EQ(s.GetBasePeakIntensity(), -2.0);
    EXPECT_EQ(s.GetBasePeakIndex(), 1);
    EXPECT_EQ(s.GetMinIntensity(), -7.0);
}

// Indexes out of range on either side leave the arrays unchanged: TIC stays 3+4=7, and reading
// past the end gives 0 even after the writes of 99.
TEST(MassSpectrum, IndexOutsideArraysTouchesNothing)
{
    CMassSpectrum s = makeSpectrum({1, 2}, {3, 4});
    s.MassAt(2) = 99;
    s.IntensityAt(-1) = 99;
    EXPECT_EQ(s.MassAt(5), 0.0);
    EXPECT_EQ(s.GetTIC(), 7.0);
}

struct RangeCase {
    std::vector<double> mz;
    std::vector<double> intensity;
    double low, high;
    double expected;
};

// gtest prints parameters through PrintTo, so a failing row names its window and expected value.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << "window " << c.low << " to " << c.high << ", expected " << c.expected;
}

class BasePeakInRange : public ::testing::TestWithParam<RangeCase> {};

// The answer is the largest intensity among points with low <= m/z <= high, whatever their order,
// and 0 when no point lies in the window.
TEST_P(BasePeakInRange, Answers)
{
    const RangeCase& c = GetParam();
    CMassSpectrum s = makeSpectrum(c.mz, c.intensity);
    EXPECT_EQ(s.GetBasePeakInRange(c.low, c.high), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BasePeakInRange,
    ::testing::Values(
        RangeCase{{}, {}, 0, 1000, 0},                               // empty
        RangeCase{{300, 400}, {1, 2}, 100, 200, 0},                  // first above high
        RangeCase{{10, 20}, {1, 2}, 100, 200, 0},                    // last below low
        RangeCase{{100, 150, 200}, {4, 1, 6}, 100, 200, 6},          // bounds inclusive
        RangeCase{{100, 100, 100}, {2, 8, 3}, 100, 100, 8},          // all equal to the window
        RangeCase{{90, 150, 210}, {9, -3, 9}, 100, 200, -3},         // a single negative point
        RangeCase{{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, 0, 10, 5},       // whole spectrum
        // Points in file order: a text spectrum whose first line is the
        // precursor (1745.22) is searched point by point.
        RangeCase{{1745.22, 139.42, 231.51, 362.22}, {3, 318.52, 89935.22, 91984.3}, 150, 300, 89935.22},
        RangeCase{{300, 250, 200, 150}, {1, 2, 3, 4}, 160, 260, 3},  // descending
        RangeCase{{300, 250, 200, 150}, {1, 2, 3, 4}, 400, 500, 0},  // descending, nothing there
        // A NaN m/z lies in no window, and no point lies in a window with a
        // NaN bound.
        RangeCase{{100, std::nan(""), 150}, {1, 50, 7}, 100, 200, 7},
        RangeCase{{100, 150, 200}, {4, 1, 6}, std::nan(""), 200, 0},
        RangeCase{{100, 150, 200}, {4, 1, 6}, 100, std::nan(""), 0},
        RangeCase{{100, 150, 200}, {4, 1, 6}, 160, 140, 0}));      // low above high

// At order 2 the level-3 value is dropped and nothing is stored. At order 3, levels 2 and 3 exist
// (count 2) and unset ones read 0. Levels 1 and 4 lie outside 2 to 3, so they are dropped.
TEST(MassSpectrum, PrecursorLevels)
{
    CMassSpectrum s;
    s.SetMSOrder(2);
    s.SetPrecursorMZ(3, 500.0);
    EXPECT_EQ(s.GetPrecursorLevelCount(), 0);
    EXPECT_EQ(s.GetPrecursorMZ(3), 0.0);
    s.SetMSOrder(3);
    s.SetPrecursorMZ(3, 500.0);
    EXPECT_EQ(s.GetPrecursorLevelCount(), 2);
    EXPECT_EQ(s.GetPrecursorMZ(2), 0.0);
    EXPECT_EQ(s.GetPrecursorMZ(3), 500.0);
    s.SetPrecursorMZ2(2, 12.5);
    EXPECT_EQ(s.GetPrecursorMZ2(2), 12.5);
    EXPECT_EQ(s.GetPrecursorMZ2(3), 0.0);
    s.SetPrecursorMZ(1, 1.0);
    s.SetPrecursorMZ(4, 1.0);
    EXPECT_EQ(s.GetPrecursorLevelCount(), 2);
    EXPECT_EQ(s.GetPrecursorMZ(1), 0.0);
    EXPECT_EQ(s.GetPrecursorMZ(4), 0.0);
}

// Clear frees the points and releases all three objects through the hook, but keeps the title,
// retention time and precursor values.
TEST(MassSpectrum, ClearKeepsScalarsAndReleasesObjects)
{
    Ledger ledger;
    CMassSpectrum s = makeSpectrum({1, 2, 3}, {1, 1, 1});
    s.SetTitle(L"t");
    s.SetStartRT(1.5);
    s.SetMSOrder(2);
    s.SetPrecursorMZ(2, 300);
    attachObjects(s, ledger);
    s.Clear();
    EXPECT_EQ(ledger.released, 3);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.PeakObjects(), nullptr);
    EXPECT_EQ(s.GetTitle(), L"t");
    EXPECT_EQ(s.GetStartRT(), 1.5);
    EXPECT_EQ(s.GetPrecursorMZ(2), 300.0);
}

// Shrinking 4 to 2 releases slots 2 and 3 in that order and keeps 0 and 1. Growing back adds null
// slots, which the hook never sees: SetSize without objects then releases only the 2 real ones, 4
// in total.
TEST(MassSpectrum, ShrinkingReleasesOnlyObjectsBeyondNewSize)
{
    Ledger ledger;
    CMassSpectrum s = makeSpectrum({1, 2, 3, 4}, {1, 1, 1, 1});
    attachObjects(s, ledger);
    s.Resize(2);
    EXPECT_EQ(ledger.released, 2);
    EXPECT_EQ(ledger.releasedValues, (std::vector<int>{2, 3}));
    ASSERT_NE(s.PeakObjects(), nullptr);
    EXPECT_EQ(*static_cast<int*>(s.PeakObjects()[1]), 1);
    s.Resize(4);  // new slots are empty
    EXPECT_EQ(s.PeakObjects()[3], nullptr);
    s.SetSize(4, false, false, false);  // dropping the object array releases all
    EXPECT_EQ(ledger.released, 4);
    EXPECT_EQ(s.PeakObjects(), nullptr);
}

TEST(MassSpectrum, DestructionReleasesObjects)
{
    Ledger ledger;
    {
        CMassSpectrum s = makeSpectrum({1, 2}, {1, 1});
        attachObjects(s, ledger);
    }
    EXPECT_EQ(ledger.released, 2);
}

// The copy clones each object through the source's clone hook (2 clones, other pointers, same
// values), takes the hooks and every scalar, and recomputes TIC 5+6=11. Its destruction releases
// only its own 2 clones.
TEST(MassSpectrum, CopyConstructionClonesObjectsAndCopiesHooks)
{
    Ledger ledger;
    CMassSpectrum s = makeSpectrum({1, 2}, {5, 6});
    s.SetTitle(L"src");
    s.SetText2(L"second");
    s.SetCentroid(false);
    s.SetSpare16(-3);
    s.SetMSOrder(2);
    s.SetPrecursorMZ2(2, 7.0);
    attachObjects(s, ledger);
    {
        CMassSpectrum copy(s);
        EXPECT_EQ(ledger.cloned, 2);
        EXPECT_NE(copy.PeakObjects()[0], s.PeakObjects()[0]);
        EXPECT_EQ(*static_cast<int*>(copy.PeakObjects()[1]), 1);
        EXPECT_EQ(copy.GetReleaseHook(), &releasePeak);
        EXPECT_EQ(copy.GetTitle(), L"src");
        EXPECT_EQ(copy.GetText2(), L"second");
        EXPECT_FALSE(copy.IsCentroid());
        EXPECT_EQ(copy.GetSpare16(), -3);
        EXPECT_EQ(copy.GetPrecursorMZ2(2), 7.0);
        EXPECT_EQ(copy.GetTIC(), 11.0);
    }
    EXPECT_EQ(ledger.released, 2);  // the copy's own objects
}

// Assignment releases the target's old object through the target's hook and clones through the
// source's hook, but the target keeps its own hook and user word. So Clear records the 3 clones in
// the target ledger, 1+3=4, and self-assignment releases nothing.
TEST(MassSpectrum, AssignmentKeepsTargetHooks)
{
    Ledger sourceLedger, targetLedger;
    CMassSpectrum source = makeSpectrum({1, 2, 3}, {1, 2, 3});
    attachObjects(source, sourceLedger);
    CMassSpectrum target = makeSpectrum({9}, {9});
    attachObjects(target, targetLedger);
    target = source;
    EXPECT_EQ(targetLedger.released, 1);   // its own object went through its own hook
    EXPECT_EQ(sourceLedger.cloned, 3);     // copies came from the source's clone hook
    EXPECT_EQ(target.GetCount(), 3);
    EXPECT_EQ(target.GetReleaseHook(), &releasePeak);
    EXPECT_EQ(target.GetReleaseUser(), reinterpret_cast<ULONG_PTR>(&targetLedger));
    target.Clear();
    EXPECT_EQ(targetLedger.released, 4);
    CMassSpectrum& alias = target;
    target = alias;  // self-assignment changes nothing
    EXPECT_EQ(targetLedger.released, 4);
}

// With no clone hook the copy still gets an object array, but every slot is null, so the two
// spectra never share a pointer.
TEST(MassSpectrum, CopyWithoutCloneHookSharesNoObject)
{
    Ledger ledger;
    CMassSpectrum s = makeSpectrum({1}, {1});
    attachObjects(s, ledger);
    s.SetCloneHook(nullptr, 0);
    CMassSpectrum copy(s);
    ASSERT_NE(copy.PeakObjects(), nullptr);
    EXPECT_EQ(copy.PeakObjects()[0], nullptr);
}

TEST(MassSpectrum, MoveHandsObjectsOver)
{
    Ledger ledger;
    std::vector<CMassSpectrum> list(1);
    list[0] = makeSpectrum({1, 2}, {1, 1});
    attachObjects(list[0], ledger);
    // Growth must move each spectrum with no clone or release; its objects are released once, when
    // clear destroys the moved-to spectrum.
    list.resize(100);  // growth moves the spectra
    EXPECT_EQ(ledger.cloned, 0);
    EXPECT_EQ(ledger.released, 0);
    EXPECT_EQ(*static_cast<int*>(list[0].PeakObjects()[1]), 1);
    list.clear();
    EXPECT_EQ(ledger.released, 2);
}

TEST(MassSpectrum, LayoutOfSharedFields)
{
    // Fields that cross to callers in other components keep their widths.
    CMassSpectrum s;
    // The widths are checked at compile time on the getters' return types, and the enum values are
    // checked at run time.
    static_assert(sizeof(s.GetCount()) == 4, "count is 32 bits");
    static_assert(sizeof(s.GetFirstScan()) == 4 && sizeof(s.GetLastScan()) == 4, "scans are 32 bits");
    static_assert(sizeof(s.GetMSOrder()) == 2 && sizeof(s.GetSpare16()) == 2, "16-bit fields");
    static_assert(sizeof(s.GetPolarity()) == 4 && sizeof(s.GetFunctionType()) == 4, "enums are 32 bits");
    static_assert(sizeof(FunctionPolarity) == 4, "enum width");
    EXPECT_EQ(FunctionTypeSIMMSn, 6);
    EXPECT_EQ(FunctionPolarityMixed, 3);
}

}  // namespace
