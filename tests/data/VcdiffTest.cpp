// SPDX-License-Identifier: GPL-3.0-or-later
// The patch writer: xdelta3's own decoder turns the original file into the
// current one with every patch, wherever the changes fall (first and last
// byte, touching, across window boundaries, in the largest window it
// accepts), and refuses a patch given the wrong original; a patch of a
// document holds the net change, no larger than xdelta3's own for the same
// pair, a few bytes once everything is undone, stays the size of its
// changes for a large image, and is never written over its file or journal.

#include "data/Vcdiff.h"

#include "document/Document.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;

#ifdef _WIN32
#define SKIP_WITHOUT_XDELTA3() GTEST_SKIP() << "xdelta3 is only run on POSIX systems"
#else
#define SKIP_WITHOUT_XDELTA3()   \
    if (!FindProgram("xdelta3")) \
    GTEST_SKIP() << "xdelta3 is not installed (Debian package xdelta3)"
#endif

std::vector<uint8_t> Noise(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Runs `xdelta3 -d -s original patch out`.
TStatus Decode(const fs::path& original, const fs::path& patch, const fs::path& out)
{
    return RunProgram({"xdelta3", "-d", "-f", "-s", original.string(), patch.string(), out.string()});
}

// Bytes written at Pos, in order (a later one over an earlier one).
struct TChange {
    int64_t Pos = 0;
    std::vector<uint8_t> Bytes;
};

struct TPatchCase {
    const char* Name;
    int64_t Size;
    uint32_t Window;
    std::vector<TChange> Changes;
};

class PatchAppliedByXdelta3 : public ::testing::TestWithParam<TPatchCase> {};

TEST_P(PatchAppliedByXdelta3, GivesTheCurrentFile)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    const TPatchCase& c = GetParam();
    const std::vector<uint8_t> original = Noise(static_cast<size_t>(c.Size), 7);
    std::vector<uint8_t> current = original;
    for (const TChange& change : c.Changes)
        std::copy(change.Bytes.begin(), change.Bytes.end(), current.begin() + change.Pos);

    std::vector<uint8_t> patch;
    ASSERT_TRUE(EncodeVcdiff(original, current, &patch, c.Window));
    WriteBytes(dir / "original.bin", original);
    WriteBytes(dir / "patch.xdelta", patch);
    const TStatus decoded = Decode(dir / "original.bin", dir / "patch.xdelta", dir / "out.bin");
    ASSERT_TRUE(decoded) << decoded.Reason();
    EXPECT_EQ(testsupport::Difference(current, fixtures::ReadWholeFile(dir / "out.bin")), "");
}

constexpr uint32_t Mi = 1u << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchAppliedByXdelta3,
    ::testing::Values(
        TPatchCase{"FirstAndLastByte", 100, VcdiffWindowSize, {{0, {0xAA}}, {99, {0xBB}}}},
        // Touching pieces, a piece overlapping another, a piece inside both:
        // the later bytes count.
        TPatchCase{"TouchingAndOverlapping",
                   1000,
                   VcdiffWindowSize,
                   {{10, Noise(4, 1)}, {14, Noise(6, 2)}, {30, Noise(10, 3)}, {35, Noise(10, 4)}, {32, Noise(2, 5)}}},
        // Unchanged gaps of 1 to 19 bytes and additions of 17 and 18 bytes,
        // on both sides of the code table's short forms.
        TPatchCase{"ShortAndLongGapsAndAdditions",
                   400,
                   VcdiffWindowSize,
                   {{0, Noise(17, 1)}, {18, Noise(18, 2)}, {38, {1}}, {42, {2}}, {47, {3}}, {66, {4}}, {85, {5}}}},
        // Windows of 64 bytes: a change across a boundary, one covering a
        // whole window, and changes at a window's last and first byte.
        TPatchCase{"AcrossWindowBoundaries",
                   1000,
                   64,
                   {{60, Noise(10, 1)}, {120, Noise(80, 2)}, {255, {0x55}}, {256, {0x66}}}},
        TPatchCase{"LastWindowShortAndChangedToTheEnd", 1000, 300, {{899, Noise(101, 3)}}},
        TPatchCase{"NoChanges", 5000, 1024, {}},
        // The largest window xdelta3's decoder accepts.
        TPatchCase{"LargestWindow",
                   16 * Mi + 100,
                   VcdiffMaxWindowSize,
                   {{0, {1}}, {16 * Mi - 1, {2, 3}}, {16 * Mi + 99, {4}}}}),
    [](const auto& info) { return info.param.Name; });

TEST(Vcdiff, RefusesFilesOfTwoSizesAndWindowsTheDecoderRefuses)
{
    std::vector<uint8_t> patch;
    const std::vector<uint8_t> hundred(100), more(101);
    EXPECT_FALSE(EncodeVcdiff(hundred, more, &patch));
    EXPECT_TRUE(EncodeVcdiff(hundred, hundred, &patch));
    EXPECT_FALSE(EncodeVcdiff(hundred, hundred, &patch, 0));
    EXPECT_FALSE(EncodeVcdiff(hundred, hundred, &patch, VcdiffMaxWindowSize + 1));
}

TEST(Adler32, MatchesZlibsValuesAndContinues)
{
    const std::string text = "Wikipedia";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(Adler32(bytes), 0x11E60398u);
    EXPECT_EQ(Adler32(bytes.subspan(4), Adler32(bytes.first(4))), 0x11E60398u);
    EXPECT_EQ(Adler32({}), 1u);
    // Long enough for the sums to be reduced on the way.
    const std::vector<uint8_t> ff(100000, 0xFF);
    EXPECT_EQ(Adler32(ff), 0x149A302Cu);
}

// The vector sums against the definition (a and b reduced after every
// byte), at lengths around the blocks and reductions, from every alignment,
// and continued from a value with both halves large.
TEST(Adler32, AgreesWithTheDefinitionAtEveryLengthAndAlignment)
{
    std::vector<uint8_t> bytes(3 * 5552 + 104);  // the longest length from the last offset fits
    uint32_t seed = 12345;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 23);
    }
    for (size_t i = 0; i < 200; ++i)
        bytes[1000 + i] = 0xFF;  // a stretch of the largest bytes
    auto definition = [](std::span<const uint8_t> data, uint32_t adler) {
        uint32_t a = adler & 0xFFFF, b = adler >> 16;
        for (uint8_t x : data) {
            a = (a + x) % 65521;
            b = (b + a) % 65521;
        }
        return (b << 16) | a;
    };
    const size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 65, 100, 5535, 5536, 5537, 5552, 5553, 11072, 11104, 16756};
    for (size_t offset = 0; offset < 4; ++offset)
        for (size_t length : lengths)
            for (uint32_t start : {1u, 0xFFF0FFF0u}) {
                const auto piece = std::span<const uint8_t>(bytes).subspan(offset, length);
                EXPECT_EQ(Adler32(piece, start), definition(piece, start))
                    << "offset " << offset << ", length " << length << ", from " << start;
            }
}

// A window told where the two can differ makes the same bytes as one that
// compares them all: changes at the ends, inside, in ranges that touch or
// hold no difference at all; and an unchanged window's, given only the
// checksum, equals a compared one's.
TEST(Vcdiff, AWindowToldWhereItChangedIsTheComparedWindow)
{
    constexpr uint32_t Size = 4096;
    std::vector<uint8_t> original(Size);
    for (uint32_t i = 0; i < Size; ++i)
        original[i] = static_cast<uint8_t>(i * 7 + i / 256);
    struct TCase {
        const char* Name;
        std::vector<uint32_t> Changed;   // positions whose byte differs
        std::vector<TVcdiffRange> Told;  // what the window is told
    };
    const TCase cases[] = {
        {"first and last byte", {0, Size - 1}, {{0, 1}, {Size - 1, Size}}},
        {"inside wider ranges", {100, 101, 102, 3000}, {{90, 110}, {2990, 3010}}},
        {"across two ranges that touch", {499, 500, 501}, {{400, 500}, {500, 600}}},
        {"a told range without a difference", {2000}, {{10, 20}, {1990, 2010}}},
        {"no difference, one range told", {}, {{0, Size}}},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> current = original;
        for (uint32_t at : c.Changed)
            current[at] ^= 0x5A;
        std::vector<uint8_t> compared, told;
        ASSERT_TRUE(EncodeVcdiffWindow(8192, original, current, {{TVcdiffRange{0, Size}}}, &compared)) << c.Name;
        ASSERT_TRUE(EncodeVcdiffWindow(8192, original, current, c.Told, &told)) << c.Name;
        EXPECT_EQ(told, compared) << c.Name;
    }
    std::vector<uint8_t> compared, unchanged;
    ASSERT_TRUE(EncodeVcdiffWindow(8192, original, original, {{TVcdiffRange{0, Size}}}, &compared));
    ASSERT_TRUE(EncodeUnchangedVcdiffWindow(8192, Size, Adler32(original), &unchanged));
    EXPECT_EQ(unchanged, compared);
    // Nothing told: the original is not needed.
    std::vector<uint8_t> untold;
    ASSERT_TRUE(EncodeVcdiffWindow(8192, {}, original, {}, &untold));
    EXPECT_EQ(untold, compared);

    const TVcdiffRange disordered[] = {{100, 200}, {150, 300}};
    const TVcdiffRange outside[] = {{4000, Size + 1}};
    std::vector<uint8_t> refused;
    EXPECT_FALSE(EncodeVcdiffWindow(0, original, original, disordered, &refused));
    EXPECT_FALSE(EncodeVcdiffWindow(0, original, original, outside, &refused));
    EXPECT_FALSE(EncodeUnchangedVcdiffWindow(0, 0, 1, &refused));
    EXPECT_FALSE(EncodeUnchangedVcdiffWindow(0, VcdiffMaxWindowSize + 1, 1, &refused));
    EXPECT_TRUE(refused.empty());
}

// Each window carries the checksum of what it makes: given an original
// with one byte changed where the patch copies, xdelta3 refuses.
TEST(Vcdiff, AWrongOriginalIsRefusedByXdelta3)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    const std::vector<uint8_t> original = Noise(50000, 3);
    std::vector<uint8_t> current = original;
    current[20000] ^= 0x40;
    std::vector<uint8_t> patch;
    ASSERT_TRUE(EncodeVcdiff(original, current, &patch));
    WriteBytes(dir / "patch.xdelta", patch);
    std::vector<uint8_t> wrong = original;
    wrong[100] ^= 0x01;
    WriteBytes(dir / "wrong.bin", wrong);
    EXPECT_FALSE(Decode(dir / "wrong.bin", dir / "patch.xdelta", dir / "out.bin"));
    WriteBytes(dir / "original.bin", original);
    ASSERT_TRUE(Decode(dir / "original.bin", dir / "patch.xdelta", dir / "out.bin"));
    EXPECT_EQ(Difference(current, ReadWholeFile(dir / "out.bin")), "");
}

// ---- the patch of a document ----

std::array<uint16_t, 48> Pairs()
{
    std::array<uint16_t, 48> pairs{};
    for (size_t e = 0; e < pairs.size(); ++e)
        pairs[e] = static_cast<uint16_t>(0x0203 * (e + 1));
    return pairs;
}

class PatchOfTheFile : public ::testing::TestWithParam<int64_t> {};

// The conversion, a page's Write, a switch, an undo, an import: the patch
// turns the file as it was into the file as it is, whole or the executable
// alone.
TEST_P(PatchOfTheFile, Xdelta3TurnsTheOriginalIntoTheCurrentFile)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    const int64_t base = GetParam();
    const fs::path path = dir / "game.iso";
    TExeImage exe;
    exe.MakeUnconverted(Pairs());
    ASSERT_TRUE(base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, base, 3000));
    const std::vector<uint8_t> original = ReadWholeFile(path);
    auto data = testsupport::Load(path, base);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    ASSERT_TRUE(document.Begin());
    for (int id : {0, 5, 168}) {
        TJobRecord job = *GetJob(data.get(), id);
        job.Bytes[3] ^= 0x3C;
        ASSERT_TRUE(SetJob(data.get(), id, job));
    }
    ASSERT_TRUE(document.Commit());
    ASSERT_TRUE(SetBraveFaithFlag(data.get(), true));
    ASSERT_TRUE(SetPoachItem2(data.get(), 47, 0x1FF));
    ASSERT_TRUE(document.Undo());
    ASSERT_TRUE(document.Import(testsupport::FlipPlan(*data, {"item_attrs"})));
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
        const TStatus exported = document.ExportPatch(dir / "mod.xdelta", scope.Scope, true, &patchBytes);
        ASSERT_TRUE(exported) << exported.Reason();
        EXPECT_EQ(patchBytes, static_cast<int64_t>(fs::file_size(dir / "mod.xdelta")));
        WriteBytes(dir / "original.bin", slice(original));
        const TStatus decoded = Decode(dir / "original.bin", dir / "mod.xdelta", dir / "out.bin");
        ASSERT_TRUE(decoded) << decoded.Reason();
        EXPECT_EQ(Difference(slice(current), ReadWholeFile(dir / "out.bin")), "");
    }
}

INSTANTIATE_TEST_SUITE_P(BareAndInImage, PatchOfTheFile, ::testing::Values(int64_t{0}, int64_t{5 * 2048}),
                         [](const auto& info) { return info.param == 0 ? "Bare" : "InImage"; });

// The net change only: no larger than 1.1 times what xdelta3 makes of the
// same pair; once everything is undone, a few bytes.
TEST(PatchOfTheFile, IsTheNetChangeAndNoLargerThanXdelta3s)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    const fs::path path = dir / "EBOOT.BIN";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    const fs::path original = dir / "original.bin";
    fs::copy_file(path, original);
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    TDocument& document = data.Document();
    // A change made and taken back in between adds nothing.
    ASSERT_TRUE(document.Import(testsupport::FlipPlan(*data, {"jobs"})));
    ASSERT_TRUE(document.Undo());
    ASSERT_TRUE(document.Import(testsupport::FlipPlan(*data)));
    int64_t ours = 0;
    ASSERT_TRUE(document.ExportPatch(dir / "ours.xdelta", TPatchScope::WholeFile, false, &ours));
    ASSERT_TRUE(RunProgram({"xdelta3", "-e", "-S", "none", "-f", "-s", original.string(), path.string(),
                            (dir / "theirs.xdelta").string()}));
    const auto theirs = static_cast<int64_t>(fs::file_size(dir / "theirs.xdelta"));
    RecordProperty("OursBytes", std::to_string(ours));
    RecordProperty("Xdelta3Bytes", std::to_string(theirs));
    EXPECT_LE(ours * 10, theirs * 11) << ours << " bytes against xdelta3's " << theirs;
    ASSERT_TRUE(Decode(original, dir / "ours.xdelta", dir / "out.bin"));
    EXPECT_EQ(Difference(ReadWholeFile(path), ReadWholeFile(dir / "out.bin")), "");

    ASSERT_TRUE(document.Undo());
    ASSERT_TRUE(document.ExportPatch(dir / "nothing.xdelta", TPatchScope::WholeFile, false, &ours));
    EXPECT_LE(ours, 32) << "everything was undone";
}

// Never over its own file or journal, whatever the name; over another
// existing file only when asked.
TEST(PatchOfTheFile, IsNeverWrittenOverItsFileOrItsJournal)
{
    testsupport::TTempDir dir;
    const fs::path path = dir / "EBOOT.BIN";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    ASSERT_TRUE(SetSkillItem(data.get(), 1, 7));
    const std::vector<uint8_t> file = ReadWholeFile(path);
    const std::vector<uint8_t> journal = ReadWholeFile(JournalPathFor(path));
    fs::create_directory(dir / "sub");
    std::vector<std::pair<fs::path, TRefusal>> refused = {{path, TRefusal::PatchOverFile},
                                                          {JournalPathFor(path), TRefusal::PatchOverJournal},
                                                          {dir / "sub" / ".." / "EBOOT.BIN", TRefusal::PatchOverFile}};
#ifndef _WIN32
    fs::create_symlink(path, dir / "link.bin");
    refused.emplace_back(dir / "link.bin", TRefusal::PatchOverFile);
#endif
    for (const auto& [out, kind] : refused) {
        SCOPED_TRACE(out.string());
        const TStatus status = data.Document().ExportPatch(out, TPatchScope::WholeFile, true);
        EXPECT_TRUE(status.Refused()) << status.Reason();
        EXPECT_EQ(status.RefusalKind(), kind) << status.Reason();
    }
    EXPECT_EQ(Difference(file, ReadWholeFile(path)), "");
    EXPECT_EQ(Difference(journal, ReadWholeFile(JournalPathFor(path))), "");

    WriteBytes(dir / "old.xdelta", std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(data.Document().ExportPatch(dir / "old.xdelta", TPatchScope::WholeFile, false).RefusalKind(),
              TRefusal::PatchExists);
    EXPECT_EQ(ReadWholeFile(dir / "old.xdelta"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(data.Document().ExportPatch(dir / "old.xdelta", TPatchScope::WholeFile, true));
    EXPECT_GT(fs::file_size(dir / "old.xdelta"), 3u);
}

// Ten records changed in a sparse image of 256 MiB: the patch holds the
// changes and a few bytes per window, and xdelta3 rebuilds the image.
TEST(PatchOfTheFile, ForALargeSparseImageIsTheSizeOfItsChanges)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    constexpr int64_t MiB = int64_t{1} << 20;
    constexpr int64_t Base = 100 * MiB;
    const TExeImage exe;
    ASSERT_TRUE(exe.WriteWrapped(dir / "original.iso", Base, 150 * MiB, true));
    ASSERT_TRUE(exe.WriteWrapped(dir / "game.iso", Base, 150 * MiB, true));
    const int64_t size = static_cast<int64_t>(fs::file_size(dir / "game.iso"));
    auto data = testsupport::Load(dir / "game.iso", Base);
    ASSERT_TRUE(data);
    for (int i = 0; i < 10; ++i) {
        TJobRecord job = *GetJob(data.get(), 7 * i + 1);
        for (uint8_t& b : job.Bytes)
            b ^= 0x5A;
        ASSERT_TRUE(SetJob(data.get(), 7 * i + 1, job));
    }
    int64_t patchBytes = 0;
    ASSERT_TRUE(data.Document().ExportPatch(dir / "patch.xdelta", TPatchScope::WholeFile, false, &patchBytes));
    const int64_t windows = (size + VcdiffWindowSize - 1) / VcdiffWindowSize;
    EXPECT_LT(patchBytes, 10 * 49 + 32 * windows) << patchBytes << " bytes";
    RecordProperty("PatchBytes", std::to_string(patchBytes));

    const TStatus decoded = Decode(dir / "original.iso", dir / "patch.xdelta", dir / "out.iso");
    ASSERT_TRUE(decoded) << decoded.Reason();
    ASSERT_EQ(fs::file_size(dir / "out.iso"), static_cast<uintmax_t>(size));
    std::ifstream out(dir / "out.iso", std::ios::binary), in(dir / "game.iso", std::ios::binary);
    std::vector<uint8_t> expected(VcdiffWindowSize), actual(VcdiffWindowSize);
    for (int64_t at = 0; at < size; at += VcdiffWindowSize) {
        const auto count = static_cast<std::streamsize>(std::min<int64_t>(VcdiffWindowSize, size - at));
        in.read(reinterpret_cast<char*>(expected.data()), count);
        out.read(reinterpret_cast<char*>(actual.data()), count);
        ASSERT_TRUE(in.good() && out.good()) << "at " << at;
        ASSERT_TRUE(expected == actual) << "in the stretch at " << at;
    }
}

}  // namespace
