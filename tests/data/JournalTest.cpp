// SPDX-License-Identifier: GPL-3.0-or-later
// The change journal: transactions come back as they were appended, an
// append cut at any byte is a torn tail and damage anywhere is told apart
// from it, version 1 journals still read, a journal of another file or one
// that is no regular file is not used, a failed append leaves the journal as
// it was, and the questions asked of the transactions (did the last one
// land, what would undo and redo touch, what did the file hold first) are
// answered from the transactions alone.

#include "data/Journal.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/SparseFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using fixtures::ReadWholeFile;

constexpr int64_t ImageSize = 1'000'000'000;
constexpr int64_t Base = 123'456;

TJournalPiece Piece(uint32_t at, std::vector<uint8_t> before, std::vector<uint8_t> after)
{
    return {at, std::move(before), std::move(after)};
}

TJournalEntry Unit(std::string key, int id, std::vector<TJournalPiece> pieces)
{
    TJournalEntry entry;
    entry.Key = std::move(key);
    entry.RecordId = id;
    entry.UnitOffset = pieces.empty() ? 0 : pieces.front().ExeOffset;
    entry.UnitLength = pieces.empty() ? 0 : static_cast<uint32_t>(pieces.front().New.size());
    entry.Pieces = std::move(pieces);
    return entry;
}

TTransaction Change(TChangeKind kind, std::vector<TJournalEntry> units, std::vector<uint64_t> targets = {})
{
    TTransaction transaction;
    transaction.Kind = kind;
    transaction.Entries = std::move(units);
    transaction.Targets = std::move(targets);
    return transaction;
}

// A page write of two units, a switch of eight single bytes, and an import.
std::vector<TTransaction> ThreeChanges()
{
    std::vector<TJournalPiece> switchBytes;
    for (uint8_t i = 0; i < 8; ++i)
        switchBytes.push_back(
            Piece(1328496u + 4u * i, {static_cast<uint8_t>(0x10 + i)}, {static_cast<uint8_t>(0x20 + i)}));
    std::vector<uint8_t> old(49), fresh(49);
    for (uint8_t i = 0; i < 49; ++i) {
        old[i] = i;
        fresh[i] = static_cast<uint8_t>(0xFF - i);
    }
    return {Change(TChangeKind::Write,
                   {Unit("Jobs", 168, {Piece(2569620, old, fresh)}), Unit("Jobs", 2, {Piece(70, {1}, {2})})}),
            Change(TChangeKind::Switch, {Unit("BraveFaithFlag", -1, std::move(switchBytes))}),
            Change(TChangeKind::Import, {Unit("ItemRecords", 7, {Piece(100, {1, 2, 3}, {4, 5, 6})}),
                                         Unit("WeaponData", 1, {Piece(3000, {7}, {8})})})};
}

// Appends the transactions to the journal of `image`; returns them as stamped.
std::vector<TTransaction> Record(const fs::path& image, std::vector<TTransaction> transactions)
{
    TJournal journal;
    EXPECT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    for (TTransaction& transaction : transactions)
        EXPECT_TRUE(journal.Append(transaction));
    return transactions;
}

TJournalScan Reopen(const fs::path& image, int64_t size = ImageSize, int64_t base = Base)
{
    TJournal journal;
    static_cast<void>(TJournal::Open(image, size, base, &journal));
    TJournalScan scan = journal.Scan();
    scan.Transactions = testsupport::AllTransactions(journal);
    return scan;
}

TEST(Crc32, MatchesTheCheckValueAndContinues)
{
    const std::string text = "123456789";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(Crc32(bytes), 0xCBF43926u);
    EXPECT_EQ(Crc32(bytes.subspan(4), Crc32(bytes.first(4))), 0xCBF43926u);
    EXPECT_EQ(Crc32({}), 0u);
}

TEST(Journal, TransactionsComeBackAsAppendedAfterARestart)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    const std::vector<TTransaction> appended = Record(image, ThreeChanges());
    ASSERT_EQ(appended.size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "game.iso.quarnel-journal"));
    for (size_t i = 0; i < appended.size(); ++i) {
        EXPECT_EQ(appended[i].Sequence, i + 1);
        EXPECT_EQ(appended[i].BaseOffset, Base);
        EXPECT_GT(appended[i].TimeMs, 1'600'000'000'000);  // stamped with the clock, in ms
    }

    TJournalScan scan = Reopen(image);
    EXPECT_EQ(scan.State, TJournalState::Clean);
    EXPECT_EQ(scan.Transactions, appended);
    EXPECT_EQ(scan.GoodEnd, static_cast<int64_t>(ReadWholeFile(JournalPathFor(image)).size()));

    // Appending after the restart goes on with the numbering.
    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    TTransaction undo = Change(TChangeKind::Undo, {Unit("Jobs", 2, {Piece(70, {2}, {1})})}, {1});
    ASSERT_TRUE(journal.Append(undo));
    EXPECT_EQ(undo.Sequence, 4u);
    EXPECT_EQ(Reopen(image).Transactions.back(), undo);
}

// Over a journal of zeros the first transaction begins the journal afresh.
TEST(Journal, AJournalOfZerosIsBegunAgain)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    std::ofstream(JournalPathFor(image), std::ios::binary) << std::string(5000, '\0');
    const std::vector<TTransaction> written = Record(image, ThreeChanges());
    const TJournalScan scan = Reopen(image);
    EXPECT_EQ(scan.State, TJournalState::Clean);
    EXPECT_EQ(scan.Transactions, written);
}

// A read that fails is told as one: never taken for another file's journal.
TEST(Journal, AReadErrorIsToldAsOne)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto image = dir / "game.iso";
    Record(image, ThreeChanges());
    PlanFileFault(TFileFault::ReadFails);
    TJournal journal;
    EXPECT_FALSE(TJournal::Open(image, ImageSize, Base, &journal).Ok() && journal.Usable());
    ClearFileFaults();
    EXPECT_EQ(journal.Scan().State, TJournalState::Unreadable);
    EXPECT_NE(journal.Unusable().find("a read of it failed"), std::string::npos) << journal.Unusable();
}

TEST(Journal, MalformedTransactionsAreRefusedAndNothingIsWritten)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    const TJournalEntry good = Unit("Jobs", 1, {Piece(5, {1}, {2})});
    TTransaction malformed[] = {
        Change(TChangeKind::Write, {Unit("Jobs", 1, {Piece(5, {1, 2}, {3})})}),  // old and new differ in length
        Change(TChangeKind::Write, {}),                                          // no unit
        Change(TChangeKind::Write, {Unit("Jobs", 1, {})}),                       // a unit without bytes
        Change(TChangeKind::Write, {Unit("J\xC3\xB6"
                                         "bs",
                                         1, {Piece(5, {1}, {2})})}),
        Change(TChangeKind::Undo, {good}),        // an undo of nothing
        Change(TChangeKind::Write, {good}, {1}),  // a write that names a target
    };
    for (TTransaction& transaction : malformed)
        EXPECT_FALSE(journal.Append(transaction));
    EXPECT_FALSE(fs::exists(JournalPathFor(image)));
}

// The bytes of a journal of three transactions, and where the last two begin.
struct TThreeChangeJournal {
    std::vector<uint8_t> Bytes;
    size_t SecondAt = 0, LastAt = 0;
    std::vector<TTransaction> Transactions;
};

TThreeChangeJournal BuildThreeChangeJournal()
{
    TThreeChangeJournal journal;
    journal.Bytes = EncodeJournalHeader(ImageSize, Base);
    uint64_t sequence = 0;
    for (TTransaction transaction : ThreeChanges()) {
        transaction.Sequence = ++sequence;
        transaction.TimeMs = 1'700'000'000'000 + static_cast<int64_t>(sequence);
        transaction.BaseOffset = Base;
        if (sequence == 2)
            journal.SecondAt = journal.Bytes.size();
        if (sequence == 3)
            journal.LastAt = journal.Bytes.size();
        const std::vector<uint8_t> bytes = EncodeTransaction(transaction);
        journal.Bytes.insert(journal.Bytes.end(), bytes.begin(), bytes.end());
        journal.Transactions.push_back(transaction);
    }
    return journal;
}

// A crash while the last transaction was appended leaves any prefix of it:
// the committed ones are read, the rest is a torn tail, whose complete units
// are known (to be checked against the file).
TEST(JournalScan, ALastTransactionCutAtAnyByteIsATornTail)
{
    const TThreeChangeJournal journal = BuildThreeChangeJournal();
    const std::vector<TTransaction> firstTwo(journal.Transactions.begin(), journal.Transactions.begin() + 2);
    size_t sawUnits = 0;
    for (size_t cut = journal.LastAt; cut < journal.Bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const TJournalScan scan = ScanJournal(std::span(journal.Bytes).first(cut), ImageSize, Base);
        EXPECT_EQ(scan.State, cut == journal.LastAt ? TJournalState::Clean : TJournalState::TornTail);
        EXPECT_EQ(scan.Transactions, firstTwo);
        EXPECT_EQ(scan.GoodEnd, static_cast<int64_t>(journal.LastAt));
        EXPECT_EQ(scan.SetAside, static_cast<int64_t>(cut - journal.LastAt));
        ASSERT_LE(scan.TornEntries.size(), 2u);
        for (size_t u = 0; u < scan.TornEntries.size(); ++u)
            EXPECT_EQ(scan.TornEntries[u], journal.Transactions[2].Entries[u]);
        sawUnits = std::max(sawUnits, scan.TornEntries.size());
    }
    EXPECT_EQ(sawUnits, 2u) << "a cut after both units, before the commit, leaves both";
    // Zeros where the append's bytes never arrived (the size did).
    std::vector<uint8_t> zeros(journal.Bytes.begin(), journal.Bytes.begin() + static_cast<ptrdiff_t>(journal.LastAt));
    zeros.resize(zeros.size() + 300, 0);
    EXPECT_EQ(ScanJournal(zeros, ImageSize, Base).State, TJournalState::TornTail);
    // A header cut short: nothing recorded yet.
    for (size_t cut = 0; cut < JournalHeaderSize; ++cut) {
        const TJournalScan scan = ScanJournal(std::span(journal.Bytes).first(cut), ImageSize, Base);
        EXPECT_EQ(scan.State, TJournalState::Empty) << "cut at " << cut;
        EXPECT_TRUE(scan.Transactions.empty());
    }
    // Zeros only (a new journal's size reached the disk, its bytes did not): nothing recorded.
    for (const size_t count : {size_t{1}, JournalHeaderSize, size_t{5000}}) {
        const TJournalScan scan = ScanJournal(std::vector<uint8_t>(count, 0), ImageSize, Base);
        EXPECT_EQ(scan.State, TJournalState::Empty) << count << " zeros";
        EXPECT_EQ(scan.SetAside, static_cast<int64_t>(count));
    }
}

// A last commit cut only in its CRC still tells every field of it (an
// undo's targets, an apply's names); cut earlier, only its kind, once the
// kind is there.
TEST(JournalScan, ACommitCutInItsCrcStillTellsItsFields)
{
    TTransaction undo = Change(TChangeKind::Undo, {Unit("Jobs", 2, {Piece(70, {2}, {1})})}, {1, 2});
    TTransaction apply = Change(TChangeKind::Apply, {Unit("ItemRecords", 7, {Piece(100, {1}, {9})})});
    apply.Mods = {"better-items.xdelta", "名字.ips"};
    for (TTransaction last : {undo, apply}) {
        SCOPED_TRACE(static_cast<int>(last.Kind));
        std::vector<uint8_t> bytes = EncodeJournalHeader(ImageSize, Base);
        last.Sequence = 1;
        last.TimeMs = 1'700'000'000'000;
        last.BaseOffset = Base;
        const std::vector<uint8_t> encoded = EncodeTransaction(last);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        for (size_t lost = 1; lost <= 4; ++lost) {
            const TJournalScan scan = ScanJournal(std::span(bytes).first(bytes.size() - lost), ImageSize, Base);
            ASSERT_EQ(scan.State, TJournalState::TornTail);
            ASSERT_TRUE(scan.TornCommit) << lost << " bytes of the CRC lost";
            TTransaction told = *scan.TornCommit;
            told.Entries = scan.TornEntries;
            EXPECT_EQ(told, last);
            EXPECT_EQ(scan.TornKind, last.Kind);
        }
        const TJournalScan shorter = ScanJournal(std::span(bytes).first(bytes.size() - 5), ImageSize, Base);
        EXPECT_FALSE(shorter.TornCommit) << "a field of the commit is cut";
        EXPECT_EQ(shorter.TornKind, last.Kind);
        EXPECT_TRUE(shorter.TornUnitsWhole);
    }
}

// A flipped byte anywhere in the records is damage: never taken for the
// torn end of an append (which would drop a change the file may hold).
TEST(JournalScan, AFlippedByteIsDamageWhereverItIs)
{
    const TThreeChangeJournal journal = BuildThreeChangeJournal();
    for (size_t at = JournalHeaderSize; at < journal.Bytes.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::vector<uint8_t> bytes = journal.Bytes;
        bytes[at] ^= 0x01;
        const TJournalScan scan = ScanJournal(bytes, ImageSize, Base);
        // A flip in the last record's size that makes it reach past the end
        // reads as a record cut short: nothing follows it, and the file
        // decides (the store checks the units before it against the file).
        constexpr size_t CommitSize = 57;  // a commit without targets
        const size_t lastRecord = journal.Bytes.size() - CommitSize;
        if (at >= lastRecord + 4 && at < lastRecord + 8 && scan.State == TJournalState::TornTail)
            continue;
        EXPECT_EQ(scan.State, TJournalState::Damaged);
        EXPECT_LE(scan.Transactions.size(), 2u);
        for (size_t t = 0; t < scan.Transactions.size(); ++t)
            EXPECT_EQ(scan.Transactions[t], journal.Transactions[t]);
    }
    // A whole, well-formed transaction out of its place in the numbering.
    std::vector<uint8_t> renumbered(journal.Bytes.begin(),
                                    journal.Bytes.begin() + static_cast<ptrdiff_t>(journal.SecondAt));
    TTransaction stray = journal.Transactions[2];
    stray.Sequence = 5;
    const std::vector<uint8_t> strayBytes = EncodeTransaction(stray);
    renumbered.insert(renumbered.end(), strayBytes.begin(), strayBytes.end());
    const TJournalScan scan = ScanJournal(renumbered, ImageSize, Base);
    EXPECT_EQ(scan.State, TJournalState::Damaged);
    EXPECT_EQ(scan.Transactions.size(), 1u);

    std::vector<uint8_t> header = journal.Bytes;
    header[20] ^= 0x01;
    EXPECT_EQ(ScanJournal(header, ImageSize, Base).State, TJournalState::Unreadable);
}

// A record whose size was damaged to reach past the end hides the commits
// behind it; they are found, so this is damage, not a torn end.
TEST(JournalScan, ACommitBehindARecordCutShortIsDamage)
{
    const TThreeChangeJournal journal = BuildThreeChangeJournal();
    std::vector<uint8_t> bytes = journal.Bytes;
    bytes[journal.SecondAt + 6] = 0x7F;  // the second transaction's first record now claims megabytes
    const TJournalScan scan = ScanJournal(bytes, ImageSize, Base);
    EXPECT_EQ(scan.State, TJournalState::Damaged);
    EXPECT_EQ(scan.DamagedAt, static_cast<int64_t>(journal.SecondAt));
}

// Damage early in a large journal is told in linear time: a tail of a few
// megabytes full of record magics does not take quadratic time.
TEST(JournalScan, ALongTailIsScannedInLinearTime)
{
    std::vector<uint8_t> bytes = BuildThreeChangeJournal().Bytes;
    const size_t header = bytes.size();
    for (size_t i = 0; i < (size_t{8} << 20) / 8; ++i) {
        const uint8_t record[8] = {'Q', 'J', 'C', 'M', 0x00, 0xF0, 0x00, 0x00};  // claims 61,440 bytes each
        bytes.insert(bytes.end(), std::begin(record), std::end(record));
    }
    bytes[header + 5] = 0xFF;  // the first claims more than is left: a record cut short
    bytes[header + 6] = 0xFF;
    // Processor time, so that a busy machine does not fail it: a quadratic
    // scan of this tail takes hours, a linear one well under a second (a few
    // seconds under the sanitizers).
    const std::clock_t start = std::clock();
    const TJournalScan scan = ScanJournal(bytes, ImageSize, Base);
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_EQ(scan.State, TJournalState::Damaged) << "a search that gave up cannot tell a torn end";
    EXPECT_EQ(scan.Transactions.size(), 3u);
    EXPECT_LT(seconds, 20.0);
}

// Journals written by the program before transactions: one record per
// change, each read as a transaction of its own.
TEST(JournalScan, Version1JournalsReadAsOneTransactionPerChange)
{
    std::vector<uint8_t> bytes = EncodeJournalHeader(ImageSize, Base, 1);
    std::vector<TTransaction> changes = {
        Change(TChangeKind::Conversion,
               {Unit("Conversion", -1, {Piece(726001, {0x8B}, {0x81}), Piece(2575284, {1, 2}, {1, 0})})}),
        Change(TChangeKind::Write, {Unit("Jobs", 5, {Piece(2561633, {1, 2, 3}, {4, 5, 6})})}),
        Change(TChangeKind::Undo, {Unit("Jobs", 5, {Piece(2561633, {4, 5, 6}, {1, 2, 3})})}, {2}),
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i].Sequence = i + 1;
        changes[i].TimeMs = 1'700'000'000'000;
        changes[i].BaseOffset = Base;
        const std::vector<uint8_t> record = EncodeVersion1Entry(changes[i]);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    TJournalScan scan = ScanJournal(bytes, ImageSize, Base);
    EXPECT_EQ(scan.State, TJournalState::Clean);
    EXPECT_EQ(scan.Version, 1u);
    EXPECT_EQ(scan.Transactions, changes);
    bytes.resize(bytes.size() - 3);
    scan = ScanJournal(bytes, ImageSize, Base);
    EXPECT_EQ(scan.State, TJournalState::TornTail);
    EXPECT_EQ(scan.Transactions.size(), 2u);
}

struct TBelonging {
    const char* Name;
    int64_t Size, BaseOffset;
    TJournalState Expected;
};

class JournalOfAnotherFile : public ::testing::TestWithParam<TBelonging> {};

TEST_P(JournalOfAnotherFile, IsNotUsedAndNotAppendedTo)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    Record(image, ThreeChanges());
    const std::vector<uint8_t> before = ReadWholeFile(JournalPathFor(image));

    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, GetParam().Size, GetParam().BaseOffset, &journal));
    EXPECT_EQ(journal.Scan().State, GetParam().Expected);
    TTransaction next = Change(TChangeKind::Write, {Unit("Jobs", 1, {Piece(5, {1}, {2})})});
    const TStatus appended = journal.Append(next);
    if (GetParam().Expected == TJournalState::Clean) {
        EXPECT_EQ(testsupport::AllTransactions(journal).size(), 4u);
        EXPECT_TRUE(appended);
    } else {
        EXPECT_TRUE(testsupport::AllTransactions(journal).empty());
        EXPECT_FALSE(appended);
        EXPECT_NE(appended.Reason().find("another file"), std::string::npos) << appended.Reason();
        EXPECT_EQ(ReadWholeFile(JournalPathFor(image)), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, JournalOfAnotherFile,
                         ::testing::Values(TBelonging{"Same", ImageSize, Base, TJournalState::Clean},
                                           TBelonging{"OtherSize", ImageSize + 2048, Base, TJournalState::OtherFile},
                                           TBelonging{"OtherBase", ImageSize, Base + 2048, TJournalState::OtherFile}),
                         [](const auto& info) { return info.param.Name; });

TEST(JournalScan, ForeignAndLaterJournalsAreUnreadable)
{
    const std::string text = "not a journal at all, but long enough to hold a header";
    EXPECT_EQ(ScanJournal(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), ImageSize, Base).State,
              TJournalState::Unreadable);
    const TJournalScan later = ScanJournal(EncodeJournalHeader(ImageSize, Base, JournalVersion + 1), ImageSize, Base);
    EXPECT_EQ(later.State, TJournalState::Unreadable);
    EXPECT_NE(later.Problem.find("later version"), std::string::npos) << later.Problem;
}

// What lies at the journal's name must be a regular file of a possible
// size, reached without a link: anything else is not read (a FIFO would
// block the reader, a huge sparse file exhaust its memory, a link lead to
// another file's journal), and the reason says why.
struct TStrangeJournal {
    const char* Name;
    const char* Problem;  // in the reason
};

class StrangeJournal : public ::testing::TestWithParam<TStrangeJournal> {};

TEST_P(StrangeJournal, IsNotReadAndSaysWhy)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    const fs::path journal = JournalPathFor(image);
    const std::string kind = GetParam().Name;
    if (kind == "Folder") {
        fs::create_directory(journal);
    } else if (kind == "TooLarge") {
        std::ofstream(journal, std::ios::binary).write("QUARNELJ", 8);
        ASSERT_TRUE(fixtures::MakeSparse(journal));
        std::error_code error;
        fs::resize_file(journal, uintmax_t{200} << 30, error);  // 200 GiB of nothing
        if (error)
            GTEST_SKIP() << "this file system holds no sparse file of 200 GiB: " << error.message();
    } else {
#ifdef _WIN32
        GTEST_SKIP() << "FIFOs and symbolic links are POSIX cases";
#else
        if (kind == "Fifo") {
            ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
        } else {
            // A link to another file's good journal.
            const auto other = dir / "other.iso";
            Record(other, ThreeChanges());
            fs::create_symlink(JournalPathFor(other), journal);
        }
#endif
    }
    TJournal read;
    const TStatus opened = TJournal::Open(image, ImageSize, Base, &read);
    EXPECT_FALSE(opened);
    EXPECT_EQ(read.Scan().State, TJournalState::Unreadable);
    EXPECT_TRUE(testsupport::AllTransactions(read).empty());
    EXPECT_NE(read.Unusable().find(GetParam().Problem), std::string::npos) << read.Unusable();
    TTransaction next = Change(TChangeKind::Write, {Unit("Jobs", 1, {Piece(5, {1}, {2})})});
    EXPECT_FALSE(read.Append(next));
}

INSTANTIATE_TEST_SUITE_P(Cases, StrangeJournal,
                         ::testing::Values(TStrangeJournal{"Folder", "not a regular file"},
                                           TStrangeJournal{"Fifo", "not a regular file"},
                                           TStrangeJournal{"SymbolicLink", "symbolic link"},
                                           TStrangeJournal{"TooLarge", "MiB"}),
                         [](const auto& info) { return info.param.Name; });

// A journal the program cannot write, or a disk that fills up while the
// transaction goes down: the append fails, and the journal is as it was.
struct TAppendFault {
    const char* Name;
    TFileFault Fault;
    bool First;  // the append would also have begun the journal
};

class AppendFault : public ::testing::TestWithParam<TAppendFault> {};

TEST_P(AppendFault, FailsAndLeavesTheJournalAsItWas)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto image = dir / "game.iso";
    std::vector<TTransaction> earlier = ThreeChanges();
    if (GetParam().First)
        earlier.clear();
    earlier = Record(image, earlier);
    const fs::path path = JournalPathFor(image);
    const std::vector<uint8_t> before = fs::exists(path) ? ReadWholeFile(path) : std::vector<uint8_t>{};

    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    TTransaction next = Change(TChangeKind::Write, {Unit("Jobs", 3, {Piece(5, {1, 2, 3, 4}, {5, 6, 7, 8})})});
    PlanFileFault(GetParam().Fault);
    const TStatus appended = journal.Append(next);
    ClearFileFaults();

    EXPECT_FALSE(appended);
    EXPECT_NE(appended.Reason().find("change journal"), std::string::npos) << appended.Reason();
    EXPECT_EQ(next.Sequence, 0u);
    EXPECT_EQ(testsupport::AllTransactions(journal), earlier);
    const std::vector<uint8_t> after = fs::exists(path) ? ReadWholeFile(path) : std::vector<uint8_t>{};
    EXPECT_EQ(testsupport::Difference(before, after), "");

    // The same append goes through once the fault is gone.
    ASSERT_TRUE(journal.Append(next));
    EXPECT_EQ(next.Sequence, earlier.size() + 1);
    EXPECT_EQ(Reopen(image).Transactions.size(), earlier.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, AppendFault,
                         ::testing::Values(TAppendFault{"CannotOpen", TFileFault::OpenFails, false},
                                           TAppendFault{"DiskFull", TFileFault::WriteFails, false},
                                           TAppendFault{"DiskFullHalfWay", TFileFault::ShortWrite, false},
                                           TAppendFault{"DiskFullHalfWayOnTheFirstChange", TFileFault::ShortWrite,
                                                        true},
                                           TAppendFault{"SyncFails", TFileFault::SyncFails, false},
                                           TAppendFault{"SyncFailsOnTheFirstChange", TFileFault::SyncFails, true}),
                         [](const auto& info) { return info.param.Name; });

// One transaction of any size is one write and one sync of the journal
// (and one sync of its folder when the journal is new).
TEST(Journal, ATransactionIsOneWriteAndOneSync)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto image = dir / "game.iso";
    std::vector<TJournalEntry> units;
    for (uint32_t u = 0; u < 2000; ++u)
        units.push_back(Unit("JpRecords", static_cast<int>(u), {Piece(8 * u, {1, 2}, {3, 4})}));
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "new journal" : "existing journal");
        TJournal journal;
        ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
        std::vector<TFileEvent> trace;
        TraceFileOps(&trace);
        TTransaction big = Change(TChangeKind::Import, units);
        ASSERT_TRUE(journal.Append(big));
        TraceFileOps(nullptr);
        auto count = [&](TFileEvent::TKind kind) {
            return std::count_if(trace.begin(), trace.end(), [kind](const TFileEvent& e) { return e.Kind == kind; });
        };
        EXPECT_EQ(count(TFileEvent::Write), 1);
        EXPECT_EQ(count(TFileEvent::Sync), 1);
        EXPECT_EQ(count(TFileEvent::SyncDirectory), first ? 1 : 0);
    }
    EXPECT_EQ(Reopen(image).Transactions.size(), 2u);
}

TEST(Journal, AnAppendByAnotherInstanceIsNoticed)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    TJournal first, second;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &first));
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &second));
    TTransaction a = Change(TChangeKind::Write, {Unit("Jobs", 1, {Piece(5, {1}, {2})})});
    TTransaction b = a;
    ASSERT_TRUE(first.Append(a));
    const TStatus appended = second.Append(b);
    EXPECT_FALSE(appended);
    EXPECT_NE(appended.Reason().find("another program"), std::string::npos) << appended.Reason();
    ASSERT_TRUE(second.Refresh());
    ASSERT_TRUE(second.Append(b));
    EXPECT_EQ(b.Sequence, 2u);
    EXPECT_EQ(Reopen(image).Transactions.size(), 2u);
}

// ---- recovery ----

struct TRecoveryCase {
    const char* Name;
    std::vector<uint8_t> OnDisk;  // the file from Base on
    bool ReadFails;
    TRecovery Expected;
};

class Recovery : public ::testing::TestWithParam<TRecoveryCase> {};

TEST_P(Recovery, FollowsEveryByteOfTheTransaction)
{
    // Units at 1..2 (old 11 12, new 21 22) and at 5 (old 15, new 25), and a
    // third at 7 whose old and new bytes agree.
    TTransaction transaction = Change(TChangeKind::Write, {Unit("A", 0, {Piece(1, {11, 12}, {21, 22})}),
                                                           Unit("B", 0, {Piece(5, {15}, {25}), Piece(7, {9}, {9})})});
    transaction.BaseOffset = 1000;
    const TFileReader read = [&](int64_t pos, std::span<uint8_t> out) {
        const int64_t at = pos - 1000;
        if (GetParam().ReadFails || at < 0 ||
            at + static_cast<int64_t>(out.size()) > static_cast<int64_t>(GetParam().OnDisk.size()))
            return false;
        std::copy_n(GetParam().OnDisk.begin() + at, out.size(), out.begin());
        return true;
    };
    EXPECT_EQ(ClassifyRecovery(transaction, read), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Recovery,
    ::testing::Values(TRecoveryCase{"AllNew", {0, 21, 22, 0, 0, 25, 0, 9}, false, TRecovery::Applied},
                      TRecoveryCase{"AllOld", {0, 11, 12, 0, 0, 15, 0, 9}, false, TRecovery::NotApplied},
                      TRecoveryCase{"FirstUnitOnly", {0, 21, 22, 0, 0, 15, 0, 9}, false, TRecovery::Partial},
                      TRecoveryCase{"HalfAUnit", {0, 21, 12, 0, 0, 25, 0, 9}, false, TRecovery::Partial},
                      TRecoveryCase{"SomethingElse", {0, 21, 22, 0, 0, 25, 0, 8}, false, TRecovery::Foreign},
                      TRecoveryCase{"ReadFails", {0, 21, 22, 0, 0, 25, 0, 9}, true, TRecovery::Unreadable}),
    [](const auto& info) { return info.param.Name; });

// ---- undo and redo ----

struct TUndoCase {
    const char* Name;
    std::vector<std::pair<TChangeKind, std::vector<uint64_t>>> Changes;  // kind and targets, numbered from 1
    std::vector<uint64_t> Done, Undone;
};

class UndoModel : public ::testing::TestWithParam<TUndoCase> {};

TEST_P(UndoModel, FollowsTheTransactions)
{
    std::vector<TTransaction> transactions;
    for (const auto& [kind, targets] : GetParam().Changes) {
        transactions.push_back(Change(kind, {Unit("Jobs", 1, {Piece(5, {1}, {2})})}, targets));
        transactions.back().Sequence = transactions.size();
    }
    const TUndoModel model = BuildUndoModel(transactions);
    EXPECT_EQ(model.Done, GetParam().Done);
    EXPECT_EQ(model.Undone, GetParam().Undone);
    EXPECT_EQ(model.NextUndo(), GetParam().Done.empty() ? 0 : GetParam().Done.back());
    EXPECT_EQ(model.NextRedo(), GetParam().Undone.empty() ? 0 : GetParam().Undone.back());
}

constexpr auto W = TChangeKind::Write, U = TChangeKind::Undo, R = TChangeKind::Redo, C = TChangeKind::Conversion,
               S = TChangeKind::Switch, I = TChangeKind::Import, A = TChangeKind::RevertAll;

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoModel,
    ::testing::Values(TUndoCase{"Changes", {{C, {}}, {W, {}}, {S, {}}, {I, {}}, {A, {}}}, {2, 3, 4, 5}, {}},
                      TUndoCase{"UndoTwice", {{W, {}}, {W, {}}, {U, {2}}, {U, {1}}}, {}, {2, 1}},
                      TUndoCase{"UndoTwiceRedoOnce", {{W, {}}, {W, {}}, {U, {2}}, {U, {1}}, {R, {1}}}, {1}, {2}},
                      TUndoCase{"UndoRedoUndo", {{W, {}}, {U, {1}}, {R, {1}}, {U, {1}}}, {}, {1}},
                      TUndoCase{"AChangeClearsTheRedos", {{W, {}}, {W, {}}, {U, {2}}, {W, {}}}, {1, 4}, {}},
                      TUndoCase{"OneFromTheMiddle", {{W, {}}, {W, {}}, {W, {}}, {U, {2}}}, {1, 3}, {2}},
                      // Undo back to the first: newest first, so the first is redone first.
                      TUndoCase{"BackToTheFirst", {{W, {}}, {W, {}}, {W, {}}, {U, {3, 2, 1}}, {R, {1}}}, {1}, {3, 2}},
                      TUndoCase{"TheConversionIsNoEdit", {{C, {}}, {U, {1}}, {W, {}}, {U, {3}}}, {}, {3}},
                      TUndoCase{"StrayTargetsAreIgnored", {{W, {}}, {U, {9}}, {R, {1}}}, {1}, {}}),
    [](const auto& info) { return info.param.Name; });

// ---- the oldest and newest bytes ----

TEST(JournalBytes, OldestAndNewestBytesOfOverlappingTouchingAndSeparateChanges)
{
    const std::vector<TTransaction> transactions = {
        Change(W, {Unit("A", 0, {Piece(10, {1, 2, 3, 4}, {11, 12, 13, 14})})}),
        // Overlaps the first change's last two bytes and runs on; in the same
        // transaction, a unit touching its end and one far away.
        Change(W, {Unit("B", 0, {Piece(12, {13, 14, 5, 6}, {23, 24, 25, 26})}),
                   Unit("C", 0, {Piece(16, {7}, {37}), Piece(500, {8, 9}, {38, 39})})}),
        // Undoes the second's first unit.
        Change(U, {Unit("B", 0, {Piece(12, {23, 24, 25, 26}, {13, 14, 5, 6})})}, {2}),
    };
    EXPECT_EQ(OldestBytes(std::span<const TTransaction>(transactions)),
              (std::vector<TExeRun>{{10, {1, 2, 3, 4, 5, 6, 7}}, {500, {8, 9}}}));
    EXPECT_EQ(NewestBytes(std::span<const TTransaction>(transactions)),
              (std::vector<TExeRun>{{10, {11, 12, 13, 14, 5, 6, 37}}, {500, {38, 39}}}));
    EXPECT_TRUE(Overlap(transactions[0], transactions[1]));
    EXPECT_FALSE(Overlap(transactions[0], Change(W, {Unit("D", 0, {Piece(14, {0}, {1})})})));
}

}  // namespace
