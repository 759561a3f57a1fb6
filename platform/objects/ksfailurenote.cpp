/*
 * Keeps one failure note per thread, with a flag saying whether noteProbeFailure left it; every
 * other setter resets that flag.
 */
#include "ksfailurenote.h"

#include "ksfiles.h"

#include <cerrno>
#include <cstring>

namespace ks {

namespace {

thread_local std::wstring t_note;
// Whether t_note is a probe's (noteProbeFailure), not another failure's.
thread_local bool t_probe = false;

}  // namespace

void setFailureNote(const std::wstring& text)
{
    t_note = text;
    t_probe = false;
}

void clearFailureNote()
{
    t_note.clear();
    t_probe = false;
}

std::wstring takeFailureNote()
{
    std::wstring note;
    // Swapping moves the text out and leaves the thread's note empty in one step.
    note.swap(t_note);
    t_probe = false;
    return note;
}

bool probeFailureNoted()
{
    return t_probe;
}

std::wstring takeProbeFailure()
{
    // A note set by anything other than noteProbeFailure stays in place for a later
    // takeFailureNote.
    return t_probe ? takeFailureNote() : std::wstring();
}

bool noteProbeFailure(const std::wstring& file, int error)
{
    switch (error) {
    case 0:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
    case EACCES:
        return false;
    default:
        // For example, EIO on L"a.dat" gives L"a.dat: " followed by strerror's text.
        t_note = file + L": " + wideFromFileName(std::strerror(error));
        t_probe = true;
        return true;
    }
}

}  // namespace ks
