// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's primitives on POSIX systems: open with flock for the
// locks, pread and pwrite.

#ifndef _WIN32

#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "base/FileIOPlatform.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Carries out each primitive with one POSIX call or a short run of them and turns a failing errno
// into a TStatus. PlatformOpen hands out a locked descriptor, which the read, write, size, sync,
// truncate and close functions then take; the functions on paths need none. Nothing is remembered
// between calls, so the descriptor is the caller's until PlatformClose. Reads and writes may move
// fewer bytes than asked for, and looping over that is left to the caller. Since a later call can
// overwrite errno, it is saved before a cleanup wherever it is still needed.
static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

std::string OsReason(int error) { return std::generic_category().message(error); }

// Sorts errno into the reasons callers can act on; whatever has no case becomes Other and still
// carries the system's text. EAGAIN needs no case of its own: on Linux it is the same number as
// EWOULDBLOCK, and a second label would not compile.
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

}  // namespace

namespace fileio {

// Opens, checks what was opened, then locks. *handle is set only at the very end, and the failures
// after the open close the descriptor first.
TStatus PlatformOpen(const std::filesystem::path& path, TOpenMode mode, THandle* handle)
{
    const bool write = ModeWrites(mode);
    const bool own = ModeIsOwn(mode);
    // O_EXCL makes the open fail when the name exists, even as a symbolic link, so CreateNew
    // cannot take over someone else's file.
    const int create = mode == TOpenMode::CreateReadWriteExclusive ? O_CREAT
                       : mode == TOpenMode::CreateNew              ? O_CREAT | O_EXCL
                                                                   : 0;
    // Our own files: never through a link, and without waiting for the
    // writer of a FIFO that someone put in their place.
    const int own_flags = own ? O_NOFOLLOW | O_NONBLOCK : 0;
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started from here; one that inherited it
        // would hold the flock lock after this program closed its own. The mode 0666 matters only
        // when a file is created, and the umask narrows it.
        fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | create | own_flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // O_NOFOLLOW reports a link in the last place of the path as ELOOP. The other modes follow
        // links, so there the error keeps the system's own text.
        if (own && errno == ELOOP)
            return TStatus::Failure(TReason::NotRegularFile, "it is a symbolic link");
        return OsFailure(errno);
    }
    if (own) {
        struct stat info {};
        // Checked on the open descriptor and not on the path, so the answer holds for the file
        // that will be used even if the name is changed meanwhile. The non-blocking flag has done
        // its work by then and is taken off again below.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return TStatus::Failure(TReason::NotRegularFile, NotRegularReason);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (!write) {
        // A folder opens for reading here (only its reads fail); say at once
        // that it is no file, as Windows does.
        struct stat info {};
        // Only reading needs this: opening a folder for writing already fails with EISDIR, which
        // ReasonOf gives the same reason.
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            return TStatus::Failure(TReason::NotRegularFile, NotRegularReason);
        }
    }

    // flock locks belong to this open file description, so they also keep a
    // second open inside this program out, as the Windows share modes do.
    int locked;
    do {
        // LOCK_NB makes a conflicting lock fail at once instead of waiting. Such locks are
        // advisory: they hold off programs that ask for one too.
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

// One pread, repeated only when a signal interrupts it. The position is passed along, so the
// descriptor's own offset is neither used nor moved. MaxChunk caps a round at 1 GiB: a 3 GiB
// request takes the loop in ReadAt at least three.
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
    // An inode number is unique only within its device, so both are needed to tell two files
    // apart.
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
    // Leaves out metadata that reading the data back does not need, such as the time of change,
    // but includes a changed size.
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

// Goes through OsFailure with a real errno, so a planned fault has the same reason and text as the
// real one: a short write gives ENOSPC and so NoSpace. Reads, syncs and closes fall to EIO.
TStatus InjectedFailure(TFileFault fault)
{
    switch (fault) {
    case TFileFault::OpenFails: return OsFailure(EACCES);
    case TFileFault::ShortWrite:
    case TFileFault::WriteFails: return OsFailure(ENOSPC);
    default: return OsFailure(EIO);
    }
}

TStatus PlatformSyncDirectoryOf(const std::filesystem::path& file)
{
    std::filesystem::path directory = file.parent_path();
    // A bare "a.txt" has an empty parent path, which open would refuse; its folder is the current
    // one.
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
}

TStatus PlatformIdentityOfPath(const std::filesystem::path& path, TFileIdentity* identity, int64_t* size)
{
    struct stat info {};
    // stat follows symbolic links, so the identity matches that of a descriptor opened through the
    // same link.
    if (::stat(path.c_str(), &info) != 0)
        return OsFailure(errno);
    identity->Device = static_cast<uint64_t>(info.st_dev);
    identity->Index = static_cast<uint64_t>(info.st_ino);
    if (size)
        *size = static_cast<int64_t>(info.st_size);
    return TStatus::Success();
}

std::filesystem::path PlatformSystemPath(const std::filesystem::path& path) { return path; }

bool PlatformPathIsTaken(const std::filesystem::path& path)
{
    struct stat info {};
    // An error other than ENOENT, such as a folder that may not be searched, counts as taken,
    // because the name cannot be shown to be free.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

TStatus PlatformRemove(const std::filesystem::path& path)
{
    // unlink removes a symbolic link itself and leaves the file it points to.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return OsFailure(errno);
    return TStatus::Success();
}

TStatus PlatformListFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>* names)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOTDIR ? TStatus::Failure(TReason::NotRegularFile, "it is not a folder") : OsFailure(errno);
    // From here the listing owns the descriptor and closedir closes it; only when fdopendir fails
    // is it still ours to close.
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        const int error = errno;
        ::close(fd);
        return OsFailure(error);
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because fstatat in the loop may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat info {};
        // Looked up relative to the open folder, without following links. An entry that vanished
        // since it was listed is passed over.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            names->emplace_back(entry->d_name);
        errno = 0;
    }
    // On an error the names found so far stay in the list, so a caller must look at the status
    // before using them.
    const int error = errno;
    ::closedir(listing);
    return error == 0 ? TStatus::Success() : OsFailure(error);
}

TStatus PlatformCreateFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return OsFailure(error.value());
    // Takes the error code so that it does not throw; a failed look counts as no folder. A link to
    // a folder passes, since is_directory follows links.
    if (!std::filesystem::is_directory(folder, error))
        return TStatus::Failure(TReason::NotRegularFile, "it is not a folder");
    return TStatus::Success();
}

TStatus PlatformRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The switch is atomic, but only within one file system; across two it fails with EXDEV, which
    // comes back as Other.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return OsFailure(errno);
    return TStatus::Success();
}

}  // namespace fileio

#endif  // !_WIN32
