// The one rule by which a call that answers a result code turns an
// exception from its body into a code: every C call of the platform and
// every interface member (ks::noThrow) goes through it, each with its own
// codes.
//
//   LONG RegOpenKeyExW(...)
//   {
//       return ks::answered(ERROR_OUTOFMEMORY, ERROR_INVALID_FUNCTION, [&]() -> LONG { ... });
//   }
//
// Memory running short answers `shortage`: std::bad_alloc, and
// std::length_error as well. A string or vector asked to grow past the
// most it can hold throws length_error instead of asking the allocator;
// such a size comes from the same place as one the allocator refuses (a
// count read from a file, a list grown by doubling) and needs more memory
// than there is, so the caller hears one thing whichever limit it met
// first. Any other exception answers `failure`. `undo`, when given, runs
// first in either case, to release what the body had handed out.
#pragma once

#include <new>
#include <stdexcept>

namespace ks {

template <class Code, class Body, class Undo>
Code answered(Code shortage, Code failure, Body&& body, Undo&& undo) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        undo();
        return shortage;
    } catch (const std::length_error&) {
        undo();
        return shortage;
    } catch (...) {
        undo();
        return failure;
    }
}

template <class Code, class Body>
Code answered(Code shortage, Code failure, Body&& body) noexcept
{
    return answered(shortage, failure, static_cast<Body&&>(body), [] {});
}

}  // namespace ks
