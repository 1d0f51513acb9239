// SPDX-License-Identifier: GPL-3.0-or-later
// The patch decoders: xdelta3's own patches with each of its secondary
// compressors, with and without window checksums and application header, in
// one window or many, decode to exactly what xdelta3 makes of them, kept as
// the runs that differ from the source; the fixture writers of IPS, PPF and
// BPS agree byte for byte with patches written out by hand, and what they
// make decodes to the file they describe; a patch for another file is
// refused by its own check; every prefix of a patch, and patches with
// hostile sizes, fail cleanly.

#include "data/Journal.h"
#include "data/Vcdiff.h"
#include "data/patch/PatchDecode.h"
#include "data/patch/Secondary.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoTools.h"
#include "tests/fixtures/PatchWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::TBpsAction;
using fixtures::TIpsRecord;
using fixtures::TPpfOptions;
using fixtures::TPpfRecord;
using Bytes = std::vector<uint8_t>;

#ifdef _WIN32
#define SKIP_WITHOUT_XDELTA3() GTEST_SKIP() << "xdelta3 is only run on POSIX systems"
#else
#define SKIP_WITHOUT_XDELTA3()   \
    if (!FindProgram("xdelta3")) \
    GTEST_SKIP() << "xdelta3 is not installed (Debian package xdelta3)"
#endif

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `size` bytes of the synthetic executable's pattern (cheap enough for the
// case tables, which every test process builds).
Bytes Fixture(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = fixtures::TExeImage::PatternByte(static_cast<int64_t>(i));
    return bytes;
}

// A modder's edit of the fixture: short texts every 997 bytes and longer
// stretches from a small alphabet, compressible enough that xdelta3 uses
// every secondary compressor on it, and once every byte value (so that the
// adaptive Huffman coder meets its last unseen byte).
Bytes Edited(const Bytes& source, size_t grow = 0)
{
    Bytes target = source;
    for (size_t i = 0; i < 256 && 40000 + i < target.size(); ++i)
        target[40000 + i] = static_cast<uint8_t>(i);
    const char* const text = "HELLO WORLD!";
    for (size_t at = 0; at + 12 <= target.size(); at += 997)
        std::memcpy(target.data() + at, text, 12);
    uint32_t state = 5;
    for (size_t at = 5000; at + 300 <= target.size(); at += 20011)
        for (size_t i = 0; i < 300; ++i) {
            state = state * 1664525u + 1013904223u;
            target[at + i] = static_cast<uint8_t>("abcab "[(state >> 24) % 6]);
        }
    for (size_t i = 0; i < grow; ++i)
        target.push_back(static_cast<uint8_t>("grown"[i % 5]));
    return target;
}

TPatchSource SourceOf(const Bytes& bytes)
{
    TPatchSource source;
    source.Size = static_cast<int64_t>(bytes.size());
    source.Read = [&bytes](int64_t offset, std::span<uint8_t> out) {
        std::memcpy(out.data(), bytes.data() + offset, out.size());
        return true;
    };
    return source;
}

TStatus Decode(const Bytes& patch, const Bytes& source, TDecodedPatch* out, const TPatchLimits& limits = {})
{
    return DecodePatch(patch, SourceOf(source), out, limits);
}

// The source with the decoded runs written over it, at the decoded size.
Bytes Applied(const Bytes& source, const TDecodedPatch& decoded)
{
    Bytes result = source;
    result.resize(static_cast<size_t>(decoded.TargetSize));
    for (const TPatchRun& run : decoded.Changes)
        std::copy(run.Bytes.begin(), run.Bytes.end(), result.begin() + run.Offset);
    return result;
}

// The runs are sorted, apart (a run that touched the next would have been
// joined), inside the patched file, and every byte differs from the source
// where the source has one.
void ExpectOnlyDifferences(const Bytes& source, const TDecodedPatch& decoded)
{
    int64_t lastEnd = -1;
    for (const TPatchRun& run : decoded.Changes) {
        ASSERT_FALSE(run.Bytes.empty());
        ASSERT_GT(run.Offset, lastEnd) << "runs out of order, overlapping or touching at " << run.Offset;
        lastEnd = run.Offset + static_cast<int64_t>(run.Bytes.size());
        ASSERT_LE(lastEnd, decoded.TargetSize);
        for (size_t i = 0; i < run.Bytes.size(); ++i) {
            const size_t at = static_cast<size_t>(run.Offset) + i;
            if (at < source.size()) {
                ASSERT_NE(run.Bytes[i], source[at]) << "an unchanged byte kept at " << at;
            }
        }
    }
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// ---- xdelta3's own patches ----

struct TXdeltaCase {
    const char* Name;
    std::vector<std::string> Flags;  // after -e
    uint8_t Secondary;               // the id in the header, 0 for none
    bool Checksums;
    bool AppHeader;
    size_t Grow = 0;  // bytes the target has beyond the source
};

class XdeltaPatch : public ::testing::TestWithParam<TXdeltaCase> {};

TEST_P(XdeltaPatch, DecodesToWhatXdelta3Makes)
{
    SKIP_WITHOUT_XDELTA3();
    const TXdeltaCase& c = GetParam();
    testsupport::TTempDir dir;
    const Bytes source = Fixture(384 << 10);
    const Bytes target = Edited(source, c.Grow);
    WriteFile(dir / "source", source);
    WriteFile(dir / "target", target);
    std::vector<std::string> argv = {"xdelta3", "-e", "-f"};
    argv.insert(argv.end(), c.Flags.begin(), c.Flags.end());
    argv.insert(argv.end(), {"-s", (dir / "source").string(), (dir / "target").string(), (dir / "patch").string()});
    ASSERT_TRUE(RunProgram(argv)) << c.Name;
    const Bytes patch = fixtures::ReadWholeFile(dir / "patch");
    ASSERT_GE(patch.size(), 6u);

    // The header says what the case is about: the secondary compressor really
    // is set (xdelta3 leaves it out where it does not help), and at least one
    // section of a window is compressed with it.
    EXPECT_EQ((patch[4] & 0x01) != 0, c.Secondary != 0);
    EXPECT_EQ((patch[4] & 0x04) != 0, c.AppHeader);
    if (c.Secondary != 0) {
        EXPECT_EQ(patch[5], c.Secondary);
        ASSERT_TRUE(RunProgram({"xdelta3", "printhdrs", (dir / "patch").string()}, dir / "headers"));
        const Bytes headers = fixtures::ReadWholeFile(dir / "headers");
        const std::string text(headers.begin(), headers.end());
        EXPECT_NE(text.find("COMP"), std::string::npos) << "no section is compressed:\n" << text;
    }
    if (std::string(c.Name).ends_with("_windows")) {
        ASSERT_TRUE(RunProgram({"xdelta3", "printhdrs", (dir / "patch").string()}, dir / "headers"));
        const Bytes headers = fixtures::ReadWholeFile(dir / "headers");
        EXPECT_NE(std::string(headers.begin(), headers.end()).find("window number:         2"), std::string::npos)
            << "one window only";
    }
    // xdelta3's decoder agrees with the target, so the patch is the one meant.
    ASSERT_TRUE(RunProgram({"xdelta3", "-d", "-f", "-s", (dir / "source").string(), (dir / "patch").string(),
                            (dir / "decoded").string()}));
    ASSERT_EQ(fixtures::ReadWholeFile(dir / "decoded"), target);

    TDecodedPatch decoded;
    const TStatus status = Decode(patch, source, &decoded);
    ASSERT_TRUE(status) << status.Reason();
    EXPECT_EQ(decoded.Format, TPatchFormat::Vcdiff);
    EXPECT_EQ(decoded.Check, c.Checksums ? TSourceCheck::Matched : TSourceCheck::None);
    EXPECT_EQ(decoded.TargetSize, static_cast<int64_t>(target.size()));
    EXPECT_EQ(Applied(source, decoded), target);
    ExpectOnlyDifferences(source, decoded);
}

INSTANTIATE_TEST_SUITE_P(
    PatchDecodeTest, XdeltaPatch,
    ::testing::Values(TXdeltaCase{"none", {"-S", "none"}, 0, true, true},
                      TXdeltaCase{"lzma", {"-S", "lzma"}, 2, true, true},
                      TXdeltaCase{"djw", {"-S", "djw"}, 1, true, true},
                      TXdeltaCase{"fgk", {"-S", "fgk"}, 16, true, true},
                      TXdeltaCase{"none_unchecked", {"-S", "none", "-n"}, 0, false, true},
                      TXdeltaCase{"lzma_unchecked", {"-S", "lzma", "-n"}, 2, false, true},
                      TXdeltaCase{"djw_unchecked", {"-S", "djw", "-n"}, 1, false, true},
                      TXdeltaCase{"fgk_unchecked", {"-S", "fgk", "-n"}, 16, false, true},
                      TXdeltaCase{"lzma_without_app_header", {"-S", "lzma", "-A"}, 2, true, false},
                      TXdeltaCase{"none_own_app_header", {"-S", "none", "-A=made by a modder"}, 0, true, true},
                      // Many windows: the xz stream carries on from one to the next.
                      TXdeltaCase{"none_windows", {"-S", "none", "-W", "16384"}, 0, true, true},
                      TXdeltaCase{"lzma_windows", {"-S", "lzma", "-W", "16384"}, 2, true, true},
                      TXdeltaCase{"djw_windows", {"-S", "djw", "-W", "16384"}, 1, true, true},
                      // A target longer than the source: the bytes beyond are changes.
                      TXdeltaCase{"none_longer", {"-S", "none"}, 0, true, true, 1000},
                      TXdeltaCase{"lzma_longer_unchecked", {"-S", "lzma", "-n"}, 2, false, true, 70000}),
    [](const ::testing::TestParamInfo<TXdeltaCase>& info) { return std::string(info.param.Name); });

// Our own patch writer's windows decode to the same runs as the change.
TEST(PatchDecodeTest, OwnVcdiffWriterRoundTrips)
{
    const Bytes source = Fixture(64 << 10);
    Bytes target = source;
    for (size_t at : {size_t{0}, size_t{4095}, size_t{4096}, size_t{30000}, target.size() - 1})
        target[at] ^= 0x5A;
    Bytes patch;
    ASSERT_TRUE(EncodeVcdiff(source, target, &patch, 4096));
    TDecodedPatch decoded;
    ASSERT_TRUE(Decode(patch, source, &decoded));
    EXPECT_EQ(decoded.Check, TSourceCheck::Matched);
    ASSERT_EQ(decoded.Changes.size(), 4u);  // 4095 and 4096 are one run across two windows
    EXPECT_EQ(decoded.Changes[1], (TPatchRun{4095, {target[4095], target[4096]}}));
    EXPECT_EQ(Applied(source, decoded), target);
}

// ---- VCDIFF windows written out by hand ----

void PutVarint(Bytes& out, uint64_t value)
{
    uint8_t digits[10];
    int n = 0;
    do {
        digits[n++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (n-- > 0)
        out.push_back(static_cast<uint8_t>(digits[n] | (n > 0 ? 0x80 : 0)));
}

struct TWindow {
    uint8_t Indicator = 0;
    uint64_t CopyLength = 0, CopyOffset = 0, TargetLength = 0;
    uint8_t Delta = 0;
    Bytes Data, Inst, Addr;
};

Bytes VcdiffHeader(uint8_t indicator = 0, Bytes extra = {})
{
    Bytes out = {0xD6, 0xC3, 0xC4, 0x00, indicator};
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

void PutWindow(Bytes& out, const TWindow& w)
{
    out.push_back(w.Indicator);
    if (w.Indicator & 0x03) {
        PutVarint(out, w.CopyLength);
        PutVarint(out, w.CopyOffset);
    }
    Bytes encoding;
    PutVarint(encoding, w.TargetLength);
    encoding.push_back(w.Delta);
    PutVarint(encoding, w.Data.size());
    PutVarint(encoding, w.Inst.size());
    PutVarint(encoding, w.Addr.size());
    for (const Bytes* section : {&w.Data, &w.Inst, &w.Addr})
        encoding.insert(encoding.end(), section->begin(), section->end());
    PutVarint(out, encoding.size());
    out.insert(out.end(), encoding.begin(), encoding.end());
}

// Default code table opcodes.
constexpr uint8_t AddSize(int size) { return static_cast<uint8_t>(1 + size); }                              // 1..17
constexpr uint8_t CopySize(int size, int mode) { return static_cast<uint8_t>(19 + 16 * mode + size - 3); }  // 4..18

TEST(PatchDecodeTest, TargetWindowsCopyFromWhatIsAlreadyMade)
{
    const Bytes source(24, 0x11);
    Bytes patch = VcdiffHeader();
    // Window 0: "ABCDEFGH" added, then a copy within the window that
    // overlaps itself: "Z" and five more "Z".
    PutWindow(patch, {0, 0, 0, 14, 0, Text("ABCDEFGHZ"), {AddSize(9), 0x13 /* COPY, size follows */, 5}, {8}});
    // Window 1 copies window 0's first 8 bytes from the target (VCD_TARGET);
    // the bytes of window 1 that equal the source are not changes.
    PutWindow(patch, {0x02, 8, 0, 10, 0, {0x11, 0x11}, {CopySize(8, 0), AddSize(2)}, {0}});
    TDecodedPatch decoded;
    const TStatus status = Decode(patch, source, &decoded);
    ASSERT_TRUE(status) << status.Reason();
    EXPECT_EQ(decoded.TargetSize, 24);
    EXPECT_EQ(decoded.Check, TSourceCheck::None);
    ASSERT_EQ(decoded.Changes.size(), 1u);
    EXPECT_EQ(decoded.Changes[0], (TPatchRun{0, Text("ABCDEFGHZZZZZZABCDEFGH")}));
}

// xdelta3's command line codes every section with one Huffman table; its
// library may use up to eight, chosen per sector. Two tables over "A", "B"
// and "C" (the first with A = 0, B = 10, C = 11, the second with B = 0,
// A = 10, C = 11), sectors of 5 bytes, the first sector with the first
// table and the second with the second: "0" is A in one and B in the other.
// Bits, from each byte's lowest up:
//   001 00000 (two tables, sectors of 5)
//   1000, then 15 code-length-code lengths 1 2 4 4 0 0 0 0 0 0 0 0 4 0 4
//   the lengths: run of 65 zeros (0 10 0 0 0 0), 1 (1111), 2 (1110),
//   a run of one (0), 0 (1101), a run of 187 (0 0 10 10 10 10 0); the
//   second table, only where the first has a code: 2 (1100), 1 (1101),
//   2 (1100)
//   selector code lengths 001 000 001, selectors 0 1 (a run, then
//   position 1), then ten 0 bits.
TEST(PatchDecodeTest, StaticHuffmanWithSeveralTables)
{
    const Bytes stream = {0x04, 0x81, 0x24, 0x02, 0x00, 0x00, 0x00, 0x20, 0x20,
                          0x82, 0x3F, 0x4B, 0x95, 0xD9, 0x21, 0x28, 0x00};
    const std::unique_ptr<patchdecode::TSecondaryDecoder> djw = patchdecode::MakeDjwDecoder();
    Bytes out;
    TStatus status = djw->Decode(stream, 10, &out);
    ASSERT_TRUE(status) << status.Reason();
    EXPECT_EQ(out, Text("AAAAABBBBB"));
    // One byte more than the bits hold, or one byte of input left over.
    status = djw->Decode(stream, 11, &out);
    EXPECT_NE(status.Reason().find("ends early"), std::string::npos) << status.Reason();
    status = djw->Decode(Cat({stream, {0}}), 10, &out);
    EXPECT_NE(status.Reason().find("left over"), std::string::npos) << status.Reason();
}

// A window's copy window in the source may be the whole source (encoders
// other than xdelta3 take the whole file as the segment): it is read as the
// copies need it, so the window limit holds only for the target window.
TEST(PatchDecodeTest, SourceCopyWindowBeyondTheWindowLimit)
{
    const Bytes source = Fixture(64 << 10);
    Bytes patch = VcdiffHeader();
    // Four bytes from near the source's end, then four added.
    PutWindow(patch, {0x01, source.size(), 0, 8, 0, Text("WXYZ"), {CopySize(4, 0), AddSize(4)}, {0x83, 0xD4, 0x60}});
    TPatchLimits limits;
    limits.MaxWindowBytes = 1024;
    TDecodedPatch decoded;
    const TStatus status = Decode(patch, source, &decoded, limits);
    ASSERT_TRUE(status) << status.Reason();
    Bytes expected(source.begin() + 60000, source.begin() + 60004);
    expected.insert(expected.end(), {'W', 'X', 'Y', 'Z'});
    EXPECT_EQ(decoded.TargetSize, 8);  // a file of 8 bytes, made from the whole source
    EXPECT_EQ(Applied(source, decoded), expected);
    ExpectOnlyDifferences(source, decoded);
}

// ---- the fixture writers against bytes written out by hand ----

struct THandCase {
    const char* Name;
    Bytes Written;   // by the fixture writer
    Bytes Expected;  // by hand, from the format's description
    Bytes Source;
    TPatchFormat Format;
    std::vector<TPatchRun> Changes;
    int64_t TargetSize;
};

class HandWritten : public ::testing::TestWithParam<THandCase> {};

TEST_P(HandWritten, WriterAndDecoderAgreeWithTheBytes)
{
    const THandCase& c = GetParam();
    EXPECT_EQ(c.Written, c.Expected);
    TDecodedPatch decoded;
    const TStatus status = Decode(c.Expected, c.Source, &decoded);
    ASSERT_TRUE(status) << status.Reason();
    EXPECT_EQ(decoded.Format, c.Format);
    EXPECT_EQ(decoded.Changes, c.Changes);
    EXPECT_EQ(decoded.TargetSize, c.TargetSize);
}

Bytes Le32(uint32_t value) { return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}; }

Bytes Padded(const std::string& text) { return Text(text + std::string(50 - text.size(), ' ')); }

std::vector<THandCase> HandCases()
{
    std::vector<THandCase> cases;
    const Bytes zeros(0x300, 0);
    {
        const std::vector<TIpsRecord> records = {{0x000102, {0xAA, 0xBB}}, {0x000010, {}, 3, 0x55}};
        cases.push_back({"ips_runs_and_cut",
                         fixtures::WriteIps(records, 0x000200),
                         Cat({Text("PATCH"),
                              {0x00, 0x01, 0x02, 0x00, 0x02, 0xAA, 0xBB},
                              {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0x55},
                              Text("EOF"),
                              {0x00, 0x02, 0x00}}),
                         zeros,
                         TPatchFormat::Ips,
                         {{0x10, {0x55, 0x55, 0x55}}, {0x102, {0xAA, 0xBB}}},
                         0x200});
    }
    {
        // The description's own examples, moved to small offsets.
        TPpfOptions options;
        options.Version = 1;
        options.Description = "hand";
        const std::vector<TPpfRecord> records = {{0x1D0, {1, 2, 3}, {}, 0, 0}, {0x2D0, {}, {}, 0x10, 0xFF}};
        cases.push_back({"ppf1",
                         fixtures::WritePpf(options, records),
                         Cat({Text("PPF10"),
                              {0x00},
                              Padded("hand"),
                              {0xD0, 0x01, 0x00, 0x00, 0x03, 1, 2, 3},
                              {0xD0, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x10}}),
                         zeros,
                         TPatchFormat::Ppf1,
                         {{0x1D0, {1, 2, 3}}, {0x2D0, Bytes(0x10, 0xFF)}},
                         0x300});
    }
    {
        TPpfOptions options;
        options.Version = 3;
        options.Description = "three";
        options.Undo = true;
        options.FileIdDiz = "hi";
        const std::vector<TPpfRecord> records = {{0x0102030405, {7, 8}, {0, 0}}};
        cases.push_back({"ppf3_undo_and_file_id",
                         fixtures::WritePpf(options, records),
                         Cat({Text("PPF30"),
                              {0x02},
                              Padded("three"),
                              {0x00, 0x00, 0x01, 0x00},
                              {0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 7, 8, 0, 0},
                              Text("@BEGIN_FILE_ID.DIZhi@END_FILE_ID.DIZ"),
                              {0x02, 0x00}}),
                         zeros,
                         TPatchFormat::Ppf3,
                         {{0x0102030405, {7, 8}}},
                         0x0102030405 + 2});
    }
    {
        // SourceRead 2, TargetRead "xy", SourceCopy 2 from 0, TargetCopy 3
        // from 4, which reads the byte it makes.
        const Bytes source = Text("ABCDEFGH");
        const std::vector<TBpsAction> actions = {{TBpsAction::SourceRead, 2, {}, 0},
                                                 {TBpsAction::TargetRead, 2, Text("xy"), 0},
                                                 {TBpsAction::SourceCopy, 2, {}, 0},
                                                 {TBpsAction::TargetCopy, 3, {}, 4}};
        const Bytes body = Cat({Text("BPS1"),
                                {0x88, 0x89, 0x80},
                                {0x84},
                                {0x85, 'x', 'y'},
                                {0x86, 0x80},
                                {0x8B, 0x88},
                                Le32(Crc32(source)),
                                Le32(Crc32(Text("ABxyABABA")))});
        // "ABxyABABA" against "ABCDEFGH": bytes 2 to 7 differ, and byte 8
        // lies beyond the source.
        cases.push_back({"bps_every_action",
                         fixtures::WriteBps(source, actions),
                         Cat({body, Le32(Crc32(body))}),
                         source,
                         TPatchFormat::Bps,
                         {{2, Text("xyABABA")}},
                         9});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PatchDecodeTest, HandWritten, ::testing::ValuesIn(HandCases()),
                         [](const ::testing::TestParamInfo<THandCase>& info) { return std::string(info.param.Name); });

// ---- patches from the writers on the fixture ----

// A patch of each format with the same edits, checked by its own check
// where it has one.
struct TFormatCase {
    const char* Name;
    TPatchFormat Format;
    TSourceCheck Check;
};

class WrittenPatch : public ::testing::TestWithParam<TFormatCase> {};

Bytes Block(const Bytes& source, size_t at) { return Bytes(source.begin() + at, source.begin() + at + 1024); }

// The patch of `format` that turns `source` into `target` (same size).
Bytes WrittenFor(TPatchFormat format, const Bytes& source, const Bytes& target)
{
    struct TRun {
        size_t At;
        Bytes New, Old;
    };
    std::vector<TRun> runs;
    for (size_t at = 0; at < target.size();) {
        if (source[at] == target[at]) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < target.size() && source[end] != target[end] && end - at < 255)
            ++end;
        runs.push_back(
            {at, Bytes(target.begin() + at, target.begin() + end), Bytes(source.begin() + at, source.begin() + end)});
        at = end;
    }
    if (format == TPatchFormat::Ips) {
        std::vector<TIpsRecord> records;
        for (const TRun& run : runs)
            records.push_back({static_cast<uint32_t>(run.At), run.New});
        return fixtures::WriteIps(records);
    }
    if (format == TPatchFormat::Bps)
        return fixtures::WriteBps(source, fixtures::BpsActionsFor(source, target), "<?xml version=\"1.0\"?>");
    TPpfOptions options;
    options.Version = format == TPatchFormat::Ppf1 ? 1 : format == TPatchFormat::Ppf2 ? 2 : 3;
    options.Description = "balance patch";
    options.SourceSize = static_cast<uint32_t>(source.size());
    if (options.Version == 2)
        options.Block = Block(source, 0x9320);
    if (options.Version == 3)
        options.Undo = true;
    options.FileIdDiz = options.Version >= 2 ? "made for the fixture" : "";
    std::vector<TPpfRecord> records;
    for (const TRun& run : runs)
        records.push_back({run.At, run.New, run.Old, 0, 0});
    return fixtures::WritePpf(options, records);
}

TEST_P(WrittenPatch, DecodesToTheEditedFile)
{
    const TFormatCase& c = GetParam();
    const Bytes source = Fixture(384 << 10);
    const Bytes target = Edited(source);
    const Bytes patch = WrittenFor(c.Format, source, target);
    EXPECT_EQ(DetectPatchFormat(patch), c.Format);
    TDecodedPatch decoded;
    const TStatus status = Decode(patch, source, &decoded);
    ASSERT_TRUE(status) << status.Reason();
    EXPECT_EQ(decoded.Format, c.Format);
    EXPECT_EQ(decoded.Check, c.Check);
    EXPECT_EQ(Applied(source, decoded), target);
    ExpectOnlyDifferences(source, decoded);
    if (c.Format == TPatchFormat::Ppf2 || c.Format == TPatchFormat::Ppf3) {
        EXPECT_EQ(decoded.Description, "balance patch\n\nmade for the fixture");
    }
    if (c.Format == TPatchFormat::Bps) {
        EXPECT_EQ(decoded.Description, "<?xml version=\"1.0\"?>");
    }
}

INSTANTIATE_TEST_SUITE_P(PatchDecodeTest, WrittenPatch,
                         ::testing::Values(TFormatCase{"ips", TPatchFormat::Ips, TSourceCheck::None},
                                           TFormatCase{"ppf1", TPatchFormat::Ppf1, TSourceCheck::None},
                                           TFormatCase{"ppf2", TPatchFormat::Ppf2, TSourceCheck::Matched},
                                           TFormatCase{"ppf3", TPatchFormat::Ppf3, TSourceCheck::Matched},
                                           TFormatCase{"bps", TPatchFormat::Bps, TSourceCheck::Matched}),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) {
                             return std::string(info.param.Name);
                         });

// Records applied in order, the later one over the earlier; bytes a record
// writes that equal the source are no change; records beyond the source's
// end make the file longer.
TEST(PatchDecodeTest, OverlappingRecordsLaterWins)
{
    const Bytes source(64, 0x20);
    const std::vector<std::vector<TIpsRecord>> cases = {
        {{4, Text("aaaa")}, {6, Text("bbbb")}},                     // the later one overlaps the end
        {{6, Text("bbbb")}, {4, Text("aaaa")}},                     // ... and the start
        {{2, Text("cccccccccc")}, {5, Text("d")}, {2, Text("e")}},  // inside, and at the same place
        {{10, {}, 20, 0x41}, {12, Text("  ")}, {20, Text("f")}},    // a run, partly back to the source
        {{60, Text("gggggggg")}, {62, {}, 2, 0x20}},                // beyond the end, a run of the source's byte
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Bytes expected = source;
        for (const TIpsRecord& record : cases[i]) {
            const Bytes bytes = record.Bytes.empty() ? Bytes(record.RunCount, record.RunValue) : record.Bytes;
            if (record.Offset + bytes.size() > expected.size())
                expected.resize(record.Offset + bytes.size(), 0);
            std::copy(bytes.begin(), bytes.end(), expected.begin() + record.Offset);
        }
        TDecodedPatch decoded;
        ASSERT_TRUE(Decode(fixtures::WriteIps(cases[i]), source, &decoded)) << "case " << i;
        EXPECT_EQ(Applied(source, decoded), expected) << "case " << i;
        ExpectOnlyDifferences(source, decoded);
    }
}

// ---- a patch for another file ----

struct TWrongSourceCase {
    const char* Name;
    Bytes Patch;
    Bytes Source;  // the file it is applied to
    std::string Says;
};

class WrongSource : public ::testing::TestWithParam<TWrongSourceCase> {};

TEST_P(WrongSource, IsRefusedWithWhatDiffers)
{
    const TWrongSourceCase& c = GetParam();
    TDecodedPatch decoded;
    const TStatus status = Decode(c.Patch, c.Source, &decoded);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Code(), TReason::PatchMismatch) << status.Reason();
    EXPECT_NE(status.Reason().find("the patch is for another file: "), std::string::npos) << status.Reason();
    EXPECT_NE(status.Reason().find(c.Says), std::string::npos) << status.Reason();
    EXPECT_TRUE(decoded.Changes.empty());
}

std::vector<TWrongSourceCase> WrongSourceCases()
{
    const Bytes source = Fixture(64 << 10);
    const Bytes target = Edited(source);
    Bytes other = source;
    other[0x9320 + 100] ^= 1;  // inside the PPF validation block
    other[3000] ^= 1;          // under a copy of every VCDIFF window
    Bytes vcdiff;
    EncodeVcdiff(source, target, &vcdiff);
    std::vector<TWrongSourceCase> cases;
    cases.push_back({"vcdiff_window_checksum", vcdiff, other, "checksum of the target window"});
    cases.push_back({"vcdiff_source_too_short", vcdiff, Bytes(source.begin(), source.end() - 1),
                     "copies from beyond the end of the source"});
    cases.push_back(
        {"bps_source_checksum", WrittenFor(TPatchFormat::Bps, source, target), other, "source checksum differs"});
    cases.push_back({"bps_source_size", WrittenFor(TPatchFormat::Bps, source, target),
                     Bytes(source.begin(), source.end() - 1), "source's size differs"});
    cases.push_back({"ppf2_block", WrittenFor(TPatchFormat::Ppf2, source, target), other, "validation block"});
    cases.push_back(
        {"ppf2_size", WrittenFor(TPatchFormat::Ppf2, source, target), Cat({source, {0}}), "source's size differs"});
    cases.push_back({"ppf3_undo_data", WrittenFor(TPatchFormat::Ppf3, source, target),
                     [&] {
                         Bytes under = source;
                         under[997] ^= 1;  // a byte the first text replaces
                         return under;
                     }(),
                     "undo data differs"});
    // The 3.0 block lies where the image type says.
    for (const auto& [type, at] :
         {std::pair{uint8_t{0}, size_t{0x9320}}, {uint8_t{1}, size_t{0x80A0}}, {uint8_t{2}, size_t{0x8000}}}) {
        TPpfOptions options;
        options.ImageType = type;
        options.Block = Block(source, at);
        Bytes moved = source;
        moved[at + 1023] ^= 1;
        cases.push_back({"", fixtures::WritePpf(options, std::vector<TPpfRecord>{{10, {1}, {}, 0, 0}}), moved,
                         "from the source at offset " + std::to_string(at)});
    }
    cases[cases.size() - 3].Name = "ppf3_block_bin";
    cases[cases.size() - 2].Name = "ppf3_block_gi";
    cases[cases.size() - 1].Name = "ppf3_block_iso";
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PatchDecodeTest, WrongSource, ::testing::ValuesIn(WrongSourceCases()),
                         [](const ::testing::TestParamInfo<TWrongSourceCase>& info) {
                             return std::string(info.param.Name);
                         });

// Without checksums there is nothing to tell another file by: the patch
// decodes and says that it was not checked.
TEST(PatchDecodeTest, UncheckedPatchesSayTheyWereNotChecked)
{
    SKIP_WITHOUT_XDELTA3();
    testsupport::TTempDir dir;
    const Bytes source = Fixture(64 << 10);
    WriteFile(dir / "source", source);
    WriteFile(dir / "target", Edited(source));
    ASSERT_TRUE(RunProgram({"xdelta3", "-e", "-f", "-n", "-s", (dir / "source").string(), (dir / "target").string(),
                            (dir / "patch").string()}));
    Bytes other = source;
    other[3000] ^= 1;
    TDecodedPatch decoded;
    ASSERT_TRUE(Decode(fixtures::ReadWholeFile(dir / "patch"), other, &decoded));
    EXPECT_EQ(decoded.Check, TSourceCheck::None);
    ASSERT_TRUE(Decode(WrittenFor(TPatchFormat::Ips, source, Edited(source)), other, &decoded));
    EXPECT_EQ(decoded.Check, TSourceCheck::None);
}

// ---- broken and hostile patches ----

// Every prefix of a small patch of each kind fails cleanly (a broken patch,
// or a patch for another file), or decodes to less than the whole (fewer
// windows or records, no file_id.diz): never the same result, never a crash.
TEST(PatchDecodeTest, EveryPrefixFailsCleanly)
{
    const Bytes source = Fixture(40 << 10);
    Bytes target = source;
    for (size_t at = 0; at < target.size(); at += 4099)
        std::memcpy(target.data() + at, "HELLO", 5);
    std::vector<std::pair<std::string, Bytes>> patches;
    Bytes vcdiff;
    ASSERT_TRUE(EncodeVcdiff(source, target, &vcdiff, 16384));
    patches.emplace_back("vcdiff", vcdiff);
    for (TPatchFormat format :
         {TPatchFormat::Ips, TPatchFormat::Ppf1, TPatchFormat::Ppf2, TPatchFormat::Ppf3, TPatchFormat::Bps})
        patches.emplace_back(PatchFormatName(format), WrittenFor(format, source, target));
#ifndef _WIN32
    if (FindProgram("xdelta3")) {
        testsupport::TTempDir dir;
        WriteFile(dir / "source", source);
        WriteFile(dir / "target", Edited(source));
        for (const char* mode : {"lzma", "djw", "fgk"}) {
            ASSERT_TRUE(RunProgram({"xdelta3", "-e", "-f", "-S", mode, "-s", (dir / "source").string(),
                                    (dir / "target").string(), (dir / "patch").string()}));
            patches.emplace_back(mode, fixtures::ReadWholeFile(dir / "patch"));
        }
    }
#endif
    for (const auto& [name, patch] : patches) {
        TDecodedPatch whole;
        ASSERT_TRUE(Decode(patch, source, &whole)) << name;
        for (size_t length = 0; length < patch.size(); ++length) {
            const Bytes prefix(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(length));
            TDecodedPatch decoded;
            const TStatus status = Decode(prefix, source, &decoded);
            if (status) {
                EXPECT_TRUE(decoded.Changes != whole.Changes || decoded.TargetSize != whole.TargetSize ||
                            decoded.Description != whole.Description)
                    << name << ": the first " << length << " bytes decode like the whole patch";
            } else {
                EXPECT_TRUE(status.Code() == TReason::MalformedPatch || status.Code() == TReason::PatchMismatch)
                    << name << " cut at " << length << ": " << status.Reason();
                EXPECT_TRUE(decoded.Changes.empty());
            }
        }
    }
}

struct THostileCase {
    const char* Name;
    Bytes Patch;
    const char* Says;
};

class HostilePatch : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostilePatch, FailsWithoutTrustingItsSizes)
{
    const THostileCase& c = GetParam();
    const Bytes source = Fixture(64 << 10);
    TDecodedPatch decoded;
    const TStatus status = Decode(c.Patch, source, &decoded);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Code(), TReason::MalformedPatch) << status.Reason();
    EXPECT_NE(status.Reason().find(c.Says), std::string::npos) << status.Reason();
}

// A BPS patch with the given header numbers and body, its checksums right.
Bytes Bps(const Bytes& source, std::initializer_list<uint64_t> numbers, const Bytes& body)
{
    Bytes out = Text("BPS1");
    for (uint64_t value : numbers)
        for (;;) {
            const uint8_t digit = value & 0x7F;
            value >>= 7;
            if (value == 0) {
                out.push_back(0x80 | digit);
                break;
            }
            out.push_back(digit);
            --value;
        }
    out.insert(out.end(), body.begin(), body.end());
    const Bytes crcs = Cat({Le32(Crc32(source)), Le32(0)});
    out.insert(out.end(), crcs.begin(), crcs.end());
    const Bytes own = Le32(Crc32(out));
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

std::vector<THostileCase> HostileCases()
{
    const Bytes source = Fixture(64 << 10);
    const uint64_t huge = uint64_t(1) << 40;
    std::vector<THostileCase> cases;
    auto window = [](const TWindow& w, Bytes header = VcdiffHeader()) {
        PutWindow(header, w);
        return header;
    };
    cases.push_back({"vcdiff_target_window", window({0, 0, 0, huge, 0, {}, {}, {}}), "target window of"});
    cases.push_back({"vcdiff_target_copy_window", window({0x02, huge, 0, 10, 0, {}, {}, {}}), "copy window of"});
    cases.push_back({"vcdiff_source_copy_window", window({0x01, huge * 2, 0, 10, 0, {}, {}, {}}), "beyond any file"});
    {
        Bytes patch = VcdiffHeader();
        PutWindow(patch, {0, 0, 0, 10, 0, Bytes(10, 1), {AddSize(10)}, {}});
        patch[6] += 100;  // the encoding length now runs past the end
        cases.push_back({"vcdiff_encoding_length", patch, "runs past the end of the patch"});
    }
    {
        Bytes patch = VcdiffHeader();
        Bytes varint;
        PutVarint(varint, huge);
        patch.push_back(0);
        PutVarint(patch, 4 + varint.size());
        PutVarint(patch, 10);
        patch.push_back(0);
        patch.insert(patch.end(), varint.begin(), varint.end());  // the data section's length
        patch.insert(patch.end(), {0, 0});
        cases.push_back({"vcdiff_section_length", patch, "runs past the end of the patch"});
    }
    // Compressed sections that claim more bytes than the limit, or than
    // eight per compressed byte.
    cases.push_back({"vcdiff_secondary_size",
                     window({0, 0, 0, 10, 1, {0xC0, 0x80, 0x80, 0x00, 1, 2}, {AddSize(10)}, {}}, VcdiffHeader(1, {1})),
                     "out of range"});
    cases.push_back({"vcdiff_secondary_expansion",
                     window({0, 0, 0, 10, 1, {0x87, 0x68, 1, 2}, {AddSize(10)}, {}}, VcdiffHeader(1, {16})),
                     "claims 1000 bytes from 2"});
    cases.push_back({"vcdiff_integer", Cat({VcdiffHeader(4), Bytes(11, 0xFF)}), "application header"});
    cases.push_back({"vcdiff_secondary_unknown", VcdiffHeader(1, {7}), "unknown secondary compressor 7"});
    cases.push_back({"vcdiff_code_table", VcdiffHeader(2, {4, 1, 2, 3, 4}), "own code table"});
    cases.push_back({"vcdiff_add_past_window", window({0, 0, 0, 4, 0, Bytes(10, 1), {AddSize(10)}, {}}),
                     "more than the target window holds"});
    cases.push_back({"vcdiff_copy_ahead", window({0, 0, 0, 4, 0, {}, {CopySize(4, 0)}, {3}}), "not yet made"});
    cases.push_back(
        {"ips_record_length", Cat({Text("PATCH"), {0, 0, 1, 0xFF, 0xFF, 1, 2}, Text("EOF")}), "a record ends early"});
    cases.push_back({"ips_no_eof", Cat({Text("PATCH"), {0, 0, 1, 0, 1, 9}}), "without \"EOF\""});
    cases.push_back({"ips_cut_beyond", fixtures::WriteIps(std::vector<TIpsRecord>{{1, {1}}}, 1 << 20),
                     "larger than the patched file"});
    cases.push_back({"ppf3_offset",
                     fixtures::WritePpf(TPpfOptions{}, std::vector<TPpfRecord>{{uint64_t(1) << 63, {1}, {}, 0, 0}}),
                     "beyond any file"});
    cases.push_back({"ppf2_short", Cat({Text("PPF20"), {1}, Padded("x"), Le32(1)}), "header ends early"});
    cases.push_back(
        {"bps_target_size", Bps(source, {source.size(), uint64_t(1) << 60, 0}, {}), "larger than the limit"});
    cases.push_back({"bps_metadata_size", Bps(source, {source.size(), 10, huge}, {}), "metadata runs past"});
    cases.push_back({"bps_action_length", Bps(source, {source.size(), 10, 0}, {0x7F, 0x7F, 0x7F, 0x80}),
                     "makes more than the patched file holds"});
    cases.push_back({"bps_copy_outside", Bps(source, {source.size(), 10, 0}, {0xA6, 0x7F, 0x7F, 0x80}),
                     "copy from outside the source"});
    {
        Bytes patch = WrittenFor(TPatchFormat::Bps, source, Edited(source));
        patch[patch.size() / 2] ^= 1;
        cases.push_back({"bps_damaged", patch, "patch's own checksum differs"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PatchDecodeTest, HostilePatch, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<THostileCase>& info) {
                             return std::string(info.param.Name);
                         });

// The limits hold whatever the patch: more changed bytes than allowed, or
// a file larger than allowed, fail before anything more is gathered.
TEST(PatchDecodeTest, LimitsHold)
{
    const Bytes source(1000, 0);
    TPatchLimits limits;
    limits.MaxChangedBytes = 100;
    TDecodedPatch decoded;
    TStatus status = Decode(fixtures::WriteIps(std::vector<TIpsRecord>{{0, {}, 101, 1}}), source, &decoded, limits);
    EXPECT_NE(status.Reason().find("changes more than 100 bytes"), std::string::npos) << status.Reason();
    EXPECT_TRUE(Decode(fixtures::WriteIps(std::vector<TIpsRecord>{{0, {}, 100, 1}}), source, &decoded, limits));

    limits = {};
    limits.MaxWindowBytes = 1000;
    Bytes patch = VcdiffHeader();
    PutWindow(patch, {0, 0, 0, 1001, 0, {7}, {0, 0x87, 0x69}, {}});  // one RUN of 1001
    status = Decode(patch, source, &decoded, limits);
    EXPECT_NE(status.Reason().find("target window of 1001 bytes"), std::string::npos) << status.Reason();
    limits.MaxWindowBytes = 1001;
    ASSERT_TRUE(Decode(patch, source, &decoded, limits));
    EXPECT_EQ(decoded.TargetSize, 1001);
    EXPECT_EQ(decoded.Changes, (std::vector<TPatchRun>{{0, Bytes(1001, 7)}}));

    limits.MaxTargetSize = 1000;
    status = Decode(patch, source, &decoded, limits);
    EXPECT_NE(status.Reason().find("larger than 1000 bytes"), std::string::npos) << status.Reason();
}

// A build without liblzma (QUARNEL_LZMA off) names what it cannot read
// instead of calling the patch broken.
TEST(PatchDecodeTest, LzmaSecondaryNeedsLiblzma)
{
    TDecodedPatch decoded;
    const TStatus status = Decode(VcdiffHeader(1, {2}), Bytes(10, 0), &decoded);
#ifdef QUARNEL_LZMA
    EXPECT_TRUE(status) << status.Reason();
#else
    ASSERT_FALSE(status);
    EXPECT_NE(status.Reason().find("this build cannot read LZMA-compressed patches"), std::string::npos)
        << status.Reason();
#endif
}

TEST(PatchDecodeTest, FormatIsToldByContent)
{
    const std::vector<std::pair<Bytes, TPatchFormat>> cases = {
        {{0xD6, 0xC3, 0xC4, 0x00, 0x00}, TPatchFormat::Vcdiff},
        {{0xD6, 0xC3, 0xC4}, TPatchFormat::Unknown},
        {Text("PPF10"), TPatchFormat::Ppf1},
        {Text("PPF20"), TPatchFormat::Ppf2},
        {Text("PPF30"), TPatchFormat::Ppf3},
        {Text("PPF40"), TPatchFormat::Unknown},
        {Text("PATCH"), TPatchFormat::Ips},
        {Text("PATC"), TPatchFormat::Unknown},
        {Text("BPS1"), TPatchFormat::Bps},
        {Text("UPS1"), TPatchFormat::Unknown},
        {{}, TPatchFormat::Unknown},
    };
    for (const auto& [bytes, format] : cases)
        EXPECT_EQ(DetectPatchFormat(bytes), format) << std::string(bytes.begin(), bytes.end());
    TDecodedPatch decoded;
    const TStatus status = Decode(Text("UPS1...."), Bytes(10, 0), &decoded);
    EXPECT_EQ(status.Code(), TReason::MalformedPatch);
    EXPECT_EQ(decoded.Format, TPatchFormat::Unknown);
}

}  // namespace
