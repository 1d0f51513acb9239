// SPDX-License-Identifier: GPL-3.0-or-later
// The table commands: export to CSV files or a workbook, import from them,
// and the differences between two files.
#include "cli/CommandLine.h"
#include "cli/Output.h"
#include "cli/Tool.h"
#include "data/TableFiles.h"
#include "data/Tables.h"
#include "data/Workbook.h"

#include <algorithm>
#include <cstdio>

namespace {

// A difference or a change as one line: "items 05 匕首 price: 100 -> 250".
void PrintDifference(const TFieldDifference& d, const char* prefix = "")
{
    // An empty name drops its space as well: "items 05 price: 100 -> 250".
    Print("%s%s %s%s%s %s: %s -> %s\n", prefix, d.Table.c_str(), d.IdText.c_str(), d.Name.empty() ? "" : " ",
          d.Name.c_str(), d.Key.c_str(), ShownValue(d.Table, d.Key, d.ValueA).c_str(),
          ShownValue(d.Table, d.Key, d.ValueB).c_str());
}

// The path of the second argument decides the form: a workbook path writes one file and returns,
// anything else is taken as a folder. The document is opened read only in both cases.
int Export(const TOptions& options)
{
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!document)
        return ExitError;
    if (document->Findings().ConvertedInCopy)
        Say(options, "note: the file is not yet converted; the tables are exported as the first open converts them");
    const std::filesystem::path dir = ArgumentPath(options.Arguments[1]);
    if (IsWorkbookPath(dir)) {
        if (TStatus s = document->ExportWorkbook(dir, options.Edition, options.Language); !s)
            return Say(options, s.Reason());
        PrintError("wrote %s\n", options.Arguments[1].c_str());
        return ExitDone;
    }
    size_t files = 0;
    // Only the folder form is given options.Force; the workbook branch above does not look at it.
    if (TStatus s = document->ExportTables(dir, options.Edition, options.Force, options.Language, &files); !s) {
        // The hint about --force is added for this refusal alone, since it is the one that giving
        // --force gets past.
        if (s.RefusalKind() == TRefusal::FolderHoldsOtherFiles)
            return Say(options, s.Reason() +
                                    "; choose an empty or new folder, or give --force to write the tables "
                                    "beside the other files");
        return Say(options, s.Reason());
    }
    PrintError("wrote %zu files into %s\n", files, dir.string().c_str());
    return ExitDone;
}

// Works in two rounds. The source is read once and planned against a read-only look at the file,
// where errors, an empty plan or a dry run end the command. Only then is the file opened for
// writing, the plan rechecked against that document and the records written. Errors in the tables
// exit with 1, files that cannot be read or opened with 2.
int Import(const TOptions& options)
{
    const std::filesystem::path source = ArgumentPath(options.Arguments[1]);
    std::vector<TTableSheet> sheets;
    std::vector<TTableFile> files;
    // Fills either sheets or files, never both. They must be kept until the recheck below, which
    // needs the same source again.
    if (IsWorkbookPath(source)) {
        std::string bytes;
        if (TStatus s = ReadTableFile(source, &bytes); !s)
            return Say(options, s.Reason());
        if (TStatus s = ReadWorkbook(bytes, &sheets); !s)
            return Say(options, "cannot read " + source.string() + ": " + s.Reason());
    } else if (TStatus s = ReadTableFolder(source, &files); !s) {
        return Say(options, s.Reason());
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
    // After a workbook was read files is empty, and that is what picks the overload, here and at
    // the recheck.
    TImportPlan plan = files.empty() ? looked->PlanImport(sheets) : looked->PlanImport(files);
    for (const std::string& w : FormatMessages(plan.Warnings, options.Language))
        PrintError("warning: %s\n", w.c_str());
    // The plan holds only some of the warnings when there are many; this is the number of those
    // not listed.
    if (plan.MoreWarnings > 0)
        PrintError("warning: and %d more\n", plan.MoreWarnings);
    auto refused = [&](const TImportPlan& p) {
        for (const std::string& e : FormatMessages(p.Errors, options.Language))
            PrintError("%s\n", e.c_str());
        if (p.MoreErrors > 0)
            PrintError("%s\n", FormatMoreErrors(p.MoreErrors, options.Language).c_str());
        // Counts the errors not listed too: 20 listed and 5 more are reported as "25 errors".
        const size_t count = p.Errors.size() + static_cast<size_t>(p.MoreErrors);
        return Say(options, std::to_string(count) + (count == 1 ? " error" : " errors") + "; nothing was written",
                   ExitRefused);
    };
    // Comes before the test for an empty plan, so errors are reported even when no record would
    // change. Warnings do not stop the import.
    if (!plan.Ok())
        return refused(plan);
    // Returns before the open for writing, so an import without changes does not set off the
    // conversion or journal repair which that open may do.
    if (plan.ChangedRecords().empty()) {
        Print("nothing changed\n");
        return ExitDone;
    }
    // One line per table on standard output, such as "items: 1 record changed". The verb is the
    // only difference between a dry run and a real one.
    auto summary = [&](const TImportPlan& p, const char* verb) {
        for (const auto& [table, records] : p.ChangedRecords())
            Print("%s: %d record%s %s\n", table.c_str(), records, records == 1 ? "" : "s", verb);
    };
    if (options.DryRun) {
        if (looked->Findings().ConvertedInCopy)
            Say(options, "note: the file is not yet converted; the import would convert it first");
        summary(plan, "would change");
        // Compared against the document of the look, which is still open here; a dry run returns
        // without ever opening the file for writing.
        for (const TFieldDifference& d : PlannedChanges(looked->Data(), plan, looked->Names()))
            PrintDifference(d, "    ");
        return ExitDone;
    }
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadWrite);
    if (!document)
        return ExitError;
    // Asked before the recheck, so a document that cannot be written ends the command early. An
    // unusable journal has its own message, with the reason taken from the document.
    if (TStatus writable = document->Writable(); !writable)
        return writable.Code() == TReason::JournalUnusable ? JournalNotUsed(options, *document)
                                                           : Say(options, "nothing was written: " + writable.Reason());
    // The plan made on the look, or made again should a record it writes be
    // stored otherwise now.
    looked.reset();
    // The old plan is moved in and the result takes its place; from here on only the new one may
    // be used.
    plan = files.empty() ? document->RecheckImport(std::move(plan), sheets)
                         : document->RecheckImport(std::move(plan), files);
    // The recheck can turn up errors that the look did not, so the plan is tested again before
    // anything is written.
    if (!plan.Ok())
        return refused(plan);
    uint64_t sequence = 0;
    // A file that changed on disk in the meantime exits with 1, as a refusal; any other failure to
    // write exits with 2.
    if (TStatus written = document->Import(plan, {}, &sequence); !written)
        return Say(options, "the import was not written: " + written.Reason(),
                   written.Code() == TReason::ChangedOnDisk ? ExitRefused : ExitError);
    // Said only after the write succeeded, and from the rechecked plan, so the counts are those of
    // the records written.
    summary(plan, "changed");
    TellWritten(sequence);
    return ExitDone;
}

// Exits with 0 whether or not the files differ; a script has to look at the output to tell. Only a
// file that does not open gives 2.
int Diff(const TOptions& options)
{
    std::unique_ptr<TDocument> a = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!a)
        return ExitError;
    std::unique_ptr<TDocument> b = Open(options, options.Arguments[1], TFileStore::TAccess::ReadOnly);
    if (!b)
        return ExitError;
    // Either file may need the note, so it carries the file's path; the command's name alone would
    // not tell which one is meant.
    for (const auto* d : {a.get(), b.get()})
        if (d->Findings().ConvertedInCopy)
            Say(options, "note: " + d->FileName().string() +
                             " is not yet converted; it is compared as the first open converts it");
    // The first file is the left side: "100 -> 250" means 100 in FILE_A and 250 in FILE_B.
    const std::vector<TFieldDifference> differences = a->Compare(*b);
    // Written with Write, not Print, because a "%" in a name or value would be read as a format.
    // Returning here also keeps the line "no differences" out of the CSV.
    if (options.Csv) {
        const std::string text = DifferencesCsv(differences);
        Write(TStream::Out, text);
        return ExitDone;
    }
    for (const TFieldDifference& d : differences)
        PrintDifference(d);
    if (differences.empty())
        Print("no differences\n");
    return ExitDone;
}

}  // namespace

std::span<const TCommand> TableCommands()
{
    // Static, because the returned span points into it. The option names must be ones ParseOptions
    // handles: a listed name it has no branch for would be accepted and do nothing. The minimum of
    // two arguments is what lets Export, Import and Diff index Arguments[0] and Arguments[1]
    // unchecked. RunArguments is left out of each entry and is therefore null.
    static const TCommand commands[] = {
        {"export", "export FILE DIR|OUT.xlsx [--force] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
         "writes one CSV file per table into DIR, and columns.csv describing every column; or,\n"
         "for a path ending in .xlsx, one workbook with a sheet per table. FILE is only read:\n"
         "a file not yet converted is exported as the first open would convert it. A DIR that\n"
         "holds other files than the export's is refused unless --force is given.",
         "--force --edition --names --boot-bin", 2, 2, "takes two arguments", true, Export},
        {"import", "import FILE DIR|IN.xlsx [--dry-run] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
         "reads the table files of DIR (or the sheets of IN.xlsx), checks every cell, then\n"
         "writes the records that change as one change: all of them or none. Any error in the\n"
         "files means nothing is written; warnings (a name that is not its id's) do not stop it.\n"
         "--dry-run only reports, each field it would change as diff lists it, and reads\n"
         "FILE without writing it.",
         "--dry-run --edition --names --boot-bin", 2, 2, "takes two arguments", true, Import},
        {"diff", "diff FILE_A FILE_B [--csv] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
         "lists every field that differs: table, id, name, key, value in A, value in B.\n"
         "Both files are only read.",
         "--csv --edition --names --boot-bin", 2, 2, "takes two arguments", true, Diff},
    };
    return commands;
}
