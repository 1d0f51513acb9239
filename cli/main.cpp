// SPDX-License-Identifier: GPL-3.0-or-later
// quarnel-tables: export the tables of a game file to CSV files or an .xlsx
// workbook, import edited ones into it, list what differs between two
// files; and from the file's change journal, its history, undo, redo, the
// return to the original, and the changes as an xdelta3 patch. Everything
// goes through the document of the core (document/Document.h), as in the window.
// Exit codes: 0 done, 1 refused input (the files hold errors, nothing to
// undo), 2 usage or file error. Messages go to standard error, each naming
// its command.

#include "cli/ApplyCommands.h"
#include "cli/CommandLine.h"
#include "cli/Output.h"
#include "base/FileIO.h"
#include "data/History.h"
#include "data/Tables.h"
#include "data/Workbook.h"
#include "document/Document.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>
#include <string>
#include <vector>

#ifndef QUARNEL_VERSION
#define QUARNEL_VERSION "unknown"
#endif

namespace {

constexpr int ExitDone = 0;
constexpr int ExitRefused = 1;
constexpr int ExitError = 2;

struct TCommandHelp {
    const char* Name;
    const char* Usage;  // after "quarnel-tables "
    const char* Text;
};

constexpr TCommandHelp Commands[] = {
    {"export", "export FILE DIR|OUT.xlsx [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
     "writes one CSV file per table into DIR, and columns.csv describing every column; or,\n"
     "for a path ending in .xlsx, one workbook with a sheet per table. FILE is only read:\n"
     "a file not yet converted is exported as the first open would convert it."},
    {"import", "import FILE DIR|IN.xlsx [--dry-run] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
     "reads the table files of DIR (or the sheets of IN.xlsx), checks every cell, then\n"
     "writes the records that change as one change: all of them or none. Any error in the\n"
     "files means nothing is written; warnings (a name that is not its id's) do not stop it.\n"
     "--dry-run only reports, and reads FILE without writing it."},
    {"diff", "diff FILE_A FILE_B [--csv] [--edition zh-Hans|zh-Hant] [--boot-bin]",
     "lists every field that differs: table, id, name, key, value in A, value in B.\n"
     "Both files are only read."},
    {"history", "history FILE [--last N] [--edition zh-Hans|zh-Hant] [--boot-bin]",
     "lists the changes in FILE's journal (FILE.quarnel-journal), oldest first, each with\n"
     "the records and fields it changed, as diff shows them; --last N: only the newest N."},
    {"undo", "undo FILE [CHANGE [--back-to]] [--edition zh-Hans|zh-Hant] [--boot-bin]",
     "undoes the last change in effect, or change number CHANGE; with --back-to, every\n"
     "change in effect from the last one down to CHANGE, as one change."},
    {"redo", "redo FILE [--edition zh-Hans|zh-Hant] [--boot-bin]", "redoes the change undone last."},
    {"revert", "revert FILE [--boot-bin]",
     "puts the file back as it was before this program first changed it (the first-open\n"
     "conversion too), as one change that can itself be undone."},
    {"patch", "patch FILE OUT.xdelta [--executable] [--force] [--boot-bin]",
     "writes an xdelta3 patch that turns the file as it was before its first change into\n"
     "the file as it is; --executable: of the executable alone. OUT is never FILE or its\n"
     "journal, and an existing OUT is replaced only with --force."},
};

constexpr const char* CommonHelp =
    "FILE is the game executable (EBOOT.BIN) or a disc image (*.iso) holding it.\n"
    "--edition  the names and captions to use (default zh-Hans); given, the messages about\n"
    "           table files and columns.csv's value descriptions are in its Chinese too\n"
    "           (English without it)\n"
    "--names DIR  the user's name files (default: the window's folder,\n"
    "           ~/.local/share/Quarnel/Zelk Static Editor/names/<edition> on Linux)\n"
    "--boot-bin use a disc image's BOOT.BIN when it has no suitable EBOOT.BIN\n"
    "Exit codes: 0 done, 1 refused input, 2 usage or file error.\n";

std::string UsageText()
{
    std::string text;
    std::vector<TCommandHelp> all(std::begin(Commands), std::end(Commands));
    for (const TApplyCommandHelp& c : ApplyCommandsHelp())
        all.push_back({c.Name, c.Usage, c.Text});
    for (const TCommandHelp& c : all)
        text += std::string(text.empty() ? "usage: " : "       ") + "quarnel-tables " + c.Usage + "\n";
    text += "       quarnel-tables help [COMMAND] | --help | --version\n\n";
    for (const TCommandHelp& c : all) {
        std::string body = c.Text;
        for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 10))
            body.replace(at, 1, "\n" + std::string(9, ' '));
        text += std::string(c.Name) + std::string(9 - std::string(c.Name).size(), ' ') + body + "\n";
    }
    return text + "\n" + CommonHelp;
}

const TCommandHelp* FindCommand(const std::string& name)
{
    for (const TCommandHelp& c : Commands)
        if (name == c.Name)
            return &c;
    static std::vector<TCommandHelp> more;
    if (more.empty())
        for (const TApplyCommandHelp& c : ApplyCommandsHelp())
            more.push_back({c.Name, c.Usage, c.Text});
    for (const TCommandHelp& c : more)
        if (name == c.Name)
            return &c;
    return nullptr;
}

struct TOptions {
    std::string Command;
    std::vector<std::string> Arguments;
    TEdition Edition = TEdition::Simplified;
    // The language of the table files' messages and of columns.csv's value
    // descriptions: English unless an edition is chosen.
    TLanguage Language = TLanguage::English;
    bool DryRun = false;
    bool Csv = false;
    bool BootBin = false;
    bool ExecutableOnly = false;
    bool Force = false;
    bool BackTo = false;
    std::optional<size_t> Last;  // history: only the newest so many changes
    std::optional<std::filesystem::path> NamesDir;
    TNameTables Names;  // in effect: the user's good name files, else the built-in tables
};

// The names in effect, as the window has them: the user's good name files,
// else the built-in tables (a file that is not used is named on standard error).
TNameTables NamesInEffect(const TOptions& options)
{
    const std::filesystem::path dir = options.NamesDir ? *options.NamesDir : DefaultUserNamesFolder(options.Edition);
    std::vector<TNameProblem> problems;
    TNameTables names = LoadNameTables(options.Edition, dir, &problems);
    for (const TNameProblem& p : problems)
        PrintError("quarnel-tables: %s line %zu: not a usable name file; the built-in names are used\n",
                     (dir / p.File).string().c_str(), p.Line);
    return names;
}

int UsageError(const std::string& command, const std::string& message)
{
    PrintError("quarnel-tables%s: %s\n%s", command.empty() ? "" : (" " + command).c_str(), message.c_str(),
                 UsageText().c_str());
    return ExitError;
}

// "quarnel-tables import: ..." on standard error; returns `code`.
int Say(const TOptions& options, const std::string& message, int code = ExitError)
{
    PrintError("quarnel-tables %s: %s\n", options.Command.c_str(), message.c_str());
    return code;
}

std::optional<std::string> ReadText(const std::filesystem::path& path)
{
    // Read as the C library shares it: a spreadsheet program that still
    // has the file open for writing does not keep it from us.
    std::ifstream in(SystemPath(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    if (!CheckDeviceNames(path))
        return false;
    std::ofstream out(SystemPath(path), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

std::string Hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

// What an open found and did, as notes on standard error.
void TellFindings(const TOptions& options, const TDocument& document)
{
    const TOpenFindings& found = document.Findings();
    const bool reading = document.ReadOnly();
    switch (found.Settled) {
    case TOpenFindings::Nothing: break;
    case TOpenFindings::TornAppend:
        Say(options, reading ? "note: the journal ends in a change that never reached the file; it is left out"
                             : "note: the journal ended in a change that never reached the file; it was cut off");
        break;
    case TOpenFindings::NotReached:
        Say(options, "note: change #" + std::to_string(found.Transaction) + " never reached the file; " +
                         (reading ? "it is left out" : "it was taken out of the journal"));
        break;
    case TOpenFindings::RolledBack:
        Say(options, "note: change #" + std::to_string(found.Transaction) + " reached the file only in part; " +
                         (reading ? "it is shown without it (nothing was written)"
                                  : "its old bytes were put back and it was taken out of the journal"));
        break;
    case TOpenFindings::CommitMissing:
        Say(options, "note: change #" + std::to_string(found.Transaction) +
                         " reached the file, but the journal lost its end; " +
                         (reading ? "it is shown without it (nothing was written)"
                                  : "its old bytes were put back and it was cut off the journal"));
        break;
    case TOpenFindings::CommitRewritten:
        Say(options, "note: change #" + std::to_string(found.Transaction) +
                         " reached the file, but the journal lost the end of its commit; " +
                         (reading ? "it is shown as it stands (nothing was written)"
                                  : "the commit was written again and the change stands"));
        break;
    }
    if (found.JournalUpgraded)
        Say(options, "note: the journal was rewritten in the current format");
    if (found.ConvertedNow)
        Say(options, "note: the first open converted the poach table (change #" +
                         std::to_string(document.Transactions().empty() ? 0 : document.Transactions().back().Sequence) +
                         ")");
}

std::unique_ptr<TDocument> Open(const TOptions& options, const std::string& file, TFileStore::TAccess access,
                                TFileStore::TJournalling journalling = TFileStore::TJournalling::On)
{
    TOpenRequest request;
    request.Path = ArgumentPath(file);
    request.Access = access;
    request.AllowBootBin = options.BootBin;
    request.Journalling = journalling;
    TStatus status;
    std::unique_ptr<TDocument> document = TDocument::Open(request, &status);
    if (!document) {
        Say(options, "cannot load " + file + ": " + status.Reason());
        return nullptr;
    }
    document->SetNames(options.Names);
    TellFindings(options, *document);
    return document;
}

// Looking needs the journal only for what it says; writing needs it usable.
int JournalNotUsed(const TOptions& options, const TDocument& document)
{
    return Say(options, document.Journal().Unusable() + "; it is not used, and nothing is changed while it is there");
}

std::string ValueText(const TFieldDef& field, int value)
{
    return FormatCell(TTableColumn{field.Key, &field, nullptr, {}}, value);
}

// The records a transaction changed, one line each, as diff shows fields.
void PrintRecords(const TTransaction& transaction, const TNameTables& names)
{
    for (const TRecordChange& change : RecordChanges(transaction)) {
        if (!change.Table) {
            for (const TJournalPiece& piece : change.Unit->Pieces)
                Print("    executable %06X: %zu bytes\n", piece.ExeOffset, piece.New.size());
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
                    ValueText(*change.Fields[f].Field, change.Fields[f].Old) + " -> " +
                    ValueText(*change.Fields[f].Field, change.Fields[f].New);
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

// "#4 2024-05-01 12:00:00 undo of #3, 2 records"
void PrintTransaction(const TTransaction& transaction, const TUndoModel& model, const TNameTables& names)
{
    const std::time_t seconds = static_cast<std::time_t>(transaction.TimeMs / 1000);
    char when[32] = "";
    if (const std::tm* local = std::localtime(&seconds))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
    std::string what = KindName(transaction.Kind);
    for (size_t t = 0; t < transaction.Targets.size(); ++t)
        what += std::string(t == 0 ? " of #" : ", #") + std::to_string(transaction.Targets[t]);
    for (size_t m = 0; m < transaction.Mods.size(); ++m)
        what += (m == 0 ? " " : ", ") + transaction.Mods[m];
    const int records = RecordCount(transaction);
    const bool undone = std::find(model.Undone.begin(), model.Undone.end(), transaction.Sequence) != model.Undone.end();
    Print("#%llu %s %s, %d record%s%s\n", static_cast<unsigned long long>(transaction.Sequence), when,
                what.c_str(), records, records == 1 ? "" : "s", undone ? " (undone)" : "");
    PrintRecords(transaction, names);
}

int Export(const TOptions& options)
{
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!document)
        return ExitError;
    if (document->Findings().ConvertedInCopy)
        Say(options, "note: the file is not yet converted; the tables are exported as the first open converts them");
    const std::filesystem::path dir = ArgumentPath(options.Arguments[1]);
    if (IsWorkbookPath(dir)) {
        if (TStatus s = ExportWorkbook(document->Data(), options.Edition, options.Names, dir,
                                    options.Language); !s)
            return Say(options, s.Reason());
        PrintError("wrote %s\n", options.Arguments[1].c_str());
        return ExitDone;
    }
    if (TStatus made = CreateFolders(dir); !made)
        return Say(options, "cannot create " + dir.string() + ": " + made.Reason());
    const std::vector<TTableFile> files =
        ExportTables(document->Data(), options.Edition, options.Names, options.Language);
    for (const TTableFile& file : files)
        if (!WriteText(dir / file.Name, file.Text))
            return Say(options, "cannot write " + (dir / file.Name).string());
    PrintError("wrote %zu files into %s\n", files.size(), dir.string().c_str());
    return ExitDone;
}

// The CSV files of a folder, in name order.
int ReadTableFiles(const TOptions& options, const std::filesystem::path& dir, std::vector<TTableFile>* files)
{
    std::vector<std::filesystem::path> names, paths;
    if (TStatus listed = ListFiles(dir, &names); !listed)
        return Say(options, "cannot read " + dir.string() + ": " + listed.Reason());
    for (const std::filesystem::path& name : names)
        if (name.extension() == ".csv")
            paths.push_back(dir / name);
    std::sort(paths.begin(), paths.end());
    for (const std::filesystem::path& path : paths) {
        std::optional<std::string> text = ReadText(path);
        if (!text)
            return Say(options, "cannot read " + path.string());
        files->push_back({path.filename().string(), std::move(*text)});
    }
    return ExitDone;
}

int Import(const TOptions& options)
{
    const std::filesystem::path source = ArgumentPath(options.Arguments[1]);
    std::vector<TTableSheet> sheets;
    std::vector<TTableFile> files;
    if (IsWorkbookPath(source)) {
        const std::optional<std::string> bytes = ReadText(source);
        if (!bytes)
            return Say(options, "cannot read " + source.string());
        if (TStatus s = ReadWorkbook(*bytes, &sheets); !s)
            return Say(options, "cannot read " + source.string() + ": " + s.Reason());
    } else if (int code = ReadTableFiles(options, source, &files); code != ExitDone) {
        return code;
    }

    // The files are checked against the file read only: a refused import,
    // or a dry run, writes nothing at all. Unless it is a dry run, the
    // journal is read once, by the open for writing: the plan is made again
    // there should the journal's settled state show other records.
    std::unique_ptr<TDocument> looked =
        Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly,
             options.DryRun ? TFileStore::TJournalling::On : TFileStore::TJournalling::Off);
    if (!looked)
        return ExitError;
    const auto planOn = [&](const TDocument& document) {
        return files.empty() ? document.PlanImport(sheets) : document.PlanImport(files);
    };
    TImportPlan plan = planOn(*looked);
    for (const std::string& w : FormatMessages(plan.Warnings, options.Language))
        PrintError("warning: %s\n", w.c_str());
    auto refused = [&](const TImportPlan& p) {
        for (const std::string& e : FormatMessages(p.Errors, options.Language))
            PrintError("%s\n", e.c_str());
        return Say(options, std::to_string(p.Errors.size()) + " error(s); nothing was written", ExitRefused);
    };
    if (!plan.Ok())
        return refused(plan);
    if (plan.ChangedRecords().empty()) {
        Print("nothing changed\n");
        return ExitDone;
    }
    auto summary = [&](const TImportPlan& p, const char* verb) {
        for (const auto& [table, records] : p.ChangedRecords())
            Print("%s: %d record%s %s\n", table.c_str(), records, records == 1 ? "" : "s", verb);
    };
    if (options.DryRun) {
        if (looked->Findings().ConvertedInCopy)
            Say(options, "note: the file is not yet converted; the import would convert it first");
        summary(plan, "would change");
        return ExitDone;
    }
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadWrite);
    if (!document)
        return ExitError;
    if (TStatus writable = document->Writable(); !writable)
        return writable.Code() == TReason::JournalUnusable ? JournalNotUsed(options, *document)
                                                           : Say(options, "nothing was written: " + writable.Reason());
    // The plan stands when every record it writes is stored as it was when
    // it was made (the open for writing may have converted the file, which
    // changes no record the tables show); otherwise it is made again.
    const auto unchanged = [&] {
        for (const TImportPlan::TUnitWrite& w : plan.Units) {
            const std::span<const uint8_t> was = PartUnit(&looked->Data(), *w.Part, w.Id);
            const std::span<const uint8_t> is = PartUnit(&document->Data(), *w.Part, w.Id);
            if (!std::equal(was.begin(), was.end(), is.begin(), is.end()))
                return false;
        }
        for (const TImportPlan::TSwitchWrite& w : plan.Switches)
            if (w.Switch->Get(&looked->Data()) != w.Switch->Get(&document->Data()))
                return false;
        return true;
    };
    if (!unchanged()) {
        plan = planOn(*document);
        if (!plan.Ok())
            return refused(plan);
    }
    looked.reset();
    uint64_t sequence = 0;
    if (TStatus written = document->Import(plan, {}, &sequence); !written)
        return Say(options, "the import was not written: " + written.Reason(),
                   written.Code() == TReason::ChangedOnDisk ? ExitRefused : ExitError);
    summary(plan, "changed");
    if (sequence != 0)
        PrintError("written as change #%llu; \"quarnel-tables undo\" takes it back\n",
                     static_cast<unsigned long long>(sequence));
    return ExitDone;
}

int Diff(const TOptions& options)
{
    std::unique_ptr<TDocument> a = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!a)
        return ExitError;
    std::unique_ptr<TDocument> b = Open(options, options.Arguments[1], TFileStore::TAccess::ReadOnly);
    if (!b)
        return ExitError;
    for (const auto* d : {a.get(), b.get()})
        if (d->Findings().ConvertedInCopy)
            Say(options, "note: " + d->FileName().string() +
                             " is not yet converted; it is compared as the first open converts it");
    const std::vector<TFieldDifference> differences = a->Compare(*b);
    if (options.Csv) {
        const std::string text = DifferencesCsv(differences);
        Write(TStream::Out, text);
        return ExitDone;
    }
    for (const TFieldDifference& d : differences)
        Print("%s %s %s %s: %s -> %s\n", d.Table.c_str(), d.IdText.c_str(), d.Name.c_str(), d.Key.c_str(),
                    d.ValueA.c_str(), d.ValueB.c_str());
    if (differences.empty())
        Print("no differences\n");
    return ExitDone;
}

int History(const TOptions& options)
{
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!document)
        return ExitError;
    if (!document->Journal().Usable())
        return JournalNotUsed(options, *document);
    const std::vector<TTransaction>& transactions = document->Transactions();
    if (transactions.empty())
        Print("no changes recorded\n");
    const TUndoModel model = document->UndoState();
    const size_t from = options.Last ? transactions.size() - std::min(*options.Last, transactions.size()) : 0;
    for (size_t t = from; t < transactions.size(); ++t)
        PrintTransaction(transactions[t], model, document->Names());
    return ExitDone;
}

// After an undo, a redo or a revert: the change written, as history shows it.
int Done(const TDocument& document, const char* verb, const std::vector<uint64_t>& which)
{
    std::string numbers;
    for (uint64_t n : which)
        numbers += (numbers.empty() ? "#" : ", #") + std::to_string(n);
    Print("%s %s\n", verb, numbers.c_str());
    if (!document.Transactions().empty())
        PrintRecords(document.Transactions().back(), document.Names());
    return ExitDone;
}

// The exit code of a refused or failed change.
int Failed(const TOptions& options, const TStatus& status)
{
    const bool refused = status.Refused() || status.Code() == TReason::ChangedOnDisk;
    return Say(options, status.Reason(), refused ? ExitRefused : ExitError);
}

std::unique_ptr<TDocument> OpenForChange(const TOptions& options, int* code)
{
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadWrite);
    *code = ExitError;
    if (!document)
        return nullptr;
    if (TStatus writable = document->Writable(); !writable) {
        if (writable.Code() == TReason::JournalUnusable)
            JournalNotUsed(options, *document);
        else
            Say(options, writable.Reason());
        return nullptr;
    }
    return document;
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
            Say(options, s.Reason() + "; \"quarnel-tables undo FILE " + std::to_string(asked) +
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

int Revert(const TOptions& options)
{
    int code = ExitError;
    std::unique_ptr<TDocument> document = OpenForChange(options, &code);
    if (!document)
        return code;
    const size_t before = document->Transactions().size();
    if (TStatus s = document->RevertAll(); !s)
        return Failed(options, s);
    if (document->Transactions().size() == before) {
        Print("the file is as it was before its first change\n");
        return ExitDone;
    }
    Print("reverted to the original as #%llu\n",
                static_cast<unsigned long long>(document->Transactions().back().Sequence));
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
        return Say(options, "no patch written: " + s.Reason(), s.Refused() ? ExitRefused : ExitError);
    Print("wrote %lld bytes to %s\n", static_cast<long long>(bytes), options.Arguments[1].c_str());
    return ExitDone;
}

int Help(const std::vector<std::string>& args)
{
    if (args.size() < 2) {
        Write(TStream::Out, UsageText());
        return ExitDone;
    }
    const TCommandHelp* command = FindCommand(args[1]);
    if (!command)
        return UsageError("help", "no command " + args[1]);
    Print("usage: quarnel-tables %s\n\n%s\n\n%s", command->Usage, command->Text, CommonHelp);
    return ExitDone;
}

int Run(const std::vector<std::string>& args)
{
#if defined(__GLIBC__)
    // A run lasts milliseconds: freed memory stays with the process instead
    // of going back to the system after every part of a workbook (each one
    // allocates and frees its own compression buffers), which saved about a
    // fifth of a workbook export's time here.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    if (args.empty())
        return UsageError("", "no command");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
        return Help(args);
    if (args[0] == "--version") {
        Print("quarnel-tables %s\n", QUARNEL_VERSION);
        return ExitDone;
    }
    if (IsApplyCommand(args[0])) {
        if (std::find(args.begin(), args.end(), "--help") != args.end() || std::find(args.begin(), args.end(), "-h") != args.end())
            return Help({"help", args[0]});
        return RunApplyCommand(args);
    }
    TOptions options;
    options.Command = args[0];
    const TCommandHelp* command = FindCommand(options.Command);
    if (!command)
        return UsageError("", "unknown command " + options.Command);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string& c = options.Command;
        if (a == "--help" || a == "-h")
            return Help({"help", c});
        if (a == "--dry-run" && c == "import")
            options.DryRun = true;
        else if (a == "--csv" && c == "diff")
            options.Csv = true;
        else if (a == "--boot-bin")
            options.BootBin = true;
        else if (a == "--executable" && c == "patch")
            options.ExecutableOnly = true;
        else if (a == "--force" && c == "patch")
            options.Force = true;
        else if (a == "--back-to" && c == "undo")
            options.BackTo = true;
        else if (a == "--last" && c == "history") {
            const std::string count = i + 1 < args.size() ? args[++i] : "";
            if (count.empty() || count.size() > 9 || !std::all_of(count.begin(), count.end(), ::isdigit))
                return UsageError(c, "--last takes a number of changes");
            options.Last = static_cast<size_t>(std::stoul(count));
        }
        else if (a == "--names" && i + 1 < args.size() && c != "revert" && c != "patch")
            options.NamesDir = ArgumentPath(args[++i]);
        else if (a == "--edition" && i + 1 < args.size() && c != "revert" && c != "patch") {
            const std::string& edition = args[++i];
            if (edition == "zh-Hans")
                options.Edition = TEdition::Simplified;
            else if (edition == "zh-Hant")
                options.Edition = TEdition::Traditional;
            else
                return UsageError(c, "unknown edition " + edition + " (zh-Hans or zh-Hant)");
            options.Language = LanguageOf(options.Edition);
        } else if (a.starts_with("--"))
            return UsageError(c, "unknown option " + a);
        else
            options.Arguments.push_back(a);
    }
    const std::string& c = options.Command;
    const size_t count = options.Arguments.size();
    const bool oneFile = c == "history" || c == "redo" || c == "revert";
    if (oneFile && count != 1)
        return UsageError(c, "takes one file");
    if (c == "undo" && (count < 1 || count > 2))
        return UsageError(c, "takes a file and, optionally, a change number");
    if (!oneFile && c != "undo" && count != 2)
        return UsageError(c, "takes two arguments");
    if (c != "revert" && c != "patch")
        options.Names = NamesInEffect(options);
    if (c == "export")
        return Export(options);
    if (c == "import")
        return Import(options);
    if (c == "diff")
        return Diff(options);
    if (c == "history")
        return History(options);
    if (c == "undo")
        return Undo(options);
    if (c == "redo")
        return Redo(options);
    if (c == "revert")
        return Revert(options);
    return Patch(options);
}

}  // namespace

// Nothing thrown leaves the program: it is reported, with exit code 2.
int RunTables(const std::vector<std::string>& args)
{
    try {
        return Run(args);
    } catch (const std::exception& e) {
        PrintError("quarnel-tables: unexpected error: %s\n", e.what());
    } catch (...) {
        PrintError("quarnel-tables: unexpected error\n");
    }
    return ExitError;
}

int main(int argc, char* argv[])
{
    const std::vector<std::string> args = CommandLineArguments(argc, argv);
    BinaryStandardOutput();
    return RunTables(args);
}
