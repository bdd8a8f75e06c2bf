// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "temporaryfile.h"

#include <QtCore/QMutex>
#include <QtCore/QSet>

TemporaryFile::~TemporaryFile()
{
    remove();
}

// Looking for leftovers reads the whole directory, so doing it for every
// temporary made a run of 1000 files into one directory read half a million
// entries. Leftovers come from runs that were killed before this one
// started, so one look per directory and run finds them all; the workers of
// a parallel run share it.
bool TemporaryFile::firstInRun(const QByteArray &directoryKey)
{
    static QMutex mutex;
    static QSet<QByteArray> seen;
    const QMutexLocker locker(&mutex);
    if (seen.contains(directoryKey))
        return false;
    seen.insert(directoryKey);
    return true;
}
