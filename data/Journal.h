// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The change journal: a write-ahead record of every change the program makes
// to an opened file, kept beside it as "<file>.quarnel-journal".
//
// A change is appended and made durable before the file itself is written,
// so after a crash the journal knows what was under way; and because every
// entry keeps the bytes it replaced, the journal alone can undo, redo and
// rebuild the file as it was before the program first changed it.
//
// File layout, all numbers little-endian:
//   header   "QUARNELJ", u32 version, u32 header size (36), i64 size of the
//            file it belongs to, i64 position of the executable in that file,
//            u32 CRC-32 of the bytes before it
//   entries  one after another, each:
//            "QJEN", u32 entry size (all of it, these eight bytes and the CRC
//            included), u64 sequence number, i64 time (ms since 1970),
//            u8 kind, u8 key length, key (ASCII), i32 record id,
//            u64 target sequence (undo/redo, else 0), i64 executable position,
//            u32 unit offset, u32 unit length (inside the executable),
//            u32 piece count, and per piece: u32 offset in the executable,
//            u32 length n, n old bytes, n new bytes;
//            then u32 CRC-32 of the entry's bytes before it.
//
// A torn or damaged last entry (a crash while appending) is set aside: it is
// never returned, and the next append cuts the file back to the last good
// entry before writing. Damage anywhere before the last entry stops the
// reading there and is reported; nothing past it is used, and nothing is
// appended to such a journal.

#include "data/Status.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

enum class TChangeKind : uint8_t {
    RecordWrite = 1,  // one record or value written by a setter
    Conversion = 2,   // the first-open conversion of the poach table
    Switch = 3,       // a special-setting switch and its byte pattern
    Import = 4,
    Undo = 5,         // puts back the old bytes of entry Target
    Redo = 6,         // puts back the new bytes of entry Target
    RevertAll = 7,    // puts back the oldest recorded bytes of every changed stretch
};

// One changed stretch of the executable: what it held and what it holds now.
struct TJournalPiece {
    uint32_t ExeOffset = 0;
    std::vector<uint8_t> Old, New;  // of equal length
    bool operator==(const TJournalPiece&) const = default;
};

struct TJournalEntry {
    uint64_t Sequence = 0;  // 1, 2, ... in file order; given by Append
    int64_t TimeMs = 0;     // given by Append when left 0
    TChangeKind Kind = TChangeKind::RecordWrite;
    std::string Key;        // the table or page, in ASCII (at most 255 characters)
    int32_t RecordId = -1;
    uint64_t Target = 0;    // Undo, Redo: the sequence number of the change undone or redone
    int64_t BaseOffset = 0; // position of the executable in the file; given by Append
    uint32_t UnitOffset = 0, UnitLength = 0;  // the unit inside the executable
    std::vector<TJournalPiece> Pieces;         // several for a change made of patches
    bool operator==(const TJournalEntry&) const = default;
};

std::filesystem::path JournalPathFor(const std::filesystem::path& file);

// CRC-32 (the one of zip and PNG), continued from `crc` over `bytes`.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// ---- the bytes of a journal ----

constexpr uint32_t JournalVersion = 1;
constexpr size_t JournalHeaderSize = 36;

std::vector<uint8_t> EncodeJournalHeader(int64_t fileSize, int64_t baseOffset);
// The entry as it is appended. The entry must be well formed (see Append).
std::vector<uint8_t> EncodeJournalEntry(const TJournalEntry& entry);

enum class TJournalState {
    Empty,        // no journal yet, or only a torn header: nothing recorded
    Clean,        // every entry read
    TornTail,     // every entry but a torn or damaged last one, which is set aside
    Damaged,      // an entry before the last is damaged: the entries before it are read, no more
    OtherFile,    // the journal belongs to a file of another size or executable position
    Unreadable,   // not a journal of this program, or of a later version
};

struct TJournalScan {
    TJournalState State = TJournalState::Empty;
    std::vector<TJournalEntry> Entries;
    int64_t GoodEnd = 0;    // bytes of the header and the good entries
    int64_t SetAside = 0;   // TornTail: bytes after GoodEnd that are not used
    int64_t DamagedAt = 0;  // Damaged: position of the damaged entry (== GoodEnd)
    int64_t JournalFileSize = 0, JournalBaseOffset = 0;  // what the header says
};

// Reads a journal's bytes for the file of `fileSize` bytes holding the
// executable at `baseOffset`.
TJournalScan ScanJournal(std::span<const uint8_t> bytes, int64_t fileSize, int64_t baseOffset);

// ---- the journal of one file ----

class TJournal {
public:
    // Reads the journal of `file` (a missing one is Empty). Fails only when an
    // existing journal cannot be read (it is then Unreadable); whether it can
    // be used is in Scan().
    static TStatus Open(const std::filesystem::path& file, int64_t fileSize, int64_t baseOffset,
                        TJournal* journal);

    const std::filesystem::path& Path() const { return path_; }
    const TJournalScan& Scan() const { return scan_; }
    const std::vector<TJournalEntry>& Entries() const { return scan_.Entries; }
    // Empty, Clean or TornTail: changes may be appended.
    bool Usable() const;

    // Gives the entry its sequence number, time and executable position,
    // appends it and makes it durable. On failure the journal is as it was
    // (best effort: what a failed write left is cut off again, else set
    // aside), and the caller must not change the file.
    TStatus Append(TJournalEntry& entry);
    // Takes the last entry out again, durably: its change never reached the
    // file (a write that failed and was put back, or a crash before it).
    TStatus DropLast();
    // Reads the journal again when its size is not the one read: another
    // instance of the program appended to it. Call it while holding the
    // edited file's exclusive lock, under which every append is made.
    TStatus Refresh();

private:
    std::filesystem::path file_, path_;
    int64_t fileSize_ = 0, baseOffset_ = 0;
    TJournalScan scan_;
};

// ---- reading the entries ----

// Whether the change of `entry` reached the file, judged by the bytes the
// file now holds at each piece (`read` fills them, false when it cannot):
// Applied when every piece holds the new bytes, NotApplied when every piece
// holds the old ones, Unknown otherwise (also when a read fails).
enum class TRecovery { Applied, NotApplied, Unknown };
using TFileReader = std::function<bool(int64_t pos, std::span<uint8_t> out)>;
TRecovery ClassifyRecovery(const TJournalEntry& entry, const TFileReader& read);

// Which changes are in effect and which were undone, from the entries alone:
// Done ends with the change an Undo would revert next, Undone with the one a
// Redo would re-apply next (sequence numbers). An undo moves its target from
// Done to Undone, a redo moves it back; any other change (a record write, a
// switch, an import) clears Undone. The first-open conversion is a condition
// of editing the file, not an edit: it is never in either list.
struct TUndoModel {
    std::vector<uint64_t> Done, Undone;
    uint64_t NextUndo() const { return Done.empty() ? 0 : Done.back(); }
    uint64_t NextRedo() const { return Undone.empty() ? 0 : Undone.back(); }
};
TUndoModel BuildUndoModel(std::span<const TJournalEntry> entries);

const TJournalEntry* FindEntry(std::span<const TJournalEntry> entries, uint64_t sequence);
// The entry that undoes or redoes `change`: same key, record and unit,
// target = its sequence number; an undo swaps old and new.
TJournalEntry MakeUndoEntry(const TJournalEntry& change);
TJournalEntry MakeRedoEntry(const TJournalEntry& change);

// The oldest recorded bytes of every changed stretch of the executable (the
// executable as it was before the first entry), and the newest (as the last
// entries left it); each as runs of (offset in the executable, bytes).
struct TExeRun {
    uint32_t ExeOffset = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const TExeRun&) const = default;
};
std::vector<TExeRun> OldestBytes(std::span<const TJournalEntry> entries);
std::vector<TExeRun> NewestBytes(std::span<const TJournalEntry> entries);
