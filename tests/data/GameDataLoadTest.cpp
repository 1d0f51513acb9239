// SPDX-License-Identifier: GPL-3.0-or-later
// Loading: the first-open conversion of the poach table, the switches'
// deciding bytes, the refusal of files that do not hold the whole executable,
// and executables that lie beyond 2 GiB and 4 GiB in an image.

#include "data/GameData.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using fixtures::ReadFileRange;
using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;
using testsupport::WritesOf;

constexpr uint32_t PoachItem1At = 2575284;
constexpr uint32_t PoachItem2At = 2572832;
constexpr uint32_t MarkerAt = 726001;

// Packed pairs as the game ships them; entry 0 is the 0x1234 of the layout
// notes, the others differ in both bytes from entry to entry.
std::array<uint16_t, 48> ShippedPairs()
{
    std::array<uint16_t, 48> pairs{};
    for (int e = 0; e < 48; ++e)
        pairs[static_cast<size_t>(e)] = MakeWord(static_cast<uint8_t>(e * 5 + 40), static_cast<uint8_t>(e * 3 + 7));
    pairs[0] = 0x1234;
    pairs[47] = 0xABCD;
    return pairs;
}

// The file as the conversion must leave it: the four code bytes, and both
// tables as 16-bit values.
std::vector<uint8_t> Converted(std::vector<uint8_t> file, int64_t base, const std::array<uint16_t, 48>& pairs)
{
    auto at = [&](uint32_t exeOffset) -> uint8_t& { return file[static_cast<size_t>(base + exeOffset)]; };
    at(725995) = 0x94;
    at(726011) = 0x94;
    at(726000) = 0xDC;
    at(MarkerAt) = 0x81;
    for (uint32_t e = 0; e < 48; ++e) {
        at(PoachItem1At + 2 * e) = LowByte(pairs[e]);
        at(PoachItem1At + 2 * e + 1) = 0;
        at(PoachItem2At + 2 * e) = HighByte(pairs[e]);
        at(PoachItem2At + 2 * e + 1) = 0;
    }
    return file;
}

class Conversion : public ::testing::TestWithParam<int64_t> {
protected:
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
};

TEST_P(Conversion, SplitsThePairsPatchesTheCodeAndHappensOnce)
{
    const int64_t base = GetParam();
    const auto path = dir / "image.bin";
    const auto pairs = ShippedPairs();
    TExeImage exe;
    exe.MakeUnconverted(pairs);
    ASSERT_TRUE(base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, base, 2048));
    const std::vector<uint8_t> shipped = ReadWholeFile(path);

    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);
    TStatus status;
    auto data = testsupport::Load(path, base, &status);
    TraceFileOps(nullptr);
    ASSERT_TRUE(data) << status.Reason();

    EXPECT_EQ(GetPoachItem1(data.get(), 0), 0x34);
    EXPECT_EQ(GetPoachItem2(data.get(), 0), 0x12);
    for (int e = 0; e < 48; ++e) {
        EXPECT_EQ(GetPoachItem1(data.get(), e), LowByte(pairs[static_cast<size_t>(e)])) << "entry " << e;
        EXPECT_EQ(GetPoachItem2(data.get(), e), HighByte(pairs[static_cast<size_t>(e)])) << "entry " << e;
    }
    const std::vector<uint8_t> converted = ReadWholeFile(path);
    EXPECT_EQ(Difference(Converted(shipped, base, pairs), converted), "");
    // The learn sets that share PoachItem2's bytes show the new table too.
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, converted, base), "");

    // The two tables first, then the code bytes, the marker last of them
    // (in one write with the byte before it), so that "converted" stands in
    // the file only once everything else does.
    std::vector<int64_t> order;
    for (const auto& write : WritesOf(trace))
        order.push_back(write.Pos - base);
    EXPECT_EQ(order, (std::vector<int64_t>{PoachItem1At, PoachItem2At, 725995, 726011, 726000}));
    EXPECT_EQ(WritesOf(trace).back().Bytes, (std::vector<uint8_t>{0xDC, ExeOffsets::MarkerConverted}));
    // One transaction in the journal.
    ASSERT_EQ(data.Document().TransactionCount(), 1u);
    const std::optional<TTransaction> conversion = data.Document().Transaction(1);
    ASSERT_TRUE(conversion);
    EXPECT_EQ(conversion->Kind, TChangeKind::Conversion);

    // The next open finds the marker and reads both tables as they lie.
    auto again = testsupport::Load(path, base, &status);
    ASSERT_TRUE(again) << status.Reason();
    EXPECT_EQ(Difference(converted, ReadWholeFile(path)), "");
    EXPECT_EQ(again->PoachItem1, data->PoachItem1);
    EXPECT_EQ(again->PoachItem2, data->PoachItem2);
}

TEST_P(Conversion, AConvertedFileIsOnlyRead)
{
    const int64_t base = GetParam();
    const auto path = dir / "image.bin";
    TExeImage exe;  // marked converted
    exe.SetU16(PoachItem2At + 2 * 47, 300);
    ASSERT_TRUE(base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, base, 2048));
    const std::vector<uint8_t> before = ReadWholeFile(path);

    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);
    auto data = testsupport::Load(path, base);
    TraceFileOps(nullptr);
    ASSERT_TRUE(data);

    EXPECT_EQ(GetPoachItem2(data.get(), 47), 300);
    EXPECT_TRUE(WritesOf(trace).empty());
    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
}

// Only the shipped marker 0x8B means "not converted yet": any other byte is
// read as converted, and the load then writes nothing.
TEST_P(Conversion, OnlyTheShippedMarkerConverts)
{
    const int64_t base = GetParam();
    const auto path = dir / "image.bin";
    for (const uint8_t marker : {0x00, 0x81, 0x8A, 0x8B, 0x8C, 0xFF}) {
        SCOPED_TRACE("marker " + std::to_string(marker));
        TExeImage exe;
        exe.MakeUnconverted(ShippedPairs());
        exe.SetByte(MarkerAt, marker);
        ASSERT_TRUE(base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, base, 2048));
        const std::vector<uint8_t> before = ReadWholeFile(path);

        std::vector<TFileEvent> trace;
        TraceFileOps(&trace);
        auto data = testsupport::Load(path, base);
        TraceFileOps(nullptr);
        ASSERT_TRUE(data);
        if (marker == 0x8B) {
            EXPECT_EQ(WritesOf(trace).size(), 5u);
            EXPECT_EQ(GetPoachItem2(data.get(), 0), 0x12);
            continue;
        }
        EXPECT_TRUE(WritesOf(trace).empty());
        EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
        // The pairs stay whole in PoachItem1, PoachItem2 is read as it lies.
        EXPECT_EQ(GetPoachItem1(data.get(), 0), ShippedPairs()[0]);
        EXPECT_EQ(GetPoachItem2(data.get(), 0), LoadU16(exe.Unit(TArea::PoachItem2, 0), 0));
    }
}

INSTANTIATE_TEST_SUITE_P(BareAndInImage, Conversion, ::testing::Values(0, 777 * 2048),
                         [](const auto& info) { return info.param == 0 ? "Bare" : "InImage"; });

// A conversion that cannot be written fails the load with its reason and
// leaves the file as it was, whichever write breaks.
struct TConversionFault {
    const char* Name;
    TFileFault Fault;
    int Skip;
};

class ConversionFault : public ::testing::TestWithParam<TConversionFault> {};

TEST_P(ConversionFault, FailsTheLoadAndLeavesTheFileShipped)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    exe.MakeUnconverted(ShippedPairs());
    ASSERT_TRUE(exe.WriteTo(path));
    const std::vector<uint8_t> shipped = ReadWholeFile(path);

    PlanFileFault(GetParam().Fault, GetParam().Skip);
    TStatus status;
    auto data = testsupport::Load(path, 0, &status);

    EXPECT_FALSE(data);
    EXPECT_FALSE(status);
    EXPECT_NE(status.Reason().find("conversion"), std::string::npos) << status.Reason();
    EXPECT_EQ(Difference(shipped, ReadWholeFile(path)), "");
}

INSTANTIATE_TEST_SUITE_P(EachWrite, ConversionFault,
                         // Write 0 is the journal's transaction, then the five of the conversion.
                         ::testing::Values(TConversionFault{"JournalEntry", TFileFault::WriteFails, 0},
                                           TConversionFault{"FirstTable", TFileFault::WriteFails, 1},
                                           TConversionFault{"SecondTable", TFileFault::WriteFails, 2},
                                           TConversionFault{"FirstCodeByte", TFileFault::WriteFails, 3},
                                           TConversionFault{"Marker", TFileFault::WriteFails, 5},
                                           TConversionFault{"FirstTableHalfWritten", TFileFault::ShortWrite, 1},
                                           TConversionFault{"SecondTableHalfWritten", TFileFault::ShortWrite, 2},
                                           TConversionFault{"JournalSync", TFileFault::SyncFails, 0}),
                         [](const auto& info) { return info.param.Name; });

// A close that fails once the conversion is durable takes nothing back: the
// load goes on, and the journal holds the conversion the file holds.
TEST(ConversionFaultClose, AfterTheSyncsChangesNothing)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    exe.MakeUnconverted(ShippedPairs());
    ASSERT_TRUE(exe.WriteTo(path));

    for (int skip : {0, 1}) {  // the journal's close, then the file's
        SCOPED_TRACE("close " + std::to_string(skip));
        ASSERT_TRUE(exe.WriteTo(path));
        std::filesystem::remove(JournalPathFor(path));
        PlanFileFault(TFileFault::CloseFails, skip);
        TStatus status;
        auto data = testsupport::Load(path, 0, &status);
        ASSERT_TRUE(data) << status.Reason();
        EXPECT_EQ(ReadFileRange(path, MarkerAt, 1), std::vector<uint8_t>{0x81});
        EXPECT_EQ(data.Document().TransactionCount(), 1u);
    }
}

// A read error fails the load instead of leaving zeros in the copy, before
// anything is written.
TEST(GameDataLoad, AReadErrorFailsTheLoadBeforeAnyWrite)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    exe.MakeUnconverted(ShippedPairs());
    ASSERT_TRUE(exe.WriteTo(path));
    const std::vector<uint8_t> shipped = ReadWholeFile(path);

    for (int skip : {0, 10, 30, 33}) {
        PlanFileFault(TFileFault::ReadFails, skip);
        TStatus status;
        EXPECT_FALSE(testsupport::Load(path, 0, &status)) << "read " << skip;
        EXPECT_FALSE(status.Reason().empty());
        ClearFileFaults();
    }
    EXPECT_EQ(Difference(shipped, ReadWholeFile(path)), "");
}

// The switches are on exactly when their deciding byte is 0.
// Value getters hand out the stored value zero-extended: words with the top
// bit set and bytes above 0x7F never come back negative.
TEST(GameDataLoad, ValueGettersAreUnsigned)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    struct TWordCase {
        TArea Area;
        int Index;
        uint16_t Value;
        int (*Get)(const TGameData*, int);
    };
    const TWordCase words[] = {
        {TArea::JobLevelJp, 7, 0x8000, GetJobLevelJp},     {TArea::PoachItem1, 0, 0xFFFF, GetPoachItem1},
        {TArea::PoachItem2, 47, 0x8123, GetPoachItem2},    {TArea::ShieldData, 0, 0xFFFE, GetShield},
        {TArea::AccessoryData2, 7, 0x9000, GetAccessory2}, {TArea::SkillChargeParams, 3, 0xC0DE, GetSkillCharge},
    };
    struct TByteCase {
        TArea Area;
        int Index;
        uint8_t Value;
        int (*Get)(const TGameData*, int);
    };
    const TByteCase bytes[] = {
        {TArea::SkillPassiveAttrs, 87, 0xFF, GetSkillPassive},
        {TArea::SkillItemIds, 0, 0x80, GetSkillItem},
    };
    TExeImage exe;
    for (const TWordCase& c : words) {
        const uint8_t unit[2] = {LowByte(c.Value), HighByte(c.Value)};
        exe.SetUnit(c.Area, c.Index, unit);
    }
    for (const TByteCase& c : bytes)
        exe.SetUnit(c.Area, c.Index, std::span<const uint8_t>(&c.Value, 1));
    exe.SetUnit(TArea::DkKillCount, 0, std::array<uint8_t, 1>{0xF0});
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    for (const TWordCase& c : words)
        EXPECT_EQ(c.Get(data.get(), c.Index), int{c.Value}) << AreaInfo(c.Area).Name;
    for (const TByteCase& c : bytes)
        EXPECT_EQ(c.Get(data.get(), c.Index), int{c.Value}) << AreaInfo(c.Area).Name;
    EXPECT_EQ(GetDkKillCount(data.get()), 0xF0);
}

TEST(GameDataLoad, SwitchesAreOnWhenTheirDecidingByteIsZero)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    struct TFlagCase {
        uint32_t ExeOffset;
        int (*Get)(const TGameData*);
    };
    const TFlagCase flags[] = {{1328496, GetBraveFaithFlag}, {853292, GetExpFlag1}, {853280, GetExpFlag2}};
    for (const TFlagCase& flag : flags) {
        for (uint8_t byte : {0x00, 0x01, 0x07, 0xA1, 0xFF}) {
            TExeImage exe;
            exe.SetByte(flag.ExeOffset, byte);
            ASSERT_TRUE(exe.WriteTo(path));
            auto data = testsupport::Load(path, 0);
            ASSERT_TRUE(data);
            EXPECT_EQ(flag.Get(data.get()), byte == 0 ? 1 : 0) << "byte " << int(byte) << " at " << flag.ExeOffset;
        }
    }
}

// Files that do not hold the whole executable at the base offset are refused
// with a reason, and not written to, though their poach table is unconverted.
struct TPlacement {
    const char* Name;
    int64_t PlacedAt;    // where the fixture puts the executable
    int64_t SizeChange;  // bytes added to (or cut from) the end of the file
    int64_t LoadBase;    // the base offset handed to the load
    bool Accepted;
};

class Placement : public ::testing::TestWithParam<TPlacement> {};

TEST_P(Placement, OnlyAWholeExecutableIsLoaded)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "image.bin";
    const TPlacement& p = GetParam();
    TExeImage exe;
    exe.MakeUnconverted(ShippedPairs());
    ASSERT_TRUE(exe.WriteWrapped(path, p.PlacedAt, std::max<int64_t>(p.SizeChange, 0)));
    if (p.SizeChange < 0)
        std::filesystem::resize_file(path, static_cast<uintmax_t>(p.PlacedAt + ExecutableSize + p.SizeChange));
    const std::vector<uint8_t> before = ReadWholeFile(path);

    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);
    TStatus status;
    auto data = testsupport::Load(path, p.LoadBase, &status);
    TraceFileOps(nullptr);

    if (p.Accepted) {
        EXPECT_TRUE(data) << status.Reason();
        EXPECT_EQ(GetPoachItem2(data.get(), 0), 0x12);
        return;
    }
    EXPECT_FALSE(data);
    // A negative base is a caller's fault; every other refusal here is a file too short for it.
    EXPECT_EQ(status.Code(), p.LoadBase < 0 ? TReason::Other : TReason::TooShort) << status.Reason();
    EXPECT_TRUE(WritesOf(trace).empty());
    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement,
                         ::testing::Values(TPlacement{"BareExact", 0, 0, 0, true},
                                           TPlacement{"BareOneByteShort", 0, -1, 0, false},
                                           TPlacement{"BareHalf", 0, -ExecutableSize / 2, 0, false},
                                           TPlacement{"ImageExactFit", 4096, 0, 4096, true},
                                           TPlacement{"ImageOneByteShort", 4096, -1, 4096, false},
                                           TPlacement{"BaseOneSectorTooFar", 4096, 0, 6144, false},
                                           TPlacement{"BaseBeyondTheEnd", 4096, 0, 4096 + ExecutableSize + 1, false},
                                           TPlacement{"NegativeBase", 4096, 0, -2048, false}),
                         [](const auto& info) { return info.param.Name; });

TEST(GameDataLoad, AMissingFileIsRefusedAndNotCreated)
{
    testsupport::TTempDir dir;
    const auto path = dir / "missing.bin";
    TStatus status;
    EXPECT_FALSE(testsupport::Load(path, 0, &status));
    EXPECT_EQ(status.Code(), TReason::NotFound) << status.Reason();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// An executable far into a large image: positions must not wrap or be cut to
// 32 bits. The image is sparse, so the gigabytes before it cost nothing.
class FarExecutable : public ::testing::TestWithParam<int64_t> {};

TEST_P(FarExecutable, LoadsConvertsAndWritesAtTheRightPlace)
{
    testsupport::TTempDir dir;
    const auto path = dir / "large.iso";
    const int64_t base = GetParam();
    const auto pairs = ShippedPairs();
    TExeImage exe;
    exe.MakeUnconverted(pairs);
    TJobRecord job;
    for (size_t i = 0; i < job.Bytes.size(); ++i)
        job[i] = static_cast<uint8_t>(0xC0 + i);
    exe.SetUnit(TArea::Jobs, 100, job.Span());
    ASSERT_TRUE(exe.WriteWrapped(path, base, 4096, /*sparse=*/true));

    TStatus status;
    auto data = testsupport::Load(path, base, &status);
    ASSERT_TRUE(data) << status.Reason();
    EXPECT_EQ(*GetJob(data.get(), 100), job);
    EXPECT_EQ(GetPoachItem2(data.get(), 0), 0x12);

    TJobRecord changed = job;
    changed[24] = 7;
    ASSERT_TRUE(SetJob(data.get(), 168, changed));

    // The executable's bytes as they must now stand, and the hole before them.
    std::vector<uint8_t> expected(exe.Bytes().begin(), exe.Bytes().end());
    expected = Converted(expected, 0, pairs);
    std::copy(changed.Bytes.begin(), changed.Bytes.end(), expected.begin() + 2569620);
    expected.insert(expected.begin(), 4096, 0);
    EXPECT_EQ(Difference(expected, ReadFileRange(path, base - 4096, 4096 + ExecutableSize)), "");

    // Where a position cut to 32 bits would have landed, nothing was written.
    if (base >= (int64_t{1} << 32)) {
        const int64_t cut = static_cast<int64_t>(static_cast<uint32_t>(base));
        EXPECT_EQ(ReadFileRange(path, cut + MarkerAt, 1), std::vector<uint8_t>{0});
        EXPECT_EQ(ReadFileRange(path, cut + 2569620, 49), std::vector<uint8_t>(49, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Beyond, FarExecutable,
                         ::testing::Values((int64_t{2} << 30) + 5 * 2048, (int64_t{4} << 30) + 3 * 2048),
                         [](const auto& info) { return info.param < (int64_t{4} << 30) ? "2GiB" : "4GiB"; });

}  // namespace
