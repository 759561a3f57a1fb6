// A spectrum file written beside its name and put there only when
// complete: a write that fails (full disk, file-size limit, I/O error) or
// a process killed half-way leaves the file the name held before as it
// was, or no file where there was none. A partly written spectrum must
// never lie at the name, where it would read back as a shorter one.
//
// The file being written is unnamed where the file system allows
// (O_TMPFILE), so a killed writer leaves nothing behind; elsewhere it is
// a hidden file beside the name (".NAME.PID-N.writing", removed on
// failure, left flagged as unfinished by a killed writer), which no
// reader takes for a spectrum file (it does not end in ".txt"). It gets
// the permissions (and, where allowed, the owner) of the file it
// replaces, or those a newly created file gets. A name that is a link to
// a file replaces the file linked to, so the link stays. A name that
// already is something other than a regular file (a device such as
// /dev/null, a FIFO) is written in place: there is nothing stored to
// keep, and it must not be replaced by a file.
//
// Not copyable; the destructor discards what was not committed.
#pragma once

#include <string>

namespace ks_text {

class ReplacingFile {
public:
    // Opens the file to be written for `target` (UTF-8 path); Fd() is -1
    // when none could be made (no such folder, a folder that cannot be
    // written, a target that is a folder).
    explicit ReplacingFile(const std::string& target, bool allowUnnamed = true);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int Fd() const { return m_fd; }

    // Makes the written bytes durable and puts the file at the target's
    // name. False, with the target as it was, when any step fails.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Discard();

private:
    enum class Kind { None, Unnamed, Hidden, InPlace };
    bool PutInPlace();

    std::string m_target;
    std::string m_folder;
    std::string m_base;        // the target's own name
    std::string m_hiddenPath;  // the hidden file, while there is one
    Kind m_kind = Kind::None;
    int m_fd = -1;
    bool m_replacing = false;  // a regular file stands at the target
    unsigned m_mode = 0;       // its permission bits
    unsigned m_uid = 0, m_gid = 0;
};

}  // namespace ks_text
