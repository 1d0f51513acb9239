// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each system gives the file layer: one file per system supplies these
// (FileIOPosix.cpp, FileIOWin32.cpp); FileIO.cpp builds TFile on them, with
// the loops over short counts, the fault seam and the trace. Private to the
// file layer.

#include "base/FileIO.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace fileio {

#ifdef _WIN32
using THandle = void*;
inline constexpr THandle NoHandle = nullptr;
#else
using THandle = int;
inline constexpr THandle NoHandle = -1;
#endif

#ifdef _WIN32
// Who holds a file on Windows, mostly, once our wait is over.
inline constexpr const char* InUseReason =
    "the file is in use by another program (often a virus scan, a cloud sync, or a disc image mounted as a drive: "
    "eject it)";
#else
inline constexpr const char* InUseReason = "the file is in use by another program";
#endif
inline constexpr const char* NotRegularReason = "it is not a regular file";

// Whether a mode opens for writing, and whether it opens one of our own
// files (never through a link, a regular file only).
inline bool ModeWrites(TOpenMode mode) { return mode != TOpenMode::ReadShared && mode != TOpenMode::ReadOwnShared; }
inline bool ModeIsOwn(TOpenMode mode)
{
    return mode == TOpenMode::ReadOwnShared || mode == TOpenMode::CreateReadWriteExclusive ||
           mode == TOpenMode::CreateNew;
}
// The largest read or write handed to the system at once: well below the
// limits of its counts (ssize_t for pread and pwrite, DWORD for ReadFile and
// WriteFile).
inline constexpr size_t MaxChunk = size_t{1} << 30;

// How long an open (or a rename) that another program's handle keeps out is
// tried again before it fails as in use.
int InUseWaitMilliseconds();

// Opens with the mode's access, sharing (or lock) and checks of our own files.
TStatus PlatformOpen(const std::filesystem::path& path, TOpenMode mode, THandle* handle);
// One positioned read or write: *got / *put may be short; 0 read is the end.
TStatus PlatformReadSome(THandle handle, int64_t pos, std::span<uint8_t> out, size_t* got);
TStatus PlatformWriteSome(THandle handle, int64_t pos, std::span<const uint8_t> bytes, size_t* put);
TStatus PlatformIdentity(THandle handle, TFileIdentity* identity, int64_t* size);
TStatus PlatformSize(THandle handle, int64_t* size);
TStatus PlatformSync(THandle handle);
TStatus PlatformTruncate(THandle handle, int64_t size);
TStatus PlatformClose(THandle handle);

std::filesystem::path PlatformSystemPath(const std::filesystem::path& path);
TStatus PlatformSyncDirectoryOf(const std::filesystem::path& file);
bool PlatformPathIsTaken(const std::filesystem::path& path);
TStatus PlatformRemove(const std::filesystem::path& path);
TStatus PlatformListFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>* names);
TStatus PlatformCreateFolders(const std::filesystem::path& folder);
TStatus PlatformIdentityOfPath(const std::filesystem::path& path, TFileIdentity* identity, int64_t* size);
TStatus PlatformRename(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's error that each planned fault stands for.
TStatus InjectedFailure(TFileFault fault);

}  // namespace fileio
