// Room for the script engine. When it is made, the engine reserves 2 GiB
// of address space for its compiled code in one piece, and under a lower
// address-space limit (ulimit -v) it ends the process with SIGSEGV and no
// word. The program looks first and says what it needs.
#pragma once

#include <QString>

#include <cstdint>

namespace lumatra {

// What the engine reserves, and what the window, the plug-ins and their
// threads take besides, beyond what the program has mapped when it looks
// (measured on the release build: see the README).
constexpr std::uint64_t kScriptEngineReserve = std::uint64_t(2) << 30;
constexpr std::uint64_t kProgramBesides = std::uint64_t(128) << 20;

struct AddressSpace {
    // The soft limit (RLIMIT_AS), 0 where there is none.
    std::uint64_t limit = 0;
    // What the process has mapped now.
    std::uint64_t mapped = 0;
};

// The process's limit and what it has mapped (without allocating: a
// check made before anything else, also in a forked child).
AddressSpace currentAddressSpace();

// The limit the program needs, given what it has mapped; and whether the
// limit leaves that room (no limit does).
std::uint64_t addressSpaceNeeded(const AddressSpace& space);
bool enoughAddressSpace(const AddressSpace& space);

// Empty where the limit leaves room for the engine and the rest of the
// program beyond what is mapped; else the message saying what is needed.
QString addressSpaceShortfall(const AddressSpace& space);

}  // namespace lumatra
