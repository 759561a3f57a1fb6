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

}  // namespace ks
