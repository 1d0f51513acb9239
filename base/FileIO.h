// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small file layer under the disc reader and the game data image.
//
// A file is opened for one operation and closed again. The modes:
//   ReadShared          existing file, read only; others may read it, nobody
//                       may hold it for writing meanwhile (POSIX: flock
//                       LOCK_SH | LOCK_NB; Windows: FILE_SHARE_READ).
//   ReadWriteExclusive  existing file, read and write; nobody else may write
//                       or lock it meanwhile (POSIX: flock LOCK_EX | LOCK_NB;
//                       Windows: FILE_SHARE_READ, so that a reader that
//                       shares writing, such as a virus scan, may stay).
// and three for the program's own files (the change journal, a patch),
// which are never reached through a symbolic link and must be regular files
// (a FIFO or a device in their place is refused, without waiting on it):
//   ReadOwnShared       as ReadShared.
//   CreateReadWriteExclusive
//                       as ReadWriteExclusive, but an absent file is created
//                       empty. The edited image is never created.
//   CreateNew           a file that must not exist yet, created empty, read
//                       and write, shared as ReadWriteExclusive.
// Positions are 64-bit.
//
// On Windows an open (or a rename over a file) that another program's handle
// keeps out is tried again for about two seconds before it fails as in use:
// virus scans, search indexers and cloud sync clients open a file for a
// moment right after it changed. POSIX locks are taken by editors, which do
// not let go by themselves, so there it fails at once.

#include "base/Status.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

enum class TOpenMode { ReadShared, ReadWriteExclusive, ReadOwnShared, CreateReadWriteExclusive, CreateNew };

// Which file a path or a handle reaches: a file replaced by another under the
// same name (a rename over it) has another identity.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Index = 0;
    bool operator==(const TFileIdentity&) const = default;
};

class TFile {
public:
    TFile() = default;
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    ~TFile();  // closes quietly; call Close() to learn whether closing worked

    static TFile Open(const std::filesystem::path& path, TOpenMode mode, TStatus* status = nullptr);

    bool IsOpen() const;

    // Reads up to out.size() bytes at pos; *got receives how many arrived
    // (fewer at the end of the file). Fails only on an operating-system error.
    TStatus ReadAt(int64_t pos, std::span<uint8_t> out, size_t* got);
    // Reads exactly out.size() bytes at pos or fails ("short read").
    TStatus ReadExactAt(int64_t pos, std::span<uint8_t> out);
    // Writes all of bytes at pos or fails.
    TStatus WriteAt(int64_t pos, std::span<const uint8_t> bytes);
    TStatus Size(int64_t* size) const;
    // The file's identity, and its size from the same look when asked.
    TStatus Identity(TFileIdentity* identity, int64_t* size = nullptr) const;
    // Makes the file's data (and the size, where it changed) durable: returns
    // once the device holds them (fdatasync; Windows: FlushFileBuffers).
    TStatus Sync();
    // Cuts the file to `size` bytes (or extends it with zeros).
    TStatus Truncate(int64_t size);
    TStatus Close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    int traceId_ = 0;  // the handle's number in the trace
};

// Makes the creation of a file in its directory durable (POSIX: fsync of the
// directory; Windows needs nothing). Call it once, after the new file's
// first Sync.
TStatus SyncDirectoryOf(const std::filesystem::path& file);

// The identity of the file a path names now (symbolic links followed), and
// its size when asked.
TStatus IdentityOfPath(const std::filesystem::path& path, TFileIdentity* identity, int64_t* size = nullptr);
// Whether a path names anything (a dangling symbolic link counts).
bool PathIsTaken(const std::filesystem::path& path);
// Puts `from` in the place of `to` in one step (rename; an existing `to` is
// replaced; not named ReplaceFile, which windows.h takes as a macro). Make
// `from` durable first, and the directory after.
TStatus RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file; a missing one is success.
TStatus RemoveFile(const std::filesystem::path& path);

// The suffix of a file being written beside its place, before its rename.
inline constexpr std::string_view NewFileSuffix = ".quarnel-new";
// Writes `bytes` as the file `target`: created new beside it (NewFileSuffix),
// made durable, renamed over it and the rename made durable. A link in its
// place keeps its target, and an old file stays whole until the new one is;
// a failure removes the new file and leaves `target` as it was.
TStatus WriteFileReplacing(const std::filesystem::path& target, std::span<const uint8_t> bytes);
inline TStatus WriteFileReplacing(const std::filesystem::path& target, std::string_view text)
{
    return WriteFileReplacing(target, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Paths on Windows. Every function of this layer hands the system an
// absolute path with the \\?\ prefix, which lifts the old limit of 260
// characters (MAX_PATH) in the system and in the C runtime: the path is made
// absolute and normalized first (as the system would without the prefix),
// and \\server\share\... becomes \\?\UNC\server\share\.... Under the prefix
// the system no longer turns the names it keeps for devices (CON, NUL, ...)
// into those devices, but makes files of those names that other programs
// then cannot open; such a name is refused by every function here instead.
// Elsewhere a path is handed on as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path);
// Whether Windows keeps a name for a device: CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9 (also COM¹ to COM³, LPT¹ to LPT³), CONIN$ and CONOUT$,
// in any case, also with an extension
// ("nul.txt", "Con .csv") and with trailing dots or spaces.
bool IsWindowsDeviceName(const std::filesystem::path& name);
// Windows: fails (NotRegularFile, naming it) when a name of the path is a
// device's; elsewhere, and for every other path, success.
TStatus CheckDeviceNames(const std::filesystem::path& path);

// The names of the regular files in a folder (no links followed, no
// folders), in no particular order.
TStatus ListFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>* names);
// Makes a folder and the folders above it that are missing; an existing
// folder is success, anything else in its place a failure.
TStatus CreateFolders(const std::filesystem::path& folder);

// Test seam: makes the file layer fail the way a disk or the operating
// system can. A planned fault fires once, on the (skip + 1)-th call after it
// was planned of the operation it breaks (Open, ReadAt/ReadExactAt, WriteAt,
// Sync, Close), then clears itself. Faults of different kinds are planned and
// counted independently; planning a kind again replaces its earlier plan.
// Truncate has no fault of its own.
enum class TFileFault {
    None,
    OpenFails,   // Open reports failure
    ReadFails,   // a read reads nothing and fails
    ShortWrite,  // WriteAt writes only the first half of its bytes, then fails
    WriteFails,  // WriteAt writes nothing and fails
    CloseFails,  // Close closes the handle but reports failure
    SyncFails,   // Sync reports failure without making anything durable
};
void PlanFileFault(TFileFault fault, int skip = 0);
void ClearFileFaults();  // also stops a trace and the hook

// Test seam: while a log is set, every operation on a TFile that reaches the
// operating system (or a planned fault) is appended to it, and so is every
// SyncDirectoryOf and RenameOver. Writes carry their bytes; every event of
// one handle carries the handle's number, given at its Open, whose event
// also names the path. Pass nullptr to stop.
struct TFileEvent {
    enum TKind { Open, Read, Write, Close, Sync, Truncate, SyncDirectory, Replace } Kind = Open;
    TOpenMode Mode = TOpenMode::ReadShared;  // Open
    int64_t Pos = 0;                         // Read, Write; Truncate: the new size
    size_t Size = 0;                         // Read, Write: bytes asked for
    std::vector<uint8_t> Bytes;              // Write
    int Handle = 0;                          // Open .. Close, Sync, Truncate: which open file
    std::filesystem::path Path;              // Open; SyncDirectory: the file whose folder; Replace: the target
    std::filesystem::path From;              // Replace: the file put in its place
    bool operator==(const TFileEvent&) const = default;
};
void TraceFileOps(std::vector<TFileEvent>* log);
// Test seam: called after every operation the trace would log (whether or
// not a log is set), with its event; nullptr to stop. A test uses it to
// change a file at a chosen moment, as another program could.
void SetFileOpHook(std::function<void(const TFileEvent&)> hook);

// Test seam: while on, Sync and SyncDirectoryOf return at once without making
// anything durable (a planned SyncFails still fires). Only for the bulk tests
// that write thousands of times and do not test durability; the program
// never turns it on.
void SkipSyncsForTests(bool skip);

// Test seam: how long an open that another program keeps out is tried again
// (milliseconds; -1 for the program's own wait). The test holders of a file
// set 0 while they hold it, since they never let go by themselves.
void SetInUseWaitForTests(int milliseconds);
