// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's primitives on Windows: CreateFileW with share modes for
// the locks, ReadFile and WriteFile at an OVERLAPPED position.

#ifdef _WIN32

#include "data/FileIOPlatform.h"
#include "data/WindowsApi.h"

#include <algorithm>
#include <string>

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // missing from MinGW-w64's headers
#endif

namespace {

std::string OsReason(DWORD error)
{
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length != 0 && text) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            reason.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), reason.data(), bytes, nullptr, nullptr);
        }
    }
    if (text)
        LocalFree(text);
    // The system's messages end in a full stop and a line break.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                               reason.back() == ' '))
        reason.pop_back();
    if (reason.empty())
        reason = "system error " + std::to_string(error);
    return reason;
}

TReason ReasonOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return TReason::PermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:      // another program locked a range with LockFileEx
    case ERROR_USER_MAPPED_FILE:    // another program maps the file into memory
        return TReason::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:        // a name no file can have ("a?b", "C:x:y")
    case ERROR_BAD_NETPATH:         // the server of a \\server\share path is gone
    case ERROR_BAD_NET_NAME:        // ... or its share
        return TReason::NotFound;
    case ERROR_WRITE_PROTECT: return TReason::ReadOnlyFileSystem;
    case ERROR_FILENAME_EXCED_RANGE: return TReason::NameTooLong;
    case ERROR_DIRECTORY:           // a folder's name where a file's was expected, or the reverse
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of symbolic links
        return TReason::NotRegularFile;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED: return TReason::NoSpace;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_NOT_READY:           // a removable drive without its medium
    case ERROR_DEVICE_NOT_CONNECTED:
        return TReason::IoError;
    default: return TReason::Other;
    }
}

TStatus OsFailure(DWORD error) { return TStatus::Failure(ReasonOf(error), OsReason(error)); }

OVERLAPPED At(int64_t pos)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
    return at;
}

bool IsSharingError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// How often a file another program holds is tried again.
constexpr int InUsePause = 100;

// ReadFile and WriteFile count in DWORDs; stay well below that.
constexpr size_t MaxChunk = size_t{1} << 30;

}  // namespace

namespace fileio {

TStatus PlatformOpen(const std::filesystem::path& path, TOpenMode mode, THandle* handle)
{
    const bool write = mode != TOpenMode::ReadShared && mode != TOpenMode::ReadOwnShared;
    const bool own = mode == TOpenMode::ReadOwnShared || mode == TOpenMode::CreateReadWriteExclusive ||
                     mode == TOpenMode::CreateNew;
    const DWORD disposition = mode == TOpenMode::CreateReadWriteExclusive ? OPEN_ALWAYS
                              : mode == TOpenMode::CreateNew              ? CREATE_NEW
                                                                          : OPEN_EXISTING;
    // Our own files: the link itself is opened, never what it points to.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Readers that share writing (a virus scan, the search indexer, a cloud
    // sync client) may go on reading while we write; anyone else who asks to
    // write is kept out by our handle, and we by theirs.
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (int waited = 0;; waited += InUsePause) {
        h = CreateFileW(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0), FILE_SHARE_READ, nullptr,
                        disposition, flags, nullptr);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        // Those programs open a file for a moment right after it changed.
        if (!IsSharingError(error) || waited >= InUseWaitMilliseconds())
            break;
        Sleep(InUsePause);
    }
    if (h == INVALID_HANDLE_VALUE) {
        if (IsSharingError(error))
            return TStatus::Failure(TReason::InUse, InUseReason);
        // A folder cannot be opened as a file: the system says only "access
        // denied", which would send the user looking at permissions.
        const DWORD attributes =
            error == ERROR_ACCESS_DENIED ? GetFileAttributesW(path.c_str()) : INVALID_FILE_ATTRIBUTES;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return TStatus::Failure(TReason::NotRegularFile, NotRegularReason);
        return OsFailure(error);
    }
    if (own) {
        BY_HANDLE_FILE_INFORMATION info{};
        const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                             !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
        if (!regular) {
            CloseHandle(h);
            return TStatus::Failure(TReason::NotRegularFile, NotRegularReason);
        }
    }
    *handle = h;
    return TStatus::Success();
}

TStatus PlatformReadSome(THandle handle, int64_t pos, std::span<uint8_t> out, size_t* got)
{
    OVERLAPPED at = At(pos);
    DWORD n = 0;
    if (!ReadFile(handle, out.data(), static_cast<DWORD>(std::min(out.size(), MaxChunk)), &n, &at)) {
        DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF)
            return OsFailure(error);
        n = 0;
    }
    *got = n;
    return TStatus::Success();
}

TStatus PlatformWriteSome(THandle handle, int64_t pos, std::span<const uint8_t> bytes, size_t* put)
{
    OVERLAPPED at = At(pos);
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MaxChunk)), &n, &at))
        return OsFailure(GetLastError());
    *put = n;
    return TStatus::Success();
}

TStatus PlatformIdentity(THandle handle, TFileIdentity* identity, int64_t* size)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return OsFailure(GetLastError());
    identity->Device = info.dwVolumeSerialNumber;
    identity->Index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    if (size)
        *size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return TStatus::Success();
}

TStatus PlatformSize(THandle handle, int64_t* size)
{
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(handle, &length))
        return OsFailure(GetLastError());
    *size = length.QuadPart;
    return TStatus::Success();
}

TStatus PlatformSync(THandle handle)
{
    if (!FlushFileBuffers(handle))
        return OsFailure(GetLastError());
    return TStatus::Success();
}

TStatus PlatformTruncate(THandle handle, int64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof(end)))
        return OsFailure(GetLastError());
    return TStatus::Success();
}

TStatus PlatformClose(THandle handle)
{
    if (!CloseHandle(handle))
        return OsFailure(GetLastError());
    return TStatus::Success();
}

TStatus InjectedFailure(TFileFault fault)
{
    switch (fault) {
    case TFileFault::OpenFails: return OsFailure(ERROR_ACCESS_DENIED);
    case TFileFault::ShortWrite:
    case TFileFault::WriteFails: return OsFailure(ERROR_DISK_FULL);
    default: return OsFailure(ERROR_GEN_FAILURE);
    }
}

TStatus PlatformSyncDirectoryOf(const std::filesystem::path&)
{
    // A new file's directory entry is made durable with the file itself.
    return TStatus::Success();
}

TStatus PlatformIdentityOfPath(const std::filesystem::path& path, TFileIdentity* identity)
{
    // Opening with no access asks for nothing another program could hold.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return OsFailure(GetLastError());
    TStatus status = PlatformIdentity(h, identity, nullptr);
    CloseHandle(h);
    return status;
}

TStatus PlatformRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    for (int waited = 0;; waited += InUsePause) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return TStatus::Success();
        const DWORD error = GetLastError();
        if (!IsSharingError(error) || waited >= InUseWaitMilliseconds())
            return IsSharingError(error) ? TStatus::Failure(TReason::InUse, InUseReason) : OsFailure(error);
        Sleep(InUsePause);
    }
}

}  // namespace fileio

#endif  // _WIN32
