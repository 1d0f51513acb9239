// SPDX-License-Identifier: GPL-3.0-or-later
// Changes anywhere in the opened file, not only in the executable: units and
// checkpoint runs before the executable (negative offsets) and after it read
// back as written, by the whole reading and by the fast open alike; a piece
// that reaches outside the file is refused when appended and is damage when
// read; a version 2 journal, whose offsets are 32-bit, still reads; an
// unfinished change of such units is settled by what the file holds there,
// and an open for reading shows the settled bytes.

#include "data/Journal.h"
#include "document/Document.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int64_t FileSize = 12'000'000;
constexpr int64_t Base = 5'000'000;  // the executable's bytes: [Base, Base + ExecutableSize)

TJournalEntry Unit(std::string key, int64_t at, std::vector<uint8_t> before, std::vector<uint8_t> after)
{
    TJournalEntry entry;
    entry.Key = std::move(key);
    entry.UnitOffset = at;
    entry.UnitLength = static_cast<uint32_t>(after.size());
    entry.Pieces.push_back({at, std::move(before), std::move(after)});
    return entry;
}

TTransaction Change(uint64_t sequence, std::vector<TJournalEntry> units)
{
    TTransaction t;
    t.Sequence = sequence;
    t.TimeMs = 1'700'000'000'000 + static_cast<int64_t>(sequence);
    t.Kind = TChangeKind::Apply;
    t.BaseOffset = Base;
    t.Mods = {"disc.xdelta"};
    t.Entries = std::move(units);
    return t;
}

TJournalSource SourceOf(const std::vector<uint8_t>& bytes)
{
    return [&bytes](int64_t pos, std::span<uint8_t> out) {
        if (pos < 0 || pos + static_cast<int64_t>(out.size()) > static_cast<int64_t>(bytes.size()))
            return false;
        std::copy_n(bytes.begin() + pos, out.size(), out.begin());
        return true;
    };
}

// Three transactions: one inside the executable, one before it and after it
// (with a checkpoint), one more after it, whose piece is the case's.
struct TCase {
    const char* Name;
    int64_t At;  // from the executable's start
    size_t Length;
    bool InFile;
};

TEST(WideOffsets, ReadAsWrittenAnywhereInTheFileAndRefusedOutsideIt)
{
    const TCase cases[] = {
        {"the file's first byte", -Base, 1, true},
        {"the file's last byte", FileSize - Base - 1, 1, true},
        {"right after the executable", ExecutableSize, 4, true},
        {"one byte before the file", -Base - 1, 1, false},
        {"running past the file's end", FileSize - Base - 2, 3, false},
        {"far beyond any file", std::numeric_limits<int64_t>::max() - 8, 1, false},
        {"far before any file", std::numeric_limits<int64_t>::min() + 8, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TTransaction> history = {
            Change(1, {Unit("Apply", 0x40, {1}, {2})}),
            Change(2, {Unit("disc", -Base + 100, {3, 4}, {5, 6}), Unit("disc", ExecutableSize + 7, {7}, {8})}),
            Change(3, {Unit("disc", c.At, std::vector<uint8_t>(c.Length, 9), std::vector<uint8_t>(c.Length, 10))}),
        };

        // The journal's bytes, as appends write them.
        TJournalEncoder encoder(FileSize, Base);
        std::vector<uint8_t> bytes;
        for (const TTransaction& t : history) {
            const std::vector<uint8_t> next = encoder.Next(t, t.Sequence == 2);
            bytes.insert(bytes.end(), next.begin(), next.end());
        }

        const TJournalScan whole = ScanJournal(bytes, FileSize, Base);
        TJournalScan fast;
        const TFastOpen opened =
            ReadJournalFromCheckpoint(SourceOf(bytes), static_cast<int64_t>(bytes.size()), FileSize, Base, &fast);
        if (!c.InFile) {
            EXPECT_EQ(whole.State, TJournalState::Damaged);
            EXPECT_EQ(whole.Transactions.size(), 2u) << "the transactions before it still read";
            EXPECT_EQ(opened, TFastOpen::ReadWhole);
        } else {
            ASSERT_EQ(whole.State, TJournalState::Clean) << whole.Problem;
            EXPECT_EQ(whole.Transactions, history);
            ASSERT_EQ(opened, TFastOpen::Read);
            // The fast open starts from the checkpoint of transaction 2 and
            // knows what the whole reading knows.
            EXPECT_EQ(fast.Base.Sequence, 2u);
            const std::span<const TTransaction> first(history.data(), 2);
            EXPECT_EQ(fast.Base.Oldest, OldestBytes(first));
            EXPECT_EQ(fast.Base.Newest, NewestBytes(first));
            EXPECT_EQ(fast.Base.Newest.front().ExeOffset, -Base + 100);
            EXPECT_EQ(fast.Transactions, std::vector<TTransaction>(history.begin() + 2, history.end()));
        }

        // Appended through the journal of a file: refused outside it, and
        // nothing written.
        testsupport::TTempDir dir;
        const fs::path file = dir / "game.iso";
        TJournal journal;
        ASSERT_TRUE(TJournal::Open(file, FileSize, Base, &journal));
        TTransaction last = history.back();
        last.Sequence = 0;
        const TStatus appended = journal.Append(last);
        EXPECT_EQ(appended.Ok(), c.InFile) << appended.Reason();
        EXPECT_EQ(fs::exists(JournalPathFor(file)), c.InFile);
        if (c.InFile) {
            TJournal again;
            ASSERT_TRUE(TJournal::Open(file, FileSize, Base, &again));
            ASSERT_EQ(again.Scan().State, TJournalState::Clean) << again.Scan().Problem;
            EXPECT_EQ(again.Last()->Entries, last.Entries);
        }
    }
}

// A version 2 journal keeps its offsets as u32 (never before the
// executable): it reads as it did, and its record is narrower than version
// 3's by four bytes for each offset.
TEST(WideOffsets, AVersion2JournalStillReads)
{
    const TTransaction change = Change(1, {Unit("Apply", ExecutableSize - 1, {1}, {2})});
    std::vector<uint8_t> journal2 = EncodeJournalHeader(FileSize, Base, 2);
    const std::vector<uint8_t> bytes2 = EncodeTransaction(change, 2);
    journal2.insert(journal2.end(), bytes2.begin(), bytes2.end());
    const TJournalScan scan = ScanJournal(journal2, FileSize, Base);
    ASSERT_EQ(scan.State, TJournalState::Clean) << scan.Problem;
    EXPECT_EQ(scan.Version, 2u);
    ASSERT_EQ(scan.Transactions.size(), 1u);
    EXPECT_EQ(scan.Transactions[0].Entries, change.Entries);
    // Version 3 without a checkpoint: the commit's 12 bytes more, and 8 for
    // the unit's offset and its piece's.
    EXPECT_EQ(EncodeTransaction(change, 3).size(), bytes2.size() + 12 + 8);
}

// The journal cut inside the commit of an apply whose units lie before and
// after the executable: the file, read there, tells an append cut short from
// a change whose commit was lost.
TEST(WideOffsets, AnUnfinishedChangeIsSettledByTheFileOutsideTheExecutable)
{
    testsupport::TTempDir dir;
    constexpr int64_t ImageBase = 4096;
    const fs::path image = dir / "game.iso";
    ASSERT_TRUE(fixtures::TExeImage().WriteWrapped(image, ImageBase, 4096));
    const std::vector<uint8_t> before = fixtures::ReadWholeFile(image);
    const int64_t size = static_cast<int64_t>(before.size());
    const int64_t at[] = {-100, ExecutableSize + 100};  // from the executable's start
    TTransaction apply = Change(1, {});
    apply.BaseOffset = ImageBase;
    std::vector<uint8_t> after = before;
    for (int64_t a : at) {
        const size_t pos = static_cast<size_t>(ImageBase + a);
        after[pos] = static_cast<uint8_t>(~before[pos]);
        apply.Entries.push_back(Unit(DiscBytesKey, a, {before[pos]}, {after[pos]}));
    }
    std::vector<uint8_t> journal = EncodeJournalHeader(size, ImageBase);
    const std::vector<uint8_t> appended = EncodeTransaction(apply);
    journal.insert(journal.end(), appended.begin(), appended.end());
    size_t commitAt = JournalHeaderSize;
    for (size_t u = 0; u < apply.Entries.size(); ++u)
        commitAt += journal[commitAt + 4] | size_t{journal[commitAt + 5]} << 8;

    const struct {
        const char* Name;
        size_t Cut;
        bool FileHasIt;
        TOpenFindings::TSettled Settled;
        const std::vector<uint8_t>* FileAfter;
        uint64_t Changes;
    } cases[] = {
        {"cut in the first unit, the file without it", JournalHeaderSize + 30, false, TOpenFindings::TornAppend,
         &before, 0},
        {"cut in the commit, the file without it", commitAt + 10, false, TOpenFindings::TornAppend, &before, 0},
        {"cut in the commit, the file with it", commitAt + 10, true, TOpenFindings::CommitMissing, &before, 0},
        {"cut in the commit's CRC, the file with it", journal.size() - 2, true, TOpenFindings::CommitRewritten, &after,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            std::ofstream out(image, std::ios::binary | std::ios::trunc);
            const std::vector<uint8_t>& file = c.FileHasIt ? after : before;
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            std::ofstream cut(JournalPathFor(image), std::ios::binary | std::ios::trunc);
            cut.write(reinterpret_cast<const char*>(journal.data()), static_cast<std::streamsize>(c.Cut));
        }
        TStatus status;
        testsupport::TLoaded loaded = testsupport::Load(image, ImageBase, &status);
        ASSERT_TRUE(loaded) << status.Reason();
        ASSERT_TRUE(loaded.Document().Journal().Usable()) << loaded.Document().Journal().Unusable();
        EXPECT_EQ(loaded.Document().Findings().Settled, c.Settled);
        EXPECT_EQ(testsupport::Difference(*c.FileAfter, fixtures::ReadWholeFile(image)), "");
        EXPECT_EQ(loaded.Document().Journal().Count(), c.Changes);
    }

    // Committed, and the file holding one of its two units: an open for
    // reading shows the bytes from before it through its overlay, and writes
    // nothing.
    std::vector<uint8_t> partial = before;
    partial[static_cast<size_t>(ImageBase + at[1])] = after[static_cast<size_t>(ImageBase + at[1])];
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(partial.data()), static_cast<std::streamsize>(partial.size()));
        std::ofstream whole(JournalPathFor(image), std::ios::binary | std::ios::trunc);
        whole.write(reinterpret_cast<const char*>(journal.data()), static_cast<std::streamsize>(journal.size()));
    }
    TStatus status;
    testsupport::TLoaded loaded = testsupport::Load(image, ImageBase, &status, TFileStore::TAccess::ReadOnly);
    ASSERT_TRUE(loaded) << status.Reason();
    EXPECT_EQ(loaded.Document().Findings().Settled, TOpenFindings::RolledBack);
    std::vector<uint8_t> shown(before.size());
    ASSERT_TRUE(loaded.Document().CurrentSource().Read(0, shown));
    EXPECT_EQ(testsupport::Difference(before, shown), "");
    EXPECT_EQ(testsupport::Difference(partial, fixtures::ReadWholeFile(image)), "");
    EXPECT_EQ(fixtures::ReadWholeFile(JournalPathFor(image)), journal);
}

}  // namespace
