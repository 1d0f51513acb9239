// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's checkpoints: an open from the last checkpoint knows what a
// whole reading knows (count, undo model, oldest and newest bytes, every
// transaction), also after the last transactions are taken back; a journal
// cut inside a checkpoint is a torn append; a checkpoint that disagrees with
// the records before it is damage.

#include "data/Journal.h"
#include "document/Document.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::ReadWholeFile;

constexpr int64_t ImageSize = 1'000'000'000;
constexpr int64_t Base = 4096;
constexpr size_t PieceSize = 12 << 10;  // a checkpoint every few transactions

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Transaction `n` of a history: writes of overlapping stretches, now and
// then an undo of the one before or a redo of it.
TTransaction Nth(uint64_t n)
{
    TTransaction t;
    if (n > 2 && n % 5 == 0) {
        t.Kind = TChangeKind::Undo;
        t.Targets = {n - 1};
    } else if (n > 2 && n % 5 == 1) {
        t.Kind = TChangeKind::Redo;
        t.Targets = {n - 2};
    } else {
        t.Kind = n % 3 == 0 ? TChangeKind::Import : TChangeKind::Write;
    }
    const uint32_t at = static_cast<uint32_t>((n * 7919) % 60000);
    std::vector<uint8_t> old(PieceSize), fresh(PieceSize);
    for (size_t i = 0; i < PieceSize; ++i) {
        old[i] = static_cast<uint8_t>(n + i);
        fresh[i] = static_cast<uint8_t>(n * 3 + i / 7);
    }
    TJournalEntry unit{"Jobs", static_cast<int32_t>(n), at, static_cast<uint32_t>(PieceSize), {{at, old, fresh}}};
    TJournalEntry small{
        "Items", 1, 200000, 1, {{static_cast<uint32_t>(200000 + n % 4), {1}, {static_cast<uint8_t>(n)}}}};
    t.Entries = {unit, small};
    return t;
}

// What an open of the journal as it is now knows, against a whole reading of
// its bytes.
void ExpectAgreesWithAWholeReading(const fs::path& image)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(JournalPathFor(image));
    const TJournalScan whole = ScanJournal(bytes, ImageSize, Base);
    ASSERT_EQ(whole.State, TJournalState::Clean) << whole.Problem;
    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    ASSERT_EQ(journal.Scan().State, TJournalState::Clean) << journal.Unusable();
    ASSERT_EQ(journal.Count(), whole.Transactions.size());
    EXPECT_EQ(journal.UndoModel(), BuildUndoModel(whole.Transactions));
    EXPECT_EQ(journal.Oldest(), OldestBytes(std::span<const TTransaction>(whole.Transactions)));
    EXPECT_EQ(journal.Newest(), NewestBytes(std::span<const TTransaction>(whole.Transactions)));
    EXPECT_EQ(testsupport::AllTransactions(journal), whole.Transactions);
    if (!whole.Transactions.empty()) {
        ASSERT_TRUE(journal.Last());
        EXPECT_EQ(*journal.Last(), whole.Transactions.back());
    }
    EXPECT_EQ(journal.Scan().CheckpointAt, whole.CheckpointAt);
}

TEST(Checkpoint, AnOpenFromTheLastOneKnowsWhatAWholeReadingKnows)
{
    testsupport::TTempDir dir;
    const fs::path image = dir / "game.iso";
    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    std::vector<int64_t> checkpoints;
    int withTail = 0, endingInOne = 0;
    for (uint64_t n = 1; n <= 60; ++n) {
        SCOPED_TRACE("after transaction " + std::to_string(n));
        TTransaction t = Nth(n);
        ASSERT_TRUE(journal.Append(t));
        ExpectAgreesWithAWholeReading(image);
        TJournal reopened;
        ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &reopened));
        if (reopened.Scan().CheckpointAt >= 0) {
            EXPECT_TRUE(reopened.Scan().Fast);
            EXPECT_GT(reopened.Scan().Base.Sequence, 0u);
            if (checkpoints.empty() || checkpoints.back() != reopened.Scan().CheckpointAt)
                checkpoints.push_back(reopened.Scan().CheckpointAt);
            withTail += !reopened.Scan().Transactions.empty();
            endingInOne += reopened.Scan().Transactions.empty();
        }
    }
    EXPECT_GE(checkpoints.size(), 2u) << "the journal grew by more than the spacing twice";
    EXPECT_GT(withTail, 0);
    EXPECT_GT(endingInOne, 0);

    // Taken back one by one, across the checkpoints: each time as a whole
    // reading of what is left.
    while (journal.Count() > 3) {
        SCOPED_TRACE("taken back down to " + std::to_string(journal.Count() - 1));
        ASSERT_TRUE(journal.DropLast());
        ExpectAgreesWithAWholeReading(image);
        EXPECT_EQ(journal.Count(),
                  ScanJournal(ReadWholeFile(JournalPathFor(image)), ImageSize, Base).Transactions.size());
        ASSERT_TRUE(journal.Last());
        EXPECT_EQ(journal.Last()->Sequence, journal.Count());
    }
    // And appended to again after that.
    TTransaction more = Nth(99);
    ASSERT_TRUE(journal.Append(more));
    EXPECT_EQ(more.Sequence, 4u);
    ExpectAgreesWithAWholeReading(image);
}

// A journal whose last transaction carries a checkpoint, and where that
// checkpoint lies in it.
struct TCheckpointed {
    std::vector<uint8_t> Bytes;
    std::vector<TTransaction> Transactions;
    int64_t LastStart = 0, CheckpointAt = 0, CheckpointSize = 0;
    int64_t EarlierCheckpointAt = -1;  // one before it
};

TCheckpointed BuildCheckpointed(const fs::path& image, int checkpoints)
{
    TCheckpointed built;
    TJournal journal;
    EXPECT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    for (uint64_t n = 1; n < 200 && checkpoints > 0; ++n) {
        const int64_t before = journal.Scan().CheckpointAt;
        const int64_t start = journal.Scan().GoodEnd == 0 ? JournalHeaderSize : journal.Scan().GoodEnd;
        TTransaction t = Nth(n);
        EXPECT_TRUE(journal.Append(t));
        built.Transactions.push_back(t);
        if (journal.Scan().CheckpointAt != before) {
            built.EarlierCheckpointAt = before;
            built.LastStart = start;
            built.CheckpointAt = journal.Scan().CheckpointAt;
            built.CheckpointSize = journal.Scan().CheckpointSize;
            --checkpoints;
        }
    }
    built.Bytes = ReadWholeFile(JournalPathFor(image));
    return built;
}

// Cut anywhere inside the checkpoint, or right after it: the append of its
// transaction was cut short, with every unit of it known.
TEST(Checkpoint, AJournalCutInsideOneIsATornAppend)
{
    testsupport::TTempDir dir;
    const fs::path image = dir / "game.iso";
    const TCheckpointed built = BuildCheckpointed(image, 1);
    ASSERT_GT(built.CheckpointSize, 0);
    const std::vector<TTransaction> before(built.Transactions.begin(), built.Transactions.end() - 1);
    for (const int64_t into : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{8}, int64_t{20}, built.CheckpointSize / 2,
                               built.CheckpointSize - 4, built.CheckpointSize - 1, built.CheckpointSize}) {
        SCOPED_TRACE("cut " + std::to_string(into) + " bytes into the checkpoint");
        const std::span<const uint8_t> cut =
            std::span(built.Bytes).first(static_cast<size_t>(built.CheckpointAt + into));
        const TJournalScan scan = ScanJournal(cut, ImageSize, Base);
        EXPECT_EQ(scan.State, TJournalState::TornTail);
        EXPECT_EQ(scan.Transactions, before);
        EXPECT_EQ(scan.GoodEnd, built.LastStart);
        EXPECT_EQ(scan.TornEntries, built.Transactions.back().Entries);
        EXPECT_EQ(scan.TornUnitsWhole, into >= 3) << "\"QJC\" begins only a checkpoint or a commit";
        EXPECT_FALSE(scan.TornCommit);

        WriteBytes(JournalPathFor(image), cut);
        TJournal journal;
        ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
        EXPECT_EQ(journal.Scan().State, TJournalState::TornTail);
        EXPECT_EQ(journal.Count(), before.size());
        EXPECT_EQ(journal.Scan().TornEntries, built.Transactions.back().Entries);
    }
}

enum class TLie { Done, Undone, Index, OldestByte, NewestByte, Sequence };

// A checkpoint written with a lie in it, its CRC made right: a whole reading
// refuses it as damage there, keeping only the transactions before its own.
class CheckpointLie : public ::testing::TestWithParam<TLie> {};

TEST_P(CheckpointLie, IsDamageToAWholeReading)
{
    testsupport::TTempDir dir;
    const fs::path image = dir / "game.iso";
    const TCheckpointed built = BuildCheckpointed(image, 2);
    ASSERT_GE(built.EarlierCheckpointAt, 0);
    for (const int64_t at : {built.EarlierCheckpointAt, built.CheckpointAt}) {
        SCOPED_TRACE("the checkpoint at " + std::to_string(at));
        const TJournalScan clean = ScanJournal(built.Bytes, ImageSize, Base);
        ASSERT_EQ(clean.State, TJournalState::Clean);
        // Its transaction, and the state after it as the transactions make it.
        const size_t own =
            static_cast<size_t>(std::upper_bound(clean.Starts.begin(), clean.Starts.end(), at) - clean.Starts.begin());
        const std::span<const TTransaction> upTo(clean.Transactions.data(), own);
        TJournalCheckpoint truth{own, BuildUndoModel(upTo), {}, OldestBytes(upTo), NewestBytes(upTo)};
        for (size_t i = 0; i < own; ++i)
            truth.Index.push_back({clean.Starts[i], clean.Commits[i]});
        const std::vector<uint8_t> encoded = EncodeCheckpoint(truth);
        ASSERT_EQ(std::vector<uint8_t>(built.Bytes.begin() + at, built.Bytes.begin() + at + encoded.size()), encoded)
            << "the checkpoint holds the state after its transaction";

        TJournalCheckpoint lie = truth;
        switch (GetParam()) {
        case TLie::Done: lie.Model.Done.back() ^= 1; break;
        case TLie::Undone:
            lie.Model.Undone.push_back(lie.Model.Done.back());
            lie.Model.Done.pop_back();
            break;
        case TLie::Index: lie.Index[own / 2].Commit -= 1; break;
        case TLie::OldestByte: lie.Oldest.front().Bytes.back() ^= 0x40; break;
        case TLie::NewestByte: lie.Newest.back().Bytes.front() ^= 0x40; break;
        case TLie::Sequence: break;  // below, in its bytes
        }
        std::vector<uint8_t> told = EncodeCheckpoint(lie);
        if (GetParam() == TLie::Sequence) {
            told[8] ^= 1;  // the transaction's number, low byte
            const uint32_t crc = Crc32(std::span(told).first(told.size() - 4));
            for (size_t b = 0; b < 4; ++b)
                told[told.size() - 4 + b] = static_cast<uint8_t>(crc >> (8 * b));
        }
        ASSERT_EQ(told.size(), encoded.size());
        std::vector<uint8_t> bytes = built.Bytes;
        std::copy(told.begin(), told.end(), bytes.begin() + at);
        const TJournalScan scan = ScanJournal(bytes, ImageSize, Base);
        EXPECT_EQ(scan.State, TJournalState::Damaged);
        EXPECT_EQ(scan.DamagedAt, at);
        EXPECT_EQ(scan.Transactions.size(), own - 1);

        // An open that finds the file at odds with it reads the journal
        // whole, and finds the same.
        WriteBytes(JournalPathFor(image), bytes);
        TJournal journal;
        ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
        ASSERT_TRUE(journal.ReadWhole());
        EXPECT_EQ(journal.Scan().State, TJournalState::Damaged);
        EXPECT_EQ(journal.Scan().DamagedAt, at);
    }
}

INSTANTIATE_TEST_SUITE_P(Lies, CheckpointLie,
                         ::testing::Values(TLie::Done, TLie::Undone, TLie::Index, TLie::OldestByte, TLie::NewestByte,
                                           TLie::Sequence),
                         [](const auto& info) {
                             switch (info.param) {
                             case TLie::Done: return "Done";
                             case TLie::Undone: return "Undone";
                             case TLie::Index: return "Index";
                             case TLie::OldestByte: return "OldestByte";
                             case TLie::NewestByte: return "NewestByte";
                             case TLie::Sequence: return "Sequence";
                             }
                             return "";
                         });

// Opened through the document, a journal whose last checkpoint says the
// file holds bytes it does not hold is read whole, and found damaged there:
// never taken for another file's journal, never used, and nothing written.
TEST(Checkpoint, OneTheFileContradictsIsFoundDamagedByTheOpen)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(fixtures::TExeImage().WriteTo(path));
    const fs::path journalPath = JournalPathFor(path);
    {
        auto data = testsupport::Load(path, 0);
        ASSERT_TRUE(data);
        while (data.Document().Journal().Scan().CheckpointAt < 0)
            ASSERT_TRUE(data.Document().Import(testsupport::FlipPlan(data.Document().Data())));
    }
    std::vector<uint8_t> bytes = ReadWholeFile(journalPath);
    const int64_t size = static_cast<int64_t>(fs::file_size(path));
    const TJournalScan clean = ScanJournal(bytes, size, 0);
    ASSERT_EQ(clean.State, TJournalState::Clean);
    const std::span<const TTransaction> all(clean.Transactions);
    TJournalCheckpoint lie{all.size(), BuildUndoModel(all), {}, OldestBytes(all), NewestBytes(all)};
    for (size_t i = 0; i < all.size(); ++i)
        lie.Index.push_back({clean.Starts[i], clean.Commits[i]});
    ASSERT_EQ(EncodeCheckpoint(lie), std::vector<uint8_t>(bytes.begin() + clean.CheckpointAt,
                                                          bytes.begin() + clean.CheckpointAt + clean.CheckpointSize));
    lie.Newest.front().Bytes.front() ^= 0x01;
    const std::vector<uint8_t> told = EncodeCheckpoint(lie);
    std::copy(told.begin(), told.end(), bytes.begin() + clean.CheckpointAt);
    WriteBytes(journalPath, bytes);
    const std::vector<uint8_t> file = ReadWholeFile(path);

    for (const TFileStore::TAccess access : {TFileStore::TAccess::ReadOnly, TFileStore::TAccess::ReadWrite}) {
        TStatus status;
        auto data = testsupport::Load(path, 0, &status, access);
        ASSERT_TRUE(data) << status.Reason();
        EXPECT_EQ(data.Document().Journal().Scan().State, TJournalState::Damaged)
            << data.Document().Journal().Unusable();
        EXPECT_EQ(data.Document().Journal().Scan().DamagedAt, clean.CheckpointAt);
        EXPECT_FALSE(data.Document().Writable());
    }
    EXPECT_EQ(ReadWholeFile(journalPath), bytes);
    EXPECT_EQ(ReadWholeFile(path), file);
}

}  // namespace
