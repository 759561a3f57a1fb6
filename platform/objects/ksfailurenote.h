// Why a call of this thread failed, beside its HRESULT: a short text a
// component leaves for a person where a result code cannot say it (which
// file of a dataset it could not read, and why), and a program shows with
// its own message. The data-services interfaces carry result codes only
// and no object offers error objects; the note belongs to the runtime, one
// per thread of the process, so a program reads what a component it called
// in the same process left.
//
// A component sets the note where it fails. A program clears it before a
// call and takes it only after that call failed: a note left by a step
// that was then passed by (dataset access trying another provider) would
// name the wrong thing after a success.
#pragma once

#include <string>

#include "kstypes.h"

namespace ks {

KS_PLATFORM_API void setFailureNote(const std::wstring& text);
KS_PLATFORM_API void clearFailureNote();
// The note, cleared; empty when none was left.
KS_PLATFORM_API std::wstring takeFailureNote();

// For a reader asked whether a path is of its kind that could not read
// the file deciding it (`error`, an errno): it answers "not mine", and
// notes "file: reason" so that the user is told of the failure, not of a
// format no reader takes. An error that only says the file is not there
// or is no file (ENOENT, ENOTDIR, EISDIR, EINVAL, ELOOP, ENAMETOOLONG), or
// a refusal (EACCES, told from the permissions), leaves no note. Answers
// whether a note was left.
KS_PLATFORM_API bool noteProbeFailure(const std::wstring& file, int error);
// Whether the note is one noteProbeFailure left (no other set since).
KS_PLATFORM_API bool probeFailureNoted();
// The note, cleared, when probeFailureNoted; otherwise empty, and the
// note stays as it is.
KS_PLATFORM_API std::wstring takeProbeFailure();

}  // namespace ks
