// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer: existing files only, opened for one operation, positioned
// reads and writes with 64-bit positions, and a lock that keeps other
// programs from writing (or, for our own writes, from touching) the file
// meanwhile.
//
// Each system supplies its primitives (FileIOPlatform.h: open with lock, one
// positioned read, one positioned write, size, sync, truncate, close); the
// loops over short counts, the fault seam and the trace are shared, here.

#include "base/FileIO.h"
#include "base/FileIOPlatform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

using namespace fileio;

namespace {

// ---- fault seam and trace ----

// Calls of the broken operation still to let pass; -1 when nothing is planned.
constexpr size_t FaultKinds = static_cast<size_t>(TFileFault::SyncFails) + 1;
// Indexed by the fault's own enum value, so slot 0 belongs to None and PlanFileFault leaves it
// alone. The slots start at -1 because 0 already means that the next call fails. The size comes
// from SyncFails being the last enumerator: a kind added after it would index past the end.
std::array<int, FaultKinds> faultCountdown = [] {
    std::array<int, FaultKinds> none{};
    none.fill(-1);
    return none;
}();
// Borrowed from the test that set it, so the vector has to outlive the trace, until
// TraceFileOps(nullptr) or ClearFileFaults.
std::vector<TFileEvent>* traceLog = nullptr;
std::function<void(const TFileEvent&)> opHook;
// Raised by Open even when the open then fails, so the first Open gets 1, and 0 stays with a TFile
// that was never opened.
int lastTraceId = 0;
bool syncsSkipped = false;
constexpr int InUseWait = 2000;
std::atomic<int> inUseWait = -1;  // -1: InUseWait

// Uses up one count per call, so an operation must ask once per kind and not once per chunk. With
// a skip of 2 the slot goes 2, 1, 0 over two calls that pass; the third call finds 0, fires and
// leaves -1.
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

// The hook goes first because the event is moved into the log afterwards. The operations record
// before they call the system, so a hook that changes a file does so just ahead of the operation
// it is told about.
void Record(TFileEvent event)
{
    if (opHook)
        opHook(event);
    if (traceLog)
        traceLog->push_back(std::move(event));
}

void Trace(int handle, TFileEvent::TKind kind, int64_t pos = 0, std::span<const uint8_t> bytes = {}, size_t size = 0)
{
    // Leaves before the event is built, so that ordinary writes do not pay for a copy of their
    // bytes.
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

// Open's status is optional; a caller that passes none has only IsOpen to go by.
void SetStatus(TStatus* status, TStatus value)
{
    if (status)
        *status = std::move(value);
}

}  // namespace

// ---- TFile ----

#ifdef _WIN32
#define QUARNEL_HANDLE handle_
#else
#define QUARNEL_HANDLE fd_
#endif
// With these two names one method body serves both handle_ and fd_. NoHandle has to equal the
// member's initial value in the class, since IsOpen tells a closed file by comparing with it.
#define QUARNEL_NO_HANDLE NoHandle

// Leaves the source without a handle, so its destructor does not close the file that now belongs
// here. The trace number goes along, which keeps later events under the number given at Open.
TFile::TFile(TFile&& other) noexcept
    : QUARNEL_HANDLE(std::exchange(other.QUARNEL_HANDLE, QUARNEL_NO_HANDLE)), traceId_(other.traceId_)
{
}

TFile& TFile::operator=(TFile&& other) noexcept
{
    // Without this check a move onto itself would close the very handle it is meant to keep.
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
    // Calls the primitive and not Close(), so a file dropped this way leaves no Close event and
    // does not count towards a planned CloseFails.
    if (IsOpen())
        PlatformClose(QUARNEL_HANDLE);
}

bool TFile::IsOpen() const { return QUARNEL_HANDLE != QUARNEL_NO_HANDLE; }

// The event is recorded before the fault and the name check, so a refused or failed open is in the
// trace too. On failure the returned TFile is simply not open, and its methods report that.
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
    if (TStatus checked = CheckDeviceNames(path); !checked) {
        SetStatus(status, std::move(checked));
        return file;
    }
    THandle handle{};
    TStatus opened = PlatformOpen(path, mode, &handle);
    // Taken over only on success; otherwise the file keeps NoHandle and the destructor has nothing
    // to close.
    if (opened)
        file.QUARNEL_HANDLE = handle;
    SetStatus(status, std::move(opened));
    return file;
}

// Repeats the single system read until the span is full or a read brings 0 bytes. With 6 bytes
// left in the file and a span of 10, the first round brings 6, the second 0, and the call succeeds
// with *got = 6. An empty span succeeds without reaching the system.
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
        // The bytes of the earlier rounds are already in out, so *got still counts them although
        // the call fails.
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
    // System errors have returned above, so a difference here means the end of the file. TooShort
    // lets a caller tell that from a failing disk.
    if (got != out.size())
        return TStatus::Failure(TReason::TooShort, "short read: " + std::to_string(got) + " of " +
                                                       std::to_string(out.size()) + " bytes at position " +
                                                       std::to_string(pos) + " (the file ends early)");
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
    // When both plans fall due on the same call, this one wins: nothing is written, and the short
    // write is used up as well.
    if (writeFails)
        return InjectedFailure(TFileFault::WriteFails);

    // The half is rounded down: of 5 bytes 2 are written, of 1 byte none.
    const std::span<const uint8_t> wanted = shortWrite ? bytes.first(bytes.size() / 2) : bytes;
    size_t done = 0;
    while (done < wanted.size()) {
        size_t n = 0;
        TStatus written = PlatformWriteSome(QUARNEL_HANDLE, pos + static_cast<int64_t>(done), wanted.subspan(done), &n);
        if (!written)
            return written;
        // A write that keeps reporting 0 bytes without an error would otherwise hold this loop
        // forever.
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
    // The fault comes before the skip, so tests that skip syncs can still plan a failing one, and
    // the event above is logged either way.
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

// Closing a file that is not open succeeds and leaves no event, so error paths may call this
// whatever state they are in.
TStatus TFile::Close()
{
    if (!IsOpen())
        return TStatus::Success();
    Trace(traceId_, TFileEvent::Close);
    // The handle is given up before the result is known, so a close that fails is not tried again
    // by the destructor on a descriptor number that may by then belong to another file.
    TStatus closed = PlatformClose(std::exchange(QUARNEL_HANDLE, QUARNEL_NO_HANDLE));
    // Asked first so that the call counts even when the real close failed; in that case the real
    // error is the one returned.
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
    if (syncsSkipped)
        return TStatus::Success();
    return PlatformSyncDirectoryOf(file);
}

TStatus IdentityOfPath(const std::filesystem::path& path, TFileIdentity* identity, int64_t* size)
{
    *identity = {};
    if (size)
        *size = 0;
    return PlatformIdentityOfPath(path, identity, size);
}

bool PathIsTaken(const std::filesystem::path& path) { return PlatformPathIsTaken(path); }

std::filesystem::path SystemPath(const std::filesystem::path& path) { return PlatformSystemPath(path); }

TStatus RenameOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (Tracing()) {
        TFileEvent event{};
        event.Kind = TFileEvent::Replace;
        event.Path = to;
        event.From = from;
        Record(std::move(event));
    }
    if (TStatus checked = CheckDeviceNames(to); !checked)
        return checked;
    return PlatformRename(from, to);
}

TStatus RemoveFile(const std::filesystem::path& path)
{
    if (TStatus checked = CheckDeviceNames(path); !checked)
        return checked;
    return PlatformRemove(path);
}

// Each step runs only if the ones before it succeeded, and the first failure is what the caller
// gets. The sync has to come before the rename: otherwise a crash could leave the target's name on
// a file whose bytes never reached the disk.
TStatus WriteFileReplacing(const std::filesystem::path& target, std::span<const uint8_t> bytes)
{
    // Named as the user named it, not by the new file's name.
    if (TStatus checked = CheckDeviceNames(target); !checked)
        return checked;
    std::filesystem::path fresh = target;
    // Appended to the whole path, so "a/b.txt" is written as "a/b.txt.quarnel-new" in the same
    // folder, where a rename need not cross file systems.
    fresh += NewFileSuffix;
    // A leftover of an interrupted run would make CreateNew fail. The result is ignored because a
    // name that is still taken shows up in the open below.
    static_cast<void>(RemoveFile(fresh));
    TStatus status;
    TFile file = TFile::Open(fresh, TOpenMode::CreateNew, &status);
    if (status)
        status = file.WriteAt(0, bytes);
    if (status)
        status = file.Sync();
    if (status)
        status = file.Close();
    if (status)
        status = RenameOver(fresh, target);
    if (status)
        status = SyncDirectoryOf(target);
    if (!status) {
        // Closed before the removal because Windows does not delete a file while a handle that
        // does not share deletion is open.
        file.Close();
        static_cast<void>(RemoveFile(fresh));
    }
    return status;
}

bool IsWindowsDeviceName(const std::filesystem::path& name)
{
    // The system reads the name up to its first dot, without the spaces
    // before it.
    std::u8string text = name.u8string();
    // "Con .csv" is cut to "Con ", loses its space and becomes "CON" below, which matches.
    text = text.substr(0, text.find(u8'.'));
    while (!text.empty() && text.back() == u8' ')
        text.pop_back();
    // Raises ASCII letters only, whatever the locale. Other bytes pass unchanged, so a superscript
    // digit stays the two UTF-8 bytes compared at the end.
    std::string upper;
    for (char8_t c : text)
        upper.push_back(c >= u8'a' && c <= u8'z' ? static_cast<char>(c - u8'a' + 'A') : static_cast<char>(c));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device)
            return true;
    // Past this test the text has at least three characters, which substr(3) relies on. "COM1"
    // leaves "1" and matches; "COM", "COM0" and "COM10" do not.
    if (!upper.starts_with("COM") && !upper.starts_with("LPT"))
        return false;
    // A digit from 1 to 9, or the superscript ¹, ² or ³, which the system
    // counts as digits too.
    const std::string_view number = std::string_view(upper).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

TStatus CheckDeviceNames(const std::filesystem::path& path)
{
#ifdef _WIN32
    // Goes through the folders as well as the last name; relative_path leaves out the drive or
    // server in front.
    for (const std::filesystem::path& name : path.relative_path())
        if (IsWindowsDeviceName(name))
            return TStatus::Failure(TReason::NotRegularFile,
                                    std::string("\"") + reinterpret_cast<const char*>(name.u8string().c_str()) +
                                        "\" is a name Windows keeps for a device (as CON, NUL, COM1 or LPT1): no file "
                                        "or folder can be called so");
#else
    static_cast<void>(path);
#endif
    return TStatus::Success();
}

TStatus ListFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>* names)
{
    // Emptied here because the platform function only appends.
    names->clear();
    if (TStatus checked = CheckDeviceNames(folder); !checked)
        return checked;
    return PlatformListFiles(folder, names);
}

TStatus CreateFolders(const std::filesystem::path& folder)
{
    if (TStatus checked = CheckDeviceNames(folder); !checked)
        return checked;
    return PlatformCreateFolders(folder);
}

// ---- seams ----

void PlanFileFault(TFileFault fault, int skip)
{
    if (fault == TFileFault::None)
        return;
    // A negative skip becomes 0, the very next call; stored as it is, it would read as no plan at
    // all.
    faultCountdown[static_cast<size_t>(fault)] = std::max(skip, 0);
}

void ClearFileFaults()
{
    // The skipped syncs, the in-use wait and the handle numbers are not reset here.
    faultCountdown.fill(-1);
    traceLog = nullptr;
    opHook = nullptr;
}

void TraceFileOps(std::vector<TFileEvent>* log) { traceLog = log; }

void SetFileOpHook(std::function<void(const TFileEvent&)> hook) { opHook = std::move(hook); }

void SkipSyncsForTests(bool skip) { syncsSkipped = skip; }

void SetInUseWaitForTests(int milliseconds) { inUseWait = milliseconds < 0 ? -1 : milliseconds; }

int fileio::InUseWaitMilliseconds()
{
    // Read once, so that the test and the returned value agree even if another thread sets the
    // wait in between.
    const int wait = inUseWait;
    return wait < 0 ? InUseWait : wait;
}
