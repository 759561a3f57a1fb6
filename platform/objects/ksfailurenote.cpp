#include "ksfailurenote.h"

#include "ksfiles.h"

#include <cerrno>
#include <cstring>

namespace ks {

namespace {

thread_local std::wstring t_note;

}  // namespace

void setFailureNote(const std::wstring& text)
{
    t_note = text;
}

void clearFailureNote()
{
    t_note.clear();
}

std::wstring takeFailureNote()
{
    std::wstring note;
    note.swap(t_note);
    return note;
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
        t_note = file + L": " + wideFromFileName(std::strerror(error));
        return true;
    }
}

}  // namespace ks
