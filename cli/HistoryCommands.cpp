// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's commands: the history of a file's changes, undo, redo, the
// return to the original, and the changes as an xdelta3 patch.
#include "cli/CommandLine.h"
#include "cli/Output.h"
#include "cli/Tool.h"
#include "data/Csv.h"
#include "data/History.h"
#include "data/Tables.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace {

// A value as the history lists it: an id with its name as the CSV files
// hold it ("09 白魔法"), an item attribute in hexadecimal, the rest decimal.
std::string ValueText(const TFieldDef& field, int value, const TNameTables& names)
{
    const TTableColumn column{field.Key, &field, nullptr, {}};
    return IsIdColumn(column) ? ExportCell(column, value, names) : ShownCell(column, value);
}

// A value as the table files hold it, for history --csv.
std::string CellText(const TFieldDef& field, int value, const TNameTables& names)
{
    return ExportCell(TTableColumn{field.Key, &field, nullptr, {}}, value, names);
}

// A position in the file in upper-case hexadecimal, of any size.
std::string HexPosition(int64_t pos)
{
    char text[20];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<uint64_t>(pos), 16).ptr;
    std::transform(text, end, text,
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return std::string(text, end);
}

std::string ByteCount(size_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// The records a transaction changed, one line each, as diff shows fields.
void PrintRecords(const TTransaction& transaction, const TNameTables& names)
{
    for (const TRecordChange& change : RecordChanges(transaction)) {
        if (!change.Table) {
            for (const TJournalPiece& piece : change.Unit->Pieces)
                if (piece.ExeOffset >= 0 && piece.ExeOffset < ExecutableSize)
                    Print("    executable %06X: %s\n", static_cast<unsigned>(piece.ExeOffset),
                          ByteCount(piece.New.size()).c_str());
                else  // elsewhere in the disc image, by its position in the file
                    Print("    disc image %s: %s\n", HexPosition(transaction.BaseOffset + piece.ExeOffset).c_str(),
                          ByteCount(piece.New.size()).c_str());
            continue;
        }
        std::string line = "    " + change.Table->Key + " " + Hex(change.Id);
        if (const std::string name = TableRowName(*change.Table, change.Id, names); !name.empty())
            line += " " + name;
        line += ":";
        if (change.Switch)
            line += " " + change.Switch->Key + " " + std::to_string(change.SwitchOld) + " -> " +
                    std::to_string(change.SwitchNew);
        for (size_t f = 0; f < change.Fields.size(); ++f)
            line += std::string(f == 0 ? " " : "; ") + change.Fields[f].Field->Key + " " +
                    ValueText(*change.Fields[f].Field, change.Fields[f].Old, names) + " -> " +
                    ValueText(*change.Fields[f].Field, change.Fields[f].New, names);
        if (change.Fields.empty() && !change.Switch)
            line += " no field changed";
        Print("%s\n", line.c_str());
    }
}

const char* KindName(TChangeKind kind)
{
    switch (kind) {
    case TChangeKind::Write: return "write";
    case TChangeKind::Conversion: return "first-open conversion of the poach table";
    case TChangeKind::Switch: return "switch";
    case TChangeKind::Import: return "import";
    case TChangeKind::Undo: return "undo";
    case TChangeKind::Redo: return "redo";
    case TChangeKind::RevertAll: return "return to the original";
    case TChangeKind::Apply: return "mods taken in:";
    }
    return "change";
}

std::string LocalTime(const TTransaction& transaction)
{
    const std::time_t seconds = static_cast<std::time_t>(transaction.TimeMs / 1000);
    char when[32] = "";
    if (const std::tm* local = std::localtime(&seconds))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
    return when;
}

bool IsUndone(const TTransaction& transaction, const TUndoModel& model)
{
    return std::find(model.Undone.begin(), model.Undone.end(), transaction.Sequence) != model.Undone.end();
}

// The kind as history --csv names it.
const char* KindKey(TChangeKind kind)
{
    switch (kind) {
    case TChangeKind::Write: return "write";
    case TChangeKind::Conversion: return "conversion";
    case TChangeKind::Switch: return "switch";
    case TChangeKind::Import: return "import";
    case TChangeKind::Undo: return "undo";
    case TChangeKind::Redo: return "redo";
    case TChangeKind::RevertAll: return "revert";
    case TChangeKind::Apply: return "apply";
    }
    return "change";
}

// "#4 2024-05-01 12:00:00 undo of #3, 2 records"
void PrintTransaction(const TTransaction& transaction, const TUndoModel& model, const TNameTables& names)
{
    const std::string when = LocalTime(transaction);
    std::string what = KindName(transaction.Kind);
    for (size_t t = 0; t < transaction.Targets.size(); ++t)
        what += std::string(t == 0 ? " of #" : ", #") + std::to_string(transaction.Targets[t]);
    for (size_t m = 0; m < transaction.Mods.size(); ++m)
        what += std::string(m == 0 ? " " : ", ") + transaction.Mods[m];
    const int records = RecordCount(transaction);
    const bool undone = IsUndone(transaction, model);
    Print("#%llu %s %s, %d record%s%s\n", static_cast<unsigned long long>(transaction.Sequence), when.c_str(),
          what.c_str(), records, records == 1 ? "" : "s", undone ? " (undone)" : "");
    PrintRecords(transaction, names);
}

// One row per field (or switch, or run of bytes no table names) a change
// wrote: change, time (UTC, ISO 8601), kind, of (the changes it undid or
// redid), undone (0 or 1), table, id, name, key, old, new, mods (the mods
// an apply took in, "; " between them); values as the table files hold them. A run of bytes: table "executable", id its offset
// in hexadecimal, key "bytes", new its length.
std::string HistoryCsvHead()
{
    std::string out(Utf8Bom);
    AppendCsvRecord(out, std::vector<std::string>{"change", "time", "kind", "of", "undone", "table", "id", "name",
                                                  "key", "old", "new", "mods"});
    return out;
}

std::string HistoryCsvRows(const TTransaction& t, const TUndoModel& model, const TNameTables& names)
{
    std::string out;
    const std::time_t seconds = static_cast<std::time_t>(t.TimeMs / 1000);
    char when[32] = "";
    if (const std::tm* utc = std::gmtime(&seconds))
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", utc);
    std::string of;
    for (uint64_t target : t.Targets) {
        if (!of.empty())
            of += ' ';
        of += std::to_string(target);
    }
    const std::vector<std::string> head = {std::to_string(t.Sequence), when, KindKey(t.Kind), of,
                                           IsUndone(t, model) ? "1" : "0"};
    std::string mods;
    for (const std::string& mod : t.Mods)
        mods += (mods.empty() ? std::string() : std::string("; ")) + mod;
    auto row = [&](std::vector<std::string> rest) {
        std::vector<std::string> fields = head;
        fields.insert(fields.end(), rest.begin(), rest.end());
        fields.push_back(mods);
        AppendCsvRecord(out, fields);
    };
    for (const TRecordChange& change : RecordChanges(t)) {
        if (!change.Table) {
            for (const TJournalPiece& piece : change.Unit->Pieces)
                if (piece.ExeOffset >= 0 && piece.ExeOffset < ExecutableSize)
                    row({"executable", Hex(static_cast<int>(piece.ExeOffset)), "", "bytes", "",
                         std::to_string(piece.New.size())});
                else  // elsewhere in the disc image, by its position in the file
                    row({"disc image", HexPosition(t.BaseOffset + piece.ExeOffset), "", "bytes", "",
                         std::to_string(piece.New.size())});
            continue;
        }
        const std::string id = Hex(change.Id);
        const std::string name = TableRowName(*change.Table, change.Id, names);
        if (change.Switch)
            row({change.Table->Key, id, name, change.Switch->Key, std::to_string(change.SwitchOld),
                 std::to_string(change.SwitchNew)});
        for (const TFieldChange& f : change.Fields)
            row({change.Table->Key, id, name, f.Field->Key, CellText(*f.Field, f.Old, names),
                 CellText(*f.Field, f.New, names)});
    }
    return out;
}

int History(const TOptions& options)
{
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!document)
        return ExitError;
    if (!document->Journal().Usable())
        return JournalNotUsed(options, *document);
    // Only the changes listed are read, one at a time, each printed as it
    // is read: a history of any length is never held whole.
    const uint64_t count = document->TransactionCount();
    const uint64_t shown = options.Last ? std::min<uint64_t>(*options.Last, count) : count;
    const TUndoModel model = document->UndoState();
    if (options.Csv)
        Write(TStream::Out, HistoryCsvHead());
    else if (count == 0)
        Print("no changes recorded\n");
    for (uint64_t sequence = count - shown + 1; sequence <= count; ++sequence) {
        const std::optional<TTransaction> transaction = document->Transaction(sequence);
        if (!transaction)
            return Say(options, "change #" + std::to_string(sequence) + " cannot be read from the journal");
        if (options.Csv)
            Write(TStream::Out, HistoryCsvRows(*transaction, model, document->Names()));
        else
            PrintTransaction(*transaction, model, document->Names());
    }
    return ExitDone;
}

// After an undo, a redo or a revert: the change written, as history shows it.
int Done(const TDocument& document, const char* verb, const std::vector<uint64_t>& which)
{
    std::string numbers;
    for (uint64_t n : which)
        numbers += (numbers.empty() ? "#" : ", #") + std::to_string(n);
    Print("%s %s\n", verb, numbers.c_str());
    if (const std::optional<TTransaction> last = document.LastTransaction())
        PrintRecords(*last, document.Names());
    return ExitDone;
}

// Whether a look at the file, which writes nothing (not even the first-open
// conversion an open for writing would make), already shows that a command
// has nothing to do. A file the look cannot open is left to the open for
// writing, which says why. So is a file that holds a change the journal lost
// the end of, or got only in part: the look shows it with that change's old
// bytes put back, which only the open for writing puts back in the file.
bool LooksLike(const TOptions& options, const std::function<bool(const TDocument&)>& nothingToDo)
{
    TOpenRequest request;
    request.Path = ArgumentPath(options.Arguments[0]);
    request.Access = TFileStore::TAccess::ReadOnly;
    request.AllowBootBin = options.BootBin;
    std::unique_ptr<TDocument> look = TDocument::Open(request, nullptr);
    if (!look || !look->Journal().Usable())
        return false;
    const TOpenFindings::TSettled settled = look->Findings().Settled;
    if (settled == TOpenFindings::RolledBack || settled == TOpenFindings::CommitMissing)
        return false;
    return nothingToDo(*look);
}

int Undo(const TOptions& options)
{
    uint64_t change = 0;
    if (options.Arguments.size() > 1) {
        const std::string& text = options.Arguments[1];
        const std::string digits = text.starts_with('#') ? text.substr(1) : text;
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return UsageError(options.Command, text + " is not a change number");
        change = std::stoull(digits);
    } else if (options.BackTo) {
        return UsageError(options.Command, "--back-to needs a change number");
    }
    if (change == 0 && LooksLike(options, [](const TDocument& d) { return d.UndoState().Done.empty(); }))
        return Say(options, "nothing to undo", ExitRefused);
    int code = ExitError;
    std::unique_ptr<TDocument> document = OpenForChange(options, &code);
    if (!document)
        return code;
    if (change == 0 && document->UndoState().Done.empty())
        return Say(options, "nothing to undo", ExitRefused);
    if (options.BackTo) {
        std::vector<uint64_t> undone;
        if (TStatus s = document->UndoBackTo(change, &undone); !s)
            return Failed(options, s);
        return Done(*document, "undid", undone);
    }
    uint64_t undone = 0;
    if (TStatus s = document->Undo(change, &undone); !s) {
        const uint64_t asked = change != 0 ? change : document->UndoState().NextUndo();
        if (const auto later = document->LaterChange(asked))
            Say(options,
                s.Reason() + "; \"quarnel-tables undo FILE " + std::to_string(asked) +
                    " --back-to\" undoes it with change #" + std::to_string(later->Transaction) +
                    " and every change in effect after it",
                ExitRefused);
        else
            Failed(options, s);
        return s.Refused() || s.Code() == TReason::ChangedOnDisk ? ExitRefused : ExitError;
    }
    return Done(*document, "undid", {undone});
}

int Redo(const TOptions& options)
{
    if (LooksLike(options, [](const TDocument& d) { return d.UndoState().Undone.empty(); }))
        return Say(options, "nothing to redo", ExitRefused);
    int code = ExitError;
    std::unique_ptr<TDocument> document = OpenForChange(options, &code);
    if (!document)
        return code;
    if (document->UndoState().Undone.empty())
        return Say(options, "nothing to redo", ExitRefused);
    uint64_t redone = 0;
    if (TStatus s = document->Redo(0, &redone); !s)
        return Failed(options, s);
    return Done(*document, "redid", {redone});
}

// Nothing recorded to take back: the file is its own original (a first open
// that would convert it is not a change to take back). Unless the file is
// converted already: then an earlier open changed it, and the journal that
// recorded it is gone (deleted, or cut before its first change), so what the
// file held before is not known.
int NothingToRevert(const TOptions& options, bool converted)
{
    if (converted)
        return Say(options,
                   "the journal records no change, but the file was changed before (its poach table is "
                   "converted) and the journal of those changes is gone: what the file held before them is not "
                   "known; nothing was written",
                   ExitRefused);
    Print("the file is as it was before its first change\n");
    return ExitDone;
}

int Revert(const TOptions& options)
{
    bool converted = false;
    if (LooksLike(options, [&converted](const TDocument& d) {
            converted = d.Data().PoachConvertedInFile;
            return d.TransactionCount() == 0;
        }))
        return NothingToRevert(options, converted);
    int code = ExitError;
    std::unique_ptr<TDocument> document = OpenForChange(options, &code);
    if (!document)
        return code;
    const uint64_t before = document->TransactionCount();
    if (TStatus s = document->RevertAll(); !s)
        return Failed(options, s);
    if (document->TransactionCount() == before)
        return NothingToRevert(options, before == 0 && document->Data().PoachConvertedInFile);
    // Transactions are numbered 1 to their count: the revert is the last.
    const auto sequence = static_cast<unsigned long long>(document->TransactionCount());
    // Still converted: the journal began after an earlier change it does not
    // record, and the file is as it was then, not the original.
    if (document->Data().PoachConvertedInFile)
        Print(
            "reverted to the file as it was before the journal's first change as #%llu; it was changed before "
            "that (its poach table is converted), which the journal does not record\n",
            sequence);
    else
        Print("reverted to the original as #%llu\n", sequence);
    return ExitDone;
}

int Patch(const TOptions& options)
{
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!document)
        return ExitError;
    if (!document->Journal().Usable())
        return JournalNotUsed(options, *document);
    int64_t bytes = 0;
    const TPatchScope scope = options.ExecutableOnly ? TPatchScope::Executable : TPatchScope::WholeFile;
    if (TStatus s = document->ExportPatch(ArgumentPath(options.Arguments[1]), scope, options.Force, &bytes); !s)
        return Say(options,
                   "no patch written: " + s.Reason() +
                       (s.Refused() && s.RefusalKind() == TRefusal::PatchExists ? " (--force replaces it)" : ""),
                   ExitError);
    Print("wrote %lld bytes to %s\n", static_cast<long long>(bytes), options.Arguments[1].c_str());
    // The first open of the original converts it, as the journal's first
    // change; a converted file whose journal begins otherwise was changed
    // before the journal began, and the patch applies only to the file as it
    // was then.
    const std::optional<TTransaction> first =
        document->TransactionCount() > 0 ? document->Transaction(1) : std::nullopt;
    if (document->Data().PoachConvertedInFile && (!first || first->Kind != TChangeKind::Conversion))
        Say(options,
            "note: the file was changed before its journal began (its poach table is converted): the patch "
            "turns the file as the journal found it into the file as it is, and does not apply to the original",
            ExitDone);
    return ExitDone;
}

}  // namespace

std::span<const TCommand> HistoryCommands()
{
    static const TCommand commands[] = {
        {"history", "history FILE [--last N] [--csv] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
         "lists the changes in FILE's journal (FILE.quarnel-journal), oldest first, each with\n"
         "the records and fields it changed, values as the table files hold them; with --csv\n"
         "as a CSV table, one row per field: change, time, kind, of, undone, table, id, name,\n"
         "key, old, new, mods; --last N: only the newest N.",
         "--last --csv --edition --names --boot-bin", 1, 1, "takes one file", true, History},
        {"undo", "undo FILE [CHANGE [--back-to]] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
         "undoes the last change in effect, or change number CHANGE; with --back-to, every\n"
         "change in effect from the last one down to CHANGE, as one change.",
         "--back-to --edition --names --boot-bin", 1, 2, "takes a file and, optionally, a change number", true, Undo},
        {"redo", "redo FILE [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]", "redoes the change undone last.",
         "--edition --names --boot-bin", 1, 1, "takes one file", true, Redo},
        {"revert", "revert FILE [--boot-bin]",
         "puts the file back as it was before this program first changed it (the first-open\n"
         "conversion too), as one change that can itself be undone.",
         "--boot-bin", 1, 1, "takes one file", false, Revert},
        {"patch", "patch FILE OUT.xdelta [--executable] [--force] [--boot-bin]",
         "writes an xdelta3 patch that turns the file as it was before its first change into\n"
         "the file as it is; --executable: of the executable alone. OUT is never FILE or its\n"
         "journal, and an existing OUT is replaced only with --force (without it, exit code 2).",
         "--executable --force --boot-bin", 2, 2, "takes two arguments", false, Patch},
    };
    return commands;
}
