// The engine's file calls as a test sees and steers them: a VFS over the
// system's, made the default while an EngineFiles lives, so every
// connection the library opens goes through it. It counts the reads of
// database files (pages the engine read, and so decrypted and checked)
// and fails a journal's sync when told to.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace audittest {

class EngineFiles {
public:
    EngineFiles()
    {
        s_self = this;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "audittest-files";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = &EngineFiles::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~EngineFiles()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
        s_self = nullptr;
    }
    EngineFiles(const EngineFiles&) = delete;
    EngineFiles& operator=(const EngineFiles&) = delete;

    // Reads of a main database file so far.
    uint64_t databaseReads = 0;
    // Fails the next sync of a rollback journal, this many times: one that
    // comes after the database file itself was synced (the journal's last
    // sync of a commit, when the new pages are already in the file), or one
    // that comes before (the pages are not written yet).
    enum When { AfterDatabase, BeforeDatabase };
    When failWhen = AfterDatabase;
    int failJournalSyncs = 0;
    int journalSyncsFailed = 0;

private:
    struct File {
        sqlite3_file base;
        int flags;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* f = self(file);
        std::memset(f, 0, sizeof(File));
        f->flags = flags;
        const int rc = s_self->m_real->xOpen(s_self->m_real, name, f->real(), flags, outFlags);
        if (rc == SQLITE_OK && f->real()->pMethods)
            f->base.pMethods = &s_methods;
        return rc;
    }
    static int close(sqlite3_file* f) { return self(f)->real()->pMethods->xClose(self(f)->real()); }
    static int read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
    {
        if (self(f)->flags & SQLITE_OPEN_MAIN_DB)
            ++s_self->databaseReads;
        return self(f)->real()->pMethods->xRead(self(f)->real(), out, amount, offset);
    }
    static int write(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset)
    {
        return self(f)->real()->pMethods->xWrite(self(f)->real(), in, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        return self(f)->real()->pMethods->xTruncate(self(f)->real(), size);
    }
    static int sync(sqlite3_file* f, int flags)
    {
        if (self(f)->flags & SQLITE_OPEN_MAIN_DB) {
            s_self->m_databaseSynced = true;
        } else if (self(f)->flags & SQLITE_OPEN_MAIN_JOURNAL) {
            const bool after = s_self->m_databaseSynced;
            s_self->m_databaseSynced = false;
            if (s_self->failJournalSyncs > 0 && after == (s_self->failWhen == AfterDatabase)) {
                --s_self->failJournalSyncs;
                ++s_self->journalSyncsFailed;
                return SQLITE_IOERR_FSYNC;
            }
        }
        return self(f)->real()->pMethods->xSync(self(f)->real(), flags);
    }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size)
    {
        return self(f)->real()->pMethods->xFileSize(self(f)->real(), size);
    }
    static int lock(sqlite3_file* f, int level) { return self(f)->real()->pMethods->xLock(self(f)->real(), level); }
    static int unlock(sqlite3_file* f, int level)
    {
        return self(f)->real()->pMethods->xUnlock(self(f)->real(), level);
    }
    static int checkReservedLock(sqlite3_file* f, int* out)
    {
        return self(f)->real()->pMethods->xCheckReservedLock(self(f)->real(), out);
    }
    static int fileControl(sqlite3_file* f, int op, void* arg)
    {
        return self(f)->real()->pMethods->xFileControl(self(f)->real(), op, arg);
    }
    static int sectorSize(sqlite3_file* f) { return self(f)->real()->pMethods->xSectorSize(self(f)->real()); }
    static int deviceCharacteristics(sqlite3_file* f)
    {
        return self(f)->real()->pMethods->xDeviceCharacteristics(self(f)->real());
    }

    // Version 1: no shared memory (no WAL) and no memory map, neither of
    // which the library uses.
    static inline const sqlite3_io_methods s_methods = {
        1,     &EngineFiles::close, &EngineFiles::read, &EngineFiles::write, &EngineFiles::truncate,
        &EngineFiles::sync, &EngineFiles::fileSize, &EngineFiles::lock, &EngineFiles::unlock,
        &EngineFiles::checkReservedLock, &EngineFiles::fileControl, &EngineFiles::sectorSize,
        &EngineFiles::deviceCharacteristics,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    static inline EngineFiles* s_self = nullptr;

    sqlite3_vfs* m_real;
    sqlite3_vfs m_vfs;
    bool m_databaseSynced = false;
};

}  // namespace audittest
