// virtualraw: writes a short MS run and a short UV run as raw files of the
// Tavrion data system through the virtual writers of Ombrel2, created by
// their ProgIDs, as a program outside the system would.
//
//   virtualraw MS-FILE UV-FILE
//
// The MS run: identity, run header, trailer, status-log and tune headers
// and records, two method scan events (a profile survey and a dependent
// MS2), and three cycles of a survey scan and an MS2 scan on its strongest
// peak. The UV run: identity with two channel labels, run time, an error
// log entry and 40 readings of two channels. Exit 0; 1 when a writer
// cannot be made, cannot make its file or a write fails (standard error
// names the file, the member and the reason); 2 for bad arguments (the
// argument named, then the usage).
#include "zylvir.h"

#include "ksactivation.h"
#include "kscomerror.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksreplacingfile.h"
#include "kscomptr.h"
#include "kshive.h"
#include "ksstdout.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: virtualraw MS-FILE UV-FILE\n"
    "Writes a short MS run and a short UV run through the virtual writers\n"
    "Ombrel2.ZylVirMS and Ombrel2.ZylVirUV (register Ombrel2.so with\n"
    "ksregsvr first).\n";

// Stops at the first failing member, saying which; `file` and `reason`
// are filled where the writer's file is at fault.
struct Failed {
    const char* member;
    HRESULT code;
    std::string file;
    std::string reason;
};

void check(const char* member, HRESULT hr)
{
    if (FAILED(hr))
        throw Failed{member, hr, {}, {}};
}

LPWSTR text(const wchar_t* s) { return const_cast<LPWSTR>(s); }

std::string folderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// What likely made the writer's file fail to be written: a file-size
// limit that is set, or a full file system; empty when neither is seen.
std::string likelyWriteCause(const std::string& file)
{
    struct rlimit limit {};
    struct statvfs fs {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return ": a file-size limit of " + std::to_string(limit.rlim_cur) + " bytes is set";
    if (::statvfs(folderOf(file).c_str(), &fs) == 0 && fs.f_bavail == 0)
        return ": the file system is full";
    return "";
}

// The engine's code for a file that would pass what a raw file may hold.
constexpr LONG kWriterTooLarge = 10;

std::string notWritten(const std::string& file, LONG code)
{
    if (code == kWriterTooLarge)
        return "the raw file would pass 2 GiB";
    return "the file could not be written (the writer's error " + std::to_string(code) + ")" + likelyWriteCause(file);
}

// Why a writer could not make its file. Its error code says little (1
// cannot be created, 2 not a regular file; 11 when its first bytes could
// not be written), so the name and its folder are looked at, and the
// system's reason is named.
std::string whyNotMade(const std::string& file, LONG code)
{
    if (code != 1 && code != 2)
        return notWritten(file, code);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && errno != ENOENT)
        return std::strerror(errno);  // a name too long, a path through a file
    if (::stat(file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return "a folder, not a file";
        if (S_ISFIFO(st.st_mode))
            return "a FIFO, not a regular file";
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return "a device, not a regular file";
        if (!S_ISREG(st.st_mode))
            return "not a regular file";
        // A file its owner keeps from being written is never replaced.
        if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
            return std::strerror(errno);
        // Nor one whose owner or group the save could not keep.
        const ks::ReplacingFile probe(file);
        if (probe.target() == ks::ReplacingFile::Target::Refused && probe.error() == EPERM)
            return probe.why();
    }
    const std::string folder = folderOf(file);
    if (::stat(folder.c_str(), &st) != 0)
        return "no folder " + folder + " (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (::access(folder.c_str(), W_OK) != 0)
        return "no file can be made in " + folder + " (" + std::strerror(errno) + ")";
    // A folder deleted while it is the current one (or while the program
    // runs) still answers stat, but takes no new file.
    if (st.st_nlink == 0)
        return "the folder " + folder + " was deleted (" + std::strerror(ENOENT) + ")";
    // Else what the folder answers to a new file.
    const int probe = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0)
        ::close(probe);
    else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return "no file can be made in " + folder + " (" + std::strerror(errno) + ")";
    return "the writer's error " + std::to_string(code);
}

// The writer's failure note without the file's name in front (the
// message names the file); empty when it left none.
std::string noteOfWriter(const std::string& file)
{
    std::string note = ks::reg::utf8FromWide(ks::takeFailureNote());
    if (note.compare(0, file.size() + 2, file + ": ") == 0)
        note.erase(0, file.size() + 2);
    return note;
}

// Why a member failed once the file was made: the writer's note says why
// the disk failed it, else its error state says whether its file could
// not be written.
template <class I>
std::string whyNotWritten(I* writer, const std::string& file, const char* member)
{
    if (std::string note = noteOfWriter(file); !note.empty())
        return note + likelyWriteCause(file);
    LONG code = 0;
    if (FAILED(writer->get_ErrorCode(&code)))
        return std::strcmp(member, "Close") == 0 ? "the finished file could not be moved under its name" : "";
    if (code == 0)
        return "";  // the writer refused the call itself
    return notWritten(file, code);
}

// A writer created by its ProgID with its file created; a file the engine
// cannot make is the writer's error state, not a failed Create.
template <class I>
ks::ComPtr<I> createWriter(const wchar_t* progId, const std::wstring& file)
{
    CLSID clsid{};
    check("CLSIDFromProgID", CLSIDFromProgID(progId, &clsid));
    ks::ComPtr<I> writer;
    check("CoCreateInstance",
          CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KS_IID(I), reinterpret_cast<void**>(&writer)));
    std::wstring name = file;
    ks::clearFailureNote();
    check("Create", writer->Create(name.data()));
    LONG isError = 0;
    check("IsError", writer->get_IsError(&isError));
    if (isError) {
        LONG code = 0;
        writer->get_ErrorCode(&code);
        const std::string path = ks::reg::utf8FromWide(file);
        std::string note = code == 1 || code == 2 ? std::string() : noteOfWriter(path);
        throw Failed{"Create", E_FAIL, path, note.empty() ? whyNotMade(path, code) : note + likelyWriteCause(path)};
    }
    return writer;
}

// Runs the writes of one file, naming the file and the reason when one
// fails. The writer's release then discards its unfinished working file:
// what the name held before stays as it was.
template <class I, class Writes>
void writeRun(const wchar_t* progId, const std::wstring& file, Writes&& writes)
{
    ks::ComPtr<I> writer = createWriter<I>(progId, file);
    ks::clearFailureNote();
    try {
        writes(writer.get());
    } catch (Failed& f) {
        f.file = ks::reg::utf8FromWide(file);
        f.reason = whyNotWritten(writer.get(), f.file, f.member);
        throw;
    }
}

// Little-endian bytes of a record or a scan's packets.
struct Bytes {
    std::vector<unsigned char> b;
    template <class T>
    Bytes& put(T value)
    {
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        b.insert(b.end(), raw, raw + sizeof(T));
        return *this;
    }
    LONG size() const { return LONG(b.size()); }
};

// ---------------------------------------------------------------- the MS run

constexpr LONG kSurveyKey = LONG(1) << 16 | 1;  // event 1 of segment 1
constexpr double kLow = 300.0, kHigh = 320.0, kStep = 0.05;

// One profile packet: an isotope cluster around `mz` (charge 2) on a
// flat baseline.
Bytes surveyPacket(double mz, double height, double* tic, double* basePeak)
{
    std::vector<std::pair<double, double>> points;
    *tic = 0;
    double best = -1;
    for (double x = kLow; x <= kHigh + 1e-9; x += kStep) {
        double y = 2.0;
        for (int k = 0; k < 3; ++k) {
            const double d = (x - (mz + 0.5 * k)) / 0.02;
            y += height * std::pow(0.6, k) * std::exp(-0.5 * d * d);
        }
        points.emplace_back(x, y);
        *tic += y;
        if (y > best) {
            best = y;
            *basePeak = x;
        }
    }
    Bytes p;
    p.put(kLow).put(kHigh).put(uint32_t(points.size())).put(uint32_t(0));
    for (const auto& [x, y] : points) {
        p.put(y).put(x).put(0.0f).put(int32_t(0)).put(uint8_t(0));
        for (int i = 0; i < 7; ++i)
            p.put(uint8_t(0));
    }
    return p;
}

// The writes of the MS run; answers the scans written.
LONG writeMSRun(IZylVirMS* w)
{
    check("WriteInstID", w->WriteInstID(text(L"Virtual Orbit"), text(L"VO-1"), text(L"EX-0001"), text(L"1.0"),
                                        text(L"Example run")));
    check("WriteRunHeaderInfo",
          w->WriteRunHeaderInfo(1.0, 0.01, text(L"written by virtualraw"), text(L"three cycles")));

    check("SetTrailerHeaderNumFields", w->SetTrailerHeaderNumFields(4));
    check("SetTrailerHeaderField", w->SetTrailerHeaderField(0, text(L"Scan Event:"), MS_DataTypes_LONG, 0));
    check("SetTrailerHeaderField", w->SetTrailerHeaderField(1, text(L"Master Index:"), MS_DataTypes_LONG, 0));
    check("SetTrailerHeaderField", w->SetTrailerHeaderField(2, text(L"Charge State:"), MS_DataTypes_SHORT, 0));
    check("SetTrailerHeaderField", w->SetTrailerHeaderField(3, text(L"Monoisotopic M/Z:"), MS_DataTypes_DOUBLE, 4));
    check("WriteTrailerHeader", w->WriteTrailerHeader());

    check("SetStatusLogHeaderNumFields", w->SetStatusLogHeaderNumFields(2));
    check("SetStatusLogHeaderField", w->SetStatusLogHeaderField(0, text(L"Spray Voltage (kV):"), MS_DataTypes_FLOAT, 2));
    check("SetStatusLogHeaderField", w->SetStatusLogHeaderField(1, text(L"Vacuum OK:"), MS_DataTypes_YESNO, 0));
    check("WriteStatusLogHeader", w->WriteStatusLogHeader());

    check("SetTuneDataHeaderNumFields", w->SetTuneDataHeaderNumFields(2));
    check("SetTuneDataHeaderField", w->SetTuneDataHeaderField(0, text(L"Capillary Temp (C):"), MS_DataTypes_DOUBLE, 1));
    check("SetTuneDataHeaderField", w->SetTuneDataHeaderField(1, text(L"Source:"), MS_DataTypes_WCHAR_STRING, 8));
    check("WriteTuneDataHeader", w->WriteTuneDataHeader());
    Bytes tune;
    tune.put(275.0);
    for (wchar_t c : std::wstring(L"ESI\0\0\0\0\0", 8))
        tune.put(uint16_t(c));
    check("WriteTuneData", w->WriteTuneData(tune.b.data()));

    // The method's survey event; each MS2 scan carries its own event.
    MS_ScanEvent survey;
    std::memset(&survey, 0, sizeof survey);
    check("InitializeScanEvent", w->InitializeScanEvent(&survey));
    survey.ePolarity = MS_Positive;
    survey.eScanData = MS_Profile;
    survey.eIonizationMode = MS_Electrospray;
    survey.eScanType = MS_Fullsc;
    survey.eMSOrder = MS_ms;
    survey.nNumMassRanges = 1;
    survey.arrMassRanges[0] = {kLow, kHigh};
    check("InitMethodScanEvents", w->InitMethodScanEvents());
    check("SetMethodScanEvent", w->SetMethodScanEvent(1, 1, &survey));
    check("WriteMethodScanEvents", w->WriteMethodScanEvents());

    LONG scan = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        const double t = 0.1 + 0.2 * cycle;
        const double precursor = 305.0 + 4.0 * cycle;
        const float voltage = 3.5f + 0.1f * float(cycle);
        Bytes status;
        status.put(voltage).put(uint8_t(1));
        check("WriteStatusLog", w->WriteStatusLog(float(t), status.b.data()));

        // The survey: profile packets in the raw form.
        double tic = 0, basePeak = 0;
        Bytes packet = surveyPacket(precursor, 1000.0 * (cycle + 1), &tic, &basePeak);
        check("InitializeScanIndex", w->InitializeScanIndex(scan, MS_PacketTypes_PROF_SP_TYPE));
        check("WriteInstData", w->WriteInstData(packet.b.data(), packet.size(), MS_PacketTypes_PROF_SP_TYPE));
        MS_ScanIndex index{};
        index.nScanNumber = ++scan;
        index.nScanTypeIndex = kSurveyKey;
        index.nPacketType = MS_PacketTypes_PROF_SP_TYPE;
        index.dStartTime = t;
        index.dTIC = tic;
        index.dBasePeakMass = basePeak;
        index.dBasePeakIntensity = 1000.0 * (cycle + 1) + 2.0;
        index.dLowMass = kLow;
        index.dHighMass = kHigh;
        check("WriteScanIndex2", w->WriteScanIndex2(&index));
        Bytes trailer;
        trailer.put(int32_t(1)).put(int32_t(0)).put(int16_t(0)).put(0.0);
        check("WriteTrailer", w->WriteTrailer(trailer.b.data()));

        // The dependent MS2 on the cluster's first peak: centroid peaks.
        check("InitializeScanIndex", w->InitializeScanIndex(scan, MS_PacketTypes_LR_SP_TYPE));
        const MS_DataPeak fragments[] = {
            {150.0, precursor - 97.98, 0.0f, 0},
            {420.0, precursor - 18.01, 0.0f, 0},
            {80.0, precursor, 0.0f, 0},
        };
        check("WriteInstData2", w->WriteInstData2(3, const_cast<MS_DataPeak*>(fragments)));
        MS_ScanEvent ms2 = survey;
        ms2.eScanData = MS_Centroid;
        ms2.eDependent = MS_Dependent;
        ms2.eMSOrder = MS_ms2;
        ms2.nNumMassRanges = 1;
        ms2.arrMassRanges[0] = {100.0, precursor + 5.0};
        ms2.nNumPrecursorMasses = 1;
        ms2.arrPrecursorMasses[0] = precursor;
        ms2.arrPrecursorEnergies[0] = 35.0;
        ms2.arrPrecursorEnergiesValid[0] = 1;
        MS_ScanIndex dependent{};
        dependent.nScanNumber = ++scan;
        dependent.nPacketType = MS_PacketTypes_LR_SP_TYPE;
        dependent.dStartTime = t + 0.05;
        dependent.dTIC = 650.0;
        dependent.dBasePeakMass = precursor - 18.01;
        dependent.dBasePeakIntensity = 420.0;
        dependent.dLowMass = 100.0;
        dependent.dHighMass = precursor + 5.0;
        check("WriteScanIndex", w->WriteScanIndex(&dependent, &ms2));
        Bytes ms2Trailer;
        ms2Trailer.put(int32_t(2)).put(int32_t(1)).put(int16_t(2)).put(precursor);
        check("WriteTrailer", w->WriteTrailer(ms2Trailer.b.data()));
    }
    check("Close", w->Close());
    return scan;
}

void writeMS(const std::wstring& file)
{
    LONG scans = 0;
    writeRun<IZylVirMS>(L"Ombrel2.ZylVirMS", file, [&scans](IZylVirMS* w) { scans = writeMSRun(w); });
    std::printf("MS run: %d scans in %s\n", int(scans), ks::printableText(file).c_str());
}

// ---------------------------------------------------------------- the UV run

// The writes of the UV run.
void writeUVRun(IZylVirUV* w, int scans)
{
    // Labels 1 and 3: the file lists two channels.
    check("WriteInstID", w->WriteInstID(text(L"Virtual UV"), text(L"VU-2"), text(L"EX-0002"), text(L"1.0"),
                                        text(L"254 nm"), text(L""), text(L"280 nm"), nullptr));
    check("WriteRunHeaderInfo", w->WriteRunHeaderInfo(1.0));
    check("WriteErrorLog", w->WriteErrorLog(0.5f, text(L"Lamp intensity low")));
    for (int i = 0; i < scans; ++i) {
        const double t = 0.025 * i;
        const double peak = std::exp(-0.5 * std::pow((t - 0.5) / 0.05, 2));
        const double readings[2] = {5.0 + 100.0 * peak, 3.0 + 40.0 * peak};
        unsigned char bytes[sizeof readings];
        std::memcpy(bytes, readings, sizeof readings);
        check("WriteInstData", w->WriteInstData(bytes, LONG(sizeof bytes), MS_PacketTypes_CHANNEL_UV_TYPE, 2));
        MS_UVScanIndex index{MS_PacketTypes_CHANNEL_UV_TYPE, 2, t, readings[0] + readings[1]};
        check("WriteScanIndex", w->WriteScanIndex(&index));
    }
    check("Close", w->Close());
}

void writeUV(const std::wstring& file)
{
    const int scans = 40;
    writeRun<IZylVirUV>(L"Ombrel2.ZylVirUV", file, [scans](IZylVirUV* w) { writeUVRun(w, scans); });
    std::printf("UV run: %d scans of 2 channels in %s\n", scans, ks::printableText(file).c_str());
}

// A bad argument: the word named, then the usage.
int badArguments(const std::string& message)
{
    std::fprintf(stderr, "virtualraw: %s\n%s", message.c_str(), kUsage);
    return 2;
}

int run(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return badArguments("unknown option \"" + ks::printableText(argv[i]) + "\" (a file named so: ./" +
                                ks::printableText(argv[i]) + ")");
        if (argv[i][0] == '\0')
            return badArguments(std::string(i == 1 ? "MS-FILE" : "UV-FILE") + " is empty");
    }
    if (argc != 3)
        return badArguments("takes MS-FILE UV-FILE; got " + std::to_string(argc - 1) + " argument" +
                            (argc == 2 ? "" : "s"));
    // Past a file-size limit a write fails and is reported, instead of the
    // signal ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        writeMS(ks::reg::wideFromUtf8(argv[1]));
        writeUV(ks::reg::wideFromUtf8(argv[2]));
    } catch (const Failed& f) {
        // The reason may name the file's folder.
        const std::string file = ks::printableText(f.file), reason = ks::printableText(f.reason);
        if (std::strcmp(f.member, "Create") == 0 && !f.file.empty()) {
            // A run that is there and may not be written over was not to be
            // made.
            const bool there = ks::isRegularFile(f.file);
            std::fprintf(stderr, "virtualraw: cannot %s %s: %s\n", there ? "write" : "make", file.c_str(),
                         reason.c_str());
        } else if (!f.file.empty()) {
            std::fprintf(stderr, "virtualraw: writing %s failed at %s (0x%08X)%s%s\n", file.c_str(), f.member,
                         unsigned(f.code), reason.empty() ? "" : ": ", reason.c_str());
        } else {
            std::fprintf(stderr, "virtualraw: %s failed: %s\n", f.member,
                         ks::reg::utf8FromWide(_com_error(f.code).ErrorMessage()).c_str());
            // Asked only when they are not: a writer whose module file is
            // gone, or a registry that cannot be read, is named by the
            // platform's line above with what mends it.
            if (f.code == CO_E_CLASSSTRING || f.code == REGDB_E_CLASSNOTREG)
                std::fprintf(stderr, "virtualraw: the writers are not registered: run ksregsvr on Ombrel2.so\n");
        }
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return ks::finishStandardOutput("virtualraw", run(argc, argv));
}
