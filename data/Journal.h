// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The change journal: a write-ahead record of every change the program makes
// to an opened file, kept beside it as "<file>.quarnel-journal".
//
// What the user does once (a page's Write, a switch, an import, an undo, the
// first-open conversion) is one transaction: the changed units, then a
// commit record. A transaction is appended and made durable before the file
// itself is written, so after a crash the journal knows what was under way;
// and because every unit keeps the bytes it replaced, the journal alone can
// undo, redo and rebuild the file as it was before the program first
// changed it.
//
// File layout, all numbers little-endian:
//   header   "QUARNELJ", u32 version (2), u32 header size (36), i64 size of
//            the file it belongs to, i64 position of the executable in that
//            file, u32 CRC-32 of the bytes before it
//   records  one after another, each starting with a four-letter magic and
//            the u32 size of the whole record, and ending with the CRC-32 of
//            the record's bytes before it:
//   unit     "QJUN", size, u64 transaction, u8 key length, key (ASCII),
//            i32 record id, u32 unit offset, u32 unit length (inside the
//            executable), u32 piece count, and per piece: u32 offset in the
//            executable, u32 length n, n old bytes, n new bytes; CRC
//   commit   "QJCM", size, u64 transaction, i64 time (ms since 1970), u8
//            kind, i64 executable position, u32 unit count, u32 target
//            count, the targets (u64 each: the transactions an undo or redo
//            reverses); for an apply (kind 8) then u32 name count and per
//            name u16 length n and n bytes of UTF-8; CRC
// A transaction's units precede its commit; transactions are numbered 1,
// 2, ... with no gap.
//
// Version 1 journals (one record "QJEN" per change, no commit records) are
// read as one committed transaction per record, and rewritten in version 2
// before anything is appended.
//
// A journal that ends in an incomplete append (a crash while the last
// transaction was being appended: units without their commit, a record cut
// short, or zeros) has a torn tail. The file is written only once a whole
// transaction is durable in the journal, so the file decides what the tail
// is: when it holds the tail's old bytes wherever the tail tells them, the
// transaction never reached it, and the next open for writing cuts the tail
// off; when it holds something else, the transaction was finished and only
// its commit record is missing (another program cut the journal): with
// every unit known its old bytes are put back before the tail is cut (with
// every field of the commit there too and the file holding all of it, the
// commit is written again instead, and the change stands), otherwise the
// journal is damaged and never cut. A tail cut before the
// first old byte of its first unit tells nothing, and is taken for an
// append cut short.
// Anything else that does not read (a complete record that fails its CRC, a
// number out of order, a commit hidden behind a broken record) is damage:
// the journal is then not used at all. Damage after the last commit record
// with no later transaction behind it may be an append whose pages did not
// all reach the disk (a power loss before its sync); it is marked so
// (DamageInTail), and the file decides as for a torn tail.
// A journal of zeros only (its size reached the disk, its bytes did not) is
// empty.
//
// The code: the records' layout and parsers (JournalFormat.h/.cpp), reading
// a whole journal (JournalScan.cpp), the file operations (Journal.cpp), the
// questions asked of the transactions (JournalModel.cpp).

#include "base/Status.h"
#include "data/JournalEntry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TTransaction {
    uint64_t Sequence = 0;  // 1, 2, ... in file order; given by Append
    int64_t TimeMs = 0;     // given by Append when left 0
    TChangeKind Kind = TChangeKind::Write;
    std::vector<uint64_t> Targets;       // Undo, Redo: the transactions reversed, in the order reversed
    int64_t BaseOffset = 0;              // position of the executable in the file; given by Append
    std::vector<TJournalEntry> Entries;  // in the order they are written
    // Apply: the names of the patches and change sets taken in (UTF-8, no
    // folder), so that the history can name them.
    std::vector<std::string> Mods;
    bool operator==(const TTransaction&) const = default;
};

// Bytes at an offset of the executable.
struct TExeRun {
    uint32_t ExeOffset = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const TExeRun&) const = default;
};

std::filesystem::path JournalPathFor(const std::filesystem::path& file);

// CRC-32 (the one of zip and PNG), continued from `crc` over `bytes`.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// ---- the bytes of a journal ----

constexpr uint32_t JournalVersion = 2;
constexpr size_t JournalHeaderSize = 36;
// No record this program writes is larger; a size field above it is damage.
constexpr uint32_t MaxJournalRecordSize = 64u << 20;
// A journal above this size is not read: no use of the program makes one so
// large, and its transactions would not fit in memory.
constexpr int64_t MaxJournalSize = int64_t{256} << 20;

std::vector<uint8_t> EncodeJournalHeader(int64_t fileSize, int64_t baseOffset, uint32_t version = JournalVersion);
// The transaction as it is appended: its units, then its commit. It must be
// well formed (see TJournal::Append).
std::vector<uint8_t> EncodeTransaction(const TTransaction& transaction);
// A version 1 record, as earlier versions of the program appended one
// change (one entry, at most one target); for tests and the fuzzer's seeds.
std::vector<uint8_t> EncodeVersion1Entry(const TTransaction& change);

enum class TJournalState {
    Empty,       // no journal yet, or only a torn header: nothing recorded
    Clean,       // every transaction read
    TornTail,    // every committed transaction; after them an incomplete append (Torn*)
    Damaged,     // a record that does not read: the transactions before it are read, no more
    OtherFile,   // the journal belongs to another file (size, executable position, or bytes)
    Unreadable,  // not a journal of this program, of a later version, or a read failed (of it, or
                 // of the file where it says the file changed)
};

struct TJournalScan {
    TJournalState State = TJournalState::Empty;
    uint32_t Version = JournalVersion;
    std::vector<TTransaction> Transactions;  // committed, in order
    std::vector<int64_t> Starts;             // where each of them starts in the journal
    int64_t GoodEnd = 0;                     // bytes of the header and the committed transactions
    int64_t SetAside = 0;                    // TornTail (or Empty after a torn header): bytes after GoodEnd
    std::vector<TJournalEntry> TornEntries;  // TornTail, DamageInTail: the whole units of the incomplete append
    // TornTail, DamageInTail: the old bytes that units of the incomplete
    // append read in part (cut short, failing their CRC, or found behind the
    // damage) still tell, in journal order.
    std::vector<TExeRun> TornOld;
    bool TornUnitsWhole = false;          // TornTail: the commit had begun, so TornEntries are all its units
    std::optional<TChangeKind> TornKind;  // TornTail: the kind, when the commit got as far
    // TornTail: the commit, when only its CRC is cut short (every field of it
    // read; no units in it: they are TornEntries).
    std::optional<TTransaction> TornCommit;
    bool DamageInTail = false;  // Damaged: after the last commit, and no later transaction follows
    int64_t DamagedAt = 0;      // Damaged: position of the record that does not read
    std::string Problem;        // Damaged, Unreadable, OtherFile: what is wrong, in English
    int64_t JournalFileSize = 0, JournalBaseOffset = 0;  // what the header says
    int64_t Size = 0;                                    // bytes read
};

// Reads a journal of `size` bytes through `read` (which fills `out` from
// `pos`, false when it cannot), in pieces of at most a few megabytes, for the
// file of `fileSize` bytes holding the executable at `baseOffset`.
using TJournalSource = std::function<bool(int64_t pos, std::span<uint8_t> out)>;
TJournalScan ScanJournal(const TJournalSource& read, int64_t size, int64_t fileSize, int64_t baseOffset);
// The same over bytes in memory.
TJournalScan ScanJournal(std::span<const uint8_t> bytes, int64_t fileSize, int64_t baseOffset);

// ---- the journal of one file ----

class TJournal {
public:
    // Reads the journal of `file` (a missing one is Empty). The journal is
    // opened without following a symbolic link and must be a regular file of
    // at most MaxJournalSize bytes; otherwise it is Unreadable, with the
    // reason in Scan().Problem. Fails only when an existing journal cannot be
    // read; whether it can be used is in Scan().
    static TStatus Open(const std::filesystem::path& file, int64_t fileSize, int64_t baseOffset, TJournal* journal);

    const std::filesystem::path& Path() const { return path_; }
    const TJournalScan& Scan() const { return scan_; }
    const std::vector<TTransaction>& Transactions() const { return scan_.Transactions; }
    // Empty or Clean: transactions may be appended.
    bool Usable() const;
    // Why it cannot be used, as a sentence naming the journal ("" when it can).
    std::string Unusable() const;

    // Gives the transaction its sequence number, time and executable
    // position, appends its units and commit, and makes them durable with one
    // sync (and one of the folder when the journal is new). On failure the
    // journal is as it was (what a failed write left is cut off again), and
    // the caller must not change the file.
    TStatus Append(TTransaction& transaction);
    // Takes the last transaction out again, durably: its change never
    // reached the file, or was put back.
    TStatus DropLast();
    // Cuts off a torn tail (or damage in the tail that the file showed to be
    // a torn append), durably.
    TStatus CutTornTail();
    // Rewrites a version 1 journal as version 2, in one step (a new file put
    // in its place). Nothing to do for a version 2 journal.
    TStatus Upgrade();
    // Reads the journal again when its size is not the one read: another
    // instance of the program appended to it. Call it while holding the
    // edited file's exclusive lock, under which every append is made.
    TStatus Refresh();
    // What the file shows about the journal: another file's (the file does
    // not hold what its transactions say), damaged (a torn tail whose units
    // the file holds), or unreadable. It is left alone from now on.
    void SetUnusable(TJournalState state, std::string problem);
    // For a read-only view: the last transaction is left out of the list,
    // as the settled state shows it (nothing is written).
    void ForgetLast();
    // The same for a torn tail (or damage in the tail, as for CutTornTail):
    // from now on the journal reads as Clean.
    void ForgetTornTail();
    // A torn tail whose commit lost only its CRC, for a change the file
    // holds whole: the transaction (Scan().TornCommit with its units) is
    // written again in its place and made durable (`write`), or, for a
    // read-only view, only taken as committed. From then on the journal
    // reads as Clean with it.
    TStatus FinishTornCommit(bool write);

private:
    TStatus CutTo(int64_t size, const char* what);

    std::filesystem::path file_, path_;
    int64_t fileSize_ = 0, baseOffset_ = 0;
    TJournalScan scan_;
};

// ---- reading the transactions ----

// Whether a transaction reached the file, judged by the bytes the file now
// holds where it wrote (`read` fills them, false when it cannot): Applied
// when every byte holds its new value, NotApplied when every byte holds its
// old one, Partial when each holds one of the two, Foreign when a byte holds
// neither; Unreadable when a read fails.
enum class TRecovery { Applied, NotApplied, Partial, Foreign, Unreadable };
using TFileReader = std::function<bool(int64_t pos, std::span<uint8_t> out)>;
TRecovery ClassifyRecovery(const TTransaction& transaction, const TFileReader& read);

// Which transactions are in effect and which were undone, from the journal
// alone: Done ends with the transaction an undo would reverse next, Undone
// with the one a redo would re-apply next. An undo moves its targets from
// Done to Undone, a redo moves them back; any other transaction (a write, a
// switch, an import, a revert) clears Undone. The first-open conversion is a
// condition of editing the file, not an edit: it is never in either list.
struct TUndoModel {
    std::vector<uint64_t> Done, Undone;
    uint64_t NextUndo() const { return Done.empty() ? 0 : Done.back(); }
    uint64_t NextRedo() const { return Undone.empty() ? 0 : Undone.back(); }
};
TUndoModel BuildUndoModel(std::span<const TTransaction> transactions);

const TTransaction* FindTransaction(std::span<const TTransaction> transactions, uint64_t sequence);

// Runs of (offset in the executable, bytes): the oldest recorded bytes of
// every changed stretch (the executable as it was before the first
// transaction), and the newest (as the last transactions left it).
std::vector<TExeRun> OldestBytes(std::span<const TTransaction> transactions);
std::vector<TExeRun> NewestBytes(std::span<const TTransaction> transactions);
// The same over the units of one transaction (or staged changes).
std::vector<TExeRun> OldestBytes(std::span<const TJournalEntry> entries);
std::vector<TExeRun> NewestBytes(std::span<const TJournalEntry> entries);
// Whether two transactions wrote to a common byte.
bool Overlap(const TTransaction& a, const TTransaction& b);
