// SPDX-License-Identifier: GPL-3.0-or-later
// The change journal wired into the game data: every change is recorded
// before the file is written, undo and redo follow the journal across a
// restart, the original comes back whole, a crash at any moment leaves the
// file at a prefix of the journal, a journal that cannot be used stops every
// write, and the patch rebuilds the current file from the original.

#include "data/FileIO.h"
#include "data/GameData.h"
#include "data/History.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoTools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using fixtures::ReadFileRange;
using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;

constexpr int64_t ImageBase = 5 * 2048;
constexpr uint32_t JobsAt = 2561388;
constexpr uint32_t SkillsAt = 2556068;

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

std::vector<uint8_t> JobOnDisk(const fs::path& path, int64_t base, int id)
{
    return ReadFileRange(path, base + JobsAt + 49 * id, 49);
}

std::vector<uint8_t> BytesOf(const TJobRecord& record) { return {record.Bytes.begin(), record.Bytes.end()}; }

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- round trips ----

class JournalRoundTrip : public ::testing::TestWithParam<int64_t> {};

TEST_P(JournalRoundTrip, UndoRedoRestartUndoAndRevertAll)
{
    testsupport::TTempDir dir;
    const int64_t base = GetParam();
    const fs::path path = dir / "game.iso";
    WriteShipped(path, base);
    const std::vector<uint8_t> original = ReadWholeFile(path);

    auto data = LoadGameData(path, base);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->Journal.Entries().size(), 1u) << "the conversion is the first change";
    EXPECT_EQ(data->Journal.Entries()[0].Kind, TChangeKind::Conversion);
    EXPECT_EQ(data->Journal.Entries()[0].Pieces.size(), 6u);
    EXPECT_TRUE(fs::exists(dir / "game.iso.quarnel-journal"));
    const std::vector<uint8_t> converted = ReadWholeFile(path);

    const TJobRecord job5 = *GetJob(data.get(), 5);
    ASSERT_TRUE(SetJob(data.get(), 5, Flipped(job5, 0xFF)));
    ASSERT_TRUE(SetJob(data.get(), 5, Flipped(job5, 0x0F)));
    ASSERT_TRUE(SetBraveFaithFlag(data.get(), true));
    const std::vector<uint8_t> edited = ReadWholeFile(path);
    // Each change is one entry saying what it was.
    const std::vector<TJournalEntry>& entries = data->Journal.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].Key, "Jobs");
    EXPECT_EQ(entries[1].RecordId, 5);
    EXPECT_EQ(entries[1].Pieces.at(0).New, BytesOf(Flipped(job5, 0xFF)));
    EXPECT_EQ(entries[2].Pieces.at(0).Old, BytesOf(Flipped(job5, 0xFF)));
    EXPECT_EQ(entries[3].Kind, TChangeKind::Switch);
    EXPECT_EQ(entries[3].Pieces.size(), 8u);
    EXPECT_EQ(entries[3].Pieces[0].ExeOffset, ExeOffsets::BraveFaithDeciding);
    EXPECT_EQ(UndoState(data.get()).Done.size(), 3u);

    // Undo the switch, then the second job write: each puts back its bytes.
    uint64_t undone = 0;
    ASSERT_TRUE(Undo(data.get(), 0, &undone));
    EXPECT_EQ(undone, 4u);
    EXPECT_EQ(GetBraveFaithFlag(data.get()), 0);
    EXPECT_EQ(ReadFileRange(path, base + ExeOffsets::BraveFaithDeciding, 1), std::vector<uint8_t>{0x06});
    ASSERT_TRUE(Undo(data.get()));
    EXPECT_EQ(JobOnDisk(path, base, 5), BytesOf(Flipped(job5, 0xFF)));
    EXPECT_EQ(*GetJob(data.get(), 5), Flipped(job5, 0xFF));
    ASSERT_TRUE(Redo(data.get()));
    EXPECT_EQ(JobOnDisk(path, base, 5), BytesOf(Flipped(job5, 0x0F)));
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, ReadWholeFile(path), base), "");

    // A restart: the journal says what undo and redo do next.
    data.reset();
    data = LoadGameData(path, base);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->JournalCheck.LastChangeState, TRecovery::Applied);
    EXPECT_EQ(UndoState(data.get()).NextUndo(), 3u);
    EXPECT_EQ(UndoState(data.get()).NextRedo(), 4u);
    ASSERT_TRUE(Undo(data.get()));
    ASSERT_TRUE(Undo(data.get()));
    EXPECT_EQ(Difference(converted, ReadWholeFile(path)), "") << "undoing every edit leaves the conversion";
    EXPECT_FALSE(Undo(data.get())) << "the conversion is not an edit";
    ASSERT_TRUE(Redo(data.get()));
    ASSERT_TRUE(Redo(data.get()));
    ASSERT_TRUE(Redo(data.get()));
    EXPECT_EQ(Difference(edited, ReadWholeFile(path)), "");
    EXPECT_FALSE(Redo(data.get())) << "nothing is left to redo";

    // Back to the file as it was before the first open, conversion and all.
    ASSERT_TRUE(RevertAll(data.get()));
    EXPECT_EQ(Difference(original, ReadWholeFile(path)), "");
    EXPECT_EQ(GetBraveFaithFlag(data.get()), 0);
    // The revert is a change like any other: undone, the edits are back.
    ASSERT_TRUE(Undo(data.get()));
    EXPECT_EQ(Difference(edited, ReadWholeFile(path)), "");
}

INSTANTIATE_TEST_SUITE_P(BareAndInImage, JournalRoundTrip, ::testing::Values(int64_t{0}, ImageBase),
                         [](const auto& info) { return info.param == 0 ? "Bare" : "InImage"; });

// An undo whose unit another program changed since is refused and names the
// record; a new change ends what could be redone.
TEST(JournalUndo, RefusesWhenTheFileNoLongerHoldsWhatTheChangeWrote)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = LoadGameData(path, 0);
    ASSERT_TRUE(data);
    const TJobRecord job7 = *GetJob(data.get(), 7);
    ASSERT_TRUE(SetJob(data.get(), 7, Flipped(job7, 0xFF)));

    {
        std::fstream poke(path, std::ios::in | std::ios::out | std::ios::binary);
        poke.seekp(JobsAt + 49 * 7 + 3);
        poke.put(0x5A);
    }
    const std::vector<uint8_t> poked = ReadWholeFile(path);
    const TStatus refused = Undo(data.get());
    EXPECT_EQ(refused.Code(), TReason::ChangedOnDisk);
    EXPECT_NE(refused.Reason().find("Jobs 7"), std::string::npos) << refused.Reason();
    EXPECT_EQ(Difference(poked, ReadWholeFile(path)), "");
    EXPECT_EQ(data->Journal.Entries().size(), 1u) << "a refused undo is not journalled";

    // Elsewhere the journal goes on: undo, then a new change ends the redo.
    ASSERT_TRUE(SetSkill(data.get(), 3, TSkill{}));
    ASSERT_TRUE(Undo(data.get()));
    EXPECT_EQ(UndoState(data.get()).NextRedo(), 2u);
    ASSERT_TRUE(SetSkillItem(data.get(), 0, 9));
    EXPECT_TRUE(Redo(data.get()).Refused());
}

// ---- journals that cannot be used or written ----

enum class TBadJournal { OtherSize, OtherBase, DamagedEntry, Directory, CannotBeOpened };

struct TBadJournalCase {
    const char* Name;
    TBadJournal Kind;
    TReason Code;
};

class BadJournal : public ::testing::TestWithParam<TBadJournalCase> {};

// The setter fails with its reason, and neither the file nor the copy changes.
TEST_P(BadJournal, StopsEveryWriteAndTheFileIsNotWritten)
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
    case TBadJournal::DamagedEntry: {
        auto data = LoadGameData(path, ImageBase);
        ASSERT_TRUE(data);
        ASSERT_TRUE(SetSkillItem(data.get(), 1, 5));
        ASSERT_TRUE(SetSkillItem(data.get(), 1, 6));
        bytes = ReadWholeFile(journal);
        bytes[JournalHeaderSize + 20] ^= 0x01;  // inside the first of the two entries
        break;
    }
    case TBadJournal::Directory: fs::create_directory(journal); break;
    case TBadJournal::CannotBeOpened: break;  // planned below
    }
    if (!bytes.empty())
        WriteBytes(journal, bytes);

    const std::vector<uint8_t> before = ReadWholeFile(path);
    TStatus status;
    auto data = LoadGameData(path, ImageBase, &status);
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
    EXPECT_EQ(data->Journal.Usable(), GetParam().Kind == TBadJournal::CannotBeOpened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadJournal,
    ::testing::Values(TBadJournalCase{"OfAFileOfAnotherSize", TBadJournal::OtherSize, TReason::JournalUnusable},
                      TBadJournalCase{"OfAnExecutableElsewhere", TBadJournal::OtherBase, TReason::JournalUnusable},
                      TBadJournalCase{"DamagedBeforeItsLastEntry", TBadJournal::DamagedEntry, TReason::JournalUnusable},
                      // Its path is taken by a folder: it cannot be read.
                      TBadJournalCase{"ThatIsAFolder", TBadJournal::Directory, TReason::JournalUnusable},
                      // The system refuses to open it for writing.
                      TBadJournalCase{"ThatCannotBeWritten", TBadJournal::CannotBeOpened, TReason::PermissionDenied}),
    [](const auto& info) { return info.param.Name; });

TEST(BadJournal, AFirstOpenThatCannotJournalItsConversionFailsAndWritesNothing)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "exe.bin";
    WriteShipped(path, 0);
    const std::vector<uint8_t> shipped = ReadWholeFile(path);
    WriteBytes(JournalPathFor(path), EncodeJournalHeader(1234, 0));
    TStatus status;
    EXPECT_FALSE(LoadGameData(path, 0, &status));
    EXPECT_EQ(status.Code(), TReason::JournalUnusable) << status.Reason();
    EXPECT_EQ(Difference(shipped, ReadWholeFile(path)), "");
}

// ---- a journal cut short ----

// The program stopped while appending the last entry: whatever part of it
// reached the disk, the load sets it aside, the file (which the change never
// reached) loads as it is, and the next change cuts the torn part off.
TEST(TornJournal, AJournalCutAtEveryByteOfItsLastEntry)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "game.iso";
    const fs::path journal = JournalPathFor(path);
    ASSERT_TRUE(TExeImage().WriteWrapped(path, ImageBase, 2048));
    std::vector<uint8_t> beforeLast, whole;
    TJobRecord second;
    {
        auto data = LoadGameData(path, ImageBase);
        ASSERT_TRUE(data);
        ASSERT_TRUE(SetJob(data.get(), 1, Flipped(*GetJob(data.get(), 1), 0xFF)));
        beforeLast = ReadWholeFile(journal);
        second = Flipped(*GetJob(data.get(), 2), 0xFF);
        ASSERT_TRUE(SetJob(data.get(), 2, second));
        whole = ReadWholeFile(journal);
    }
    // The file as it was before the last change.
    {
        auto data = LoadGameData(path, ImageBase);
        ASSERT_TRUE(Undo(data.get()));
    }
    WriteBytes(journal, beforeLast);
    const std::vector<uint8_t> image = ReadWholeFile(path);

    for (size_t cut = beforeLast.size(); cut < whole.size(); ++cut) {
        SCOPED_TRACE("journal cut at " + std::to_string(cut));
        WriteBytes(journal, std::span(whole).first(cut));
        TStatus status;
        auto data = LoadGameData(path, ImageBase, &status);
        ASSERT_TRUE(data) << status.Reason();
        EXPECT_EQ(data->Journal.Entries().size(), 1u);
        EXPECT_EQ(data->JournalCheck.LastChangeState, TRecovery::Applied);
        EXPECT_TRUE(ReadWholeFile(path) == image) << "the set-aside entry was applied";
        EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, image, ImageBase), "");
    }
    // The next change goes right after the good entry.
    auto data = LoadGameData(path, ImageBase);
    ASSERT_TRUE(SetJob(data.get(), 2, second));
    TJournal reread;
    ASSERT_TRUE(TJournal::Open(path, static_cast<int64_t>(fs::file_size(path)), ImageBase, &reread));
    EXPECT_EQ(reread.Scan().State, TJournalState::Clean);
    ASSERT_EQ(reread.Entries().size(), 2u);
    EXPECT_EQ(reread.Entries()[1].Pieces.at(0).New, BytesOf(second));
    EXPECT_TRUE(std::equal(beforeLast.begin(), beforeLast.end(), ReadWholeFile(journal).begin()));
}

// ---- crashes ----

#ifndef _WIN32
// The file after the first `count` entries of the journal, from the file
// before the first of them.
std::vector<uint8_t> AfterEntries(std::vector<uint8_t> file, std::span<const TJournalEntry> entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        for (const TJournalPiece& piece : entries[i].Pieces)
            std::copy(piece.New.begin(), piece.New.end(),
                      file.begin() + static_cast<ptrdiff_t>(entries[i].BaseOffset + piece.ExeOffset));
    return file;
}

// Writes records (and now and then undoes one) until it is killed.
[[noreturn]] void WriteForever(const fs::path& path, uint32_t seed)
{
    auto data = LoadGameData(path, ImageBase);
    if (!data)
        _exit(3);
    std::mt19937 random(seed);
    for (;;) {
        TStatus status;
        switch (random() % 4) {
        case 0: {
            TJobRecord job;
            for (uint8_t& b : job.Bytes)
                b = static_cast<uint8_t>(random());
            status = SetJob(data.get(), static_cast<int>(random() % 169), job);
            break;
        }
        case 1: {
            TSkill skill;
            for (uint8_t& b : skill.Bytes)
                b = static_cast<uint8_t>(random());
            status = SetSkill(data.get(), static_cast<int>(random() % 368), skill);
            break;
        }
        case 2: status = SetJpRecord(data.get(), static_cast<int>(random() % 510), TJpRecord{}); break;
        default: status = UndoState(data.get()).Done.empty() ? TStatus::Success() : Undo(data.get()); break;
        }
        if (!status)
            _exit(4);
    }
}
#endif

TEST(Crash, KilledAtRandomMomentsTheFileIsAlwaysAPrefixOfTheJournal)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and SIGKILL";
#else
    testsupport::TTempDir dir;
    const fs::path path = dir / "game.iso";
    const fs::path journal = JournalPathFor(path);
    ASSERT_TRUE(TExeImage().WriteWrapped(path, ImageBase, 2048));
    const std::vector<uint8_t> original = ReadWholeFile(path);
    const int64_t size = static_cast<int64_t>(original.size());

    std::mt19937 random(1214);
    constexpr int Kills = 200;
    int tornTails = 0, notApplied = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            WriteForever(path, static_cast<uint32_t>(random()));
        usleep(2000 + random() % 20000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);

        // Before anyone opens it again: the file is the original after all
        // good entries, or after all but the last (killed before its write).
        const std::vector<uint8_t> file = ReadWholeFile(path);
        const std::vector<uint8_t> journalBytes = ReadWholeFile(journal);
        const TJournalScan scan = ScanJournal(journalBytes, size, ImageBase);
        ASSERT_TRUE(scan.State == TJournalState::Clean || scan.State == TJournalState::TornTail ||
                    scan.State == TJournalState::Empty)
            << int(scan.State);
        tornTails += scan.State == TJournalState::TornTail;
        const size_t n = scan.Entries.size();
        // (Whole-file comparisons by ==: a byte loop is slow in a sanitizer build.)
        const bool all = AfterEntries(original, scan.Entries, n) == file;
        const bool allButLast = n > 0 && AfterEntries(original, scan.Entries, n - 1) == file;
        ASSERT_TRUE(all || allButLast) << "the file is not the journal's state after " << n << " or " << n - 1
                                       << " entries";

        // The reopen settles it from the bytes alone.
        TStatus loaded;
        auto data = LoadGameData(path, ImageBase, &loaded);
        ASSERT_TRUE(data) << loaded.Reason();
        if (n > 0) {
            ASSERT_NE(data->JournalCheck.LastChangeState, TRecovery::Unknown);
            EXPECT_EQ(data->JournalCheck.LastChangeState, all ? TRecovery::Applied : TRecovery::NotApplied);
        }
        notApplied += data->JournalCheck.LastChangeState == TRecovery::NotApplied;
        EXPECT_TRUE(AfterEntries(original, data->Journal.Entries(), data->Journal.Entries().size()) == file)
            << "the journal after the reopen does not end at the file's state";
        EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, file, ImageBase), "");
    }
    RecordProperty("TornTails", tornTails);
    RecordProperty("NotApplied", notApplied);
    std::printf("%d kills: %d torn journal ends set aside, %d last changes not applied\n", Kills, tornTails, notApplied);
#endif
}

// ---- the patch ----

class PatchOfTheFile : public ::testing::TestWithParam<int64_t> {};

TEST_P(PatchOfTheFile, Xdelta3TurnsTheOriginalIntoTheCurrentFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "xdelta3 is only run on POSIX systems";
#else
    if (!FindProgram("xdelta3"))
        GTEST_SKIP() << "xdelta3 is not installed (Debian package xdelta3)";
    testsupport::TTempDir dir;
    const int64_t base = GetParam();
    const fs::path path = dir / "game.iso";
    WriteShipped(path, base);
    const std::vector<uint8_t> original = ReadWholeFile(path);

    // The conversion, edits, a switch and undos.
    auto data = LoadGameData(path, base);
    ASSERT_TRUE(data);
    for (int id : {0, 5, 168})
        ASSERT_TRUE(SetJob(data.get(), id, Flipped(*GetJob(data.get(), id), 0x3C)));
    ASSERT_TRUE(SetBraveFaithFlag(data.get(), true));
    ASSERT_TRUE(SetPoachItem2(data.get(), 47, 0x1FF));
    ASSERT_TRUE(Undo(data.get()));
    ASSERT_TRUE(Undo(data.get()));
    ASSERT_TRUE(SetSkillJump(data.get(), 11, 0xBEEF));
    const std::vector<uint8_t> current = ReadWholeFile(path);

    struct {
        TPatchScope Scope;
        int64_t Start, Size;
    } const scopes[] = {{TPatchScope::WholeFile, 0, static_cast<int64_t>(current.size())},
                        {TPatchScope::Executable, base, ExecutableSize}};
    for (const auto& scope : scopes) {
        SCOPED_TRACE(scope.Scope == TPatchScope::WholeFile ? "whole file" : "executable");
        const auto slice = [&](const std::vector<uint8_t>& file) {
            return std::vector<uint8_t>(file.begin() + scope.Start, file.begin() + scope.Start + scope.Size);
        };
        int64_t patchBytes = 0;
        const TStatus exported = ExportPatch(data.get(), dir / "mod.xdelta", scope.Scope, &patchBytes);
        ASSERT_TRUE(exported) << exported.Reason();
        EXPECT_LT(patchBytes, 2000) << "the patch grows with the changes, not with the file";
        WriteBytes(dir / "original.bin", slice(original));
        const TStatus decoded = RunProgram({"xdelta3", "-d", "-f", "-s", (dir / "original.bin").string(),
                                            (dir / "mod.xdelta").string(), (dir / "out.bin").string()});
        ASSERT_TRUE(decoded) << decoded.Reason();
        EXPECT_EQ(Difference(slice(current), ReadWholeFile(dir / "out.bin")), "");
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(BareAndInImage, PatchOfTheFile, ::testing::Values(int64_t{0}, ImageBase),
                         [](const auto& info) { return info.param == 0 ? "Bare" : "InImage"; });

}  // namespace
