// SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
// SPDX-License-Identifier: MIT

// The Windows side of temporaryfile.h. The file is created new (never an
// existing name, never through a link) and held open without
// FILE_SHARE_DELETE, so that nobody else can rename, remove or replace it
// while the download runs; it is renamed and removed through that same
// handle.

#include "temporaryfile.h"

#include "texts.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <aclapi.h>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

static QString systemError(DWORD error = ::GetLastError())
{
    wchar_t *text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString cause = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    ::LocalFree(text);
    return cause;
}

static std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

static QString randomName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral(".remotefetch-");
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return name + QStringLiteral(".part");
}

static bool removeByHandle(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The SID of the running user (TokenUser) or the owner the process gives
// what it creates (TokenOwner: for an elevated administrator, the
// Administrators group).
static bool tokenHas(HANDLE token, TOKEN_INFORMATION_CLASS kind, PSID sid)
{
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (!size || !::GetTokenInformation(token, kind, buffer.data(), size, &size))
        return false;
    const PSID own = kind == TokenUser ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER *>(buffer.data())->Owner;
    return ::EqualSid(sid, own);
}

// Whether the file belongs to the running user: its owner is the user, or
// the owner the process gives its files.
static bool ownedByUs(HANDLE file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor)
        != ERROR_SUCCESS)
        return false;
    bool same = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        same = tokenHas(token, TokenUser, owner) || tokenHas(token, TokenOwner, owner);
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return same;
}

// A leftover is the tool's name, a regular file of the running user, that
// nobody has open: the run that made it holds it open, so that opening it
// with no sharing at all fails while that run lives. Removing it removes
// that name only, so a hard link there (which needs write access to the
// file) takes nothing from the file's other names.
static void removeLeftovers(const QString &directory)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(native(directory + QStringLiteral("/.remotefetch-*.part")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const QString path = directory + QLatin1Char('/') + QString::fromWCharArray(found.cFileName);
        const HANDLE file = ::CreateFileW(native(path).c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION information = {};
        if (::GetFileInformationByHandle(file, &information)
            && !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            && ownedByUs(file))
            removeByHandle(file);
        ::CloseHandle(file);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool TemporaryFile::create(const QString &directory, QString &error)
{
    release();
    if (firstInRun(QDir::cleanPath(QFileInfo(directory).absoluteFilePath()).toCaseFolded().toUtf8()))
        removeLeftovers(directory);
    HANDLE handle = INVALID_HANDLE_VALUE;
    QString name;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        name = randomName();
        handle
            = ::CreateFileW(native(directory + QLatin1Char('/') + name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            error = systemError();
            return false;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = systemError();
        return false;
    }
    const int fd = ::_open_osfhandle(intptr_t(handle), _O_BINARY);
    if (fd < 0) {
        removeByHandle(handle);
        ::CloseHandle(handle);
        error = QStringLiteral("cannot hold the temporary file");
        return false;
    }
    m_handle = fd;
    m_name = name;
    m_path = directory + QLatin1Char('/') + name;
    m_file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    return true;
}

// No share mode but reading: while this run holds it, no other run can take
// it over, and nobody can rename or remove it.
bool TemporaryFile::adopt(const QString &directory, const QString &name, QString &error)
{
    release();
    const QString path = directory + QLatin1Char('/') + name;
    const HANDLE handle = ::CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD cause = ::GetLastError();
        error = cause == ERROR_SHARING_VIOLATION ? QString(Texts::partialHeld) : systemError(cause);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!::GetFileInformationByHandle(handle, &information)
        || (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        || information.nNumberOfLinks != 1 || ::GetFileType(handle) != FILE_TYPE_DISK || !ownedByUs(handle)) {
        ::CloseHandle(handle);
        error = Texts::partialNotOwn;
        return false;
    }
    const int fd = ::_open_osfhandle(intptr_t(handle), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        error = QStringLiteral("cannot hold the partial file");
        return false;
    }
    m_handle = fd;
    m_name = name;
    m_path = path;
    m_file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    m_file.seek(m_file.size());
    return true;
}

// A new file's permissions come from the directory's inherited ACL, as for
// any file the user creates there.
QString TemporaryFile::commit(const QString &name)
{
    return moveTo(name, -1);
}

QString TemporaryFile::commitNew(const QString &name, bool &taken)
{
    taken = false;
    return moveTo(name, -1, false, &taken);
}

QString TemporaryFile::keepAs(const QString &name)
{
    return moveTo(name, -1);
}

static bool renameByHandle(HANDLE handle, const QString &path, bool replace = true)
{
    const std::wstring target = native(path);
    const DWORD nameBytes = DWORD(target.size() * sizeof(wchar_t));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = nameBytes;
    std::memcpy(rename->FileName, target.data(), nameBytes);
    return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, DWORD(buffer.size()));
}

QString TemporaryFile::moveTo(const QString &name, int, bool replace, bool *taken)
{
    if (m_handle < 0)
        return systemError(ERROR_FILE_NOT_FOUND);
    m_file.flush();
    if (!renameByHandle(HANDLE(::_get_osfhandle(int(m_handle))), QFileInfo(m_path).path() + QLatin1Char('/') + name,
                        replace)) {
        const DWORD error = ::GetLastError();
        if (taken && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            *taken = true;
        return systemError(error);
    }
    release();
    return QString();
}

QString TemporaryFile::remove()
{
    if (m_handle < 0)
        return QString();
    const QString cause = removeByHandle(HANDLE(::_get_osfhandle(int(m_handle)))) ? QString() : systemError();
    release();
    return cause;
}

qint64 TemporaryFile::heldSize() const
{
    LARGE_INTEGER size = {};
    return m_handle >= 0 && ::GetFileSizeEx(HANDLE(::_get_osfhandle(int(m_handle))), &size) ? qint64(size.QuadPart)
                                                                                            : -1;
}

// Removed, the file goes when the process ends and its handle closes.
bool TemporaryFile::abandon(const QString &name)
{
    if (m_handle < 0)
        return false;
    const HANDLE handle = HANDLE(::_get_osfhandle(int(m_handle)));
    return name.isEmpty() ? removeByHandle(handle)
                          : renameByHandle(handle, QFileInfo(m_path).path() + QLatin1Char('/') + name);
}

void TemporaryFile::release()
{
    m_file.close();
    if (m_handle >= 0)
        ::_close(int(m_handle)); // and the handle under it
    m_handle = -1;
    m_name.clear();
    m_path.clear();
}
