// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "targetcheck.h"

#include <QtCore/QFile>

#include <cerrno>
#include <sys/stat.h>

// Takes the open file's identity from its descriptor and the path's from a fresh lookup, and
// answers Same only if device and inode agree, so equal names or contents prove nothing.
TargetState targetState(int fd, const QString &path, bool followLinks)
{
    struct stat open = {};
    if (fd < 0 || ::fstat(fd, &open) != 0)
        return TargetState::Removed;
    if (!S_ISREG(open.st_mode))
        return TargetState::NotAFile;
    const QByteArray native = QFile::encodeName(path);
    struct stat named = {};
    // Any other failure, such as EACCES on a parent directory, leaves the name's identity unknown
    // and counts as Replaced.
    if ((followLinks ? ::stat(native.constData(), &named) : ::lstat(native.constData(), &named)) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TargetState::Removed : TargetState::Replaced;
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino || !S_ISREG(named.st_mode))
        return TargetState::Replaced;
    return open.st_nlink > 0 ? TargetState::Same : TargetState::Removed;
}
