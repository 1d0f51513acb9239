// SPDX-License-Identifier: GPL-3.0-or-later
// A transaction against everything that can stop it: the journal cut at
// every byte of its last transaction, a power loss at every operation
// (every write not yet covered by a sync is lost), SIGKILL at random moments
// of an import, the file replaced or cut while the journal waits for the
// disk. After the next open for writing the file is as before the
// transaction or as after it, never a mix, and the journal says which.

#include "base/FileIO.h"
#include "data/GameData.h"
#include "data/Vcdiff.h"
#include "document/Document.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;
using testsupport::Load;

constexpr int64_t ImageBase = 5 * 2048;

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A converted image with one transaction in its journal.
struct TPrepared {
    fs::path Path, Journal;
    std::vector<uint8_t> Before, JournalBefore;
};

TPrepared Prepare(const testsupport::TTempDir& dir)
{
    TPrepared p{dir / "game.iso", JournalPathFor(dir / "game.iso"), {}, {}};
    EXPECT_TRUE(TExeImage().WriteWrapped(p.Path, ImageBase, 2048));
    {
        auto data = Load(p.Path, ImageBase);
        EXPECT_TRUE(SetSkillItem(data.get(), 2, 9));
    }
    p.Before = ReadWholeFile(p.Path);
    p.JournalBefore = ReadWholeFile(p.Journal);
    return p;
}

// The journal cut at every byte of its last transaction (an import): with
// the file as before it, the cut part is a torn append, cut off by the next
// open for writing. With the file holding the import, the journal lost the
// end of a change the file has: when every unit of it is still there (the
// cut lies in its commit), its old bytes are put back and the rest cut off,
// or, when only the commit's CRC is lost, the commit is written again;
// otherwise it is damage, and nothing is written.
TEST(TornJournal, CutAtEveryByteOfItsLastTransaction)
{
    testsupport::TTempDir dir;
    const TPrepared p = Prepare(dir);
    {
        auto data = Load(p.Path, ImageBase);
        ASSERT_TRUE(data.Document().Import(testsupport::FlipPlan(*data, {"jobs", "poach"})));
    }
    const std::vector<uint8_t> after = ReadWholeFile(p.Path);
    const std::vector<uint8_t> whole = ReadWholeFile(p.Journal);
    int torn = 0, damaged = 0, rolledBack = 0, kept = 0;
    for (size_t cut = p.JournalBefore.size(); cut < whole.size();
         cut = cut < p.JournalBefore.size() + 600 || cut + 64 >= whole.size() ? cut + 1
                                                                              : std::min(cut + 97, whole.size() - 64)) {
        SCOPED_TRACE("journal cut at " + std::to_string(cut));
        for (const bool fileHasIt : {false, true}) {
            const std::vector<uint8_t>& file = fileHasIt ? after : p.Before;
            WriteBytes(p.Path, file);
            WriteBytes(p.Journal, std::span(whole).first(cut));
            TStatus status;
            auto data = Load(p.Path, ImageBase, &status);
            ASSERT_TRUE(data) << status.Reason();
            const TDocument& document = data.Document();
            // Until the cut part tells an old byte, the file cannot tell a
            // torn append from a cut: it is taken for the end of an append.
            const TJournalScan scan =
                ScanJournal(std::span(whole).first(cut), static_cast<int64_t>(file.size()), ImageBase);
            const bool told = !scan.TornEntries.empty() || !scan.TornOld.empty();
            if (fileHasIt && scan.TornCommit) {
                ASSERT_TRUE(document.Journal().Usable()) << document.Journal().Unusable();
                EXPECT_EQ(document.Findings().Settled, TOpenFindings::CommitRewritten);
                EXPECT_TRUE(ReadWholeFile(p.Path) == after);
                EXPECT_TRUE(ReadWholeFile(p.Journal) == whole) << "the commit is not as it was written";
                EXPECT_EQ(document.TransactionCount(), 2u);
                ++kept;
                continue;
            }
            if (fileHasIt && scan.TornUnitsWhole) {
                ASSERT_TRUE(document.Journal().Usable()) << document.Journal().Unusable();
                EXPECT_EQ(document.Findings().Settled, TOpenFindings::CommitMissing);
                EXPECT_TRUE(ReadWholeFile(p.Path) == p.Before) << "the old bytes were not put back";
                EXPECT_TRUE(ReadWholeFile(p.Journal) == p.JournalBefore);
                EXPECT_EQ(document.TransactionCount(), 1u);
                EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, p.Before, ImageBase), "");
                ++rolledBack;
                continue;
            }
            EXPECT_TRUE(ReadWholeFile(p.Path) == file) << "the open wrote to the file";
            if (!fileHasIt || !told) {
                // Nothing of the import: the file as before, one change in the journal.
                ASSERT_TRUE(document.Journal().Usable()) << document.Journal().Unusable();
                EXPECT_EQ(document.TransactionCount(), 1u);
                EXPECT_TRUE(ReadWholeFile(p.Journal) == p.JournalBefore || fileHasIt);
                torn += !fileHasIt && cut > p.JournalBefore.size();
                continue;
            }
            EXPECT_FALSE(document.Journal().Usable());
            EXPECT_TRUE(ReadWholeFile(p.Journal) ==
                        std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)))
                << "a damaged journal is kept as it is";
            ++damaged;
        }
    }
    EXPECT_GT(torn, 500);
    EXPECT_GT(damaged, 500);
    EXPECT_GT(rolledBack, 30);
    EXPECT_EQ(kept, 4) << "a cut in the commit's CRC";
}

// ---- power loss ----

// The files as a power loss at a moment of a trace leaves them: every write
// covered by a later sync of its file before that moment stays, and a file
// created since (or put in place by a rename) exists only when its folder
// was synced after. Of the writes not covered, a disk may have kept none,
// all, or some of their 4 KiB pages (the size reaching the disk, a page
// between others not: zeros where the file grew).
class TDisk {
public:
    struct TFileState {
        std::optional<std::vector<uint8_t>> Durable, Current;  // nullopt: no such file
        bool NameDurable = true;
        // Put in place by a rename not yet durable: what the name held before
        // (nullopt: nothing), which a crash brings back.
        std::optional<std::vector<uint8_t>> Replaced;
    };
    void Set(const fs::path& path, std::optional<std::vector<uint8_t>> bytes)
    {
        files_[path] = {bytes, bytes, true, std::nullopt};
    }
    void Apply(const TFileEvent& e)
    {
        switch (e.Kind) {
        case TFileEvent::Open: {
            handles_[e.Handle] = e.Path;
            TFileState& f = files_[e.Path];
            const bool creates = e.Mode == TOpenMode::CreateReadWriteExclusive || e.Mode == TOpenMode::CreateNew;
            if (creates && !f.Current) {
                f.Current = std::vector<uint8_t>{};
                f.Durable = std::vector<uint8_t>{};
                f.NameDurable = false;
            }
            break;
        }
        case TFileEvent::Write: {
            std::vector<uint8_t>& bytes = *files_[handles_[e.Handle]].Current;
            if (bytes.size() < e.Pos + e.Bytes.size())
                bytes.resize(e.Pos + e.Bytes.size());
            std::copy(e.Bytes.begin(), e.Bytes.end(), bytes.begin() + e.Pos);
            break;
        }
        case TFileEvent::Truncate: files_[handles_[e.Handle]].Current->resize(static_cast<size_t>(e.Pos)); break;
        case TFileEvent::Sync: {
            TFileState& f = files_[handles_[e.Handle]];
            f.Durable = f.Current;
            break;
        }
        case TFileEvent::SyncDirectory:
            for (auto& [path, f] : files_)
                if (path.parent_path() == e.Path.parent_path())
                    f.NameDurable = true;
            break;
        case TFileEvent::Replace: {
            TFileState moved = files_[e.From];
            const TFileState& was = files_[e.Path];
            moved.Replaced = was.NameDurable ? was.Durable : was.Replaced;
            moved.NameDurable = false;
            files_[e.Path] = moved;
            files_.erase(e.From);
            break;
        }
        default: break;
        }
    }
    enum class TKeep {
        None,       // every write not covered by a sync is lost
        All,        // every write reached the disk (as after a kill)
        SomePages,  // of the pages written since the last sync, every other one (from `salt`) reached it
    };
    // Writes what survived to the real files.
    void Crash(TKeep keep = TKeep::None, size_t salt = 0) const
    {
        constexpr size_t Page = 4096;
        for (const auto& [path, f] : files_) {
            if (!f.NameDurable && f.Replaced) {
                // The rename never reached the disk.
                WriteBytes(path, *f.Replaced);
                continue;
            }
            if (keep == TKeep::None || !f.Current) {
                if (f.Durable && f.NameDurable)
                    WriteBytes(path, *f.Durable);
                else
                    fs::remove(path);
                continue;
            }
            const std::vector<uint8_t>& current = *f.Current;
            std::vector<uint8_t> disk = f.Durable ? *f.Durable : std::vector<uint8_t>{};
            disk.resize(current.size());
            for (size_t page = 0; page * Page < current.size(); ++page) {
                const size_t from = page * Page, to = std::min(current.size(), from + Page);
                if (keep == TKeep::All || (page + salt) % 2 == 0)
                    std::copy(current.begin() + static_cast<ptrdiff_t>(from),
                              current.begin() + static_cast<ptrdiff_t>(to),
                              disk.begin() + static_cast<ptrdiff_t>(from));
            }
            WriteBytes(path, disk);
        }
    }

private:
    std::map<fs::path, TFileState> files_;
    std::map<int, fs::path> handles_;
};

// The transaction under test, given the open document; returns whether it
// reported success.
using TAction = std::function<bool(TDocument&)>;

struct TPowerLossCase {
    const char* Name;
    TAction Action;
    bool FreshJournal;  // the transaction begins the journal
    // The journal grown first (by imports) until the transaction's append
    // carries a checkpoint.
    bool WithCheckpoint = false;
};

// A whole image's patch that changes a byte before the executable and one
// after it: units outside the executable.
bool ApplyAroundTheExecutable(TDocument& d)
{
    std::vector<uint8_t> from, patch;
    {
        const TPatchSource original = d.OriginalSource();  // holds the file open while it lives
        from.resize(static_cast<size_t>(original.Size));
        if (!original.Read(0, from))
            return false;
    }
    std::vector<uint8_t> to = from;
    to[100] ^= 0xFF;
    to[to.size() - 100] ^= 0xFF;
    TMod mod;
    return EncodeVcdiff(from, to, &patch).Ok() && d.ReadMod("disc.xdelta", patch, &mod).Ok() &&
           d.Apply(d.PlanApply({mod})).Ok();
}

class PowerLoss : public ::testing::TestWithParam<TPowerLossCase> {};

// A power loss at every operation of the transaction: after the next open
// for writing, the file is as before it and the journal without it, or the
// file as after it and the journal with it; once it reported success, only
// the latter.
TEST_P(PowerLoss, AtEveryOperationLeavesTheFileBeforeOrAfterAndTheJournalAgreeing)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    TPrepared p = Prepare(dir);
    if (GetParam().FreshJournal)
        fs::remove(p.Journal);
    size_t changesBefore = GetParam().FreshJournal ? 0 : 1;
    if (GetParam().WithCheckpoint) {
        auto data = Load(p.Path, ImageBase);
        ASSERT_TRUE(data);
        // Past the spacing: the next append carries the journal's first checkpoint.
        while (ReadWholeFile(p.Journal).size() <= size_t{CheckpointSpacing}) {
            ASSERT_TRUE(data.Document().Import(testsupport::FlipPlan(data.Document().Data())));
            ++changesBefore;
        }
        ASSERT_LT(data.Document().Journal().Scan().CheckpointAt, 0) << "no checkpoint before the one under test";
        data.reset();
        p.Before = ReadWholeFile(p.Path);
        p.JournalBefore = ReadWholeFile(p.Journal);
    }
    const std::optional<std::vector<uint8_t>> journalBefore =
        GetParam().FreshJournal ? std::nullopt : std::optional(p.JournalBefore);

    // One run, traced; the moments to cut it at are its operations.
    std::vector<TFileEvent> trace;
    std::vector<uint8_t> after;
    {
        auto data = Load(p.Path, ImageBase);
        ASSERT_TRUE(data);
        TraceFileOps(&trace);
        ASSERT_TRUE(GetParam().Action(data.Document()));
        TraceFileOps(nullptr);
        after = ReadWholeFile(p.Path);
    }
    const std::vector<uint8_t> journalAfter = ReadWholeFile(p.Journal);
    ASSERT_NE(after, p.Before);
    if (GetParam().WithCheckpoint) {
        ASSERT_GE(ScanJournal(journalAfter, static_cast<int64_t>(after.size()), ImageBase).CheckpointAt,
                  static_cast<int64_t>(p.JournalBefore.size()))
            << "the transaction's append carries a checkpoint";
    }

    int sawBefore = 0, sawAfter = 0;
    // Every moment with every unsynced write lost, and once more with all
    // of them kept or every other page of them.
    for (size_t state = 0; state < 2 * (trace.size() + 1); ++state) {
        const size_t moment = state / 2;
        const TDisk::TKeep keep = state % 2 == 0    ? TDisk::TKeep::None
                                  : moment % 2 == 0 ? TDisk::TKeep::All
                                                    : TDisk::TKeep::SomePages;
        SCOPED_TRACE("power lost before operation " + std::to_string(moment) + " of " + std::to_string(trace.size()) +
                     (keep == TDisk::TKeep::None  ? ", unsynced writes lost"
                      : keep == TDisk::TKeep::All ? ", unsynced writes kept"
                                                  : ", every other page of them kept"));
        TDisk disk;
        disk.Set(p.Path, p.Before);
        disk.Set(p.Journal, journalBefore);
        for (size_t i = 0; i < moment; ++i)
            disk.Apply(trace[i]);
        disk.Crash(keep, moment / 2);

        TStatus status;
        auto data = Load(p.Path, ImageBase, &status);
        ASSERT_TRUE(data) << status.Reason();
        const TDocument& document = data.Document();
        ASSERT_TRUE(document.Journal().Usable()) << document.Journal().Unusable();
        const std::vector<uint8_t> file = ReadWholeFile(p.Path);
        const uint64_t changes = document.TransactionCount();
        if (file == p.Before) {
            EXPECT_EQ(changes, changesBefore) << "the journal keeps a change the file does not hold";
            EXPECT_LT(moment, trace.size()) << "a change reported done was lost";
            ++sawBefore;
        } else {
            EXPECT_EQ(Difference(after, file), "") << "the file holds a mix";
            EXPECT_EQ(changes, changesBefore + 1) << "the file holds a change the journal lost";
            ++sawAfter;
        }
        EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, file, ImageBase), "");
    }
    EXPECT_GT(sawBefore, 0);
    EXPECT_GT(sawAfter, 0);
    static_cast<void>(journalAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Transactions, PowerLoss,
    ::testing::Values(
        TPowerLossCase{"ImportOfEveryTable",
                       [](TDocument& d) { return d.Import(testsupport::FlipPlan(d.Data())).Ok(); }, false},
        TPowerLossCase{"ImportThatBeginsTheJournal",
                       [](TDocument& d) { return d.Import(testsupport::FlipPlan(d.Data(), {"items"})).Ok(); }, true},
        TPowerLossCase{"SwitchOfEightBytes", [](TDocument& d) { return SetBraveFaithFlag(&d.Data(), true).Ok(); },
                       false},
        TPowerLossCase{"UndoOfAChange", [](TDocument& d) { return d.Undo().Ok(); }, false},
        TPowerLossCase{"ReturnToTheOriginal", [](TDocument& d) { return d.RevertAll().Ok(); }, false},
        TPowerLossCase{"ImportWithACheckpoint",
                       [](TDocument& d) { return d.Import(testsupport::FlipPlan(d.Data())).Ok(); }, false, true},
        TPowerLossCase{"ApplyOfBytesBeforeAndAfterTheExecutable", ApplyAroundTheExecutable, false}),
    [](const auto& info) { return info.param.Name; });

// A journal of the previous version (two changes): read by an open for
// reading and left as it is; rewritten in the current version, with a
// checkpoint, by the next open for writing; and a power loss (or a kill) at
// every operation of that rewrite leaves the old journal or the new one,
// each read with both changes.
TEST(Version2Journal, IsReadLeftAloneByLookingAndUpgradedWholeOrNotAtAll)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const TPrepared p = Prepare(dir);
    {
        auto data = Load(p.Path, ImageBase);
        ASSERT_TRUE(SetSkillItem(data.get(), 3, 11));
    }
    const std::vector<uint8_t> file = ReadWholeFile(p.Path);
    const int64_t size = static_cast<int64_t>(file.size());
    const TJournalScan current = ScanJournal(ReadWholeFile(p.Journal), size, ImageBase);
    ASSERT_EQ(current.Transactions.size(), 2u);
    std::vector<uint8_t> old = EncodeJournalHeader(size, ImageBase, 2);
    for (const TTransaction& t : current.Transactions) {
        const std::vector<uint8_t> bytes = EncodeTransaction(t, 2);
        old.insert(old.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(ScanJournal(old, size, ImageBase).Version, 2u);
    WriteBytes(p.Journal, old);

    {
        auto looked = Load(p.Path, ImageBase, nullptr, TFileStore::TAccess::ReadOnly);
        ASSERT_TRUE(looked);
        EXPECT_EQ(testsupport::AllTransactions(looked.Document()), current.Transactions);
        EXPECT_EQ(looked.Document().UndoState().NextUndo(), 2u);
    }
    EXPECT_EQ(ReadWholeFile(p.Journal), old) << "looking rewrites nothing";

    std::vector<TFileEvent> trace;
    {
        TraceFileOps(&trace);
        auto data = Load(p.Path, ImageBase);
        TraceFileOps(nullptr);
        ASSERT_TRUE(data);
        EXPECT_TRUE(data.Document().Findings().JournalUpgraded);
    }
    const std::vector<uint8_t> upgraded = ReadWholeFile(p.Journal);
    const TJournalScan fresh = ScanJournal(upgraded, size, ImageBase);
    EXPECT_EQ(fresh.Version, JournalVersion);
    EXPECT_EQ(fresh.Transactions, current.Transactions);
    EXPECT_GE(fresh.CheckpointAt, fresh.Starts.back()) << "a checkpoint in its last transaction";

    int sawOld = 0, sawNew = 0;
    for (size_t state = 0; state < 2 * (trace.size() + 1); ++state) {
        const size_t moment = state / 2;
        const TDisk::TKeep keep = state % 2 == 0 ? TDisk::TKeep::None : TDisk::TKeep::All;
        SCOPED_TRACE("stopped before operation " + std::to_string(moment) + " of " + std::to_string(trace.size()) +
                     (keep == TDisk::TKeep::None ? ", unsynced writes lost" : ", as by a kill"));
        TDisk disk;
        disk.Set(p.Path, file);
        disk.Set(p.Journal, old);
        for (size_t i = 0; i < moment; ++i)
            disk.Apply(trace[i]);
        disk.Crash(keep);
        const std::vector<uint8_t> journal = ReadWholeFile(p.Journal);
        ASSERT_TRUE(journal == old || journal == upgraded) << "a journal neither old nor new";
        (journal == old ? sawOld : sawNew) += 1;
        for (const TFileStore::TAccess access : {TFileStore::TAccess::ReadOnly, TFileStore::TAccess::ReadWrite}) {
            TStatus status;
            auto data = Load(p.Path, ImageBase, &status, access);
            ASSERT_TRUE(data) << status.Reason();
            ASSERT_TRUE(data.Document().Journal().Usable()) << data.Document().Journal().Unusable();
            EXPECT_EQ(testsupport::AllTransactions(data.Document()), current.Transactions);
        }
        EXPECT_EQ(ReadWholeFile(p.Journal), upgraded) << "the next open for writing upgrades it";
        EXPECT_EQ(ReadWholeFile(p.Path), file);
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

// At most six syncs for a transaction of any size: here the journal's and
// the file's, and the folder's for a new journal.
TEST(Durability, AnImportOfEveryTableSyncsTwiceAndANewJournalItsFolderOnce)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const TPrepared p = Prepare(dir);
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "new journal" : "journal in use");
        WriteBytes(p.Path, p.Before);
        if (fresh)
            fs::remove(p.Journal);
        auto data = Load(p.Path, ImageBase);
        ASSERT_TRUE(data);
        const TImportPlan plan = testsupport::FlipPlan(*data);
        std::map<std::string, int> tables;
        for (const auto& w : plan.Units)
            ++tables[w.Table->Key];
        EXPECT_EQ(tables.size(), Schema().size()) << "every table";
        std::vector<TFileEvent> trace;
        TraceFileOps(&trace);
        ASSERT_TRUE(data.Document().Import(plan));
        TraceFileOps(nullptr);
        const auto syncs = std::count_if(trace.begin(), trace.end(), [](const TFileEvent& e) {
            return e.Kind == TFileEvent::Sync || e.Kind == TFileEvent::SyncDirectory;
        });
        EXPECT_EQ(syncs, fresh ? 3 : 2);
        EXPECT_LE(syncs, 6);
    }
}

// An undo writes the file as the import it undoes did: units that touch in
// one write, although it stages them last first.
TEST(Durability, AnUndoWritesTheFileAsTheImportDid)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const TPrepared p = Prepare(dir);
    auto data = Load(p.Path, ImageBase);
    ASSERT_TRUE(data);
    auto writesToTheFile = [&](const std::function<bool()>& action) {
        std::vector<TFileEvent> trace;
        TraceFileOps(&trace);
        EXPECT_TRUE(action());
        TraceFileOps(nullptr);
        std::set<int> image;
        size_t writes = 0;
        for (const TFileEvent& e : trace) {
            if (e.Kind == TFileEvent::Open && e.Path == p.Path)
                image.insert(e.Handle);
            writes += e.Kind == TFileEvent::Write && image.count(e.Handle);
        }
        return writes;
    };
    const TImportPlan plan = testsupport::FlipPlan(*data, {"jp", "skills", "items"});
    ASSERT_GT(plan.Units.size(), 1000u);
    const size_t imported = writesToTheFile([&] { return data.Document().Import(plan).Ok(); });
    const std::vector<uint8_t> after = ReadWholeFile(p.Path);
    const size_t undone = writesToTheFile([&] { return data.Document().Undo().Ok(); });
    EXPECT_EQ(Difference(p.Before, ReadWholeFile(p.Path)), "");
    const size_t redone = writesToTheFile([&] { return data.Document().Redo().Ok(); });
    EXPECT_EQ(Difference(after, ReadWholeFile(p.Path)), "");
    EXPECT_LT(imported, 100u) << "touching records in one write";
    EXPECT_LE(undone, imported);
    EXPECT_LE(redone, imported);
}

// ---- the file changed while the journal waits for the disk ----

enum class TUnderneath {
    ReplacedByRename,
    CutShort,
    RecordRewritten,
    // Later: the writes go to the file renamed away; the one at the path never gets them.
    ReplacedDuringTheWrites,
    ReplacedDuringTheFinalSync,
};

class ChangedDuringTheJournalsSync : public ::testing::TestWithParam<TUnderneath> {};

// Checked again right before the first write: nothing is written (not into
// the old file either), the journal lets go of the transaction, and the
// failure says so. Replaced later, while the units are written or the file
// is synced: the file's identity is checked again after the sync, and the
// file at the path, which never got the change, is reported as not written.
TEST_P(ChangedDuringTheJournalsSync, IsRefusedAndNothingIsWritten)
{
#ifdef _WIN32
    GTEST_SKIP() << "a file open for writing can be neither renamed nor cut by another program there";
#endif
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const TPrepared p = Prepare(dir);
    auto data = Load(p.Path, ImageBase);
    ASSERT_TRUE(data);
    const fs::path moved = dir / "moved-away.iso";
    bool synced = false, done = false;
    std::set<int> journal, image;
    const bool late =
        GetParam() == TUnderneath::ReplacedDuringTheWrites || GetParam() == TUnderneath::ReplacedDuringTheFinalSync;
    auto replace = [&] {
        fs::rename(p.Path, moved);
        WriteBytes(p.Path, p.Before);
    };
    SetFileOpHook([&](const TFileEvent& e) {
        if (e.Kind == TFileEvent::Open && e.Path == p.Journal)
            journal.insert(e.Handle);
        if (e.Kind == TFileEvent::Open && e.Path == p.Path)
            image.insert(e.Handle);
        if (done)
            return;
        if (late && synced && image.count(e.Handle) &&
            e.Kind == (GetParam() == TUnderneath::ReplacedDuringTheWrites ? TFileEvent::Write : TFileEvent::Sync)) {
            done = true;
            replace();
            return;
        }
        if (!journal.count(e.Handle))
            return;
        if (e.Kind == TFileEvent::Sync)
            synced = true;
        else if (e.Kind == TFileEvent::Close && synced && !late) {
            done = true;
            switch (GetParam()) {
            case TUnderneath::ReplacedByRename: replace(); break;
            case TUnderneath::CutShort: fs::resize_file(p.Path, ImageBase + ExecutableSize - 1); break;
            case TUnderneath::RecordRewritten: {
                std::fstream poke(p.Path, std::ios::in | std::ios::out | std::ios::binary);
                poke.seekp(ImageBase + AreaInfo(TArea::Jobs).UnitOffset(1));
                poke.put(0x5A);
                break;
            }
            default: break;
            }
        }
    });
    const std::vector<uint8_t> job = std::vector<uint8_t>(49, 0x11);
    const TStatus written = SetJob(data.get(), 1, *reinterpret_cast<const TJobRecord*>(job.data()));
    SetFileOpHook(nullptr);
    ASSERT_TRUE(done);
    EXPECT_FALSE(written);
    EXPECT_NE(written.Reason().find("nothing was written"), std::string::npos) << written.Reason();
    EXPECT_EQ(written.Code(), GetParam() == TUnderneath::CutShort ? TReason::SizeChanged : TReason::ChangedOnDisk);
    const std::vector<uint8_t> now = ReadWholeFile(GetParam() == TUnderneath::ReplacedByRename ? moved : p.Path);
    EXPECT_FALSE(std::search(now.begin(), now.end(), job.begin(), job.end()) != now.end()) << "the record was written";
    if (GetParam() == TUnderneath::ReplacedByRename || late) {
        EXPECT_EQ(Difference(p.Before, ReadWholeFile(p.Path)), "");
    }
    EXPECT_EQ(Difference(p.JournalBefore, ReadWholeFile(p.Journal)), "");
    EXPECT_EQ(data.Document().TransactionCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedDuringTheJournalsSync,
                         ::testing::Values(TUnderneath::ReplacedByRename, TUnderneath::CutShort,
                                           TUnderneath::RecordRewritten, TUnderneath::ReplacedDuringTheWrites,
                                           TUnderneath::ReplacedDuringTheFinalSync),
                         [](const auto& info) {
                             switch (info.param) {
                             case TUnderneath::ReplacedByRename: return "ReplacedByRename";
                             case TUnderneath::CutShort: return "CutShort";
                             case TUnderneath::RecordRewritten: return "RecordRewritten";
                             case TUnderneath::ReplacedDuringTheWrites: return "ReplacedDuringTheWrites";
                             case TUnderneath::ReplacedDuringTheFinalSync: return "ReplacedDuringTheFinalSync";
                             }
                             return "";
                         });

// ---- killed ----

#ifndef _WIN32
// Imports ~1,200 records back and forth until it is killed.
[[noreturn]] void ImportForever(const fs::path& path)
{
    auto data = Load(path, ImageBase);
    if (!data)
        _exit(3);
    for (;;)
        if (!data.Document().Import(testsupport::FlipPlan(*data, {"jp", "skills", "items"})))
            _exit(4);
}
#endif

TEST(Crash, KilledAtRandomMomentsOfAnImportTheFileIsBeforeOrAfterIt)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and SIGKILL";
#else
    testsupport::TTempDir dir;
    const TPrepared p = Prepare(dir);
    // The two states the file alternates between.
    std::vector<uint8_t> flipped;
    {
        auto data = Load(p.Path, ImageBase);
        const TImportPlan plan = testsupport::FlipPlan(*data, {"jp", "skills", "items"});
        ASSERT_GT(plan.Units.size(), 1000u);
        ASSERT_TRUE(data.Document().Import(plan));
        flipped = ReadWholeFile(p.Path);
    }
    WriteBytes(p.Path, p.Before);
    WriteBytes(p.Journal, p.JournalBefore);

    std::mt19937 random(1214);
    constexpr int Kills = 200;
    int settled = 0, before = 0, inCheckpointed = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ImportForever(p.Path);
        usleep(2000 + random() % 60000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the importer stopped on its own: " << WEXITSTATUS(status);
        // Whether the import killed carried a checkpoint: one in its torn
        // append, or its whole append the last one, with a checkpoint.
        const std::vector<uint8_t> killed = ReadWholeFile(p.Journal);
        const TJournalScan raw = ScanJournal(killed, static_cast<int64_t>(p.Before.size()), ImageBase);
        constexpr std::array<uint8_t, 4> CheckpointMagic = {'Q', 'J', 'C', 'K'};
        const bool tornWithCheckpoint = raw.State == TJournalState::TornTail &&
                                        std::search(killed.begin() + raw.GoodEnd, killed.end(), CheckpointMagic.begin(),
                                                    CheckpointMagic.end()) != killed.end();
        const bool lastWithCheckpoint =
            raw.State == TJournalState::Clean && !raw.Starts.empty() && raw.CheckpointAt > raw.Starts.back();

        TStatus loaded;
        auto data = Load(p.Path, ImageBase, &loaded);
        ASSERT_TRUE(data) << loaded.Reason();
        const TDocument& document = data.Document();
        ASSERT_TRUE(document.Journal().Usable()) << document.Journal().Unusable();
        settled += document.Findings().Settled != TOpenFindings::Nothing;
        inCheckpointed +=
            tornWithCheckpoint || (lastWithCheckpoint && document.Findings().Settled != TOpenFindings::Nothing);
        const std::vector<uint8_t> file = ReadWholeFile(p.Path);
        // (Whole-file comparisons by ==: a byte loop is slow in a sanitizer build.)
        const bool isBefore = file == p.Before, isAfter = file == flipped;
        ASSERT_TRUE(isBefore || isAfter) << "a mix: " << Difference(p.Before, file);
        before += isBefore;
        // The journal's imports, undone in pairs, lead back to the start.
        const uint64_t imports = document.TransactionCount() - 1;
        EXPECT_EQ(imports % 2 == 0, isBefore);
        EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, file, ImageBase), "");
        data.reset();
        if (ReadWholeFile(p.Journal).size() > (size_t{4} << 20)) {
            // Keep the journal small: start again from the first state.
            WriteBytes(p.Path, p.Before);
            WriteBytes(p.Journal, p.JournalBefore);
        }
    }
    RecordProperty("Settled", settled);
    std::printf("%d kills: %d unfinished imports settled (%d of them with a checkpoint), %d times the file as before\n",
                Kills, settled, inCheckpointed, before);
    // About every other import writes a checkpoint: thirty kills inside
    // imports all miss them about once in 10^9 runs. (A sanitizer build,
    // slower to open, seldom reaches the imports at all.)
    if (settled >= 30) {
        EXPECT_GT(inCheckpointed, 0) << "no kill fell inside an import that wrote a checkpoint";
    }
#endif
}

}  // namespace
