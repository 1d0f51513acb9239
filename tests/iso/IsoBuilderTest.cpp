// SPDX-License-Identifier: GPL-3.0-or-later
// The test image writer checked against an independent reader (isoinfo), so
// a fault in the writer cannot hide a fault in ours.

#include "IsoTestSupport.h"

#include "tests/fixtures/IsoTools.h"

#include <fstream>

namespace {

// Writes images with the fixture builder, then compares what isoinfo lists and what raw reads at
// the mapped offsets return with what was put in. One test uses a game-like tree with the
// executable at a chosen block, and also opens it with ISOOpen. The other uses a directory too big
// for one block, with version suffixes on. Both work in the scratch directory that SetUp creates.
class TIsoBuilderCheck : public TIsoTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the base SetUp makes no scratch directory and the test
        // body does not run.
        if (!ToolsRunHere)
            GTEST_SKIP() << ToolsSkipReason;
        TIsoTest::SetUp();
    }

    // isoinfo's output for the image, one line per element.
    std::vector<std::string> Isoinfo(const std::vector<std::string>& options, const std::string& image)
    {
        std::vector<std::string> lines;
        if (!FindProgram("isoinfo")) {
            ADD_FAILURE() << "isoinfo is not installed (Debian: apt-get install genisoimage)";
            return lines;
        }
        std::vector<std::string> argv = {"isoinfo"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-i", Scratch(image).string()});
        // Each call in a test overwrites the same isoinfo.txt, so the lines are copied out before
        // returning.
        TStatus status = RunProgram(argv, Scratch("isoinfo.txt"));
        EXPECT_TRUE(status.Ok()) << status.Reason();
        std::ifstream in(Scratch("isoinfo.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(TIsoBuilderCheck, UmdLikeImageIsReadByIsoinfoWithTheExecutableAtItsBlock)
{
    std::vector<uint8_t> exe(ExecutableSize);
    // The i / 251 term makes blocks differ: i * 7 alone repeats every 256 bytes, so bytes 0 and
    // 2048 would both be 0, while here byte 2048 is 8.
    for (size_t i = 0; i < exe.size(); ++i)
        exe[i] = static_cast<uint8_t>(i * 7 + i / 251);
    TUmdImageOptions options;
    options.EbootBlock = 5000;
    TUmdImageMap map;
    TStatus status = WriteUmdLikeImage(Scratch("umd.iso"), exe, options, &map);
    ASSERT_TRUE(status.Ok()) << status.Reason();
    EXPECT_EQ(map.EbootBlock, 5000u);
    ASSERT_NE(map.BootBlock, 0u);

    std::vector<std::string> listing = Isoinfo({"-f"}, "umd.iso");
    // The comparison is exact and ordered, so the expected list must stay in byte order too.
    std::sort(listing.begin(), listing.end());
    const std::vector<std::string> expected = {
        "/PSP_GAME",
        "/PSP_GAME/ICON0.PNG",
        "/PSP_GAME/PARAM.SFO",
        "/PSP_GAME/PIC1.PNG",
        "/PSP_GAME/SYSDIR",
        "/PSP_GAME/SYSDIR/BOOT.BIN",
        "/PSP_GAME/SYSDIR/EBOOT.BIN",
        "/PSP_GAME/SYSDIR/OPNSSMP.BIN",
        "/PSP_GAME/SYSDIR/UPDATE",
        "/PSP_GAME/SYSDIR/UPDATE/DATA.BIN",
        "/PSP_GAME/SYSDIR/UPDATE/EBOOT.BIN",
        "/PSP_GAME/SYSDIR/UPDATE/PARAM.SFO",
        "/PSP_GAME/USRDIR",
        "/PSP_GAME/USRDIR/DATA",
        "/PSP_GAME/USRDIR/DATA/BATTLE.BIN",
        "/PSP_GAME/USRDIR/DATA/EVENT.BIN",
        "/PSP_GAME/USRDIR/DATA/MOVIE.PMF",
        "/UMD_DATA.BIN",
    };
    EXPECT_EQ(listing, expected);

    // isoinfo -l shows each file's extent: "[   5000 00]  EBOOT.BIN".
    bool sawEboot = false;
    // UPDATE also holds an EBOOT.BIN, so the name alone is not enough; name and extent must match
    // on the same line.
    for (const std::string& line : Isoinfo({"-l"}, "umd.iso"))
        if (line.find(" EBOOT.BIN") != std::string::npos && line.find("[   5000 00]") != std::string::npos)
            sawEboot = true;
    EXPECT_TRUE(sawEboot);

    // ReadFileBytes shortens its result when the file ends early, so a truncated image fails here
    // as well.
    EXPECT_EQ(ReadFileBytes(Scratch("umd.iso"), map.EbootOffset(), exe.size()), exe);
    EXPECT_EQ(ReadFileBytes(Scratch("umd.iso"), map.BootOffset(), exe.size()), exe);

    // Our reader agrees: the identifiers carry no version suffix.
    auto image = ISOOpen(Scratch("umd.iso"));
    ASSERT_NE(image, nullptr);
    const TISODir* sys = FindDir(*image, "PSP_GAME\\SYSDIR\\");
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(Names(*sys), (std::vector<std::string>{"BOOT.BIN", "EBOOT.BIN", "OPNSSMP.BIN", "UPDATE"}));
    EXPECT_EQ(ISOEntryExtent(sys->Entries[1]), 5000u);
}

TEST_F(TIsoBuilderCheck, MultiBlockDirectoriesAndVersionSuffixesAreReadByIsoinfo)
{
    TIsoBuilder iso;
    iso.Options().VersionSuffix = true;
    const int big = iso.AddDir(TIsoBuilder::Root, "BIG");
    // A record with a 14-character name such as FILE1000.DAT;1 takes 33 + 14 bytes, padded to 48.
    // So 150 of them need 7200 bytes, more than three 2048-byte blocks.
    for (int i = 0; i < 150; ++i)
        iso.AddFile(big, "FILE" + std::to_string(1000 + i) + ".DAT", 100, {static_cast<uint8_t>(i)});
    TIsoMap map;
    ASSERT_TRUE(iso.Write(Scratch("big.iso"), &map).Ok());
    ASSERT_GE(map.Nodes[big].Blocks, 3u);

    int files = 0;
    bool sawSuffix = false;
    for (const std::string& line : Isoinfo({"-l"}, "big.iso")) {
        // Numbering runs from 1000 to 1149, so the prefix matches each file, and a record lost at
        // a block boundary lowers the count.
        files += line.find(" FILE1") != std::string::npos;
        sawSuffix |= line.find("FILE1149.DAT;1") != std::string::npos;
    }
    EXPECT_EQ(files, 150);
    EXPECT_TRUE(sawSuffix);
    // Each file holds its fill byte.
    EXPECT_EQ(ReadFileBytes(Scratch("big.iso"), map.Position(map.Nodes.back().Extent), 100),
              std::vector<uint8_t>(100, 149));
}

}  // namespace
