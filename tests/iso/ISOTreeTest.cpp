// SPDX-License-Identifier: GPL-3.0-or-later
// Building the tree: one directory per path table record, how many blocks
// each directory reads, which records are kept, and where a block ends.

#include "IsoTestSupport.h"

#include <functional>

namespace {

namespace Dir = IsoLayout::Dir;
// Also the divisor that turns a recorded directory length into a number of blocks in the cases
// below.
constexpr uint16_t Block = 2048;

using TTreeShape = TIsoTest;

TEST_F(TTreeShape, FollowsThePathTableAndKeepsEveryRecordAsWritten)
{
    TIsoBuilder iso;
    const int game = iso.AddDir(TIsoBuilder::Root, "PSP_GAME");
    const int umd = iso.AddFile(TIsoBuilder::Root, "UMD_DATA.BIN", 64, {'U'});
    const int sys = iso.AddDir(game, "SYSDIR");
    const int movie = iso.AddDir(game, "MOVIE");  // odd length: its path table record is padded
    const int boot = iso.AddFile(sys, "BOOT.BIN", 3000, {0xB0});
    const int eboot = iso.AddFile(sys, "EBOOT.BIN", 5000, {0xEB});
    const int update = iso.AddDir(sys, "UPDATE");
    const int pmf = iso.AddFile(movie, "OPENING.PMF", 10);
    TIsoMap map;
    auto image = WriteAndOpen(iso, &map);
    ASSERT_NE(image, nullptr);

    // The root counts as a node too: root, PSP_GAME, SYSDIR, MOVIE and UPDATE.
    ASSERT_EQ(image->Nodes.size(), 5u);
    const TISODir* root = image->Root();
    EXPECT_EQ(root->Parent, nullptr);
    EXPECT_EQ(root->Path(), "");
    EXPECT_EQ(root->Extent, map.Nodes[0].Extent);
    ASSERT_EQ(root->ChildCount, 1);
    ASSERT_EQ(root->Children.size(), 1u);

    const TISODir* gameDir = root->Children[0];
    EXPECT_EQ(gameDir->Identifier, "PSP_GAME");
    EXPECT_EQ(gameDir->Parent, root);
    ASSERT_EQ(gameDir->ChildCount, 2);
    // SYSDIR stays ahead of MOVIE: children are taken in the order they are listed, not sorted by
    // name.
    const TISODir* sysDir = gameDir->Children[0];
    const TISODir* movieDir = gameDir->Children[1];
    EXPECT_EQ(sysDir->Path(), "PSP_GAME\\SYSDIR\\");
    EXPECT_EQ(movieDir->Path(), "PSP_GAME\\MOVIE\\");
    ASSERT_EQ(sysDir->ChildCount, 1);
    EXPECT_EQ(sysDir->Children[0]->Path(), "PSP_GAME\\SYSDIR\\UPDATE\\");
    EXPECT_EQ(sysDir->Children[0]->Extent, map.Nodes[update].Extent);
    EXPECT_EQ(movieDir->Extent, map.Nodes[movie].Extent);

    // Kept records, with the byte position of each record in the image.
    struct TExpect {
        // Names and Nodes run in parallel; Nodes holds the builder's indices, which also index
        // map.Nodes.
        const TISODir* Dir;
        std::vector<std::string> Names;
        std::vector<int> Nodes;
    };
    // UPDATE is expected to be empty although its block holds "." and "..", because those two
    // records are dropped.
    for (const TExpect& e : {TExpect{root, {"PSP_GAME", "UMD_DATA.BIN"}, {game, umd}},
                             TExpect{sysDir, {"BOOT.BIN", "EBOOT.BIN", "UPDATE"}, {boot, eboot, update}},
                             TExpect{movieDir, {"OPENING.PMF"}, {pmf}}, TExpect{sysDir->Children[0], {}, {}}}) {
        SCOPED_TRACE(e.Dir->Path());
        EXPECT_EQ(Names(*e.Dir), e.Names);
        EXPECT_EQ(e.Dir->EntryCount, static_cast<int32_t>(e.Names.size()));
        // This must stop the test on a mismatch, as the loop below indexes EntryPositions by the
        // expected count.
        ASSERT_EQ(e.Dir->EntryPositions.size(), e.Nodes.size());
        for (size_t i = 0; i < e.Nodes.size(); ++i) {
            EXPECT_EQ(e.Dir->EntryPositions[i], map.Nodes[e.Nodes[i]].RecordPosition);
            EXPECT_EQ(ISOEntryExtent(e.Dir->Entries[i]), map.Nodes[e.Nodes[i]].Extent);
            EXPECT_EQ(ISOEntryDataLength(e.Dir->Entries[i]), map.Nodes[e.Nodes[i]].DataLength);
        }
    }

    // A slot holds the record's own bytes, then zeros.
    const TISOEntry& ebootEntry = sysDir->Entries[1];
    // A record's own first field gives its length, so the comparison covers exactly the bytes that
    // belong to it and the rest of the slot must be zero.
    const uint8_t length = ebootEntry[Dir::Length];
    const std::vector<uint8_t> onDisc = ReadFileBytes(Scratch("test.iso"), sysDir->EntryPositions[1], length);
    EXPECT_TRUE(std::equal(onDisc.begin(), onDisc.end(), ebootEntry.begin()));
    EXPECT_TRUE(std::all_of(ebootEntry.begin() + length, ebootEntry.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(TTreeShape, ReadsImagesOfEveryLogicalBlockSize)
{
    for (uint16_t blockSize : {512, 1024, 2048}) {
        SCOPED_TRACE(blockSize);
        TIsoBuilder iso;
        iso.Options().BlockSize = blockSize;
        const int big = iso.AddDir(TIsoBuilder::Root, "BIG");
        // Each record takes 40 bytes (33 of header, then 6 identifier bytes and a pad, or 7 and
        // none). 100 of them need 4,000 bytes, more than one block even at 2048, so stepping to
        // the next block is exercised at every size.
        for (int i = 0; i < 100; ++i)
            iso.AddFile(big, "F" + std::to_string(i) + ".BIN", 700);
        TIsoMap map;
        auto image = WriteAndOpen(iso, &map);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->LogicalBlockSize(), blockSize);
        ASSERT_GT(map.Nodes[big].Blocks, 1u);
        const TISODir* dir = FindDir(*image, "BIG\\");
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(dir->EntryCount, 100);
        // The last file added has the last record of BIG, so its position is right only if block
        // numbers are scaled by the image's own block size rather than by 2048.
        EXPECT_EQ(dir->EntryPositions.back(), map.Nodes.back().RecordPosition);
        const auto found = Search(*image, {});
        ASSERT_FALSE(found.empty());
        // The walk hands the logical block size to the callback as its last argument.
        EXPECT_EQ(found.front().UserValue, blockSize);
    }
}

TEST_F(TTreeShape, PathTableIdentifierRunningPastTheTableKeepsWhatIsThere)
{
    TIsoBuilder iso;
    const int abcd = iso.AddDir(TIsoBuilder::Root, "ABCD");
    iso.AddFile(abcd, "IN.BIN", 10);
    TIsoMap map;
    // Plan works out the layout without writing, which gives the extents that the handmade path
    // table has to name. The test relies on the directories staying at those blocks once the table
    // is replaced.
    ASSERT_TRUE(iso.Plan(&map).Ok());
    // The second record says 10 identifier bytes; the table ends after 4.
    std::vector<uint8_t> table = PathTableBytes({{map.Nodes[0].Extent, 1, std::string(1, '\0')}});
    // A path table record is the identifier length, the extended attribute length, a four-byte
    // extent, a two-byte parent number and the identifier. Parent 1 is the root, since numbering
    // starts at one.
    table.insert(table.end(), {10, 0});
    // The extent goes in low byte first: 0x0123 becomes 23 01 00 00.
    for (int i = 0; i < 4; ++i)
        table.push_back(static_cast<uint8_t>(map.Nodes[abcd].Extent >> (8 * i)));
    table.insert(table.end(), {1, 0, 'A', 'B', 'C', 'D'});
    iso.Options().PathTable = table;
    auto image = WriteAndOpen(iso);
    ASSERT_NE(image, nullptr);
    const TISODir* dir = FindDir(*image, "ABCD\\");
    ASSERT_NE(dir, nullptr);
    // The claimed 10 bytes are cut to the 4 present, and the shortened name still serves to find
    // the directory.
    EXPECT_EQ(dir->Identifier, "ABCD");
    EXPECT_EQ(Names(*dir), std::vector<std::string>{"IN.BIN"});
}

TEST_F(TTreeShape, SubdirectoriesComeInPathTableOrderNotRecordOrder)
{
    TIsoBuilder iso;
    const int a = iso.AddDir(TIsoBuilder::Root, "A");
    const int b = iso.AddDir(TIsoBuilder::Root, "B");
    iso.AddFile(a, "IN_A.BIN", 1);
    iso.AddFile(b, "IN_B.BIN", 1);
    TIsoMap map;
    ASSERT_TRUE(iso.Plan(&map).Ok());
    // The path table lists B before A while the root's records keep A before B, so the two orders
    // can be told apart.
    iso.Options().PathTable = PathTableBytes(
        {{map.Nodes[0].Extent, 1, std::string(1, '\0')}, {map.Nodes[b].Extent, 1, "B"}, {map.Nodes[a].Extent, 1, "A"}});
    auto image = WriteAndOpen(iso);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Names(*image->Root()), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(image->Root()->ChildCount, 2);
    EXPECT_EQ(image->Root()->Children[0]->Identifier, "B");
    // A directory's own records come first, in record order; its subdirectories are then walked in
    // path table order, so B's file precedes A's.
    EXPECT_EQ(Where(Search(*image, {})), (std::vector<std::string>{"A", "B", "B\\IN_B.BIN", "A\\IN_A.BIN"}));
}

// ---- how many blocks a directory reads ----

// root: BIG/ with 120 files over three blocks; each case changes what the
// root's record of BIG says.
struct TBlockCountCase {
    const char* Name;
    // Runs on the builder before the image is written; big is BIG's node index.
    std::function<void(TIsoBuilder&, int big)> Change;
    int BlocksRead;  // of BIG's three
};

using TBlockCount = TIsoTest;

TEST_F(TBlockCount, ComesFromTheFirstParentRecordWithTheDirectorysName)
{
    // The count is the recorded length divided by the block size, rounded down, but at least 1:
    // 6143 / 2048 gives 2, while 100 and 0 both give 1. When no record in the parent matches the
    // directory's name, one block is read as well.
    const std::vector<TBlockCountCase> cases = {
        {"as written", [](TIsoBuilder&, int) {}, 3},
        {"length below one block", [](TIsoBuilder& iso, int big) { iso.Node(big).ClaimedLength = 100; }, 1},
        {"length 0", [](TIsoBuilder& iso, int big) { iso.Node(big).ClaimedLength = 0; }, 1},
        {"length divided down", [](TIsoBuilder& iso, int big) { iso.Node(big).ClaimedLength = 3 * Block - 1; }, 2},
        {"name followed by a zero",
         [](TIsoBuilder& iso, int big) {
             // The name compared ends at the zero, so the X behind it does no harm and BIG still
             // matches.
             iso.Node(big).AfterIdentifier = std::vector<uint8_t>{0, 'X'};
         },
         3},
        {"name running on into other bytes",
         [](TIsoBuilder& iso, int big) {
             // With no zero after the identifier the name reads "BIGPX", which is not BIG, so the
             // length in this record is not used.
             iso.Node(big).AfterIdentifier = std::vector<uint8_t>{'P', 'X', 0};
         },
         1},
        {"name in other letter case",
         [](TIsoBuilder& iso, int big) {
             // Patches go to byte positions in the image, so the layout must be planned first. A
             // failed ASSERT here leaves only the lambda, not the test that calls it.
             TIsoMap map;
             ASSERT_TRUE(iso.Plan(&map).Ok());
             // The record now says "bIg"; names are matched without regard to letter case, so its
             // length still counts.
             iso.Patch(map.Nodes[big].RecordPosition + Dir::Identifier, {'b', 'I', 'g'});
         },
         3},
        {"path table identifier holding a backslash: only its last part is the name",
         [](TIsoBuilder& iso, int big) {
             TIsoMap map;
             ASSERT_TRUE(iso.Plan(&map).Ok());
             iso.Options().PathTable =
                 PathTableBytes({{map.Nodes[0].Extent, 1, std::string(1, '\0')}, {map.Nodes[big].Extent, 1, "X\\BIG"}});
         },
         3},
        {"path table identifier with a zero byte after the name",
         [](TIsoBuilder& iso, int big) {
             // The explicit length 4 keeps the zero byte in the string; built from the literal
             // alone it would stop at "BIG". The four-byte identifier then differs from the
             // record's name, and the count falls back to one block.
             TIsoMap map;
             ASSERT_TRUE(iso.Plan(&map).Ok());
             iso.Options().PathTable = PathTableBytes(
                 {{map.Nodes[0].Extent, 1, std::string(1, '\0')}, {map.Nodes[big].Extent, 1, std::string("BIG\0", 4)}});
         },
         1},
        {"parent without kept records",
         [](TIsoBuilder& iso, int big) {
             // BIG itself still exists, because directories come from the path table; only the
             // record that would have told its length is gone.
             TIsoMap map;
             ASSERT_TRUE(iso.Plan(&map).Ok());
             iso.Patch(map.Nodes[big].RecordPosition, {0});  // the root's block ends before BIG's record
         },
         1},
    };
    for (const TBlockCountCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIsoBuilder iso;
        const int big = iso.AddDir(TIsoBuilder::Root, "BIG");
        // Each record takes 46 bytes (33 + 12 + 1 pad), and "." and ".." take 68 in the first
        // block. The three blocks thus hold 43, 44 and 33 files, so reading one, two or three
        // blocks gives 43, 87 or 120 entries.
        for (int i = 0; i < 120; ++i)
            iso.AddFile(big, "FILE" + std::to_string(1000 + i) + ".BIN", 10);
        c.Change(iso, big);
        TIsoMap map;
        auto image = WriteAndOpen(iso, &map);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(map.Nodes[big].Blocks, 3u);
        // Files whose records lie in the blocks that are read.
        const uint64_t end = map.Position(map.Nodes[big].Extent + static_cast<uint32_t>(c.BlocksRead));
        int expected = 0;
        for (size_t i = 0; i < iso.Nodes().size(); ++i)
            if (iso.Nodes()[i].Parent == big && map.Nodes[i].RecordPosition < end)
                ++expected;
        // Guards the case itself: if every file fitted in the blocks read, a wrong block count
        // would go unnoticed.
        if (c.BlocksRead < 3)
            ASSERT_LT(expected, 120);
        else
            ASSERT_EQ(expected, 120);
        ASSERT_EQ(image->Nodes.size(), 2u);
        EXPECT_EQ(image->Nodes[1]->EntryCount, expected);
    }
}

TEST_F(TBlockCount, FirstMatchingRecordWinsWhateverItIs)
{
    // The root holds a file "big" of two blocks before the directory BIG of
    // three, with few or many other records around them (still one block).
    for (int others : {0, 40}) {
        SCOPED_TRACE(others);
        TIsoBuilder iso;
        for (int i = 0; i < others; ++i)
            iso.AddFile(TIsoBuilder::Root, "OTHER" + std::to_string(i), 10);
        // 2 * Block is a length of two blocks. The name matches BIG when case is ignored, and
        // nothing checks that the record is a directory, so BIG is read as two blocks, not its own
        // three.
        iso.AddFile(TIsoBuilder::Root, "big", 2 * Block);
        const int big = iso.AddDir(TIsoBuilder::Root, "BIG");
        for (int i = 0; i < 120; ++i)
            iso.AddFile(big, "FILE" + std::to_string(1000 + i) + ".BIN", 10);
        TIsoMap map;
        auto image = WriteAndOpen(iso, &map);
        ASSERT_NE(image, nullptr);
        // Both records must lie in the root's first block, because that is all that is read of the
        // root; otherwise neither could supply a length.
        ASSERT_EQ(map.Nodes[0].Blocks, 1u);
        ASSERT_EQ(map.Nodes[big].Blocks, 3u);
        const uint64_t end = map.Position(map.Nodes[big].Extent + 2);
        int inTwoBlocks = 0;
        for (size_t i = 0; i < iso.Nodes().size(); ++i)
            if (iso.Nodes()[i].Parent == big && map.Nodes[i].RecordPosition < end)
                ++inTwoBlocks;
        ASSERT_LT(inTwoBlocks, 120);
        EXPECT_EQ(FindDir(*image, "BIG\\")->EntryCount, inTwoBlocks);
    }
}

TEST_F(TBlockCount, RootReadsOnlyItsFirstBlock)
{
    TIsoBuilder iso;
    // (i == 99) is 1 for the last file alone, so the other 99 are empty.
    for (int i = 0; i < 100; ++i)
        iso.AddFile(TIsoBuilder::Root, "ROOTFILE" + std::to_string(100 + i) + ".BIN", 3660260 * (i == 99));
    TIsoMap map;
    auto image = WriteAndOpen(iso, &map);
    ASSERT_NE(image, nullptr);
    ASSERT_GE(map.Nodes[0].Blocks, 2u);
    const uint64_t secondBlock = map.Position(map.Nodes[0].Extent + 1);
    int inFirst = 0;
    // Starts at 1 to leave out the root itself. Records take 48 bytes here, so after the 68 bytes
    // of "." and ".." 41 files fit into the first block, and the last name kept is
    // ROOTFILE140.BIN.
    for (size_t i = 1; i < map.Nodes.size(); ++i)
        inFirst += map.Nodes[i].RecordPosition < secondBlock;
    EXPECT_EQ(image->Root()->EntryCount, inFirst);
    EXPECT_EQ(Names(*image->Root()).back(), "ROOTFILE" + std::to_string(100 + inFirst - 1) + ".BIN");
    // The last file, the only one of the executable's size, is out of reach.
    TISOFilter filter;
    filter.Flags = ISOFilterMinSize | ISOFilterMaxSize;
    filter.MinSize = filter.MaxSize = ExecutableSize;
    EXPECT_TRUE(Search(*image, filter).empty());
}

// ---- which records are kept ----

using TKeptRecords = TIsoTest;

TEST_F(TKeptRecords, OnlyOneByteIdentifiersZeroAndOneAreDropped)
{
    struct TCase {
        // The first byte replaces the identifier length and the rest the identifier. The record's
        // own length is left alone, so the next record is still found where it was.
        std::vector<uint8_t> Identifier;  // written over the record of "QQ" (identifier length included)
        bool Kept;
    };
    // Single bytes 0 and 1 are how ISO 9660 writes "." and "..". The same bytes in a two-byte
    // identifier, or another single byte such as 2, make an ordinary record.
    const std::vector<TCase> cases = {
        {{1, 0x00}, false}, {{1, 0x01}, false},      {{1, 0x41}, true},
        {{1, 0x02}, true},  {{2, 0x00, 0x00}, true}, {{2, 0x01, 0x00}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Identifier));
        TIsoBuilder iso;
        const int first = iso.AddFile(TIsoBuilder::Root, "FIRST.BIN", 1);
        const int odd = iso.AddFile(TIsoBuilder::Root, "QQ", 2);
        const int last = iso.AddFile(TIsoBuilder::Root, "LAST.BIN", 3);
        TIsoMap map;
        ASSERT_TRUE(iso.Plan(&map).Ok());
        iso.Patch(map.Nodes[odd].RecordPosition + Dir::IdentifierLength, c.Identifier);
        auto image = WriteAndOpen(iso);
        ASSERT_NE(image, nullptr);
        const TISODir& root = *image->Root();
        std::vector<uint64_t> positions = {map.Nodes[first].RecordPosition, map.Nodes[last].RecordPosition};
        // The odd record lies between the other two, so its position goes in the middle.
        if (c.Kept)
            positions.insert(positions.begin() + 1, map.Nodes[odd].RecordPosition);
        EXPECT_EQ(root.EntryPositions, positions);
        EXPECT_EQ(root.EntryCount, static_cast<int32_t>(positions.size()));
        // A dropped record's slot is taken by the next one.
        EXPECT_EQ(ISOEntryName(root.Entries.back()), "LAST.BIN");
        EXPECT_EQ(ISOEntryDataLength(root.Entries.back()), 3u);
    }
}

TEST_F(TKeptRecords, RecordsShorterThanTheirHeaderAreKeptWithZerosForTheRest)
{
    TIsoBuilder iso;
    const int empty = iso.AddDir(TIsoBuilder::Root, "EMPTY");
    TIsoMap map;
    ASSERT_TRUE(iso.Plan(&map).Ok());
    // After "." and "..": a 20-byte record, two 1-byte records, a 33-byte
    // record whose identifier length is 1 (its identifier byte, past the
    // record, reads as 0: it counts as "." and is dropped), then 0.
    std::vector<uint8_t> records = {20,   0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0xD2,
                                    0x04, 0, 0,    9,    9,    9,    9, 9, 9, 1, 1};
    // 33 bytes are the header alone, offsets 0 to 32, with the identifier length as the last one.
    // The identifier would start at offset 33, outside the record, where the slot is zero.
    std::vector<uint8_t> dotLike(33, 0);
    dotLike[0] = 33;
    dotLike[Dir::IdentifierLength] = 1;
    records.insert(records.end(), dotLike.begin(), dotLike.end());
    records.push_back(0);
    // "." and ".." take 34 bytes each, so the first free byte is 68 after the start of the
    // directory.
    const uint64_t at = map.Nodes[empty].SelfPosition + 68;
    iso.Patch(at, records);
    auto image = WriteAndOpen(iso);
    ASSERT_NE(image, nullptr);
    const TISODir* dir = FindDir(*image, "EMPTY\\");
    ASSERT_NE(dir, nullptr);
    // The records start at 0, 20, 21 and 22 from here; the one at 22 is dropped. The short ones
    // are kept because their identifier length reads as 0, not 1.
    EXPECT_EQ(dir->EntryPositions, (std::vector<uint64_t>{at, at + 20, at + 21}));
    ASSERT_EQ(dir->EntryCount, 3);
    // Low byte first, 44 33 22 11 is 0x11223344 and D2 04 00 00 is 0x04D2, or 1234. Both fields
    // lie within the 20 bytes; the identifier and its length do not, so the name is empty.
    EXPECT_EQ(ISOEntryExtent(dir->Entries[0]), 0x11223344u);
    EXPECT_EQ(ISOEntryDataLength(dir->Entries[0]), 1234u);
    EXPECT_EQ(ISOEntryName(dir->Entries[0]), "");
    EXPECT_EQ(ISOEntryIdentifier(dir->Entries[0]), "");
    EXPECT_TRUE(std::all_of(dir->Entries[0].begin() + 20, dir->Entries[0].end(), [](uint8_t b) { return b == 0; }));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(dir->Entries[i][0], 1);
        EXPECT_TRUE(std::all_of(dir->Entries[i].begin() + 1, dir->Entries[i].end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(TKeptRecords, NameRunsToTheFirstZeroIdentifierStopsAtItsLength)
{
    TIsoBuilder iso;
    const int eboot = iso.AddFile(TIsoBuilder::Root, "EBOOT.BIN", 10);  // odd length: no padding byte
    // The name takes in P, X, $ and 1 and stops at the zero, so the 7 is left out. Such bytes
    // stand where system use data may follow an identifier.
    iso.Node(eboot).AfterIdentifier = std::vector<uint8_t>{'P', 'X', '$', 1, 0, 7};
    iso.AddFile(TIsoBuilder::Root, "BOOT.BIN", 10);  // even length: one zero byte follows
    auto image = WriteAndOpen(iso);
    ASSERT_NE(image, nullptr);
    const TISODir& root = *image->Root();
    ASSERT_EQ(root.EntryCount, 2);
    EXPECT_EQ(ISOEntryName(root.Entries[0]), "EBOOT.BINPX$\x01");
    EXPECT_EQ(ISOEntryIdentifier(root.Entries[0]), "EBOOT.BIN");
    EXPECT_EQ(ISOEntryName(root.Entries[1]), "BOOT.BIN");
    EXPECT_EQ(ISOEntryIdentifier(root.Entries[1]), "BOOT.BIN");
}

// ---- where a block ends ----

using TBlockEnd = TIsoTest;

// DIR/ with files spread over several blocks; returns the files per block.
std::vector<std::vector<int>> FilesPerBlock(const TIsoBuilder& iso, const TIsoMap& map, int dir)
{
    // One list per planned block, holding node indices in the order they were added. The block is
    // the record's distance from the directory's start divided by the block size, so every record
    // must start within the directory's blocks; blank blocks keep an empty list.
    std::vector<std::vector<int>> blocks(map.Nodes[dir].Blocks);
    for (size_t i = 0; i < iso.Nodes().size(); ++i)
        if (iso.Nodes()[i].Parent == dir)
            blocks[(map.Nodes[i].RecordPosition - map.Position(map.Nodes[dir].Extent)) / map.BlockSize].push_back(
                static_cast<int>(i));
    return blocks;
}

TEST_F(TBlockEnd, BlankBlocksAddNothingAndTheNextBlockIsStillRead)
{
    // Covers a blank block at the start, one further on, and two that are not adjacent.
    for (std::vector<uint32_t> blank :
         {std::vector<uint32_t>{0}, std::vector<uint32_t>{1}, std::vector<uint32_t>{0, 2}}) {
        SCOPED_TRACE(::testing::PrintToString(blank));
        TIsoBuilder iso;
        const int dir = iso.AddDir(TIsoBuilder::Root, "DIR");
        iso.Node(dir).BlankBlocks = blank;
        for (int i = 0; i < 80; ++i)
            iso.AddFile(dir, "FILE" + std::to_string(100 + i) + ".BIN", 10);
        TIsoMap map;
        auto image = WriteAndOpen(iso, &map);
        ASSERT_NE(image, nullptr);
        // Checks that the image really has the gaps, as the count below would also be 80 without
        // them.
        for (uint32_t b : blank)
            ASSERT_TRUE(FilesPerBlock(iso, map, dir)[b].empty());
        // A blank block begins with a record length of 0, which must end that block and not the
        // directory, or the files behind it would be lost.
        EXPECT_EQ(FindDir(*image, "DIR\\")->EntryCount, 80);
    }
}

TEST_F(TBlockEnd, RecordLengthZeroEndsTheBlockOnly)
{
    TIsoBuilder iso;
    const int dir = iso.AddDir(TIsoBuilder::Root, "DIR");
    for (int i = 0; i < 80; ++i)
        iso.AddFile(dir, "FILE" + std::to_string(100 + i) + ".BIN", 10);
    TIsoMap map;
    ASSERT_TRUE(iso.Plan(&map).Ok());
    // The grouping comes from the planned layout, before the patch, so it still lists the files
    // that the patch hides.
    const auto blocks = FilesPerBlock(iso, map, dir);
    ASSERT_GE(blocks.size(), 2u);
    ASSERT_GE(blocks[0].size(), 3u);
    // The third file of block 0 says length 0.
    iso.Patch(map.Nodes[blocks[0][2]].RecordPosition, {0});
    auto image = WriteAndOpen(iso);
    ASSERT_NE(image, nullptr);
    // Two files survive in block 0. The third and all behind it in that block are lost, as a zero
    // length gives no way to step on; from block 1 everything counts again.
    std::vector<uint64_t> expected = {map.Nodes[blocks[0][0]].RecordPosition, map.Nodes[blocks[0][1]].RecordPosition};
    for (size_t b = 1; b < blocks.size(); ++b)
        for (int file : blocks[b])
            expected.push_back(map.Nodes[file].RecordPosition);
    EXPECT_EQ(FindDir(*image, "DIR\\")->EntryPositions, expected);
}

TEST_F(TBlockEnd, RecordCrossingTheBlockEndIsReadWholeAndTheNextBlockStartsAfresh)
{
    TIsoBuilder iso;
    const int dir = iso.AddDir(TIsoBuilder::Root, "DIR");
    for (int i = 0; i < 80; ++i)
        iso.AddFile(dir, "FILE" + std::to_string(100 + i) + ".BIN", 10);
    TIsoMap map;
    ASSERT_TRUE(iso.Plan(&map).Ok());
    const auto blocks = FilesPerBlock(iso, map, dir);
    ASSERT_GE(blocks.size(), 2u);
    // Stretch the last record of block 0 20 bytes into block 1.
    const int lastOfFirst = blocks[0].back();
    const uint64_t at = map.Nodes[lastOfFirst].RecordPosition;
    const uint64_t blockEnd = map.Position(map.Nodes[dir].Extent + 1);
    // A record starting 44 bytes before the block's end, for example, gets the length 64. Only its
    // length byte is changed, so the 20 extra bytes are the start of block 1's first record.
    const uint64_t stretched = blockEnd - at + 20;
    // The record length is a single byte, and a larger value would be cut by the cast below.
    ASSERT_LE(stretched, 255u);
    iso.Patch(at, {static_cast<uint8_t>(stretched)});
    auto image = WriteAndOpen(iso);
    ASSERT_NE(image, nullptr);
    const TISODir* read = FindDir(*image, "DIR\\");
    // None is lost or read twice, although the stretched record overlaps the first one of block 1.
    EXPECT_EQ(read->EntryCount, 80);
    // The stretched record's slot holds the first 20 bytes of block 1 too.
    const auto it = std::find(read->EntryPositions.begin(), read->EntryPositions.end(), at);
    ASSERT_NE(it, read->EntryPositions.end());
    // Entries and EntryPositions run in parallel, so the index found in one picks the slot in the
    // other.
    const TISOEntry& slot = read->Entries[static_cast<size_t>(it - read->EntryPositions.begin())];
    const std::vector<uint8_t> onDisc = ReadFileBytes(Scratch("test.iso"), at, stretched);
    EXPECT_TRUE(std::equal(onDisc.begin(), onDisc.end(), slot.begin()));
    // Block 1 was read from its own start, not from where the stretched
    // record ended: its first file is found at its own position.
    EXPECT_EQ(*(it + 1), map.Nodes[blocks[1][0]].RecordPosition);
}

}  // namespace
