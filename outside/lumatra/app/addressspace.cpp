/*
 * Measures the process's soft address-space limit and how much it has mapped, and judges whether
 * that limit leaves room for the script engine's reservation plus the rest of the program.
 * currentAddressSpace uses only system calls and a stack buffer; the other functions build on its
 * result, and the message is made only when room is short.
 */
#include "addressspace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumatra {

AddressSpace currentAddressSpace()
{
    AddressSpace space;
    rlimit limit{};
    // An unlimited soft limit stays 0.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space.limit = limit.rlim_cur;
    // The first field of statm: the pages mapped.
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[128];
        // A failed read gives n = -1, which leaves pages and mapped at 0; only the leading digits
        // are taken.
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        std::uint64_t pages = 0;
        for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            pages = pages * 10 + std::uint64_t(text[i] - '0');
        space.mapped = pages * std::uint64_t(sysconf(_SC_PAGESIZE));
    }
    return space;
}

std::uint64_t addressSpaceNeeded(const AddressSpace& space)
{
    return space.mapped + kScriptEngineReserve + kProgramBesides;
}

bool enoughAddressSpace(const AddressSpace& space)
{
    return space.limit == 0 || space.limit >= addressSpaceNeeded(space);
}

QString addressSpaceShortfall(const AddressSpace& space)
{
    if (enoughAddressSpace(space))
        return QString();
    const std::uint64_t needed = addressSpaceNeeded(space);
    constexpr std::uint64_t kMiB = 1 << 20;
    // In whole MiB, and in the KiB that ulimit -v takes.
    const std::uint64_t neededMiB = (needed + kMiB - 1) / kMiB;
    return QStringLiteral("the address-space limit (ulimit -v) is %1 MiB, and lumatra needs at least %2 MiB: its "
                          "script engine alone reserves %3 MiB when it starts. Raise the limit (ulimit -v %4) or "
                          "lift it (ulimit -v unlimited)")
        .arg(space.limit / kMiB)
        .arg(neededMiB)
        .arg(kScriptEngineReserve / kMiB)
        .arg(neededMiB * 1024);
}

}  // namespace lumatra
