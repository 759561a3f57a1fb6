/*
 * Wraps the raw-file reader object: it creates the object once, opens a file, and reads scan
 * counts, spectra, filter texts, chromatograms and channel traces from it. The reader keeps a
 * current controller, so reads select the mass spectrometer or a channel's controller before
 * asking for data. Open looks up the channels of every non-MS controller and fails if the reader
 * fails meanwhile. Scan filter texts are fetched lazily and stored once each: m_Filters holds them
 * by place, m_FilterIndex maps text to place, and m_FilterOf caches each scan's place plus one.
 * Close runs Reset, which clears all per-file state, so a failed Open leaves nothing of the
 * previous file.
 */
#include "tavrionio.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "ksactivation.h"
#include "ksfilestat.h"
#include "ksenums.h"
#include "kstextutil.h"
#include "tavrionpairs.h"
#include "tavrionscanfilter.h"

namespace {

// The reader is asked for with "any server" (in process, handler, local,
// remote), as a client of an automation class would.
constexpr DWORD kReaderContext = CLSCTX_ALL;

// The controllers a raw file holds besides the mass spectrometer, and the
// names of their unlabelled channels ("%d" the channel's running number).
constexpr LONG kControllerMS = kOmbrelMS;
// Gives a printf format for an unlabelled channel's name, or null for other types, which leaves
// such a channel's name empty.
const wchar_t* DefaultChannelName(LONG type)
{
    switch (type) {
    case kOmbrelAnalog:
        return L"Analog Trace %d";
    case kOmbrelADCard:
        return L"A/D Trace %d";
    case kOmbrelPDA:
        return L"PDA Trace %d";
    case kOmbrelUV:
        return L"UV Trace %d";
    default:
        return nullptr;
    }
}
// A controller has at most this many channels.
constexpr LONG kChannelsPerController = 4;

// pairs interleaves count entries: pairs[2i] is a mass and pairs[2i + 1] its intensity. A failed
// SetSize fails the read.
bool PairsToSpectrum(LONG count, const double* pairs, CMassSpectrum& spectrum)
{
    if (!spectrum.SetSize(count, false, false, false))
        return false;
    double* mz = spectrum.Masses();
    double* intensity = spectrum.Intensities();
    for (LONG i = 0; i < count; ++i) {
        mz[i] = pairs[2 * i];
        intensity[i] = pairs[2 * i + 1];
    }
    spectrum.Invalidate();
    return true;
}

// "%.1lf" in the "C" form.
std::wstring OneDecimal(double value)
{
    char text[400];
    // to_chars ignores the locale, so the point is always '.': 100.0 gives "100.0" and 123.456
    // gives "123.5". The buffer fits any double in fixed form; on error the text is empty.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return error == std::errc() ? std::wstring(text, end) : std::wstring();
}

}  // namespace

// ---------------------------------------------------------------------------
// The reader object and the open file

CTavrionIO::CTavrionIO()
{
    Reset();
}

CTavrionIO::~CTavrionIO()
{
    // Closes any file still open on the reader at destruction.
    if (m_pReader)
        m_pReader->Close();
}

bool CTavrionIO::Reset()
{
    // The reader object is created once and kept across files; only the per-file state below is
    // cleared.
    if (!m_pReader) {
        IOmbrel* reader = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_Ombrel, nullptr, kReaderContext, KS_IID(IOmbrel),
                                            reinterpret_cast<void**>(&reader));
        // On failure the holder gets null, and m_bCreated and the return value say whether a
        // reader exists.
        m_pReader.attach(SUCCEEDED(hr) ? reader : nullptr);
        m_bCreated = m_pReader != nullptr;
    }
    m_Path.clear();
    m_DataSource.clear();
    m_bOpen = false;
    m_nScans = 0;
    m_Channels.clear();
    m_ChannelNames.clear();
    m_FilterOf.clear();
    m_Filters.clear();
    m_FilterIndex.clear();
    return m_bCreated;
}

void CTavrionIO::Close()
{
    if (m_pReader)
        m_pReader->Close();
    Reset();
}

bool CTavrionIO::Open(const std::wstring& path)
{
    // Reopening the path already open does nothing.
    if (m_bOpen && path == m_Path)
        return true;
    Close();
    if (!m_pReader)
        return false;
    std::wstring opened = path;
    // A path with no file is tried again with ".raw" added; m_Path keeps whichever name opened.
    if (!CKSFileStat(opened).Exists()) {
        opened += L".raw";
        if (!CKSFileStat(opened).Exists())
            return false;
    }
    ks::Bstr name(opened);
    // A BSTR that could not be allocated, or any reader status but done, fails the open.
    if (name.allocationFailed() || m_pReader->Open(name) != kOmbrelDone)
        return false;
    MakeMSCurrent();
    LONG scans = 0;
    // Only an engine failure aborts; a non-positive count becomes 0 scans.
    if (m_pReader->GetNumSpectra(&scans) == kOmbrelEngineFailed) {
        Close();
        return false;
    }
    m_nScans = scans > 0 ? scans : 0;
    m_Path = opened;
    m_DataSource = MakeTavrionDataSource(opened);
    // Set before FindChannels because probing reads chromatograms, and ReadChroPairs refuses a
    // file not marked open.
    m_bOpen = true;
    // A file that cannot be read while its channels are looked for would
    // show fewer traces, or traces under other names, as if complete.
    if (!FindChannels()) {
        Close();
        return false;
    }
    return true;
}

bool CTavrionIO::OpenDataSource(const std::wstring& dataSource)
{
    std::wstring path;
    return ParseTavrionDataSource(dataSource, path) && Open(path);
}

void CTavrionIO::MakeMSCurrent()
{
    m_pReader->SetCurrentController(kControllerMS, 1);
}

// Every channel of every controller that is no mass spectrometer, kept
// when it reads. Each controller is made current by its own number among
// the controllers of its type, so a second detector of a kind shows its
// own channels, not the first one's again. False when the reader fails
// (the file cannot be read): a channel without data is no failure.
bool CTavrionIO::FindChannels()
{
    LONG controllers = 0;
    if (m_pReader->GetNumberOfControllers(&controllers) == kOmbrelEngineFailed)
        return false;
    // The per-type count gives the 1-based controller number: the second UV controller is number
    // 2.
    std::map<LONG, LONG> seen;  // controllers of each type so far
    for (LONG index = 0; index < controllers; ++index) {
        LONG type = kControllerMS;
        if (m_pReader->GetControllerType(index, &type) == kOmbrelEngineFailed)
            return false;
        if (type == kControllerMS)
            continue;
        const LONG number = ++seen[type];
        if (m_pReader->SetCurrentController(type, number) == kOmbrelEngineFailed)
            return false;
        // running counts only channels that read, so default names stay consecutive. If channel 0
        // reads and channel 1 does not, channel 2 is named "UV Trace 2".
        int running = 1;
        for (LONG channel = 0; channel < kChannelsPerController; ++channel) {
            ks::Bstr label;
            if (m_pReader->GetInstChannelLabel(channel, &label) == kOmbrelEngineFailed)
                return false;
            std::wstring name = label.str();
            if (name.empty()) {
                if (const wchar_t* format = DefaultChannelName(type))
                    FormatWide(name, format, running);
            }
            // Added before the probe because ReadChannelChromatogram finds a channel by its
            // 1-based place, here ChannelCount().
            m_Channels.push_back(Channel{type, number, channel});
            m_ChannelNames.push_back(name);
            CChromatogram probe;
            if (ReadChannelChromatogram(ChannelCount(), probe)) {
                ++running;
            } else {
                m_Channels.pop_back();
                m_ChannelNames.pop_back();
                // A channel without data is dropped quietly; only an engine failure ends the
                // search.
                if (m_LastChroStatus == kOmbrelEngineFailed)
                    return false;
            }
        }
    }
    return true;
}

std::wstring CTavrionIO::ChannelName(int n) const
{
    // n is 1-based; a number out of range gives an empty name.
    return n >= 1 && n <= ChannelCount() ? m_ChannelNames[static_cast<size_t>(n - 1)] : std::wstring();
}

// ---------------------------------------------------------------------------
// Scans

std::wstring CTavrionIO::GetScanFilter(LONG scan)
{
    // An invalid scan maps to the place of the empty text, so this always has an entry to read.
    return m_Filters[ScanFilterPlace(scan)];
}

size_t CTavrionIO::ScanFilterPlace(LONG scan)
{
    // Stores a text once: a new text gets the next place and is appended to m_Filters, while a
    // known text keeps its place.
    auto placeOf = [&](std::wstring text) {
        auto [it, added] = m_FilterIndex.try_emplace(std::move(text), static_cast<uint32_t>(m_Filters.size()));
        if (added)
            m_Filters.push_back(it->first);
        return it->second;
    };
    // With no file open, or a scan outside 1 to m_nScans, the empty text's place is returned.
    if (!m_bOpen || scan < 1 || scan > m_nScans)
        return placeOf(std::wstring());
    const size_t at = static_cast<size_t>(scan - 1);
    // The cache grows to the highest scan asked; 0 means not yet known.
    if (m_FilterOf.size() <= at)
        m_FilterOf.resize(at + 1);
    if (m_FilterOf[at] == 0) {
        MakeMSCurrent();
        ks::Bstr text;
        m_pReader->GetFilterForScanNum(scan, &text);
        const uint32_t place = placeOf(text.str());
        // An empty text is asked again next time.
        if (m_Filters[place].empty())
            return place;
        // Stored plus one so that 0 can mean unknown: place 0 is stored as 1.
        m_FilterOf[at] = place + 1;
    }
    return m_FilterOf[at] - 1;
}

LONG CTavrionIO::ScanFromTime(double time)
{
    if (!m_pReader)
        return 0;
    MakeMSCurrent();
    LONG scan = 0;
    m_pReader->ScanNumFromRT(time, &scan);
    // A result of 0 or less becomes 0, meaning no scan at that time.
    return scan > 0 ? scan : 0;
}

double CTavrionIO::TimeFromScan(LONG scan)
{
    // -1 comes back when there is no reader or the scan is not positive.
    double time = -1.0;
    if (!m_pReader || scan <= 0)
        return time;
    MakeMSCurrent();
    m_pReader->RTFromScanNum(scan, &time);
    return time;
}

bool CTavrionIO::ReadSpectrum(LONG scan, CMassSpectrum& spectrum)
{
    if (!m_bOpen)
        return false;
    MakeMSCurrent();
    return ReadMassList(scan, false, spectrum);
}

bool CTavrionIO::ReadNextSpectrum(LONG scan, CMassSpectrum& spectrum)
{
    // Unlike ReadSpectrum this selects no controller first, so it reads from whichever controller
    // is current.
    return m_bOpen && ReadMassList(scan, true, spectrum);
}

bool CTavrionIO::ReadMassList(LONG scan, bool next, CMassSpectrum& spectrum)
{
    LONG number = scan;
    double width = 0.0;
    ks::Variant list, flags;
    LONG count = 0;
    // number is passed by address and used afterwards for the centroid flag, time, scan numbers
    // and filter, so the spectrum is labelled with the number held after the call.
    const HRESULT hr = next ? m_pReader->GetNextMassListFromScanNum(&number, nullptr, 0, 0, 0, 0, &width, &list,
                                                                     &flags, &count)
                            : m_pReader->GetMassListFromScanNum(&number, nullptr, 0, 0, 0, 0, &width, &list,
                                                                 &flags, &count);
    // The next scan's status says nothing the array does not.
    if (!next && hr != kOmbrelDone)
        return false;
    const auto toSpectrum = [&](LONG n, const double* pairs) { return PairsToSpectrum(n, pairs, spectrum); };
    // The spectrum is filled only through WithReaderPairs, and its failure fails the read.
    if (!WithReaderPairs(list, count, toSpectrum))
        return false;
    LONG centroid = 0;
    m_pReader->IsCentroidScanForScanNum(number, &centroid);
    // Only the reader's value 1 marks a centroid scan.
    spectrum.SetCentroid(centroid == 1);
    const double time = TimeFromScan(number);
    spectrum.SetStartRT(time);
    spectrum.SetEndRT(time);
    spectrum.SetFirstScan(number);
    spectrum.SetLastScan(number);
    ApplyScanFilter(number, spectrum);
    return true;
}

void CTavrionIO::ApplyScanFilter(LONG scan, CMassSpectrum& spectrum)
{
    const std::wstring text = GetScanFilter(scan);
    TavrionScanFilter filter;
    // With no filter text, or one that does not parse, MS order, polarity, precursors and title
    // are left as they were.
    if (text.empty() || !filter.Parse(text))
        return;
    spectrum.SetMSOrder(filter.m_nMSOrder);
    // Any polarity other than -1 is set positive.
    spectrum.SetPolarity(filter.m_nPolarity == -1 ? FunctionPolarityNegative : FunctionPolarityPositive);
    // Only the first precursor is applied here, as the precursor mass and the level-2 m/z.
    if (filter.m_nMSOrder > 1) {
        spectrum.SetPrecursorMass(filter.m_Precursors[0]);
        spectrum.SetPrecursorMZ(2, filter.m_Precursors[0]);
        spectrum.SetPrecursorMZ2(2, filter.m_Precursors[0]);
    }
    spectrum.SetTitle(text);
}

// ---------------------------------------------------------------------------
// Chromatograms

template <class Write>
bool CTavrionIO::ReadChroPairs(LONG controllerType, LONG controllerNumber, LONG chroType, const std::wstring& filter,
                               const std::wstring& ranges, Write write)
{
    // Reset on each call, so FindChannels sees this read's status, and a closed file reads as
    // nothing rather than as a failure.
    m_LastChroStatus = kOmbrelNothing;
    if (!m_bOpen)
        return false;
    // Controller selection is left in place after the read; MS reads select the mass spectrometer
    // again themselves.
    m_pReader->SetCurrentController(controllerType, controllerNumber);
    ks::Bstr filterText(filter), rangeText(ranges);
    double start = 0.0, end = 0.0;
    ks::Variant data, flags;
    LONG count = 0;
    m_LastChroStatus = m_pReader->GetChroData(chroType, 0, 0, filterText, rangeText, nullptr, 0.0, &start, &end, 0,
                                              0, &data, &flags, &count);
    // No data is an empty VARIANT, whatever the status.
    return data.vt != VT_EMPTY && WithReaderPairs(data, count, write);
}

bool CTavrionIO::ReadChromatogram(LONG controllerType, LONG controllerNumber, LONG chroType,
                                  const std::wstring& filter, CChromatogram& chromatogram, double low, double high)
{
    std::wstring ranges;
    // A mass range is built only for base peak with both bounds above -1: 100 and 500 give
    // "100.0-500.0".
    if (chroType == kTavrionChroBasePeak && low > -1 && high > -1)
        ranges = OneDecimal(low) + L"-" + OneDecimal(high);
    return ReadChroPairs(controllerType, controllerNumber, chroType, filter, ranges,
                         [&](LONG count, const double* pairs) {
                             if (!chromatogram.SetSize(count))
                                 return false;
                             for (LONG i = 0; i < count; ++i) {
                                 chromatogram.SetTime(i, pairs[2 * i]);
                                 chromatogram.SetIntensity(i, pairs[2 * i + 1]);
                             }
                             return true;
                         });
}

bool CTavrionIO::ReadControllerTrace(LONG controllerType, LONG controllerNumber, LONG chroType,
                                     CMassSpectrum& spectrum)
{
    const auto toSpectrum = [&](LONG count, const double* pairs) { return PairsToSpectrum(count, pairs, spectrum); };
    if (!ReadChroPairs(controllerType, controllerNumber, chroType, std::wstring(), std::wstring(), toSpectrum))
        return false;
    // Controller traces are marked as profile data.
    spectrum.SetCentroid(false);
    return true;
}

bool CTavrionIO::HasChromatogram(LONG chroType)
{
    LONG points = 0;
    // The callback only counts points and copies none.
    ReadChroPairs(kControllerMS, 1, chroType, std::wstring(), std::wstring(), [&](LONG count, const double*) {
        points = count;
        return true;
    });
    // Needs at least two points, so a single point counts as no chromatogram.
    return points > 1;
}

bool CTavrionIO::ReadChannelTrace(int n, CMassSpectrum& spectrum)
{
    if (n < 1 || n > ChannelCount())
        return false;
    const Channel& c = m_Channels[static_cast<size_t>(n - 1)];
    // The channel's index within its controller is passed as the chromatogram type.
    return ReadControllerTrace(c.type, c.number, c.channel, spectrum);
}

bool CTavrionIO::ReadChannelChromatogram(int n, CChromatogram& chromatogram)
{
    if (n < 1 || n > ChannelCount())
        return false;
    const Channel& c = m_Channels[static_cast<size_t>(n - 1)];
    // The channel's index within its controller is passed as the chromatogram type, with no filter
    // and no mass range.
    return ReadChromatogram(c.type, c.number, c.channel, std::wstring(), chromatogram, -1, -1);
}

// ---------------------------------------------------------------------------
// Scan types

bool CTavrionIO::IsZoomScan(LONG scan)
{
    TavrionScanFilter filter;
    const std::wstring text = GetScanFilter(scan);
    // An empty or unparsable filter is never a zoom scan; the full and dependent tests below
    // behave the same way.
    return !text.empty() && filter.Parse(text) && filter.m_nScanMode == TavrionScanModeZoom;
}

bool CTavrionIO::IsFullScan(LONG scan)
{
    TavrionScanFilter filter;
    const std::wstring text = GetScanFilter(scan);
    return !text.empty() && filter.Parse(text) && filter.m_nScanMode == TavrionScanModeFull;
}

bool CTavrionIO::IsDependentScan(LONG scan)
{
    TavrionScanFilter filter;
    const std::wstring text = GetScanFilter(scan);
    return !text.empty() && filter.Parse(text) && filter.m_bDependent;
}
