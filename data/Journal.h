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
//   header   "QUARNELJ", u32 version (3), u32 header size (36), i64 size of
//            the file it belongs to, i64 position of the executable in that
//            file, u32 CRC-32 of the bytes before it
//   records  one after another, each starting with a four-letter magic and
//            the u32 size of the whole record, and ending with the CRC-32 of
//            the record's bytes before it:
//   unit     "QJUN", size, u64 transaction, u8 key length, key (ASCII),
//            i32 record id, i64 unit offset, u32 unit length, u32 piece
//            count, and per piece: i64 offset, u32 length n, n old bytes, n
//            new bytes; CRC
//   checkpoint
//            "QJCK", size, u64 transaction, then the state after that
//            transaction: u32 count and the numbers of the transactions in
//            effect (Done), the same for those undone (Undone), each number
//            as a signed varint of its difference from the one before (the
//            first's from 0); u32 count n and per transaction 1..n-1 the
//            distance from the commit before (0 for the first) to its first
//            record and from there to its commit, as varints, then for
//            transaction n (the checkpoint's own) the i64 positions of its
//            first record and commit; u32 run count and per run i64
//            offset, u32 length n, n oldest bytes (before the first
//            transaction that wrote them), n newest bytes (as the last one
//            left them), in offset order, runs neither touching nor
//            overlapping; CRC
//   commit   "QJCM", size, u64 transaction, i64 time (ms since 1970), u8
//            kind, i64 executable position, u32 unit count, u32 target
//            count, the targets (u64 each: the transactions an undo or redo
//            reverses); for an apply (kind 8) then u32 name count and per
//            name u16 length n and n bytes of UTF-8; then i64 position of the
//            latest checkpoint at or before it (-1: none) and u32 a copy of
//            the record's own size; CRC
// Every offset of a unit, a piece or a run is from the executable's start
// in the file the journal belongs to: negative before it (a disc image's
// own tables, another file of the image), at or past 3,660,260 after it. A
// piece or a run reaches neither before the file's start nor past its end
// (the header's size): one that does is refused when appended and damage
// when read.
// A transaction is its units, at most one checkpoint, then its commit;
// transactions are numbered 1, 2, ... with no gap. A checkpoint is written
// with a transaction once the journal has grown since the last one by more
// than max(CheckpointSpacing, the last checkpoint's size): at most about
// twice the journal's bytes, and a bounded stretch after the last one.
//
// A varint is LEB128: seven bits a byte, lowest first, the top bit set on
// all but the last, in the fewest bytes; a signed one is zigzag (0, -1, 1,
// -2 as 0, 1, 2, 3).
//
// Version 2 journals are the same without checkpoints, without the last two
// fields of a commit, and with the offsets of units and pieces as u32 (never
// before the executable). Version 1 journals (one record "QJEN" per change,
// no commit records) are read as one committed transaction per record. Both
// are read whole, and rewritten as version 3 (a new file renamed into place,
// with a checkpoint in its last transaction) before anything is appended.
//
// How an open reads a version 3 journal. The fast way, whose every step
// must hold: the header; the last 8 bytes, which end the last commit (its
// size, its CRC); that commit (magic, size, CRC, fields); the checkpoint it
// names (magic, CRC, its transaction's commit right after it, at the place
// its own index gives); the checkpoint's own transaction, whose records must
// read and whose bytes the checkpoint must hold as the newest (when nothing
// follows it, it is the last, whose units the file decides on); then every
// record from the end of the checkpoint's transaction to the journal's end,
// read as the whole reading reads them, which must end cleanly in the last
// commit. What the open knows then is the checkpoint's state with the
// transactions after it (held in memory, with their units); an earlier
// transaction is read from the journal when asked for, at the place the
// index gives, its CRCs checked. Whoever opens the file then checks that it
// holds the newest bytes of all that (but where the last transaction wrote,
// which may be unfinished): what a whole reading checked against the file.
// When any step fails (a journal of an earlier version, a torn or damaged
// end, zeros, a checkpoint that does not read), and when the file does not
// hold what the fast way found, the journal is read whole from its header,
// record by record, as below; that reading also checks every checkpoint
// against the records before it, and one that disagrees is damage.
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
// a whole journal (JournalScan.cpp), the checkpoint and the fast open
// (JournalCheckpoint.cpp), the file operations (Journal.cpp), the questions
// asked of the transactions (JournalModel.cpp).

#include "base/Status.h"
#include "data/JournalEntry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TFile;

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

// Bytes at an offset from the executable's start (negative: before it in
// the file).
struct TExeRun {
    int64_t ExeOffset = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const TExeRun&) const = default;
};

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
    bool operator==(const TUndoModel&) const = default;
};

// Where a transaction lies in its journal: its first record, its commit.
struct TJournalSpan {
    int64_t Start = 0, Commit = 0;
    bool operator==(const TJournalSpan&) const = default;
};

// What a checkpoint holds: the state after transaction `Sequence`.
struct TJournalCheckpoint {
    uint64_t Sequence = 0;            // 0: no checkpoint (the state before the first transaction)
    TUndoModel Model;                 // after it
    std::vector<TJournalSpan> Index;  // of transactions 1..Sequence
    // Every byte the transactions 1..Sequence wrote: as it was before the
    // first of them, and as the last left it; the same runs in both.
    std::vector<TExeRun> Oldest, Newest;
    bool operator==(const TJournalCheckpoint&) const = default;
};

std::filesystem::path JournalPathFor(const std::filesystem::path& file);

// CRC-32 (the one of zip and PNG), continued from `crc` over `bytes`.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// ---- the bytes of a journal ----

constexpr uint32_t JournalVersion = 3;
constexpr size_t JournalHeaderSize = 36;
// No record this program writes is larger; a size field above it is damage.
constexpr uint32_t MaxJournalRecordSize = 64u << 20;
// A journal above this size is not read: no use of the program makes one so
// large, and its transactions would not fit in memory.
constexpr int64_t MaxJournalSize = int64_t{256} << 20;
// A checkpoint is written once the journal has grown by more than this (or
// by the last checkpoint's size, when that is more) since the last one.
constexpr int64_t CheckpointSpacing = int64_t{64} << 10;

std::vector<uint8_t> EncodeJournalHeader(int64_t fileSize, int64_t baseOffset, uint32_t version = JournalVersion);
// The transaction as it is appended at `start` of a journal of `version`:
// its units, the checkpoint when one is given, then its commit, which names
// the latest checkpoint (`checkpointAt`, or the one given). The checkpoint
// holds the state after the transaction; its index's last span (this
// transaction's) is filled in here. The transaction must be well formed (see
// TJournal::Append).
// `places`, when given, receives where its checkpoint and commit lie.
struct TEncodedPlaces {
    int64_t CheckpointAt = -1, CheckpointSize = 0, CommitAt = 0;
};
std::vector<uint8_t> EncodeTransaction(const TTransaction& transaction, uint32_t version = JournalVersion,
                                       int64_t start = 0, int64_t checkpointAt = -1,
                                       const TJournalCheckpoint* checkpoint = nullptr,
                                       TEncodedPlaces* places = nullptr);
// A checkpoint record alone.
std::vector<uint8_t> EncodeCheckpoint(const TJournalCheckpoint& checkpoint);
// Whether a transaction appended at `start` carries a checkpoint, the latest
// being at `checkpointAt` (-1: none) and `checkpointSize` bytes long.
bool CheckpointDue(int64_t checkpointAt, int64_t checkpointSize, int64_t start);

namespace journalformat {
class TCheckpointBuilder;
}
// A whole journal of the current version, encoded transaction by transaction
// as appends write it (a checkpoint wherever one is due): for a rewrite, and
// for tests and benchmarks that need long journals.
class TJournalEncoder {
public:
    TJournalEncoder(int64_t fileSize, int64_t baseOffset);
    ~TJournalEncoder();
    // The bytes of the next transaction (after the header, for the first),
    // which must be numbered next; with a checkpoint when one is due, or when
    // `checkpoint` asks for one.
    std::vector<uint8_t> Next(const TTransaction& transaction, bool checkpoint = false);

private:
    int64_t fileSize_, baseOffset_;
    int64_t size_ = 0, checkpointAt_ = -1, checkpointSize_ = 0;
    std::unique_ptr<journalformat::TCheckpointBuilder> state_;
};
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
    // The state after the checkpoint the open started from (Sequence 0 when
    // it read the journal whole); then the committed transactions after it,
    // in order, with where each starts and where its commit lies.
    TJournalCheckpoint Base;
    std::vector<TTransaction> Transactions;
    std::vector<int64_t> Starts;
    std::vector<int64_t> Commits;
    // The latest checkpoint among the committed transactions (-1: none), and
    // its size.
    int64_t CheckpointAt = -1;
    int64_t CheckpointSize = 0;
    bool Fast = false;  // read from the last checkpoint, not whole
    // Fast, with no transaction after the checkpoint: the checkpoint's own
    // transaction, which is the last.
    std::optional<TTransaction> BaseLast;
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
// The fast open of a version 3 journal (see above): Read, and `scan` Clean
// with its Base from the last checkpoint, when every step of it holds;
// ReadWhole when the journal must be read whole; ReadFailed when a read of
// it failed.
enum class TFastOpen { Read, ReadWhole, ReadFailed };
TFastOpen ReadJournalFromCheckpoint(const TJournalSource& read, int64_t size, int64_t fileSize, int64_t baseOffset,
                                    TJournalScan* scan);
// One transaction of a journal of `version`, at `span`, its records' CRCs
// checked; false when it does not read as transaction `sequence`.
bool ReadJournalTransaction(const TJournalSource& read, int64_t size, uint32_t version, TJournalSpan span,
                            uint64_t sequence, TTransaction* transaction);
// Its commit alone (no units).
bool ReadJournalCommit(const TJournalSource& read, int64_t size, uint32_t version, TJournalSpan span, uint64_t sequence,
                       TTransaction* transaction);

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

    // ---- the transactions ----
    // How many committed transactions it holds; they are numbered 1 to that.
    uint64_t Count() const { return scan_.Base.Sequence + scan_.Transactions.size(); }
    // The last of them (held in memory), or nullptr.
    const TTransaction* Last() const;
    // Transaction `sequence`: from memory, or read from the journal at the
    // place its index gives (its records' CRCs checked). Fails for a number
    // it does not hold, or when the journal does not read there.
    TStatus Read(uint64_t sequence, TTransaction* transaction) const;
    // The same without its units (its commit alone: kind, time, targets).
    TStatus ReadHead(uint64_t sequence, TTransaction* transaction) const;
    // From the journal alone: which are in effect, which undone.
    TUndoModel UndoModel() const;
    // Every byte the transactions wrote, as it was before the first of them
    // and as the last left it (OldestBytes, NewestBytes over all of them).
    std::vector<TExeRun> Oldest() const;
    std::vector<TExeRun> Newest() const;
    // Reads it again from its header, whole (when what the fast open found
    // does not stand in the file).
    TStatus ReadWhole();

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
    // Rewrites a journal of an earlier version as the current one, in one
    // step (a new file put in its place), with a checkpoint in its last
    // transaction. Nothing to do for a journal of the current version.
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
    // Reads the journal's first `limit` bytes (-1: all of it), the fast way
    // unless `whole`.
    TStatus Load(int64_t limit, bool whole);
    TStatus ReadAs(uint64_t sequence, TTransaction* transaction, bool units) const;
    TStatus CutTo(int64_t size, const char* what);
    // Opens the journal for writing when it is as it was read: its size,
    // which only this program changes and only under the edited file's
    // lock. *changed says that it is not (the failure is then the whole
    // answer); any other failure is the caller's to name.
    TStatus OpenAsRead(TFile* file, bool* changed) const;
    // Where the last transaction starts.
    int64_t LastStart() const;
    // Takes the last transaction out of what is known, as if the journal
    // ended before it.
    TStatus Forget(int64_t start);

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

// The undo model of the transactions (from `start`, the model before the
// first of them).
TUndoModel BuildUndoModel(std::span<const TTransaction> transactions, TUndoModel start = {});
// One transaction more.
void AddToUndoModel(TUndoModel& model, const TTransaction& transaction);

const TTransaction* FindTransaction(std::span<const TTransaction> transactions, uint64_t sequence);

// Runs of (offset from the executable's start, bytes): the oldest recorded
// bytes of every changed stretch (the file as it was before the first
// transaction), and the newest (as the last transactions left it).
std::vector<TExeRun> OldestBytes(std::span<const TTransaction> transactions);
std::vector<TExeRun> NewestBytes(std::span<const TTransaction> transactions);
// The same over the units of one transaction (or staged changes).
std::vector<TExeRun> OldestBytes(std::span<const TJournalEntry> entries);
std::vector<TExeRun> NewestBytes(std::span<const TJournalEntry> entries);
// Whether two transactions wrote to a common byte.
bool Overlap(const TTransaction& a, const TTransaction& b);
