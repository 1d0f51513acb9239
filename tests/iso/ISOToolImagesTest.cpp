// SPDX-License-Identifier: GPL-3.0-or-later
// Images made by real mastering tools (xorriso, genisoimage) from a tree laid
// out like a PSP game disc. These tests need the tools; when one is missing
// they fail and say which package to install.

#include "IsoTestSupport.h"

#include "iso/ExecutableSearch.h"
#include "tests/fixtures/IsoTools.h"

#include <fstream>
#include <set>

namespace {

// What the window's search does with each entry of the executable's size:
// compare the exact identifier (record byte 32 long) with the two names.
struct TNameProbe {
    int Kind = 0;  // 0 none, 1 BOOT.BIN, 2 EBOOT.BIN
    uint64_t Offset = 0;
    std::vector<std::string> Seen;  // directory path + identifier of each entry that reached the callback

    // Both size bounds are equal, so only records of exactly ExecutableSize reach the callback.
    // BOOT.BIN is noted and the walk goes on, so that an EBOOT.BIN met later in the same directory
    // replaces it in Kind and Offset. Results gather in the members, so each image needs a fresh
    // probe.
    void Run(const TISOImage& image)
    {
        TISOFilter filter;
        // 4 tests the minimum size and 8 the maximum; 12 sets both.
        filter.Flags = 12;
        filter.MinSize = filter.MaxSize = ExecutableSize;
        ISOSearch(image, filter, [this](const std::string& dirPath, uint64_t, const TISOEntry& entry, uint32_t) {
            const std::string id = ISOEntryIdentifier(entry);
            Seen.push_back(dirPath + id);
            if (ISOSameText(id, "BOOT.BIN")) {
                Kind = 1;
                // The extent is a block number. It is widened before the multiplication because
                // block 2,097,152 times 2048 is already 2^32 and would wrap to 0 in 32 bits.
                Offset = uint64_t(ISOEntryExtent(entry)) * 2048;
                return 0;
            }
            if (ISOSameText(id, "EBOOT.BIN")) {
                Kind = 2;
                Offset = uint64_t(ISOEntryExtent(entry)) * 2048;
                // A negative result ends this directory and its subtree; directories elsewhere in
                // the tree are still walked.
                return -1;
            }
            return 0;
        });
    }
};

struct TToolCase {
    TMasterTool Tool;
    bool RockRidge;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const TToolCase& c, std::ostream* os)
{
    *os << ToolName(c.Tool) << (c.RockRidge ? " with Rock Ridge" : "");
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and wants each one
// unique, hence "RockRidge" without the space that PrintTo writes.
std::string CaseName(const ::testing::TestParamInfo<TToolCase>& info)
{
    return std::string(ToolName(info.param.Tool)) + (info.param.RockRidge ? "RockRidge" : "Plain");
}

class TToolImage : public TIsoTest, public ::testing::WithParamInterface<TToolCase> {
protected:
    // GTEST_SKIP returns from SetUp at once, so the base class sets nothing up, and the test body
    // is not run.
    void SetUp() override
    {
        if (!ToolsRunHere)
            GTEST_SKIP() << ToolsSkipReason;
        TIsoTest::SetUp();
    }

    // Masters a UMD-like tree; fails the test (with the tool's words) if it cannot.
    std::unique_ptr<TISOImage> Master(const TUmdTreeOptions& tree, const TMasterOptions& options)
    {
        // EXPECT and a null return are used because ASSERT macros work only in functions returning
        // void. Callers must therefore check the image for null before using it.
        TStatus status = MakeUmdLikeTree(Scratch("tree"), tree);
        EXPECT_TRUE(status.Ok()) << status.Reason();
        status = MasterImage(GetParam().Tool, Scratch("tree"), Scratch("umd.iso"), options);
        EXPECT_TRUE(status.Ok()) << status.Reason();
        if (!status)
            return nullptr;
        auto image = ISOOpen(Scratch("umd.iso"), &status);
        EXPECT_NE(image, nullptr) << status.Reason();
        return image;
    }

    // Reads the image file directly at a byte offset, so an offset the search reports is checked
    // against the data that really lies there.
    std::string BytesAt(uint64_t offset, size_t size)
    {
        const auto bytes = ReadFileBytes(Scratch("umd.iso"), offset, size);
        return std::string(bytes.begin(), bytes.end());
    }

    // Full paths ("/PSP_GAME/SYSDIR/EBOOT.BIN") of every record, ours and isoinfo's.
    std::set<std::string> OurListing(const TISOImage& image)
    {
        std::set<std::string> paths;
        // The default filter lets every kept record through, and returning 0 keeps the walk going.
        // The directory path already ends in a backslash, so "PSP_GAME\SYSDIR\" plus "EBOOT.BIN"
        // only needs the leading slash and the separators changed to match isoinfo's form.
        ISOSearch(image, {}, [&](const std::string& dirPath, uint64_t, const TISOEntry& entry, uint32_t) {
            std::string path = "/" + dirPath + ISOEntryIdentifier(entry);
            std::replace(path.begin(), path.end(), '\\', '/');
            paths.insert(path);
            return 0;
        });
        return paths;
    }
    std::set<std::string> IsoinfoListing()
    {
        std::set<std::string> paths;
        // A missing isoinfo fails the test through ADD_FAILURE, which, unlike FAIL, may be used in
        // a function that returns a value.
        if (!FindProgram("isoinfo")) {
            ADD_FAILURE() << "isoinfo is not installed (Debian: apt-get install genisoimage)";
            return paths;
        }
        // With -f isoinfo prints one full path per line. Without -R it shows the plain ISO 9660
        // names, the same ones our listing takes from the identifiers.
        TStatus status = RunProgram({"isoinfo", "-f", "-i", Scratch("umd.iso").string()}, Scratch("listing.txt"));
        EXPECT_TRUE(status.Ok()) << status.Reason();
        std::ifstream in(Scratch("listing.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                paths.insert(line);
        return paths;
    }
};

TEST_P(TToolImage, ExecutablesAreFoundByIdentifierAndSizeAtTheirExtent)
{
    auto image = Master({}, {.VersionSuffix = false, .RockRidge = GetParam().RockRidge});
    ASSERT_NE(image, nullptr);
    TNameProbe search;
    search.Run(*image);
    // BOOT.BIN sorts before EBOOT.BIN in the directory, so both are seen before EBOOT.BIN ends the
    // walk there.
    EXPECT_EQ(search.Seen, (std::vector<std::string>{"PSP_GAME\\SYSDIR\\BOOT.BIN", "PSP_GAME\\SYSDIR\\EBOOT.BIN"}));
    ASSERT_EQ(search.Kind, 2);
    // 21 bytes are the 12 of the marker plus the 9 of "EBOOT.BIN"; for BOOT.BIN below it is 12 + 8
    // = 20.
    EXPECT_EQ(BytesAt(search.Offset, 21), std::string(ExeMarker) + "EBOOT.BIN");

    // Without EBOOT.BIN the search settles for BOOT.BIN.
    std::filesystem::remove_all(Scratch("tree"));
    // The old tree had to go first, or its EBOOT.BIN could be mastered into this image as well.
    image = Master({.WithEboot = false}, {.VersionSuffix = false, .RockRidge = GetParam().RockRidge});
    ASSERT_NE(image, nullptr);
    TNameProbe bootOnly;
    bootOnly.Run(*image);
    ASSERT_EQ(bootOnly.Kind, 1);
    EXPECT_EQ(BytesAt(bootOnly.Offset, 20), std::string(ExeMarker) + "BOOT.BIN");
}

TEST_P(TToolImage, ListsWhatIsoinfoListsExceptWhereNamesRunOn)
{
    // 120 files make ARCHIVE's records fill more than one block, which the Rock Ridge half of the
    // test depends on.
    auto image = Master({.ArchiveFiles = 120}, {.VersionSuffix = false, .RockRidge = GetParam().RockRidge});
    ASSERT_NE(image, nullptr);
    const std::set<std::string> ours = OurListing(*image);
    const std::set<std::string> theirs = IsoinfoListing();
    ASSERT_GT(theirs.size(), 130u);
    std::vector<std::string> missing, extra;
    // set_difference needs sorted ranges, which std::set provides. Collecting both directions
    // separately shows whether a path was lost or invented.
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(missing));
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(extra));
    EXPECT_TRUE(extra.empty()) << ::testing::PrintToString(extra);
    const TISODir* archive = FindDir(*image, "PSP_GAME\\USRDIR\\ARCHIVE\\");
    ASSERT_NE(archive, nullptr);
    if (!GetParam().RockRidge) {
        EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
        EXPECT_EQ(archive->EntryCount, 120);
        return;
    }
    // Rock Ridge fields follow the seven-letter "ARCHIVE" with no zero byte
    // between, so its name in USRDIR never matches and only its first block
    // (of several) is read.
    const TISODir* usr = FindDir(*image, "PSP_GAME\\USRDIR\\");
    ASSERT_NE(usr, nullptr);
    bool runsOn = false;
    // The identifier stops at its recorded length while the name runs to the first zero byte, so a
    // name longer than 7 with the identifier "ARCHIVE" proves that other bytes follow directly.
    for (const TISOEntry& entry : usr->Entries)
        runsOn |= ISOEntryIdentifier(entry) == "ARCHIVE" && ISOEntryName(entry).size() > 7;
    EXPECT_TRUE(runsOn);
    EXPECT_GT(archive->EntryCount, 0);
    EXPECT_LT(archive->EntryCount, 120);
    // Each archive record that was not read must account for exactly one missing path: with 20
    // entries read, 100 would be missing.
    EXPECT_EQ(missing.size(), 120u - static_cast<size_t>(archive->EntryCount));
    for (const std::string& path : missing)
        EXPECT_EQ(path.rfind("/PSP_GAME/USRDIR/ARCHIVE/", 0), 0u) << path;
}

TEST_P(TToolImage, VersionSuffixesAreIgnoredByTheSearch)
{
    // The tools' defaults: ";1" after every file identifier.
    auto image = Master({}, {.VersionSuffix = true, .RockRidge = GetParam().RockRidge});
    ASSERT_NE(image, nullptr);
    TNameProbe recorded;
    recorded.Run(*image);
    // The probe compares whole identifiers, so "EBOOT.BIN;1" matches neither name and both records
    // are seen without ending the walk. FindExecutable must find the file in the same image all
    // the same.
    EXPECT_EQ(recorded.Seen,
              (std::vector<std::string>{"PSP_GAME\\SYSDIR\\BOOT.BIN;1", "PSP_GAME\\SYSDIR\\EBOOT.BIN;1"}));
    const TExecutableSearch search = FindExecutable(*image, ExecutableSize);
    ASSERT_EQ(search.FoundKind, TExecutableSearch::EbootBin);
    EXPECT_EQ(BytesAt(static_cast<uint64_t>(search.FoundOffset), 21), std::string(ExeMarker) + "EBOOT.BIN");

    std::filesystem::remove_all(Scratch("tree"));
    image = Master({.WithEboot = false}, {.VersionSuffix = true, .RockRidge = GetParam().RockRidge});
    ASSERT_NE(image, nullptr);
    const TExecutableSearch bootOnly = FindExecutable(*image, ExecutableSize);
    ASSERT_EQ(bootOnly.FoundKind, TExecutableSearch::BootBin);
    EXPECT_EQ(BytesAt(static_cast<uint64_t>(bootOnly.FoundOffset), 20), std::string(ExeMarker) + "BOOT.BIN");
}

TEST(ExecutableSearch, WithoutVersionTakesOffOnlyAVersionNumber)
{
    // Only the last semicolon counts, and only when one to five digits and nothing else follow it:
    // "A;1;2" loses ";2" but keeps ";1", and six digits stay.
    const std::pair<std::string, std::string> cases[] = {
        {"EBOOT.BIN;1", "EBOOT.BIN"},
        {"EBOOT.BIN;32767", "EBOOT.BIN"},
        {"EBOOT.BIN", "EBOOT.BIN"},
        {"EBOOT.BIN;", "EBOOT.BIN;"},
        {"EBOOT.BIN;1A", "EBOOT.BIN;1A"},
        {"EBOOT.BIN;123456", "EBOOT.BIN;123456"},
        {"A;1;2", "A;1"},
    };
    for (const auto& [recorded, name] : cases)
        EXPECT_EQ(WithoutVersion(recorded), name) << recorded;
}

TEST_P(TToolImage, ExecutableOfAnotherSizeIsNotFound)
{
    // One byte too many is enough to miss, since the size filter has no tolerance; the names are
    // right and make no difference.
    auto image = Master({.ExeSize = ExecutableSize + 1}, {.VersionSuffix = false, .RockRidge = GetParam().RockRidge});
    ASSERT_NE(image, nullptr);
    TNameProbe search;
    search.Run(*image);
    EXPECT_TRUE(search.Seen.empty());
    EXPECT_EQ(search.Kind, 0);
}

INSTANTIATE_TEST_SUITE_P(Tools, TToolImage,
                         ::testing::Values(TToolCase{TMasterTool::Xorriso, false},
                                           TToolCase{TMasterTool::Xorriso, true},
                                           TToolCase{TMasterTool::Genisoimage, false},
                                           TToolCase{TMasterTool::Genisoimage, true}),
                         CaseName);

}  // namespace
