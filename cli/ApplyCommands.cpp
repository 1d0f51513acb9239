// SPDX-License-Identifier: GPL-3.0-or-later
// quarnel-tables apply FILE MOD... and quarnel-tables changes FILE [OUT.csv]:
// the preview, the merge's choices from the command line, and the one change
// that takes the mods in; the net change since the original as field rows.
// Exit codes as for the other commands: 0 done, 1 refused (a conflict with
// no side chosen, a patch for another file), 2 usage or file error.

#include "base/FileIO.h"
#include "cli/CommandLine.h"
#include "cli/Output.h"
#include "cli/Tool.h"
#include "data/patch/ChangeSet.h"

#include <climits>

namespace {

// A mod file whole, through the file layer: a folder, a device or a missing
// file is a refusal with its reason, never a stream's exception.
TStatus ReadBytes(const std::filesystem::path& path, std::vector<uint8_t>* bytes)
{
    // Open fills status with the reason when it fails, so the early return below hands that reason
    // to the caller.
    TStatus status;
    TFile file = TFile::Open(path, TOpenMode::ReadShared, &status);
    if (!file.IsOpen())
        return status;
    int64_t size = 0;
    if (status = file.Size(&size); !status)
        return status;
    // The buffer gets its full size before the read, since ReadExactAt is told no length other
    // than the buffer's own; an empty file gives an empty vector.
    bytes->resize(static_cast<size_t>(size));
    return file.ReadExactAt(0, *bytes);
}

// ChangeSet is tested first, so Format is looked at only for a mod that is a patch.
const char* FormatName(const TMod& mod) { return mod.ChangeSet ? "change set" : PatchFormatName(mod.Format); }

// What each mod is and how far it was checked, on standard error.
void TellMods(const TOptions& options, const TApplyPlan& plan)
{
    // One line is built per mod, each clause added only where it applies, in the order the mods
    // were named on the command line.
    for (const TMod& mod : plan.Mods) {
        std::string note = mod.Name + ": " + FormatName(mod);
        if (mod.Executable)
            note += " of the executable inside the disc image";
        if (mod.ConvertedSource)
            note += ", made from the file as the first open converts it";
        if (!mod.Description.empty())
            note += " (its text: \"" + mod.Description + "\")";
        // Only a patch gets this warning; for a change set, Checked is not looked at.
        if (!mod.ChangeSet && !mod.Checked)
            note += "; it carries no checksum, so nothing shows that it was made for this file";
        note += "; " + std::to_string(mod.Cells.size()) + " field(s), " + std::to_string(mod.Bytes.size()) +
                " stretch(es) of bytes outside the tables";
        if (mod.UnseenBytes > 0)
            note += "; " + std::to_string(mod.UnseenBytes) +
                    " byte(s) of the tables changed in bits no field shows are not taken";
        // Say's result is dropped here, where other callers return it as the exit code: a note
        // does not change how the command ends.
        Say(options, "note: " + note);
    }
}

// Joins the values offered for one row, each with the mods behind it. Offers 5 and 7 with sources
// a.ips and b.ips give "5 (a.ips), 7 (b.ips)".
std::string Offered(const TApplyPlan& plan, const TApplyRow& row)
{
    std::string text;
    for (const TApplyOffer& offer : row.Offers)
        text += (text.empty() ? "" : ", ") + offer.Text + " (" + OfferSources(plan, offer) + ")";
    return text;
}

void PrintPlan(const TApplyPlan& plan)
{
    for (const TApplyRow& row : plan.Rows) {
        // A row without a Table is a run of bytes outside the tables, so it is named by offset,
        // length and region instead of id and key.
        std::string where = row.Table ? row.Table->Key + " " + row.IdText + " " + row.Name + " " + row.Key
                                      : "bytes at " + std::to_string(row.Offset) + " (" + std::to_string(row.Length) +
                                            ", " + row.Region + ")";
        std::string line = where + ": " + row.Now + " -> " + row.After();
        // From 0 up, Chosen is an index into Offers; a negative value names no offer, so it has to
        // be ruled out before the cast to size_t.
        if (row.Chosen >= 0)
            line += "  [" + OfferSources(plan, row.Offers[static_cast<size_t>(row.Chosen)]) + "]";
        // Against the user's own edit, Now is the user's value. Between mods it may be untouched,
        // so it is called "yours" only if OursChanged is set.
        if (row.Conflict == TApplyConflict::WithOurs)
            line += "  CONFLICT with your change: yours " + row.Now + ", theirs " + Offered(plan, row);
        else if (row.Conflict == TApplyConflict::BetweenMods)
            line += "  CONFLICT between mods: " + Offered(plan, row) + (row.OursChanged ? "; yours " + row.Now : "");
        // A conflict settled for the user's side still has its Conflict kind, so such a line shows
        // both the CONFLICT text and this ending.
        if (row.Conflict != TApplyConflict::None && row.Chosen == TApplyRow::KeepOurs)
            line += "  (yours kept)";
        // The line goes through "%s" because names and mod texts may hold percent signs, which
        // must not be read as a format.
        Print("%s\n", line.c_str());
    }
    if (plan.Rows.empty())
        Print("nothing to change\n");
}

// Works in two passes: a read-only one that reads the mods, plans and finds conflicts, then a
// writing one that plans again and applies. Every return before the second Open leaves the file
// unwritten.
int Apply(const TOptions& options)
{
    if (options.Csv && !options.Preview)
        return UsageError(options.Command, "--csv goes with --preview");
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // Argument 0 is the file to change and the mods follow it. Their order is kept through files
    // and mods into PlanApply.
    for (size_t a = 1; a < options.Arguments.size(); ++a) {
        std::vector<uint8_t> bytes;
        if (TStatus read = ReadBytes(ArgumentPath(options.Arguments[a]), &bytes); !read)
            return Say(options, "cannot read " + options.Arguments[a] + ": " + read.Reason() + "; nothing was written");
        files.emplace_back(options.Arguments[a], std::move(bytes));
    }
    // Every mod is read and the plan made on the file read only: a mod that
    // does not fit, or a conflict, writes nothing at all (not even the
    // first-open conversion).
    std::unique_ptr<TDocument> looked = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!looked)
        return ExitError;
    if (!looked->Journal().Usable())
        return JournalNotUsed(options, *looked);
    std::vector<TMod> mods;
    for (const auto& [name, bytes] : files) {
        TMod mod;
        // A patch made for another file ends with exit code 1, any other failure to read a mod
        // with 2.
        if (TStatus read = looked->ReadMod(name, bytes, &mod); !read)
            return Say(options, read.Reason() + "; nothing was written",
                       read.Code() == TReason::PatchMismatch ? ExitRefused : ExitError);
        mods.push_back(std::move(mod));
    }
    TApplyPlan plan = looked->PlanApply(mods);
    // The choices are set before the preview and the conflict count, so both show the plan as the
    // options settle it.
    plan.Prefer(options.Prefer);
    TellMods(options, plan);
    // A preview ends with exit code 0 even when conflicts are open; they show only in its rows.
    if (options.Preview) {
        if (options.Csv) {
            const std::string text = ApplyPlanCsv(plan);
            Write(TStream::Out, text);
        } else {
            PrintPlan(plan);
        }
        return ExitDone;
    }
    // The whole plan is printed before the refusal, so the user sees which rows need a side
    // chosen.
    if (const int open = plan.OpenConflicts(); open > 0) {
        PrintPlan(plan);
        return Say(options,
                   std::to_string(open) +
                       " conflict(s): choose with --prefer ours|theirs (your edits against the "
                       "mods) and --prefer first|last (between mods); nothing was written",
                   ExitRefused);
    }
    // The read-only document is closed before the same file is opened for writing. The mods live
    // on outside it, and the old plan is not used again before it is replaced below.
    looked.reset();
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadWrite);
    if (!document)
        return ExitError;
    if (TStatus writable = document->Writable(); !writable)
        return Say(options, "nothing was written: " + writable.Reason());
    // The plan again on the file as opened for writing (the open may have
    // converted it, which changes no field the plan shows).
    plan = document->PlanApply(std::move(mods));
    // The new plan knows nothing of the choices made on the first one, so the same preferences are
    // set again.
    plan.Prefer(options.Prefer);
    uint64_t sequence = 0;
    if (TStatus written = document->Apply(plan, &sequence); !written)
        return Failed(options, written.Within("nothing was written"));
    // Listed only once Apply has succeeded, so a failed write is not followed by a list of changes
    // that did not happen.
    PrintPlan(plan);
    TellWritten(sequence);
    return ExitDone;
}

// Without a second argument the changes are printed; with one they go to that file as a change
// set. The game file is opened read-only either way.
int Changes(const TOptions& options)
{
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadOnly);
    if (!document)
        return ExitError;
    if (!document->Journal().Usable())
        return JournalNotUsed(options, *document);
    if (options.Arguments.size() < 2) {
        const std::vector<TFieldDifference> changes = document->NetChanges();
        for (const TFieldDifference& d : changes)
            Print("%s %s %s %s: %s -> %s\n", d.Table.c_str(), d.IdText.c_str(), d.Name.c_str(), d.Key.c_str(),
                  d.ValueA.c_str(), d.ValueB.c_str());
        if (changes.empty())
            Print("no field changed since the original\n");
        return ExitDone;
    }
    size_t fields = 0;
    if (TStatus written = document->ExportChangeSet(ArgumentPath(options.Arguments[1]), options.Force, &fields);
        !written) {
        // RefusalKind is asked only of a refusal. An existing output file is a refusal too, yet it
        // ends with 2 like a file error and gets the --force hint; other refusals end with 1.
        const bool exists = written.Refused() && written.RefusalKind() == TRefusal::PatchExists;
        return Say(options, "no change set written: " + written.Reason() + (exists ? " (--force replaces it)" : ""),
                   written.Refused() && !exists ? ExitRefused : ExitError);
    }
    PrintError("wrote %zu field(s) to %s\n", fields, options.Arguments[1].c_str());
    return ExitDone;
}

}  // namespace

std::span<const TCommand> ApplyCommands()
{
    // The array is static because the caller gets only a span over it, which must stay valid after
    // the return.
    static const TCommand commands[] = {
        {"apply",
         "apply FILE MOD... [--preview] [--csv] [--prefer ours|theirs|first|last] [--edition zh-Hans|zh-Hant] [--names "
         "DIR] [--boot-bin]",
         "takes in other people's mods: patches (xdelta3/VCDIFF, PPF, IPS, BPS) made from the\n"
         "original file, or change sets (the CSV of changes or diff --csv). Field by field: what\n"
         "only a mod changed is taken, what only you changed stays, a field both changed to\n"
         "different values is a conflict; so are two mods giving one field different values.\n"
         "--preview lists every field the result changes (table, id, name, key, now, after,\n"
         "the mod it comes from, conflicts with both values) and writes nothing; --csv as CSV.\n"
         "Otherwise every change of every MOD is written as one change that undo takes back.\n"
         "Conflicts stop it unless --prefer ours|theirs (with your own edits) and --prefer\n"
         "first|last (between mods) choose a side; each may be given once.",
         "--preview --csv --prefer --edition --names --boot-bin", 2, INT_MAX, "takes a file and at least one mod", true,
         Apply},
        {"changes", "changes FILE [OUT.csv] [--force] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
         "lists every field changed since the original (the file as it was before this\n"
         "program first changed it); with OUT.csv, writes them as a change set (table, id,\n"
         "name, key, original, current) that apply takes on any copy of the game. An existing\n"
         "OUT.csv is replaced only with --force (without it, exit code 2).",
         "--force --edition --names --boot-bin", 1, 2, "takes a file and, optionally, the change set to write", true,
         Changes},
    };
    return commands;
}
