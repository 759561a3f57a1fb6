/*
 * Holds a spectrum's points as parallel m/z and intensity arrays, with optional per-point flags,
 * annotations and opaque peak objects. The lifetime of the peak objects runs through
 * caller-supplied release and clone hooks. Copying clones each object through the source's clone
 * hook, moving hands the objects over, and sizing calls release the objects that fall off the end.
 * Totals and the base peak are cached, and UpdateStatistics recomputes them lazily once any
 * mutation has set m_bStatsStale. Precursor m/z values for MS levels 2 and up sit in
 * m_PrecursorLevels, one pair per level at index level - 2.
 */
#include "massspectrum.h"

#include <algorithm>
#include <cfloat>

// Starts as an empty centroid MS1 spectrum of positive polarity, with no hooks and statistics
// marked stale.
CMassSpectrum::CMassSpectrum()
    : m_nCount(0),
      m_bHasFlags(false),
      m_bHasAnnotations(false),
      m_bHasObjects(false),
      m_bCentroid(true),
      m_bStatsStale(true),
      m_dTIC(0),
      m_dBasePeakMZ(0),
      m_dBasePeakIntensity(0),
      m_dMinIntensity(0),
      m_nBasePeakIndex(0),
      m_nMSOrder(1),
      m_dPrecursorMZ(0),
      m_nSpare16(0),
      m_nPolarity(FunctionPolarityPositive),
      m_nFunctionType(FunctionTypeUnknown),
      m_dStartRT(0),
      m_dEndRT(0),
      m_nFirstScan(0),
      m_nLastScan(0),
      m_pfnRelease(nullptr),
      m_ReleaseUser(0),
      m_pfnMerge(nullptr),
      m_MergeUser(0),
      m_pfnClone(nullptr),
      m_CloneUser(0)
{
}

CMassSpectrum::CMassSpectrum(const CMassSpectrum& other)
    : m_nCount(other.m_nCount),
      m_bHasFlags(other.m_bHasFlags),
      m_bHasAnnotations(other.m_bHasAnnotations),
      m_bHasObjects(other.m_bHasObjects),
      m_Title(other.m_Title),
      m_bCentroid(other.m_bCentroid),
      m_bStatsStale(other.m_bStatsStale),
      m_dTIC(other.m_dTIC),
      m_dBasePeakMZ(other.m_dBasePeakMZ),
      m_dBasePeakIntensity(other.m_dBasePeakIntensity),
      m_dMinIntensity(other.m_dMinIntensity),
      m_nBasePeakIndex(other.m_nBasePeakIndex),
      m_nMSOrder(other.m_nMSOrder),
      m_dPrecursorMZ(other.m_dPrecursorMZ),
      m_nSpare16(other.m_nSpare16),
      m_nPolarity(other.m_nPolarity),
      m_Masses(other.m_Masses),
      m_Intensities(other.m_Intensities),
      m_Flags(other.m_Flags),
      m_Annotations(other.m_Annotations),
      m_PrecursorLevels(other.m_PrecursorLevels),
      m_nFunctionType(other.m_nFunctionType),
      m_dStartRT(other.m_dStartRT),
      m_dEndRT(other.m_dEndRT),
      m_nFirstScan(other.m_nFirstScan),
      m_nLastScan(other.m_nLastScan),
      m_pfnRelease(other.m_pfnRelease),
      m_ReleaseUser(other.m_ReleaseUser),
      m_pfnMerge(other.m_pfnMerge),
      m_MergeUser(other.m_MergeUser),
      m_pfnClone(other.m_pfnClone),
      m_CloneUser(other.m_CloneUser),
      m_Text2(other.m_Text2)
{
    // m_Objects is missing from the list above on purpose: it is built here, with one clone per
    // non-null source object, so the two spectra never share an object.
    CloneObjectsFrom(other);
}

// Moving hands the peak objects over without cloning; the source keeps no
// points, so it releases nothing.
CMassSpectrum::CMassSpectrum(CMassSpectrum&& other) noexcept
    : m_nCount(other.m_nCount),
      m_bHasFlags(other.m_bHasFlags),
      m_bHasAnnotations(other.m_bHasAnnotations),
      m_bHasObjects(other.m_bHasObjects),
      m_Title(std::move(other.m_Title)),
      m_bCentroid(other.m_bCentroid),
      m_bStatsStale(other.m_bStatsStale),
      m_dTIC(other.m_dTIC),
      m_dBasePeakMZ(other.m_dBasePeakMZ),
      m_dBasePeakIntensity(other.m_dBasePeakIntensity),
      m_dMinIntensity(other.m_dMinIntensity),
      m_nBasePeakIndex(other.m_nBasePeakIndex),
      m_nMSOrder(other.m_nMSOrder),
      m_dPrecursorMZ(other.m_dPrecursorMZ),
      m_nSpare16(other.m_nSpare16),
      m_nPolarity(other.m_nPolarity),
      m_Masses(std::move(other.m_Masses)),
      m_Intensities(std::move(other.m_Intensities)),
      m_Flags(std::move(other.m_Flags)),
      m_Objects(std::move(other.m_Objects)),
      m_Annotations(std::move(other.m_Annotations)),
      m_PrecursorLevels(std::move(other.m_PrecursorLevels)),
      m_nFunctionType(other.m_nFunctionType),
      m_dStartRT(other.m_dStartRT),
      m_dEndRT(other.m_dEndRT),
      m_nFirstScan(other.m_nFirstScan),
      m_nLastScan(other.m_nLastScan),
      m_pfnRelease(other.m_pfnRelease),
      m_ReleaseUser(other.m_ReleaseUser),
      m_pfnMerge(other.m_pfnMerge),
      m_MergeUser(other.m_MergeUser),
      m_pfnClone(other.m_pfnClone),
      m_CloneUser(other.m_CloneUser),
      m_Text2(std::move(other.m_Text2))
{
    // A moved-from vector is only guaranteed to be valid, not empty. These clears and the zero
    // count leave other as a consistent empty spectrum whose arrays agree with its count.
    other.m_Masses.clear();
    other.m_Intensities.clear();
    other.m_Flags.clear();
    other.m_Objects.clear();
    other.m_Annotations.clear();
    other.m_nCount = 0;
    other.m_bStatsStale = true;
}

// Assignment keeps this spectrum's own hooks: its peak objects go through
// its release hook, the copies come from the source's clone hook.
CMassSpectrum& CMassSpectrum::operator=(const CMassSpectrum& other)
{
    // The early return matters: releasing the objects below would otherwise destroy the very
    // objects that CloneObjectsFrom then reads from other.
    if (this == &other)
        return *this;
    ReleaseObjectsFrom(0);
    m_Objects.clear();

    m_bHasFlags = other.m_bHasFlags;
    m_bHasAnnotations = other.m_bHasAnnotations;
    m_bHasObjects = other.m_bHasObjects;
    m_Title = other.m_Title;
    m_bCentroid = other.m_bCentroid;
    m_bStatsStale = other.m_bStatsStale;
    m_dTIC = other.m_dTIC;
    m_dBasePeakMZ = other.m_dBasePeakMZ;
    m_dBasePeakIntensity = other.m_dBasePeakIntensity;
    m_dMinIntensity = other.m_dMinIntensity;
    m_nBasePeakIndex = other.m_nBasePeakIndex;
    m_nMSOrder = other.m_nMSOrder;
    m_dPrecursorMZ = other.m_dPrecursorMZ;
    m_nSpare16 = other.m_nSpare16;
    m_nPolarity = other.m_nPolarity;
    m_Masses = other.m_Masses;
    m_Intensities = other.m_Intensities;
    m_Flags = other.m_Flags;
    m_Annotations = other.m_Annotations;
    m_PrecursorLevels = other.m_PrecursorLevels;
    m_nFunctionType = other.m_nFunctionType;
    m_dStartRT = other.m_dStartRT;
    m_dEndRT = other.m_dEndRT;
    m_nFirstScan = other.m_nFirstScan;
    m_nLastScan = other.m_nLastScan;
    m_Text2 = other.m_Text2;
    CloneObjectsFrom(other);
    // The count follows the copied m/z array rather than other.m_nCount, so this spectrum's count
    // and arrays agree even if other's did not.
    m_nCount = static_cast<LONG>(m_Masses.size());
    return *this;
}

// The constructor's values.
void CMassSpectrum::RenewKeepingPoints()
{
    // m/z, intensities, m_nCount and all six hook fields stay as they are. Flags, annotations and
    // peak objects go, and the objects go through the release hook first.
    ReleaseObjectsFrom(0);
    m_Objects.clear();
    m_Flags.clear();
    m_Annotations.clear();
    m_bHasFlags = false;
    m_bHasAnnotations = false;
    m_bHasObjects = false;
    m_Title.clear();
    m_bCentroid = true;
    m_bStatsStale = true;
    m_dTIC = 0;
    m_dBasePeakMZ = 0;
    m_dBasePeakIntensity = 0;
    m_dMinIntensity = 0;
    m_nBasePeakIndex = 0;
    m_nMSOrder = 1;
    m_dPrecursorMZ = 0;
    m_nSpare16 = 0;
    m_nPolarity = FunctionPolarityPositive;
    m_PrecursorLevels.clear();
    m_nFunctionType = FunctionTypeUnknown;
    m_dStartRT = 0;
    m_dEndRT = 0;
    m_nFirstScan = 0;
    m_nLastScan = 0;
    m_Text2.clear();
}

// Only spectra with no flags, objects or annotations are swapped; otherwise false comes back and
// nothing changes. The hooks and the m_bHas* booleans are not swapped, and with no per-point
// objects on either side the hooks have nothing to release or clone.
bool CMassSpectrum::SwapContents(CMassSpectrum& other) noexcept
{
    auto bare = [](const CMassSpectrum& s) {
        return !s.m_bHasFlags && !s.m_bHasObjects && !s.m_bHasAnnotations && s.m_Flags.empty() &&
               s.m_Objects.empty() && s.m_Annotations.empty();
    };
    if (this == &other || !bare(*this) || !bare(other))
        return false;
    using std::swap;
    swap(m_nCount, other.m_nCount);
    swap(m_Title, other.m_Title);
    swap(m_bCentroid, other.m_bCentroid);
    swap(m_bStatsStale, other.m_bStatsStale);
    swap(m_dTIC, other.m_dTIC);
    swap(m_dBasePeakMZ, other.m_dBasePeakMZ);
    swap(m_dBasePeakIntensity, other.m_dBasePeakIntensity);
    swap(m_dMinIntensity, other.m_dMinIntensity);
    swap(m_nBasePeakIndex, other.m_nBasePeakIndex);
    swap(m_nMSOrder, other.m_nMSOrder);
    swap(m_dPrecursorMZ, other.m_dPrecursorMZ);
    swap(m_nSpare16, other.m_nSpare16);
    swap(m_nPolarity, other.m_nPolarity);
    m_Masses.swap(other.m_Masses);
    m_Intensities.swap(other.m_Intensities);
    m_PrecursorLevels.swap(other.m_PrecursorLevels);
    swap(m_nFunctionType, other.m_nFunctionType);
    swap(m_dStartRT, other.m_dStartRT);
    swap(m_dEndRT, other.m_dEndRT);
    swap(m_nFirstScan, other.m_nFirstScan);
    swap(m_nLastScan, other.m_nLastScan);
    swap(m_Text2, other.m_Text2);
    return true;
}

CMassSpectrum::~CMassSpectrum()
{
    // Without a release hook ReleaseObjectsFrom does nothing, and the objects are simply dropped
    // with the vector.
    ReleaseObjectsFrom(0);
}

void CMassSpectrum::ReleasePeakObject(void* peak) const
{
    // Null slots are skipped, so slots that an earlier pass already released and nulled never
    // reach the hook a second time.
    if (m_pfnRelease && peak)
        m_pfnRelease(peak, m_ReleaseUser);
}

void CMassSpectrum::ReleaseObjectsFrom(size_t first)
{
    if (!m_pfnRelease)
        return;
    for (size_t i = first; i < m_Objects.size(); ++i) {
        void* peak = m_Objects[i];
        // The slot is nulled before the hook runs, so any later release pass over the same range
        // finds nullptr there and skips it.
        m_Objects[i] = nullptr;
        ReleasePeakObject(peak);
    }
}

// A spectrum with peak objects must carry a clone hook; without one the
// copy gets empty slots rather than sharing objects that both would release.
void CMassSpectrum::CloneObjectsFrom(const CMassSpectrum& source)
{
    // The slots always match the source's object count, which keeps m_Objects index-aligned with
    // the copied points. A null source object stays null in the copy.
    m_Objects.assign(source.m_Objects.size(), nullptr);
    if (!source.m_pfnClone)
        return;
    for (size_t i = 0; i < source.m_Objects.size(); ++i) {
        if (source.m_Objects[i])
            m_Objects[i] = source.m_pfnClone(source.m_Objects[i], source.m_CloneUser);
    }
}

bool CMassSpectrum::SetSize(LONG n, bool withFlags, bool withObjects, bool withAnnotations)
{
    if (n < 0)
        return false;
    // A count of 0 goes through Clear, which keeps the m_bHas* booleans as they were. The n > 0
    // path instead sets them from the arguments.
    if (n == 0) {
        Clear();
        return true;
    }
    const size_t size = static_cast<size_t>(n);
    // New points are value-initialised (0.0): the form the compiler turns
    // into one memset, where an explicit fill value is a loop.
    m_Masses.resize(size);
    m_Intensities.resize(size);
    if (withFlags)
        m_Flags.resize(size, 0);
    else
        m_Flags.clear();
    if (withAnnotations)
        m_Annotations.resize(size, 0);
    else
        m_Annotations.clear();
    if (withObjects) {
        // When shrinking, the objects past the new end are released before resize drops their
        // slots. For example, going from 10 points to 4 releases objects 4 to 9; growing adds null
        // slots.
        if (size < m_Objects.size())
            ReleaseObjectsFrom(size);
        m_Objects.resize(size, nullptr);
    } else {
        // Turning objects off releases every object before the vector is emptied, so none is lost
        // without passing through the hook.
        ReleaseObjectsFrom(0);
        m_Objects.clear();
    }
    m_bHasFlags = withFlags;
    m_bHasObjects = withObjects;
    m_bHasAnnotations = withAnnotations;
    m_nCount = n;
    m_bStatsStale = true;
    return true;
}

void CMassSpectrum::Clear()
{
    ReleaseObjectsFrom(0);
    m_Masses.clear();
    m_Intensities.clear();
    m_Flags.clear();
    m_Objects.clear();
    m_Annotations.clear();
    m_nCount = 0;
    m_bStatsStale = true;
}

// A negative count would leave the arrays and the count disagreeing, so it
// changes nothing.
bool CMassSpectrum::Resize(LONG n)
{
    if (n < 0)
        return false;
    // SetSize already sets the count and the stale mark. The two lines after this call matter only
    // when n equals the current count, where they still mark the statistics for recomputing.
    if (n != m_nCount && !SetSize(n, m_bHasFlags, m_bHasObjects, m_bHasAnnotations))
        return false;
    m_nCount = n;
    m_bStatsStale = true;
    return true;
}

void CMassSpectrum::EnablePeakFlags(bool on)
{
    // With no points the array stays empty while the boolean records the request, so a later
    // Resize passes it on to SetSize, which sizes the flags along with the points. The same holds
    // for annotations and objects below.
    if (on && m_nCount > 0)
        m_Flags.resize(static_cast<size_t>(m_nCount), 0);
    else
        m_Flags.clear();
    m_bHasFlags = on;
}

void CMassSpectrum::EnableAnnotations(bool on)
{
    if (on && m_nCount > 0)
        m_Annotations.resize(static_cast<size_t>(m_nCount), 0);
    else
        m_Annotations.clear();
    m_bHasAnnotations = on;
}

void CMassSpectrum::EnablePeakObjects(bool on)
{
    if (on && m_nCount > 0) {
        const size_t size = static_cast<size_t>(m_nCount);
        if (size < m_Objects.size())
            ReleaseObjectsFrom(size);
        m_Objects.resize(size, nullptr);
    } else {
        ReleaseObjectsFrom(0);
        m_Objects.clear();
    }
    m_bHasObjects = on;
}

namespace {
// Out-of-range accessors hand back this per-thread slot, reset to 0 on every call. A read through
// it gives 0 and a write is lost instead of reaching memory outside the arrays.
double& scratchValue()
{
    thread_local double scratch;
    scratch = 0.0;
    return scratch;
}
}  // namespace

double& CMassSpectrum::MassAt(LONG i)
{
    // Stale is set before the bounds check because the caller may write through the returned
    // reference. Even a read marks the statistics for recomputing.
    m_bStatsStale = true;
    if (i < 0 || static_cast<size_t>(i) >= m_Masses.size())
        return scratchValue();
    return m_Masses[static_cast<size_t>(i)];
}

double& CMassSpectrum::IntensityAt(LONG i)
{
    m_bStatsStale = true;
    if (i < 0 || static_cast<size_t>(i) >= m_Intensities.size())
        return scratchValue();
    return m_Intensities[static_cast<size_t>(i)];
}

void CMassSpectrum::SetPrecursorMZ(LONG level, double value)
{
    if (level < 2 || level > m_nMSOrder)
        return;
    // Level L uses slot L - 2, and the array grows to L - 1 slots with zero pairs. With MS order
    // 4, setting level 4 first creates slots for levels 2 and 3, both holding 0.
    if (m_PrecursorLevels.size() < static_cast<size_t>(level - 1))
        m_PrecursorLevels.resize(static_cast<size_t>(level - 1), {0.0, 0.0});
    m_PrecursorLevels[static_cast<size_t>(level - 2)].first = value;
}

void CMassSpectrum::SetPrecursorMZ2(LONG level, double value)
{
    if (level < 2 || level > m_nMSOrder)
        return;
    if (m_PrecursorLevels.size() < static_cast<size_t>(level - 1))
        m_PrecursorLevels.resize(static_cast<size_t>(level - 1), {0.0, 0.0});
    // Same slot and growth as SetPrecursorMZ; this writes the second value of the pair.
    m_PrecursorLevels[static_cast<size_t>(level - 2)].second = value;
}

double CMassSpectrum::GetPrecursorMZ(LONG level) const
{
    // Levels below 2, levels above the MS order, and levels with no slot yet all answer 0 without
    // growing the array.
    if (level < 2 || level > m_nMSOrder || static_cast<size_t>(level - 1) > m_PrecursorLevels.size())
        return 0.0;
    return m_PrecursorLevels[static_cast<size_t>(level - 2)].first;
}

double CMassSpectrum::GetPrecursorMZ2(LONG level) const
{
    if (level < 2 || level > m_nMSOrder || static_cast<size_t>(level - 1) > m_PrecursorLevels.size())
        return 0.0;
    return m_PrecursorLevels[static_cast<size_t>(level - 2)].second;
}

void CMassSpectrum::UpdateStatistics() const
{
    if (!m_bStatsStale)
        return;
    // The flag is cleared before the early return, so an empty spectrum answers its zeroed totals
    // until the next mutation marks it stale again.
    m_bStatsStale = false;
    m_dTIC = 0;
    m_dBasePeakMZ = 0;
    m_dBasePeakIntensity = 0;
    m_dMinIntensity = 0;
    m_nBasePeakIndex = 0;
    if (m_Masses.empty() || m_Intensities.empty() || m_nCount <= 0)
        return;
    // n is the smallest of the count and the two array sizes, so a count that runs ahead of the
    // arrays reads no slot past their ends.
    const size_t n = std::min({static_cast<size_t>(m_nCount), m_Masses.size(), m_Intensities.size()});
    double total = 0;
    double smallest = DBL_MAX;
    double largest = -DBL_MAX;
    double baseMZ = 0;
    LONG baseIndex = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = m_Intensities[i];
        total += v;
        if (v < smallest)
            smallest = v;
        // A strict comparison keeps the first maximum. For example, intensities 5, 9, 9 give base
        // index 1 and TIC 23.
        if (v > largest) {
            largest = v;
            baseIndex = static_cast<LONG>(i);
            baseMZ = m_Masses[i];
        }
    }
    m_dTIC = total;
    m_dBasePeakMZ = baseMZ;
    m_dBasePeakIntensity = largest;
    m_dMinIntensity = smallest;
    m_nBasePeakIndex = baseIndex;
}

double CMassSpectrum::GetTIC() const
{
    UpdateStatistics();
    return m_dTIC;
}

double CMassSpectrum::GetBasePeakMass() const
{
    UpdateStatistics();
    return m_dBasePeakMZ;
}

double CMassSpectrum::GetBasePeakIntensity() const
{
    UpdateStatistics();
    return m_dBasePeakIntensity;
}

double CMassSpectrum::GetMinIntensity() const
{
    UpdateStatistics();
    return m_dMinIntensity;
}

LONG CMassSpectrum::GetBasePeakIndex() const
{
    UpdateStatistics();
    return m_nBasePeakIndex;
}

double CMassSpectrum::GetBasePeakInRange(double low, double high) const
{
    const size_t n = std::min({static_cast<size_t>(std::max<LONG>(m_nCount, 0)), m_Masses.size(),
                               m_Intensities.size()});
    // A NaN bound makes an empty window (bisection would read it as open).
    if (n == 0 || !(low <= high))
        return 0.0;
    const double* m = m_Masses.data();
    // The bisection needs ascending m/z. A reader may deliver its points in
    // file order (a text file whose first line is a precursor), and a NaN
    // m/z orders nothing: such a spectrum is searched point by point.
    if (std::adjacent_find(m, m + n, [](double a, double b) { return !(a <= b); }) != m + n) {
        // found makes the first point in the window set best even when its intensity is negative.
        // The answer is 0 only when no point lies in the window, and a NaN m/z fails both bounds
        // and is skipped.
        bool found = false;
        double best = 0.0;
        for (size_t i = 0; i < n; ++i) {
            if (m[i] >= low && m[i] <= high && (!found || m_Intensities[i] > best)) {
                best = m_Intensities[i];
                found = true;
            }
        }
        return best;
    }
    // The whole ascending axis lies outside the window, so there is nothing to search.
    if (m[0] > high || m[n - 1] < low)
        return 0.0;
    // First index not below low; last index not above high.
    const ptrdiff_t i0 = std::lower_bound(m, m + n, low) - m;
    const ptrdiff_t i1 = (std::upper_bound(m, m + n, high) - m) - 1;
    // The window falls between two points. For example, [120, 180] on m/z 100, 200 gives i0 = 1
    // and i1 = 0. Otherwise, m/z 100, 200, 300 with intensities 5, 7, 3 and window [150, 300]
    // gives indices 1 and 2 and answers 7.
    if (i1 < i0)
        return 0.0;
    const size_t first = static_cast<size_t>(std::max<ptrdiff_t>(i0, 0));
    const size_t last = std::min(static_cast<size_t>(i1), n - 1);
    double best = m_Intensities[first];
    for (size_t i = first + 1; i <= last; ++i) {
        if (m_Intensities[i] > best)
            best = m_Intensities[i];
    }
    return best;
}
