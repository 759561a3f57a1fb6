// The end of a program's run: what it wrote to standard output either
// reached its file or pipe, or the program says it did not and fails.
// Without this, a full disk or a file-size limit cuts the output short
// while the program ends with status 0, and the next step of a script
// goes on with half a file.
//
// finishStandardOutput flushes std::cout and stdout (either way of
// writing may have been used; std::cout may have its own buffer) and
// looks at their error state, which also keeps a failure of an earlier
// write whose data is gone. When all went out it answers `status`.
// Otherwise it writes "PROGRAM: standard output: REASON" to standard
// error and answers the greater of `status` and `failedStatus`, so a
// program keeps a worse status of its own. REASON is the system's text
// for the failing flush; where stdio dropped the reason with the buffer
// it could not write (the program's last write failed), the reason every
// write to standard output fails with now (a full device, a file at the
// process's size limit, a file system without a free block), else "an
// earlier write failed". A pipe closed by its reader (EPIPE: SIGPIPE was
// ignored or blocked) ends the process by SIGPIPE at its default action,
// silently, as a write would have with the default action.
//
// Called once, where main returns; nothing should write to standard
// output afterwards. Standard error is written unbuffered and not
// checked: there is nowhere left to say that it failed.
#pragma once

namespace ks {

int finishStandardOutput(const char* program, int status, int failedStatus = 1);

}  // namespace ks
