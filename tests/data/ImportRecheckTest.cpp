// SPDX-License-Identifier: GPL-3.0-or-later
// An import checked before it is written (on a look at the file, or before
// the window's question about the form's edits) is checked again by the
// document that writes it: a plan whose records are stored as they were
// stands; one whose records changed since is made again, so that the import
// never writes a record back as it was.

#include "data/Records.h"
#include "data/Tables.h"
#include "document/Document.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using fixtures::TExeImage;

uint32_t JobByte(int job, size_t offset)
{
    return AreaInfo(TArea::Jobs).UnitOffset(job) + static_cast<uint32_t>(offset);
}

// A page's Write of one job's Move.
TStatus WriteMove(TDocument& document, int job, int move)
{
    const TPartDef& part = SchemaPart("jobs", "job");
    const std::span<const uint8_t> stored = PartUnit(&document.Data(), part, job);
    std::vector<uint8_t> unit(stored.begin(), stored.end());
    StoreField(*part.Field("move"), unit, move);
    if (TStatus begun = document.Begin(); !begun)
        return begun;
    if (TStatus written = WritePart(&document.Data(), part, job, unit); !written) {
        document.Abandon();
        return written;
    }
    return document.Commit();
}

}  // namespace

TEST(ImportRecheck, APlanStandsUntilARecordItWritesChanges)
{
    struct TCase {
        const char* Name;
        int MovedJob;  // whose Move is written between the check and the import; 0: none
        bool Stands;
    } const cases[] = {
        {"nothing written since", 0, true},
        {"another record written since", 2, true},
        {"the same record written since", 1, false},
    };
    // Job 1's Jump by the import; Moves by the form.
    const TTableFile files[] = {{"jobs.csv", "id,jump\r\n01,6\r\n"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TTempDir dir;
        const fs::path path = dir / "EBOOT.BIN";
        TExeImage exe;
        exe.SetByte(JobByte(1, TJobRecord::Move), 3);
        exe.SetByte(JobByte(1, TJobRecord::JumpRide), 0x82);  // stepping stone, Jump 2
        exe.SetByte(JobByte(2, TJobRecord::Move), 3);
        ASSERT_TRUE(exe.WriteTo(path));
        testsupport::TLoaded loaded = testsupport::Load(path, 0);
        ASSERT_TRUE(loaded);
        TDocument& document = loaded.Document();

        const TImportPlan checked = document.PlanImport(files);
        ASSERT_TRUE(checked.Ok());
        ASSERT_EQ(checked.Units.size(), 1u);
        if (c.MovedJob != 0) {
            ASSERT_TRUE(WriteMove(document, c.MovedJob, 7));
        }
        EXPECT_EQ(document.ImportPlanStands(checked), c.Stands);
        const TImportPlan plan = document.RecheckImport(checked, files);
        ASSERT_TRUE(plan.Ok());
        ASSERT_EQ(plan.Units.size(), 1u);
        EXPECT_EQ(plan.Units[0].Unit == checked.Units[0].Unit, c.Stands);
        ASSERT_TRUE(document.Import(plan));

        const std::vector<uint8_t> file = fixtures::ReadWholeFile(path);
        EXPECT_EQ(file[JobByte(1, TJobRecord::JumpRide)], 0x86) << "the import's Jump, the stepping stone kept";
        EXPECT_EQ(file[JobByte(1, TJobRecord::Move)], c.MovedJob == 1 ? 7 : 3) << "the form's Move kept";
        EXPECT_EQ(file[JobByte(2, TJobRecord::Move)], c.MovedJob == 2 ? 7 : 3);
    }
}

// quarnel-tables checks the files on a look at the file (opened for reading)
// and writes them through a second open, for writing, which converts a file
// not yet converted: the records the tables show are the same, so the plan
// stands.
TEST(ImportRecheck, APlanMadeOnALookStandsForTheOpenForWriting)
{
    for (const bool converted : {true, false}) {
        SCOPED_TRACE(converted ? "converted" : "not yet converted");
        testsupport::TTempDir dir;
        const fs::path path = dir / "EBOOT.BIN";
        TExeImage exe;
        if (!converted)
            exe.MakeUnconverted(std::array<uint16_t, 48>{});
        ASSERT_TRUE(exe.WriteTo(path));
        const TTableFile files[] = {{"jobs.csv", "id,move\r\n01,9\r\n"}};
        testsupport::TLoaded look =
            testsupport::Load(path, 0, nullptr, TFileStore::TAccess::ReadOnly, TFileStore::TJournalling::Off);
        ASSERT_TRUE(look);
        const TImportPlan checked = look.Document().PlanImport(files);
        ASSERT_TRUE(checked.Ok());
        testsupport::TLoaded writing = testsupport::Load(path, 0);
        ASSERT_TRUE(writing);
        EXPECT_TRUE(writing.Document().ImportPlanStands(checked));
        // A plan that does not say what it was made against is made again.
        TImportPlan unnoted = checked;
        unnoted.Units[0].Stored.clear();
        EXPECT_FALSE(writing.Document().ImportPlanStands(unnoted));
        ASSERT_TRUE(writing.Document().Import(writing.Document().RecheckImport(checked, files)));
        EXPECT_EQ(fixtures::ReadWholeFile(path)[JobByte(1, TJobRecord::Move)], 9);
    }
}
