// SPDX-License-Identifier: GPL-3.0-or-later
// The document over the journal: what the user does once is one
// transaction, undone and redone as one, also after a restart; the original
// comes back whole; an unfinished last transaction is settled as a whole by
// the next open for writing and shown settled by an open for reading, which
// writes nothing; a journal that is another file's or damaged stops every
// write and is left as it is.

#include "base/FileIO.h"
#include "data/GameData.h"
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
using fixtures::ReadFileRange;
using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;
using testsupport::Load;

constexpr int64_t ImageBase = 5 * 2048;
constexpr uint32_t JobsAt = 2561388;

std::array<uint16_t, 48> Pairs()
{
    std::array<uint16_t, 48> pairs{};
    for (size_t e = 0; e < pairs.size(); ++e)
        pairs[e] = static_cast<uint16_t>(0x0101 * (e + 1));
    return pairs;
}

// An unconverted executable, bare or inside a stand-in image.
void WriteShipped(const fs::path& path, int64_t base)
{
    TExeImage exe;
    exe.MakeUnconverted(Pairs());
    exe.SetByte(ExeOffsets::BraveFaithDeciding, 0x06);
    ASSERT_TRUE(base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, base, 3000));
}

TJobRecord Flipped(const TJobRecord& record, uint8_t mask)
{
    TJobRecord flipped = record;
    for (uint8_t& b : flipped.Bytes)
        b ^= mask;
    return flipped;
}

std::vector<uint8_t> BytesOf(const TJobRecord& record) { return {record.Bytes.begin(), record.Bytes.end()}; }

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A page's Write: two jobs in one transaction.
TStatus WriteTwoJobs(TDocument& document, int first, int second, uint8_t mask)
{
    TGameData* data = &document.Data();
    if (TStatus begun = document.Begin(); !begun)
        return begun;
    if (TStatus a = SetJob(data, first, Flipped(*GetJob(data, first), mask)); !a) {
        document.Abandon();
        return a;
    }
    if (TStatus b = SetJob(data, second, Flipped(*GetJob(data, second), mask)); !b) {
        document.Abandon();
        return b;
    }
    return document.Commit();
}

// ---- round trips ----

class RoundTrip : public ::testing::TestWithParam<int64_t> {};

TEST_P(RoundTrip, EachActionIsOneTransactionUndoneAndRedoneWholeAcrossRestarts)
{
    testsupport::TTempDir dir;
    const int64_t base = GetParam();
    const fs::path path = dir / "game.iso";
    WriteShipped(path, base);
    const std::vector<uint8_t> original = ReadWholeFile(path);

    auto data = Load(path, base);
    ASSERT_TRUE(data);
    TDocument* document = &data.Document();
    ASSERT_EQ(document->TransactionCount(), 1u) << "the conversion is the first change";
    const std::optional<TTransaction> first = document->Transaction(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Kind, TChangeKind::Conversion);
    EXPECT_TRUE(data->PoachConvertedInFile);
    const std::vector<uint8_t> converted = ReadWholeFile(path);

    // A page Write of two records, a switch, an import of three tables.
    ASSERT_TRUE(WriteTwoJobs(*document, 5, 6, 0xFF));
    ASSERT_TRUE(SetBraveFaithFlag(data.get(), true));
    const std::vector<uint8_t> beforeImport = ReadWholeFile(path);
    const TImportPlan plan = testsupport::FlipPlan(*data, {"jp", "skills", "items"});
    ASSERT_GT(plan.Units.size(), 1000u);
    ASSERT_TRUE(document->Import(plan));
    const std::vector<uint8_t> edited = ReadWholeFile(path);
    const std::vector<TTransaction> changes = testsupport::AllTransactions(*document);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[1].Kind, TChangeKind::Write);
    ASSERT_EQ(changes[1].Entries.size(), 2u);
    EXPECT_EQ(changes[1].Entries[0].Key, "Jobs");
    EXPECT_EQ(changes[1].Entries[1].RecordId, 6);
    EXPECT_EQ(changes[2].Kind, TChangeKind::Switch);
    EXPECT_EQ(changes[2].Entries.at(0).Pieces.size(), 8u);
    EXPECT_EQ(changes[3].Kind, TChangeKind::Import);
    EXPECT_EQ(changes[3].Entries.size(), plan.Units.size());
    EXPECT_EQ(document->UndoState().Done, (std::vector<uint64_t>{2, 3, 4}));

    // Undo takes the whole import back, then the switch.
    ASSERT_TRUE(document->Undo());
    EXPECT_EQ(Difference(beforeImport, ReadWholeFile(path)), "");
    ASSERT_TRUE(document->Undo());
    EXPECT_EQ(GetBraveFaithFlag(data.get()), 0);
    EXPECT_EQ(ReadFileRange(path, base + ExeOffsets::BraveFaithDeciding, 1), std::vector<uint8_t>{0x06});
    ASSERT_TRUE(document->Redo());
    EXPECT_EQ(GetBraveFaithFlag(data.get()), 1);
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, ReadWholeFile(path), base), "");

    // A restart: the journal says what undo and redo do next.
    data.reset();
    data = Load(path, base);
    ASSERT_TRUE(data);
    document = &data.Document();
    EXPECT_EQ(document->Findings().Settled, TOpenFindings::Nothing);
    EXPECT_EQ(document->UndoState().NextUndo(), 3u);
    EXPECT_EQ(document->UndoState().NextRedo(), 4u);
    ASSERT_TRUE(document->Undo());
    ASSERT_TRUE(document->Undo());
    EXPECT_EQ(Difference(converted, ReadWholeFile(path)), "") << "undoing every edit leaves the conversion";
    EXPECT_EQ(document->Undo().RefusalKind(), TRefusal::NothingToUndo) << "the conversion is not an edit";
    const std::optional<TTransaction> oldest = document->Transaction(1);
    ASSERT_TRUE(oldest);
    ASSERT_EQ(oldest->Kind, TChangeKind::Conversion);
    const TStatus conversion = document->Undo(oldest->Sequence);
    EXPECT_EQ(conversion.RefusalKind(), TRefusal::ConversionIsNoEdit);
    EXPECT_EQ(conversion.FirstChange(), oldest->Sequence);
    data.reset();
    data = Load(path, base);
    document = &data.Document();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document->Redo());
    EXPECT_EQ(Difference(edited, ReadWholeFile(path)), "");
    EXPECT_EQ(document->Redo().RefusalKind(), TRefusal::NothingToRedo) << "nothing is left to redo";

    // Back to the file as it was before the first open, conversion and all.
    const uint64_t before = document->TransactionCount();
    ASSERT_TRUE(document->RevertAll());
    EXPECT_EQ(Difference(original, ReadWholeFile(path)), "");
    EXPECT_EQ(document->TransactionCount(), before + 1);
    EXPECT_FALSE(data->PoachConvertedInFile);
    // The revert is a change like any other: undone, the edits are back.
    ASSERT_TRUE(document->Undo());
    EXPECT_EQ(Difference(edited, ReadWholeFile(path)), "");
    EXPECT_TRUE(data->PoachConvertedInFile);
}

INSTANTIATE_TEST_SUITE_P(BareAndInImage, RoundTrip, ::testing::Values(int64_t{0}, ImageBase),
                         [](const auto& info) { return info.param == 0 ? "Bare" : "InImage"; });

// Inside a transaction the copy shows each write at once; writes to one unit
// compose into one entry, and a unit written back to its stored bytes is
// not recorded; abandoned, nothing is written and the copy is as before.
TEST(Transaction, WritesComposeAndAnAbandonedOneLeavesNoTrace)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    const TJobRecord job = *GetJob(data.get(), 9);
    const std::vector<uint8_t> before = ReadWholeFile(path);

    ASSERT_TRUE(document.Begin());
    ASSERT_TRUE(SetJob(data.get(), 9, Flipped(job, 0x0F)));
    EXPECT_EQ(*GetJob(data.get(), 9), Flipped(job, 0x0F)) << "the copy shows the staged write";
    ASSERT_TRUE(SetJob(data.get(), 9, Flipped(job, 0xF0)));
    ASSERT_TRUE(SetDkKillCount(data.get(), static_cast<uint8_t>(GetDkKillCount(data.get()))));  // unchanged
    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "") << "nothing is written before the commit";
    document.Abandon();
    EXPECT_EQ(*GetJob(data.get(), 9), job);
    EXPECT_FALSE(fs::exists(JournalPathFor(path)));

    ASSERT_TRUE(document.Begin());
    ASSERT_TRUE(SetJob(data.get(), 9, Flipped(job, 0x0F)));
    ASSERT_TRUE(SetJob(data.get(), 9, Flipped(job, 0xF0)));
    ASSERT_TRUE(SetJob(data.get(), 10, *GetJob(data.get(), 10)));
    ASSERT_TRUE(SetDkKillCount(data.get(), static_cast<uint8_t>(GetDkKillCount(data.get()))));
    ASSERT_TRUE(document.Commit());
    ASSERT_EQ(document.TransactionCount(), 1u);
    const std::optional<TTransaction> stored = document.Transaction(1);
    ASSERT_TRUE(stored);
    const TTransaction& written = *stored;
    ASSERT_EQ(written.Entries.size(), 1u) << "one unit, no empty entries";
    EXPECT_EQ(written.Entries[0].Pieces[0].Old, BytesOf(job));
    EXPECT_EQ(written.Entries[0].Pieces[0].New, BytesOf(Flipped(job, 0xF0)));
    EXPECT_EQ(ReadFileRange(path, JobsAt + 49 * 9, 49), BytesOf(Flipped(job, 0xF0)));

    // A transaction that writes nothing leaves no trace either.
    ASSERT_TRUE(document.Begin());
    ASSERT_TRUE(SetJob(data.get(), 9, *GetJob(data.get(), 9)));
    ASSERT_TRUE(document.Commit());
    EXPECT_EQ(document.TransactionCount(), 1u);
}

// A file opened through a symbolic link keeps its journal beside the file
// the link names, so its history is the same whichever name opens it.
TEST(Transaction, AFileOpenedThroughALinkKeepsItsJournalBesideTheFile)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    const std::vector<uint8_t> before = ReadWholeFile(path);
    fs::create_directory(dir / "links");
    std::error_code error;
    fs::create_symlink("../exe.bin", dir / "links" / "link.bin", error);
    if (error)
        GTEST_SKIP() << "no symbolic link here: " << error.message();
    EXPECT_EQ(JournalPathFor(dir / "links" / "link.bin"), JournalPathFor(path));
    {
        auto data = Load(dir / "links" / "link.bin", 0);
        ASSERT_TRUE(data);
        const TJobRecord job = *GetJob(data.get(), 9);
        ASSERT_TRUE(data.Document().Begin());
        ASSERT_TRUE(SetJob(data.get(), 9, Flipped(job, 0x0F)));
        ASSERT_TRUE(data.Document().Commit());
    }
    EXPECT_TRUE(fs::exists(JournalPathFor(path)));
    EXPECT_FALSE(fs::exists(dir / "links" / "link.bin.quarnel-journal"));
    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    ASSERT_EQ(data.Document().TransactionCount(), 1u) << "the change made through the link";
    ASSERT_TRUE(data.Document().Undo());
    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
}

// Long work asked to stop before it writes: nothing is written, and the
// journal is as it was.
TEST(Progress, StoppedBeforeWritingLeavesEverythingAsItWas)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    ASSERT_TRUE(SetSkillItem(data.get(), 1, 7));
    const std::vector<uint8_t> file = ReadWholeFile(path), journal = ReadWholeFile(JournalPathFor(path));
    for (int stopAt : {0, 1}) {
        SCOPED_TRACE("stopped at report " + std::to_string(stopAt));
        int reports = 0;
        const TProgress stop = [&](int64_t done, int64_t total) {
            EXPECT_LE(done, total);
            return reports++ < stopAt;
        };
        EXPECT_EQ(document.Import(testsupport::FlipPlan(*data, {"jobs"}), stop).RefusalKind(), TRefusal::Stopped);
        reports = 0;
        EXPECT_TRUE(document.RevertAll(stop).Refused());
        reports = 0;
        EXPECT_TRUE(document.ExportPatch(dir / "out.xdelta", TPatchScope::WholeFile, false, nullptr, stop).Refused());
        EXPECT_FALSE(fs::exists(dir / "out.xdelta"));
        EXPECT_FALSE(document.InTransaction());
    }
    EXPECT_EQ(Difference(file, ReadWholeFile(path)), "");
    EXPECT_EQ(Difference(journal, ReadWholeFile(JournalPathFor(path))), "");
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, file, 0), "");
}

// A patch export asked to stop at any of its reports, the last one (once
// the new file is written) too, leaves no file behind; one never asked to
// stop writes the patch.
TEST(Progress, StoppedPatchExportLeavesNoFile)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    ASSERT_TRUE(SetSkillItem(data.get(), 1, 7));
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir / "."))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = names();
    const fs::path out = dir / "out.xdelta";
    int reports = 0;
    const TProgress count = [&](int64_t, int64_t) { return ++reports, true; };
    ASSERT_TRUE(document.ExportPatch(out, TPatchScope::WholeFile, false, nullptr, count));
    ASSERT_TRUE(fs::exists(out));
    ASSERT_TRUE(fs::remove(out));
    ASSERT_GE(reports, 2);  // each window read, then the patch written
    for (int stopAt = 0; stopAt < reports; ++stopAt) {
        SCOPED_TRACE("stopped at report " + std::to_string(stopAt));
        int seen = 0;
        const TProgress stop = [&](int64_t, int64_t) { return seen++ < stopAt; };
        EXPECT_EQ(document.ExportPatch(out, TPatchScope::WholeFile, false, nullptr, stop).RefusalKind(),
                  TRefusal::Stopped);
        EXPECT_EQ(names(), before);
    }
}

// An undo whose bytes another program changed since is refused and names
// the record; one whose bytes a later change of ours wrote names that
// change, and undoing back to it takes both.
TEST(Undo, RefusesWhenTheFileNoLongerHoldsWhatTheChangeWrote)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    const TJobRecord job7 = *GetJob(data.get(), 7);
    ASSERT_TRUE(SetJob(data.get(), 7, Flipped(job7, 0xFF)));  // #1
    ASSERT_TRUE(SetSkill(data.get(), 3, TSkill{}));           // #2
    ASSERT_TRUE(SetJob(data.get(), 7, Flipped(job7, 0x0F)));  // #3

    const TStatus blocked = document.Undo(1);
    EXPECT_TRUE(blocked.Refused());
    EXPECT_EQ(blocked.RefusalKind(), TRefusal::UndoOverlapped);
    EXPECT_EQ(blocked.FirstChange(), 1u);
    EXPECT_EQ(blocked.SecondChange(), 3u);
    EXPECT_NE(blocked.Reason().find("change 3 (Jobs 7)"), std::string::npos) << blocked.Reason();
    const auto later = document.LaterChange(1);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Transaction, 3u);
    EXPECT_EQ(later->Unit.RecordId, 7);
    EXPECT_FALSE(document.LaterChange(2)) << "nothing changed the skill since";

    std::vector<uint64_t> undone;
    ASSERT_TRUE(document.UndoBackTo(1, &undone));
    EXPECT_EQ(undone, (std::vector<uint64_t>{3, 2, 1}));
    EXPECT_EQ(ReadFileRange(path, JobsAt + 49 * 7, 49), BytesOf(job7));
    EXPECT_EQ(document.TransactionCount(), 4u) << "one transaction";
    ASSERT_TRUE(document.Redo());
    EXPECT_EQ(ReadFileRange(path, JobsAt + 49 * 7, 49), BytesOf(Flipped(job7, 0xFF)));

    {
        std::fstream poke(path, std::ios::in | std::ios::out | std::ios::binary);
        poke.seekp(JobsAt + 49 * 7 + 3);
        poke.put(0x5A);
    }
    const std::vector<uint8_t> poked = ReadWholeFile(path);
    const uint64_t count = document.TransactionCount();
    const TStatus refused = document.Undo();
    EXPECT_EQ(refused.Code(), TReason::ChangedOnDisk);
    EXPECT_NE(refused.Reason().find("Jobs 7"), std::string::npos) << refused.Reason();
    EXPECT_EQ(Difference(poked, ReadWholeFile(path)), "");
    EXPECT_EQ(document.TransactionCount(), count) << "a refused undo is not journalled";
}

// A redo needs the file to hold what the change found; when a later change
// wrote those bytes since, the refusal names it.
TEST(Redo, RefusesWhenALaterChangeWroteTheSameBytes)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    const TJobRecord job7 = *GetJob(data.get(), 7);
    ASSERT_TRUE(SetJob(data.get(), 7, Flipped(job7, 0xFF)));  // #1
    ASSERT_TRUE(SetJob(data.get(), 7, Flipped(job7, 0x0F)));  // #2
    ASSERT_TRUE(document.Undo());                             // #3 undoes #2
    ASSERT_TRUE(document.Undo());                             // #4 undoes #1
    const std::vector<uint8_t> file = ReadWholeFile(path);

    const TStatus blocked = document.Redo(2);
    EXPECT_EQ(blocked.RefusalKind(), TRefusal::RedoOverlapped) << blocked.Reason();
    EXPECT_EQ(blocked.FirstChange(), 2u);
    EXPECT_EQ(blocked.SecondChange(), 4u);
    EXPECT_EQ(Difference(file, ReadWholeFile(path)), "");
    EXPECT_EQ(document.TransactionCount(), 4u) << "a refused redo is not journalled";
    // In order, both redo.
    ASSERT_TRUE(document.Redo(1));
    ASSERT_TRUE(document.Redo(2));
    EXPECT_EQ(ReadFileRange(path, JobsAt + 49 * 7, 49), BytesOf(Flipped(job7, 0x0F)));
}

// A unit written twice in one transaction is one entry (the first old and
// the last new bytes), unless a unit written in between shares bytes with
// it: then every write stays, in order, and the file ends as the last left it.
struct TStageCase {
    const char* Name;
    std::vector<std::pair<uint32_t, int>> Writes;  // (offset in the jobs table, fill; -1: as loaded) of 8-byte units
    size_t Entries;
};

class StageTwice : public ::testing::TestWithParam<TStageCase> {};

TEST_P(StageTwice, MergesOnlyWhatNothingCameBetween)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    std::vector<uint8_t> expected = ReadFileRange(path, JobsAt, 64);
    const std::vector<uint8_t> before = expected;

    ASSERT_TRUE(document.Begin());
    for (const auto& [at, fill] : GetParam().Writes) {
        TJournalEntry unit;
        unit.Key = "Jobs";
        unit.RecordId = static_cast<int32_t>(at);
        unit.UnitOffset = JobsAt + at;
        unit.UnitLength = 8;
        const auto from = expected.begin() + at;
        std::vector<uint8_t> bytes(8, static_cast<uint8_t>(fill));
        if (fill < 0)
            bytes.assign(before.begin() + at, before.begin() + at + 8);
        unit.Pieces.push_back({JobsAt + at, std::vector<uint8_t>(from, from + 8), bytes});
        std::copy(bytes.begin(), bytes.end(), from);
        ASSERT_TRUE(data->Writer->Write(std::move(unit), TChangeKind::Write));
    }
    ASSERT_TRUE(document.Commit());
    EXPECT_EQ(ReadFileRange(path, JobsAt, 64), expected);
    if (GetParam().Entries == 0) {
        EXPECT_EQ(document.TransactionCount(), 0u);
        return;
    }
    ASSERT_EQ(document.TransactionCount(), 1u);
    const std::optional<TTransaction> staged = document.Transaction(1);
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->Entries.size(), GetParam().Entries);
    // Undone, the oldest bytes come back.
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(ReadFileRange(path, JobsAt, 64), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, StageTwice,
                         ::testing::Values(TStageCase{"SameUnitTwice", {{0, 0x11}, {0, 0x22}}, 1},
                                           TStageCase{"AcrossAnOverlappingUnit", {{0, 0x11}, {4, 0x33}, {0, 0x22}}, 3},
                                           TStageCase{"AcrossADisjointUnit", {{0, 0x11}, {16, 0x33}, {0, 0x22}}, 2},
                                           TStageCase{"BackToWhatTheFileHolds", {{8, 0x44}, {8, -1}}, 0}),
                         [](const auto& info) { return info.param.Name; });

// ---- journals that cannot be used ----

enum class TBadJournal { OtherSize, OtherBase, OtherBytes, DamagedRecord, Directory, CannotBeOpened };

struct TBadJournalCase {
    const char* Name;
    TBadJournal Kind;
    TReason Code;
};

class BadJournal : public ::testing::TestWithParam<TBadJournalCase> {};

// Every write fails with its reason, and neither the file, the journal nor
// the copy changes.
TEST_P(BadJournal, StopsEveryWriteAndNothingIsWritten)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "game.iso";
    const fs::path journal = JournalPathFor(path);
    TExeImage exe;
    exe.SetByte(ExeOffsets::ExpFlag1Byte, 0xA1);
    ASSERT_TRUE(exe.WriteWrapped(path, ImageBase, 4096));
    const int64_t size = static_cast<int64_t>(fs::file_size(path));

    std::vector<uint8_t> bytes;
    switch (GetParam().Kind) {
    case TBadJournal::OtherSize: bytes = EncodeJournalHeader(size + 2048, ImageBase); break;
    case TBadJournal::OtherBase: bytes = EncodeJournalHeader(size, ImageBase + 2048); break;
    case TBadJournal::OtherBytes:
    case TBadJournal::DamagedRecord: {
        // Another executable of the same size and place: its journal says
        // what this file does not hold.
        const fs::path other = dir / "other.iso";
        TExeImage another = exe;
        if (GetParam().Kind == TBadJournal::OtherBytes)
            another.SetByte(JobsAt + 49 * 3, 0x77);
        ASSERT_TRUE(another.WriteWrapped(other, ImageBase, 4096));
        auto data = Load(other, ImageBase);
        ASSERT_TRUE(data);
        ASSERT_TRUE(SetJob(data.get(), 3, Flipped(*GetJob(data.get(), 3), 0xFF)));
        ASSERT_TRUE(SetSkillItem(data.get(), 1, 5));
        bytes = ReadWholeFile(JournalPathFor(other));
        if (GetParam().Kind == TBadJournal::DamagedRecord) {
            bytes[JournalHeaderSize + 30] ^= 0x01;  // inside the first transaction
            WriteBytes(path, ReadWholeFile(other));
        }
        break;
    }
    case TBadJournal::Directory: fs::create_directory(journal); break;
    case TBadJournal::CannotBeOpened: break;  // planned below
    }
    if (!bytes.empty())
        WriteBytes(journal, bytes);

    const std::vector<uint8_t> before = ReadWholeFile(path);
    TStatus status;
    auto data = Load(path, ImageBase, &status);
    ASSERT_TRUE(data) << "a converted file loads whatever its journal: " << status.Reason();
    const TJobRecord job = *GetJob(data.get(), 9);
    testsupport::TSeamGuard seams;
    // The file is opened first, then the journal.
    const auto arm = [&] {
        if (GetParam().Kind == TBadJournal::CannotBeOpened)
            PlanFileFault(TFileFault::OpenFails, 1);
    };

    arm();
    const TStatus written = SetJob(data.get(), 9, Flipped(job, 0xFF));
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Code(), GetParam().Code) << written.Reason();
    EXPECT_NE(written.Reason().find("journal"), std::string::npos) << written.Reason();
    arm();
    EXPECT_FALSE(SetExpFlag1(data.get(), true));
    EXPECT_EQ(GetExpFlag1(data.get()), 0);
    EXPECT_EQ(*GetJob(data.get(), 9), job);
    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
    if (!bytes.empty()) {
        EXPECT_EQ(Difference(bytes, ReadWholeFile(journal)), "") << "the journal was changed";
    }
    EXPECT_EQ(data.Document().Journal().Usable(), GetParam().Kind == TBadJournal::CannotBeOpened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadJournal,
    ::testing::Values(
        TBadJournalCase{"OfAFileOfAnotherSize", TBadJournal::OtherSize, TReason::JournalUnusable},
        TBadJournalCase{"OfAnExecutableElsewhere", TBadJournal::OtherBase, TReason::JournalUnusable},
        TBadJournalCase{"OfAnotherExecutableOfTheSameSize", TBadJournal::OtherBytes, TReason::JournalUnusable},
        TBadJournalCase{"DamagedBeforeItsLastChange", TBadJournal::DamagedRecord, TReason::JournalUnusable},
        // Its path is taken by a folder: it cannot be read.
        TBadJournalCase{"ThatIsAFolder", TBadJournal::Directory, TReason::JournalUnusable},
        // The system refuses to open it for writing.
        TBadJournalCase{"ThatCannotBeWritten", TBadJournal::CannotBeOpened, TReason::PermissionDenied}),
    [](const auto& info) { return info.param.Name; });

// A read of the file that fails while the open checks it against the
// journal is told as a read error, not as another file's journal (which
// would invite the user to throw a good journal away).
TEST(BadJournal, AReadErrorOfTheFileIsToldAsOne)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    {
        auto data = Load(path, 0);
        ASSERT_TRUE(SetSkillItem(data.get(), 1, 7));
    }
    int told = 0;
    for (int skip = 0; skip < 6; ++skip) {
        SCOPED_TRACE("read " + std::to_string(skip) + " fails");
        PlanFileFault(TFileFault::ReadFails, skip);
        TStatus status;
        auto data = Load(path, 0, &status);
        ClearFileFaults();
        if (!data || data.Document().Journal().Usable())
            continue;  // the load itself failed, or the fault missed the journal's reads
        const std::string why = data.Document().Journal().Unusable();
        EXPECT_EQ(why.find("another file"), std::string::npos) << why;
        EXPECT_NE(why.find("read"), std::string::npos) << why;
        EXPECT_EQ(data.Document().Findings().Journal, TJournalState::Unreadable);
        ++told;
    }
    EXPECT_GE(told, 2) << "a read of the journal and one of the file";
}

TEST(BadJournal, AFirstOpenThatCannotJournalItsConversionFailsAndWritesNothing)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    WriteShipped(path, 0);
    const std::vector<uint8_t> shipped = ReadWholeFile(path);
    WriteBytes(JournalPathFor(path), EncodeJournalHeader(1234, 0));
    TStatus status;
    EXPECT_FALSE(Load(path, 0, &status));
    EXPECT_EQ(status.Code(), TReason::JournalUnusable) << status.Reason();
    EXPECT_EQ(Difference(shipped, ReadWholeFile(path)), "");
}

// ---- an unfinished last transaction ----

// What the file holds of the last transaction (an import of two records)
// when the program stopped, and what the journal holds of it.
enum class TLeft { AllOld, Part, AllNew };
enum class TJournalLeft {
    Whole,
    CommitCut,  // its commit cut short after its kind (a crash while appending, or another program cutting it)
    CrcCut,     // only its commit's CRC cut short
    UnitCut,    // cut inside its last unit, the unit's old bytes still whole
    PageLost,   // some of its units zeros (a page of the append that never reached the disk)
};

struct TSettleCase {
    const char* Name;
    TLeft Left;
    TJournalLeft Journal;
    TOpenFindings::TSettled Settled;  // what an open for writing does
    bool Usable;                      // the journal afterwards
    bool FileNew;                     // the file afterwards holds the transaction
};

class Settle : public ::testing::TestWithParam<TSettleCase> {};

TEST_P(Settle, ReadingShowsTheSettledStateAndWritingSettlesIt)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "game.iso";
    const fs::path journal = JournalPathFor(path);
    ASSERT_TRUE(TExeImage().WriteWrapped(path, ImageBase, 2048));
    {
        auto data = Load(path, ImageBase);
        ASSERT_TRUE(SetSkillItem(data.get(), 2, 9));
    }
    const std::vector<uint8_t> old = ReadWholeFile(path);
    const std::vector<uint8_t> oldJournal = ReadWholeFile(journal);
    {
        auto data = Load(path, ImageBase);
        ASSERT_TRUE(data.Document().Import(testsupport::FlipPlan(*data, {"item_attrs"})));
    }
    const std::vector<uint8_t> fresh = ReadWholeFile(path);
    const std::vector<uint8_t> wholeJournal = ReadWholeFile(journal);
    // The attribute records lie in two pieces of the file; "part" keeps the
    // first piece new and the second old.
    std::vector<uint8_t> file = GetParam().Left == TLeft::AllOld ? old : fresh;
    if (GetParam().Left == TLeft::Part) {
        const uint32_t second = AreaInfo(TArea::ItemAttrs).Pieces[1].ExeOffset;
        std::copy_n(old.begin() + ImageBase + second, 21 * 25, file.begin() + ImageBase + second);
    }
    WriteBytes(path, file);
    constexpr size_t CommitSize = 45;
    ASSERT_GT(wholeJournal.size() - oldJournal.size(), 400u);
    switch (GetParam().Journal) {
    case TJournalLeft::Whole: break;
    case TJournalLeft::CommitCut: WriteBytes(journal, std::span(wholeJournal).first(wholeJournal.size() - 15)); break;
    case TJournalLeft::CrcCut: WriteBytes(journal, std::span(wholeJournal).first(wholeJournal.size() - 2)); break;
    case TJournalLeft::UnitCut:
        WriteBytes(journal, std::span(wholeJournal).first(wholeJournal.size() - CommitSize - 10));
        break;
    case TJournalLeft::PageLost: {
        std::vector<uint8_t> lost = wholeJournal;
        std::fill_n(lost.begin() + static_cast<ptrdiff_t>(oldJournal.size() + 100), 200, 0);
        WriteBytes(journal, lost);
        break;
    }
    }
    const std::vector<uint8_t> journalLeft = ReadWholeFile(journal);
    const auto mtime = fs::last_write_time(path);
    const auto journalMtime = fs::last_write_time(journal);

    // Looking: the settled state in the copy; no byte or time of either file changes.
    TStatus status;
    auto looked = Load(path, ImageBase, &status, TFileStore::TAccess::ReadOnly);
    ASSERT_TRUE(looked) << status.Reason();
    const std::vector<uint8_t>& shown = GetParam().FileNew ? fresh : old;
    if (GetParam().Usable) {
        EXPECT_EQ(testsupport::CopyDiffersFromFile(*looked, shown, ImageBase), "");
    }
    EXPECT_EQ(looked.Document().Journal().Usable(), GetParam().Usable);
    EXPECT_EQ(Difference(file, ReadWholeFile(path)), "");
    EXPECT_EQ(Difference(journalLeft, ReadWholeFile(journal)), "");
    EXPECT_EQ(fs::last_write_time(path), mtime);
    EXPECT_EQ(fs::last_write_time(journal), journalMtime);
    EXPECT_FALSE(SetSkillItem(looked.get(), 3, 1)) << "a document opened for reading writes nothing";
    looked.reset();

    // Writing: the transaction as a whole, and said so.
    auto data = Load(path, ImageBase, &status);
    ASSERT_TRUE(data) << status.Reason();
    const TOpenFindings& found = data.Document().Findings();
    EXPECT_EQ(found.Settled, GetParam().Settled);
    EXPECT_EQ(data.Document().Journal().Usable(), GetParam().Usable);
    if (!GetParam().Usable) {
        // Damage: nothing is written until the user moves the journal away.
        EXPECT_EQ(Difference(file, ReadWholeFile(path)), "");
        EXPECT_EQ(Difference(journalLeft, ReadWholeFile(journal)), "");
        EXPECT_EQ(data.Document().Writable().Code(), TReason::JournalUnusable);
        return;
    }
    EXPECT_EQ(Difference(shown, ReadWholeFile(path)), "");
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, shown, ImageBase), "");
    EXPECT_EQ(Difference(GetParam().FileNew ? wholeJournal : oldJournal, ReadWholeFile(journal)), "");
    if (found.Settled == TOpenFindings::RolledBack || found.Settled == TOpenFindings::NotReached) {
        EXPECT_EQ(found.Transaction, 2u);
        EXPECT_EQ(found.Kind, TChangeKind::Import);
    }
    if (found.Settled == TOpenFindings::CommitMissing || found.Settled == TOpenFindings::CommitRewritten) {
        EXPECT_EQ(found.Transaction, 2u);
        EXPECT_EQ(found.Kind, TChangeKind::Import) << "read from what is left of its commit";
        EXPECT_FALSE(found.Entries.empty());
    }
    // And the journal goes on from there.
    ASSERT_TRUE(SetSkillItem(data.get(), 3, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settle,
    ::testing::Values(
        TSettleCase{"NeverReachedTheFile", TLeft::AllOld, TJournalLeft::Whole, TOpenFindings::NotReached, true, false},
        TSettleCase{"ReachedItInPart", TLeft::Part, TJournalLeft::Whole, TOpenFindings::RolledBack, true, false},
        TSettleCase{"ReachedItWhole", TLeft::AllNew, TJournalLeft::Whole, TOpenFindings::Nothing, true, true},
        TSettleCase{"AppendCutShort", TLeft::AllOld, TJournalLeft::CommitCut, TOpenFindings::TornAppend, true, false},
        // The journal lost the commit of a change the file holds: with every
        // unit known, its old bytes go back.
        TSettleCase{"CommitLostButTheFileHoldsIt", TLeft::AllNew, TJournalLeft::CommitCut, TOpenFindings::CommitMissing,
                    true, false},
        TSettleCase{"CommitLostAndTheFileHoldsPart", TLeft::Part, TJournalLeft::CommitCut, TOpenFindings::CommitMissing,
                    true, false},
        // Only the commit's CRC lost, the file holding all of it: it stands.
        TSettleCase{"CrcLostAndTheFileHoldsIt", TLeft::AllNew, TJournalLeft::CrcCut, TOpenFindings::CommitRewritten,
                    true, true},
        TSettleCase{"CrcLostAndTheFileHoldsPart", TLeft::Part, TJournalLeft::CrcCut, TOpenFindings::CommitMissing, true,
                    false},
        TSettleCase{"CrcLostAndTheFileNeverGotIt", TLeft::AllOld, TJournalLeft::CrcCut, TOpenFindings::TornAppend, true,
                    false},
        // Units of it lost too: what the file held before is not known; damage, never cut.
        TSettleCase{"UnitCutButTheFileHoldsIt", TLeft::AllNew, TJournalLeft::UnitCut, TOpenFindings::Nothing, false,
                    true},
        TSettleCase{"UnitCutAndTheFileNeverGotIt", TLeft::AllOld, TJournalLeft::UnitCut, TOpenFindings::TornAppend,
                    true, false},
        TSettleCase{"PageLostBeforeTheSync", TLeft::AllOld, TJournalLeft::PageLost, TOpenFindings::TornAppend, true,
                    false},
        TSettleCase{"PageLostButTheFileHoldsIt", TLeft::AllNew, TJournalLeft::PageLost, TOpenFindings::Nothing, false,
                    true}),
    [](const auto& info) { return info.param.Name; });

// The journal cut inside its last change, which rewrote the record the one
// before it wrote, with the file holding it: never taken for another file's
// journal (the change before it no longer shows in the file because the last
// one overwrote it).
TEST(Settle, ACutLastChangeOverTheChangeBeforeItThatTheFileHolds)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    const fs::path journal = JournalPathFor(path);
    ASSERT_TRUE(TExeImage().WriteTo(path));
    const TJobRecord job = [&] {
        auto data = Load(path, 0);
        return *GetJob(data.get(), 5);
    }();
    {
        auto data = Load(path, 0);
        ASSERT_TRUE(SetJob(data.get(), 5, Flipped(job, 0x0F)));
    }
    const std::vector<uint8_t> first = ReadWholeFile(path), firstJournal = ReadWholeFile(journal);
    {
        auto data = Load(path, 0);
        ASSERT_TRUE(SetJob(data.get(), 5, Flipped(job, 0xF0)));
    }
    const std::vector<uint8_t> second = ReadWholeFile(path), secondJournal = ReadWholeFile(journal);
    constexpr size_t CommitSize = 45;
    // Inside the commit; inside the unit after its old bytes; inside the
    // unit's head, where nothing of it tells what the file held.
    const size_t head = secondJournal.size() - firstJournal.size() - 10;
    for (const size_t cut : {size_t{20}, CommitSize + 20, head}) {
        SCOPED_TRACE("the last " + std::to_string(cut) + " bytes cut off");
        WriteBytes(path, second);
        WriteBytes(journal, std::span(secondJournal).first(secondJournal.size() - cut));
        auto data = Load(path, 0);
        ASSERT_TRUE(data);
        const TJournal& read = data.Document().Journal();
        if (cut < CommitSize) {
            // Every unit there: its old bytes go back.
            ASSERT_TRUE(read.Usable()) << read.Unusable();
            EXPECT_EQ(data.Document().Findings().Settled, TOpenFindings::CommitMissing);
            EXPECT_EQ(Difference(first, ReadWholeFile(path)), "");
            EXPECT_EQ(Difference(firstJournal, ReadWholeFile(journal)), "");
        } else {
            EXPECT_EQ(read.Scan().State, TJournalState::Damaged) << read.Unusable();
            EXPECT_EQ(Difference(second, ReadWholeFile(path)), "");
        }
    }
}

// A journal written before transactions reads on; an open for writing
// rewrites it in the current form, and its changes stay undoable.
TEST(Version1Journal, IsReadAndRewrittenOnTheFirstOpenForWriting)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    TExeImage exe;
    TJobRecord job = *reinterpret_cast<const TJobRecord*>(exe.Unit(TArea::Jobs, 4).data());
    const TJobRecord written = Flipped(job, 0x3C);
    exe.SetUnit(TArea::Jobs, 4, written.Span());
    ASSERT_TRUE(exe.WriteTo(path));
    TTransaction change;
    change.Sequence = 1;
    change.TimeMs = 1'700'000'000'000;
    change.Entries = {{"Jobs", 4, JobsAt + 49 * 4, 49, {{JobsAt + 49 * 4, BytesOf(job), BytesOf(written)}}}};
    std::vector<uint8_t> bytes = EncodeJournalHeader(ExecutableSize, 0, 1);
    const std::vector<uint8_t> record = EncodeVersion1Entry(change);
    bytes.insert(bytes.end(), record.begin(), record.end());
    WriteBytes(JournalPathFor(path), bytes);

    auto looked = Load(path, 0, nullptr, TFileStore::TAccess::ReadOnly);
    ASSERT_TRUE(looked);
    EXPECT_EQ(looked.Document().TransactionCount(), 1u);
    EXPECT_EQ(Difference(bytes, ReadWholeFile(JournalPathFor(path))), "") << "reading rewrites nothing";
    looked.reset();

    auto data = Load(path, 0);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data.Document().Findings().JournalUpgraded);
    EXPECT_EQ(ScanJournal(ReadWholeFile(JournalPathFor(path)), ExecutableSize, 0).Version, JournalVersion);
    ASSERT_TRUE(data.Document().Undo());
    EXPECT_EQ(ReadFileRange(path, JobsAt + 49 * 4, 49), BytesOf(job));
}

// Looking never writes: an unconverted file opened for reading is shown
// converted in the copy only; the file's learn sets keep their own bytes.
TEST(ReadOnly, ConvertsInTheCopyOnlyAndCreatesNoJournal)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    WriteShipped(path, 0);
    const std::vector<uint8_t> shipped = ReadWholeFile(path);
    const auto mtime = fs::last_write_time(path);
    auto looked = Load(path, 0, nullptr, TFileStore::TAccess::ReadOnly);
    ASSERT_TRUE(looked);
    EXPECT_TRUE(looked.Document().Findings().ConvertedInCopy);
    EXPECT_FALSE(looked->PoachConvertedInFile);
    EXPECT_EQ(GetPoachItem2(looked.get(), 0), Pairs()[0] >> 8);
    EXPECT_EQ(GetPoachItem1(looked.get(), 0), Pairs()[0] & 0xFF);
    // The learn sets, whose slots lie over the converted poach table, hold
    // what the file holds (they come before the poach tables in the map).
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*looked, shipped, 0).rfind("Poach", 0), 0u)
        << "only the poach tables differ from the file";
    EXPECT_EQ(Difference(shipped, ReadWholeFile(path)), "");
    EXPECT_EQ(fs::last_write_time(path), mtime);
    EXPECT_FALSE(fs::exists(JournalPathFor(path)));
}

}  // namespace
