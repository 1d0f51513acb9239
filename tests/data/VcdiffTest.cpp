// SPDX-License-Identifier: GPL-3.0-or-later
// The patch writer: xdelta3's own decoder turns the original file into the
// current one with every patch, wherever the changes fall (first and last
// byte, touching or overlapping, across window boundaries, in the largest
// window it accepts), a patch made from a journal's entries works on the
// original the journal rebuilds, and a patch for a large image stays the
// size of its changes.

#include "data/Vcdiff.h"

#include "data/Journal.h"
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

#ifdef _WIN32
#define SKIP_WITHOUT_XDELTA3() GTEST_SKIP() << "xdelta3 is only run on POSIX systems"
#else
#define SKIP_WITHOUT_XDELTA3()                                                                             \
    if (!FindProgram("xdelta3"))                                                                           \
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

struct TPatchCase {
    const char* Name;
    int64_t Size;
    uint32_t Window;
    std::vector<TFileChange> Changes;
};

class PatchAppliedByXdelta3 : public ::testing::TestWithParam<TPatchCase> {};

TEST_P(PatchAppliedByXdelta3, GivesTheCurrentFile)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    const TPatchCase& c = GetParam();
    const std::vector<uint8_t> original = Noise(static_cast<size_t>(c.Size), 7);
    std::vector<uint8_t> current = original;
    for (const TFileChange& change : c.Changes)
        std::copy(change.Bytes.begin(), change.Bytes.end(), current.begin() + change.Pos);

    std::vector<uint8_t> patch;
    ASSERT_TRUE(EncodeVcdiff(c.Size, c.Changes, &patch, c.Window));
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

TEST(Vcdiff, RefusesChangesOutsideTheFileAndWindowsTheDecoderRefuses)
{
    std::vector<uint8_t> patch;
    const std::vector<TFileChange> outside[] = {{{-1, {1}}}, {{99, {1, 2}}}, {{101, {}}}};
    for (const auto& changes : outside)
        EXPECT_FALSE(EncodeVcdiff(100, changes, &patch));
    EXPECT_TRUE(EncodeVcdiff(100, std::vector<TFileChange>{{99, {1}}}, &patch));
    EXPECT_FALSE(EncodeVcdiff(100, {}, &patch, 0));
    EXPECT_FALSE(EncodeVcdiff(100, {}, &patch, VcdiffMaxWindowSize + 1));
}

// The way a patch is made from the journal: the original is the current
// file with the oldest recorded bytes put back, the changes are the newest
// bytes; xdelta3 turns that original into the current file, for a disc image
// and for the executable alone, after overlapping changes and an undo.
class PatchFromJournal : public ::testing::TestWithParam<int64_t> {};

TEST_P(PatchFromJournal, TurnsTheRebuiltOriginalIntoTheCurrentFile)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    const int64_t base = GetParam();
    constexpr size_t ExeBytes = 20000;
    const std::vector<uint8_t> original = Noise(static_cast<size_t>(base) + ExeBytes + 3000, 11);
    std::vector<uint8_t> current = original;

    std::vector<TJournalEntry> entries;
    auto record = [&](TChangeKind kind, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pieces) {
        TJournalEntry entry;
        entry.Kind = kind;
        entry.Sequence = entries.size() + 1;
        entry.BaseOffset = base;
        for (auto& [at, bytes] : pieces) {
            const auto place = current.begin() + base + at;
            entry.Pieces.push_back({at, std::vector<uint8_t>(place, place + static_cast<ptrdiff_t>(bytes.size())), bytes});
            std::copy(bytes.begin(), bytes.end(), place);
        }
        entries.push_back(entry);
    };
    record(TChangeKind::Conversion, {{100, Noise(96, 1)}, {9000, {0x81}}});
    record(TChangeKind::RecordWrite, {{5000, Noise(49, 2)}});
    record(TChangeKind::RecordWrite, {{5030, Noise(49, 3)}});  // overlaps the last one
    record(TChangeKind::Switch, {{19999, {0}}, {12000, {0}}, {12004, {0}}});
    record(TChangeKind::Import, {{0, Noise(300, 4)}});
    // Undo the switch: its old bytes go back.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> undoPieces;
    for (const TJournalPiece& piece : MakeUndoEntry(entries[3]).Pieces)
        undoPieces.push_back({piece.ExeOffset, piece.New});
    record(TChangeKind::Undo, undoPieces);

    std::vector<uint8_t> rebuilt = current;
    for (const TExeRun& run : OldestBytes(entries))
        std::copy(run.Bytes.begin(), run.Bytes.end(), rebuilt.begin() + base + run.ExeOffset);
    ASSERT_EQ(testsupport::Difference(original, rebuilt), "");

    struct TForm {
        const char* Name;
        int64_t Start, Size;
    } const forms[] = {{"image", 0, static_cast<int64_t>(current.size())}, {"executable", base, int64_t{ExeBytes}}};
    for (const TForm& form : forms) {
        SCOPED_TRACE(form.Name);
        std::vector<TFileChange> changes;
        for (const TExeRun& run : NewestBytes(entries))
            changes.push_back({base - form.Start + run.ExeOffset, run.Bytes});
        std::vector<uint8_t> patch;
        ASSERT_TRUE(EncodeVcdiff(form.Size, changes, &patch));
        const auto slice = [&](const std::vector<uint8_t>& file) {
            return std::vector<uint8_t>(file.begin() + form.Start, file.begin() + form.Start + form.Size);
        };
        WriteBytes(dir / "original.bin", slice(rebuilt));
        WriteBytes(dir / "patch.xdelta", patch);
        const TStatus decoded = Decode(dir / "original.bin", dir / "patch.xdelta", dir / "out.bin");
        ASSERT_TRUE(decoded) << decoded.Reason();
        EXPECT_EQ(testsupport::Difference(slice(current), fixtures::ReadWholeFile(dir / "out.bin")), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, PatchFromJournal, ::testing::Values(int64_t{0}, int64_t{65536}),
                         [](const auto& info) { return info.param == 0 ? "ExecutableAtTheStart" : "ExecutableInside"; });

// Ten records of 49 bytes changed in a sparse image: the patch holds the
// changes and a few bytes per window, and xdelta3 rebuilds the image.
TEST(Vcdiff, APatchForALargeSparseImageIsTheSizeOfItsChanges)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    constexpr int64_t ImageSize = int64_t{256} * Mi;
    const fs::path original = dir / "original.iso";
    WriteBytes(original, {});
    fs::resize_file(original, ImageSize);

    std::vector<TFileChange> changes;
    for (int i = 0; i < 10; ++i)
        changes.push_back({int64_t{100} * Mi + 2569620 + 49 * 7 * i + (i >= 5 ? 3 * Mi : 0), Noise(49, i + 1)});
    std::vector<uint8_t> patch;
    ASSERT_TRUE(EncodeVcdiff(ImageSize, changes, &patch));
    const int64_t windows = ImageSize / VcdiffWindowSize;
    EXPECT_LT(static_cast<int64_t>(patch.size()), 10 * 49 + 32 * windows) << patch.size() << " bytes";
    RecordProperty("PatchBytes", std::to_string(patch.size()));

    WriteBytes(dir / "patch.xdelta", patch);
    const TStatus decoded = Decode(original, dir / "patch.xdelta", dir / "out.iso");
    ASSERT_TRUE(decoded) << decoded.Reason();
    ASSERT_EQ(fs::file_size(dir / "out.iso"), static_cast<uintmax_t>(ImageSize));

    // Compare a stretch at a time: zeros except where the records changed.
    std::ifstream out(dir / "out.iso", std::ios::binary);
    std::vector<uint8_t> expected(VcdiffWindowSize), actual(VcdiffWindowSize);
    for (int64_t at = 0; at < ImageSize; at += VcdiffWindowSize) {
        std::fill(expected.begin(), expected.end(), 0);
        for (const TFileChange& change : changes)
            for (size_t k = 0; k < change.Bytes.size(); ++k)
                if (change.Pos + static_cast<int64_t>(k) >= at && change.Pos + static_cast<int64_t>(k) < at + VcdiffWindowSize)
                    expected[static_cast<size_t>(change.Pos + static_cast<int64_t>(k) - at)] = change.Bytes[k];
        out.read(reinterpret_cast<char*>(actual.data()), static_cast<std::streamsize>(actual.size()));
        ASSERT_TRUE(out.good()) << "at " << at;
        ASSERT_EQ(testsupport::Difference(expected, actual), "") << "in the stretch at " << at;
    }
}

}  // namespace
