// The processing instance: sizes, staging, write-back, reset, dispatch.
#include "dpitest.h"
#include "frame.h"
#include "measure.h"
#include "numeric.h"
#include "peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using namespace yarbex;
using yarbex::test::DpiFixture;

namespace {

class InstanceTest : public DpiFixture {};

// The staged array holds n real values followed by n imaginary ones, so a copy takes 2 * n
// doubles; with nothing staged the copy is empty.
std::vector<double> stagedCopy(DPI* dpi, uint32_t n)
{
    const double* z = dpi->staged();
    return z ? std::vector<double>(z, z + 2 * n) : std::vector<double>();
}

}  // namespace

TEST_F(InstanceTest, CreationAndBlocks)
{
    // Both blocks carry 100 in the first word of slot 0.
    EXPECT_EQ(dpi->parameters->slot[0].words.first, 100u);
    EXPECT_EQ(dpi->results->slot[0].words.first, 100u);
    // Pairs of work slot and expected kind; slot 12 has kind 0.
    const uint32_t kinds[][2] = {{11, 2}, {20, 1}, {21, 1}, {90, 3}, {92, 1}, {93, 1}, {94, 4}, {12, 0}};
    for (const auto& k : kinds)
        EXPECT_EQ(work(k[0]).kind, k[1]) << k[0];
    // A null out-pointer fails with code 16 plus bit 30, not yet reported (no bit 31) because
    // createDPI is called directly; destroying through a null pointer or a pointer to null returns
    // 0.
    EXPECT_EQ(createDPI(nullptr), 0x40000010u);
    DPI* none = nullptr;
    EXPECT_EQ(destroyDPI(&none), 0u);
    EXPECT_EQ(destroyDPI(nullptr), 0u);
}

TEST_F(InstanceTest, PointCountFromSizes)
{
    // The count is the product of the non-zero sizes, 512 * 8 = 4096, and the dimension count is
    // how many sizes are non-zero, here 2.
    const uint32_t sizes[5] = {0, 512, 0, 8, 0};
    std::copy(sizes, sizes + 5, dpi->sizes);
    dpi->computeSizes();
    EXPECT_EQ(dpi->pointCount(), 4096u);
    EXPECT_EQ(dpi->dimensionCount(), 2u);
    // Kept until the count is cleared.
    dpi->sizes[0] = 3;
    dpi->computeSizes();
    EXPECT_EQ(dpi->pointCount(), 4096u);
    // Products beyond 32 bits saturate (and cannot be staged).
    const uint32_t huge[5] = {0x10000, 0x10000, 2, 0, 0};
    std::copy(huge, huge + 5, dpi->sizes);
    dpi->parameters->slot[InPoints].words.first = 0;
    dpi->computeSizes();
    EXPECT_EQ(dpi->pointCount(), 0xFFFFFFFFu);
    std::vector<float> data(4, 1.0f);
    dpi->realData = data.data();
    dpi->parameters->slot[InKind].words.first = KindReal;
    // Staging that saturated count fails with 0x40000003, the allocation failure code with bit 30.
    EXPECT_EQ(dpi->stageReal(), 0x40000003u);
}

TEST_F(InstanceTest, MissingInputAndIllegalKind)
{
    // Without input data command 74 fails with 18 and leaves neither a float output nor a double
    // buffer.
    EXPECT_EQ(dpi->instanceCommand(74), 18u);
    EXPECT_EQ(dpi->realOutput, nullptr);
    EXPECT_EQ(dpi->outputDoubles(), nullptr);
    std::vector<float> data(8, 1.0f);
    // With data of kind 4 the data commands fail with 21, the illegal items type; unknown commands
    // such as 67 or 12345 still give 6, and command 32 succeeds regardless.
    setData(data, 8, 4);
    EXPECT_EQ(dpi->instanceCommand(49), 21u);
    EXPECT_EQ(dpi->instanceCommand(74), 21u);
    EXPECT_EQ(dpi->instanceCommand(67), 6u);
    EXPECT_EQ(dpi->instanceCommand(12345), 6u);
    EXPECT_EQ(dpi->instanceCommand(32), 0u);
}

TEST_F(InstanceTest, StagingRealAndComplex)
{
    std::vector<float> real = {1, 3, -2, 5, 0.5f, 4, -1, 2};
    setData(real, 8, KindReal);
    ASSERT_EQ(dpi->stageReal(), 0u);
    std::vector<double> z = stagedCopy(dpi, 8);
    std::vector<double> expected(16, 0.0);
    for (int k = 0; k < 8; ++k)
        expected[k] = real[k];
    // Expected value built as staging does it: the real half copied into doubles, then the
    // imaginary half filled by hilbertImaginary, since 8 is a power of two.
    hilbertImaginary(8, expected.data());
    EXPECT_EQ(z, expected);
    const double* first = dpi->staged();
    ASSERT_EQ(dpi->stageReal(), 0u);
    EXPECT_EQ(dpi->staged(), first);  // reused
    // ModeRecompute forces the copy again, so the change to real[0] shows in the staged array.
    dpi->mode = ModeRecompute;
    real[0] = 10;
    ASSERT_EQ(dpi->stageReal(), 0u);
    EXPECT_EQ(dpi->staged()[0], 10.0);
    dpi->mode = 0;

    std::vector<float> complex = {1, 10, 2, 20, 3, 30, 4, 40};
    // Command 33 resets the instance before the kind changes; the complex input arrives as
    // interleaved pairs and is staged as a real half followed by an imaginary half.
    dpi->instanceCommand(33);
    setData(complex, 4, KindComplex);
    ASSERT_EQ(dpi->stageReal(), 0u);
    EXPECT_EQ(stagedCopy(dpi, 4), (std::vector<double>{1, 2, 3, 4, 10, 20, 30, 40}));

    // Not a power of two: the imaginary half stays zero.
    std::vector<float> six = {1, 2, 3, 4, 5, 6};
    dpi->instanceCommand(33);
    setData(six, 6, KindReal);
    ASSERT_EQ(dpi->stageReal(), 0u);
    EXPECT_EQ(stagedCopy(dpi, 6), (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
}

TEST_F(InstanceTest, ChangedSizesRestage)
{
    std::vector<float> small = {1, 5, -7, 5};
    setData(small, 4, KindReal);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    // The caller switches to longer data without asking for a
    // recomputation: the staged array of 4 points must not serve 16.
    std::vector<float> big(16);
    for (int k = 0; k < 16; ++k)
        big[k] = float(k);
    setData(big, 16, KindReal);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    // The statistics now cover all 16 points: the maximum 15 sits at point 15.
    const auto* s = wordPointer<ArrayStatistics>(work(WkStatistics).words.first);
    EXPECT_EQ(s->maximum, 15.0);
    EXPECT_EQ(s->maximumPoint, 15u);
    ASSERT_EQ(dpi->instanceCommand(65), 0u);  // negate through the output
    ASSERT_NE(dpi->realOutput, nullptr);
    // Command 65 negates through the output, so the last point reads -15.
    EXPECT_EQ(dpi->realOutput[15], -15.0f);
    // Same count, other kind: staged again as complex.
    std::vector<float> pairs(32, 1.0f);
    setData(pairs, 16, KindComplex);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    // A change of kind alone, at the same count, also restages; the test expects the second
    // statistics word to be filled.
    EXPECT_NE(work(WkStatistics).words.second, 0u);
}

TEST_F(InstanceTest, WriteBackToOutputOrInPlace)
{
    std::vector<float> data = {1, 2, 3, 4};
    setData(data, 4, KindReal);
    setDouble(0, 2.0);
    // Scaling by the first double, 2.0, writes into a separate float output and leaves the input
    // as it was.
    ASSERT_EQ(dpi->instanceCommand(74), 0u);  // scale
    ASSERT_NE(dpi->realOutput, nullptr);
    EXPECT_EQ(std::vector<float>(dpi->realOutput, dpi->realOutput + 4), (std::vector<float>{2, 4, 6, 8}));
    // The write-back commits the sizes and the output's count, kind and domain into the work
    // block.
    EXPECT_EQ(dpi->committedSizes[0], 4u);
    EXPECT_EQ(work(WkPoints).words.first, 4u);
    EXPECT_EQ(work(WkKind).words.first, uint32_t(KindReal));
    EXPECT_EQ(work(WkDomain).words.second, uint32_t(DomainFrequency));
    EXPECT_EQ(dpi->outputDoubles(), nullptr);  // released after write-back
    EXPECT_EQ(data, (std::vector<float>{1, 2, 3, 4}));

    DPI* other = nullptr;
    ASSERT_EQ(createDPI(&other), 0u);
    std::vector<float> pairs = {1, 10, 2, 20};
    other->sizes[0] = 2;
    other->parameters->slot[InKind].words.first = KindComplex;
    other->realData = pairs.data();
    other->parameters->slot[InDoubles].value = 3.0;
    // ModeInPlace writes back into the caller's own pairs: the real half gains 3 while the
    // imaginary half is unchanged, and nothing is committed or allocated.
    other->mode = ModeInPlace;
    ASSERT_EQ(other->instanceCommand(73), 0u);  // add a to the real half, b to the imaginary half
    EXPECT_EQ(pairs, (std::vector<float>{4, 10, 5, 20}));
    EXPECT_EQ(other->committedSizes[0], 0u);
    EXPECT_EQ(other->realOutput, nullptr);
    // An in-place write-back without a commit in the same step.
    ASSERT_EQ(other->allocOutput(2, false), 0u);
    EXPECT_EQ(other->finish(0x2000000), 22u);
    destroyDPI(&other);
}

TEST_F(InstanceTest, TwoDimensionalAndTooManyDimensions)
{
    std::vector<float> pairs(12);
    for (int k = 0; k < 12; ++k)
        pairs[k] = float(k);
    // Six complex points laid out as 3 by 2, with sizes 0 and 2 set and the count cleared so it is
    // computed anew.
    setData(pairs, 6, KindComplex);
    dpi->sizes[0] = 3;
    dpi->sizes[2] = 2;
    dpi->parameters->slot[InPoints].words.first = 0;
    ASSERT_EQ(dpi->instanceCommand(65), 0u);
    // All 12 floats are negated, so float 11 reads -11.
    EXPECT_EQ(dpi->realOutput[11], -11.0f);
    EXPECT_EQ(dpi->instanceCommand(114), 6u);  // 1D only
    // A third non-zero size, with the count cleared again, makes the instance refuse with 19.
    dpi->sizes[4] = 1;
    dpi->parameters->slot[InPoints].words.first = 0;
    EXPECT_EQ(dpi->instanceCommand(65), 19u);
    // A point count that does not match the two sizes.
    dpi->sizes[4] = 0;
    dpi->parameters->slot[InPoints].words.first = 4;
    dpi->parameters->slot[InPoints].words.second = 2;
    // A count of 4 against sizes 3 and 2, whose product is 6, fails with 27, the data size
    // mismatch.
    EXPECT_EQ(dpi->instanceCommand(65), 27u);
}

TEST_F(InstanceTest, ResetDropsResults)
{
    std::vector<float> data = {1, 5, -7, 5};
    setData(data, 4, KindReal);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    ASSERT_EQ(dpi->instanceCommand(74), 0u);
    EXPECT_TRUE(dpi->cache & CacheStatistics);
    EXPECT_NE(dpi->realOutput, nullptr);
    // Bits 0x30000000 are set by hand to show that the reset keeps them while clearing every other
    // cache bit, here CacheStatistics.
    dpi->cache |= 0x30000000u;
    ASSERT_EQ(dpi->instanceCommand(33), 0u);
    EXPECT_EQ(dpi->cache, 0x30000000u);
    // Reset releases the staged array and the output and clears the statistics, the count and the
    // committed sizes.
    EXPECT_EQ(dpi->staged(), nullptr);
    EXPECT_EQ(dpi->realOutput, nullptr);
    EXPECT_EQ(work(WkStatistics).words.first, 0u);
    EXPECT_EQ(dpi->parameters->slot[InPoints].words.first, 0u);
    EXPECT_EQ(dpi->committedSizes[0], 0u);
    data[0] = 100;
    // After the reset the data is staged anew, so the changed first value, 100, becomes the
    // maximum.
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    EXPECT_EQ(wordPointer<ArrayStatistics>(work(WkStatistics).words.first)->maximum, 100.0);
}

TEST(InstanceThroughEntry, CreateRunDestroy)
{
    dllCommand(8, nullptr);
    DPI* dpi = nullptr;
    // Through the entry point 16 creates an instance into the given pointer, and 17 destroys it
    // and nulls the pointer.
    ASSERT_EQ(dllCommand(16, &dpi), 0u);
    ASSERT_NE(dpi, nullptr);
    std::vector<float> data = {1, 5, -7, 5};
    dpi->sizes[0] = 4;
    dpi->parameters->slot[InKind].words.first = KindReal;
    dpi->realData = data.data();
    EXPECT_EQ(dllCommand(49, dpi), 0u);
    testing::internal::CaptureStderr();
    // The instance's 6 for an unknown command comes back reported, with bit 31 set and its text
    // shown.
    EXPECT_EQ(dllCommand(67, dpi), 0x80000006u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown command"), std::string::npos);
    ASSERT_EQ(dllCommand(17, &dpi), 0u);
    EXPECT_EQ(dpi, nullptr);
    testing::internal::CaptureStderr();
    // A null out-pointer gives createDPI's 0x40000010 with bit 31 added by the report.
    EXPECT_EQ(dllCommand(16, nullptr), 0xC0000010u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dllCommand(17, nullptr), 0u);
    dllCommand(8, nullptr);
}

namespace {

std::vector<float> twoLines(uint32_t n)
{
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = float(80.0 / (1 + std::pow((i - 0.3 * n) / 3, 2)) + 40.0 / (1 + std::pow((i - 0.7 * n) / 4, 2)));
    return v;
}

}  // namespace

TEST(InstanceReuse, ShorterSpectrumWithoutResetIsRefused)
{
    // One instance, a 1024-point spectrum measured and picked, then the
    // sizes and data pointer turned to a 100-point array without a reset:
    // the count stays 1024, so every command is refused instead of reading
    // 1024 floats from the 100 (or answering the old spectrum's values).
    struct Case {
        uint32_t command;
        uint32_t mode;
    } cases[] = {
        {49, 0}, {49, ModeRecompute}, {50, 0}, {50, ModeRecompute}, {51, 0}, {51, ModeRecompute},
        {74, 0}, {131, ModeRecompute}, {161, 0}, {161, ModeRecompute}, {10011, 0}, {10012, ModeRecompute},
        {10013, 0}, {0xFFFFFFFFu, ModeRecompute},
    };
    dllCommand(FrameDelete, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " mode " << c.mode);
        DPI* dpi = nullptr;
        // Each case gets a fresh instance, measured with 49 and picked with 161 on 1024 points
        // before the sizes change.
        ASSERT_EQ(dllCommand(ModuleCreateInstance, &dpi), 0u);
        std::vector<float> first = twoLines(1024);
        dpi->sizes[0] = 1024;
        dpi->parameters->slot[InKind].words.first = KindReal;
        dpi->parameters->slot[InDomain].words.second = DomainFrequency;
        dpi->parameters->slot[InDoubles].value = 1.0;
        dpi->parameters->slot[InDoubles + 1].value = 0.02;
        dpi->realData = first.data();
        ASSERT_EQ(dllCommand(49, dpi), 0u);
        ASSERT_EQ(dllCommand(161, dpi), 0u);

        // Exactly 100 floats on the heap, so a read past them is caught.
        std::unique_ptr<float[]> shorter(new float[100]);
        std::fill(shorter.get(), shorter.get() + 100, 5.0f);
        dpi->sizes[0] = 100;
        dpi->realData = shorter.get();
        dpi->mode = c.mode;
        testing::internal::CaptureStderr();
        // Every command, whatever the mode, is refused with the reported size mismatch, and the
        // count stays 1024.
        EXPECT_EQ(dllCommand(int32_t(c.command), dpi), 0x80000000u | 27);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "VqDll: Data size mismatch\n");
        EXPECT_EQ(dpi->pointCount(), 1024u);

        // Following the rule (a reset first) the same command runs on the
        // 100 points.
        ASSERT_EQ(dllCommand(33, dpi), 0u);
        dpi->mode = c.mode;
        testing::internal::CaptureStderr();
        // Its result is not checked, only that after the reset the count is computed for the 100
        // points.
        dllCommand(int32_t(c.command), dpi);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(dpi->pointCount(), 100u);
        dpi->mode = 0;
        ASSERT_EQ(dllCommand(49, dpi), 0u);
        const auto* s = wordPointer<ArrayStatistics>(dpi->results->slot[WkStatistics].words.first);
        ASSERT_NE(s, nullptr);
        // A mean and maximum of exactly 5 show that the statistics read only the 100 filled
        // values.
        EXPECT_EQ(s->mean, 5.0);
        EXPECT_EQ(s->maximum, 5.0);
        ASSERT_EQ(dllCommand(ModuleDestroyInstance, &dpi), 0u);
    }
    dllCommand(FrameDelete, nullptr);
}

TEST_F(InstanceTest, ClearedCountDropsWhatWasMadeForTheOldOne)
{
    // Clearing the count (the other way the rule allows) computes it
    // anew; the peak list, model, residual and drawn line of 1024 points
    // must not serve 4096.
    std::vector<float> first = twoLines(1024);
    setData(first, 1024, KindReal);
    setDouble(0, 1.0);
    setDouble(1, 0.02);
    ASSERT_EQ(dpi->instanceCommand(161), 0u);
    cPeak1D line(0, 300, 4, 8, 0, 0, 0, 0, 0);
    line.updateExtent(0.5);
    // The peak record reaches command 163 as a pointer stored in a parameter word; 163 then leaves
    // a drawn line in the work block.
    dpi->parameters->slot[InPeakRecord].words.first = pointerWord(line.record());
    ASSERT_EQ(dpi->instanceCommand(163), 0u);
    ASSERT_NE(work(WkDrawnLine).words.first, 0u);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);

    std::vector<float> longer = twoLines(4096);
    setData(longer, 4096, KindReal);
    EXPECT_EQ(dpi->instanceCommand(163), 23u);  // no list for these points
    // The refusal also drops the drawn line made for 1024 points.
    EXPECT_EQ(work(WkDrawnLine).words.first, 0u);
    EXPECT_EQ(dpi->instanceCommand(10013), 18u);  // nor a model

    // Restaged for the new count by an array operation with 0x40, the old
    // model still does not serve.
    setData(first, 1024, KindReal);
    // Picking again on 1024 points rebuilds a model for that count, then 74 under ModeRecompute
    // restages the 4096 points.
    ASSERT_EQ(dpi->instanceCommand(161), 0u);
    setData(longer, 4096, KindReal);
    dpi->mode = ModeRecompute;
    ASSERT_EQ(dpi->instanceCommand(74), 0u);
    dpi->mode = 0;
    // The model for 1024 points serves neither 10013 nor 10014, which fail with 18 as when no
    // model exists.
    EXPECT_EQ(dpi->instanceCommand(10013), 18u);
    EXPECT_EQ(dpi->instanceCommand(10014), 18u);
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    const auto* s = wordPointer<ArrayStatistics>(work(WkStatistics).words.first);
    // The tallest line is centred at 0.3 * 4096 = 1228.8, which rounds to point 1229.
    EXPECT_EQ(s->maximumPoint, uint32_t(std::lround(0.3 * 4096)));

    // A count the caller writes is taken as given (it must fit the array).
    dpi->parameters->slot[InPoints].words.first = 512;
    // The statistics then cover exactly the first 512 values of the 4096-point array.
    ASSERT_EQ(dpi->instanceCommand(49), 0u);
    EXPECT_EQ(dpi->pointCount(), 512u);
    EXPECT_EQ(wordPointer<ArrayStatistics>(work(WkStatistics).words.first)->mean,
              std::accumulate(longer.begin(), longer.begin() + 512, 0.0) / 512);
}
