// The data server's reader on a dataset of several experiments written
// from the input, opened as a user's path reaches it: the dataset folder,
// an experiment's folder, its raw data or its processed data, and a
// folder beside the experiments. Whatever the bytes, an open ends in an
// error or in functions whose spectra, chromatograms and choice by time
// answer, reading experiment after experiment through one reader that
// holds at most one data file open; a path beside the experiments never
// opens.
//
// Input: byte 0 gives the number of experiments E (1 + byte % 6) and the
// path opened after the dataset folder (byte / 6 % (3 E + 2)): 3 k, 3 k + 1
// and 3 k + 2 are experiment k's folder, raw data and processed data, 3 E
// the folder beside the experiments and 3 E + 1 a file in it. Then one
// byte of flags per experiment (1: a series "<n>.ser", 2: time of flight,
// 4: named "e<n>", which filters nothing, 8: no processing); then per
// experiment a 16-bit little-endian length and that many bytes of
// parameter text (every acqu, acqus, proc, procs, proc2, proc2s), and a
// length and that many bytes of data (raw and processed). Bytes missing
// at the end are empty.
//
// Every open lists the whole dataset and reads each experiment's
// parameters, so an input opens the dataset folder and one other path
// (the fuzzer picks which) rather than all of them. The dataset folder
// stays from one input to the next: only the files whose bytes change
// are written again, and only the experiments that are gone or changed
// shape are removed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brukerdataserver.h"
#include "chromatogram.h"
#include "ksfuzz.h"
#include "massspectrum.h"

namespace {

namespace fs = std::filesystem;

// Work bounds of one input: scans read per function.
const int kMaxScans = 32;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Reader {
    const uint8_t* p;
    size_t left;
    std::string Take()
    {
        size_t length = 0;
        for (int k = 0; k < 2 && left > 0; ++k, ++p, --left)
            length |= static_cast<size_t>(*p) << (8 * k);
        length = std::min(length, left);
        std::string bytes(reinterpret_cast<const char*>(p), length);
        p += length;
        left -= length;
        return bytes;
    }
};

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

size_t OpenFiles()
{
    size_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

void ReadAll(CBrukerDataServerImpl& server, size_t files)
{
    const int functions = server.FunctionCount(0);
    CMassSpectrum s;
    for (int f = 0; f < functions; ++f) {
        server.FunctionName(0, f);
        server.FunctionMSMSType(0, f);
        const int count = server.SpectrumCount(0, f);
        check(count >= 1);
        for (int i = 0; i < count && i < kMaxScans; ++i)
            if (SUCCEEDED(server.Spectrum(0, f, i, s)))
                check(s.GetFirstScan() == i + 1 && s.GetMSOrder() >= 1);
        check(FAILED(server.Spectrum(0, f, count, s)));
        // Back to the first experiment and on again: one reader serves all.
        server.Spectrum(0, 0, 0, s);
        if (count <= kMaxScans) {
            CChromatogram c;
            if (SUCCEEDED(server.TIC(true, 0, f, c)))
                check(c.GetCount() == count);
            const int chosen = server.SpectrumIndexByRT(0, f, 0.5, FunctionRTProximityClosest);
            check(chosen >= -1 && chosen < count);
        }
        check(OpenFiles() <= files + 1);
    }
}

// Bytes of a file as a number: equal numbers stand for equal bytes.
uint64_t Digest(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull ^ bytes.size();
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The files of one experiment, in the order of Experiment::Files.
const int kFiles = 9;

struct Experiment {
    std::string name;  // "" when absent; short enough never to allocate
    bool processed = false;
    uint64_t digests[kFiles] = {};

    // The names of its files below its folder; raw data and processed data
    // by the kind of experiment.
    std::vector<std::string> Files() const
    {
        const bool series = name.find(".ser") != std::string::npos;
        std::vector<std::string> files = {"acqu", "acqus", "SPTYPE", series ? "ser" : "fid"};
        if (processed)
            for (const char* f : {"proc", "procs", "proc2", "proc2s", series ? "2rr" : "1r"})
                files.push_back(std::string("pdata/1/") + f);
        return files;
    }
};

// The dataset folder as the previous inputs left it. An experiment of the
// same name and shape keeps its folder, and a file its bytes when they are
// the same; the state holds nothing on the heap between inputs, so that an
// input never seems to leak.
struct WrittenDataset {
    Experiment experiments[6];

    static const std::string& Root()
    {
        static const std::string root = ks::fuzz::tempDir() + "/dataset";
        return root;
    }

    WrittenDataset()
    {
        std::error_code ec;
        fs::remove_all(Root(), ec);
        fs::create_directories(Root() + "/notes", ec);
        write(Root() + "/notes/minutes.doc", "minutes");
    }

    // Makes experiment slot k hold `wanted` with the bytes given per file;
    // an empty name removes it.
    void Update(int k, const Experiment& wanted, const std::string* bytes)
    {
        Experiment& held = experiments[k];
        std::error_code ec;
        if (held.name != wanted.name || held.processed != wanted.processed) {
            if (!held.name.empty())
                fs::remove_all(Root() + "/" + held.name, ec);
            held = Experiment();
            if (wanted.name.empty())
                return;
            fs::create_directories(Root() + "/" + wanted.name + (wanted.processed ? "/pdata/1" : ""), ec);
            held.name = wanted.name;
            held.processed = wanted.processed;
            for (uint64_t& d : held.digests)
                d = ~0ull;  // nothing written yet
        }
        const std::vector<std::string> files = held.Files();
        for (size_t f = 0; f < files.size(); ++f) {
            const uint64_t digest = Digest(bytes[f]);
            if (digest == held.digests[f])
                continue;
            write(Root() + "/" + held.name + "/" + files[f], bytes[f]);
            held.digests[f] = digest;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int experiments = 1 + data[0] % 6;
    const int path = data[0] / 6 % (3 * experiments + 2);
    Reader in{data + 1, size - 1};
    std::vector<uint8_t> flags;
    for (int k = 0; k < experiments; ++k) {
        flags.push_back(in.left > 0 ? *in.p : 0);
        if (in.left > 0) {
            ++in.p;
            --in.left;
        }
    }

    static WrittenDataset written;
    const fs::path dataset = WrittenDataset::Root();
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) {
        Experiment wanted;
        std::string bytes[kFiles];
        if (k < experiments) {
            const bool series = flags[k] & 1;
            wanted.name = (flags[k] & 4 ? "e" : "") + std::to_string(k + 1) + (series ? ".ser" : "");
            wanted.processed = !(flags[k] & 8);
            const std::string parameters = in.Take();
            const std::string samples = in.Take();
            // acqu, acqus, SPTYPE, raw data, then proc, procs, proc2, proc2s
            // and the processed data.
            bytes[0] = bytes[1] = parameters;
            bytes[2] = flags[k] & 2 ? "tof\n" : "icr\n";
            bytes[3] = bytes[8] = samples;
            bytes[4] = bytes[5] = bytes[6] = bytes[7] = parameters;
            names.push_back(wanted.name);
        }
        written.Update(k, wanted, bytes);
    }

    const size_t files = OpenFiles();
    CBrukerDataServerImpl server;
    if (SUCCEEDED(server.Open(CString(Wide(dataset.string()))))) {
        check(server.FunctionCount(0) >= 1 && server.FunctionCount(0) <= experiments);
        ReadAll(server, files);
    }
    if (path < 3 * experiments) {
        const std::string& name = names[path / 3];
        const fs::path experiment = dataset / name;
        const bool series = name.find(".ser") != std::string::npos;
        const fs::path chosen[] = {experiment, experiment / (series ? "ser" : "fid"),
                                   experiment / "pdata" / "1" / (series ? "2rr" : "1r")};
        if (SUCCEEDED(server.Open(CString(Wide(chosen[path % 3].string()))))) {
            if (name[0] >= '1' && name[0] <= '5')
                check(server.FunctionCount(0) == 1);
            ReadAll(server, files);
        }
    } else {
        const fs::path beside = dataset / "notes";
        check(FAILED(server.Open(CString(Wide((path == 3 * experiments ? beside : beside / "minutes.doc").string())))));
    }
    server.Close();
    check(OpenFiles() == files);
    return 0;
}
