#include "verification.h"
#include "compare.h"
#include "frame.h"
#include "numeric.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace yarbex {

cVqNmrVerification::cVqNmrVerification(uint32_t argument) : cVqScoringSystem(0)
{
    // Zeroing first leaves every record field the constructor does not set at 0.
    std::memset(&record, 0, sizeof record);
    record.word12 = 256;
    record.word13 = 2;
    record.word14 = 1.0;
    record.word16 = 0;
    record.word18 = 0.0;
    record.word20 = 0.0;
    record.owner = this;
    record.argument = argument;
    record.capacity = Capacity;
    record.counts = static_cast<uint32_t*>(std::calloc(Modes, sizeof(uint32_t)));
    record.results = static_cast<double**>(std::calloc(Modes, sizeof(double*)));
    // If either allocation fails, both are freed and set to null, so the record holds both arrays
    // or neither.
    if (!record.counts || !record.results) {
        std::free(record.counts);
        std::free(record.results);
        record.counts = nullptr;
        record.results = nullptr;
    }
}

cVqNmrVerification::~cVqNmrVerification()
{
    // Modes that never ran still hold null in results, and freeing null does nothing.
    if (record.results)
        for (uint32_t m = 0; m < Modes; ++m)
            std::free(record.results[m]);
    std::free(record.results);
    std::free(record.counts);
}

uint32_t cVqNmrVerification::run()
{
    const uint32_t mode = record.mode;
    // The mode is checked first because it indexes counts and results.
    if (mode >= Modes)
        return RcUnknownCommand;
    if (!valid())
        return RcOutOfMemory;
    record.capacity = Capacity;
    if (!record.results[mode]) {
        record.results[mode] = allocDoubles(Capacity);
        if (!record.results[mode])
            return RcOutOfMemory;
    }
    // The count is set to zero before the work starts, so a failed run reports no scores for this
    // mode.
    record.counts[mode] = 0;
    // Scores go into the buffer only when the run succeeds: a failed run
    // leaves the last successful one's there.
    std::vector<double> scores;
    ResultCode r = RcOk;
    // Mode 0 does no work and reports RcOk.
    if (mode != 0) {
        IHostSpectraStack* stack = record.stack;
        if (!stack || stack->count() < 2) {
            showMessage(MessageCritical, "At least 2 stacked spectra are needed", "Comparison of spectra");
            r = RcMissingInput;
        } else if (!record.params) {
            r = RcMissingInput;
        } else {
            uint32_t t = 0;
            // params[0] is rounded into the unsigned range and passed to regionDistances, as is
            // params[1]; mode 2 passes true to readRegionSetup.
            roundToUnsigned(record.params[0], &t, 0, 0xFFFFFFFFu);
            RegionSetup setup;
            r = readRegionSetup(record.params, mode == 2, &setup);
            const uint32_t capacity = record.capacity;
            // Scores beyond capacity are dropped, so the copy below stays within the buffer of
            // Capacity doubles.
            auto sink = [&](double d) {
                if (scores.size() < capacity)
                    scores.push_back(d);
            };
            if (!r)
                r = regionDistances(stack, record.flags, t, record.params[1], setup, sink, nullptr);
        }
        if (!r) {
            std::copy(scores.begin(), scores.end(), record.results[mode]);
            record.counts[mode] = uint32_t(scores.size());
        }
    }
    record.mode = 0;
    // Only the low 16 bits of the reported code are returned, which strips the facility and
    // reported bits.
    return reportResult(r, distanceFailure(r)) & 0xFFFF;
}

}  // namespace yarbex
