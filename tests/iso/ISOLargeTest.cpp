// SPDX-License-Identifier: GPL-3.0-or-later
// Images that push the sizes: directories beyond 2 and 4 GiB (sparse files),
// tens of thousands of nested directories, and directory extents that
// overlap so a naive reader would do quadratic work.

#include "IsoTestSupport.h"
#include "iso/ExecutableSearch.h"
#include "document/OpenGameFile.h"

#include <chrono>

namespace {

using TLargeImage = TIsoTest;

TEST_F(TLargeImage, DirectoriesBeyondTwoAndFourGiBAreReadAtTheirFullPosition)
{
    // Blocks whose byte positions need 32 bits unsigned, 33 bits, and 34 bits.
    for (uint32_t block : {1200000u, 2200000u, 4500000u}) {
        SCOPED_TRACE(block);
        TIsoBuilder iso;
        const int near = iso.AddDir(TIsoBuilder::Root, "NEAR");
        iso.AddFile(near, "SMALL.BIN", 10);
        const int far = iso.AddDir(TIsoBuilder::Root, "FAR");
        iso.Node(far).FixedBlock = block;
        const int exe = iso.AddFile(far, "EBOOT.BIN", ExecutableSize);
        iso.Node(exe).FixedBlock = block + 1;
        TIsoMap map;
        auto image = WriteAndOpen(iso, &map, "large.iso");
        ASSERT_NE(image, nullptr);
        ASSERT_GT(map.ImageSize, uint64_t(block) * 2048);

        TISOFilter filter;
        filter.Flags = ISOFilterMinSize | ISOFilterMaxSize;
        filter.MinSize = filter.MaxSize = ExecutableSize;
        const auto found = Search(*image, filter);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].Where(), "FAR\\EBOOT.BIN");
        EXPECT_EQ(found[0].Position, map.Nodes[exe].RecordPosition);
        EXPECT_EQ(found[0].Position, uint64_t(block) * 2048 + 68);
        std::filesystem::remove(Scratch("large.iso"));
    }
}

TEST_F(TLargeImage, AnExecutableBeyond128MiBAnd4GiBIsFoundAtItsFullPosition)
{
    // Its data past block 65,535 (a position that needs more than 16 bits of
    // blocks, 27 of bytes) and past 4 GiB (33 bits of bytes): a position cut
    // to a narrower type anywhere between the record and the caller shows.
    for (uint32_t block : {70001u, 2200001u}) {
        SCOPED_TRACE(block);
        TIsoBuilder iso;
        const int dir = iso.AddDir(TIsoBuilder::Root, "PSP_GAME");
        iso.AddFile(dir, "ICON0.PNG", 100);
        const int exe = iso.AddFile(dir, "EBOOT.BIN", ExecutableSize);
        iso.Node(exe).FixedBlock = block;
        TIsoMap map;
        auto image = WriteAndOpen(iso, &map, "far.iso");
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(map.Nodes[exe].Extent, block);
        const int64_t expected = int64_t(block) * 2048;

        const TExecutableSearch search = FindExecutable(*image, static_cast<uint32_t>(ExecutableSize));
        EXPECT_EQ(search.FoundKind, TExecutableSearch::EbootBin);
        EXPECT_EQ(search.FoundOffset, expected);
        ISOClose(image);

        int64_t base = -1;
        const TStatus located = LocateExecutable(Scratch("far.iso"), false, &base);
        ASSERT_TRUE(located.Ok()) << located.Reason();
        EXPECT_EQ(base, expected);
        std::filesystem::remove(Scratch("far.iso"));
    }
}

TEST_F(TLargeImage, ThirtyThousandNestedDirectoriesOpenSearchAndRelease)
{
    constexpr int Depth = 30000;
    TIsoBuilder iso;
    int dir = TIsoBuilder::Root;
    for (int level = 0; level < Depth; ++level) {
        dir = iso.AddDir(dir, "D");
        if (level == Depth / 2)
            iso.AddFile(dir, "MIDDLE.BIN", ExecutableSize);
    }
    iso.AddFile(dir, "EBOOT.BIN", ExecutableSize);
    auto image = WriteAndOpen(iso, nullptr, "deep.iso");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Nodes.size(), size_t(Depth) + 1);

    std::string deepest;
    for (int level = 0; level < Depth; ++level)
        deepest += "D\\";
    EXPECT_EQ(image->Nodes.back()->Path(), deepest);

    TISOFilter filter;
    filter.Flags = ISOFilterMinSize | ISOFilterMaxSize;
    filter.MinSize = filter.MaxSize = ExecutableSize;
    const auto found = Search(*image, filter);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Where(), deepest.substr(0, 2 * (Depth / 2 + 1)) + "MIDDLE.BIN");
    EXPECT_EQ(found[1].Where(), deepest + "EBOOT.BIN");

    // Ending the walk in the middle skips everything below it.
    EXPECT_EQ(Search(*image, filter, {found[0].Where()}).size(), 1u);

    // Every level is also a record in the level above.
    filter.Flags = ISOFilterPath;
    filter.Path = deepest.substr(0, deepest.size() - 1);
    EXPECT_EQ(Search(*image, filter).size(), 1u);

    ISOClose(image);
    EXPECT_EQ(image, nullptr);
}

TEST_F(TLargeImage, DirectoriesSharingOneExtentAreRefusedBeforeTheWorkGrowsQuadratic)
{
    // 6,000 path table records that all name the root's three blocks. Each
    // would read them again; together they claim far more blocks than the
    // file holds.
    TIsoBuilder iso;
    for (int i = 0; i < 120; ++i)
        iso.AddFile(TIsoBuilder::Root, "F" + std::to_string(1000 + i) + ".BIN", 10);
    TIsoMap map;
    ASSERT_TRUE(iso.Plan(&map).Ok());
    std::vector<TPathEntry> table = {{map.Nodes[0].Extent, 1, std::string(1, '\0')}};
    for (int i = 0; i < 6000; ++i)
        table.push_back({map.Nodes[0].Extent, 1, "F" + std::to_string(1000 + i % 120) + ".BIN"});
    iso.Options().PathTable = PathTableBytes(table);
    ASSERT_TRUE(iso.Write(Scratch("shared.iso"), &map).Ok());
    ASSERT_LT(map.ImageSize, 6000u * 2048u);

    const auto start = std::chrono::steady_clock::now();
    TStatus status;
    EXPECT_EQ(ISOOpen(Scratch("shared.iso"), &status), nullptr);
    EXPECT_NE(status.Reason().find("overlapping or repeated directory extents"), std::string::npos) << status.Reason();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(TLargeImage, AFewDirectoriesSharingAnExtentStillOpen)
{
    // Two path table records for the same directory: both read it.
    TIsoBuilder iso;
    const int a = iso.AddDir(TIsoBuilder::Root, "A");
    iso.AddFile(a, "IN.BIN", 10);
    TIsoMap map;
    ASSERT_TRUE(iso.Plan(&map).Ok());
    iso.Options().PathTable = PathTableBytes(
        {{map.Nodes[0].Extent, 1, std::string(1, '\0')}, {map.Nodes[a].Extent, 1, "A"}, {map.Nodes[a].Extent, 2, "A"}});
    auto image = WriteAndOpen(iso);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Where(Search(*image, {})), (std::vector<std::string>{"A", "A\\IN.BIN", "A\\A\\IN.BIN"}));
}

}  // namespace
