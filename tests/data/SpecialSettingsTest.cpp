// SPDX-License-Identifier: GPL-3.0-or-later
// The special settings: the byte patterns and write orders of the three
// switches, and when a setter writes nothing at all.

#include "data/GameData.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;
using testsupport::TWrite;
using testsupport::WritesOf;

// ExeOffset counts from the start of the executable, not of the file that holds it, so a base has
// to be added before it indexes a file.
struct TByteAt {
    uint32_t ExeOffset;
    uint8_t Value;
};

// The first entry of On and of Off must be the switch's deciding byte, since the tests plant a
// value at Off.front() to fix the starting state. Both lists must also cover the same offsets: the
// file check after switching off patches the original with Off alone, so an offset found only in
// On would show up as a difference.
struct TSwitchCase {
    const char* Name;
    TStatus (*Set)(TGameData*, bool);
    int (*Get)(const TGameData*);
    std::vector<TByteAt> On;   // in the order they are written
    std::vector<TByteAt> Off;  // likewise
};

// The order is part of the expectation, and the two BraveFaith lists differ in it: On writes
// 1328524 before 1329600, Off the other way round. Sorting either list would fail the trace
// comparison. BraveFaith must stay first, because a later test takes it as SwitchCases[0].
const TSwitchCase SwitchCases[] = {
    {"BraveFaith",
     SetBraveFaithFlag,
     GetBraveFaithFlag,
     {{1328496, 0x00},
      {1328512, 0x00},
      {1328524, 0x00},
      {1329600, 0x00},
      {1328520, 0x70},
      {1328924, 0x70},
      {1328936, 0x70},
      {1330040, 0x70}},
     {{1328496, 0x06},
      {1328512, 0x06},
      {1329600, 0x06},
      {1328524, 0x10},
      {1328520, 0x55},
      {1328924, 0x55},
      {1328936, 0x5F},
      {1330040, 0x5F}}},
    {"ExpFlag1", SetExpFlag1, GetExpFlag1, {{853292, 0x00}}, {{853292, 0xA1}}},
    {"ExpFlag2", SetExpFlag2, GetExpFlag2, {{853280, 0x00}}, {{853280, 0xA4}}},
};

// Expects one single-byte write per entry, so a setter that merged neighbouring bytes would not
// match. With base 202752, the entry at 853280 becomes a write at 1056032.
std::vector<TWrite> AsWrites(const std::vector<TByteAt>& pattern, int64_t base)
{
    std::vector<TWrite> writes;
    for (const TByteAt& b : pattern)
        writes.push_back({base + b.ExeOffset, {b.Value}});
    return writes;
}

// Takes the file by value, so the caller's original stays usable for the next comparison.
// Comparing whole files also catches a stray write outside the pattern.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, const std::vector<TByteAt>& pattern, int64_t base)
{
    for (const TByteAt& b : pattern)
        file[static_cast<size_t>(base + b.ExeOffset)] = b.Value;
    return file;
}

class Switch : public ::testing::TestWithParam<std::tuple<TSwitchCase, int64_t>> {
protected:
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
};

TEST_P(Switch, WritesItsPatternInOrderAndOnlyOnAChange)
{
    const auto& [c, base] = GetParam();
    const auto path = dir / "image.bin";
    TExeImage exe;
    exe.SetByte(c.Off.front().ExeOffset, 0x3C);  // off, but not the off pattern's byte
    ASSERT_TRUE(base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, base, 1024));
    auto data = testsupport::Load(path, base);
    ASSERT_TRUE(data);
    ASSERT_EQ(c.Get(data.get()), 0);
    const std::vector<uint8_t> original = ReadWholeFile(path);
    std::vector<TFileEvent> trace;

    // Tracing starts only after the load, which keeps the load's own file access out of the trace.
    // Later calls add to this same vector, hence the clear before an unchanged set is tried.
    TraceFileOps(&trace);
    ASSERT_TRUE(c.Set(data.get(), true));
    EXPECT_EQ(WritesOf(trace), AsWrites(c.On, base));
    EXPECT_EQ(Difference(Patched(original, c.On, base), ReadWholeFile(path)), "");
    EXPECT_EQ(c.Get(data.get()), 1);

    trace.clear();
    ASSERT_TRUE(c.Set(data.get(), true));
    EXPECT_TRUE(trace.empty()) << "setting an unchanged switch opened the file";

    ASSERT_TRUE(c.Set(data.get(), false));
    EXPECT_EQ(WritesOf(trace), AsWrites(c.Off, base));
    // Starts from the original again, whose deciding byte was 0x3C: switching off must write the
    // pattern's fixed byte (0x06 for BraveFaith), not bring back what stood there before.
    EXPECT_EQ(Difference(Patched(original, c.Off, base), ReadWholeFile(path)), "");
    EXPECT_EQ(c.Get(data.get()), 0);

    trace.clear();
    ASSERT_TRUE(c.Set(data.get(), false));
    EXPECT_TRUE(trace.empty()) << "setting an unchanged switch opened the file";
}

// Three switches times two bases give six tests. A base of 0 is the bare executable; 99 * 2048 =
// 202752 places it inside a larger image, which shows that the setters add the base.
INSTANTIATE_TEST_SUITE_P(EverySwitch, Switch,
                         ::testing::Combine(::testing::ValuesIn(SwitchCases), ::testing::Values(0, 99 * 2048)),
                         [](const auto& info) {
                             // GoogleTest needs a unique name for each instance, so the base goes
                             // into the suffix, as in ExpFlag1_InImage.
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) == 0 ? "_Bare" : "_InImage");
                         });

// Only the deciding byte is read: a switch whose deciding byte is 0 is on,
// whatever its other bytes hold, and setting it on again changes nothing.
TEST(SwitchDecidingByte, BraveFaithOnWithTheOtherBytesOffIsLeftAloneUntilSwitchedOff)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    const auto& braveFaith = SwitchCases[0];
    TExeImage exe;
    for (const TByteAt& b : braveFaith.Off)
        exe.SetByte(b.ExeOffset, b.Value);
    // Has to follow the loop, which would otherwise put 0x06 back into the deciding byte.
    exe.SetByte(1328496, 0x00);
    ASSERT_TRUE(exe.WriteTo(path));
    const std::vector<uint8_t> original = ReadWholeFile(path);
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    EXPECT_EQ(GetBraveFaithFlag(data.get()), 1);

    // A full On pattern would turn 1328520 from 0x55 into 0x70, so an identical file shows that
    // nothing was written.
    ASSERT_TRUE(SetBraveFaithFlag(data.get(), true));
    EXPECT_EQ(Difference(original, ReadWholeFile(path)), "");

    ASSERT_TRUE(SetBraveFaithFlag(data.get(), false));
    EXPECT_EQ(Difference(Patched(original, braveFaith.Off, 0), ReadWholeFile(path)), "");
}

TEST(SwitchDecidingByte, AnOddOffByteStaysUntilSwitchedOn)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    // 0x07 is neither the on byte 0x00 nor the off byte 0xA1. It reads as off, so switching off is
    // no change and must not normalize it to 0xA1.
    exe.SetByte(853292, 0x07);
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    EXPECT_EQ(GetExpFlag1(data.get()), 0);

    ASSERT_TRUE(SetExpFlag1(data.get(), false));
    EXPECT_EQ(fixtures::ReadFileRange(path, 853292, 1), std::vector<uint8_t>{0x07});
    ASSERT_TRUE(SetExpFlag1(data.get(), true));
    EXPECT_EQ(fixtures::ReadFileRange(path, 853292, 1), std::vector<uint8_t>{0x00});
}

TEST(SpecialValues, JobLevelJpSkipsAnEqualValueWithoutOpeningTheFile)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);

    ASSERT_TRUE(SetJobLevelJp(data.get(), 7, 9999));
    // 9999 is 0x270F, stored low byte first as 0F 27.
    EXPECT_EQ(fixtures::ReadFileRange(path, 2575658, 2), (std::vector<uint8_t>{0x0F, 0x27}));
    EXPECT_EQ(GetJobLevelJp(data.get(), 7), 9999);

    // With every open bound to fail, an unchanged value still succeeds: it
    // never reaches the file. A changed one does, and fails.
    PlanFileFault(TFileFault::OpenFails);
    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);
    EXPECT_TRUE(SetJobLevelJp(data.get(), 7, 9999));
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(SetJobLevelJp(data.get(), 7, 9998));
    // The failed write must not leave 9998 in memory: the getter still gives the value that the
    // file holds.
    EXPECT_EQ(GetJobLevelJp(data.get(), 7), 9999);
}

// The kill count, too, is written only when it changes: an unchanged value
// is no change, and leaves no entry in the history.
TEST(SpecialValues, AnUnchangedDkKillCountIsNotWritten)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    exe.SetByte(2191044, 12);
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    ASSERT_EQ(GetDkKillCount(data.get()), 12);

    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);
    ASSERT_TRUE(SetDkKillCount(data.get(), 12));
    EXPECT_TRUE(trace.empty());
    // Checked before the change to 13, so that only the unchanged set can have added a
    // transaction.
    EXPECT_EQ(data.Document().TransactionCount(), 0u);
    ASSERT_TRUE(SetDkKillCount(data.get(), 13));
    EXPECT_EQ(WritesOf(trace), (std::vector<TWrite>{{2191044, {13}}}));
}

}  // namespace
