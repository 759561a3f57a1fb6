// Where a virtual writer's file grows until it is finished.
//
// The engine's writer appends to its file as it goes, so a file whose
// writer dies half-way would lie at its name looking like a run still
// being acquired. The writers therefore let the engine write a working
// file beside the name (ks::ReplacingFile: unnamed where the file system
// allows, else a hidden ".NAME.PID-N.writing") through the descriptor
// made for it (the engine opens no name a file could be swapped under)
// and move it there only once the engine has finished it: until then the
// name shows nothing, or the file it held before, which stays intact.
//
// A name that is no regular file to be replaced (a folder, a FIFO, a
// device, a name that cannot be reached, a file the process may not
// write) is handed to the engine as it is, so the engine refuses it with
// its own error and never waits on it. Where no working file can be made
// beside a name (a missing or unwritable folder, a file whose owner or
// group the save could not keep), the engine gets no name and answers
// that it cannot create its file; it never writes in place.
//
// Not copyable; the destructor discards what was not committed.
#pragma once

#include "ksreplacingfile.h"

#include <memory>
#include <string>

namespace zylvir {

class WorkingFile {
public:
    enum class Kind {
        Unnamed,  // the engine writes an unnamed file
        Hidden,   // the engine writes a hidden file beside the name
        Target,   // the engine gets the name as it is
        None,     // the engine gets no name
    };

    // `allowUnnamed` false makes the working file a hidden one (tests).
    explicit WorkingFile(const std::wstring& target, bool allowUnnamed = true);

    // The path the engine's writer names (and creates, where enginefd()
    // is -1).
    const std::wstring& enginePath() const { return m_enginePath; }
    // The working file for the engine to write through; -1 when the
    // engine gets the name as it is, or no name.
    int engineFd() const { return m_file ? m_file->fd() : -1; }
    Kind kind() const { return m_kind; }

    // Gives the finished working file the target's name (replacing what
    // was there, keeping its permissions and owner) and makes the move
    // durable. False, with nothing moved, when it cannot.
    bool commit() { return m_file && m_file->commit(); }
    // Why the last commit failed, in words (empty when it did not).
    std::string why() const { return m_file ? m_file->why() : std::string(); }
    // Removes the working file (an unnamed one simply goes).
    void discard()
    {
        if (m_file)
            m_file->discard();
    }

private:
    std::unique_ptr<ks::ReplacingFile> m_file;
    std::wstring m_enginePath;
    Kind m_kind = Kind::Target;
};

}  // namespace zylvir
