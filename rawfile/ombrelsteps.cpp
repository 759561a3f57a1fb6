// The numeric steps of the mass lists, the averages and the precursor
// information, on their own (the component's methods and the tests share
// them).
#include "ombrelmasslists.h"
#include "ombrelprecursor.h"

#include <algorithm>
#include <cmath>

using namespace rawengine;

namespace ombrel {

// Type 1 keeps points at or above value itself, and type 2 keeps points at or above a percentage
// of the span. Any other type keeps none and returns 0. Kept points move to the front in their
// order, the number kept is returned, and entries from that number on are not cleared.
size_t ApplyIntensityCutoff(std::vector<MassPoint>& points, size_t count, LONG type, LONG value)
{
    count = std::min(count, points.size());
    if (count < 1)
        return 0;
    double threshold = 0.0;
    if (type == 1) {
        threshold = double(value);
    } else if (type == 2) {
        double lo = points[0].intensity, hi = points[0].intensity;
        for (size_t i = 1; i < count; ++i) {
            lo = std::min(lo, points[i].intensity);
            hi = std::max(hi, points[i].intensity);
        }
        // The span starts at 0 when all intensities are positive. Intensities 10, 50 and 100 with
        // value 40 give threshold 40 and keep two points.
        if (lo > 0.0)
            lo = 0.0;
        const double span = hi - lo;
        // A zero span makes the threshold 0, so every point is kept.
        threshold = span > 0.0 ? lo + double(value) * span / 100.0 : 0.0;
    } else {
        return 0;
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (points[i].intensity >= threshold)
            points[kept++] = points[i];
    return kept;
}

// The first count points are sorted by falling intensity, then the first limit of them by rising
// m/z, with stable sorts keeping equal values in order. The vector keeps its size, and the caller
// uses the first limit entries.
void KeepMostIntense(std::vector<MassPoint>& points, size_t count, size_t limit)
{
    count = std::min(count, points.size());
    limit = std::min(limit, count);
    std::stable_sort(points.begin(), points.begin() + long(count),
                     [](const MassPoint& a, const MassPoint& b) { return a.intensity > b.intensity; });
    std::stable_sort(points.begin(), points.begin() + long(limit),
                     [](const MassPoint& a, const MassPoint& b) { return a.mz < b.mz; });
}


// Indexes start at the apex and step outward, left before right: apex 2 of 5 gives 2, 1, 3, 0, 4.
// An apex past the end is moved to the last point, and count 0 gives none.
std::vector<size_t> AverageOrder(size_t apex, size_t count)
{
    std::vector<size_t> order;
    if (count == 0)
        return order;
    apex = std::min(apex, count - 1);
    order.push_back(apex);
    const size_t reach = std::max(apex, count - apex);
    for (size_t k = 1; k <= reach; ++k) {
        if (apex >= k)
            order.push_back(apex - k);
        if (apex + k < count)
            order.push_back(apex + k);
    }
    return order;
}

namespace {

constexpr double kProtonMass = 1.00727663;

}  // namespace

// labels must be sorted by mass for the lower_bound. The window reaches target times ppm times
// 1e-6 times widthFactor on each side, so 500 with 10 ppm and factor 2 gives plus or minus 0.01.
// Each peak in it scores a closeness term plus its intensity over the strongest; the highest score
// wins, the lower mass wins a tie, and labels.size() means no peak.
size_t SelectBestLabelPeak(const std::vector<LabelPeak>& labels, double target, double ppm, double widthFactor)
{
    const size_t none = labels.size();
    const double w = target * ppm * 0.000001 * widthFactor;
    const auto first = std::lower_bound(labels.begin(), labels.end(), target - w,
                                        [](const LabelPeak& l, double m) { return l.mass < m; });
    if (first == labels.end() || first->mass > target + w)
        return none;
    const size_t i0 = size_t(first - labels.begin());
    double strongest = 0.0;
    for (size_t i = i0; i < labels.size() && labels[i].mass <= target + w; ++i)
        strongest = std::max(strongest, double(labels[i].intensity));
    const double scale = strongest > 0.0 ? 1.0 / strongest : 0.0;
    const double sharpness = 2.0 * ppm * ppm;
    size_t best = none;
    double bestScore = 0.0;
    for (size_t i = i0; i < labels.size() && labels[i].mass <= target + w; ++i) {
        const double d = labels[i].mass - target;
        const double score = std::exp(-d * d * sharpness) + double(labels[i].intensity) * scale;
        if (best == none || score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// With charge 2 and m/z 800, 1600 minus one proton mass gives 1598.99. A charge below 1 returns
// the m/z unchanged.
double NeutralMassFromMz(double mz, int charge)
{
    return charge >= 1 ? charge * mz - (charge - 1) * kProtonMass : mz;
}

// A missing label gives 0. Byte values take the sign byteUnsigned asks for, four-byte values count
// only when fourBytes is set, and any other type gives 0. The VARIANT is cleared before returning.
int32_t TrailerInteger(const CGenericDataHeader& header, const GenericRecord& record, const wchar_t* label,
                       bool byteUnsigned, bool fourBytes)
{
    const int item = header.FindItem(label);
    if (item < 0)
        return 0;
    VARIANT v;
    VariantInit(&v);
    GenericDataItemToVariant(header, record, item, &v);
    int32_t out = 0;
    switch (v.vt) {
    case VT_I1:
        // cVal is plain char, unsigned on some targets: choose the sign here.
        out = byteUnsigned ? int32_t(uint8_t(v.cVal)) : int32_t(int8_t(v.cVal));
        break;
    case VT_UI1:
        out = v.bVal;
        break;
    case VT_I2:
        out = v.iVal;
        break;
    case VT_UI2:
        out = v.uiVal;
        break;
    case VT_I4:
        out = fourBytes ? v.lVal : 0;
        break;
    case VT_UI4:
        out = fourBytes ? int32_t(v.ulVal) : 0;
        break;
    default:
        break;
    }
    VariantClear(&v);
    return out;
}

double TrailerReal(const CGenericDataHeader& header, const GenericRecord& record, const wchar_t* label)
{
    const int item = header.FindItem(label);
    if (item < 0)
        return 0.0;
    VARIANT v;
    VariantInit(&v);
    GenericDataItemToVariant(header, record, item, &v);
    // Only float and double items are read; any other type gives 0.0.
    const double out = v.vt == VT_R4 ? double(v.fltVal) : v.vt == VT_R8 ? v.dblVal : 0.0;
    VariantClear(&v);
    return out;
}

}  // namespace ombrel
