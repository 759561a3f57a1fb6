/*
 * Implements the plotted data objects for chromatograms and mass spectra: axis values and plot
 * ranges, text descriptions, peak lists and stream storage. The base class writes an empty block
 * and then a block with id, kind and subtype. writeToStream puts the kind first so that
 * createFromStream can build the matching subclass and call its read. Each subclass writes the
 * base blocks, then a block holding its serialized chromatogram or spectrum payload, its own
 * fields and its peak list. Each read fills a fresh object that replaces the current one at the
 * end. Spectrum peaks come from buildPeaks, which centroids first and then turns every centroid
 * point into a peak record.
 */
#include "tmassdataobj.h"

#include "massutils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <sys/mman.h>

namespace {

// Half-width of the unbounded range that fullRange gives for an axis other than 0 or 1.
constexpr double kLargest = std::numeric_limits<double>::max();

// min - margin .. max + margin, the margin a fraction of the larger
// magnitude, or 0.5 when that is 0.
TDataRange withMargin(double minimum, double maximum, double fraction)
{
    // Example: minimum 2, maximum 10 and fraction 0.1 give a margin of 1 and the range 1..11. With
    // both ends 0 the range is -0.5..0.5, so it never has zero width.
    double margin = fraction * std::max(std::fabs(minimum), std::fabs(maximum));
    if (margin == 0)
        margin = 0.5;
    return {minimum - margin, maximum + margin};
}

// Formats with six significant digits, so 1234.5678 becomes 1234.57 in the descriptions.
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// Asks for large pages (2 MiB on x86-64) over the whole large pages inside
// [from, from + bytes): a list of millions of records, freshly mapped at
// every import, otherwise costs a page fault per 4 KiB as it fills, which
// takes as long as reading the spectrum. Advice only: nothing changes when
// the system gives no large pages.
void adviseLargePages(const void* from, size_t bytes)
{
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    const uintptr_t at = reinterpret_cast<uintptr_t>(from);
    // Rounds the start up and the end down to 2 MiB boundaries so that only whole large pages are
    // advised. For example, a start at 0x1000 with 5 MiB gives 0x200000..0x400000, which is one
    // page. A span holding no whole page advises nothing.
    const uintptr_t begin = (at + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (at + bytes) & ~(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

// ---- TMassDataObj ----

TValueArray TMassDataObj::values(int axis) const
{
    // Axis 0 is x and axis 1 is y; any other axis yields an empty array.
    if (axis == 0)
        return getXValues();
    if (axis == 1)
        return getYValues();
    return TValueArray();
}

// Axis 1 pads the intensity range by 10% of its larger magnitude, and unknown axes are unbounded.
// On axis 0 a spectrum pads by 1%, while a chromatogram keeps its exact span. A single retention
// time t gives 0.75t..t, and an all-zero axis gives -0.1..0.1, so the range never collapses.
TDataRange TMassDataObj::fullRange(int axis) const
{
    if (axis == 1)
        return withMargin(getMinimumY(), getMaximumY(), 0.1);
    if (axis != 0)
        return {-kLargest, kLargest};
    const double lo = getMinimumX(), hi = getMaximumX();
    if (m_kind == MassSpectrum)
        return withMargin(lo, hi, 0.01);
    if (lo != hi)
        return {lo, hi};
    if (lo != 0)
        return {0.75 * lo, lo};
    return {-0.1, 0.1};
}

// Base objects report no peaks and leave the list untouched; each subclass overrides the method
// for its own peak type.
bool TMassDataObj::getSpectrumPeaks(QVector<TMSPeak>&) const
{
    return false;
}

bool TMassDataObj::getChromatogramPeaks(QVector<TMSChromPeak>&) const
{
    return false;
}

// Ratio of this object's intensity span to the other's: spans of 50 and 200 give 0.25. A flat
// other object or a non-finite result gives 1.0.
double TMassDataObj::intensityRangeRatio(const TMassDataObj& other) const
{
    const double below = other.getMaximumY() - other.getMinimumY();
    if (below == 0)
        return 1.0;
    const double ratio = (getMaximumY() - getMinimumY()) / below;
    return std::isfinite(ratio) ? ratio : 1.0;
}

// read and createFromStream rely on this block layout, so any change here must be mirrored there.
void TMassDataObj::write(TDataStream& s) const
{
    s.beginBlock();
    s.endBlock();
    s.beginBlock();
    s << m_id << static_cast<qint32>(m_kind) << static_cast<qint32>(m_subtype);
    s.endBlock();
}

void TMassDataObj::read(TDataStream& s)
{
    // Skips the empty first block. The stored kind is read to advance the stream but is not
    // applied; m_kind stays as constructed.
    s.skipBlock();
    s.readBlockSize();
    QUuid id;
    qint32 kind = 0, subtype = 0;
    s >> id >> kind >> subtype;
    // On a stream error the object keeps its previous id and subtype.
    if (!s.ok())
        return;
    m_id = id;
    m_subtype = subtype;
}

// The leading kind lets createFromStream choose the subclass before any object data is read.
void TMassDataObj::writeToStream(TDataStream& s, const TMassDataObj& object)
{
    s << static_cast<qint32>(object.kind());
    object.write(s);
}

// Returns a new object owned by the caller. It returns null on a failed stream or an unknown kind,
// and a partly read object is deleted.
TMassDataObj* TMassDataObj::createFromStream(TDataStream& s)
{
    if (!s.ok())
        return nullptr;
    qint32 kind = -1;
    s >> kind;
    if (!s.ok())
        return nullptr;
    TMassDataObj* object = nullptr;
    if (kind == Chromatogram)
        object = new TChromatogramDataObj();
    else if (kind == MassSpectrum)
        object = new TMassSpecDataObj();
    else
        return nullptr;
    object->read(s);
    if (!s.ok()) {
        delete object;
        return nullptr;
    }
    return object;
}

// The array points into the vector's storage without copying, so it is valid only while the vector
// lives and is not resized. An empty vector gives a default array.
TValueArray valueArrayOf(const std::vector<double>& values)
{
    if (values.empty())
        return TValueArray();
    TValueArray a;
    a.data = values.data();
    a.step = 1;
    a.count = static_cast<int32_t>(values.size());
    a.descending = 0;
    return a;
}

// Skips the empty first block; a zero block size means no payload follows, which is reported as
// false.
bool TMassDataObj::readDataBlock(TDataStream& s, std::vector<unsigned char>& payload)
{
    s.skipBlock();
    if (s.readBlockSize() == 0)
        return false;
    return s.readPayload(payload);
}

// Leaves the second block open: the caller writes its own fields and peak list after the payload
// and then closes the block with endBlock. A failed serialize writes an empty payload, which read
// skips.
template <class V>
void TMassDataObj::writeDataBlockStart(TDataStream& s, const V& value)
{
    s.beginBlock();
    s.endBlock();
    s.beginBlock();
    std::vector<unsigned char> bytes(value.getSerializedSize());
    if (!value.serialize(bytes.data(), bytes.size()))
        bytes.clear();
    s.writePayload(bytes);
}

// ---- TChromatogramDataObj ----

TChromatogramDataObj::TChromatogramDataObj() : TMassDataObj(Chromatogram, QUuid(), 0) {}

TChromatogramDataObj::TChromatogramDataObj(const QUuid& id, const TKSChromatogram& chromatogram, int subtype)
    : TMassDataObj(Chromatogram, id, subtype), m_chromatogram(chromatogram)
{
}

TChromatogramDataObj::TChromatogramDataObj(const QUuid& id, const TKSChromatogram& chromatogram, double fromMZ,
                                           double toMZ, int subtype)
    : TMassDataObj(Chromatogram, id, subtype), m_chromatogram(chromatogram), m_fromMZ(fromMZ), m_toMZ(toMZ)
{
}

bool TChromatogramDataObj::getChromatogramPeaks(QVector<TMSChromPeak>& peaks) const
{
    // Without peaks the caller's list stays as it was.
    if (m_peaks.isEmpty())
        return false;
    peaks = m_peaks;
    return true;
}

// Largest apex intensity among the detected peaks. The result is 0 with no peaks and never drops
// below 0.
double TChromatogramDataObj::getMaximumPeakIntensity() const
{
    double largest = 0;
    for (const TMSChromPeak& p : m_peaks)
        largest = std::max(largest, p.position.y());
    return largest;
}

QString TChromatogramDataObj::description() const
{
    QString name;
    switch (m_subtype) {
    case 1: name = QStringLiteral("TIC"); break;
    case 2: name = QStringLiteral("BPC"); break;
    case 3: name = QStringLiteral("MIC"); break;
    case 4: name = QStringLiteral("MSC"); break;
    default: name = QStringLiteral("Chromatogram"); break;
    }
    // Zero bounds mean no m/z filter. Subtype 1 with bounds 100 and 200 reads TIC [100..200], and
    // equal bounds of 500.25 read TIC [500.25].
    if (m_fromMZ == 0 && m_toMZ == 0)
        return name;
    if (m_fromMZ == m_toMZ)
        return name + QStringLiteral(" [%1]").arg(number(m_fromMZ));
    return name + QStringLiteral(" [%1..%2]").arg(number(m_fromMZ), number(m_toMZ));
}

double TChromatogramDataObj::getMinimumY() const
{
    const double lowest = m_chromatogram.getMinimumIntensity();
    // A single positive point is lowered to 0 so the y range reaches down to 0.
    if (m_chromatogram.getCount() == 1 && lowest > 0)
        return 0;
    return lowest;
}

void TChromatogramDataObj::write(TDataStream& s) const
{
    // Field order here must match read: base blocks, chromatogram payload, m/z bounds, then peaks,
    // before the block opened by writeDataBlockStart is closed.
    TMassDataObj::write(s);
    writeDataBlockStart(s, m_chromatogram);
    s << m_fromMZ << m_toMZ;
    writePeakList(s, m_peaks);
    s.endBlock();
}

void TChromatogramDataObj::read(TDataStream& s)
{
    // Everything is read into a fresh object and assigned at the end. A failure midway therefore
    // resets this object to defaults instead of leaving it half-filled, while a stream already in
    // error leaves it untouched.
    TChromatogramDataObj fresh;
    if (!s.ok())
        return;
    fresh.TMassDataObj::read(s);
    std::vector<unsigned char> payload;
    // With no data block, the chromatogram, bounds and peaks stay at their defaults.
    if (readDataBlock(s, payload)) {
        if (!payload.empty())
            fresh.m_chromatogram.deserialize(payload.data(), payload.size());
        s >> fresh.m_fromMZ >> fresh.m_toMZ;
        readPeakList(s, fresh.m_peaks);
    }
    *this = s.ok() ? fresh : TChromatogramDataObj();
}

void TChromatogramDataObj::detectPeaks()
{
    // Cleared first, so a detection that finds nothing leaves an empty list.
    m_peaks.clear();
    TKSChromatogramPeakDetect detector;
    if (detector.detect(m_chromatogram) == 0)
        return;
    for (const TKSChromatogramPeak& d : detector.getPeaks()) {
        TMSChromPeak p;
        // A detected peak is a record built from a point (attribute 0);
        // the default record's attribute hides its label.
        p.attribute = 0;
        p.position = QPointF(d.apexRT, d.apexIntensity);
        p.start = QPointF(d.startRT, d.startIntensity);
        p.end = QPointF(d.endRT, d.endIntensity);
        p.height = d.height;
        p.area = d.area;
        p.scan = d.scan;
        p.peakType = d.type;
        m_peaks.append(p);
    }
}

// ---- TMassSpecDataObj ----

TMassSpecDataObj::TMassSpecDataObj() : TMassDataObj(MassSpectrum, QUuid(), 0) {}

TMassSpecDataObj::TMassSpecDataObj(const QUuid& id, const TKSMassSpectrum& spectrum, int subtype)
    : TMassDataObj(MassSpectrum, id, subtype), m_spectrum(spectrum), m_centroid(spectrum.isCentroid())
{
}

TMassSpecDataObj::TMassSpecDataObj(const QUuid& id, TKSMassSpectrum&& spectrum, int subtype)
    : TMassDataObj(MassSpectrum, id, subtype), m_spectrum(std::move(spectrum)), m_centroid(m_spectrum.isCentroid())
{
}

// Decides by the kind tag alone. Null or another kind yields null, which is also stored in out
// when out is given.
TMassSpecDataObj* TMassSpecDataObj::cast(IMassPlotData* object, TMassSpecDataObj** out)
{
    auto* o = static_cast<TMassDataObj*>(object);
    TMassSpecDataObj* result = o && o->kind() == MassSpectrum ? static_cast<TMassSpecDataObj*>(o) : nullptr;
    if (out)
        *out = result;
    return result;
}

TChromatogramDataObj* TChromatogramDataObj::cast(IMassPlotData* object, TChromatogramDataObj** out)
{
    auto* o = static_cast<TMassDataObj*>(object);
    TChromatogramDataObj* result = o && o->kind() == Chromatogram ? static_cast<TChromatogramDataObj*>(o) : nullptr;
    if (out)
        *out = result;
    return result;
}

// The const versions reuse the non-const casts and give back a const pointer.
const TChromatogramDataObj* TChromatogramDataObj::cast(const IMassPlotData* object)
{
    return cast(const_cast<IMassPlotData*>(object));
}

const TMassSpecDataObj* TMassSpecDataObj::cast(const IMassPlotData* object)
{
    return cast(const_cast<IMassPlotData*>(object));
}

bool TMassSpecDataObj::getSpectrumPeaks(QVector<TMSPeak>& peaks) const
{
    // Without peaks the caller's list stays as it was.
    if (m_peaks.isEmpty())
        return false;
    peaks = m_peaks;
    return true;
}

QString TMassSpecDataObj::description() const
{
    QString kind;
    switch (m_subtype) {
    case 1: {
        const int order = m_spectrum.getMSOrder();
        // Order 2 with polarity 1 gives "MS^2 + spectrum", followed by the scan range text.
        kind = order == 1 ? QStringLiteral("MS") : QStringLiteral("MS^%1").arg(order);
        switch (m_spectrum.getPolarity()) {
        case 1: kind += QStringLiteral(" + "); break;
        case 2: kind += QStringLiteral(" - "); break;
        case 3: kind += QStringLiteral(" * "); break;
        default: kind += QStringLiteral(" ? "); break;
        }
        kind += QStringLiteral("spectrum");
        break;
    }
    case 2: kind = QStringLiteral("Isotope Cluster spectrum"); break;
    case 3: kind = QStringLiteral("Fragmentation spectrum"); break;
    default: kind = QStringLiteral("MS spectrum"); break;
    }
    return kind + scanRangesText(m_spectrum);
}

double TMassSpecDataObj::getMinimumY() const
{
    // For centroided spectra a positive minimum is reported as 0, so the intensity range reaches
    // 0.
    const double lowest = m_spectrum.getMinimumIntensity();
    if (m_centroid && lowest > 0)
        return 0;
    return lowest;
}

void TMassSpecDataObj::write(TDataStream& s) const
{
    TMassDataObj::write(s);
    writeDataBlockStart(s, m_spectrum);
    // Each flag is written as one byte before the peak width; read decodes any nonzero byte as
    // true.
    s << static_cast<qint8>(m_centroid ? 1 : 0) << static_cast<qint8>(m_centroidedHere ? 1 : 0) << m_peakWidth;
    writePeakList(s, m_peaks);
    s.endBlock();
}

void TMassSpecDataObj::read(TDataStream& s)
{
    // Follows the same fresh-object pattern as the chromatogram read, with the flags and peak
    // width in place of the m/z bounds.
    TMassSpecDataObj fresh;
    if (!s.ok())
        return;
    fresh.TMassDataObj::read(s);
    std::vector<unsigned char> payload;
    if (readDataBlock(s, payload)) {
        if (!payload.empty())
            fresh.m_spectrum.deserialize(payload.data(), payload.size());
        qint8 centroid = 0, here = 0;
        s >> centroid >> here >> fresh.m_peakWidth;
        fresh.m_centroid = centroid != 0;
        fresh.m_centroidedHere = here != 0;
        readPeakList(s, fresh.m_peaks);
    }
    *this = s.ok() ? fresh : TMassSpecDataObj();
}

void TMassSpecDataObj::centroid()
{
    if (m_centroid)
        return;
    // A single point is marked centroided as it stands, without running detection.
    if (m_spectrum.getCount() == 1) {
        m_centroid = true;
        m_centroidedHere = true;
        return;
    }
    TKSMSPeakDetect detector;
    detector.setAutoPeakParameters(true);
    TKSMassSpectrum centroided;
    // On detection failure the spectrum and flags stay unchanged, which buildPeaks checks
    // afterwards.
    if (!detector.detectPeaks(m_spectrum, centroided))
        return;
    m_peakWidth = detector.getPeakWidth();
    m_centroid = true;
    m_centroidedHere = true;
    // The centroided result replaces the profile data, so later writes store only centroids.
    m_spectrum = std::move(centroided);
}

void TMassSpecDataObj::buildPeaks()
{
    if (!m_centroid)
        centroid();
    // Stops when centroiding failed, leaving the peak list as it was.
    if (!m_centroid)
        return;
    const std::vector<double>& mz = m_spectrum.getMZValues();
    const std::vector<double>& intensity = m_spectrum.getIntensities();
    // Uses the shorter of the two arrays so mismatched lengths never index past either. New peaks
    // are appended after any already held.
    const size_t count = std::min(mz.size(), intensity.size());
    // Sized once by the points held in memory: growing a list of records
    // with a virtual table copies every record at each regrowth.
    m_peaks.reserve(m_peaks.size() + static_cast<int>(count));
    // Advises only the reserved tail that the appends will fill.
    adviseLargePages(m_peaks.data() + m_peaks.size(), count * sizeof(TMSPeak));
    for (size_t i = 0; i < count; ++i)
        m_peaks.append(TMSPeak(QPointF(mz[i], intensity[i])));
}
