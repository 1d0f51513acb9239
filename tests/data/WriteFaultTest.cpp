// Writes that do not reach the file: a setter says so, and its copy keeps
// what the file holds, with no byte outside the unit changed.

#include "data/GameData.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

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
    auto data = LoadGameData(path, 0);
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

    EXPECT_FALSE(LoadGameData(path, 0, &status));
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
                         [](const auto& info) { return info.param == testsupport::THold::Exclusive ? "Exclusive" : "Shared"; });

// Faults of the disk or the system during a record write.
enum class TOnDisk { Old, New, FirstHalfNew };

struct TWriteFault {
    const char* Name;
    std::vector<std::pair<TFileFault, int>> Plans;
    TOnDisk Expected;
};

class UnitWriteFault : public ::testing::TestWithParam<TWriteFault> {};

TEST_P(UnitWriteFault, IsReportedAndTheCopyEqualsTheFile)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = LoadGameData(path, 0);
    ASSERT_TRUE(data);
    const std::vector<uint8_t> before = ReadWholeFile(path);
    const TJobRecord old = *GetJob(data.get(), 168);
    const TJobRecord fresh = Inverted(old);

    for (const auto& [fault, skip] : GetParam().Plans)
        PlanFileFault(fault, skip);
    TStatus status = SetJob(data.get(), 168, fresh);
    ClearFileFaults();

    EXPECT_FALSE(status);
    EXPECT_FALSE(status.Reason().empty());

    std::vector<uint8_t> unit = BytesOf(old);
    if (GetParam().Expected == TOnDisk::New)
        unit = BytesOf(fresh);
    else if (GetParam().Expected == TOnDisk::FirstHalfNew)
        std::copy_n(fresh.Bytes.begin(), 24, unit.begin());
    std::vector<uint8_t> expected(before);
    std::copy(unit.begin(), unit.end(), expected.begin() + Job168At);
    EXPECT_EQ(Difference(expected, ReadWholeFile(path)), "");
    EXPECT_EQ(BytesOf(*GetJob(data.get(), 168)), unit) << "the copy differs from the file";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnitWriteFault,
    ::testing::Values(
        TWriteFault{"OpenFails", {{TFileFault::OpenFails, 0}}, TOnDisk::Old},
        TWriteFault{"WriteFails", {{TFileFault::WriteFails, 0}}, TOnDisk::Old},
        TWriteFault{"ShortWritePutBack", {{TFileFault::ShortWrite, 0}}, TOnDisk::Old},
        TWriteFault{"ShortWriteNotPutBack", {{TFileFault::ShortWrite, 0}, {TFileFault::WriteFails, 1}},
                    TOnDisk::FirstHalfNew},
        TWriteFault{"CloseFails", {{TFileFault::CloseFails, 0}}, TOnDisk::New}),
    [](const auto& info) { return info.param.Name; });

// A switch that fails part-way puts the bytes back; when even that fails, the
// flag follows the deciding byte that is on disk.
struct TSwitchFault {
    const char* Name;
    std::vector<std::pair<TFileFault, int>> Plans;
    bool FlagAfter;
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
    auto data = LoadGameData(path, 0);
    ASSERT_TRUE(data);
    const std::vector<uint8_t> before = ReadWholeFile(path);

    for (const auto& [fault, skip] : GetParam().Plans)
        PlanFileFault(fault, skip);
    TStatus status = SetBraveFaithFlag(data.get(), true);
    ClearFileFaults();

    EXPECT_FALSE(status);
    EXPECT_FALSE(status.Reason().empty());
    const uint8_t deciding = ReadFileRange(path, 1328496, 1).at(0);
    EXPECT_EQ(GetBraveFaithFlag(data.get()), deciding == 0 ? 1 : 0);
    EXPECT_EQ(GetBraveFaithFlag(data.get()), GetParam().FlagAfter ? 1 : 0);
    if (!GetParam().FlagAfter) {
        EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SwitchFault,
    ::testing::Values(TSwitchFault{"OpenFails", {{TFileFault::OpenFails, 0}}, false},
                      TSwitchFault{"DecidingByteFails", {{TFileFault::WriteFails, 0}}, false},
                      TSwitchFault{"ThirdByteFailsAndIsPutBack", {{TFileFault::WriteFails, 2}}, false},
                      // Writes: 3 of the pattern (the third fails), then the
                      // put-backs of bytes 3, 2, 1: the last one fails.
                      TSwitchFault{"DecidingByteCannotBePutBack",
                                   {{TFileFault::ShortWrite, 2}, {TFileFault::WriteFails, 5}},
                                   true},
                      TSwitchFault{"CloseFails", {{TFileFault::CloseFails, 0}}, true}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
