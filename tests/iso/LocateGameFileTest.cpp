// SPDX-License-Identifier: GPL-3.0-or-later
// Where a file holds the executable, as the value both front ends start
// from: its kind, the executable's position, the file's size and why not.

#include "IsoTestSupport.h"
#include "document/OpenGameFile.h"
#include "tests/fixtures/ExeBuilder.h"

#include <fstream>
#include <vector>

namespace {

using TLocate = TIsoTest;
using TKind = TGameFileLocation::TKind;

std::vector<uint8_t> Exe()
{
    const fixtures::TExeImage exe;
    return {exe.Bytes().begin(), exe.Bytes().end()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(TLocate, EachKindOfFileSaysWhatItHoldsAndWhere)
{
    // A copy of the executable under any name; images with EBOOT.BIN (with
    // or without BOOT.BIN), with BOOT.BIN only, with neither; a file of
    // another size not named *.iso; a *.iso that is no image; no file.
    TUmdImageMap both, eboot, boot;
    WriteBytes(Scratch("game.bin"), Exe());
    TUmdImageOptions options;
    ASSERT_TRUE(WriteUmdLikeImage(Scratch("both.iso"), Exe(), options, &both));
    options.WithBoot = false;
    ASSERT_TRUE(WriteUmdLikeImage(Scratch("eboot.ISO"), Exe(), options, &eboot));
    options = {};
    options.WithEboot = false;
    ASSERT_TRUE(WriteUmdLikeImage(Scratch("boot.iso"), Exe(), options, &boot));
    options.WithBoot = false;
    ASSERT_TRUE(WriteUmdLikeImage(Scratch("none.iso"), Exe(), options));
    WriteBytes(Scratch("short.bin"), std::vector<uint8_t>(1000, 0x5A));
    WriteBytes(Scratch("junk.iso"), std::vector<uint8_t>(40000, 0x5A));
    // EBOOT.BIN wins over a BOOT.BIN of the same image, at its own place.
    ASSERT_NE(both.EbootOffset(), both.BootOffset());

    const struct {
        const char* Name;
        TKind Kind;
        int64_t BaseOffset;
        bool WhyFails;
    } cases[] = {
        {"game.bin", TKind::Executable, 0, false},
        {"both.iso", TKind::EbootBin, static_cast<int64_t>(both.EbootOffset()), false},
        {"eboot.ISO", TKind::EbootBin, static_cast<int64_t>(eboot.EbootOffset()), false},
        {"boot.iso", TKind::BootBinOnly, static_cast<int64_t>(boot.BootOffset()), false},
        {"none.iso", TKind::NoExecutable, 0, false},
        {"short.bin", TKind::NotGameFile, 0, false},
        {"junk.iso", TKind::NoExecutable, 0, true},
        {"missing.iso", TKind::Unreadable, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGameFileLocation where = LocateGameFile(Scratch(c.Name));
        EXPECT_EQ(where.Kind, c.Kind);
        EXPECT_EQ(where.BaseOffset, c.BaseOffset);
        EXPECT_EQ(!where.Why, c.WhyFails) << where.Why.Reason();
        EXPECT_EQ(where.Found(),
                  c.Kind == TKind::Executable || c.Kind == TKind::EbootBin || c.Kind == TKind::BootBinOnly);
        if (c.Kind != TKind::Unreadable) {
            std::error_code ec;
            EXPECT_EQ(where.FileSize, static_cast<int64_t>(std::filesystem::file_size(Scratch(c.Name), ec)));
        }

        // The command line's form: the same position, BOOT.BIN only when allowed.
        for (const bool allowBootBin : {false, true}) {
            int64_t base = -1;
            const TStatus located = LocateExecutable(Scratch(c.Name), allowBootBin, &base);
            const bool usable = where.Kind == TKind::Executable || where.Kind == TKind::EbootBin ||
                                (where.Kind == TKind::BootBinOnly && allowBootBin);
            EXPECT_EQ(located.Ok(), usable) << located.Reason();
            EXPECT_EQ(base, usable ? c.BaseOffset : 0);
        }
    }
}

}  // namespace
