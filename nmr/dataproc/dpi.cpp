/*
 * Manages the processing instance: creation allocates the record and two zeroed 100-slot blocks,
 * parameters and results, and tags the work slots by what they own so releaseAll knows how to free
 * them. Every instance command except nothing and reset first runs checkSizes. It computes the
 * point count from the non-zero sizes while the count is 0, and drops results built for another
 * point count or data kind. Operations use prepare (release, stage input as doubles, noise, line
 * width), allocOutput, then finish (commit sizes, write floats back, release). The conversions
 * move between the caller's floats, plain or interleaved pairs, and double arrays laid out as n
 * real values followed by n imaginary ones.
 */
#include "dpi.h"
#include "numeric.h"
#include "peak.h"
#include "yarbex.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace yarbex;

namespace {

// Zeroing the word after the free makes a second release of the same slot free a null pointer,
// which does nothing.
void freeWord(uintptr_t& w)
{
    std::free(wordPointer<void>(w));
    w = 0;
}

void deleteList(uintptr_t& w)
{
    // The word holds the record's address; the object deleted is the one fromRecord returns for
    // it.
    if (auto* record = wordPointer<TPeak1DList>(w))
        delete cPeak1DList::fromRecord(record);
    w = 0;
}

void deleteObject(uintptr_t& w)
{
    delete wordPointer<cDpiObject>(w);
    w = 0;
}

}  // namespace

void DpiBlock::releaseAll()
{
    // Slot 0's first word is the slot count that init sets; it is clamped to the array size, and
    // the loop starts at 1 so slot 0 is never treated as owned memory.
    uint32_t count = wordCount(slot[0].words.first);
    if (count > kDpiSlots)
        count = kDpiSlots;
    for (uint32_t k = 1; k < count; ++k) {
        DpiSlot& s = slot[k];
        // Only kinds 1 to 4 own their words; plain slots and unknown kinds keep their contents.
        switch (s.kind) {
        case SlotArrays:
        case SlotRecords:
            freeWord(s.words.first);
            freeWord(s.words.second);
            break;
        case SlotPeakLists:
            deleteList(s.words.first);
            deleteList(s.words.second);
            break;
        case SlotObjects:
            deleteObject(s.words.first);
            deleteObject(s.words.second);
            break;
        default:
            break;
        }
    }
}

// ---- creation -------------------------------------------------------------

ResultCode DPI::init()
{
    // calloc leaves every slot at kind 0 with zero words, so nothing is owned and the point count
    // starts at 0.
    auto* in = static_cast<DpiBlock*>(std::calloc(1, sizeof(DpiBlock)));
    auto* work = static_cast<DpiBlock*>(std::calloc(1, sizeof(DpiBlock)));
    // Both pointers are stored before the check, so destroyDPI after a partial failure frees
    // whichever block was allocated.
    parameters = in;
    results = work;
    if (!in || !work)
        return RcOutOfMemory;
    in->slot[0].words.first = kDpiSlots;
    work->slot[0].words.first = kDpiSlots;
    // These tags decide what releaseAll frees: malloc-style blocks for arrays and records, deleted
    // lists for peak lists, deleted objects for slot 94.
    work->slot[WkStatistics].kind = SlotRecords;
    work->slot[WkStaged].kind = SlotArrays;
    work->slot[WkOutput].kind = SlotArrays;
    work->slot[WkPeakList].kind = SlotPeakLists;
    work->slot[WkDrawnLine].kind = SlotArrays;
    work->slot[WkModel].kind = SlotArrays;
    work->slot[WkObjects].kind = SlotObjects;
    return RcOk;
}

ResultCode yarbex::createDPI(DPI** out)
{
    if (!out)
        return RcNoInstancePlace;
    // calloc leaves parameters and results null until init, which reset and destroyDPI rely on.
    auto* dpi = static_cast<DPI*>(std::calloc(1, sizeof(DPI)));
    if (!dpi) {
        *out = nullptr;
        return RcOutOfMemory;
    }
    if (dpi->init() != RcOk) {
        destroyDPI(&dpi);
        *out = nullptr;
        return RcOutOfMemory;
    }
    *out = dpi;
    return RcOk;
}

ResultCode yarbex::destroyDPI(DPI** instance)
{
    // A null or already cleared pointer counts as success; since *instance is nulled, destroying
    // twice through the same pointer is harmless.
    if (!instance || !*instance)
        return RcOk;
    DPI* dpi = *instance;
    // reset runs while the blocks still exist, because it reads the work block to release what it
    // owns.
    dpi->reset();
    std::free(dpi->parameters);
    std::free(dpi->results);
    std::free(dpi);
    *instance = nullptr;
    return RcOk;
}

// ---- fields ---------------------------------------------------------------

uint32_t DPI::pointCount() const
{
    // wordCount saturates words above 32 bits to 0xFFFFFFFF; a missing block reads as 0.
    return parameters ? wordCount(parameters->slot[InPoints].words.first) : 0;
}

uint32_t DPI::dimensionCount() const
{
    return parameters ? wordCount(parameters->slot[InPoints].words.second) : 0;
}

uint32_t DPI::dataKind() const
{
    return parameters ? wordCount(parameters->slot[InKind].words.first) : 0;
}

uint32_t DPI::domain() const
{
    return parameters ? wordCount(parameters->slot[InDomain].words.second) : 0;
}

uint32_t DPI::intParameter(uint32_t k) const
{
    // An index over 2 yields 0 instead of reading slot 33 or beyond.
    return parameters && k < 3 ? wordCount(parameters->slot[InIntParams + k].words.second) : 0;
}

int32_t DPI::signedParameter() const
{
    // Only the low 32 bits of the word are used, reinterpreted: a word of 0xFFFFFFFF gives -1.
    return parameters ? int32_t(uint32_t(parameters->slot[InIntParams].words.first)) : 0;
}

double DPI::doubleParameter(uint32_t k) const
{
    // Double parameters 0..59 fill slots 40..99, the last slot of the block.
    return parameters && k < 60 ? parameters->slot[InDoubles + k].value : 0.0;
}

double* DPI::staged() const
{
    return results ? wordPointer<double>(results->slot[WkStaged].words.first) : nullptr;
}

double* DPI::outputDoubles() const
{
    return results ? wordPointer<double>(results->slot[WkOutput].words.first) : nullptr;
}

// ---- sizes, release, prepare, finish --------------------------------------

namespace {

// The product of the non-zero sizes and how many there are.
void sizesProduct(const uint32_t (&sizes)[5], uint32_t* count, uint32_t* dims)
{
    // Clamping after every step keeps the product below 2^32 before the next multiply, so the
    // 64-bit product cannot wrap. Sizes {512, 0, 4, 0, 0} give count 2048 and 2 dimensions; all
    // zeros give 0 and 0.
    uint64_t product = 1;
    uint32_t d = 0;
    for (uint32_t size : sizes) {
        if (!size)
            continue;
        product *= size;
        if (product > 0xFFFFFFFFu)
            product = 0xFFFFFFFFu;  // too large to stage: allocation refuses it
        ++d;
    }
    *count = d ? uint32_t(product) : 0;
    *dims = d;
}

}  // namespace

void DPI::computeSizes()
{
    DpiSlot& s = parameters->slot[InPoints];
    // Any non-zero count, computed earlier or written by the caller, is kept as it is.
    if (s.words.first != 0)
        return;
    uint32_t count = 0, dims = 0;
    sizesProduct(sizes, &count, &dims);
    s.words.first = count;
    s.words.second = dims;
    // This copy marks the count as computed, which lets checkSizes tell it from a count the caller
    // wrote.
    results->slot[WkComputedSizes].words.first = count;
    results->slot[WkComputedSizes].words.second = dims;
}

ResultCode DPI::checkSizes()
{
    computeSizes();
    // The count stays what it was computed as until a reset (or until the
    // caller clears it): sizes changed in the meantime would have the old
    // count read from the caller's new array.
    const DpiSlot& computed = results->slot[WkComputedSizes];
    // Sizes {512, 4} give a computed count of 2048; if the caller then changes them to {1024, 4},
    // the recomputed 4096 differs and the command stops here. A caller-written count differs from
    // the stored copy and skips the check.
    if (computed.words.first != 0 && parameters->slot[InPoints].words.first == computed.words.first) {
        uint32_t count = 0, dims = 0;
        sizesProduct(sizes, &count, &dims);
        if (count != computed.words.first || dims != computed.words.second)
            return RcSizeMismatch;
    }
    DpiSlot& shape = results->slot[WkResultShape];
    const uint32_t n = pointCount(), kind = dataKind();
    // An unchanged count and kind mean every kept result still describes the current data.
    if (shape.words.first == n && shape.words.second == kind)
        return RcOk;
    // Both words zero means the first command since creation or reset, so there is nothing to
    // drop.
    if (shape.words.first || shape.words.second) {
        // A count the caller cleared or wrote, or another data kind: what
        // was staged, measured, detected or drawn belongs to the old data
        // (and the drawn line, model and residual have its length).
        release(StageStaged | StageStatistics | StagePeakList | StageModel | StageResidual | StageDrawnLine);
        cache &= ~uint32_t(CacheStatistics | CacheNoise | CacheLineWidth);
        results->slot[WkDrawnRange].words.first = 1;
        results->slot[WkDrawnRange].words.second = 0;
    }
    shape.words.first = n;
    shape.words.second = kind;
    return RcOk;
}

void DPI::release(uint32_t f)
{
    DpiBlock& w = *results;
    if (f & StageRealOutput)
        freeAndClear(&realOutput);
    if (f & StageImagOutput)
        freeAndClear(&imagOutput);
    // The committed sizes, count and domain describe realOutput and imagOutput, so they are
    // cleared only once neither array is left.
    if ((f & (StageRealOutput | StageImagOutput)) && !realOutput && !imagOutput) {
        std::memset(committedSizes, 0, sizeof committedSizes);
        w.slot[WkDomain].words.second = 0;
        w.slot[WkPoints].words.first = 0;
    }
    if (f & StageStaged) {
        // The staged shape is cleared together with the staged array it describes.
        freeWord(w.slot[WkStaged].words.first);
        w.slot[WkStagedShape].words.first = 0;
        w.slot[WkStagedShape].words.second = 0;
    }
    if (f & StageSlot20And21Second) {
        freeWord(w.slot[WkStaged].words.second);
        freeWord(w.slot[WkOutput].words.second);
    }
    if (f & StageOutputDoubles) {
        freeWord(w.slot[WkOutput].words.first);
        w.slot[WkOutputPoints].words.first = 0;
    }
    if (f & StagePeakList)
        deleteList(w.slot[WkPeakList].words.first);
    if (f & StagePeakListSecond)
        deleteList(w.slot[WkPeakList].words.second);
    if (f & StageDrawnLine)
        freeWord(w.slot[WkDrawnLine].words.first);
    if (f & StageDrawnLineSecond)
        freeWord(w.slot[WkDrawnLine].words.second);
    if (f & StageModel)
        freeWord(w.slot[WkModel].words.first);
    if (f & StageResidual)
        freeWord(w.slot[WkModel].words.second);
    if (f & StageStatistics) {
        freeWord(w.slot[WkStatistics].words.first);
        freeWord(w.slot[WkStatistics].words.second);
        // The statistics cache bit is cleared along with the arrays it stands for.
        cache &= ~uint32_t(CacheStatistics);
    }
}

void DPI::dropStagedIfStale()
{
    computeSizes();
    DpiBlock& w = *results;
    // With nothing staged there is nothing to drop.
    if (!staged())
        return;
    if (w.slot[WkStagedShape].words.first == pointCount() && w.slot[WkStagedShape].words.second == dataKind())
        return;
    // Everything measured or detected on the old data goes with it.
    release(StageStaged | StageStatistics | StagePeakList | StageModel | StageResidual);
    cache &= ~uint32_t(CacheStatistics | CacheNoise | CacheLineWidth);
}

ResultCode DPI::prepare(uint32_t f)
{
    computeSizes();
    // Releasing before staging means a flag set that includes StageStaged forces the input to be
    // staged afresh.
    release(f);
    if (f & StageNeedsInput) {
        if (pointCount() == 0 || !realData)
            return RcMissingInput;
        // The line-width result is returned directly, so it is the last step prepare takes.
        if (f & StageReal)
            if (ResultCode r = stageReal())
                return r;
    }
    if (f & StageNoise)
        if (ResultCode r = noise())
            return r;
    if (f & StageLineWidth)
        return lineWidth();
    return RcOk;
}

ResultCode DPI::stageReal()
{
    computeSizes();
    // Recompute mode drops the staged copy so new values written into the same caller array are
    // read again.
    if (mode & ModeRecompute)
        release(StageStaged);
    dropStagedIfStale();
    if (staged())
        return RcOk;
    const uint32_t n = pointCount();
    const uint32_t kind = dataKind();
    if (n == 0 || !realData)
        return RcMissingInput;
    double* z = nullptr;
    if (kind == KindComplex) {
        // n interleaved float pairs become 2n doubles: the real parts first, then the imaginary
        // parts.
        z = newSplitDoubles(n, realData);
        if (!z)
            return RcOutOfMemory;
    } else if (kind == KindReal) {
        // The array is zeroed, so its imaginary half stays zero unless hilbertImaginary fills it;
        // only its out-of-memory code counts as failure.
        z = newDoublesFromFloats(n, realData);
        if (!z)
            return RcOutOfMemory;
        // A point count that is not a power of two keeps a zero imaginary
        // half.
        if (hilbertImaginary(n, z) == RcOutOfMemory) {
            std::free(z);
            return RcOutOfMemory;
        }
    } else {
        // Any other kind is rejected before anything is stored.
        return RcIllegalItemsType;
    }
    DpiBlock& w = *results;
    // The shape is stored with the array so dropStagedIfStale can later see whether the count or
    // kind has changed.
    w.slot[WkStaged].words.first = pointerWord(z);
    w.slot[WkStagedShape].words.first = n;
    w.slot[WkStagedShape].words.second = kind;
    return RcOk;
}

ResultCode DPI::allocOutput(uint32_t n, bool uninitialised)
{
    DpiBlock& w = *results;
    freeWord(w.slot[WkOutput].words.first);
    w.slot[WkOutputPoints].words.first = 0;
    // The doubled count must fit in 32 bits, so n is at most 0x7FFFFFFF.
    if (n > 0x7FFFFFFFu)
        return RcOutOfMemory;
    double* out = uninitialised ? allocDoubles(2 * n) : allocDoublesZeroed(2 * n);
    if (!out)
        return RcOutOfMemory;
    w.slot[WkOutput].words.first = pointerWord(out);
    w.slot[WkOutputPoints].words.first = n;
    return RcOk;
}

ResultCode DPI::writeBackReal(uint32_t f)
{
    DpiBlock& w = *results;
    const double* out = outputDoubles();
    if (!out)
        return RcOk;
    const uint32_t made = wordCount(w.slot[WkOutputPoints].words.first);
    // In place, the current count and kind decide the layout written over realData, and only a
    // committing finish may do it.
    if (mode & ModeInPlace) {
        if (!(f & StageCommit))
            return RcIncompatibleOutput;
        const uint32_t n = pointCount();
        if (!realData)
            return RcMissingInput;
        // An output shorter than the data is refused before any float is written.
        if (n > made)
            return RcSizeMismatch;
        switch (dataKind()) {
        case KindReal:
            doublesToFloats(n, out, realData);
            return RcOk;
        case KindComplex:
            return interleaveToFloats(n, out, realData);
        default:
            return RcIllegalItemsType;
        }
    }
    // Otherwise a new float array replaces realOutput, sized by the count and kind that finish
    // committed, not by the current parameters.
    freeAndClear(&realOutput);
    const uint32_t n = wordCount(w.slot[WkPoints].words.first);
    if (n > made)
        return RcSizeMismatch;
    float* floats = nullptr;
    switch (wordCount(w.slot[WkKind].words.first)) {
    case KindReal:
        // Real data keeps only the first n doubles, the real half; complex data interleaves both
        // halves.
        floats = newFloatsFromDoubles(n, out);
        break;
    case KindComplex:
        floats = newInterleavedFloats(n, out);
        break;
    default:
        return RcIllegalItemsType;
    }
    if (!floats)
        return RcOutOfMemory;
    realOutput = floats;
    return RcOk;
}

ResultCode DPI::finish(uint32_t f)
{
    // Only the low two flag bits (realOutput, imagOutput) are released now; this may clear the
    // committed sizes, which the commit then sets again. The rest are released after the
    // write-back, so the output doubles still exist while they are converted.
    release(f & 0x3);
    DpiBlock& w = *results;
    if ((f & StageCommit) && !(mode & ModeInPlace)) {
        // An in-place write commits nothing, since the result goes back into realData.
        std::memcpy(committedSizes, sizes, sizeof committedSizes);
        w.slot[WkPoints].words.first = pointCount();
        w.slot[WkDomain].words.second = domain();
        w.slot[WkKind].words.first = dataKind();
    }
    ResultCode r = RcOk;
    if (f & StageWriteReal)
        r = writeBackReal(f);
    release(f & ~uint32_t(0x3));
    return r;
}

void DPI::reset()
{
    if (results) {
        results->releaseAll();
        // releaseAll frees owned words but leaves plain slots alone; these bookkeeping slots are
        // cleared so the next checkSizes sees a fresh instance with nothing to drop.
        results->slot[WkStagedShape].words.first = 0;
        results->slot[WkStagedShape].words.second = 0;
        results->slot[WkOutputPoints].words.first = 0;
        results->slot[WkComputedSizes].words.first = 0;
        results->slot[WkComputedSizes].words.second = 0;
        results->slot[WkResultShape].words.first = 0;
        results->slot[WkResultShape].words.second = 0;
    }
    freeAndClear(&realOutput);
    freeAndClear(&imagOutput);
    std::memset(committedSizes, 0, sizeof committedSizes);
    if (results) {
        results->slot[WkDomain].words.second = 0;
        results->slot[WkPoints].words.first = 0;
        results->slot[WkPoints].words.second = 0;
    }
    // Only the top four cache bits survive; the statistics, noise and line-width bits are cleared.
    cache &= 0xF0000000u;
    if (parameters)
        parameters->slot[InPoints].words.first = 0;
}

// ---- dispatch -------------------------------------------------------------

ResultCode DPI::instanceCommand(uint32_t code)
{
    if (!parameters || !results)
        return RcMissingDpi;
    // Nothing and reset skip the size check, so a reset still works after the sizes have changed.
    if (code == InstanceNothing)
        return RcOk;
    if (code == InstanceReset) {
        reset();
        return RcOk;
    }
    // Any non-zero code from checkSizes aborts the command; RcOk has to be zero for a success to
    // pass.
    if (ResultCode r = checkSizes())
        return r;
    switch (code) {
    case InstanceStatistics:
        return statistics();
    case InstanceNoise:
        return noise();
    case InstanceLineWidth:
        return lineWidth();
    // These codes reach arrayOp unchanged, and it tells them apart.
    case 64:
    case 65:
    case 66:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
    case 117:
    case 118:
    case 119:
        return arrayOp(code);
    case InstanceSmoothing:
        return savitzkyGolay();
    case InstanceResolutionBooster:
        return resolutionBooster();
    case InstancePeakPicking:
        return pickPeaks();
    case InstanceDrawPeak:
        return drawPeak();
    case InstanceSimplePeakPick:
        return simplePeakPick();
    case InstanceDetectionTrace:
        return flagTrace();
    case InstanceModelToOutput:
        return arrayToOutput(StageModel);
    case InstanceResidualToOutput:
        return arrayToOutput(StageResidual);
    case InstanceService: {
        uint32_t sub = 0;
        // The service sub-code is double parameter 0 rounded to an unsigned 32-bit value.
        roundToUnsigned(doubleParameter(0), &sub, 0, 0xFFFFFFFFu);
        return service(sub);
    }
    default:
        return RcUnknownCommand;
    }
}

// ---- conversions ----------------------------------------------------------

void yarbex::floatsToDoubles(uint32_t n, const float* in, double* out)
{
    // A null source or destination writes nothing.
    if (!in || !out)
        return;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = in[i];
}

void yarbex::doublesToFloats(uint32_t n, const double* in, float* out)
{
    if (!in || !out)
        return;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = float(in[i]);
}

ResultCode yarbex::splitComplexFloats(uint32_t n, const float* interleaved, double* out)
{
    // A missing destination is an error, while a zero count or a missing source succeeds with
    // nothing written.
    if (!out)
        return RcMissingData;
    if (n == 0 || !interleaved)
        return RcOk;
    for (uint32_t k = 0; k < n; ++k) {
        // For n = 2, interleaved [a, b, c, d] becomes [a, c, b, d].
        out[k] = interleaved[2 * size_t(k)];
        out[n + size_t(k)] = interleaved[2 * size_t(k) + 1];
    }
    return RcOk;
}

ResultCode yarbex::interleaveToFloats(uint32_t n, const double* split, float* out)
{
    // A null destination is accepted only when the count is 0.
    if (!out && n > 0)
        return RcMissingBuffer;
    if (!split)
        return RcOk;
    for (uint32_t k = 0; k < n; ++k) {
        out[2 * size_t(k)] = float(split[k]);
        out[2 * size_t(k) + 1] = float(split[n + size_t(k)]);
    }
    return RcOk;
}

double* yarbex::newSplitDoubles(uint32_t n, const float* interleaved)
{
    // 2n doubles must be countable in 32 bits.
    if (n > 0x7FFFFFFFu)
        return nullptr;
    double* out = allocDoubles(2 * n);
    if (out)
        splitComplexFloats(n, interleaved, out);
    return out;
}

double* yarbex::newDoublesFromFloats(uint32_t n, const float* in)
{
    if (n > 0x7FFFFFFFu)
        return nullptr;
    double* out = allocDoublesZeroed(2 * n);
    if (out)
        floatsToDoubles(n, in, out);
    return out;
}

float* yarbex::newInterleavedFloats(uint32_t n, const double* split)
{
    // A zero count returns null, the same as a failed allocation.
    if (n == 0 || uint64_t(n) * 2 * sizeof(float) > 0xFFFFFFFFu)
        return nullptr;
    auto* out = static_cast<float*>(std::malloc(size_t(n) * 2 * sizeof(float)));
    if (out)
        interleaveToFloats(n, split, out);
    return out;
}

float* yarbex::newFloatsFromDoubles(uint32_t n, const double* in)
{
    if (n == 0 || uint64_t(n) * sizeof(float) > 0xFFFFFFFFu)
        return nullptr;
    auto* out = static_cast<float*>(std::malloc(size_t(n) * sizeof(float)));
    if (out)
        doublesToFloats(n, in, out);
    return out;
}
