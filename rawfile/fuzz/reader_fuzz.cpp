// The read side of the raw-file reader over any file: the bytes are the
// file; what opens is read through every member a client reads with, on
// every controller (scans, filters and events, mass lists of every kind,
// labels and noise, averages, precursors, chromatograms, the logs, the
// stored information and the instrument methods). Every member answers a
// status of the reader's (0 to 9, or the array code of the label and
// noise members) and hands out arrays as long as it says.
//
// Work per input is bounded: at most kScansPerController scans of each
// controller and kItems entries of each list are asked for. The bytes are
// read as they came, then with their checksums made right (rawchecksums.h).
#include "ombrelobject.h"
#include "rawchecksums.h"

#include "kscomptr.h"
#include "ksfuzz.h"
#include "kshive.h"
#include "rawtypes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// These caps bound the work per input. Only the first 24 scans of each controller are read, and
// kItems limits error log items, status log positions, channel labels, instrument methods and
// filters.
constexpr LONG kScansPerController = 24;
constexpr LONG kItems = 8;

// Aborting makes the fuzzer report any broken rule as a crash.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A status of the reader; answers it.
HRESULT status(HRESULT hr)
{
    // A status outside 0 to 9 that is not CTL_E_OUTOFMEMORY aborts. The value is returned so
    // callers can compare it with kOmbrelDone.
    check((hr >= 0 && hr <= 9) || hr == CTL_E_OUTOFMEMORY);
    return hr;
}

// Elements of a one- or two-dimensional array output (0 when empty).
size_t elements(const VARIANT& v)
{
    // A non-array or a null array counts as 0.
    if (!(v.vt & VT_ARRAY) || !v.parray)
        return 0;
    size_t n = 1;
    // Multiplies the extent of each dimension, so bounds 0..1 and 0..9 give 2 * 10 = 20. If a
    // bound query leaves lo = 0 and hi = -1, that extent is 0, and so is the product.
    for (UINT d = 1; d <= SafeArrayGetDim(v.parray); ++d) {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(v.parray, d, &lo);
        SafeArrayGetUBound(v.parray, d, &hi);
        n *= size_t(hi - lo + 1);
    }
    return n;
}

// A mass list of `count` pairs fits its array.
void checkPairs(HRESULT hr, const VARIANT& list, LONG count)
{
    // Checked only on kOmbrelDone with a non-empty list. count pairs need 2 * count elements, so a
    // count of 5 needs at least 10. The size_t arithmetic keeps 2 * count from overflowing LONG.
    if (hr == kOmbrelDone && list.vt != VT_EMPTY)
        check(count >= 0 && 2 * size_t(count) <= elements(list));
}

template <class Getter>
void text(Getter get)
{
    // ks::Bstr owns the returned string and frees it. Only the status is checked.
    ks::Bstr t;
    status(get(&t));
}

void massLists(COmbrel& r, LONG scan, BSTR filter)
{
    double width = 0.5;
    // form % 5 picks one of five getters, so forms 5 to 7 reuse getters 0 to 2 with other
    // arguments. For example, form 6 uses getter 1 with cutoff 0, value 60, peaks 2 and centroid
    // 0.
    for (int form = 0; form < 8; ++form) {
        ks::Variant list, flags;
        // The getters take the scan by pointer, so each form gets a fresh copy in s. width sits
        // outside the loop, so whatever one call leaves there becomes the next form's input.
        LONG s = scan, count = 0;
        const LONG cutoff = form % 3, value = form * 10, peaks = form % 4, centroid = form & 1;
        HRESULT hr = kOmbrelDone;
        ks::Bstr range(L"100.5-900");
        switch (form % 5) {
        case 0:
            hr = r.GetMassListFromScanNum(&s, filter, cutoff, value, peaks, centroid, &width, &list, &flags, &count);
            break;
        case 1:
            hr = r.GetNextMassListFromScanNum(&s, filter, cutoff, value, peaks, centroid, &width, &list, &flags,
                                              &count);
            break;
        case 2:
            hr = r.GetPrevMassListRangeFromScanNum(&s, filter, cutoff, value, peaks, centroid, &width, &list,
                                                   &flags, range.get(), &count);
            break;
        case 3:
            hr = r.GetMassListRangeFromScanNum(&s, filter, cutoff, value, peaks, centroid, &width, &list, &flags,
                                               range.get(), &count);
            break;
        default: {
            ks::Variant segments, limits;
            LONG numSegments = 0;
            hr = r.GetSegmentedMassListFromScanNum(&s, filter, cutoff, value, peaks, centroid, &width, &list,
                                                   &flags, &count, &segments, &numSegments, &limits);
            // A segmented list must have one entry per segment and two limits per segment.
            if (hr == kOmbrelDone && segments.vt != VT_EMPTY)
                check(elements(segments) == size_t(numSegments) && elements(limits) == 2 * size_t(numSegments));
            break;
        }
        }
        checkPairs(status(hr), list, count);
    }
}

void perScan(COmbrel& r, LONG scan, bool ms)
{
    double t = 0;
    // Only when the scan's retention time is known is that time mapped back to a scan number and
    // used for a mass list read by time.
    if (status(r.RTFromScanNum(scan, &t)) == kOmbrelDone) {
        LONG back = 0;
        status(r.ScanNumFromRT(t, &back));
        ks::Variant list;
        LONG count = 0;
        double rt = t, width = 0;
        checkPairs(status(r.GetMassListFromRT(&rt, nullptr, 0, 0, 0, 0, &width, &list, nullptr, &count)), list,
                   count);
    }
    text([&](BSTR* b) { return r.GetFilterForScanNum(scan, b); });
    text([&](BSTR* b) { return r.GetScanEventForScanNum(scan, b); });
    LONG flag = 0;
    status(r.IsProfileScanForScanNum(scan, &flag));
    status(r.IsCentroidScanForScanNum(scan, &flag));
    LONG packets = 0, channels = 0, uniform = 0;
    double start, low, high, tic, baseMass, baseIntensity, frequency;
    status(r.GetScanHeaderInfoForScanNum(scan, &packets, &start, &low, &high, &tic, &baseMass, &baseIntensity,
                                         &channels, &uniform, &frequency));
    massLists(r, scan, nullptr);
    {
        ks::Variant labels, labelFlags, noise, precursors;
        LONG s = scan, count = 0;
        status(r.GetLabelData(&labels, &labelFlags, &s));
        status(r.GetNoiseData(&noise, &s));
        // Each reported precursor must be backed by at least 24 array elements.
        if (status(r.GetPrecursorInfoFromScanNum(scan, &precursors, &count)) == kOmbrelDone &&
            precursors.vt != VT_EMPTY)
            check(count >= 0 && size_t(count) * 24 <= elements(precursors));
    }
    {
        ks::Variant labels, values, value;
        LONG count = 0;
        double logTime = 0;
        status(r.GetStatusLogForScanNum(scan, &logTime, &labels, &values, &count));
        ks::Bstr label(L"Charge State:");
        status(r.GetStatusLogValueForScanNum(scan, label.get(), &logTime, &value));
    }
    // Trailer data is read only on the MS controller, where labels and values must each hold count
    // entries.
    if (ms) {
        ks::Variant labels, values, value;
        LONG count = 0;
        if (status(r.GetTrailerExtraForScanNum(scan, &labels, &values, &count)) == kOmbrelDone &&
            labels.vt != VT_EMPTY)
            check(elements(labels) == size_t(count) && elements(values) == size_t(count));
        ks::Bstr label(L"Master Index:");
        status(r.GetTrailerExtraValueForScanNum(scan, label.get(), &value));
    }
}

void chromatograms(COmbrel& r, LONG kind, BSTR filter)
{
    for (LONG type = 0; type < 3; ++type) {
        ks::Variant data, flags;
        LONG count = 0;
        double start = 0, end = 0;
        ks::Bstr ranges(L"100-500, 600-700");
        // Asks for the three trace types 0, 1 and 2. The second argument is 1 only for type 2.
        const HRESULT hr = status(r.GetChroData(type, type == 2 ? 1 : 0, 1, filter, ranges.get(), nullptr, 0.01, &start,
                                                &end, type, 5, &data, &flags, &count));
        checkPairs(hr, data, count);
    }
    // Two requests of engine trace types: the kind's first trace, summed
    // with the total.
    const LONG first = kind == kOmbrelMS ? 1 : kind == kOmbrelPDA ? 22 : kind == kOmbrelAnalog ? 31
                     : kind == kOmbrelADCard                   ? 51
                                                               : 11;
    ks::Variant params, sizes, values, flags;
    {
        // Holds 22 VARIANTs, which are two requests of 11 parameters each. q points at the start
        // of request k.
        ks::SafeArray requests(VT_VARIANT, 0, 22);
        ks::SafeArrayAccess<VARIANT> p(requests);
        // If the array cannot be locked, the two-request call is skipped.
        if (FAILED(p.result()))
            return;
        for (int k = 0; k < 2; ++k) {
            VARIANT* q = p.data() + 11 * k;
            // Slots 3 to 8 are overwritten just below, so only slots 0, 1, 2, 9 and 10 keep these
            // numbers. For k = 1 on MS they are 2, 2, 1, 1 and 3.
            const LONG numbers[] = {first + k, LONG(k * 2), first, 0, 0, 0, 0, -1, -1, LONG(k), 3};
            for (int i = 0; i < 11; ++i)
                ks::Variant(numbers[i]).detach(&q[i]);
            // A null filter is sent as empty text.
            ks::Variant(filter ? static_cast<const wchar_t*>(filter) : L"").detach(&q[3]);
            for (int i : {4, 5})
                ks::Variant(L"1.5-2000").detach(&q[i]);
            for (int i : {6, 7, 8})
                ks::Variant(i == 6 ? 0.0 : -1.0).detach(&q[i]);
        }
        // params takes over the array, so it is released when params goes out of scope.
        params.attachArray(requests.detach(), VT_VARIANT);
    }
    double start = -1, end = -1;
    status(r.GetChros(2, &start, &end, &params, &sizes, &values, &flags));
}

void logs(COmbrel& r)
{
    LONG n = 0;
    status(r.GetNumErrorLog(&n));
    // Reads at most kItems error log items, even when the log reports more.
    for (LONG i = 0; i < n && i < kItems; ++i) {
        double t = 0;
        text([&](BSTR* b) { return r.GetErrorLogItem(i, &t, b); });
    }
    status(r.GetNumStatusLog(&n));
    for (LONG i = 0; i < n && i < kItems; ++i) {
        ks::Variant times, values;
        LONG count = 0;
        status(r.GetStatusLogForPos(i, &times, &values, &count));
    }
    {
        ks::Variant index, values;
        LONG count = 0;
        status(r.GetStatusLogPlottableIndex(&index, &values, &count));
        // Reads the status log and trailer extras at the fixed time 1.0. t is reset because the
        // first call takes it by pointer.
        double t = 1.0;
        ks::Variant labels, all;
        status(r.GetStatusLogForRT(&t, &labels, &all, &count));
        ks::Variant trailerLabels, trailerValues;
        t = 1.0;
        status(r.GetTrailerExtraForRT(&t, &trailerLabels, &trailerValues, &count));
    }
    for (LONG segment = 0; segment < 3; ++segment) {
        ks::Variant labels, values;
        LONG count = 0;
        status(r.GetTuneData(segment, &labels, &values, &count));
    }
}

void information(COmbrel& r)
{
    // Every getter here has the same signature, so one pointer-to-member loop calls them all
    // through text.
    for (auto get : {&COmbrel::GetFileName, &COmbrel::GetCreatorID, &COmbrel::GetSeqRowDataPath,
                     &COmbrel::GetSeqRowSampleName, &COmbrel::GetSeqRowVial, &COmbrel::GetSeqRowBarcode,
                     &COmbrel::GetInstName, &COmbrel::GetInstModel, &COmbrel::GetInstFlags, &COmbrel::GetFlags,
                     &COmbrel::GetAcquisitionDate, &COmbrel::GetComment1, &COmbrel::GetSampleVolumeUnits,
                     &COmbrel::GetWarningMessage})
        text([&](BSTR* b) { return (r.*get)(b); });
    // Starts at -1 so that a negative index is also asked for, along with 16 more.
    for (LONG i = -1; i < 16; ++i) {
        text([&](BSTR* b) { return r.GetSeqRowUserText(i, b); });
        text([&](BSTR* b) { return r.GetSeqRowUserTextEx(i, b); });
        text([&](BSTR* b) { return r.GetSeqRowUserLabel(i, b); });
    }
    DATE created = 0;
    status(r.GetCreationDate(&created));
    LONG n = 0;
    // n is shared. GetInstMethodNames overwrites it, and the loop below is bounded by that value
    // and kItems.
    for (auto get : {&COmbrel::GetVersionNumber, &COmbrel::IsThereMSData, &COmbrel::HasExpMethod,
                     &COmbrel::InAcquisition, &COmbrel::GetSeqRowBarcodeStatus})
        status((r.*get)(&n));
    ks::Variant names;
    // n must equal the number of method names in the array.
    if (status(r.GetInstMethodNames(&n, &names)) == kOmbrelDone && names.vt != VT_EMPTY)
        check(elements(names) == size_t(n));
    for (LONG i = 0; i < n && i < kItems; ++i)
        text([&](BSTR* b) { return r.GetInstMethod(i, b); });
}

void controller(COmbrel& r, LONG kind)
{
    // The defaults make an empty scan range if the two calls leave first and last unset.
    LONG first = 0, last = -1, n = 0;
    status(r.GetFirstSpectrumNumber(&first));
    status(r.GetLastSpectrumNumber(&last));
    status(r.GetInstNumChannelLabels(&n));
    for (LONG i = 0; i < n && i < kItems; ++i)
        text([&](BSTR* b) { return r.GetInstChannelLabel(i, b); });
    const bool ms = kind == kOmbrelMS;
    // Walks from first to last, but stops after kScansPerController scans.
    for (LONG s = first; s <= last && s - first < kScansPerController; ++s)
        perScan(r, s, ms);
    chromatograms(r, kind, nullptr);
    logs(r);
    {
        // The scan range arguments span first to last, with single scans at either end.
        LONG a1 = first, a2 = last, b1 = first, b2 = first, c1 = last, c2 = last, count = 0;
        double width = 0;
        ks::Variant list;
        checkPairs(status(r.GetAverageMassList(&a1, &a2, &b1, &b2, &c1, &c2, nullptr, 0, 0, 0, 1, &width, &list,
                                               nullptr, &count)),
                   list, count);
    }
    if (!ms)
        return;
    // Each filter of the run selects its scans in the lists and traces.
    ks::Variant filters;
    // Filters are used only on MS, and only when they come back as an array of BSTR.
    if (status(r.GetFilters(&filters, &n)) != kOmbrelDone || filters.vt != (VT_ARRAY | VT_BSTR))
        return;
    check(elements(filters) == size_t(n));
    // The filter texts are borrowed from filters and passed as the filter argument of the mass
    // list and trace calls.
    const ks::SafeArrayAccess<BSTR> texts(filters.parray);
    if (FAILED(texts.result()))
        return;
    for (LONG i = 0; i < n && i < kItems; ++i) {
        massLists(r, first, texts[size_t(i)]);
        chromatograms(r, kind, texts[size_t(i)]);
    }
}

void openAndRead(const std::string& bytes)
{
    const std::string path =
        ks::fuzz::writeInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "input.raw");
    COmbrel* r = nullptr;
    if (FAILED(ks::createObject(&r)))
        return;
    // This reference is paired with the Release at the end, and the reader is used only between
    // them.
    r->AddRef();
    ks::Bstr name(ks::reg::wideFromUtf8(path));
    if (status(r->Open(name.get())) == kOmbrelDone) {
        information(*r);
        LONG controllers = 0;
        status(r->GetNumberOfControllers(&controllers));
        // Counts the controllers seen of each kind, so the n-th controller of a kind is selected
        // as number n, starting at 1. Kinds outside 0 to 5 are skipped because they would index
        // past numbers.
        LONG numbers[6] = {};
        for (LONG i = 0; i < controllers; ++i) {
            LONG kind = -1;
            if (status(r->GetControllerType(i, &kind)) != kOmbrelDone || kind < 0 || kind > 5)
                continue;
            const LONG number = ++numbers[kind];
            if (status(r->SetCurrentController(kind, number)) == kOmbrelDone)
                controller(*r, kind);
        }
        status(r->Close());
    }
    r->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs the engine setup once per process, not once per input.
    static const bool initialised = [] {
        rawengine::FIO_Init();
        rawengine::FG_Init();
        return true;
    }();
    (void)initialised;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    openAndRead(bytes);
    // The same input is read a second time only when fixChecksums returns true for the bytes.
    if (rawfuzz::fixChecksums(bytes))
        openAndRead(bytes);
    return 0;
}
