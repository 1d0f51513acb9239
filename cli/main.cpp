// SPDX-License-Identifier: GPL-3.0-or-later
// quarnel-tables: export the tables of a game file to CSV files or an .xlsx
// workbook, import edited ones into it, list what differs between two files; and from
// the file's change journal, its history, an undo of the last change, and
// the changes as an xdelta3 patch.
// Exit codes: 0 done, 1 refused input (the files hold errors), 2 usage or
// file error. Messages go to standard error.

#include "cli/CommandLine.h"
#include "iso/OpenGameFile.h"
#include "data/History.h"
#include "data/Tables.h"
#include "data/Workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitRefused = 1;
constexpr int ExitError = 2;

constexpr const char* Usage =
    "usage: quarnel-tables export FILE DIR|OUT.xlsx [--edition zh-Hans|zh-Hant] [--boot-bin]\n"
    "       quarnel-tables import FILE DIR|IN.xlsx [--dry-run] [--edition zh-Hans|zh-Hant] [--boot-bin]\n"
    "       quarnel-tables diff FILE_A FILE_B [--csv] [--edition zh-Hans|zh-Hant] [--boot-bin]\n"
    "       quarnel-tables history FILE [--boot-bin]\n"
    "       quarnel-tables undo FILE [--boot-bin]\n"
    "       quarnel-tables patch FILE OUT.xdelta [--executable] [--boot-bin]\n"
    "\n"
    "FILE is the game executable (EBOOT.BIN) or a disc image (*.iso) holding it.\n"
    "export   writes one CSV file per table into DIR, and columns.csv describing every column;\n"
    "         or, for a path ending in .xlsx, one workbook with a sheet per table.\n"
    "import   reads the table files of DIR (or the sheets of IN.xlsx), checks every cell, then\n"
    "         writes the records that change; any error means nothing is written. Warnings\n"
    "         (a name that is not its id's) do not stop it. --dry-run only reports.\n"
    "diff     lists every field that differs: table, id, name, key, value in A, value in B.\n"
    "history  lists the changes in FILE's journal (FILE.quarnel-journal), oldest first.\n"
    "undo     undoes the last change still in effect, as the window's Undo does.\n"
    "patch    writes an xdelta3 patch that turns the file as it was before its first change\n"
    "         into the file as it is; --executable: of the executable alone.\n"
    "--edition  the names and captions to use (default zh-Hans)\n"
    "--names DIR  the user's name files (export, import, diff; default: the window's folder,\n"
    "           ~/.local/share/Quarnel/Zelk Static Editor/names/<edition> on Linux)\n"
    "--boot-bin use a disc image's BOOT.BIN when it has no suitable EBOOT.BIN\n"
    "Exit codes: 0 done, 1 refused input, 2 usage or file error.\n";

struct TOptions {
    std::string Command;
    std::vector<std::string> Arguments;
    TEdition Edition = TEdition::Simplified;
    bool DryRun = false;
    bool Csv = false;
    bool BootBin = false;
    bool ExecutableOnly = false;
    std::optional<std::filesystem::path> NamesDir;
};

// The names in effect, as the window has them: the user's good name files,
// else the built-in tables (a file that is not used is named on standard error).
TNameTables NamesInEffect(const TOptions& options)
{
    const std::filesystem::path dir = options.NamesDir ? *options.NamesDir : DefaultUserNamesFolder(options.Edition);
    std::vector<TNameProblem> problems;
    TNameTables names = LoadNameTables(options.Edition, dir, &problems);
    for (const TNameProblem& p : problems)
        std::fprintf(stderr, "quarnel-tables: %s line %zu: not a usable name file; the built-in names are used\n",
                     (dir / p.File).string().c_str(), p.Line);
    return names;
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "quarnel-tables: %s\n%s", message.c_str(), Usage);
    return ExitError;
}

int FileError(const std::string& message)
{
    std::fprintf(stderr, "quarnel-tables: %s\n", message.c_str());
    return ExitError;
}

std::optional<std::string> ReadText(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in)
        return std::nullopt;
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size))
        return std::nullopt;
    return text;
}

bool WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

std::unique_ptr<TGameData> Open(const std::string& file, const TOptions& options)
{
    TStatus status;
    std::unique_ptr<TGameData> data = OpenGameFile(ArgumentPath(file), options.BootBin, &status);
    if (!data)
        FileError("cannot load " + file + ": " + status.Reason());
    return data;
}

int Export(const TOptions& options)
{
    std::unique_ptr<TGameData> data = Open(options.Arguments[0], options);
    if (!data)
        return ExitError;
    const std::filesystem::path dir = ArgumentPath(options.Arguments[1]);
    if (IsWorkbookPath(dir)) {
        if (TStatus s = ExportWorkbook(*data, options.Edition, NamesInEffect(options), dir); !s)
            return FileError(s.Reason());
        std::fprintf(stderr, "wrote %s\n", options.Arguments[1].c_str());
        return ExitDone;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        return FileError("cannot create " + dir.string() + ": " + error.message());
    const std::vector<TTableFile> files = ExportTables(*data, options.Edition, NamesInEffect(options));
    for (const TTableFile& file : files)
        if (!WriteText(dir / file.Name, file.Text))
            return FileError("cannot write " + (dir / file.Name).string());
    std::fprintf(stderr, "wrote %zu files into %s\n", files.size(), dir.string().c_str());
    return ExitDone;
}

// The CSV files of a folder, in name order.
int ReadTableFiles(const std::filesystem::path& dir, std::vector<TTableFile>* files)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().extension() == ".csv")
            paths.push_back(entry.path());
    if (error)
        return FileError("cannot read " + dir.string() + ": " + error.message());
    std::sort(paths.begin(), paths.end());
    for (const std::filesystem::path& path : paths) {
        std::optional<std::string> text = ReadText(path);
        if (!text)
            return FileError("cannot read " + path.string());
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
            return FileError("cannot read " + source.string());
        if (TStatus s = ReadWorkbook(*bytes, &sheets); !s)
            return FileError("cannot read " + source.string() + ": " + s.Reason());
    } else if (int code = ReadTableFiles(source, &files); code != ExitDone) {
        return code;
    }

    std::unique_ptr<TGameData> data = Open(options.Arguments[0], options);
    if (!data)
        return ExitError;
    const TNameTables names = NamesInEffect(options);
    const TImportPlan plan = files.empty() ? PlanImport(*data, sheets, names) : PlanImport(*data, files, names);
    for (const std::string& w : plan.Warnings)
        std::fprintf(stderr, "warning: %s\n", w.c_str());
    if (!plan.Ok()) {
        for (const std::string& e : plan.Errors)
            std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "quarnel-tables: %zu error(s); nothing was written\n", plan.Errors.size());
        return ExitRefused;
    }
    const std::map<std::string, int> changed = plan.ChangedRecords();
    if (changed.empty()) {
        std::printf("nothing changed\n");
        return ExitDone;
    }
    for (const auto& [table, records] : changed)
        std::printf("%s: %d record%s%s\n", table.c_str(), records, records == 1 ? "" : "s",
                    options.DryRun ? " would change" : " changed");
    if (options.DryRun)
        return ExitDone;
    int written = 0;
    if (TStatus s = ApplyImport(data.get(), plan, &written); !s)
        return FileError("writing stopped after " + std::to_string(written) + " of " +
                         std::to_string(plan.Units.size() + plan.Switches.size()) + " writes: " + s.Reason());
    return ExitDone;
}

int Diff(const TOptions& options)
{
    std::unique_ptr<TGameData> a = Open(options.Arguments[0], options);
    if (!a)
        return ExitError;
    std::unique_ptr<TGameData> b = Open(options.Arguments[1], options);
    if (!b)
        return ExitError;
    const std::vector<TFieldDifference> differences = CompareTables(*a, *b, NamesInEffect(options));
    if (options.Csv) {
        const std::string text = DifferencesCsv(differences);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return ExitDone;
    }
    for (const TFieldDifference& d : differences)
        std::printf("%s %s %s %s: %s -> %s\n", d.Table.c_str(), d.IdText.c_str(), d.Name.c_str(), d.Key.c_str(),
                    d.ValueA.c_str(), d.ValueB.c_str());
    if (differences.empty())
        std::printf("no differences\n");
    return ExitDone;
}

int History(const TOptions& options)
{
    std::unique_ptr<TGameData> data = Open(options.Arguments[0], options);
    if (!data)
        return ExitError;
    const std::vector<TJournalEntry>& entries = data->Journal.Entries();
    if (entries.empty())
        std::printf("no changes recorded\n");
    const TUndoModel model = UndoState(data.get());
    for (const TJournalEntry& entry : entries) {
        const std::time_t seconds = static_cast<std::time_t>(entry.TimeMs / 1000);
        char when[32] = "";
        if (const std::tm* local = std::localtime(&seconds))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
        const bool undone = std::find(model.Undone.begin(), model.Undone.end(), entry.Sequence) != model.Undone.end();
        std::printf("#%llu %s %s%s", static_cast<unsigned long long>(entry.Sequence), when, ChangeName(entry).c_str(),
                    undone ? " (undone)" : "");
        if (entry.Kind == TChangeKind::Undo || entry.Kind == TChangeKind::Redo)
            std::printf(" %s #%llu", entry.Kind == TChangeKind::Undo ? "undoes" : "redoes",
                        static_cast<unsigned long long>(entry.Target));
        for (const TFieldChange& change : ChangedFields(entry))
            std::printf("; %s %d -> %d", change.Field->Key.c_str(), change.Old, change.New);
        std::printf("\n");
    }
    return ExitDone;
}

int UndoLast(const TOptions& options)
{
    std::unique_ptr<TGameData> data = Open(options.Arguments[0], options);
    if (!data)
        return ExitError;
    if (UndoState(data.get()).Done.empty()) {
        std::fprintf(stderr, "quarnel-tables: nothing to undo\n");
        return ExitRefused;
    }
    uint64_t undone = 0;
    if (TStatus s = Undo(data.get(), 0, &undone); !s) {
        std::fprintf(stderr, "quarnel-tables: cannot undo: %s\n", s.Reason().c_str());
        return s.Code() == TReason::ChangedOnDisk ? ExitRefused : ExitError;
    }
    std::printf("undid #%llu\n", static_cast<unsigned long long>(undone));
    return ExitDone;
}

int Patch(const TOptions& options)
{
    std::unique_ptr<TGameData> data = Open(options.Arguments[0], options);
    if (!data)
        return ExitError;
    int64_t bytes = 0;
    const TPatchScope scope = options.ExecutableOnly ? TPatchScope::Executable : TPatchScope::WholeFile;
    if (TStatus s = ExportPatch(data.get(), ArgumentPath(options.Arguments[1]), scope, &bytes); !s)
        return FileError("cannot write the patch: " + s.Reason());
    std::printf("wrote %lld bytes to %s\n", static_cast<long long>(bytes), options.Arguments[1].c_str());
    return ExitDone;
}

}  // namespace

int main(int argc, char* argv[])
{
#if defined(__GLIBC__)
    // A run lasts milliseconds: freed memory stays with the process instead
    // of going back to the system after every part of a workbook (each one
    // allocates and frees its own compression buffers), which saved about a
    // fifth of a workbook export's time here.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    const std::vector<std::string> args = CommandLineArguments(argc, argv);
    BinaryStandardOutput();
    if (args.empty())
        return UsageError("no command");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(Usage, stdout);
        return ExitDone;
    }
    TOptions options;
    options.Command = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--dry-run" && options.Command == "import")
            options.DryRun = true;
        else if (a == "--csv" && options.Command == "diff")
            options.Csv = true;
        else if (a == "--boot-bin")
            options.BootBin = true;
        else if (a == "--executable" && options.Command == "patch")
            options.ExecutableOnly = true;
        else if (a == "--names" && i + 1 < args.size())
            options.NamesDir = ArgumentPath(args[++i]);
        else if (a == "--edition" && i + 1 < args.size()) {
            const std::string& edition = args[++i];
            if (edition == "zh-Hans")
                options.Edition = TEdition::Simplified;
            else if (edition == "zh-Hant")
                options.Edition = TEdition::Traditional;
            else
                return UsageError("unknown edition " + edition + " (zh-Hans or zh-Hant)");
        } else if (a.starts_with("--"))
            return UsageError("unknown option " + a);
        else
            options.Arguments.push_back(a);
    }
    const bool oneFile = options.Command == "history" || options.Command == "undo";
    if (!oneFile && options.Command != "export" && options.Command != "import" && options.Command != "diff" &&
        options.Command != "patch")
        return UsageError("unknown command " + options.Command);
    if (options.Arguments.size() != (oneFile ? 1u : 2u))
        return UsageError(options.Command + (oneFile ? " takes one argument" : " takes two arguments"));
    if (options.Command == "history")
        return History(options);
    if (options.Command == "undo")
        return UndoLast(options);
    if (options.Command == "patch")
        return Patch(options);
    if (options.Command == "export")
        return Export(options);
    if (options.Command == "import")
        return Import(options);
    return Diff(options);
}
