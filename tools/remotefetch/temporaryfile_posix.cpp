// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The POSIX side of temporaryfile.h. Every step goes through a descriptor
// of the directory and one of the file, both opened once: a name is only
// ever created exclusively, renamed or removed, and removed only after
// checking that it still names this file, so an entry that someone swaps in
// (a link, a FIFO, another file) is never opened, written, chmod-ed or
// followed.

#include "temporaryfile.h"

#include "texts.h"

#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char Prefix[] = ".remotefetch-";
static const char Suffix[] = ".part";

static QString systemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

static QByteArray randomName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(Prefix);
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return name + Suffix;
}

// Whether name in the directory is the file open on fd: the same file, not
// a link or another file put there since.
static bool namesFile(int directory, const char *name, int fd)
{
    struct stat atName = {};
    struct stat held = {};
    return ::fstatat(directory, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0
           && atName.st_dev == held.st_dev && atName.st_ino == held.st_ino;
}

// Gives the file open on fd a new name in the directory, as a new link to
// it; impossible once it has no name left (removed).
static bool linkAgain(int directory, int fd, QByteArray &name)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = randomName();
        if (::linkat(AT_FDCWD, self, directory, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Creates the file locked before any other process can see its name: made
// unnamed (O_TMPFILE) and locked, then linked under a new name, which fails
// rather than replace anything. Where the file system has no unnamed files,
// an exclusive create with no link followed, then the lock; a run that
// cleans the directory in the instant between the two could take the new
// file for a leftover.
static int createLocked(int directory, QByteArray &name)
{
#ifdef O_TMPFILE
    const int unnamed = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        ::flock(unnamed, LOCK_EX | LOCK_NB);
        if (linkAgain(directory, unnamed, name))
            return unnamed;
        ::close(unnamed); // no /proc: the other way
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = randomName();
        const int fd = ::openat(directory, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// A leftover is a regular file of the running user with one link, under the
// tool's name, that nobody holds locked. A live run holds its lock from
// before its file has a name; the kernel drops it when the run dies, however
// it dies. Opened without following a link and without blocking (a FIFO
// swapped in), and checked again on the descriptor before the name goes.
static void removeLeftovers(int directory)
{
    const int listed = ::dup(directory);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    const int dirFd = ::dirfd(entries);
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(entries)) {
        const size_t length = std::strlen(entry->d_name);
        if (length < sizeof Prefix + sizeof Suffix - 2 || std::strncmp(entry->d_name, Prefix, sizeof Prefix - 1) != 0
            || std::strcmp(entry->d_name + length - (sizeof Suffix - 1), Suffix) != 0)
            continue;
        struct stat atName = {};
        if (::fstatat(dirFd, entry->d_name, &atName, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(atName.st_mode)
            || atName.st_uid != user)
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held = {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
            && held.st_uid == user && held.st_nlink == 1 && namesFile(dirFd, entry->d_name, fd))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(entries);
}

// A new file of the tool's own holding what the file open on from holds:
// its descriptor, named in name, or -1.
static int copyToNew(int directory, int from, QByteArray &name)
{
    const int to = createLocked(directory, name);
    if (to < 0)
        return -1;
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n == 0)
            return to;
        ssize_t written = 0;
        while (n > 0 && written < n) {
            const ssize_t w = ::write(to, buffer + written, size_t(n - written));
            if (w <= 0)
                break;
            written += w;
        }
        if (n < 0 || written < n)
            break;
        offset += n;
    }
    ::unlinkat(directory, name.constData(), 0);
    ::close(to);
    return -1;
}

bool TemporaryFile::create(const QString &directory, QString &error)
{
    release();
    const int dirFd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = systemError();
        return false;
    }
    struct stat directoryStat = {};
    if (::fstat(dirFd, &directoryStat) != 0
        || firstInRun(QByteArray::number(quint64(directoryStat.st_dev)) + ':'
                      + QByteArray::number(quint64(directoryStat.st_ino))))
        removeLeftovers(dirFd);
    QByteArray name;
    const int fd = createLocked(dirFd, name);
    if (fd < 0) {
        error = systemError();
        ::close(dirFd);
        return false;
    }
    m_directory = dirFd;
    m_handle = fd;
    m_name = QFile::decodeName(name);
    m_path = directory + QLatin1Char('/') + m_name;
    // The library writes through this descriptor; the QFile never closes it,
    // so that it stays valid for the rename and the removal.
    m_file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    return true;
}

bool TemporaryFile::adopt(const QString &directory, const QString &name, QString &error)
{
    release();
    const int dirFd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = systemError();
        return false;
    }
    // O_NONBLOCK: a FIFO put there must not hold the open.
    const int fd
        = ::openat(dirFd, QFile::encodeName(name).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? QString(Texts::partialNotOwn) : systemError();
        ::close(dirFd);
        return false;
    }
    struct stat held = {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() || held.st_nlink != 1) {
        error = Texts::partialNotOwn;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = Texts::partialHeld;
    } else {
        m_directory = dirFd;
        m_handle = fd;
        m_name = name;
        m_path = directory + QLatin1Char('/') + name;
        m_file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
        m_file.seek(m_file.size());
        return true;
    }
    ::close(fd);
    ::close(dirFd);
    return false;
}

// A new file gets what the umask leaves of 0666, as if the tool had created
// the target itself. A file of the running user with one link keeps its
// permission bits; another user's file gives none of them, since that user
// could have set them (0777) to change the file once it is the runner's, and
// nor does a second link to a file of the user's: whoever made it there can
// have picked the user's one file that others may write (0666).
QString TemporaryFile::commit(const QString &name)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat existing = {};
    if (m_directory >= 0
        && ::fstatat(int(m_directory), QFile::encodeName(name).constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(existing.st_mode) && existing.st_uid == ::geteuid() && existing.st_nlink == 1)
        mode = existing.st_mode & 0777;
    return moveTo(name, int(mode));
}

QString TemporaryFile::commitNew(const QString &name, bool &taken)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    taken = false;
    return moveTo(name, int(0666 & ~mask), false, &taken);
}

QString TemporaryFile::keepAs(const QString &name)
{
    return moveTo(name, -1);
}

// A rename that fails with EEXIST rather than replace. A file system without
// RENAME_NOREPLACE gets a second link, which fails the same way, and the old
// name goes.
static int renameNoReplace(int directory, const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    if (::linkat(directory, from, directory, to, 0) != 0)
        return -1;
    ::unlinkat(directory, from, 0);
    return 0;
}

// Someone who may rename entries in the directory may have moved the file
// away and put something else (a link) at its name, or removed it: then the
// file gets a new name of its own first, or, once it has none left, what it
// holds goes into a new file. A rename goes by name, so in the instant
// between that check and the rename they could still swap an entry of
// theirs in: the target is checked after the rename too, and given this
// file again if it does not hold it. What is at name when this returns
// success is the tool's file.
QString TemporaryFile::moveTo(const QString &name, int mode, bool replace, bool *taken)
{
    if (m_handle < 0)
        return systemError(ENOENT);
    const QByteArray target = QFile::encodeName(name);
    m_file.flush();
    for (int attempt = 0; attempt < 10; ++attempt) {
        QByteArray current = QFile::encodeName(m_name);
        if (!namesFile(int(m_directory), current.constData(), int(m_handle))) {
            if (!linkAgain(int(m_directory), int(m_handle), current)) {
                const int copy = copyToNew(int(m_directory), int(m_handle), current);
                if (copy < 0)
                    return QString(Texts::temporaryTakenAway);
                m_file.close();
                ::close(int(m_handle));
                m_handle = copy;
                m_file.open(copy, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
            }
            m_name = QFile::decodeName(current);
        }
        if (mode >= 0 && ::fchmod(int(m_handle), mode_t(mode)) != 0)
            return systemError();
        if (!replace) {
            if (renameNoReplace(int(m_directory), current.constData(), target.constData()) != 0) {
                if (errno == EEXIST && taken)
                    *taken = true;
                return systemError();
            }
        } else if (::renameat(int(m_directory), current.constData(), int(m_directory), target.constData()) != 0) {
            return systemError();
        }
        if (namesFile(int(m_directory), target.constData(), int(m_handle))) {
            release();
            return QString();
        }
        // Someone else's entry, swapped in at the temporary's name, went
        // to a name that was free: it goes, and the next attempt takes it.
        if (!replace)
            ::unlinkat(int(m_directory), target.constData(), 0);
    }
    // What was renamed there last is someone else's entry: it goes.
    if (!namesFile(int(m_directory), target.constData(), int(m_handle)))
        ::unlinkat(int(m_directory), target.constData(), 0);
    return QString(Texts::temporaryTakenAway);
}

// The check and the removal are two steps, but in a directory with the
// sticky bit (/tmp) nobody else can rename this file away in between, and
// in one without it anyone who can write the directory can remove any name
// in it anyway.
QString TemporaryFile::remove()
{
    if (m_handle < 0)
        return QString();
    const QByteArray name = QFile::encodeName(m_name);
    QString cause;
    if (namesFile(int(m_directory), name.constData(), int(m_handle))
        && ::unlinkat(int(m_directory), name.constData(), 0) != 0)
        cause = systemError();
    release();
    return cause;
}

qint64 TemporaryFile::heldSize() const
{
    struct stat held = {};
    return m_handle >= 0 && ::fstat(int(m_handle), &held) == 0 ? qint64(held.st_size) : -1;
}

bool TemporaryFile::abandon(const QString &name)
{
    const QByteArray current = QFile::encodeName(m_name);
    if (m_handle < 0 || !namesFile(int(m_directory), current.constData(), int(m_handle)))
        return false;
    if (name.isEmpty())
        return ::unlinkat(int(m_directory), current.constData(), 0) == 0;
    return ::renameat(int(m_directory), current.constData(), int(m_directory), QFile::encodeName(name).constData())
           == 0;
}

void TemporaryFile::release()
{
    m_file.close();
    if (m_handle >= 0)
        ::close(int(m_handle)); // and its lock
    if (m_directory >= 0)
        ::close(int(m_directory));
    m_handle = m_directory = -1;
    m_name.clear();
    m_path.clear();
}
