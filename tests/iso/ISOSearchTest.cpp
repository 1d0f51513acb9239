// SPDX-License-Identifier: GPL-3.0-or-later
// Searching: the walk order, what each filter flag lets through, and how a
// negative callback result ends the walk of one directory only.

#include "IsoTestSupport.h"

#include <limits>
#include <map>

namespace {

// root: FILE0.BIN (100), A/, B/, ROOT.TXT (5)
//   A: A1.BIN (exe size), A2.DAT (101), A3.BIN (99), AA/, AB/
//     AA: X.BIN (exe size), X2.BIN (7)
//     AB: Y.BIN (0)
//   B: B1.BIN (exe size), B2 (exe size + 1)
class TSearch : public TIsoTest {
protected:
    void SetUp() override
    {
        TIsoTest::SetUp();
        iso_.Options().VersionSuffix = versionSuffix_;
        Add(TIsoBuilder::Root, "FILE0.BIN", 100);
        const int a = AddDir(TIsoBuilder::Root, "A");
        const int b = AddDir(TIsoBuilder::Root, "B");
        Add(TIsoBuilder::Root, "ROOT.TXT", 5);
        Add(a, "A1.BIN", ExecutableSize);
        Add(a, "A2.DAT", 101);
        Add(a, "A3.BIN", 99);
        const int aa = AddDir(a, "AA");
        const int ab = AddDir(a, "AB");
        Add(aa, "X.BIN", ExecutableSize);
        Add(aa, "X2.BIN", 7);
        Add(ab, "Y.BIN", 0);
        Add(b, "B1.BIN", ExecutableSize);
        Add(b, "B2", ExecutableSize + 1);
        image_ = WriteAndOpen(iso_, &map_);
        ASSERT_NE(image_, nullptr);
    }

    int AddDir(int parent, const std::string& name)
    {
        const int node = iso_.AddDir(parent, name);
        paths_[node] = Prefix(parent) + name;
        return node;
    }
    void Add(int parent, const std::string& name, uint64_t size)
    {
        const int node = iso_.AddFile(parent, name, size);
        paths_[node] = Prefix(parent) + name + (versionSuffix_ ? ";1" : "");
    }
    std::string Prefix(int dir) { return dir == TIsoBuilder::Root ? "" : paths_[dir] + "\\"; }

    std::vector<std::string> Found(int32_t flags, const std::string& path, const std::string& ext, uint32_t min,
                                   uint32_t max)
    {
        TISOFilter filter;
        filter.Flags = flags;
        filter.Path = path;
        filter.Ext = ext;
        filter.MinSize = min;
        filter.MaxSize = max;
        return Where(Search(*image_, filter));
    }

    bool versionSuffix_ = false;
    TIsoBuilder iso_;
    TIsoMap map_;
    std::map<int, std::string> paths_;
    std::unique_ptr<TISOImage> image_;
};

const std::vector<std::string> EverythingInOrder = {
    "FILE0.BIN",     "A",         "B",
    "ROOT.TXT",  // root's records
    "A\\A1.BIN",     "A\\A2.DAT", "A\\A3.BIN", "A\\AA",
    "A\\AB",  // then A's
    "A\\AA\\X.BIN",
    "A\\AA\\X2.BIN",  // A's subdirectories before B
    "A\\AB\\Y.BIN",  "B\\B1.BIN", "B\\B2",
};

TEST_F(TSearch, NoFlagsVisitsEveryKeptRecordDepthFirstWithItsPositionAndTheBlockSize)
{
    const auto found = Search(*image_, {});
    EXPECT_EQ(Where(found), EverythingInOrder);
    for (const TFound& f : found) {
        SCOPED_TRACE(f.Where());
        int node = -1;
        for (const auto& [index, path] : paths_)
            if (path == f.Where())
                node = index;
        ASSERT_GE(node, 0);
        EXPECT_EQ(f.Position, map_.Nodes[node].RecordPosition);
        EXPECT_EQ(f.DataLength, map_.Nodes[node].DataLength);
        EXPECT_EQ(f.UserValue, 2048u);
    }
}

TEST_F(TSearch, FlagsFilterByPathExtensionAndSize)
{
    struct TCase {
        int32_t Flags;
        std::string Path, Ext;
        uint32_t Min, Max;
        std::vector<std::string> Expected;
    };
    const uint32_t exe = ExecutableSize;
    const std::vector<TCase> cases = {
        {12, "", "", exe, exe, {"A\\A1.BIN", "A\\AA\\X.BIN", "B\\B1.BIN"}},
        {4, "", "", exe, 0, {"A\\A1.BIN", "A\\AA\\X.BIN", "B\\B1.BIN", "B\\B2"}},
        {8, "", "", 0, 100, {"FILE0.BIN", "ROOT.TXT", "A\\A3.BIN", "A\\AA\\X2.BIN", "A\\AB\\Y.BIN"}},
        {12, "", "", 100, 101, {"FILE0.BIN", "A\\A2.DAT"}},
        {12, "", "", 101, 100, {}},
        {2,
         "",
         ".bin",
         0,
         0,
         {"FILE0.BIN", "A\\A1.BIN", "A\\A3.BIN", "A\\AA\\X.BIN", "A\\AA\\X2.BIN", "A\\AB\\Y.BIN", "B\\B1.BIN"}},
        {2, "", "", 0, 0, {"A", "B", "A\\AA", "A\\AB", "B\\B2"}},
        {2, "", ".TXT", 0, 0, {"ROOT.TXT"}},
        {1, "a\\aa\\x.bin", "", 0, 0, {"A\\AA\\X.BIN"}},
        {1, "A\\AA", "", 0, 0, {"A\\AA"}},  // the directory's record in A
        {1, "FILE0.BIN", "", 0, 0, {"FILE0.BIN"}},
        {1, "\\FILE0.BIN", "", 0, 0, {}},
        {1, "AA\\X.BIN", "", 0, 0, {}},
        {1, "A\\AA\\X.BIN\\", "", 0, 0, {}},
        {1 | 2 | 4 | 8, "B\\B1.BIN", ".BIN", exe, exe, {"B\\B1.BIN"}},
        {1 | 4, "B\\B1.BIN", "", exe + 1, 0, {}},
        {2 | 8, "", ".BIN", 0, 99, {"A\\A3.BIN", "A\\AA\\X2.BIN", "A\\AB\\Y.BIN"}},
        // Bits other than the four test nothing.
        {16 | 8, "", "", 0, 7, {"ROOT.TXT", "A\\AA\\X2.BIN", "A\\AB\\Y.BIN"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.Flags) + " path '" + c.Path + "' ext '" + c.Ext + "' min " +
                     std::to_string(c.Min) + " max " + std::to_string(c.Max));
        EXPECT_EQ(Found(c.Flags, c.Path, c.Ext, c.Min, c.Max), c.Expected);
    }
}

TEST_F(TSearch, NegativeResultEndsOnlyThatDirectoryAndItsSubtree)
{
    struct TCase {
        std::vector<std::string> StopAt;
        std::vector<std::string> Expected;
    };
    const std::vector<TCase> cases = {
        // A's later records and A's subdirectories are skipped; B still is walked.
        {{"A\\A2.DAT"}, {"FILE0.BIN", "A", "B", "ROOT.TXT", "A\\A1.BIN", "A\\A2.DAT", "B\\B1.BIN", "B\\B2"}},
        // Ending AA leaves its sibling AB and A's sibling B.
        {{"A\\AA\\X.BIN"},
         {"FILE0.BIN", "A", "B", "ROOT.TXT", "A\\A1.BIN", "A\\A2.DAT", "A\\A3.BIN", "A\\AA", "A\\AB", "A\\AA\\X.BIN",
          "A\\AB\\Y.BIN", "B\\B1.BIN", "B\\B2"}},
        // A root record ends the root, and with it everything.
        {{"A"}, {"FILE0.BIN", "A"}},
        // Ending at the last record of a directory still skips its subdirectories.
        {{"A\\AB"},
         {"FILE0.BIN", "A", "B", "ROOT.TXT", "A\\A1.BIN", "A\\A2.DAT", "A\\A3.BIN", "A\\AA", "A\\AB", "B\\B1.BIN",
          "B\\B2"}},
        {{"A\\AB\\Y.BIN", "B\\B1.BIN"},
         {"FILE0.BIN", "A", "B", "ROOT.TXT", "A\\A1.BIN", "A\\A2.DAT", "A\\A3.BIN", "A\\AA", "A\\AB", "A\\AA\\X.BIN",
          "A\\AA\\X2.BIN", "A\\AB\\Y.BIN", "B\\B1.BIN"}},
    };
    // Any result below zero ends the walk, not only -1; zero and above go on.
    for (const int32_t result : {-1, -2, std::numeric_limits<int32_t>::min()}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.StopAt) + " answered with " + std::to_string(result));
            EXPECT_EQ(Where(Search(*image_, {}, c.StopAt, result)), c.Expected);
        }
    }
    for (const int32_t result : {0, 1, std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(Where(Search(*image_, {}, {"A"}, result)), EverythingInOrder) << result;
}

TEST_F(TSearch, FilteredOutRecordsCannotEndTheWalk)
{
    // Only files of the executable's size reach the callback, which ends
    // each directory at its first one, as the window's search does for EBOOT.BIN.
    TISOFilter filter;
    filter.Flags = ISOFilterMinSize | ISOFilterMaxSize;
    filter.MinSize = filter.MaxSize = ExecutableSize;
    EXPECT_EQ(Where(Search(*image_, filter, {"A\\A1.BIN", "B\\B1.BIN"})),
              (std::vector<std::string>{"A\\A1.BIN", "B\\B1.BIN"}));
}

class TSearchVersioned : public TSearch {
protected:
    void SetUp() override
    {
        versionSuffix_ = true;
        TSearch::SetUp();
    }
};

TEST_F(TSearchVersioned, PathAndExtensionSeeTheVersionSuffix)
{
    EXPECT_EQ(Found(1, "A\\AA\\X.BIN", "", 0, 0), std::vector<std::string>{});
    EXPECT_EQ(Found(1, "a\\aa\\x.bin;1", "", 0, 0), std::vector<std::string>{"A\\AA\\X.BIN;1"});
    EXPECT_EQ(Found(2, "", ".BIN", 0, 0), std::vector<std::string>{});
    EXPECT_EQ(Found(2, "", ".bin;1", 0, 0).size(), 7u);
    // Directory identifiers carry no suffix.
    EXPECT_EQ(Found(1, "A\\AA", "", 0, 0), std::vector<std::string>{"A\\AA"});
    EXPECT_EQ(Found(12, "", "", ExecutableSize, ExecutableSize),
              (std::vector<std::string>{"A\\A1.BIN;1", "A\\AA\\X.BIN;1", "B\\B1.BIN;1"}));
}

// ---- text helpers ----

TEST(ISOText, ExtensionRunsFromTheLastDotAfterTheLastSeparator)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"EBOOT.BIN", ".BIN"}, {"A.B.C", ".C"},           {"NAME", ""},       {"X.", "."},
        {".BIN", ".BIN"},      {"DIR.X\\FILE", ""},       {"DIR\\F.X", ".X"}, {"C:FILE", ""},
        {"A.B:C", ""},         {"EBOOT.BIN;1", ".BIN;1"}, {"", ""},
    };
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(ISOExtension(name), ext) << name;
}

TEST(ISOText, SameTextIgnoresOnlyAsciiCase)
{
    EXPECT_TRUE(ISOSameText("eboot.BIN", "EBOOT.bin"));
    EXPECT_TRUE(ISOSameText("", ""));
    EXPECT_FALSE(ISOSameText("EBOOT.BIN", "EBOOT.BIN;1"));
    EXPECT_FALSE(ISOSameText("EBOOT.BIN", "EBOOT_BIN"));
    EXPECT_FALSE(ISOSameText("\xC9", "\xE9"));  // Latin-1 É and é are different bytes
    EXPECT_FALSE(ISOSameText("@", "`"));        // 0x40 and 0x60 differ by the case bit but are no letters
    EXPECT_FALSE(ISOSameText("[", "{"));
}

}  // namespace
