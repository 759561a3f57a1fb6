/*
 * Owns the working file and the engine writer made over it, with the caller's name and a flag set
 * when any member failed. create makes the working file, then the writer through the caller's
 * factory, and stores both only after both exist. close finishes the writer, and moves the working
 * file to the caller's name only when the writer finished without error and nothing failed.
 * noteEngineError turns the engine's error message into the thread's failure note under the
 * caller's file name.
 */
#include "zylvirwriterfile.h"

#include "ksfailurenote.h"
#include "kshive.h"

#include <new>

namespace zylvir {

WriterFile::~WriterFile()
{
    // The destructor closes only an open writer and ignores the result.
    if (m_writer)
        close();
}

HRESULT WriterFile::create(const wchar_t* name, const MakeWriter& make) noexcept
{
    close();
    if (!name)
        return E_POINTER;
    if (!*name)
        return E_INVALIDARG;
    try {
        auto file = std::make_unique<WorkingFile>(name);
        // The factory may throw: members are assigned only after both objects exist, so an
        // exception leaves the object closed by the close above.
        auto writer = make(file->enginePath(), file->engineFd());
        m_name = name;
        m_failed = false;
        m_file = std::move(file);
        m_writer = std::move(writer);
        noteEngineError();  // a file made whose first bytes could not be written
        return S_OK;
    } catch (const std::bad_alloc&) {
        close();
        return m_notAllocated;
    } catch (...) {
        // The local working file and writer are destroyed here, so nothing stays open.
        return E_FAIL;
    }
}

HRESULT WriterFile::close() noexcept
{
    if (!m_writer)
        return m_noWriter;
    bool written = false;
    // A file already marked failed skips Finish, since it is dropped anyway.
    if (!m_failed) {
        try {
            m_writer->Finish();
            written = !m_writer->IsError();
        } catch (...) {
            noteEngineError();
            return E_FAIL;
        }
    }
    if (!written)
        noteEngineError();
    m_writer.reset();
    const bool moved = written && m_file->commit();
    if (written && !moved) {
        try {
            ks::setFailureNote(m_name + L": the finished file could not be stored (" +
                               ks::reg::wideFromUtf8(m_file->why()) + L")");
        } catch (...) {
        }
    }
    m_file.reset();  // discards a working file that was not moved
    m_name.clear();
    m_failed = false;
    return moved ? S_OK : E_FAIL;
}

void WriterFile::noteEngineError() const noexcept
{
    try {
        if (!m_writer || !m_writer->IsError())
            return;
        std::wstring why = m_writer->GetErrorMessage();
        // The engine's message begins with the working file's path; that prefix is replaced by the
        // caller's name, so "W: no space" becomes "N: no space".
        const std::wstring engineName = (m_file ? m_file->enginePath() : m_name) + L": ";
        if (why.compare(0, engineName.size(), engineName) == 0)
            why.erase(0, engineName.size());
        ks::setFailureNote(m_name + L": " + why);
    } catch (...) {
        // No note: the result code still says the member failed.
    }
}

HRESULT WriterFile::getFileName(BSTR* out) const noexcept
{
    if (!m_writer)
        return m_noWriter;
    if (!out)
        return E_POINTER;
    // A non-null *out is refused, so a string the caller still holds is never overwritten.
    if (*out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(m_name.data(), UINT(m_name.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT WriterFile::isError(LONG* out) const noexcept
{
    return answer(out, [this] { return LONG(m_writer->IsError() ? 1 : 0); });
}

HRESULT WriterFile::errorCode(LONG* out) const noexcept
{
    return answer(out, [this] { return LONG(m_writer->GetErrorCode()); });
}

HRESULT WriterFile::isValid(LONG* out) const noexcept
{
    if (!out)
        return E_POINTER;
    *out = m_writer ? 1 : 0;
    return S_OK;
}

}  // namespace zylvir
