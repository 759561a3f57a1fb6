// Instance commands that run peak detection and hand out its results.
#include "detect.h"
#include "dpi.h"
#include "frame.h"
#include "numeric.h"
#include "arrayops.h"
#include "peak.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>

using namespace yarbex;

namespace {

// Refinement passes a caller may ask for. Each pass refits every line;
// after a few dozen the lines change only by rounding, while a count near
// 2^32 (a -1 passed as unsigned) would run for days.
constexpr uint32_t kMaxRefinePasses = 1000;

cPeak1DList* detectedList(const DPI& dpi)
{
    return cPeak1DList::fromRecord(wordPointer<TPeak1DList>(dpi.results->slot[WkPeakList].words.first));
}

void reportCount(const cPeak1DList* list)
{
    char text[64];
    std::snprintf(text, sizeof text, "%" PRIu32 " peaks detected:", list ? uint32_t(list->peakCount) : 0u);
    showMessage(MessageInformation, text, "Data Processing");
}

}  // namespace

ResultCode DPI::pickPeaks()
{
    // The report request is taken out of mode and kept here, so it is acted on only at the two
    // exits below that show the count.
    const bool report = mode & ModeReport;
    mode &= ~uint32_t(ModeReport);
    // A list already held is reused unless ModeRecompute is set, and the count is still shown if
    // it was asked for.
    if (detectedList(*this) && !(mode & ModeRecompute)) {
        if (report)
            reportCount(detectedList(*this));
        return RcOk;
    }
    // Integer parameter 0 is the pass count. It is checked before anything is prepared, so a bad
    // count leaves the instance as it was.
    if ((mode & ModeRefine) && intParameter(0) > kMaxRefinePasses)
        return RcIllegalMode;
    // These are the stages released on every failure below: the peak list, the model and the
    // residual.
    const uint32_t dropAll = StagePeakList | StageModel | StageResidual;
    ResultCode r = prepare(0x1B0C40);
    const uint32_t kind = dataKind();
    if (!r && kind != KindReal && kind != KindComplex)
        r = RcIllegalItemsType;
    if (r) {
        finish(dropAll);
        return r;
    }
    DpiBlock& w = *results;
    const uint32_t n = pointCount();
    const double sigma = w.slot[WkNoiseReal].value;
    auto* list = new (std::nothrow) cPeak1DList(doubleParameter(1), sigma);
    if (!list) {
        finish(dropAll);
        return RcOutOfMemory;
    }
    // The list is stored in the slot that detectedList reads right away, before detection runs, so
    // the failure paths that release StagePeakList also cover it.
    w.slot[WkPeakList].words.first = pointerWord(list->record());

    // The width in points is the stored line width divided by double parameter 0.
    const double width = w.slot[WkLineWidth].value / doubleParameter(0);
    uint32_t* flags = nullptr;
    double* smoothed = nullptr;
    // detectPeakFlags hands back the flags and smoothed arrays through the pointers. They are
    // freed on both outcomes, and freeing a pointer still null does nothing.
    r = detectPeakFlags(n, staged(), sigma, width, &flags, &smoothed, nullptr, nullptr);
    if (!r)
        r = list->addDetectedPeaks(int32_t(n), flags, smoothed, width, sigma);
    std::free(flags);
    std::free(smoothed);

    double* model = nullptr;
    double* residual = nullptr;
    if (!r) {
        // The model and residual hold 2 * n doubles each, a real half then an imaginary half. Both
        // pointers are stored before the null check, so one that was allocated is still reachable
        // for release.
        model = allocDoublesZeroed(2 * n);
        residual = allocDoublesZeroed(2 * n);
        w.slot[WkModel].words.first = pointerWord(model);
        w.slot[WkModel].words.second = pointerWord(residual);
        if (!model || !residual)
            r = RcOutOfMemory;
    }
    if (!r)
        r = list->synthesise(n, model, staged(), residual);
    if (!r)
        r = list->setFitRanges(n);
    if (!r && (mode & ModeRefine)) {
        const uint32_t passes = intParameter(0);
        // Each pass refits the lines against the current residual, then rebuilds the model,
        // residual and fit ranges so the next pass sees the result. The split flag is raised on
        // pass 3 only, so with fewer than three passes nothing is split.
        for (uint32_t pass = 1; pass <= passes && !r; ++pass) {
            list->refineAll(int32_t(n), residual, sigma, mode & ModeFitPhase, (mode & ModeSplit) && pass == 3);
            r = list->synthesise(n, model, staged(), residual);
            if (!r)
                r = list->setFitRanges(n);
        }
    }
    if (r) {
        finish(dropAll);
        return r;
    }
    if (report)
        reportCount(list);
    return RcOk;
}

ResultCode DPI::simplePeakPick()
{
    DpiBlock& w = *results;
    // The four count words are zeroed first, so a call that fails before counting leaves zeros
    // behind.
    for (uint32_t k = 0; k < 4; ++k)
        w.slot[WkPickCounts + k].words.second = 0;
    ResultCode r = prepare(0xB0011);
    const uint32_t kind = dataKind();
    if (!r && kind != KindReal && kind != KindComplex)
        r = RcIllegalItemsType;
    const uint32_t n = pointCount();
    if (!r)
        r = allocOutput(n, false);
    if (!r) {
        const double sigma = w.slot[WkNoiseReal].value;
        uint32_t c[4] = {0, 0, 0, 0};
        // The real half fills c[0] and c[1] with maxima and minima. Unless ModeRealOnly is set,
        // the imaginary half, which starts n values in, fills c[2] and c[3].
        r = yarbex::simplePeakPick(n, staged(), outputDoubles(), sigma, signedParameter(), &c[0], &c[1]);
        if (!r && !(mode & ModeRealOnly))
            r = yarbex::simplePeakPick(n, staged() + n, outputDoubles() + n, sigma, signedParameter(), &c[2],
                                       &c[3]);
        // The counts are written back even when the second call failed.
        for (uint32_t k = 0; k < 4; ++k)
            w.slot[WkPickCounts + k].words.second = c[k];
        if (!r)
            r = finish(0x3000000);
        if (!r && (mode & ModeReport)) {
            char text[256];
            if (mode & ModeRealOnly)
                std::snprintf(text, sizeof text, "Simple Peaks-Pick:\nMaxima: %" PRIu32 "\nMinima:  %" PRIu32, c[0],
                              c[1]);
            else
                std::snprintf(text, sizeof text,
                              "Simple Peaks-Pick:\nReal-part Maxima: %" PRIu32 "\nReal-part Minima:  %" PRIu32
                              "\nImag-part Maxima: %" PRIu32 "\nImag-part Minima:  %" PRIu32,
                              c[0], c[1], c[2], c[3]);
            showMessage(MessageInformation, text, "Data Processing");
        }
    }
    // This runs on success as well as on failure.
    finish(StageOutputDoubles);
    return r;
}

ResultCode DPI::drawPeak()
{
    DpiBlock& w = *results;
    if (!detectedList(*this))
        return RcNoPeaks;
    auto* given = wordPointer<_TPeak1D>(parameters->slot[InPeakRecord].words.first);
    // A null peak record releases the output and the drawn line, and counts as success.
    if (!given) {
        release(StageOutputDoubles | StageDrawnLine);
        return RcOk;
    }
    computeSizes();
    const uint32_t n = pointCount();
    ResultCode r = RcOk;
    // An empty trace is rejected, and so is one over 0x0FFFFFFF points.
    if (n == 0 || n > 0x0FFFFFFFu)
        r = RcMissingInput;
    // The output is allocated again when it is absent or when its count differs from n.
    if (!r && (!outputDoubles() || wordCount(w.slot[WkOutputPoints].words.first) != n))
        r = allocOutput(n, false);
    if (!r && !w.slot[WkDrawnLine].words.first) {
        // The drawn line is 2 * n zeroed floats. Its pointer is stored even when null.
        auto* line = static_cast<float*>(std::calloc(2 * size_t(n), sizeof(float)));
        if (!line)
            r = RcOutOfMemory;
        w.slot[WkDrawnLine].words.first = pointerWord(line);
    }
    int32_t first = 1, last = 0;
    if (!r) {
        // A line of our own from the record's values.
        cPeak1D line;
        // The record's fields are copied into a local line, which is then unlinked and made its
        // own owner, so rendering touches no list.
        static_cast<_TPeak1D&>(line) = *given;
        line.nextRecord = nullptr;
        line.peakOwner = &line;
        r = line.renderRange(n, outputDoubles(), &first, &last, 0, LineAsIs, 0.0);
    }
    if (!r)
        r = interleaveToFloats(n, outputDoubles(), wordPointer<float>(w.slot[WkDrawnLine].words.first));
    // On failure the range becomes first 1, last 0, an empty range because first is past last.
    if (r) {
        release(StageOutputDoubles | StageDrawnLine);
        first = 1;
        last = 0;
    }
    w.slot[WkDrawnRange].words.first = uintptr_t(uint32_t(first));
    w.slot[WkDrawnRange].words.second = uintptr_t(uint32_t(last));
    return r;
}

ResultCode DPI::flagTrace()
{
    ResultCode r = prepare(0x1B0011);
    const uint32_t kind = dataKind();
    if (!r && kind != KindReal && kind != KindComplex)
        r = RcIllegalItemsType;
    const uint32_t n = pointCount();
    if (!r)
        r = allocOutput(n, false);
    if (!r) {
        const DpiBlock& w = *results;
        r = yarbex::flagTrace(n, staged(), outputDoubles(), w.slot[WkNoiseReal].value, w.slot[WkLineWidth].value,
                              int32_t(intParameter(0)));
    }
    if (!r)
        r = finish(0x3000000);
    finish(StageOutputDoubles);
    return r;
}

ResultCode DPI::arrayToOutput(uint32_t which)
{
    DpiBlock& w = *results;
    // StageModel selects the first word of the WkModel slot, the model. Any other value selects
    // the second, the residual.
    const uintptr_t word = which == StageModel ? w.slot[WkModel].words.first : w.slot[WkModel].words.second;
    if (!word)
        return RcMissingInput;
    ResultCode r = prepare(0x13);
    const uint32_t n = pointCount();
    if (!r)
        r = allocOutput(n, false);
    if (!r) {
        // The model and residual were made for the staged point count.
        const double* src = wordPointer<double>(which == StageModel ? w.slot[WkModel].words.first
                                                                     : w.slot[WkModel].words.second);
        if (!src || wordCount(w.slot[WkStagedShape].words.first) != n)
            r = RcSizeMismatch;
        else
            copyArray(2 * n, src, outputDoubles());
    }
    if (r) {
        finish(StageOutputDoubles);
        return r;
    }
    return finish(0x3000010);
}
