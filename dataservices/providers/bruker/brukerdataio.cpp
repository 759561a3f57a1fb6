/*
 * Reads the spectra of one Bruker experiment. Open parses the parameter dictionaries via
 * LoadParameters and LoadParameterFiles, copying the values it needs into the
 * BrukerExperimentLayout base. OpenDataFile then opens the data file, checks every size against
 * the file and allocates the scan buffers. ReadScan fills m_Values, Calibrate maps a point index
 * to m/z, and GetCalibratedSpectrum and TIC combine the two. Every failure on the open path goes
 * through Fail, which records "path: reason" and resets the reader, so reading is possible only
 * after a successful Open.
 */
#include "brukerdataio.h"

#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "brukerlayout.h"
#include "ksfiles.h"
#include "ksfilestat.h"
#include "kstextutil.h"
#include "massspectrum.h"

namespace {

// Serves as "no upper mass limit" for time-of-flight data and when $MW_high is missing.
const double kLargestDouble = std::numeric_limits<double>::max();
// Scaling exponents beyond this turn every value into 0 (or leave it
// unscaled) all the same; the bound keeps the power finite to compute.
const LONG kMaxScaleExponent = 2000;
// Below this the nonlinear time-of-flight term is taken as absent.
const double kNoQuadraticTerm = 1e-32;
// "$PI" holds four masses; this one stands for no precursor.
const double kNoPrecursor = 100.0;
// File byte order: "$BYTORDA" / "$BYTORDP" 0 little-endian, 1 big-endian.
constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

using Wide = unsigned __int128;

// The same set of white-space characters that a scanf " " skips.
bool isScanfSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

// Gives `otherwise` when the parameter is missing or cannot be read as the requested type.
LONG integerOr(const CBruker& parameters, const wchar_t* name, LONG otherwise)
{
    LONG value = otherwise;
    return parameters.GetInteger(name, value) ? value : otherwise;
}

double doubleOr(const CBruker& parameters, const wchar_t* name, double otherwise)
{
    double value = otherwise;
    return parameters.GetDouble(name, value) ? value : otherwise;
}

std::wstring textOf(const CBruker& parameters, const wchar_t* name)
{
    std::wstring value;
    parameters.GetString(name, value);
    return value;
}

// The acquisition parameters for the data reader: older acquisitions hold
// "acqu" alone, so the first file of the pair is enough.
bool loadAcquisition(const std::wstring& dataset, const std::wstring& expno, CBruker& parameters)
{
    // Counts as success when the whole load worked or when at least the first file ("acqu") was
    // read.
    bool firstRead = false;
    return LoadDatasetParameters(dataset, expno, std::wstring(), false, parameters, &firstRead) || firstRead;
}

std::wstring joined(const std::wstring& folder, const std::wstring& name)
{
    std::wstring path = folder;
    return JoinPath(path, name);
}

// The experiment folder `expno` of a dataset as found ("1" or "1.ser");
// the dataset itself for no number; empty when there is none.
std::wstring experimentFolder(const std::wstring& dataset, const std::wstring& expno)
{
    // Tries the bare number first, then the same name with ".ser".
    std::wstring folder;
    if (expno.empty())
        return dataset;
    if (FindEntry(dataset, expno, folder) || FindEntry(dataset, expno + L".ser", folder))
        return folder;
    return std::wstring();
}

// The first parameter file or folder of the experiment (and of its
// processing `procno`) that is there but the user may not read.
std::wstring deniedParameters(const std::wstring& dataset, const std::wstring& expno, const std::wstring& procno)
{
    // Checks in order the experiment files, the pdata folder and the processing files, and stops
    // at the first denied item. Without a procno, or without pdata, only the experiment is
    // checked.
    const std::wstring experiment = experimentFolder(dataset, expno);
    std::wstring denied = DeniedPart(experiment, {L"acqu", L"acqus", L"SPTYPE"});
    std::wstring pdata;
    if (!denied.empty() || procno.empty() || !FindEntry(experiment, L"pdata", pdata))
        return denied;
    denied = DeniedPart(pdata, {});
    std::wstring processing;
    if (!denied.empty() || !FindEntry(pdata, procno, processing))
        return denied;
    return DeniedPart(processing, {L"proc", L"procs", L"proc2", L"proc2s", L"title"});
}

// The first parameter file of the experiment (and of its processing
// `procno`) that is there but cannot be opened, and the system's reason:
// a load that failed on it names it, not a folder without parameters.
bool unreadableParameters(const std::wstring& dataset, const std::wstring& expno, const std::wstring& procno,
                          std::wstring& file, std::wstring& reason)
{
    const std::wstring experiment = experimentFolder(dataset, expno);
    std::wstring processing;
    // FindEntry writes its result into `processing` while also reading that variable as the folder
    // to search, so the pdata folder is replaced by the processing folder.
    const bool processed =
        !procno.empty() && FindEntry(experiment, L"pdata", processing) && FindEntry(processing, procno, processing);
    const auto unreadable = [&](const std::wstring& folder, std::initializer_list<const wchar_t*> names) {
        for (const wchar_t* name : names) {
            if (!FindEntry(folder, name, file))
                continue;
            // errno is turned into text immediately after the failed open, before any other call
            // can change it; a readable file is closed at once.
            const int fd = OpenDatasetFile(file);
            if (fd < 0) {
                reason = ks::wideFromFileName(std::strerror(errno));
                return true;
            }
            ::close(fd);
        }
        return false;
    };
    // Experiment files are checked before processing files. `file` also changes for files that
    // could be read, so it is meaningful only when the result is true.
    return (!experiment.empty() && unreadable(experiment, {L"acqu", L"acqus", L"SPTYPE"})) ||
           (processed && unreadable(processing, {L"proc", L"procs", L"proc2", L"proc2s", L"title"}));
}

}  // namespace

bool ParseDataSource(const std::wstring& text, BrukerDataSource& source)
{
    // The source is cleared first, so fields from an earlier parse never leak into this one.
    source = BrukerDataSource();
    if (text.size() > kBrukerMaxDataSource)
        return false;
    // Pointers to the four fields let one loop fill them in order.
    std::wstring* fields[] = {&source.className, &source.folder, &source.expno, &source.procno};
    size_t p = 0;
    for (size_t f = 0; f < 4; ++f) {
        if (f > 0) {
            // After a field, p rests on the ';' that ended it or at the end of the text. A missing
            // ';' ends the reading.
            if (p >= text.size() || text[p] != L';')
                break;
            ++p;
            while (p < text.size() && isScanfSpace(text[p]))
                ++p;
        }
        size_t end = text.find(L';', p);
        if (end == std::wstring::npos)
            end = text.size();
        // An empty field ends the reading; earlier fields are kept. For example, with "...; /d; 1;
        // " procno stays empty because only trailing space follows the last ';'.
        if (end == p)
            break;
        // An overlong field clears everything read so far as well as failing.
        if (end - p > kBrukerMaxDataSourceField) {
            source = BrukerDataSource();
            return false;
        }
        // White space before a ';' is not trimmed and stays part of the field.
        fields[f]->assign(text, p, end - p);
        p = end;
    }
    // The class name decides the result even if fewer than four fields were read.
    return CompareNoCase(source.className, kBrukerClassName) == 0;
}

std::wstring FormatDataSource(const std::wstring& folder, const std::wstring& expno, const std::wstring& procno)
{
    // ParseDataSource reads this text back to the same three values, with an empty procno coming
    // back empty.
    return std::wstring(kBrukerClassName) + L"; " + folder + L"; " + expno + L"; " + procno;
}

// ---------------------------------------------------------------------------

CBrukerDataIO::CBrukerDataIO() : m_nLastScan(0), m_bOpen(false), m_fd(-1)
{
    // Puts the layout into its defaults, including calibration mode 6.
    Reset();
}

CBrukerDataIO::~CBrukerDataIO()
{
    Close();
}

void CBrukerDataIO::Reset()
{
    Close();
    // Assigning a default layout to the base clears every value taken from the parameters in one
    // step. m_Failure is deliberately left alone, so Fail's message survives.
    static_cast<BrukerExperimentLayout&>(*this) = BrukerExperimentLayout();
    m_nLastScan = 0;
    m_Acquisition.Clear();
    m_Processing.Clear();
    m_Processing2.Clear();
}

void CBrukerDataIO::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Swapping with an empty vector also frees the capacity, which clear() would keep.
    std::vector<int32_t>().swap(m_Raw);
    std::vector<float>().swap(m_Values);
    m_bOpen = false;
}

bool CBrukerDataIO::OpenDataSource(const std::wstring& dataSource)
{
    BrukerDataSource source;
    if (!ParseDataSource(dataSource, source)) {
        // A bad string still resets, so a reader that had an experiment open is left closed.
        Reset();
        return false;
    }
    return Open(source.folder, source.expno, source.procno);
}

bool CBrukerDataIO::Open(const std::wstring& dataset, const std::wstring& expno, const std::wstring& procno)
{
    const BrukerListingScope scope;
    Reset();
    // Reset keeps m_Failure, so the message from an earlier open has to be cleared here.
    m_Failure.clear();
    if (!LoadParameters(dataset, expno, procno)) {
        if (m_Failure.empty())
            Fail(joined(dataset, expno), L"not an experiment whose parameter files can be read");
        Reset();
        return false;
    }
    m_DatasetFolder = dataset;
    // Formatted from m_Expno and m_Procno as the load stored them.
    m_DataSource = FormatDataSource(dataset, m_Expno, m_Procno);
    return OpenDataFile();
}

bool CBrukerDataIO::Open(const BrukerExperimentLayout& layout)
{
    Reset();
    m_Failure.clear();
    // Reset has emptied the parameter dictionaries, and only the layout is restored.
    static_cast<BrukerExperimentLayout&>(*this) = layout;
    return OpenDataFile();
}

bool CBrukerDataIO::Fail(const std::wstring& path, const std::wstring& reason)
{
    // The message is stored before Reset, which does not touch it.
    m_Failure = path + L": " + reason;
    Reset();
    return false;
}

// Opens the data file, checks every size against it and allocates the scan
// buffers; a failure resets the reader.
bool CBrukerDataIO::OpenDataFile()
{
    // The steps run in this order: open, fstat, then the counts, the sizes and the allocation.
    // Each failure closes the descriptor through Fail and Reset.
    m_fd = OpenDatasetFile(m_DataFile);
    if (m_fd < 0)
        return Fail(m_DataFile, ks::wideFromFileName(std::strerror(errno)));
    struct stat status;
    if (::fstat(m_fd, &status) != 0)
        return Fail(m_DataFile, ks::wideFromFileName(std::strerror(errno)));
    if (m_nPoints <= 0 || m_nScans <= 0)
        return Fail(m_DataFile, L"its parameters give no scan or no points to read");
    // For example: "4000 bytes, not the 2 scans of 1024 points its parameters give".
    if (!CheckSizes(static_cast<LONGLONG>(status.st_size)))
        return Fail(m_DataFile, std::to_wstring(status.st_size) + L" bytes, not the " + std::to_wstring(m_nScans) +
                                    (m_nScans == 1 ? L" scan of " : L" scans of ") + std::to_wstring(m_nPoints) +
                                    L" points its parameters give");
    try {
        // Sized by m_nPoints only after CheckSizes has shown that 4 × points bytes fit in the
        // file.
        m_Raw.assign(static_cast<size_t>(m_nPoints), 0);
        m_Values.assign(static_cast<size_t>(m_nPoints), 0.0f);
    } catch (const std::bad_alloc&) {
        return Fail(m_DataFile, L"no memory for a scan of " + std::to_wstring(m_nPoints) + L" points");
    }
    m_bOpen = true;
    return true;
}

bool CBrukerDataIO::LoadParameters(const std::wstring& dataset, const std::wstring& expno,
                                   const std::wstring& procno)
{
    // A parameter file or folder the user may not read is named as such,
    // not taken for one that is missing, whether the load failed on it or
    // went on without it. Asked after the load: what it opened and listed
    // needs no second look.
    const bool loaded = LoadParameterFiles(dataset, expno, procno);
    // A denied item overrides both a successful load and any message from the load, because Fail
    // replaces m_Failure.
    const std::wstring denied = deniedParameters(dataset, expno, procno);
    if (!denied.empty())
        return Fail(denied, ks::wideFromFileName(std::strerror(EACCES)));
    return loaded;
}

bool CBrukerDataIO::LoadParameterFiles(const std::wstring& dataset, const std::wstring& expno,
                                       const std::wstring& procno)
{
    std::wstring file, reason;
    // When the acquisition fails, the reason is an unreadable file if one is found; otherwise the
    // generic "no acqu" message is used.
    if (!loadAcquisition(dataset, expno, m_Acquisition))
        return unreadableParameters(dataset, expno, procno, file, reason)
                   ? Fail(file, reason)
                   : Fail(joined(dataset, expno), L"no experiment with acquisition parameters (acqu) there");
    m_Expno = expno;
    // "2D" is compared case-sensitively, while "TOF" ignores case.
    m_bSeries = textOf(m_Acquisition, L"KSDataForm") == L"2D";
    m_nScans = m_bSeries ? integerOr(m_Acquisition, L"$NF", 1) : 1;
    m_bTimeOfFlight = CompareNoCase(textOf(m_Acquisition, L"KSDataType"), L"TOF") == 0;

    const CBruker* source = &m_Acquisition;
    if (procno.empty()) {
        m_Kind = RawData;
        m_Title = textOf(m_Acquisition, L"KSDataType") + L" acquired data";
    } else {
        // A processing wants both of its files; only acquisitions come
        // without their "s" file.
        const std::wstring processing = joined(joined(joined(dataset, expno), L"pdata"), procno);
        m_Processing.Clear();
        if (!LoadDatasetParameters(dataset, expno, procno, false, m_Processing))
            return unreadableParameters(dataset, expno, procno, file, reason)
                       ? Fail(file, reason)
                       : Fail(processing, L"no processing parameters (proc and procs) there");
        // A series also needs the second-dimension files, which supply the block height.
        if (m_bSeries) {
            m_Processing2.Clear();
            if (!LoadDatasetParameters(dataset, expno, procno, true, m_Processing2))
                return unreadableParameters(dataset, expno, procno, file, reason)
                           ? Fail(file, reason)
                           : Fail(processing, L"no second-dimension processing parameters (proc2 and proc2s) there");
        }
        m_Kind = ProcessedData;
        m_Procno = procno;
        m_Title = textOf(m_Processing, L"KSTitle");
        if (m_Title.empty())
            m_Title = textOf(m_Processing, L"$TI");
        // From here on, `source` is the dictionary of the data being read: the acquisition for raw
        // data, the processing otherwise.
        source = &m_Processing;
    }
    const bool raw = m_Kind == RawData;

    double gct = 0;
    // The interval is 1/$GCT, only for a series: $GCT 0.5 gives 2 seconds per scan. A $GCT of 0 or
    // a missing one gives 0 ("not known").
    m_dScanInterval = m_bSeries && m_Acquisition.GetDouble(L"$GCT", gct) && gct != 0 ? 1.0 / gct : 0.0;
    m_AcquisitionDate = textOf(m_Acquisition, L"$AQ_DATE");

    if (!LocateDataFile(textOf(*source, L"KSPath"), m_DataFile))
        return Fail(textOf(*source, L"KSPath"), raw ? L"no raw data (fid or ser) there" : L"no processed data (1r or 2rr) there");
    // Without a readable byte-order flag the data cannot be decoded, so the open fails.
    if (!source->GetBinaryFlag(raw ? L"$BYTORDA" : L"$BYTORDP", m_bByteOrder))
        return Fail(joined(textOf(*source, L"KSPath"), raw ? L"acqus" : L"procs"),
                    raw ? L"no byte order ($BYTORDA 0 or 1)" : L"no byte order ($BYTORDP 0 or 1)");
    m_nNC = integerOr(*source, raw ? L"$NC" : L"$NC_proc", 0);

    m_dLowMass = doubleOr(m_Acquisition, L"$MW_low", 0);
    // Time-of-flight data has no upper mass limit; otherwise a missing $MW_high also means no
    // limit.
    m_dHighMass = m_bTimeOfFlight ? kLargestDouble : doubleOr(m_Acquisition, L"$MW_high", kLargestDouble);

    // "$TD" counts 32-bit points: a raw scan is TD points, 4 x TD bytes.
    m_nTD = integerOr(m_Acquisition, L"$TD", 0);
    m_nPoints = m_nTD;
    if (!raw) {
        m_nSI = integerOr(m_Processing, L"$SI", 0);
        // Processed data replaces the TD point count with SI.
        m_nPoints = m_nSI;
        if (m_bSeries) {
            m_nBlockWidth = integerOr(m_Processing, L"$XDIM", 0);
            // Block width comes from the processing $XDIM and block height from the
            // second-dimension $XDIM.
            m_nBlockHeight = integerOr(m_Processing2, L"$XDIM", 0);
        }
    }

    m_dML1 = doubleOr(m_Acquisition, L"$ML1", 0);
    m_dML2 = doubleOr(m_Acquisition, L"$ML2", 0);
    m_dML3 = doubleOr(m_Acquisition, L"$ML3", 0);
    // Raw data is always mode 6. Time-of-flight uses mode 4 when |ML3| is below 1e-32 and mode 5
    // otherwise. Other data uses $Calmet, or mode 6 when that cannot be read.
    if (raw)
        m_nCalibrationMode = 6;
    else if (m_bTimeOfFlight)
        m_nCalibrationMode = std::fabs(m_dML3) < kNoQuadraticTerm ? 4 : 5;
    else if (!m_Acquisition.GetCalibrationMethod(L"$Calmet", m_nCalibrationMode))
        m_nCalibrationMode = 6;

    if (!m_bTimeOfFlight) {
        // Time-of-flight leaves the detection mode and FR_low at their reset value 0.
        if (!m_Acquisition.GetDetectionMode(L"$DM", m_nDetectionMode))
            m_nDetectionMode = 0;
        m_dFRLow = doubleOr(m_Acquisition, L"$FR_low", 0);
    }
    m_dSW = doubleOr(m_Acquisition, L"$SW", 0);
    if (!raw && !m_bTimeOfFlight)
        m_dSW = doubleOr(m_Processing, L"$SW_p", m_dSW);
    LONG tilt = 0;
    m_bTiltYes = source->GetYesNo(L"$TILT", tilt) && tilt == 1;
    m_dDW = doubleOr(m_Acquisition, L"$DW", 0);
    m_dDelay = doubleOr(m_Acquisition, L"$DELAY", 0);
    return true;
}

// Every scan the parameters promise must lie inside the file: a scan of
// points x 4 bytes, the scan count, and for a processed series the blocks
// (whole blocks along the scan, none of width or height 0).
bool CBrukerDataIO::CheckSizes(LONGLONG fileSize)
{
    if (m_nPoints <= 0 || m_nScans <= 0 || fileSize <= 0)
        return false;
    // 128-bit arithmetic keeps products of LONG counts from overflowing before the comparison.
    const Wide size = static_cast<Wide>(fileSize);
    const Wide points = static_cast<Wide>(m_nPoints);
    // Even a single scan must fit in the file.
    if (points * 4 > size)
        return false;
    const Wide last = static_cast<Wide>(m_nScans) - 1;
    if (m_Kind == ProcessedData && m_bSeries) {
        // The points must be whole block widths; a zero width or height is rejected, which also
        // keeps ReadScan from dividing by zero.
        if (m_nBlockWidth <= 0 || m_nBlockHeight <= 0 || m_nPoints % m_nBlockWidth != 0)
            return false;
        const Wide width = static_cast<Wide>(m_nBlockWidth);
        const Wide height = static_cast<Wide>(m_nBlockHeight);
        const Wide q = last / height;
        const Wide r = last % height;
        // The last piece of the last scan ends here.
        const Wide end = 4 * (q * points * height + (points - width) * height + (r + 1) * width);
        return end <= size;
    }
    // Plain layout: for example, 2 scans of 1024 points need 8192 bytes.
    return (last + 1) * points * 4 <= size;
}

bool CBrukerDataIO::ReadBytes(LONGLONG offset, size_t points, int32_t* into) const
{
    // An error or the end of the file before the last point: the scan is
    // not whole.
    const size_t bytes = points * sizeof(int32_t);
    // A short read counts as a failure, the same as an error.
    return ks::readUpTo(m_fd, into, bytes, static_cast<uint64_t>(offset)) == static_cast<ssize_t>(bytes);
}

bool CBrukerDataIO::ReadScan(LONG scan)
{
    if (!m_bOpen || scan > m_nScans)
        return false;
    // Scans 0 and below map to index 0, that is, scan 1.
    const LONGLONG index = scan > 1 ? scan - 1 : 0;
    const LONGLONG points = m_nPoints;
    if (m_Kind == ProcessedData && m_bSeries) {
        const LONGLONG width = m_nBlockWidth;
        const LONGLONG height = m_nBlockHeight;
        // q picks the row of blocks and r the line inside it. A scan is points/width pieces of
        // `width` points, each piece 4 × width × height bytes after the one before.
        const LONGLONG q = index / height;
        const LONGLONG r = index % height;
        const LONGLONG first = 4 * (q * points * height + r * width);
        for (LONGLONG k = 0; k < points / width; ++k)
            if (!ReadBytes(first + k * 4 * width * height, static_cast<size_t>(width), m_Raw.data() + k * width))
                return false;
    } else if (!ReadBytes(index * points * 4, static_cast<size_t>(points), m_Raw.data())) {
        return false;
    }
    // Bytes are swapped when the file order differs from the host's, such as big-endian data (1)
    // on a little-endian host.
    const bool swap = (m_bByteOrder == 1) != kHostBigEndian;
    // NC is clamped to ±2000 and the factor is 2^-NC. NC = -3 gives factor 8, so a stored 80
    // becomes 10. With NC ≥ 0 the factor is at most 1 and values are kept as read.
    const LONG nc = std::max(-kMaxScaleExponent, std::min(kMaxScaleExponent, m_nNC));
    const double factor = std::ldexp(1.0, -nc);
    for (LONGLONG i = 0; i < points; ++i) {
        int32_t v = m_Raw[static_cast<size_t>(i)];
        if (swap)
            SwapBytes4(&v);
        m_Values[static_cast<size_t>(i)] = factor > 1 ? ClampToFloat(v / factor) : static_cast<float>(v);
    }
    return true;
}

double CBrukerDataIO::Calibrate(LONG i) const
{
    // j is the 1-based point number. N is the spectral width per step: SW/(n-1). L is 0 in
    // detection mode 1, otherwise FR_low. Modes 0, 1 and 3 count from the last point (n - j).
    const double n = m_nPoints;
    const double j = static_cast<double>(i) + 1;
    const double L = m_nDetectionMode == 1 ? 0.0 : m_dFRLow;
    const double N = m_nPoints > 1 ? m_dSW / (n - 1) : 0.0;
    switch (m_nCalibrationMode) {
    case 0: {
        const double f = (n - j) * N + L;
        return m_dML1 / (f + m_dML2);
    }
    case 1: {
        const double f = (n - j) * (N + L);
        const double x = m_dML2 - f;
        if (x == 0)
            return 0;
        const double root = std::sqrt(m_dML1 * m_dML1 - 4 * m_dML3 * x);
        // $TILT chooses which root of the quadratic is used.
        return m_bTiltYes ? (root - m_dML1) / (2 * x) : (-m_dML1 - root) / (2 * x);
    }
    case 2:
        // Linear from ML3 over a span of ML2: with n = 5, ML3 = 100 and ML2 = 400, point 0 is 100
        // and point 4 is 500.
        return m_nPoints > 1 ? m_dML3 + m_dML2 * i / (n - 1) : m_dML3;
    case 3: {
        const double f = (n - j) * (N + L);
        return m_dML1 / f + m_dML3 / (f * f) + m_dML2;
    }
    case 4: {
        // Flight time t = i·DW + DELAY − ML2, and the mass is ML1·t²/1e12. A negative t keeps its
        // sign in the mass.
        const double t = i * m_dDW + m_dDelay - m_dML2;
        const double m = m_dML1 * t * t / 1e12;
        return t < 0 ? -m : m;
    }
    case 5: {
        const double t = i * m_dDW + m_dDelay;
        const double A = 1e12 / m_dML1;
        const double radicand = A - (m_dML2 - t) * 4 * m_dML3;
        if (radicand < 0)
            return std::numeric_limits<double>::infinity();  // beyond every limit: ends the spectrum
        const double d = (std::sqrt(radicand) - std::sqrt(A)) / (2 * m_dML3);
        return d * d;
    }
    default:
        // Mode 6 and any other mode give the 1-based point number.
        return j;
    }
}

bool CBrukerDataIO::GetCalibratedSpectrum(LONG scan, CMassSpectrum& spectrum)
{
    if (!m_bOpen || !ReadScan(scan))
        return false;
    m_nLastScan = scan;
    // The time is in minutes: an interval of 2 s makes scan 31 start at 1.0. Without an interval
    // the scan number is used.
    const double rt = m_dScanInterval > 0 ? (scan - 1) * m_dScanInterval / 60.0 : static_cast<double>(scan);
    spectrum.SetTitle(m_Title);
    spectrum.SetStartRT(rt);
    spectrum.SetEndRT(rt);
    spectrum.SetFirstScan(scan);
    spectrum.SetLastScan(scan);
    spectrum.SetCentroid(false);
    // A negative low mass is treated as 0.
    const double low = m_dLowMass > 0 ? m_dLowMass : 0.0;
    const double high = m_dHighMass;
    // No room for the points: std::bad_alloc goes on to the interface,
    // which answers E_OUTOFMEMORY, not a scan that cannot be read.
    if (spectrum.GetCount() != m_nPoints && !spectrum.SetSize(m_nPoints, false, false, false))
        return false;
    double* masses = spectrum.Masses();
    double* intensities = spectrum.Intensities();
    const bool everyPoint = m_nCalibrationMode == 6;
    LONG count = 0;
    for (LONG i = 0; i < m_nPoints; ++i) {
        const double m = Calibrate(i);
        if (!everyPoint) {
            // The first point above the high limit ends the spectrum, and later points are not
            // examined; NaN and too-low points are only skipped.
            if (m > high)
                break;
            if (std::isnan(m) || m < low)
                continue;
        }
        masses[count] = m;
        intensities[count] = m_Values[static_cast<size_t>(i)];
        ++count;
    }
    // Shrinks the spectrum to the points actually kept.
    spectrum.Resize(count);
    spectrum.Invalidate();
    return true;
}

bool CBrukerDataIO::TIC(LONG& count, std::vector<double>& times, std::vector<double>& intensities)
{
    if (!m_bOpen)
        return false;
    // std::bad_alloc goes on to the interface (E_OUTOFMEMORY).
    times.assign(static_cast<size_t>(m_nScans), 0.0);
    intensities.assign(static_cast<size_t>(m_nScans), 0.0);
    CMassSpectrum spectrum;
    // One spectrum is reused for every scan, and each call also updates m_nLastScan. On a failure
    // the vectors keep whatever was filled, and count is left unchanged.
    for (LONG scan = 1; scan <= m_nScans; ++scan) {
        if (!GetCalibratedSpectrum(scan, spectrum))
            return false;
        times[static_cast<size_t>(scan - 1)] = spectrum.GetStartRT();
        intensities[static_cast<size_t>(scan - 1)] = spectrum.GetTIC();
    }
    count = m_nScans;
    return true;
}

bool CBrukerDataIO::ReadPrecursors(std::vector<double>& list) const
{
    list.clear();
    std::wstring text;
    if (!m_Acquisition.GetString(L"$PI", text))
        return false;
    double masses[4];
    size_t position = 0;
    // ParseBrukerReal advances `position`, so the four values are read in sequence, and all four
    // must parse.
    for (double& mass : masses)
        if (!ParseBrukerReal(text, position, mass))
            return false;
    for (double mass : masses)
        if (mass != kNoPrecursor)
            list.push_back(mass);
    return true;
}

bool CBrukerDataIO::ReadSpectrumFromSource(const std::wstring& dataSource, const std::wstring& scanText,
                                           CMassSpectrum& spectrum)
{
    if (!OpenDataSource(dataSource))
        return false;
    LONG scan = 0;
    std::wstring text = scanText;
    Trim(text);
    // The parse result is ignored; a failed parse leaves scan at 0, and the check below rejects 0.
    ParseBrukerInteger(text, scan);
    const bool ok = scan > 0 && scan <= ScanCount() && GetCalibratedSpectrum(scan, spectrum);
    // Close is called whether or not the read worked; the parameters and the layout stay until the
    // next Reset.
    Close();
    return ok;
}
