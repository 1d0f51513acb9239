// SPDX-License-Identifier: GPL-3.0-or-later
// Writes that do not reach the file: a setter says so, and its copy keeps
// what the file holds, with no byte outside the unit changed.

#include "data/GameData.h"
#include "data/Journal.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using fixtures::ReadFileRange;
using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;

constexpr uint32_t Job168At = 2569620;

TJobRecord Inverted(const TJobRecord& record)
{
    TJobRecord inverted = record;
    for (uint8_t& b : inverted.Bytes)
        b ^= 0xFF;
    return inverted;
}

std::vector<uint8_t> BytesOf(const TJobRecord& record) { return {record.Bytes.begin(), record.Bytes.end()}; }

// Another program holds the file: with a write lock (an editor) or a read
// lock (a reader such as this program's own disc probe in another instance).
class HeldByAnotherProgram : public ::testing::TestWithParam<testsupport::THold> {};

TEST_P(HeldByAnotherProgram, WritesAndLoadsFailAndTheCopyKeepsTheFile)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    exe.SetByte(1328496, 0x06);  // brave/faith switch off
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    const std::vector<uint8_t> before = ReadWholeFile(path);
    const TJobRecord old = *GetJob(data.get(), 168);

    testsupport::TLockHolder holder(path, GetParam());
    ASSERT_TRUE(holder.Locked());

    TStatus status = SetJob(data.get(), 168, Inverted(old));
    EXPECT_FALSE(status);
    EXPECT_NE(status.Reason().find("in use"), std::string::npos) << status.Reason();
    EXPECT_EQ(*GetJob(data.get(), 168), old);

    status = SetBraveFaithFlag(data.get(), true);
    EXPECT_FALSE(status);
    EXPECT_EQ(GetBraveFaithFlag(data.get()), 0);

    EXPECT_FALSE(testsupport::Load(path, 0, &status));
    EXPECT_NE(status.Reason().find("in use"), std::string::npos) << status.Reason();

    // Once the other program lets go (on Windows nobody may even read the
    // file before that), the file is found as it was, and the same write
    // goes through.
    holder.Release();
    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
    EXPECT_TRUE(SetJob(data.get(), 168, Inverted(old)));
    EXPECT_EQ(ReadFileRange(path, Job168At, 49), BytesOf(Inverted(old)));
}

INSTANTIATE_TEST_SUITE_P(Locks, HeldByAnotherProgram,
                         ::testing::Values(testsupport::THold::Exclusive, testsupport::THold::Shared),
                         [](const auto& info) {
                             return info.param == testsupport::THold::Exclusive ? "Exclusive" : "Shared";
                         });

// A program that reads the file while sharing everything (a virus scan right
// after the last write, a search indexer, a cloud sync) keeps no write out:
// a record's Write and an import go through, journal and all.
TEST(HeldByAScanner, WritesAndImportsGoThrough)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    const TJobRecord old = *GetJob(data.get(), 168);
    const TImportPlan flip = testsupport::FlipPlan(*data, {"items"});
    ASSERT_FALSE(flip.Units.empty());

    const uint64_t changes = data.Document().TransactionCount();
    testsupport::TLockHolder holder(path, testsupport::THold::Scanner);
    ASSERT_TRUE(holder.Locked());
    TStatus status = SetJob(data.get(), 168, Inverted(old));
    EXPECT_TRUE(status) << status.Reason();
    EXPECT_EQ(ReadFileRange(path, Job168At, 49), BytesOf(Inverted(old)));
    const std::vector<uint8_t> afterJob = ReadWholeFile(path);
    status = data.Document().Import(flip);
    EXPECT_TRUE(status) << status.Reason();
    EXPECT_NE(Difference(afterJob, ReadWholeFile(path)), "");
    EXPECT_EQ(data.Document().TransactionCount(), changes + 2);
}

// A file past the 260 characters Windows took before long paths, whose
// journal's name is longer still: it loads, and a Write goes through the
// journal beside it.
TEST(LongPath, AWriteGoesThroughTheJournal)
{
    testsupport::TTempDir dir;
    std::filesystem::path folder = dir.Path();
    for (int i = 0; i < 7; ++i)
        folder /= std::string(42, 'd');
    ASSERT_TRUE(CreateFolders(folder));
    const auto path = folder / "EBOOT.BIN";
    ASSERT_GT(path.native().size(), 300u);
    ASSERT_TRUE(TExeImage().WriteTo(SystemPath(path)));
    TStatus status;
    auto data = testsupport::Load(path, 0, &status);
    ASSERT_TRUE(data) << status.Reason();
    const TJobRecord old = *GetJob(data.get(), 168);
    status = SetJob(data.get(), 168, Inverted(old));
    EXPECT_TRUE(status) << status.Reason();
    EXPECT_EQ(ReadFileRange(SystemPath(path), Job168At, 49), BytesOf(Inverted(old)));
    EXPECT_TRUE(PathIsTaken(JournalPathFor(path)));
    // Opened again, the file and its journal agree.
    data.reset();
    auto again = testsupport::Load(path, 0, &status);
    ASSERT_TRUE(again) << status.Reason();
    EXPECT_EQ(*GetJob(again.get(), 168), Inverted(old));
    EXPECT_NE(again.Document().TransactionCount(), 0u);
}

// Faults of the disk or the system during a record write.
enum class TOnDisk { Old, New, FirstHalfNew };

struct TWriteFault {
    const char* Name;
    std::vector<std::pair<TFileFault, int>> Plans;
    TOnDisk Expected;
    bool Fails = true;      // false: the fault comes after everything is durable
    const char* Says = "";  // part of the reason given
};

class UnitWriteFault : public ::testing::TestWithParam<TWriteFault> {};

TEST_P(UnitWriteFault, IsReportedAndTheCopyEqualsTheFile)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    const std::vector<uint8_t> before = ReadWholeFile(path);
    const TJobRecord old = *GetJob(data.get(), 168);
    const TJobRecord fresh = Inverted(old);

    for (const auto& [fault, skip] : GetParam().Plans)
        PlanFileFault(fault, skip);
    TStatus status = SetJob(data.get(), 168, fresh);
    ClearFileFaults();

    EXPECT_EQ(status.Ok(), !GetParam().Fails) << status.Reason();
    EXPECT_NE(status.Reason().find(GetParam().Says), std::string::npos) << status.Reason();

    std::vector<uint8_t> unit = BytesOf(old);
    if (GetParam().Expected == TOnDisk::New)
        unit = BytesOf(fresh);
    else if (GetParam().Expected == TOnDisk::FirstHalfNew)
        std::copy_n(fresh.Bytes.begin(), 24, unit.begin());
    std::vector<uint8_t> expected(before);
    std::copy(unit.begin(), unit.end(), expected.begin() + Job168At);
    EXPECT_EQ(Difference(expected, ReadWholeFile(path)), "");
    EXPECT_EQ(BytesOf(*GetJob(data.get(), 168)), unit) << "the copy differs from the file";
    // The next open agrees with the file: the change in the journal exactly
    // when the file holds it, and settled when it holds part of it.
    data.reset();
    auto again = testsupport::Load(path, 0);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again.Document().Journal().Usable()) << again.Document().Journal().Unusable();
    const bool stands = GetParam().Expected == TOnDisk::New;
    EXPECT_EQ(again.Document().TransactionCount(), stands ? 1u : 0u);
    EXPECT_EQ(BytesOf(*GetJob(again.get(), 168)), stands ? BytesOf(fresh) : BytesOf(old));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnitWriteFault,
    ::testing::Values(
        TWriteFault{"OpenFails", {{TFileFault::OpenFails, 0}}, TOnDisk::Old},
        // The journal's entry is the first write, sync and close of a change;
        // when it cannot be made durable (a full disk), the file is not written.
        TWriteFault{"JournalWriteFails", {{TFileFault::WriteFails, 0}}, TOnDisk::Old},
        TWriteFault{"JournalShortWrite", {{TFileFault::ShortWrite, 0}}, TOnDisk::Old},
        TWriteFault{"JournalSyncFails", {{TFileFault::SyncFails, 0}}, TOnDisk::Old},
        TWriteFault{"WriteFails", {{TFileFault::WriteFails, 1}}, TOnDisk::Old},
        TWriteFault{"ShortWritePutBack", {{TFileFault::ShortWrite, 1}}, TOnDisk::Old},
        TWriteFault{
            "ShortWriteNotPutBack", {{TFileFault::ShortWrite, 1}, {TFileFault::WriteFails, 2}}, TOnDisk::FirstHalfNew},
        // The file's sync fails: what reached the disk is not known, so the
        // change is taken back; when even that fails, the next open decides
        // by what the file holds.
        TWriteFault{"SyncFails", {{TFileFault::SyncFails, 1}}, TOnDisk::Old, true, "so it was taken back"},
        TWriteFault{"SyncFailsNotPutBack",
                    {{TFileFault::SyncFails, 1}, {TFileFault::WriteFails, 2}},
                    TOnDisk::New,
                    true,
                    "the next open keeps the change only if the file then holds all of it"},
        // Closing after the sync: the record is durable, and the write done.
        TWriteFault{"CloseFails", {{TFileFault::CloseFails, 1}}, TOnDisk::New, false},
        // What is read back is not what was written: put back.
        TWriteFault{"ReadBackFails", {{TFileFault::ReadFails, 2}}, TOnDisk::Old}),
    [](const auto& info) { return info.param.Name; });

// A switch that fails part-way puts the bytes back; when even that fails, the
// flag follows the deciding byte that is on disk.
struct TSwitchFault {
    const char* Name;
    std::vector<std::pair<TFileFault, int>> Plans;
    bool FlagAfter;
    bool Fails = true;
};

class SwitchFault : public ::testing::TestWithParam<TSwitchFault> {};

TEST_P(SwitchFault, IsReportedAndTheFlagFollowsTheDecidingByte)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    exe.SetByte(1328496, 0x06);
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    const std::vector<uint8_t> before = ReadWholeFile(path);

    for (const auto& [fault, skip] : GetParam().Plans)
        PlanFileFault(fault, skip);
    TStatus status = SetBraveFaithFlag(data.get(), true);
    ClearFileFaults();

    EXPECT_EQ(status.Ok(), !GetParam().Fails) << status.Reason();
    const uint8_t deciding = ReadFileRange(path, 1328496, 1).at(0);
    EXPECT_EQ(GetBraveFaithFlag(data.get()), deciding == 0 ? 1 : 0);
    EXPECT_EQ(GetBraveFaithFlag(data.get()), GetParam().FlagAfter ? 1 : 0);
    if (!GetParam().FlagAfter) {
        EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SwitchFault,
                         ::testing::Values(TSwitchFault{"OpenFails", {{TFileFault::OpenFails, 0}}, false},
                                           TSwitchFault{"JournalWriteFails", {{TFileFault::WriteFails, 0}}, false},
                                           // The journal's entry is write 0; the pattern follows.
                                           TSwitchFault{"DecidingByteFails", {{TFileFault::WriteFails, 1}}, false},
                                           TSwitchFault{
                                               "ThirdByteFailsAndIsPutBack", {{TFileFault::WriteFails, 3}}, false},
                                           // Writes: the journal's, 3 of the pattern (the third
                                           // fails), then the put-backs in the order of the file,
                                           // the deciding byte first: it fails.
                                           TSwitchFault{"DecidingByteCannotBePutBack",
                                                        {{TFileFault::ShortWrite, 3}, {TFileFault::WriteFails, 4}},
                                                        true},
                                           TSwitchFault{"CloseFails", {{TFileFault::CloseFails, 1}}, true, false}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace

namespace {

// The file changed under a loaded copy: another program cut it short or
// rewrote bytes, or a second editor wrote first. A setter then refuses with
// the reason, writes nothing and keeps its copy; a change elsewhere in the
// file does not stand in its way.
struct TUnderneath {
    const char* Name;
    int64_t Base;
    // What happens to the file between the load and the write.
    void (*Change)(const std::filesystem::path& path, int64_t base);
    // The write, through one setter.
    TStatus (*Write)(TGameData* data);
    TReason Expected;  // TReason::Other: the write goes through
};

void PokeByte(const std::filesystem::path& path, int64_t pos, uint8_t value)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(pos);
    file.put(static_cast<char>(value));
}

TStatus WriteJob168(TGameData* data) { return SetJob(data, 168, Inverted(*GetJob(data, 168))); }
TStatus WriteKillCount(TGameData* data) { return SetDkKillCount(data, 99); }
TStatus SwitchBraveFaithOn(TGameData* data) { return SetBraveFaithFlag(data, true); }

const TUnderneath UnderneathCases[] = {
    {"CutToAMillionBytes", 0, [](const auto& p, int64_t) { std::filesystem::resize_file(p, 1000000); }, WriteJob168,
     TReason::SizeChanged},
    {"ImageCutInsideTheExecutable", 8192,
     [](const auto& p, int64_t base) {
         std::filesystem::resize_file(p, static_cast<uintmax_t>(base + ExecutableSize - 1));
     },
     WriteKillCount, TReason::SizeChanged},
    // Any other size: the file is not the one opened.
    {"ImageGrown", 8192,
     [](const auto& p, int64_t base) {
         std::filesystem::resize_file(p, static_cast<uintmax_t>(base + ExecutableSize + 4096));
     },
     WriteJob168, TReason::SizeChanged},
    {"UnitRewritten", 0, [](const auto& p, int64_t base) { PokeByte(p, base + Job168At + 48, 0x3C); }, WriteJob168,
     TReason::ChangedOnDisk},
    {"NeighbourRewritten", 0, [](const auto& p, int64_t base) { PokeByte(p, base + Job168At - 1, 0x3C); }, WriteJob168,
     TReason::Other},
    {"KillCountRewritten", 8192, [](const auto& p, int64_t base) { PokeByte(p, base + 2191044, 0x01); }, WriteKillCount,
     TReason::ChangedOnDisk},
    {"SwitchTurnedOn", 0, [](const auto& p, int64_t base) { PokeByte(p, base + 1328496, 0x00); }, SwitchBraveFaithOn,
     TReason::ChangedOnDisk},
    {"SwitchDecidingByteOtherwiseOff", 0, [](const auto& p, int64_t base) { PokeByte(p, base + 1328496, 0x07); },
     SwitchBraveFaithOn, TReason::Other},
};

class ChangedUnderneath : public ::testing::TestWithParam<TUnderneath> {};

TEST_P(ChangedUnderneath, IsRefusedAndNothingIsWritten)
{
    const TUnderneath& c = GetParam();
    testsupport::TTempDir dir;
    const auto path = dir / "image.bin";
    TExeImage exe;
    exe.SetByte(1328496, 0x06);  // brave/faith switch off
    ASSERT_TRUE(c.Base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, c.Base, 0));
    auto data = testsupport::Load(path, c.Base);
    ASSERT_TRUE(data);
    const TGameData loaded = *data;

    c.Change(path, c.Base);
    const std::vector<uint8_t> before = ReadWholeFile(path);
    const TStatus status = c.Write(data.get());
    if (c.Expected == TReason::Other) {
        EXPECT_TRUE(status) << status.Reason();
        EXPECT_NE(Difference(before, ReadWholeFile(path)), "");
        return;
    }
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Code(), c.Expected) << status.Reason();
    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");  // not a byte, not a byte more
    EXPECT_EQ(data->Jobs, loaded.Jobs);
    EXPECT_EQ(data->DkKillCount, loaded.DkKillCount);
    EXPECT_EQ(data->BraveFaithFlag, loaded.BraveFaithFlag);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedUnderneath, ::testing::ValuesIn(UnderneathCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two editors on one file: the second to write a record that the first
// already changed is refused, and names the record; other records go on.
TEST(ChangedUnderneath, TheSecondEditorDoesNotOverwriteTheFirst)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto first = testsupport::Load(path, 0);
    auto second = testsupport::Load(path, 0);
    ASSERT_TRUE(first && second);

    ASSERT_TRUE(SetJob(first.get(), 168, Inverted(*GetJob(first.get(), 168))));
    const std::vector<uint8_t> afterFirst = ReadWholeFile(path);
    TJobRecord mine = *GetJob(second.get(), 168);
    mine[24] = 7;
    const TStatus refused = SetJob(second.get(), 168, mine);
    EXPECT_EQ(refused.Code(), TReason::ChangedOnDisk);
    EXPECT_NE(refused.Reason().find("Jobs 168"), std::string::npos) << refused.Reason();
    EXPECT_EQ(Difference(afterFirst, ReadWholeFile(path)), "");
    EXPECT_TRUE(SetJob(second.get(), 167, Inverted(*GetJob(second.get(), 167))));
}

}  // namespace
