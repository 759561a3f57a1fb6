// The builder: a model written as one file image.
#include "rawbuilder.h"

#include "rawformat.h"
#include "rawtesthooks.h"

#include "kshive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawengine {

namespace {

// What the file format cannot hold is refused before a byte is written.
void checkModel(const FileData& data)
{
    auto eventFits = [](const CScanEvent& e) {
        return e.reactions.size() <= kMaxReactions && e.massRanges.size() <= kMaxMassRanges;
    };
    if (data.controllers.size() > size_t(format::kMaxControllers))
        throw EngineError("more controllers than a raw file holds");
    for (const ControllerData& c : data.controllers) {
        if (c.kind < 0 || c.kind >= kDeviceKindCount)
            throw EngineError("controller of unknown kind " + std::to_string(c.kind));
        if (c.kind == kDeviceOther && !c.scans.empty())
            throw EngineError("a controller of kind 5 has no scans");
        if ((c.trailer.hasHeader || !c.trailer.records.empty() || c.tune.hasHeader || !c.tune.records.empty() ||
             c.methodEvents.Count() > 0) &&
            c.kind != kDeviceMS)
            throw EngineError("trailer, tune data and method events belong to a mass spectrometer");
        for (const auto& [key, e] : c.methodEvents.Events())
            if (!eventFits(e))
                throw EngineError("a method scan event beyond what an event holds");
        for (const ScanRecord& s : c.scans)
            if (s.hasEvent && !eventFits(s.event))
                throw EngineError("a scan event beyond what an event holds");
    }
}

}  // namespace

std::string SerializeRawFile(const FileData& data, const BuildOptions& options)
{
    detail::checkpoint("SerializeRawFile");
    checkModel(data);
    std::string chunks = format::fileChunks(data);
    if (!options.extraChunks.empty()) {
        std::string extra;
        for (const auto& [tag, payload] : options.extraChunks) {
            if (tag.size() != 4)
                throw EngineError("a chunk tag has four characters");
            const char t[5] = {tag[0], tag[1], tag[2], tag[3], 0};
            extra += format::chunk(format::tag(t), payload);
        }
        // After the file information and the sequence row.
        size_t at = 0;
        for (int i = 0; i < 2; ++i) {
            format::Reader head(reinterpret_cast<const uint8_t*>(chunks.data()) + at + 4, 4);
            at += format::kChunkHeaderSize + head.u32();
        }
        chunks.insert(at, extra);
    }
    std::string out = format::preamble(data.info.version, data.info.acquisitionFlags);
    out += chunks;
    if (options.writeEnd) {
        format::Writer crc;
        crc.u32(format::crc32(reinterpret_cast<const uint8_t*>(chunks.data()), chunks.size()));
        out += format::chunk(format::kTagEnd, crc.bytes());
    }
    return out;
}

void WriteRawFile(const std::wstring& path, const FileData& data, const BuildOptions& options)
{
    const std::string bytes = SerializeRawFile(data, options);
    std::wstring p = path;
    std::replace(p.begin(), p.end(), L'\\', L'/');
    const std::string file = ks::reg::utf8FromWide(p);
    auto failed = [&file](const char* what, int err) {
        return EngineError(file + ": " + what + " (" + std::strerror(err) + ")");
    };
    // The name is never opened: a FIFO there would hold the open, and one
    // that is no regular file is not replaced.
    if (file.empty())
        throw failed("cannot be created", ENOENT);
    std::string target = file;
    struct stat old {};
    const bool replacing = ::stat(file.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        throw failed("cannot be created", EISDIR);
    if (replacing && !S_ISREG(old.st_mode))
        throw EngineError(file + ": not a regular file");
    if (!replacing && errno != ENOENT)
        throw failed("cannot be created", errno);
    if (replacing) {
        // A link to a file: the file it names is replaced, not the link.
        if (char* real = ::realpath(file.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }

    // The bytes go to a hidden file beside the name, which is moved there
    // once it is whole: a write that fails or is killed leaves what the
    // name held as it was (a killed one leaves the hidden file too).
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::atomic<unsigned> s_written{0};
    std::string working;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        working = folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(++s_written) +
                  ".writing";
        fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw failed("cannot be created", errno);
    bool ok = format::writeAllAt(fd, bytes, 0) && (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) &&
              (::fsync(fd) == 0 || errno == EINVAL);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(working.c_str());
        throw failed("cannot be written", err);
    }
    if (::rename(working.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(working.c_str());
        throw failed("cannot be written", err);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace rawengine
