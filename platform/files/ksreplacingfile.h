// A file written beside its name and put there only when complete: a
// write that fails (full disk, file-size limit, I/O error) or a process
// killed half-way leaves the file the name held before as it was, or no
// file where there was none. A partly written file must never lie at the
// name, where a reader would take it for a shorter one.
//
// The file being written is unnamed where the file system allows
// (O_TMPFILE), so a writer killed while writing leaves nothing behind;
// elsewhere (network file systems) it is a hidden file beside the name
// (".NAME.PID-N.writing"; a name longer than 200 bytes is cut there and
// followed by "~" and a hash of the whole name), made with O_EXCL,
// removed on failure and left by a killed writer, flagged as unfinished
// and ending in no reader's extension. Every name is taken in the folder
// as opened when the file is made, so a path near the longest the system
// takes is still written. It is written through fd() (a writer that
// needs a path may open path(), but a name can change under it).
// Committed, it is synced, gets what decides who may use the file it
// replaces (below), an unnamed file is linked in under a hidden name,
// renamed over the name (only if the hidden name still holds this very
// file) and the folder is synced. A name that links to a file replaces
// the file linked to, so the link stays.
//
// What a replaced file keeps: who may use it. Its owner and group, its
// permission bits (special bits included), its access ACL (an inherited
// default ACL is dropped where it had none) and its user extended
// attributes ("user.*"). A save that cannot keep one of them is refused,
// the old file left as it was: a non-root process that is not the file's
// owner, or not in its group, is refused when it is made (target()
// Refused, error() EPERM, why() names what cannot be kept); an owner and
// group the super-user cannot give (a full quota), an ACL or attribute
// that cannot be read or set fail prepare() and commit(). Until then the
// new file is its writer's alone (0600). What it does not keep: security
// and trusted attributes (the new file's own), its inode, links and times.
//
// In commit(), from the link to the rename the calling thread holds back
// every signal that would end the process (EndingSignalsHeld), so one that
// comes there ends it once the name holds the new file. What can still be
// left beside the name (a SIGKILL or a power loss in that moment, a signal
// another thread of the process took, one that ended a writer between its
// own prepare() and commit(), a killed writer of a hidden file) is removed
// by the next ReplacingFile of that name, in any process: a writer keeps
// its file marked while it lives (on network file systems too), and a
// file beside a name that no mark holds was left by a writer that ended,
// whatever machine or PID namespace it ran in (one rule for every file
// made beside a name: markInUse and removeEndedBeside, below).
//
// What is not a regular file is never replaced: target() says what
// stands at the name, so that each writer decides what it does with a
// folder, a FIFO or a device. With `writeSpecialInPlace` a FIFO, socket
// or device is opened where it is (nothing stored there can be kept; a
// FIFO without a reader fails at once instead of blocking).
//
// Paths are UTF-8 with '/' separators. Not copyable; the destructor
// discards what was not committed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ks {

class ReplacingFile {
public:
    // What stands at the name (links followed) when the file is made.
    enum class Target {
        New,      // nothing, or a link to nothing: a new file is made there
        File,     // a regular file the process may write: it is replaced
        Folder,   // never replaced; error() EISDIR
        Special,  // a FIFO, socket or device: never replaced; error()
                  // EINVAL unless written in place
        Refused,  // no name, a name ending in '/', a path stat refuses
                  // (error() says why), a file the process may not
                  // write (EACCES), or one whose owner or group it could
                  // not keep (EPERM, see why()): left as it is
    };
    // What is being written.
    enum class Kind {
        None,     // nothing: not made, committed or discarded
        Unnamed,  // an O_TMPFILE in the target's folder
        Hidden,   // a hidden file beside the name
        InPlace,  // the special file at the name itself
    };

    struct Options {
        bool allowUnnamed = true;          // false: always a hidden file
        unsigned newFileMode = 0666;       // before the umask
        bool writeSpecialInPlace = false;  // open a FIFO or device where it is
    };

    explicit ReplacingFile(const std::string& target);
    ReplacingFile(const std::string& target, const Options& options);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    Target target() const { return m_target; }
    Kind kind() const { return m_kind; }
    // The descriptor to write through (read-write, except in place); -1
    // when there is nothing to write (see error()).
    int fd() const { return m_fd; }
    // The path of what is written: "/proc/self/fd/N" for an unnamed file,
    // the hidden file's path (which may pass the length the system opens
    // by name), or the name itself in place. Empty when there is nothing
    // to write. Write through fd(): a name can be swapped meanwhile.
    const std::string& path() const { return m_path; }
    // The errno of the last failure (making the file, a write, commit());
    // 0 when there was none.
    int error() const { return m_error; }
    // The last failure in words: what of the file a save could not keep
    // (its owner and group, its ACL and attributes; a sticky folder), else
    // the system's reason. Empty when there was none.
    std::string why() const;

    // Writes all of `size` bytes at the file's offset (short writes and
    // EINTR continued). False with error() when the system refuses (a full
    // disk, the file-size limit): the file is then never put in place.
    bool write(const void* data, std::size_t size);
    bool write(const std::string& bytes);

    // Makes the written bytes durable, gives the file the permissions and
    // owner it is to have, links an unnamed file in under its hidden name
    // and closes what was written (keeping the file open for the rename),
    // without putting it at the name: a writer of several files prepares
    // them all before committing any, so that a full disk (or a folder
    // that takes no new name, or a close that reports a lost write) shows
    // while every name still holds its old file; then only the renames
    // remain. False on a failure (the caller discards). Nothing to do in
    // place.
    bool prepare();
    // Prepares what was not prepared and puts the file at the target's
    // name (in place: closes it). False, with the target as it was and
    // the written file dropped, when any step fails or nothing is open.
    bool commit();
    // Drops what was written; the target stays as it was.
    void discard();

private:
    void make(bool allowUnnamed, unsigned mode);
    void removeEndedWriters();
    bool settle();  // synced, and given who may use it
    bool stage();   // named beside the target and closed
    bool putInPlace();
    bool fail(int err, const std::string& why = std::string());

    std::string m_name;    // the target, links resolved once a file stands there
    std::string m_folder;
    std::string m_base;    // the name within its folder
    std::string m_path;
    std::string m_hidden;  // the hidden file's name in the folder, while there is one
    int m_dir = -1;        // the folder
    Target m_target = Target::Refused;
    Kind m_kind = Kind::None;
    int m_fd = -1;
    int m_error = 0;
    int m_writeError = 0;  // a write that failed: nothing is committed
    std::string m_why;
    bool m_prepared = false;
    bool m_settled = false;
    unsigned m_mode = 0;  // the replaced file's permission bits
    unsigned m_uid = 0, m_gid = 0;
};

// The name a file of this process made beside `name` (a path) carries
// until it takes the name: in the same folder, "." NAME "." PID "-" N
// `ending`, NAME cut to 200 bytes at a character, N new in the process.
std::string nameBeside(const std::string& name, const std::string& ending);
// Makes a new file under nameBeside(name, ending) (`mode` less the umask;
// never over a file that stands there) and marks it in use (markInUse)
// for as long as the descriptor answered stays open, as ReplacingFile
// makes and marks its own (one routine makes both). The file is marked
// before it takes the name (made unnamed and linked in) where the folder
// allows; on a file system that keeps no locks it stays unmarked, and no
// clean-up there can judge it. Answers the descriptor (read-write, close-on-exec, above 2) and
// sets `made`, or -1 with errno (nothing is left then). Close it only
// once the file has its name, or was removed: closing it ends the mark.
int makeBeside(const std::string& name, const std::string& ending, unsigned mode, std::string& made);
// Marks the file open on `fd` in use until that open file is closed: the
// one mark of every file made beside a name (ReplacingFile's, makeBeside's).
// A lock the open file holds on the byte at 2^62, far past any engine's
// own locks, seen by every machine that shares the file system whatever
// the writer's process number means there: a write lock where it is open
// for writing (a clean-up's claim and the mark then exclude each other),
// a read lock where it is open for reading only; an exclusive flock where
// the kernel has no open-file locks. 0, or the errno (EAGAIN or EACCES: a
// clean-up claimed the file first).
int markInUse(int fd);
// Whether a file beside a name was left by a writer that ended has one
// answer, for every file made beside a name: it was when no mark holds it
// (markInUse's; a lock an older writer held over the whole file counts),
// whatever its process number names here; a
// marked file is kept wherever its writer runs, and so is one that cannot
// be opened (another user's). makeBeside's files take their name already
// marked, so a clean-up never judges a live one. The clean-up claims what
// it judges (the mark's byte) and removes it while the claim holds, and
// only while its name still holds the file judged: ReplacingFile's own
// ".writing" files go so when it is made, and so does what these remove.

// Removes the files beside `name` named so with `ending` whose writers
// ended (what writers killed half-way left), each after the files named
// as it is followed by one of `companions` (a database engine's journal
// beside the file it built; a folder, with the files in it). Answers the
// paths removed.
std::vector<std::string> removeEndedBeside(const std::string& name, const std::string& ending,
                                           const std::vector<std::string>& companions = {});
// The same for the files in `folder` whose names `leftBeside` takes: what
// writers of an earlier naming left (the registry's "NAME.tmp-XXXXXX",
// the settings file's "NAME.PID-N"), under the lock those writers took.
std::vector<std::string> removeEndedNamed(const std::string& folder,
                                          const std::function<bool(const std::string& name)>& leftBeside);
// The files beside `name` named so with `ending` whose writers ended, by
// the same judgement, without removing them. What is to be removed is
// removed by removeEndedBeside, which holds the claim while it removes: a
// name answered here is no longer claimed once answered.
std::vector<std::string> namesBesideOfEndedProcesses(const std::string& name, const std::string& ending);

// What replaceWhole did.
struct WholeReplacement {
    bool done = false;
    // What stood at the name: a Folder or Special one is refused, nothing
    // made or changed.
    ReplacingFile::Target target = ReplacingFile::Target::Refused;
    bool made = false;  // a file to write was made (false: refused at once)
    int error = 0;      // as ReplacingFile::error() and why(), when not done
    std::string why;

    bool notRegular() const
    {
        return target == ReplacingFile::Target::Folder || target == ReplacingFile::Target::Special;
    }
};
// The one way bytes held whole replace a file: `size` bytes of `data` put
// at `name` through a ReplacingFile (written, prepared, committed), or
// nothing changed. What is not a regular file is refused, never opened
// nor replaced. `beforeCommit`, when given, is called with the descriptor
// of the prepared file (its bytes synced, its permissions given) before it
// takes the name: 0, or an errno that drops it.
WholeReplacement replaceWhole(const std::string& name, const void* data, std::size_t size,
                              const std::function<int(int fd)>& beforeCommit = nullptr);

namespace testhook {
// Called (when not null) in commit() after an unnamed file was linked in
// under its hidden name (a hidden file: before its rename) and before the
// rename, with the signals held. Process-wide, for tests.
void setBetweenLinkAndRename(void (*hook)());
}  // namespace testhook

}  // namespace ks
