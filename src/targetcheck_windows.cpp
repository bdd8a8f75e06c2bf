// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

#include "targetcheck.h"

#include <QtCore/QDir>

#include <io.h>
#include <string>
#include <windows.h>

namespace {

// The path as Qt opens it: made absolute and normalised, and past MAX_PATH
// in the long form ("\\?\C:\...", "\\?\UNC\server\..."), which a plain
// CreateFileW would not find.
std::wstring nativePath(const QString &path)
{
    const std::wstring given = QDir::toNativeSeparators(path).toStdWString();
    DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return given;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(given.c_str(), size, &full[0], nullptr);
    full.resize(size);
    if (full.size() < MAX_PATH || full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace

TargetState targetState(int fd, const QString &path, bool followLinks)
{
    const HANDLE open = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (open == INVALID_HANDLE_VALUE)
        return TargetState::Removed;
    if (GetFileType(open) != FILE_TYPE_DISK)
        return TargetState::NotAFile;
    BY_HANDLE_FILE_INFORMATION mine = {};
    if (!GetFileInformationByHandle(open, &mine))
        return TargetState::Removed;
    // No access rights asked: this opens whatever the path names, even a file
    // another handle holds without sharing, and reads its identity only.
    const std::wstring native = nativePath(path);
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE named = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, flags, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A name whose file is being deleted answers "access denied".
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED
                   ? TargetState::Removed
                   : TargetState::Replaced;
    }
    BY_HANDLE_FILE_INFORMATION theirs = {};
    const bool known = GetFileInformationByHandle(named, &theirs);
    CloseHandle(named);
    const bool same = known && !(theirs.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                      && !(theirs.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                      && theirs.dwVolumeSerialNumber == mine.dwVolumeSerialNumber
                      && theirs.nFileIndexHigh == mine.nFileIndexHigh && theirs.nFileIndexLow == mine.nFileIndexLow;
    if (!same)
        return TargetState::Replaced;
    return mine.nNumberOfLinks > 0 ? TargetState::Same : TargetState::Removed;
}
