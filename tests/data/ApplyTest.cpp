// SPDX-License-Identifier: GPL-3.0-or-later
// Other people's mods taken in through the document: a patch read against
// the original whether it was made before or after the first-open
// conversion, the executable's patch inside a disc image, a patch for
// another file refused with nothing written, the apply as one change that
// names its mods and one undo takes back, a plan with open conflicts
// refused, two patches that disagree, a change set written by one file
// and applied to a fresh copy, and a whole disc image's patch whose bytes
// outside the executable are written too.

#include "data/Vcdiff.h"
#include "data/patch/ChangeSet.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/PatchWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;
using testsupport::Load;

constexpr int JobId = 7;
constexpr int64_t ImageBase = 6 * 2048;

std::array<uint16_t, 48> Pairs()
{
    std::array<uint16_t, 48> pairs{};
    for (size_t e = 0; e < pairs.size(); ++e)
        pairs[e] = static_cast<uint16_t>((e + 3) | ((e + 9) << 8));
    return pairs;
}

TExeImage Shipped()
{
    TExeImage exe;
    exe.MakeUnconverted(Pairs());
    return exe;
}

const TFieldDef& Move() { return SchemaField("jobs", "job", "move"); }

void SetMove(TExeImage& exe, int value)
{
    const TUnitRef unit = *FindUnit(SchemaPart("jobs", "job"), JobId);
    std::vector<uint8_t> bytes(exe.Unit(unit.Area, unit.Index).begin(), exe.Unit(unit.Area, unit.Index).end());
    StoreField(Move(), bytes, value);
    exe.SetUnit(unit.Area, unit.Index, bytes);
}

int MoveIn(const TGameData& data) { return ReadField(Move(), PartUnit(&data, SchemaPart("jobs", "job"), JobId)); }

// Our own writer's patch from one executable to another.
std::vector<uint8_t> PatchOf(const TExeImage& from, const TExeImage& to)
{
    std::vector<uint8_t> patch;
    EXPECT_TRUE(EncodeVcdiff(from.Bytes(), to.Bytes(), &patch));
    return patch;
}

// The executable as a document opened for writing leaves it: converted.
TExeImage ConvertedOf(const TExeImage& shipped, const fs::path& scratch)
{
    EXPECT_TRUE(shipped.WriteTo(scratch));
    {
        EXPECT_TRUE(Load(scratch, 0));
    }
    TExeImage converted;
    const std::vector<uint8_t> bytes = ReadWholeFile(scratch);
    std::copy(bytes.begin(), bytes.end(), converted.Bytes().begin());
    fs::remove(scratch);
    fs::remove(JournalPathFor(scratch));
    return converted;
}

class ApplyTest : public ::testing::Test {
protected:
    testsupport::TTempDir dir_;
};

TEST_F(ApplyTest, APatchMadeBeforeOrAfterTheConversionAppliesToEither)
{
    TExeImage shipped = Shipped();
    SetMove(shipped, 4);
    const TExeImage convertedStart = ConvertedOf(shipped, dir_ / "scratch.bin");
    TExeImage shippedEdited = shipped, convertedEdited = convertedStart;
    SetMove(shippedEdited, 9);
    SetMove(convertedEdited, 9);
    struct TCase {
        const char* Name;
        const TExeImage* Made;  // the patch's source
        const TExeImage* Result;
        const TExeImage* Target;  // the file it is applied to
        bool ConvertedSource;
    } const cases[] = {
        {"made on the shipped file, applied to the shipped file", &shipped, &shippedEdited, &shipped, false},
        {"made on a converted file, applied to the shipped file", &convertedStart, &convertedEdited, &shipped, true},
        {"made on a converted file, applied to a converted one", &convertedStart, &convertedEdited, &convertedStart,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = dir_ / "EBOOT.BIN";
        fs::remove(JournalPathFor(path));
        ASSERT_TRUE(c.Target->WriteTo(path));
        testsupport::TLoaded loaded = Load(path, 0);
        ASSERT_TRUE(loaded);
        TDocument& document = loaded.Document();
        TMod mod;
        const std::vector<uint8_t> patch = PatchOf(*c.Made, *c.Result);
        const TStatus read = document.ReadMod("dir/balance.xdelta", patch, &mod);
        ASSERT_TRUE(read) << read.Reason();
        EXPECT_EQ(mod.Name, "balance.xdelta");
        EXPECT_TRUE(mod.Checked);
        EXPECT_FALSE(mod.Executable);
        EXPECT_EQ(mod.ConvertedSource, c.ConvertedSource);
        EXPECT_TRUE(mod.Bytes.empty()) << "the conversion's bytes are no one's change";
        const TApplyPlan plan = document.PlanApply({mod});
        ASSERT_EQ(plan.Rows.size(), 1u);
        EXPECT_EQ(plan.Rows[0].Key, "move");
        EXPECT_EQ(plan.Rows[0].Now, "4");
        EXPECT_EQ(plan.Rows[0].After(), "9");
        ASSERT_TRUE(document.Apply(plan));
        EXPECT_EQ(MoveIn(document.Data()), 9);
    }
}

TEST_F(ApplyTest, OneChangeNamingItsModsThatOneUndoTakesBack)
{
    TExeImage base = Shipped();
    SetMove(base, 4);
    const fs::path path = dir_ / "EBOOT.BIN";
    ASSERT_TRUE(base.WriteTo(path));
    testsupport::TLoaded loaded = Load(path, 0);
    ASSERT_TRUE(loaded);
    TDocument& document = loaded.Document();
    const std::vector<uint8_t> before = ReadWholeFile(path);
    const uint64_t transactions = document.TransactionCount();

    // A patch that changes the move and a code byte, and a change set that
    // changes a skill's power.
    TExeImage theirs = base;
    SetMove(theirs, 11);
    theirs.SetByte(0x40, static_cast<uint8_t>(base.Bytes()[0x40] ^ 0xFF));
    TMod patch, set;
    ASSERT_TRUE(document.ReadMod("balance.xdelta", PatchOf(base, theirs), &patch));
    const TTableColumn power = [] {
        for (const TTableColumn& c : TableColumns(*FindTable("skills")))
            if (c.Key == "power")
                return c;
        return TTableColumn{};
    }();
    const int stored = *ReadCell(document.Data(), *FindTable("skills"), power, 0x10);
    const std::string csv = "table,id,name,key,original,current\nskills,10,,power," + std::to_string(stored) + "," +
                            std::to_string((stored + 1) % 200) + "\n";
    ASSERT_TRUE(
        document.ReadMod("skills.csv", std::span(reinterpret_cast<const uint8_t*>(csv.data()), csv.size()), &set));
    TApplyPlan plan = document.PlanApply({patch, set});
    ASSERT_EQ(plan.Rows.size(), 3u);
    EXPECT_EQ(plan.Rows[2].Region, "executable code");

    // Unticking the code bytes leaves them as they are.
    plan.Rows[2].Take = false;
    uint64_t sequence = 0;
    ASSERT_TRUE(document.Apply(plan, &sequence));
    ASSERT_EQ(document.TransactionCount(), transactions + 1);
    const std::optional<TTransaction> last = document.LastTransaction();
    ASSERT_TRUE(last);
    const TTransaction applied = *last;  // kept past the document
    EXPECT_EQ(applied.Sequence, sequence);
    EXPECT_EQ(applied.Kind, TChangeKind::Apply);
    EXPECT_EQ(applied.Mods, (std::vector<std::string>{"balance.xdelta", "skills.csv"}));
    std::vector<uint8_t> after = ReadWholeFile(path);
    EXPECT_EQ(after[0x40], before[0x40]);
    EXPECT_EQ(MoveIn(document.Data()), 11);
    EXPECT_EQ(ReadCell(document.Data(), *FindTable("skills"), power, 0x10), (stored + 1) % 200);

    // The journal reads it back with its names; one undo gives the file back.
    loaded.reset();
    loaded = Load(path, 0);
    ASSERT_TRUE(loaded);
    const std::optional<TTransaction> reread = loaded.Document().LastTransaction();
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->Mods, applied.Mods);
    ASSERT_TRUE(loaded.Document().Undo());
    EXPECT_EQ(testsupport::Difference(before, ReadWholeFile(path)), "");
}

TEST_F(ApplyTest, WhatDoesNotFitIsRefusedAndNothingIsWritten)
{
    TExeImage base = Shipped();
    SetMove(base, 4);
    TExeImage other = base;
    other.SetByte(0x100, static_cast<uint8_t>(base.Bytes()[0x100] ^ 1));  // another file: its source differs
    TExeImage theirs = other;
    SetMove(theirs, 12);
    const fs::path image = dir_ / "game.iso";
    ASSERT_TRUE(base.WriteWrapped(image, ImageBase, 4096));
    const std::vector<uint8_t> before = ReadWholeFile(image);
    testsupport::TLoaded loaded = Load(image, ImageBase, nullptr, TFileStore::TAccess::ReadOnly);
    ASSERT_TRUE(loaded);
    TDocument& document = loaded.Document();

    // The executable's patch fits the executable inside the image.
    TMod mod;
    TExeImage edited = base;
    SetMove(edited, 12);
    ASSERT_TRUE(document.ReadMod("exe.xdelta", PatchOf(base, edited), &mod));
    EXPECT_TRUE(mod.Executable);
    EXPECT_EQ(document.PlanApply({mod}).Rows.size(), 1u);

    struct TCase {
        const char* Name;
        std::vector<uint8_t> Patch;
        TReason Reason;
    } const cases[] = {
        {"made from another executable", PatchOf(other, theirs), TReason::PatchMismatch},
        {"of a whole file of another size",
         [&] {
             std::vector<uint8_t> from(ExecutableSize + 10, 1), to = from, patch;
             to[5] = 2;
             EXPECT_TRUE(EncodeVcdiff(from, to, &patch));
             return patch;
         }(),
         TReason::PatchMismatch},
        {"no patch at all", {'h', 'e', 'l', 'l', 'o'}, TReason::MalformedPatch},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMod refused;
        const TStatus status = document.ReadMod("mod.bin", c.Patch, &refused);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.Code(), c.Reason) << status.Reason();
        EXPECT_NE(status.Reason().find("mod.bin"), std::string::npos) << status.Reason();
    }
    EXPECT_EQ(testsupport::Difference(before, ReadWholeFile(image)), "");
    EXPECT_FALSE(fs::exists(JournalPathFor(image)));
}

// A patch's own text comes with the mod, made fit to show: the preview may
// print it to a terminal.
TEST_F(ApplyTest, APatchsOwnTextComesWithItFitToShow)
{
    const TExeImage base = Shipped();
    const fs::path exe = dir_ / "game.bin";
    ASSERT_TRUE(base.WriteTo(exe));
    testsupport::TLoaded loaded = Load(exe, 0, nullptr, TFileStore::TAccess::ReadOnly);
    ASSERT_TRUE(loaded);
    fixtures::TPpfOptions options;
    options.Version = 3;
    options.Description =
        "\x1b]0;owned\x07"
        "Balance v2";
    const fixtures::TPpfRecord records[] = {{0x200, {static_cast<uint8_t>(base.Bytes()[0x200] ^ 0xFF)}, {}}};
    TMod mod;
    ASSERT_TRUE(loaded.Document().ReadMod("balance.ppf", fixtures::WritePpf(options, records), &mod));
    EXPECT_EQ(mod.Description, "]0;ownedBalance v2");
    // A patch without a text of its own has none.
    TExeImage edited = base;
    SetMove(edited, 12);
    ASSERT_TRUE(loaded.Document().ReadMod("exe.xdelta", PatchOf(base, edited), &mod));
    EXPECT_EQ(mod.Description, "");
}

TEST_F(ApplyTest, OpenConflictsAndStaleRowsWriteNothing)
{
    TExeImage base = Shipped();
    SetMove(base, 4);
    TExeImage theirs = base;
    SetMove(theirs, 10);
    const fs::path path = dir_ / "EBOOT.BIN";
    ASSERT_TRUE(base.WriteTo(path));
    testsupport::TLoaded loaded = Load(path, 0);
    ASSERT_TRUE(loaded);
    TDocument& document = loaded.Document();
    // The user's own move.
    TJobRecord job = *GetJob(&document.Data(), JobId);
    StoreField(Move(), job.Bytes, 6);
    ASSERT_TRUE(SetJob(&document.Data(), JobId, job));
    const uint64_t transactions = document.TransactionCount();
    TMod mod;
    ASSERT_TRUE(document.ReadMod("balance.xdelta", PatchOf(base, theirs), &mod));
    TApplyPlan plan = document.PlanApply({mod});
    ASSERT_EQ(plan.Rows.size(), 1u);
    EXPECT_EQ(plan.Rows[0].Conflict, TApplyConflict::WithOurs);
    const TStatus open = document.Apply(plan);
    EXPECT_TRUE(open.Refused());
    EXPECT_EQ(open.RefusalKind(), TRefusal::ConflictsOpen);
    EXPECT_EQ(document.TransactionCount(), transactions);

    // Theirs chosen, but the field changed again since the preview.
    plan.Prefer({true, std::nullopt});
    StoreField(Move(), job.Bytes, 7);
    ASSERT_TRUE(SetJob(&document.Data(), JobId, job));
    const TStatus stale = document.Apply(plan);
    EXPECT_EQ(stale.Code(), TReason::ChangedOnDisk) << stale.Reason();
    EXPECT_EQ(MoveIn(document.Data()), 7);
    // Planned again, ours kept: nothing to write, no change recorded.
    plan = document.PlanApply({mod});
    plan.Prefer({false, std::nullopt});
    const uint64_t now = document.TransactionCount();
    ASSERT_TRUE(document.Apply(plan));
    EXPECT_EQ(document.TransactionCount(), now);
    EXPECT_EQ(MoveIn(document.Data()), 7);
}

TEST_F(ApplyTest, TwoPatchesThatDisagreeTakeTheSidePreferred)
{
    TExeImage base = Shipped();
    SetMove(base, 4);
    TExeImage first = base, last = base;
    SetMove(first, 5);
    SetMove(last, 6);
    last.SetByte(0x40, static_cast<uint8_t>(base.Bytes()[0x40] ^ 1));  // and a code byte only the last changes
    const fs::path path = dir_ / "EBOOT.BIN";
    for (const bool preferLast : {false, true}) {
        SCOPED_TRACE(preferLast ? "last" : "first");
        fs::remove(JournalPathFor(path));
        ASSERT_TRUE(base.WriteTo(path));
        testsupport::TLoaded loaded = Load(path, 0);
        ASSERT_TRUE(loaded);
        TDocument& document = loaded.Document();
        TMod a, b;
        ASSERT_TRUE(document.ReadMod("a.xdelta", PatchOf(base, first), &a));
        ASSERT_TRUE(document.ReadMod("b.xdelta", PatchOf(base, last), &b));
        TApplyPlan plan = document.PlanApply({a, b});
        ASSERT_EQ(plan.Rows.size(), 2u);
        EXPECT_EQ(plan.Rows[0].Conflict, TApplyConflict::BetweenMods);
        EXPECT_EQ(plan.Rows[1].Conflict, TApplyConflict::None);
        EXPECT_FALSE(document.Apply(plan));
        plan.Prefer({std::nullopt, preferLast});
        ASSERT_TRUE(document.Apply(plan));
        EXPECT_EQ(MoveIn(document.Data()), preferLast ? 6 : 5);
        EXPECT_EQ(ReadWholeFile(path)[0x40], last.Bytes()[0x40]);
    }
}

TEST_F(ApplyTest, AChangeSetRoundTripsOntoAFreshCopy)
{
    TExeImage base = Shipped();
    SetMove(base, 4);
    const fs::path mine = dir_ / "mine.bin", fresh = dir_ / "fresh.iso";
    ASSERT_TRUE(base.WriteTo(mine));
    ASSERT_TRUE(base.WriteWrapped(fresh, ImageBase, 2048));  // another layout
    std::string set;
    {
        testsupport::TLoaded loaded = Load(mine, 0);
        ASSERT_TRUE(loaded);
        // Every job's move and jump, in their ranges, as one change.
        ASSERT_TRUE(loaded.Document().Begin());
        for (int id = FirstJobId; id <= LastJobId; ++id) {
            TJobRecord job = *GetJob(loaded.get(), id);
            StoreField(Move(), job.Bytes, 1 + id % 9);
            StoreField(SchemaField("jobs", "job", "jump"), job.Bytes, 2 + id % 5);
            ASSERT_TRUE(SetJob(loaded.get(), id, job));
        }
        ASSERT_TRUE(loaded.Document().Commit());
        const std::vector<TFieldDifference> changes = loaded.Document().NetChanges();
        EXPECT_GT(changes.size(), 100u);
        set = ChangeSetCsv(changes);
    }
    testsupport::TLoaded mineAgain = Load(mine, 0, nullptr, TFileStore::TAccess::ReadOnly);
    testsupport::TLoaded copy = Load(fresh, ImageBase);
    ASSERT_TRUE(mineAgain && copy);
    TMod mod;
    const TStatus read =
        copy.Document().ReadMod("mine.csv", std::span(reinterpret_cast<const uint8_t*>(set.data()), set.size()), &mod);
    ASSERT_TRUE(read) << read.Reason();
    const TApplyPlan plan = copy.Document().PlanApply({mod});
    EXPECT_EQ(plan.OpenConflicts(), 0);
    ASSERT_TRUE(copy.Document().Apply(plan));
    EXPECT_TRUE(CompareTables(*mineAgain, *copy, NameTables(TEdition::Simplified)).empty());
    EXPECT_EQ(copy.Document().NetChanges().size(), mineAgain.Document().NetChanges().size());
    // Applied again, it asks for nothing.
    EXPECT_TRUE(copy.Document().PlanApply({mod}).Rows.empty());
}

// A patch of the whole disc image that changes a field of the executable's
// tables, a byte of another file of the image (after the executable) and a
// byte of the image's system area (before it): every row is ticked, named by
// where it lies, and written as one change; the journal holds it past a
// restart; one undo puts every byte back, a redo writes them again, and the
// return to the original puts them back too.
TEST_F(ApplyTest, AWholeImagePatchWritesItsBytesOutsideTheExecutableToo)
{
    TIsoBuilder iso;
    const int game = iso.AddDir(TIsoBuilder::Root, "PSP_GAME");
    const int eboot = iso.AddFile(iso.AddDir(game, "SYSDIR"), "EBOOT.BIN", ExecutableSize, {0x11});
    const int movie = iso.AddFile(iso.AddDir(game, "USRDIR"), "MOVIE.PMF", 5000, {0xAB, 0xCD});
    TIsoMap map;
    const fs::path image = dir_ / "game.iso";
    ASSERT_TRUE(iso.Write(image, &map));
    const int64_t base = static_cast<int64_t>(map.Position(map.Nodes[static_cast<size_t>(eboot)].Extent));
    const int64_t moviePos = static_cast<int64_t>(map.Position(map.Nodes[static_cast<size_t>(movie)].Extent));
    ASSERT_GT(moviePos, base + ExecutableSize);
    TExeImage exe;  // converted: no conversion of its own to write
    SetMove(exe, 4);
    std::vector<uint8_t> before = ReadWholeFile(image);
    std::copy(exe.Bytes().begin(), exe.Bytes().end(), before.begin() + base);
    std::vector<uint8_t> theirs = before;
    SetMove(exe, 9);
    std::copy(exe.Bytes().begin(), exe.Bytes().end(), theirs.begin() + base);
    const struct {
        int64_t At;
        const char* Region;  // how the row names where it lies
    } outside[] = {{0x100, "disc image"}, {moviePos + 7, "MOVIE.PMF"}};
    for (const auto& o : outside)
        theirs[static_cast<size_t>(o.At)] ^= 0x5A;
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
    }
    std::vector<uint8_t> patch;
    ASSERT_TRUE(EncodeVcdiff(before, theirs, &patch));

    uint64_t sequence = 0;
    {
        testsupport::TLoaded loaded = Load(image, base);
        ASSERT_TRUE(loaded);
        TDocument& document = loaded.Document();
        TMod mod;
        const TStatus read = document.ReadMod("disc.xdelta", patch, &mod);
        ASSERT_TRUE(read) << read.Reason();
        EXPECT_FALSE(mod.Executable);
        const TApplyPlan plan = document.PlanApply({mod});
        ASSERT_EQ(plan.Rows.size(), 3u);
        EXPECT_EQ(plan.Rows[0].Key, "move");
        EXPECT_EQ(plan.Rows[0].After(), "9");
        for (size_t r = 0; r < plan.Rows.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            EXPECT_TRUE(plan.Rows[r].Take);
            EXPECT_EQ(plan.Rows[r].Conflict, TApplyConflict::None);
            if (r == 0)
                continue;
            EXPECT_EQ(plan.Rows[r].Offset, outside[r - 1].At);
            EXPECT_NE(plan.Rows[r].Region.find(outside[r - 1].Region), std::string::npos) << plan.Rows[r].Region;
        }
        ASSERT_TRUE(document.Apply(plan, &sequence));
        EXPECT_EQ(Difference(theirs, ReadWholeFile(image)), "");
        EXPECT_EQ(MoveIn(document.Data()), 9);
    }

    // Read back after a restart: one change, its bytes outside the executable
    // in units of their own at offsets before and after it.
    testsupport::TLoaded loaded = Load(image, base);
    ASSERT_TRUE(loaded);
    TDocument& document = loaded.Document();
    ASSERT_TRUE(document.Journal().Usable()) << document.Journal().Unusable();
    const std::optional<TTransaction> applied = document.Transaction(sequence);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->Kind, TChangeKind::Apply);
    std::vector<int64_t> discOffsets;
    for (const TJournalEntry& entry : applied->Entries)
        if (entry.Key == "disc") {
            EXPECT_EQ(entry.RecordId, -1);
            discOffsets.push_back(entry.Pieces.at(0).ExeOffset);
        }
    EXPECT_EQ(discOffsets, (std::vector<int64_t>{outside[0].At - base, outside[1].At - base}));

    struct {
        const char* Name;
        std::function<TStatus()> Action;
        const std::vector<uint8_t>* Expected;
    } const steps[] = {
        {"undo", [&] { return document.Undo(); }, &before},
        {"redo", [&] { return document.Redo(); }, &theirs},
        {"return to the original", [&] { return document.RevertAll(); }, &before},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        const TStatus done = step.Action();
        ASSERT_TRUE(done) << done.Reason();
        EXPECT_EQ(Difference(*step.Expected, ReadWholeFile(image)), "");
        EXPECT_EQ(MoveIn(document.Data()), step.Expected == &theirs ? 9 : 4);
    }
}

TEST(ApplyJournal, AnApplyKeepsTheNamesOfItsModsAndOtherKindsReadAsBefore)
{
    TTransaction apply;
    apply.Sequence = 1;
    apply.TimeMs = 1'700'000'000'000;
    apply.Kind = TChangeKind::Apply;
    apply.Mods = {"平衡.xdelta", "b.csv", ""};
    apply.Entries.push_back({"Apply", -1, 64, 1, {{64, {1}, {2}}}});
    TTransaction write = apply;
    write.Sequence = 2;
    write.Kind = TChangeKind::Write;
    write.Mods.clear();
    std::vector<uint8_t> journal = EncodeJournalHeader(ExecutableSize, 0);
    for (const TTransaction& t : {apply, write}) {
        const std::vector<uint8_t> bytes = EncodeTransaction(t);
        journal.insert(journal.end(), bytes.begin(), bytes.end());
    }
    const TJournalScan scan = ScanJournal(journal, ExecutableSize, 0);
    ASSERT_EQ(scan.State, TJournalState::Clean) << scan.Problem;
    ASSERT_EQ(scan.Transactions.size(), 2u);
    EXPECT_EQ(scan.Transactions[0].Mods, apply.Mods);
    EXPECT_TRUE(scan.Transactions[1].Mods.empty());
    EXPECT_EQ(scan.Transactions[1].Kind, TChangeKind::Write);
}

}  // namespace
