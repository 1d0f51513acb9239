// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the game data tests: a scratch directory, another process
// that holds a file open, a guard for the file layer's seams, and a
// compact description of how two byte vectors differ.

#include "base/FileIO.h"
#include "data/GameData.h"
#include "data/Schema.h"
#include "data/Tables.h"
#include "document/Document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory for one test, removed with everything in it afterwards.
class TTempDir {
public:
    TTempDir();
    ~TTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::filesystem::path operator/(const char* name) const { return path_ / name; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// How another program holds a file.
enum class THold {
    Exclusive,  // nobody else may open it (an editor holding it)
    Shared,     // others may read it, nobody may write (a reader)
    Scanner,    // reading, while sharing reading, writing and deletion with
                // everyone (a virus scan, a search indexer, a cloud sync)
};

// Another process that opens `path` and holds it until this object is
// destroyed or released, as another program holding the file open would.
// POSIX: a forked child holding flock(LOCK_EX or LOCK_SH), or no lock at
// all for a scanner. Windows: the program file_holder beside the test
// program, holding the file with share mode 0, FILE_SHARE_READ, or all three
// sharing flags. While it holds the file, the file layer does not wait for it
// to let go (it never does by itself); a test of that wait sets it again. A handle of this same process would conflict
// with ours just as well (share modes are checked per handle), but only a
// second process tests what a user meets.
class TLockHolder {
public:
    TLockHolder(const std::filesystem::path& path, THold hold);
    ~TLockHolder() { Release(); }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;

    bool Locked() const { return locked_; }
    void Release();

private:
#ifdef _WIN32
    void* process_ = nullptr;
    void* release_ = nullptr;  // our end of the child's standard input
#else
    int pid_ = -1;
    int releaseFd_ = -1;
#endif
    bool locked_ = false;
};

// A file opened for writing as the window opens it (settled, converted on
// its first open): its game data, and the document behind it.
class TLoaded {
public:
    TLoaded() = default;
    explicit TLoaded(std::unique_ptr<TDocument> document) : document_(std::move(document)) {}
    TGameData* get() const { return document_ ? &document_->Data() : nullptr; }
    TGameData* operator->() const { return get(); }
    TGameData& operator*() const { return document_->Data(); }
    explicit operator bool() const { return document_ != nullptr; }
    void reset() { document_.reset(); }
    TDocument& Document() const { return *document_; }

private:
    std::unique_ptr<TDocument> document_;
};

inline TLoaded Load(const std::filesystem::path& path, int64_t base, TStatus* status = nullptr,
                    TFileStore::TAccess access = TFileStore::TAccess::ReadWrite,
                    TFileStore::TJournalling journalling = TFileStore::TJournalling::On)
{
    TOpenRequest request;
    request.Path = path;
    request.BaseOffset = base;
    request.Access = access;
    request.Journalling = journalling;
    return TLoaded(TDocument::Open(request, status));
}

// An import plan that flips the lowest bit of one field in every record of
// the given tables (all of them when empty): the first field of each
// table's first part that serves the id, where the table has it (not where
// the bytes belong to another table). Applied twice, it gives the file back.
inline TImportPlan FlipPlan(const TGameData& data, const std::vector<std::string>& tables = {})
{
    TImportPlan plan;
    for (const TTableDef& table : Schema()) {
        if (!tables.empty() && std::find(tables.begin(), tables.end(), table.Key) == tables.end())
            continue;
        const std::vector<TTableColumn> columns = TableColumns(table);
        for (int id = table.FirstId; id <= table.LastId; ++id) {
            for (const TPartDef& part : table.Parts) {
                if (!part.Serves(id) || part.Fields.empty())
                    continue;
                const TFieldDef& field = part.Fields.front();
                const auto column = std::find_if(columns.begin(), columns.end(),
                                                 [&](const TTableColumn& c) { return c.Key == field.Key; });
                if (column == columns.end() || !ReadCell(data, table, *column, id))
                    break;
                const std::span<const uint8_t> stored = PartUnit(&data, part, id);
                std::vector<uint8_t> unit(stored.begin(), stored.end());
                StoreField(field, unit, ReadField(field, stored) ^ 1);
                plan.Units.push_back({&table, &part, id, std::move(unit)});
                break;
            }
        }
    }
    return plan;
}

// Clears planned faults and stops a trace when the test ends, whatever
// happened in it.
struct TSeamGuard {
    TSeamGuard() { ClearFileFaults(); }
    ~TSeamGuard() { ClearFileFaults(); }
};

// "" when equal; otherwise the sizes or the first and last differing
// positions, so that a failing comparison of two large files stays readable.
inline std::string Difference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    if (expected.size() != actual.size())
        return "sizes differ: expected " + std::to_string(expected.size()) + ", got " + std::to_string(actual.size());
    size_t first = expected.size(), last = 0, count = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            first = std::min(first, i);
            last = i;
            ++count;
        }
    }
    if (count == 0)
        return "";
    return std::to_string(count) + " bytes differ, first at " + std::to_string(first) + " (expected " +
           std::to_string(expected[first]) + ", got " + std::to_string(actual[first]) + "), last at " +
           std::to_string(last);
}

// "" when every area of the copy holds what the file holds at its place (the
// executable at `base` in `file`); otherwise the first area and unit that
// differ.
inline std::string CopyDiffersFromFile(const TGameData& data, const std::vector<uint8_t>& file, int64_t base)
{
    for (const TAreaInfo& info : OffsetMap()) {
        const std::span<const uint8_t> copy = AreaBytes(data, info.Area);
        for (uint32_t u = 0; u < info.Units(); ++u) {
            const size_t at = static_cast<size_t>(base + info.UnitOffset(static_cast<int>(u)));
            if (at + info.UnitSize > file.size() ||
                !std::equal(copy.begin() + u * info.UnitSize, copy.begin() + (u + 1) * info.UnitSize,
                            file.begin() + static_cast<ptrdiff_t>(at)))
                return std::string(info.Name) + " unit " + std::to_string(u);
        }
    }
    return "";
}

// The writes of a trace: position and bytes, in order.
struct TWrite {
    int64_t Pos;
    std::vector<uint8_t> Bytes;
    bool operator==(const TWrite&) const = default;
};

// Whether an event of a trace is the change journal's own (its file, a new
// one put in its place, its folder's sync).
inline bool IsJournalOp(const TFileEvent& event, const std::set<int>& journalHandles)
{
    return event.Kind == TFileEvent::SyncDirectory || event.Kind == TFileEvent::Replace ||
           journalHandles.count(event.Handle) != 0;
}

// The operations of a trace on the edited file: the change journal's own
// are left out.
inline std::vector<TFileEvent> ImageOps(const std::vector<TFileEvent>& trace)
{
    std::vector<TFileEvent> ops;
    std::set<int> journal;
    for (const TFileEvent& event : trace) {
        if (event.Kind == TFileEvent::Open && event.Path.string().find(".quarnel-journal") != std::string::npos)
            journal.insert(event.Handle);
        if (!IsJournalOp(event, journal))
            ops.push_back(event);
    }
    return ops;
}

// The writes to the edited file, in order.
inline std::vector<TWrite> WritesOf(const std::vector<TFileEvent>& trace)
{
    std::vector<TWrite> writes;
    for (const TFileEvent& event : ImageOps(trace))
        if (event.Kind == TFileEvent::Write)
            writes.push_back({event.Pos, event.Bytes});
    return writes;
}

inline void PrintTo(const TWrite& write, std::ostream* out)
{
    *out << "{" << write.Pos << ":";
    for (uint8_t b : write.Bytes)
        *out << " " << std::hex << int(b) << std::dec;
    *out << "}";
}

// Runs of Latin letters a Chinese text may hold: the names of the files and
// sheets the user reads and writes (items.csv, items!C12) and hexadecimal ids
// (1FF) are taken out first; what is left must be one of these game terms,
// which the form itself shows in Latin letters, or the name of a file format
// or an encoding as spreadsheet programs show it ("CSV UTF-8", "Big5").
inline const std::set<std::string> AllowedWords = {"HP",   "MP",    "JP",    "Jp",  "AT",  "WT",  "CT", "Speed", "Move",
                                                   "Jump", "Brave", "Faith", "CSV", "UTF", "GBK", "GB", "Big5"};

// Every transaction of a journal, read one by one through its own calls
// (what the journal's list used to be); a failing read fails the test.
inline std::vector<TTransaction> AllTransactions(const TJournal& journal)
{
    std::vector<TTransaction> all;
    for (uint64_t sequence = 1; sequence <= journal.Count(); ++sequence) {
        TTransaction transaction;
        const TStatus read = journal.Read(sequence, &transaction);
        EXPECT_TRUE(read) << read.Reason();
        all.push_back(std::move(transaction));
    }
    return all;
}

// Every transaction of a document's journal, read one by one as the history
// reads them; a transaction that cannot be read fails the test.
inline std::vector<TTransaction> AllTransactions(const TDocument& document)
{
    std::vector<TTransaction> all;
    for (uint64_t sequence = 1; sequence <= document.TransactionCount(); ++sequence) {
        std::optional<TTransaction> transaction = document.Transaction(sequence);
        EXPECT_TRUE(transaction) << "transaction " << sequence << " cannot be read";
        if (transaction)
            all.push_back(std::move(*transaction));
    }
    return all;
}

inline std::vector<std::string> EnglishWords(const std::string& text)
{
    static const std::regex names(R"([a-z_0-9]+(\.csv|![A-Z]+[0-9]+))");
    static const std::regex word("[A-Za-z0-9]+");
    static const std::regex hexId("[0-9A-F]*[0-9][0-9A-F]*");
    const std::string rest = std::regex_replace(text, names, " ");
    std::vector<std::string> found;
    for (auto m = std::sregex_iterator(rest.begin(), rest.end(), word); m != std::sregex_iterator(); ++m)
        if (!std::regex_match(m->str(), hexId) && !AllowedWords.contains(m->str()))
            found.push_back(m->str());
    return found;
}

}  // namespace testsupport

// An import's errors or warnings as the command line prints them.
inline std::vector<std::string> English(const std::vector<TMessage>& messages)
{
    return FormatMessages(messages, TLanguage::English);
}
