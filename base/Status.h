// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result of an operation that can fail: success, or the reason it failed.
// Failures travel as values between the layers; the window turns them into
// messages in the edition's language from the code, and shows the detail
// (the system's own words, or what exactly was wrong) where the code alone
// does not say enough.

#include <cstdint>
#include <string>
#include <utility>

// Why an operation failed. The core knows no user language: each code is
// turned into a text by the window.
enum class TReason : uint8_t {
    Other,               // only the detail says what happened
    PermissionDenied,    // the system refused access to the file
    InUse,               // another program (or another open) holds the file
    NotFound,            // the file or a folder of its path does not exist
    ReadOnlyFileSystem,  // the file lies on a read-only file system or medium
    NoSpace,             // the disk (or the user's quota) is full
    IoError,             // the device reported an input/output error
    TooShort,            // the file ends before the whole executable
    MalformedImage,      // the disc image breaks its own layout; the detail says where
    SizeChanged,         // the file's size changed since it was loaded
    ChangedOnDisk,       // the bytes on disk are no longer those that were loaded
    JournalUnusable,     // the change journal beside the file belongs to another file, is damaged,
                         // or was written by another program: nothing is changed while it is there
    NotRegularFile,      // a folder, device, pipe or symbolic link where a file was expected
    NameTooLong,         // the path or one of its names is longer than the system allows
    NotVerified,         // read back after writing, the file does not hold what was written
    PatchMismatch,       // a patch made for another file: its check of the source does not match
    MalformedPatch,      // a patch that breaks its own format; the detail says where
};

// What the program would not do, as a value: each front end says it in its
// own words from the kind and the changes it names; the reason says the same
// in English for logs, tests and the command line.
enum class TRefusal : uint8_t {
    Own,              // the reason is already the front end's own text (a page's check)
    Stopped,          // the user stopped long work before anything was written
    FilesHoldErrors,  // the table files hold errors; the messages list them
    NoWorkbooks,      // a build without .xlsx support was given a workbook
    NothingToUndo,
    NothingToRedo,
    ConversionIsNoEdit,     // the first-open conversion is taken back only by a return to the original
    NotInEffect,            // First: a change that is not in effect, so it cannot be undone
    NotUndone,              // First: a change that was not undone, so it cannot be redone
    UndoOverlapped,         // First: the change; Second: a later change that wrote the same bytes
    RedoOverlapped,         // First and Second as for UndoOverlapped
    PatchOverFile,          // the patch would be written over the file it is made from
    PatchOverJournal,       // ... or over that file's change journal
    PatchExists,            // a file is where the patch goes and replacing it was not asked for
    FolderHoldsOtherFiles,  // the export's folder holds files the export does not write; First: how many
    ConflictsOpen,          // First: how many conflicts of the mods taken in have no side chosen
};

class TStatus {
public:
    static TStatus Success() { return TStatus(); }
    static TStatus Failure(std::string reason) { return Failure(TReason::Other, std::move(reason)); }
    static TStatus Failure(TReason code, std::string reason)
    {
        TStatus s;
        s.failed_ = true;
        s.code_ = code;
        s.reason_ = reason.empty() ? std::string("unknown error") : std::move(reason);
        return s;
    }
    // A value the program refuses to store: nothing was written, and the
    // reason is the program's own message to the user, not a file fault.
    static TStatus Refusal(std::string reason) { return Refusal(TRefusal::Own, std::move(reason)); }
    // A refusal of a kind the front ends word themselves; first and second
    // are the changes (journal sequence numbers) it names, if any.
    static TStatus Refusal(TRefusal kind, std::string reason, uint64_t first = 0, uint64_t second = 0)
    {
        TStatus s = Failure(std::move(reason));
        s.refused_ = true;
        s.refusal_ = kind;
        s.first_ = first;
        s.second_ = second;
        return s;
    }

    // The same failure, its reason prefixed by what was being done
    // ("reading Jobs failed: ..."); the code stays. Success stays success.
    TStatus Within(const std::string& context) const
    {
        if (Ok())
            return *this;
        TStatus s = *this;
        s.reason_ = context + ": " + reason_;
        return s;
    }
    // The same failure with more said after the reason.
    TStatus Adding(const std::string& more) const
    {
        TStatus s = *this;
        if (!Ok())
            s.reason_ += more;
        return s;
    }

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    TReason Code() const { return code_; }
    // Empty on success; otherwise a short reason in English (the operating
    // system's words where it gave any), for logs, tests and the window's
    // detail line.
    const std::string& Reason() const { return reason_; }
    bool Refused() const { return refused_; }
    TRefusal RefusalKind() const { return refusal_; }
    uint64_t FirstChange() const { return first_; }
    uint64_t SecondChange() const { return second_; }

private:
    bool failed_ = false;
    bool refused_ = false;
    TReason code_ = TReason::Other;
    TRefusal refusal_ = TRefusal::Own;
    uint64_t first_ = 0;
    uint64_t second_ = 0;
    std::string reason_;
};
