// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef TEMPORARYFILE_H
#define TEMPORARYFILE_H

#include <QtCore/QFile>
#include <QtCore/QString>

// The file a download is written into before it replaces its target: made
// by the tool itself, exclusively, in the target's directory, and held open
// from creation to the rename or removal, so that every step works on this
// file and never on whatever someone else has put at a name meanwhile.
// While it is held it cannot be taken for a leftover of a killed run (POSIX:
// a lock on it; Windows: its share mode). One source file per platform
// implements it (temporaryfile_posix.cpp, temporaryfile_windows.cpp).
class TemporaryFile
{
public:
    TemporaryFile() = default;
    // Removes the file if it is still there and still this one.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Creates ".remotefetch-XXXXXX.part" in directory, readable and writable
    // by the user only until it is committed. The first time a run meets a
    // directory it removes the temporaries that killed runs left there (the
    // tool's names, regular files of the running user that nobody holds).
    // Returns false with the system's cause in error.
    bool create(const QString &directory, QString &error);

    // Takes over name in directory, a file an earlier run kept (a partial
    // download to continue), as if this object had created it: opened
    // without following a link and without blocking, and taken only if it is
    // a regular file of the running user with one link (POSIX; Windows: not
    // a reparse point, one link, the user's) that no other run holds (it is
    // locked as create() locks). Positioned at its end. Returns false with
    // the cause in error, touching nothing.
    bool adopt(const QString &directory, const QString &name, QString &error);

    // The open file, for the library to write into.
    QFile &file() { return m_file; }
    QString path() const { return m_path; }

    // Gives the file its final mode and renames it to name in the same
    // directory, replacing whatever is there (a file, a link: never written
    // through). The mode is what the umask gives a new file, or the
    // permission bits of the file being replaced if the running user owns
    // it (POSIX: and it has no other link). If someone else has moved the file away or removed it, what it
    // holds is still what is renamed (POSIX). Returns an empty string or the
    // cause of the failure.
    QString commit(const QString &name);
    // As commit(), but never replaces anything: when an entry has name (or
    // gets it at the last instant), nothing is renamed, taken is set and the
    // file stays this object's. The rename itself refuses an existing name
    // (POSIX: renameat2 with RENAME_NOREPLACE, else a link and the old name's
    // removal; Windows: a rename by handle that does not replace), so nothing
    // put there after a check is ever overwritten.
    QString commitNew(const QString &name, bool &taken);
    // Renames the file, as it is, to name in the same directory (a partial
    // file kept). Returns an empty string or the cause.
    QString keepAs(const QString &name);
    // Removes the file, if the name still names it. Returns an empty string
    // or the cause.
    QString remove();
    // Leaves the file at its name, as it is (a partial file taken over with
    // adopt() and kept again), and lets it go.
    void keep() { release(); }

    // For an interruption's fallback (platform.h's InterruptGuard), on its
    // own thread while the file's thread is still in a library call that
    // writes into file(): they work on the descriptors only, and leave them
    // and the QFile as they are, since the process ends next. The size of
    // what the file holds, or -1.
    qint64 heldSize() const;
    // Renames the file to name in the same directory, or removes it when
    // name is empty, if its name still names it. Returns whether it did.
    bool abandon(const QString &name);

private:
    // Whether the directory that key identifies is met for the first time in
    // this run (temporaryfile.cpp); leftovers are removed only then.
    static bool firstInRun(const QByteArray &directoryKey);
    // Renames the file to name, with mode (-1: as it is); replace false: only
    // if nothing has name, else taken is set.
    QString moveTo(const QString &name, int mode, bool replace = true, bool *taken = nullptr);
    void release();

    QFile m_file;
    QString m_path;
    QString m_name;
    qintptr m_directory = -1; // POSIX: a descriptor of the directory
    qintptr m_handle = -1; // POSIX: the file's descriptor; Windows: its HANDLE
};

#endif // TEMPORARYFILE_H
