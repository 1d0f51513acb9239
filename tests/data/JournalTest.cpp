// SPDX-License-Identifier: GPL-3.0-or-later
// The change journal: entries come back as they were appended, a torn or
// damaged end is set aside and never returned, damage before the end stops
// the reading, a journal of another file is not used, a failed append leaves
// the journal as it was, and the questions asked of the entries (did the
// last change land, what would undo and redo touch, what did the file hold
// first) are answered from the entries alone.

#include "data/Journal.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using fixtures::ReadWholeFile;

constexpr int64_t ImageSize = 1'000'000'000;
constexpr int64_t Base = 123'456;

TJournalPiece Piece(uint32_t at, std::vector<uint8_t> before, std::vector<uint8_t> after)
{
    return {at, std::move(before), std::move(after)};
}

TJournalEntry Change(TChangeKind kind, std::string key, int id, std::vector<TJournalPiece> pieces, uint64_t target = 0)
{
    TJournalEntry entry;
    entry.Kind = kind;
    entry.Key = std::move(key);
    entry.RecordId = id;
    entry.Target = target;
    entry.UnitOffset = pieces.empty() ? 0 : pieces.front().ExeOffset;
    entry.UnitLength = pieces.empty() ? 0 : static_cast<uint32_t>(pieces.front().New.size());
    entry.Pieces = std::move(pieces);
    return entry;
}

// A record write, a switch of eight single bytes, and an import.
std::vector<TJournalEntry> ThreeChanges()
{
    std::vector<TJournalPiece> switchBytes;
    for (uint8_t i = 0; i < 8; ++i)
        switchBytes.push_back(Piece(1328496u + 4u * i, {static_cast<uint8_t>(0x10 + i)}, {static_cast<uint8_t>(0x20 + i)}));
    std::vector<uint8_t> old(49), fresh(49);
    for (uint8_t i = 0; i < 49; ++i) {
        old[i] = i;
        fresh[i] = static_cast<uint8_t>(0xFF - i);
    }
    return {Change(TChangeKind::RecordWrite, "Jobs", 168, {Piece(2569620, old, fresh)}),
            Change(TChangeKind::Switch, "BraveFaith", -1, std::move(switchBytes)),
            Change(TChangeKind::Import, "ItemRecords", 7, {Piece(100, {1, 2, 3}, {4, 5, 6}), Piece(3000, {7}, {8})})};
}

// Appends the entries to the journal of `image`; returns them as stamped.
std::vector<TJournalEntry> Record(const std::filesystem::path& image, std::vector<TJournalEntry> entries)
{
    TJournal journal;
    EXPECT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    for (TJournalEntry& entry : entries)
        EXPECT_TRUE(journal.Append(entry));
    return entries;
}

void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

TJournalScan Reopen(const std::filesystem::path& image, int64_t size = ImageSize, int64_t base = Base)
{
    TJournal journal;
    EXPECT_TRUE(TJournal::Open(image, size, base, &journal));
    return journal.Scan();
}

TEST(Crc32, MatchesTheCheckValueAndContinues)
{
    const std::string text = "123456789";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(Crc32(bytes), 0xCBF43926u);
    EXPECT_EQ(Crc32(bytes.subspan(4), Crc32(bytes.first(4))), 0xCBF43926u);
    EXPECT_EQ(Crc32({}), 0u);
}

TEST(Journal, EntriesComeBackAsAppendedAfterARestart)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    const std::vector<TJournalEntry> appended = Record(image, ThreeChanges());
    ASSERT_EQ(appended.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(dir / "game.iso.quarnel-journal"));
    for (size_t i = 0; i < appended.size(); ++i) {
        EXPECT_EQ(appended[i].Sequence, i + 1);
        EXPECT_EQ(appended[i].BaseOffset, Base);
        EXPECT_GT(appended[i].TimeMs, 1'600'000'000'000);  // stamped with the clock, in ms
    }

    TJournalScan scan = Reopen(image);
    EXPECT_EQ(scan.State, TJournalState::Clean);
    EXPECT_EQ(scan.Entries, appended);
    EXPECT_EQ(scan.GoodEnd, static_cast<int64_t>(ReadWholeFile(JournalPathFor(image)).size()));

    // Appending after the restart goes on with the numbering.
    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    TJournalEntry undo = MakeUndoEntry(appended[0]);
    ASSERT_TRUE(journal.Append(undo));
    EXPECT_EQ(undo.Sequence, 4u);
    EXPECT_EQ(Reopen(image).Entries.back(), undo);
}

TEST(Journal, MalformedChangesAreRefusedAndNothingIsWritten)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    TJournalEntry unequal = Change(TChangeKind::RecordWrite, "Jobs", 1, {Piece(5, {1, 2}, {3})});
    TJournalEntry none = Change(TChangeKind::RecordWrite, "Jobs", 1, {});
    TJournalEntry wide = Change(TChangeKind::RecordWrite, "J\xC3\xB6" "bs", 1, {Piece(5, {1}, {2})});
    for (TJournalEntry* entry : {&unequal, &none, &wide})
        EXPECT_FALSE(journal.Append(*entry));
    EXPECT_FALSE(std::filesystem::exists(JournalPathFor(image)));
}

// The bytes of a journal of three entries, and where its last two begin.
struct TThreeEntryJournal {
    std::vector<uint8_t> Bytes;
    size_t SecondAt = 0, LastAt = 0;
    std::vector<TJournalEntry> Entries;
};

TThreeEntryJournal BuildThreeEntryJournal()
{
    TThreeEntryJournal journal;
    journal.Bytes = EncodeJournalHeader(ImageSize, Base);
    uint64_t sequence = 0;
    for (TJournalEntry entry : ThreeChanges()) {
        entry.Sequence = ++sequence;
        entry.TimeMs = 1'700'000'000'000 + static_cast<int64_t>(sequence);
        entry.BaseOffset = Base;
        if (sequence == 2)
            journal.SecondAt = journal.Bytes.size();
        if (sequence == 3)
            journal.LastAt = journal.Bytes.size();
        const std::vector<uint8_t> bytes = EncodeJournalEntry(entry);
        journal.Bytes.insert(journal.Bytes.end(), bytes.begin(), bytes.end());
        journal.Entries.push_back(entry);
    }
    return journal;
}

TEST(JournalScan, ALastEntryCutAtAnyByteIsSetAside)
{
    const TThreeEntryJournal journal = BuildThreeEntryJournal();
    const std::vector<TJournalEntry> firstTwo(journal.Entries.begin(), journal.Entries.begin() + 2);
    for (size_t cut = journal.LastAt; cut < journal.Bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const TJournalScan scan = ScanJournal(std::span(journal.Bytes).first(cut), ImageSize, Base);
        EXPECT_EQ(scan.State, cut == journal.LastAt ? TJournalState::Clean : TJournalState::TornTail);
        EXPECT_EQ(scan.Entries, firstTwo);
        EXPECT_EQ(scan.GoodEnd, static_cast<int64_t>(journal.LastAt));
        EXPECT_EQ(scan.SetAside, static_cast<int64_t>(cut - journal.LastAt));
    }
    // A header cut short: nothing recorded yet.
    for (size_t cut = 0; cut < JournalHeaderSize; ++cut) {
        const TJournalScan scan = ScanJournal(std::span(journal.Bytes).first(cut), ImageSize, Base);
        EXPECT_EQ(scan.State, TJournalState::Empty) << "cut at " << cut;
        EXPECT_TRUE(scan.Entries.empty());
    }
}

TEST(JournalScan, AFlippedByteSetsTheLastEntryAsideAndStopsTheReadingBeforeAnEarlierOne)
{
    const TThreeEntryJournal journal = BuildThreeEntryJournal();
    for (size_t at = journal.SecondAt; at < journal.Bytes.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::vector<uint8_t> bytes = journal.Bytes;
        bytes[at] ^= 0x01;
        const TJournalScan scan = ScanJournal(bytes, ImageSize, Base);
        if (at >= journal.LastAt) {
            EXPECT_EQ(scan.State, TJournalState::TornTail);
            EXPECT_EQ(scan.Entries.size(), 2u);
        } else {
            EXPECT_EQ(scan.State, TJournalState::Damaged);
            EXPECT_EQ(scan.DamagedAt, static_cast<int64_t>(journal.SecondAt));
            EXPECT_EQ(scan.Entries, std::vector<TJournalEntry>(1, journal.Entries[0]));
        }
    }
    // A whole, well-formed entry out of its place in the numbering.
    std::vector<uint8_t> renumbered(journal.Bytes.begin(), journal.Bytes.begin() + static_cast<ptrdiff_t>(journal.SecondAt));
    TJournalEntry stray = journal.Entries[2];
    stray.Sequence = 5;
    const std::vector<uint8_t> strayBytes = EncodeJournalEntry(stray);
    renumbered.insert(renumbered.end(), strayBytes.begin(), strayBytes.end());
    const TJournalScan scan = ScanJournal(renumbered, ImageSize, Base);
    EXPECT_EQ(scan.State, TJournalState::Damaged);
    EXPECT_EQ(scan.Entries.size(), 1u);

    std::vector<uint8_t> header = journal.Bytes;
    header[20] ^= 0x01;
    EXPECT_EQ(ScanJournal(header, ImageSize, Base).State, TJournalState::Unreadable);
}

TEST(Journal, ATornEndIsCutOffByTheNextAppend)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    const TThreeEntryJournal whole = BuildThreeEntryJournal();
    // Cuts inside the header, at the first byte of the last entry and at its last byte.
    for (size_t cut : {size_t{5}, whole.LastAt + 1, whole.LastAt + 40, whole.Bytes.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteBytes(JournalPathFor(image), std::span(whole.Bytes).first(cut));
        TJournal journal;
        ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
        TJournalEntry next = Change(TChangeKind::RecordWrite, "Skills", 9, {Piece(77, {1}, {2})});
        ASSERT_TRUE(journal.Append(next));

        const TJournalScan scan = Reopen(image);
        EXPECT_EQ(scan.State, TJournalState::Clean);
        const size_t kept = cut < JournalHeaderSize ? 0 : 2;
        ASSERT_EQ(scan.Entries.size(), kept + 1);
        EXPECT_EQ(scan.Entries.back(), next);
        EXPECT_EQ(next.Sequence, kept + 1);
    }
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
    TJournalEntry next = Change(TChangeKind::RecordWrite, "Jobs", 1, {Piece(5, {1}, {2})});
    const TStatus appended = journal.Append(next);
    if (GetParam().Expected == TJournalState::Clean) {
        EXPECT_EQ(journal.Entries().size(), 4u);
        EXPECT_TRUE(appended);
    } else {
        EXPECT_TRUE(journal.Entries().empty());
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
    std::vector<uint8_t> later = EncodeJournalHeader(ImageSize, Base);
    later[8] = JournalVersion + 1;
    const uint32_t crc = Crc32(std::span(later).first(JournalHeaderSize - 4));
    for (int i = 0; i < 4; ++i)
        later[JournalHeaderSize - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    EXPECT_EQ(ScanJournal(later, ImageSize, Base).State, TJournalState::Unreadable);
}

// A journal the program cannot write, or a disk that fills up while the
// entry goes down: the append fails, and the journal is as it was.
struct TAppendFault {
    const char* Name;
    TFileFault Fault;
    bool FirstEntry;  // the append would also have begun the journal
};

class AppendFault : public ::testing::TestWithParam<TAppendFault> {};

TEST_P(AppendFault, FailsAndLeavesTheJournalAsItWas)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto image = dir / "game.iso";
    std::vector<TJournalEntry> earlier = ThreeChanges();
    if (GetParam().FirstEntry)
        earlier.clear();
    earlier = Record(image, earlier);
    const std::filesystem::path path = JournalPathFor(image);
    const std::vector<uint8_t> before = std::filesystem::exists(path) ? ReadWholeFile(path) : std::vector<uint8_t>{};

    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    TJournalEntry next = Change(TChangeKind::RecordWrite, "Jobs", 3, {Piece(5, {1, 2, 3, 4}, {5, 6, 7, 8})});
    PlanFileFault(GetParam().Fault);
    const TStatus appended = journal.Append(next);
    ClearFileFaults();

    EXPECT_FALSE(appended);
    EXPECT_NE(appended.Reason().find("change journal"), std::string::npos) << appended.Reason();
    EXPECT_EQ(next.Sequence, 0u);
    EXPECT_EQ(journal.Entries(), earlier);
    const std::vector<uint8_t> after = std::filesystem::exists(path) ? ReadWholeFile(path) : std::vector<uint8_t>{};
    EXPECT_EQ(testsupport::Difference(before, after), "");

    // The same append goes through once the fault is gone.
    ASSERT_TRUE(journal.Append(next));
    EXPECT_EQ(next.Sequence, earlier.size() + 1);
    EXPECT_EQ(Reopen(image).Entries.size(), earlier.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AppendFault,
    ::testing::Values(TAppendFault{"CannotOpen", TFileFault::OpenFails, false},
                      TAppendFault{"DiskFull", TFileFault::WriteFails, false},
                      TAppendFault{"DiskFullHalfWay", TFileFault::ShortWrite, false},
                      TAppendFault{"DiskFullHalfWayOnTheFirstEntry", TFileFault::ShortWrite, true},
                      TAppendFault{"SyncFails", TFileFault::SyncFails, false},
                      TAppendFault{"SyncFailsOnTheFirstEntry", TFileFault::SyncFails, true}),
    [](const auto& info) { return info.param.Name; });

TEST(Journal, AnAppendByAnotherInstanceIsNoticed)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    TJournal first, second;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &first));
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &second));
    TJournalEntry a = Change(TChangeKind::RecordWrite, "Jobs", 1, {Piece(5, {1}, {2})});
    TJournalEntry b = a;
    ASSERT_TRUE(first.Append(a));
    const TStatus appended = second.Append(b);
    EXPECT_FALSE(appended);
    EXPECT_NE(appended.Reason().find("another program"), std::string::npos) << appended.Reason();
    EXPECT_EQ(Reopen(image).Entries, std::vector<TJournalEntry>(1, a));
}

// ---- recovery ----

struct TRecoveryCase {
    const char* Name;
    std::vector<uint8_t> OnDisk;  // the file from Base on
    bool ReadFails;
    TRecovery Expected;
};

class Recovery : public ::testing::TestWithParam<TRecoveryCase> {};

TEST_P(Recovery, FollowsTheBytesOfEveryPiece)
{
    // Pieces at 1..2 (old 11 12, new 21 22) and at 5 (old 15, new 25); a
    // third piece at 7 whose old and new bytes agree.
    TJournalEntry entry = Change(TChangeKind::Switch, "BraveFaith", -1,
                                 {Piece(1, {11, 12}, {21, 22}), Piece(5, {15}, {25}), Piece(7, {9}, {9})});
    entry.BaseOffset = 1000;
    const TFileReader read = [&](int64_t pos, std::span<uint8_t> out) {
        const int64_t at = pos - 1000;
        if (GetParam().ReadFails || at < 0 || at + static_cast<int64_t>(out.size()) > static_cast<int64_t>(GetParam().OnDisk.size()))
            return false;
        std::copy_n(GetParam().OnDisk.begin() + at, out.size(), out.begin());
        return true;
    };
    EXPECT_EQ(ClassifyRecovery(entry, read), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Recovery,
    ::testing::Values(TRecoveryCase{"AllNew", {0, 21, 22, 0, 0, 25, 0, 9}, false, TRecovery::Applied},
                      TRecoveryCase{"AllOld", {0, 11, 12, 0, 0, 15, 0, 9}, false, TRecovery::NotApplied},
                      TRecoveryCase{"FirstPieceOnly", {0, 21, 22, 0, 0, 15, 0, 9}, false, TRecovery::Unknown},
                      TRecoveryCase{"HalfAPiece", {0, 21, 12, 0, 0, 25, 0, 9}, false, TRecovery::Unknown},
                      TRecoveryCase{"SomethingElse", {0, 21, 22, 0, 0, 25, 0, 8}, false, TRecovery::Unknown},
                      TRecoveryCase{"ReadFails", {0, 21, 22, 0, 0, 25, 0, 9}, true, TRecovery::Unknown}),
    [](const auto& info) { return info.param.Name; });

// ---- undo and redo ----

struct TUndoCase {
    const char* Name;
    std::vector<std::pair<TChangeKind, uint64_t>> Entries;  // kind and target, numbered from 1
    std::vector<uint64_t> Done, Undone;
};

class UndoModel : public ::testing::TestWithParam<TUndoCase> {};

TEST_P(UndoModel, FollowsTheEntries)
{
    std::vector<TJournalEntry> entries;
    for (const auto& [kind, target] : GetParam().Entries) {
        entries.push_back(Change(kind, "Jobs", 1, {Piece(5, {1}, {2})}, target));
        entries.back().Sequence = entries.size();
    }
    const TUndoModel model = BuildUndoModel(entries);
    EXPECT_EQ(model.Done, GetParam().Done);
    EXPECT_EQ(model.Undone, GetParam().Undone);
    EXPECT_EQ(model.NextUndo(), GetParam().Done.empty() ? 0 : GetParam().Done.back());
    EXPECT_EQ(model.NextRedo(), GetParam().Undone.empty() ? 0 : GetParam().Undone.back());
}

constexpr auto W = TChangeKind::RecordWrite, U = TChangeKind::Undo, R = TChangeKind::Redo,
               C = TChangeKind::Conversion, S = TChangeKind::Switch, I = TChangeKind::Import;

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoModel,
    ::testing::Values(TUndoCase{"Changes", {{C, 0}, {W, 0}, {S, 0}, {I, 0}}, {2, 3, 4}, {}},
                      TUndoCase{"UndoTwice", {{W, 0}, {W, 0}, {U, 2}, {U, 1}}, {}, {2, 1}},
                      TUndoCase{"UndoTwiceRedoOnce", {{W, 0}, {W, 0}, {U, 2}, {U, 1}, {R, 1}}, {1}, {2}},
                      TUndoCase{"UndoRedoUndo", {{W, 0}, {U, 1}, {R, 1}, {U, 1}}, {}, {1}},
                      TUndoCase{"AChangeClearsTheRedos", {{W, 0}, {W, 0}, {U, 2}, {W, 0}}, {1, 4}, {}},
                      TUndoCase{"OneFromTheMiddle", {{W, 0}, {W, 0}, {W, 0}, {U, 2}}, {1, 3}, {2}},
                      TUndoCase{"TheConversionIsNoEdit", {{C, 0}, {U, 1}, {W, 0}, {U, 3}}, {}, {3}},
                      TUndoCase{"StrayTargetsAreIgnored", {{W, 0}, {U, 9}, {R, 1}}, {1}, {}}),
    [](const auto& info) { return info.param.Name; });

TEST(Journal, UndoAndRedoWorkAcrossARestart)
{
    testsupport::TTempDir dir;
    const auto image = dir / "game.iso";
    std::vector<TJournalEntry> changes = Record(image, ThreeChanges());

    // Undo the import and the switch, then restart.
    TJournal journal;
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    for (int i = 0; i < 2; ++i) {
        const TJournalEntry* target = FindEntry(journal.Entries(), BuildUndoModel(journal.Entries()).NextUndo());
        ASSERT_NE(target, nullptr);
        TJournalEntry undo = MakeUndoEntry(*target);
        EXPECT_EQ(undo.Pieces.front().New, target->Pieces.front().Old);
        EXPECT_EQ(undo.Pieces.front().Old, target->Pieces.front().New);
        ASSERT_TRUE(journal.Append(undo));
    }
    const TJournalScan restarted = Reopen(image);
    TUndoModel model = BuildUndoModel(restarted.Entries);
    EXPECT_EQ(model.Done, std::vector<uint64_t>{1});
    EXPECT_EQ(model.NextRedo(), 2u);

    // Redo the switch: it comes back with its own bytes.
    ASSERT_TRUE(TJournal::Open(image, ImageSize, Base, &journal));
    TJournalEntry redo = MakeRedoEntry(*FindEntry(journal.Entries(), model.NextRedo()));
    EXPECT_EQ(redo.Pieces, changes[1].Pieces);
    ASSERT_TRUE(journal.Append(redo));
    model = BuildUndoModel(Reopen(image).Entries);
    EXPECT_EQ(model.Done, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(model.Undone, std::vector<uint64_t>{3});
}

// ---- the oldest and newest bytes ----

TEST(JournalBytes, OldestAndNewestBytesOfOverlappingTouchingAndSeparateChanges)
{
    const std::vector<TJournalEntry> entries = {
        Change(W, "A", 0, {Piece(10, {1, 2, 3, 4}, {11, 12, 13, 14})}),
        // Overlaps the first change's last two bytes and runs on.
        Change(W, "B", 0, {Piece(12, {13, 14, 5, 6}, {23, 24, 25, 26})}),
        // Touches the end of the second, and one far away.
        Change(S, "C", 0, {Piece(16, {7}, {37}), Piece(500, {8, 9}, {38, 39})}),
        // Undoes the second.
        Change(U, "B", 0, {Piece(12, {23, 24, 25, 26}, {13, 14, 5, 6})}, 2),
    };
    EXPECT_EQ(OldestBytes(entries),
              (std::vector<TExeRun>{{10, {1, 2, 3, 4, 5, 6, 7}}, {500, {8, 9}}}));
    EXPECT_EQ(NewestBytes(entries),
              (std::vector<TExeRun>{{10, {11, 12, 13, 14, 5, 6, 37}}, {500, {38, 39}}}));
}

}  // namespace
