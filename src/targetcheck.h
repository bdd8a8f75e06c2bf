// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#ifndef TARGETCHECK_H
#define TARGETCHECK_H

#include <QtCore/QString>

// Whether a path still names the file a download holds open. Another user who
// can write to the directory may remove the entry, rename another file over
// it or put a link there while the body arrives; the open file is then no
// longer what the path gives. One implementation per platform:
// targetcheck_posix.cpp (fstat and stat or lstat: device and inode, link
// count), targetcheck_windows.cpp (the volume and file index of the open
// handle and of a handle opened on the path with no access rights).
enum class TargetState {
    Same, // the path names the open file
    NotAFile, // the open file is no regular file (a device, a pipe): nothing to compare
    Removed, // the path names nothing any more, or the open file has no name left
    Replaced, // the path names something else (with followLinks false, also a link)
};

// fd is the open file's descriptor (QFileDevice::handle()). With followLinks
// false a link at path is never the open file, even one that points to it.
TargetState targetState(int fd, const QString &path, bool followLinks);

#endif // TARGETCHECK_H
