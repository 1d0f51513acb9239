// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer: existing files only, opened for one operation, positioned
// reads and writes with 64-bit positions, and a lock that keeps other
// programs from writing (or, for our own writes, from touching) the file
// meanwhile.
//
// Each platform supplies its primitives (open with lock, one positioned
// read, one positioned write, size, sync, truncate, close); the loops over
// short counts, the fault seam and the trace are shared.

#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "base/FileIO.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include "base/WindowsApi.h"
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // missing from MinGW-w64's headers
#endif
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");
#endif

namespace {

constexpr const char* InUseReason = "the file is in use by another program";
constexpr const char* NotRegularReason = "it is not a regular file";

// ---- fault seam and trace ----

// Calls of the broken operation still to let pass; -1 when nothing is planned.
constexpr size_t FaultKinds = static_cast<size_t>(TFileFault::SyncFails) + 1;
std::array<int, FaultKinds> faultCountdown = [] {
    std::array<int, FaultKinds> none{};
    none.fill(-1);
    return none;
}();
std::vector<TFileEvent>* traceLog = nullptr;
std::function<void(const TFileEvent&)> opHook;
int lastTraceId = 0;
bool syncsSkipped = false;

bool FaultFires(TFileFault fault)
{
    int& left = faultCountdown[static_cast<size_t>(fault)];
    if (left < 0)
        return false;
    if (left-- == 0)
        return true;  // left is now -1: the fault has cleared itself
    return false;
}

bool Tracing() { return traceLog || opHook; }

void Record(TFileEvent event)
{
    if (opHook)
        opHook(event);
    if (traceLog)
        traceLog->push_back(std::move(event));
}

void Trace(int handle, TFileEvent::TKind kind, int64_t pos = 0, std::span<const uint8_t> bytes = {}, size_t size = 0)
{
    if (!Tracing())
        return;
    TFileEvent event{};
    event.Kind = kind;
    event.Handle = handle;
    event.Pos = pos;
    event.Size = size;
    if (kind == TFileEvent::Write)
        event.Bytes.assign(bytes.begin(), bytes.end());
    Record(std::move(event));
}

void SetStatus(TStatus* status, TStatus value)
{
    if (status)
        *status = std::move(value);
}

// ---- platform primitives ----

#ifdef _WIN32
using THandle = void*;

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

// ReadFile and WriteFile count in DWORDs; stay well below that.
constexpr size_t MaxChunk = size_t{1} << 30;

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
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0), write ? 0 : FILE_SHARE_READ,
                           nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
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

// The error that each planned fault stands for.
TStatus InjectedFailure(TFileFault fault)
{
    switch (fault) {
    case TFileFault::OpenFails: return OsFailure(ERROR_ACCESS_DENIED);
    case TFileFault::ShortWrite:
    case TFileFault::WriteFails: return OsFailure(ERROR_DISK_FULL);
    default: return OsFailure(ERROR_GEN_FAILURE);
    }
}

#else
using THandle = int;

std::string OsReason(int error) { return std::generic_category().message(error); }

TReason ReasonOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return TReason::PermissionDenied;
    case EWOULDBLOCK: return TReason::InUse;
    case ENOENT:
    case ENOTDIR: return TReason::NotFound;
    case EROFS: return TReason::ReadOnlyFileSystem;
    case ENOSPC:
    case EDQUOT: return TReason::NoSpace;
    case EIO: return TReason::IoError;
    case ENAMETOOLONG: return TReason::NameTooLong;
    case EISDIR:
    case ELOOP: return TReason::NotRegularFile;
    default: return TReason::Other;
    }
}

TStatus OsFailure(int error) { return TStatus::Failure(ReasonOf(error), OsReason(error)); }

// pread and pwrite return ssize_t; stay well below its limit.
constexpr size_t MaxChunk = size_t{1} << 30;

TStatus PlatformOpen(const std::filesystem::path& path, TOpenMode mode, THandle* handle)
{
    const bool write = mode != TOpenMode::ReadShared && mode != TOpenMode::ReadOwnShared;
    const bool own = mode == TOpenMode::ReadOwnShared || mode == TOpenMode::CreateReadWriteExclusive ||
                     mode == TOpenMode::CreateNew;
    const int create = mode == TOpenMode::CreateReadWriteExclusive ? O_CREAT
                       : mode == TOpenMode::CreateNew              ? O_CREAT | O_EXCL
                                                                   : 0;
    // Our own files: never through a link, and without waiting for the
    // writer of a FIFO that someone put in their place.
    const int own_flags = own ? O_NOFOLLOW | O_NONBLOCK : 0;
    int fd;
    do {
        fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | create | own_flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (own && errno == ELOOP)
            return TStatus::Failure(TReason::NotRegularFile, "it is a symbolic link");
        return OsFailure(errno);
    }
    if (own) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return TStatus::Failure(TReason::NotRegularFile, NotRegularReason);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (!write) {
        // A folder opens for reading here (only its reads fail); say at once
        // that it is no file, as Windows does.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            return TStatus::Failure(TReason::NotRegularFile, NotRegularReason);
        }
    }

    // flock locks belong to this open file description, so they also keep a
    // second open inside this program out, as the Windows share modes do.
    int locked;
    do {
        locked = ::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) {
        int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? TStatus::Failure(TReason::InUse, InUseReason) : OsFailure(error);
    }
    *handle = fd;
    return TStatus::Success();
}

TStatus PlatformReadSome(THandle fd, int64_t pos, std::span<uint8_t> out, size_t* got)
{
    ssize_t n;
    do {
        n = ::pread(fd, out.data(), std::min(out.size(), MaxChunk), static_cast<off_t>(pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return OsFailure(errno);
    *got = static_cast<size_t>(n);
    return TStatus::Success();
}

TStatus PlatformWriteSome(THandle fd, int64_t pos, std::span<const uint8_t> bytes, size_t* put)
{
    ssize_t n;
    do {
        n = ::pwrite(fd, bytes.data(), std::min(bytes.size(), MaxChunk), static_cast<off_t>(pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return OsFailure(errno);
    *put = static_cast<size_t>(n);
    return TStatus::Success();
}

TStatus PlatformIdentity(THandle fd, TFileIdentity* identity, int64_t* size)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return OsFailure(errno);
    identity->Device = static_cast<uint64_t>(info.st_dev);
    identity->Index = static_cast<uint64_t>(info.st_ino);
    if (size)
        *size = static_cast<int64_t>(info.st_size);
    return TStatus::Success();
}

TStatus PlatformSize(THandle fd, int64_t* size)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return OsFailure(errno);
    *size = static_cast<int64_t>(info.st_size);
    return TStatus::Success();
}

TStatus PlatformSync(THandle fd)
{
#ifdef __APPLE__
    const int synced = ::fsync(fd);  // no fdatasync there
#else
    const int synced = ::fdatasync(fd);
#endif
    if (synced != 0)
        return OsFailure(errno);
    return TStatus::Success();
}

TStatus PlatformTruncate(THandle fd, int64_t size)
{
    int cut;
    do {
        cut = ::ftruncate(fd, static_cast<off_t>(size));
    } while (cut < 0 && errno == EINTR);
    if (cut != 0)
        return OsFailure(errno);
    return TStatus::Success();
}

TStatus PlatformClose(THandle fd)
{
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    if (::close(fd) != 0)
        return OsFailure(errno);
    return TStatus::Success();
}

// The error that each planned fault stands for.
TStatus InjectedFailure(TFileFault fault)
{
    switch (fault) {
    case TFileFault::OpenFails: return OsFailure(EACCES);
    case TFileFault::ShortWrite:
    case TFileFault::WriteFails: return OsFailure(ENOSPC);
    default: return OsFailure(EIO);
    }
}
#endif

}  // namespace

// ---- TFile ----

#ifdef _WIN32
#define QUARNEL_HANDLE handle_
#define QUARNEL_NO_HANDLE nullptr
#else
#define QUARNEL_HANDLE fd_
#define QUARNEL_NO_HANDLE (-1)
#endif

TFile::TFile(TFile&& other) noexcept
    : QUARNEL_HANDLE(std::exchange(other.QUARNEL_HANDLE, QUARNEL_NO_HANDLE)), traceId_(other.traceId_)
{
}

TFile& TFile::operator=(TFile&& other) noexcept
{
    if (this != &other) {
        if (IsOpen())
            PlatformClose(QUARNEL_HANDLE);
        QUARNEL_HANDLE = std::exchange(other.QUARNEL_HANDLE, QUARNEL_NO_HANDLE);
        traceId_ = other.traceId_;
    }
    return *this;
}

TFile::~TFile()
{
    if (IsOpen())
        PlatformClose(QUARNEL_HANDLE);
}

bool TFile::IsOpen() const { return QUARNEL_HANDLE != QUARNEL_NO_HANDLE; }

TFile TFile::Open(const std::filesystem::path& path, TOpenMode mode, TStatus* status)
{
    TFile file;
    file.traceId_ = ++lastTraceId;
    if (Tracing()) {
        TFileEvent event{};
        event.Kind = TFileEvent::Open;
        event.Mode = mode;
        event.Handle = file.traceId_;
        event.Path = path;
        Record(std::move(event));
    }
    if (FaultFires(TFileFault::OpenFails)) {
        SetStatus(status, InjectedFailure(TFileFault::OpenFails));
        return file;
    }
    THandle handle{};
    TStatus opened = PlatformOpen(path, mode, &handle);
    if (opened)
        file.QUARNEL_HANDLE = handle;
    SetStatus(status, std::move(opened));
    return file;
}

TStatus TFile::ReadAt(int64_t pos, std::span<uint8_t> out, size_t* got)
{
    *got = 0;
    if (!IsOpen())
        return TStatus::Failure("the file is not open");
    if (pos < 0)
        return TStatus::Failure("negative file position");
    Trace(traceId_, TFileEvent::Read, pos, {}, out.size());
    if (FaultFires(TFileFault::ReadFails))
        return InjectedFailure(TFileFault::ReadFails);

    size_t done = 0;
    while (done < out.size()) {
        size_t n = 0;
        TStatus read = PlatformReadSome(QUARNEL_HANDLE, pos + static_cast<int64_t>(done), out.subspan(done), &n);
        if (!read) {
            *got = done;
            return read;
        }
        if (n == 0)
            break;  // end of file
        done += n;
    }
    *got = done;
    return TStatus::Success();
}

TStatus TFile::ReadExactAt(int64_t pos, std::span<uint8_t> out)
{
    size_t got = 0;
    TStatus read = ReadAt(pos, out, &got);
    if (!read)
        return read;
    if (got != out.size())
        return TStatus::Failure(TReason::TooShort, "short read: " + std::to_string(got) + " of " + std::to_string(out.size()) +
                                " bytes at position " + std::to_string(pos) + " (the file ends early)");
    return TStatus::Success();
}

TStatus TFile::WriteAt(int64_t pos, std::span<const uint8_t> bytes)
{
    if (!IsOpen())
        return TStatus::Failure("the file is not open");
    if (pos < 0)
        return TStatus::Failure("negative file position");
    Trace(traceId_, TFileEvent::Write, pos, bytes, bytes.size());
    // Both plans count this call, whichever of them fires.
    const bool shortWrite = FaultFires(TFileFault::ShortWrite);
    const bool writeFails = FaultFires(TFileFault::WriteFails);
    if (writeFails)
        return InjectedFailure(TFileFault::WriteFails);

    const std::span<const uint8_t> wanted = shortWrite ? bytes.first(bytes.size() / 2) : bytes;
    size_t done = 0;
    while (done < wanted.size()) {
        size_t n = 0;
        TStatus written = PlatformWriteSome(QUARNEL_HANDLE, pos + static_cast<int64_t>(done), wanted.subspan(done), &n);
        if (!written)
            return written;
        if (n == 0)
            return TStatus::Failure("the write made no progress at position " +
                                    std::to_string(pos + static_cast<int64_t>(done)));
        done += n;
    }
    if (shortWrite)
        return InjectedFailure(TFileFault::ShortWrite);
    return TStatus::Success();
}

TStatus TFile::Size(int64_t* size) const
{
    *size = 0;
    if (!IsOpen())
        return TStatus::Failure("the file is not open");
    return PlatformSize(QUARNEL_HANDLE, size);
}

TStatus TFile::Identity(TFileIdentity* identity, int64_t* size) const
{
    *identity = {};
    if (size)
        *size = 0;
    if (!IsOpen())
        return TStatus::Failure("the file is not open");
    return PlatformIdentity(QUARNEL_HANDLE, identity, size);
}

TStatus TFile::Sync()
{
    if (!IsOpen())
        return TStatus::Failure("the file is not open");
    Trace(traceId_, TFileEvent::Sync);
    if (FaultFires(TFileFault::SyncFails))
        return InjectedFailure(TFileFault::SyncFails);
    if (syncsSkipped)
        return TStatus::Success();
    return PlatformSync(QUARNEL_HANDLE);
}

TStatus TFile::Truncate(int64_t size)
{
    if (!IsOpen())
        return TStatus::Failure("the file is not open");
    if (size < 0)
        return TStatus::Failure("negative file size");
    Trace(traceId_, TFileEvent::Truncate, size);
    return PlatformTruncate(QUARNEL_HANDLE, size);
}

TStatus TFile::Close()
{
    if (!IsOpen())
        return TStatus::Success();
    Trace(traceId_, TFileEvent::Close);
    TStatus closed = PlatformClose(std::exchange(QUARNEL_HANDLE, QUARNEL_NO_HANDLE));
    if (FaultFires(TFileFault::CloseFails) && closed)
        return InjectedFailure(TFileFault::CloseFails);
    return closed;
}

#undef QUARNEL_HANDLE
#undef QUARNEL_NO_HANDLE

TStatus SyncDirectoryOf(const std::filesystem::path& file)
{
    if (Tracing()) {
        TFileEvent event{};
        event.Kind = TFileEvent::SyncDirectory;
        event.Path = file;
        Record(std::move(event));
    }
#ifdef _WIN32
    static_cast<void>(file);
    return TStatus::Success();
#else
    if (syncsSkipped)
        return TStatus::Success();
    std::filesystem::path directory = file.parent_path();
    if (directory.empty())
        directory = ".";
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return OsFailure(errno);
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        return OsFailure(error);
    return TStatus::Success();
#endif
}

TStatus IdentityOfPath(const std::filesystem::path& path, TFileIdentity* identity)
{
    *identity = {};
#ifdef _WIN32
    // Opening with no access asks for nothing another program could hold.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return OsFailure(GetLastError());
    TStatus status = PlatformIdentity(h, identity, nullptr);
    CloseHandle(h);
    return status;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return OsFailure(errno);
    identity->Device = static_cast<uint64_t>(info.st_dev);
    identity->Index = static_cast<uint64_t>(info.st_ino);
    return TStatus::Success();
#endif
}

bool PathIsTaken(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return status.type() != std::filesystem::file_type::not_found && status.type() != std::filesystem::file_type::none;
}

TStatus RenameOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (Tracing()) {
        TFileEvent event{};
        event.Kind = TFileEvent::Replace;
        event.Path = to;
        event.From = from;
        Record(std::move(event));
    }
#ifdef _WIN32
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return OsFailure(GetLastError());
#else
    if (::rename(from.c_str(), to.c_str()) != 0)
        return OsFailure(errno);
#endif
    return TStatus::Success();
}

TStatus RemoveFile(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
        return TStatus::Failure(error.message());
    return TStatus::Success();
}

// ---- seams ----

void PlanFileFault(TFileFault fault, int skip)
{
    if (fault == TFileFault::None)
        return;
    faultCountdown[static_cast<size_t>(fault)] = std::max(skip, 0);
}

void ClearFileFaults()
{
    faultCountdown.fill(-1);
    traceLog = nullptr;
    opHook = nullptr;
}

void TraceFileOps(std::vector<TFileEvent>* log) { traceLog = log; }

void SetFileOpHook(std::function<void(const TFileEvent&)> hook) { opHook = std::move(hook); }

void SkipSyncsForTests(bool skip) { syncsSkipped = skip; }
