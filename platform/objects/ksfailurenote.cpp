#include "ksfailurenote.h"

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

}  // namespace ks
