// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of one file: opening it, appending a transaction durably,
// cutting it back, rewriting an old version.

#include "data/Journal.h"

#include "base/FileIO.h"
#include "data/JournalFormat.h"

#include <chrono>
#include <new>

using namespace journalformat;

namespace {

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::filesystem::path JournalPathFor(const std::filesystem::path& file)
{
    // A file opened through a symbolic link is the file the link names: its
    // journal lies beside that file, where an open by the file's own name
    // finds it too. (A link that cannot be followed is left as it is: the
    // open of the file itself then says why.)
    std::filesystem::path target = file;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error) || error)
            break;
        const std::filesystem::path named = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        target = named.is_absolute() ? named : (target.parent_path() / named).lexically_normal();
    }
    std::filesystem::path journal = target;
    journal += ".quarnel-journal";
    return journal;
}

// ---- TJournal ----

TStatus TJournal::Open(const std::filesystem::path& file, int64_t fileSize, int64_t baseOffset, TJournal* journal)
{
    journal->file_ = file;
    journal->path_ = JournalPathFor(file);
    journal->fileSize_ = fileSize;
    journal->baseOffset_ = baseOffset;
    journal->scan_ = TJournalScan{};
    if (!PathIsTaken(journal->path_))
        return TStatus::Success();  // nothing recorded yet

    auto unreadable = [journal](std::string problem, TStatus status) {
        journal->scan_ = TJournalScan{};
        journal->scan_.State = TJournalState::Unreadable;  // nothing is appended to it
        journal->scan_.Problem = std::move(problem);
        return status;
    };
    TStatus status;
    TFile in = TFile::Open(journal->path_, TOpenMode::ReadOwnShared, &status);
    int64_t size = 0;
    if (in.IsOpen())
        status = in.Size(&size);
    if (!status)
        return unreadable(status.Reason(),
                          status.Within("the change journal " + journal->path_.string() + " cannot be read"));
    if (size > MaxJournalSize) {
        const std::string problem = "it is " + std::to_string(size) + " bytes, more than the " +
                                    std::to_string(MaxJournalSize >> 20) + " MiB this program ever writes";
        return unreadable(problem, TStatus::Failure(TReason::JournalUnusable,
                                                    "the change journal " + journal->path_.string() + " " + problem));
    }
    try {
        journal->scan_ =
            ScanJournal([&in](int64_t pos, std::span<uint8_t> out) { return in.ReadExactAt(pos, out).Ok(); }, size,
                        fileSize, baseOffset);
    } catch (const std::bad_alloc&) {
        return unreadable("it does not fit in memory",
                          TStatus::Failure(TReason::JournalUnusable, "the change journal " + journal->path_.string() +
                                                                         " does not fit in memory"));
    }
    in.Close();
    return TStatus::Success();
}

bool TJournal::Usable() const { return scan_.State == TJournalState::Empty || scan_.State == TJournalState::Clean; }

std::string TJournal::Unusable() const
{
    const std::string name = "the change journal " + path_.string();
    const std::string problem = scan_.Problem.empty() ? "" : ": " + scan_.Problem;
    switch (scan_.State) {
    case TJournalState::Empty:
    case TJournalState::Clean: return "";
    case TJournalState::TornTail: return name + " ends in a change that was not finished";
    case TJournalState::Damaged: return name + " is damaged at byte " + std::to_string(scan_.DamagedAt) + problem;
    case TJournalState::OtherFile: return name + " belongs to another file" + problem;
    case TJournalState::Unreadable: return name + " cannot be used" + problem;
    }
    return name + " cannot be used";
}

TStatus TJournal::Append(TTransaction& transaction)
{
    if (!Usable())
        return TStatus::Failure(TReason::JournalUnusable, Unusable());
    const std::string journalName = "the change journal " + path_.string();
    if (scan_.State == TJournalState::Clean && scan_.Version != JournalVersion)
        return TStatus::Failure(TReason::JournalUnusable, journalName + " has not been brought to the current version");

    TTransaction stamped = transaction;
    stamped.Sequence = scan_.Transactions.empty() ? 1 : scan_.Transactions.back().Sequence + 1;
    if (stamped.TimeMs == 0)
        stamped.TimeMs = NowMs();
    stamped.BaseOffset = baseOffset_;
    if (const std::string why = Malformed(stamped); !why.empty())
        return TStatus::Failure(why);
    const bool first = scan_.GoodEnd == 0;
    std::vector<uint8_t> bytes = first ? EncodeJournalHeader(fileSize_, baseOffset_) : std::vector<uint8_t>{};
    const int64_t start = first ? static_cast<int64_t>(bytes.size()) : scan_.GoodEnd;
    const std::vector<uint8_t> encoded = EncodeTransaction(stamped);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    if (scan_.GoodEnd + static_cast<int64_t>(bytes.size()) > MaxJournalSize)
        return TStatus::Failure(TReason::JournalUnusable,
                                journalName + " is full (" + std::to_string(MaxJournalSize >> 20) + " MiB)");

    TStatus status;
    TFile file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
    if (!file.IsOpen())
        return status.Within(journalName + " cannot be opened for writing");
    int64_t size = 0;
    if (TStatus sized = file.Size(&size); !sized)
        return sized.Within(journalName + " cannot be written");
    // Only this program appends, and only under the edited file's lock; a
    // size other than the one read means someone else wrote to it.
    const bool asRead = scan_.SetAside >= 0 ? size == scan_.GoodEnd + scan_.SetAside : size >= scan_.GoodEnd;
    if (!asRead)
        return TStatus::Failure(TReason::JournalUnusable, journalName + " was changed by another program");
    if (size != scan_.GoodEnd) {
        // A header cut short by a crash: start again.
        if (TStatus cut = file.Truncate(scan_.GoodEnd); !cut)
            return cut.Within(journalName + " cannot be written");
        scan_.SetAside = 0;
    }

    status = file.WriteAt(scan_.GoodEnd, bytes);
    if (status)
        status = file.Sync();
    if (status && first)
        status = SyncDirectoryOf(path_);  // a new journal's name must last as well as its bytes
    if (!status) {
        // The transaction may be partly there: cut it off, so that it is
        // never taken for a change the file did not receive.
        if (!file.Truncate(scan_.GoodEnd) || !file.Sync()) {
            int64_t now = 0;
            scan_.SetAside = file.Size(&now) ? now - scan_.GoodEnd : -1;  // -1: not known, take any size
        }
        return status.Within(journalName + " cannot be written");
    }
    // The transaction is durable now; a failing close cannot take it back.
    file.Close();

    scan_.Transactions.push_back(stamped);
    scan_.Starts.push_back(start);
    scan_.GoodEnd += static_cast<int64_t>(bytes.size());
    scan_.Size = scan_.GoodEnd;
    scan_.State = TJournalState::Clean;
    scan_.Version = JournalVersion;
    transaction = std::move(stamped);
    return TStatus::Success();
}

TStatus TJournal::CutTo(int64_t size, const char* what)
{
    TStatus status;
    TFile file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
    int64_t now = 0;
    if (status)
        status = file.Size(&now);
    if (status && now != scan_.Size)
        return TStatus::Failure(TReason::JournalUnusable,
                                "the change journal " + path_.string() + " was changed by another program");
    if (status)
        status = file.Truncate(size);
    if (status)
        status = file.Sync();
    if (!status)
        return status.Within("the change journal " + path_.string() + " cannot be cut back (" + what + ")");
    file.Close();
    scan_.Size = size;
    return TStatus::Success();
}

TStatus TJournal::DropLast()
{
    if (scan_.Transactions.empty() || !Usable())
        return TStatus::Failure("the change journal " + path_.string() + " has no change to take back");
    if (TStatus cut = CutTo(scan_.Starts.back(), "taking back its last change"); !cut)
        return cut;
    scan_.GoodEnd = scan_.Starts.back();
    scan_.Transactions.pop_back();
    scan_.Starts.pop_back();
    scan_.SetAside = 0;
    scan_.State = TJournalState::Clean;
    return TStatus::Success();
}

namespace {

bool HasTornTail(const TJournalScan& scan)
{
    return scan.State == TJournalState::TornTail || (scan.State == TJournalState::Damaged && scan.DamageInTail);
}

void EndTornTail(TJournalScan& scan)
{
    scan.SetAside = 0;
    scan.TornEntries.clear();
    scan.TornOld.clear();
    scan.TornUnitsWhole = scan.DamageInTail = false;
    scan.TornKind.reset();
    scan.TornCommit.reset();
    scan.Problem.clear();
    scan.DamagedAt = 0;
    scan.State = TJournalState::Clean;
}

}  // namespace

TStatus TJournal::CutTornTail()
{
    if (!HasTornTail(scan_))
        return TStatus::Success();
    if (TStatus cut = CutTo(scan_.GoodEnd, "cutting off an unfinished change"); !cut)
        return cut;
    EndTornTail(scan_);
    return TStatus::Success();
}

TStatus TJournal::Upgrade()
{
    if (scan_.Version == JournalVersion || scan_.State != TJournalState::Clean)
        return TStatus::Success();
    const std::string journalName = "the change journal " + path_.string();
    std::vector<uint8_t> bytes = EncodeJournalHeader(fileSize_, baseOffset_);
    for (const TTransaction& transaction : scan_.Transactions) {
        const std::vector<uint8_t> encoded = EncodeTransaction(transaction);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    if (TStatus written = WriteFileReplacing(path_, bytes); !written)
        return written.Within(journalName + " cannot be brought to the current version");
    return Open(file_, fileSize_, baseOffset_, this);
}

TStatus TJournal::Refresh()
{
    if (!Usable())
        return TStatus::Success();  // nobody appends to it; Append says why
    TFileIdentity identity;
    int64_t size = 0;
    const bool sized = !PathIsTaken(path_) || IdentityOfPath(path_, &identity, &size).Ok();
    if (sized && size == scan_.Size)
        return TStatus::Success();
    return Open(std::filesystem::path(file_), fileSize_, baseOffset_, this);
}

void TJournal::SetUnusable(TJournalState state, std::string problem)
{
    if (state == TJournalState::Damaged && scan_.State != TJournalState::Damaged)
        scan_.DamagedAt = scan_.GoodEnd;
    scan_.State = state;
    scan_.Problem = std::move(problem);
}

void TJournal::ForgetLast()
{
    if (scan_.Transactions.empty())
        return;
    scan_.Transactions.pop_back();
    scan_.Starts.pop_back();
}

TStatus TJournal::FinishTornCommit(bool write)
{
    if (scan_.State != TJournalState::TornTail || !scan_.TornCommit)
        return TStatus::Failure("the change journal " + path_.string() + " has no change whose commit to finish");
    TTransaction transaction = *scan_.TornCommit;
    transaction.Entries = scan_.TornEntries;
    const int64_t start = scan_.GoodEnd;
    const std::vector<uint8_t> bytes = EncodeTransaction(transaction);
    if (write) {
        // The units are written again as they are; only the commit's CRC is
        // new. Cut short again, the journal reads as before.
        const std::string journalName = "the change journal " + path_.string();
        TStatus status;
        TFile file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
        int64_t now = 0;
        if (status)
            status = file.Size(&now);
        if (status && now != scan_.Size)
            return TStatus::Failure(TReason::JournalUnusable, journalName + " was changed by another program");
        if (status)
            status = file.WriteAt(start, bytes);
        if (status)
            status = file.Sync();
        if (!status)
            return status.Within(journalName + " cannot be finished (the commit of its last change)");
        file.Close();
    }
    EndTornTail(scan_);
    scan_.Transactions.push_back(std::move(transaction));
    scan_.Starts.push_back(start);
    scan_.GoodEnd = start + static_cast<int64_t>(bytes.size());
    scan_.Size = scan_.GoodEnd;
    return TStatus::Success();
}

void TJournal::ForgetTornTail()
{
    if (HasTornTail(scan_))
        EndTornTail(scan_);
}
