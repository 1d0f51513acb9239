// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's primitives on Windows: CreateFileW with share modes for
// the locks, ReadFile and WriteFile at an OVERLAPPED position.

#ifdef _WIN32

#include "base/FileIOPlatform.h"
#include "base/WindowsApi.h"

#include <algorithm>
#include <string>

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // missing from MinGW-w64's headers
#endif

namespace {

std::string OsReason(DWORD error)
{
    wchar_t* text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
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
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' || reason.back() == ' '))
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
    case ERROR_LOCK_VIOLATION:    // another program locked a range with LockFileEx
    case ERROR_USER_MAPPED_FILE:  // another program maps the file into memory
        return TReason::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:  // a name no file can have ("a?b", "C:x:y")
    case ERROR_BAD_NETPATH:   // the server of a \\server\share path is gone
    case ERROR_BAD_NET_NAME:  // ... or its share
        return TReason::NotFound;
    case ERROR_WRITE_PROTECT: return TReason::ReadOnlyFileSystem;
    case ERROR_FILENAME_EXCED_RANGE: return TReason::NameTooLong;
    case ERROR_DIRECTORY:              // a folder's name where a file's was expected, or the reverse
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
    case ERROR_NOT_READY:  // a removable drive without its medium
    case ERROR_DEVICE_NOT_CONNECTED: return TReason::IoError;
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

// The path as the system gets it from us (see SystemPath).
std::wstring LongPath(const std::filesystem::path& path)
{
    const std::wstring& name = path.native();
    if (name.empty() || name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\"))
        return name;
    // Made absolute and normalized as the system does for a path without the
    // prefix (separators, "." and "..", trailing dots and spaces).
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return name;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return name;
    full.resize(length);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return name;
}

bool IsSharingError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Whether a rename over `target` that the system refused as "access denied"
// was kept out by another program's handle: a file that is open cannot be
// replaced, even when its holder shares everything (a virus scan of the
// file just written, a cloud sync), and the system says only that access
// is denied. A file we may delete, or may not open for deletion because of
// a holder, is held; a read-only one, or one the folder's rights keep, is not.
bool TargetIsHeld(const std::wstring& target)
{
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    HANDLE h = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return IsSharingError(GetLastError());
    CloseHandle(h);
    return true;
}

// How often a file another program holds is tried again.
constexpr int InUsePause = 100;

}  // namespace

namespace fileio {

TStatus PlatformOpen(const std::filesystem::path& path, TOpenMode mode, THandle* handle)
{
    const bool write = ModeWrites(mode);
    const bool own = ModeIsOwn(mode);
    const DWORD disposition = mode == TOpenMode::CreateReadWriteExclusive ? OPEN_ALWAYS
                              : mode == TOpenMode::CreateNew              ? CREATE_NEW
                                                                          : OPEN_EXISTING;
    // Our own files: the link itself is opened, never what it points to.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Readers that share writing (a virus scan, the search indexer, a cloud
    // sync client) may go on reading while we write; anyone else who asks to
    // write is kept out by our handle, and we by theirs.
    const std::wstring name = LongPath(path);
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    for (int waited = 0;; waited += InUsePause) {
        h = CreateFileW(name.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0), FILE_SHARE_READ, nullptr, disposition,
                        flags, nullptr);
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
            error == ERROR_ACCESS_DENIED ? GetFileAttributesW(name.c_str()) : INVALID_FILE_ATTRIBUTES;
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

TStatus PlatformIdentityOfPath(const std::filesystem::path& path, TFileIdentity* identity, int64_t* size)
{
    // Opening with no access asks for nothing another program could hold.
    HANDLE h = CreateFileW(LongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return OsFailure(GetLastError());
    TStatus status = PlatformIdentity(h, identity, size);
    CloseHandle(h);
    return status;
}

std::filesystem::path PlatformSystemPath(const std::filesystem::path& path) { return LongPath(path); }

bool PlatformPathIsTaken(const std::filesystem::path& path)
{
    // The attributes of a link are its own: a dangling one counts.
    if (GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

TStatus PlatformRemove(const std::filesystem::path& path)
{
    if (DeleteFileW(LongPath(path).c_str()))
        return TStatus::Success();
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TStatus::Success() : OsFailure(error);
}

TStatus PlatformListFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>* names)
{
    std::wstring pattern = LongPath(folder);
    if (!pattern.ends_with(L'\\'))
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_DIRECTORY)
            return TStatus::Failure(TReason::NotRegularFile, "it is not a folder");
        return error == ERROR_FILE_NOT_FOUND ? TStatus::Success() : OsFailure(error);
    }
    do {
        if (!(found.dwFileAttributes &
              (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
            names->emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? TStatus::Success() : OsFailure(error);
}

TStatus PlatformCreateFolders(const std::filesystem::path& folder)
{
    const std::wstring full = LongPath(folder);
    // Past the root: \\?\C:\ or \\?\UNC\server\share\.
    size_t at = full.starts_with(L"\\\\?\\UNC\\") ? full.find(L'\\', full.find(L'\\', 8) + 1)
                : full.starts_with(L"\\\\?\\")    ? full.find(L'\\', 4)
                                                  : full.find(L'\\');
    while (at != std::wstring::npos) {
        const size_t end = full.find(L'\\', at + 1);
        const std::wstring part = full.substr(0, end);
        if (part.size() > at + 1 && !CreateDirectoryW(part.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(part.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                return OsFailure(error);
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return TStatus::Failure(TReason::NotRegularFile, "it is not a folder");
        }
        at = end;
    }
    return TStatus::Success();
}

TStatus PlatformRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::wstring source = LongPath(from);
    const std::wstring target = LongPath(to);
    for (int waited = 0;; waited += InUsePause) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return TStatus::Success();
        const DWORD error = GetLastError();
        const bool held = IsSharingError(error) || (error == ERROR_ACCESS_DENIED && TargetIsHeld(target));
        if (!held || waited >= InUseWaitMilliseconds())
            return held ? TStatus::Failure(TReason::InUse, InUseReason) : OsFailure(error);
        Sleep(InUsePause);
    }
}

}  // namespace fileio

#endif  // _WIN32
