// SPDX-License-Identifier: GPL-3.0-or-later
// quarnel-tables apply FILE MOD... and quarnel-tables changes FILE [OUT.csv]:
// the preview, the merge's choices from the command line, and the one change
// that takes the mods in; the net change since the original as field rows.
// Exit codes as for the other commands: 0 done, 1 refused (a conflict with
// no side chosen, a patch for another file), 2 usage or file error.

#include "cli/ApplyCommands.h"

#include "base/FileIO.h"
#include "cli/CommandLine.h"
#include "cli/Output.h"
#include "data/patch/ChangeSet.h"
#include "document/Document.h"

#include <cstdio>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitRefused = 1;
constexpr int ExitError = 2;

const std::vector<TApplyCommandHelp> Help = {
    {"apply", "apply FILE MOD... [--preview] [--csv] [--prefer ours|theirs|first|last] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
     "takes in other people's mods: patches (xdelta3/VCDIFF, PPF, IPS, BPS) made from the\n"
     "original file, or change sets (the CSV of changes or diff --csv). Field by field: what\n"
     "only a mod changed is taken, what only you changed stays, a field both changed to\n"
     "different values is a conflict; so are two mods giving one field different values.\n"
     "--preview lists every field the result changes (table, id, name, key, now, after,\n"
     "the mod it comes from, conflicts with both values) and writes nothing; --csv as CSV.\n"
     "Otherwise every change of every MOD is written as one change that undo takes back.\n"
     "Conflicts stop it unless --prefer ours|theirs (with your own edits) and --prefer\n"
     "first|last (between mods) choose a side; each may be given once."},
    {"changes", "changes FILE [OUT.csv] [--edition zh-Hans|zh-Hant] [--names DIR] [--boot-bin]",
     "lists every field changed since the original (the file as it was before this\n"
     "program first changed it); with OUT.csv, writes them as a change set (table, id,\n"
     "name, key, original, current) that apply takes on any copy of the game."},
};

struct TApplyOptions {
    std::string Command;
    std::vector<std::string> Arguments;
    TEdition Edition = TEdition::Simplified;
    std::optional<std::filesystem::path> NamesDir;
    bool Preview = false;
    bool Csv = false;
    bool BootBin = false;
    TApplyPreferences Prefer;
};

int Say(const TApplyOptions& options, const std::string& message, int code = ExitError)
{
    PrintError("quarnel-tables %s: %s\n", options.Command.c_str(), message.c_str());
    return code;
}

int Usage(const TApplyOptions& options, const std::string& message)
{
    std::string usage;
    for (const TApplyCommandHelp& c : Help)
        if (options.Command == c.Name)
            usage = c.Usage;
    PrintError("quarnel-tables %s: %s\nusage: quarnel-tables %s\n", options.Command.c_str(), message.c_str(),
                 usage.c_str());
    return ExitError;
}

// A mod file whole, through the file layer: a folder, a device or a missing
// file is a refusal with its reason, never a stream's exception.
TStatus ReadBytes(const std::filesystem::path& path, std::vector<uint8_t>* bytes)
{
    TStatus status;
    TFile file = TFile::Open(path, TOpenMode::ReadShared, &status);
    if (!file.IsOpen())
        return status;
    int64_t size = 0;
    if (status = file.Size(&size); !status)
        return status;
    bytes->resize(static_cast<size_t>(size));
    return file.ReadExactAt(0, *bytes);
}

TNameTables NamesInEffect(const TApplyOptions& options)
{
    const std::filesystem::path dir = options.NamesDir ? *options.NamesDir : DefaultUserNamesFolder(options.Edition);
    std::vector<TNameProblem> problems;
    TNameTables names = LoadNameTables(options.Edition, dir, &problems);
    for (const TNameProblem& p : problems)
        PrintError("quarnel-tables: %s line %zu: not a usable name file; the built-in names are used\n",
                     (dir / p.File).string().c_str(), p.Line);
    return names;
}

std::unique_ptr<TDocument> Open(const TApplyOptions& options, TFileStore::TAccess access, const TNameTables& names)
{
    TOpenRequest request;
    request.Path = ArgumentPath(options.Arguments[0]);
    request.Access = access;
    request.AllowBootBin = options.BootBin;
    TStatus status;
    std::unique_ptr<TDocument> document = TDocument::Open(request, &status);
    if (!document) {
        Say(options, "cannot load " + options.Arguments[0] + ": " + status.Reason());
        return nullptr;
    }
    document->SetNames(names);
    return document;
}

const char* FormatName(const TMod& mod)
{
    return mod.ChangeSet ? "change set" : PatchFormatName(mod.Format);
}

// What each mod is and how far it was checked, on standard error.
void TellMods(const TApplyOptions& options, const TApplyPlan& plan)
{
    for (const TMod& mod : plan.Mods) {
        std::string note = mod.Name + ": " + FormatName(mod);
        if (mod.Executable)
            note += " of the executable inside the disc image";
        if (mod.ConvertedSource)
            note += ", made from the file as the first open converts it";
        if (!mod.ChangeSet && !mod.Checked)
            note += "; it carries no checksum, so nothing shows that it was made for this file";
        note += "; " + std::to_string(mod.Cells.size()) + " field(s), " + std::to_string(mod.Bytes.size()) +
                " stretch(es) of bytes outside the tables";
        if (mod.UnseenBytes > 0)
            note += "; " + std::to_string(mod.UnseenBytes) +
                    " byte(s) of the tables changed in bits no field shows are not taken";
        Say(options, "note: " + note);
    }
}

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
        std::string where = row.Table ? row.Table->Key + " " + row.IdText + " " + row.Name + " " + row.Key
                                      : "bytes at " + std::to_string(row.Offset) + " (" + std::to_string(row.Length) +
                                            ", " + row.Region + ")";
        // A row not written still shows what the mod would make of it.
        const std::string after = row.Writable || row.Offers.empty() ? row.After() : row.Offers.front().Text;
        std::string line = where + ": " + row.Now + " -> " + after;
        if (row.Chosen >= 0)
            line += "  [" + OfferSources(plan, row.Offers[static_cast<size_t>(row.Chosen)]) + "]";
        if (row.Conflict == TApplyConflict::WithOurs)
            line += "  CONFLICT with your change: yours " + row.Now + ", theirs " + Offered(plan, row);
        else if (row.Conflict == TApplyConflict::BetweenMods)
            line += "  CONFLICT between mods: " + Offered(plan, row) + (row.OursChanged ? "; yours " + row.Now : "");
        if (row.Conflict != TApplyConflict::None && row.Chosen == TApplyRow::KeepOurs)
            line += "  (yours kept)";
        if (!row.Writable)
            line += "  (not applied: outside the executable, which is all the journal holds)";
        Print("%s\n", line.c_str());
    }
    if (plan.Rows.empty())
        Print("nothing to change\n");
}

int Apply(const TApplyOptions& options)
{
    const TNameTables names = NamesInEffect(options);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (size_t a = 1; a < options.Arguments.size(); ++a) {
        std::vector<uint8_t> bytes;
        if (TStatus read = ReadBytes(ArgumentPath(options.Arguments[a]), &bytes); !read)
            return Say(options, "cannot read " + options.Arguments[a] + ": " + read.Reason() + "; nothing was written");
        files.emplace_back(options.Arguments[a], std::move(bytes));
    }
    // Every mod is read and the plan made on the file read only: a mod that
    // does not fit, or a conflict, writes nothing at all (not even the
    // first-open conversion).
    std::unique_ptr<TDocument> looked = Open(options, TFileStore::TAccess::ReadOnly, names);
    if (!looked)
        return ExitError;
    if (!looked->Journal().Usable())
        return Say(options, looked->Journal().Unusable() + "; it is not used, and nothing is changed while it is there");
    std::vector<TMod> mods;
    for (const auto& [name, bytes] : files) {
        TMod mod;
        if (TStatus read = looked->ReadMod(name, bytes, &mod); !read)
            return Say(options, read.Reason() + "; nothing was written",
                       read.Code() == TReason::PatchMismatch ? ExitRefused : ExitError);
        mods.push_back(std::move(mod));
    }
    TApplyPlan plan = looked->PlanApply(mods);
    plan.Prefer(options.Prefer);
    TellMods(options, plan);
    if (options.Preview) {
        if (options.Csv) {
            const std::string text = ApplyPlanCsv(plan);
            Write(TStream::Out, text);
        } else {
            PrintPlan(plan);
        }
        return ExitDone;
    }
    if (const int open = plan.OpenConflicts(); open > 0) {
        PrintPlan(plan);
        return Say(options,
                   std::to_string(open) + " conflict(s): choose with --prefer ours|theirs (your edits against the "
                                          "mods) and --prefer first|last (between mods); nothing was written",
                   ExitRefused);
    }
    looked.reset();
    std::unique_ptr<TDocument> document = Open(options, TFileStore::TAccess::ReadWrite, names);
    if (!document)
        return ExitError;
    if (TStatus writable = document->Writable(); !writable)
        return Say(options, "nothing was written: " + writable.Reason());
    // The plan again on the file as opened for writing (the open may have
    // converted it, which changes no field the plan shows).
    plan = document->PlanApply(std::move(mods));
    plan.Prefer(options.Prefer);
    uint64_t sequence = 0;
    if (TStatus written = document->Apply(plan, &sequence); !written)
        return Say(options, "nothing was written: " + written.Reason(),
                   written.Refused() || written.Code() == TReason::ChangedOnDisk ? ExitRefused : ExitError);
    PrintPlan(plan);
    if (sequence != 0)
        PrintError("written as change #%llu; \"quarnel-tables undo\" takes it back\n",
                     static_cast<unsigned long long>(sequence));
    return ExitDone;
}

int Changes(const TApplyOptions& options)
{
    const TNameTables names = NamesInEffect(options);
    std::unique_ptr<TDocument> document = Open(options, TFileStore::TAccess::ReadOnly, names);
    if (!document)
        return ExitError;
    if (!document->Journal().Usable())
        return Say(options, document->Journal().Unusable() + "; it is not used, and nothing is changed while it is there");
    const std::vector<TFieldDifference> changes = document->NetChanges();
    if (options.Arguments.size() < 2) {
        for (const TFieldDifference& d : changes)
            Print("%s %s %s %s: %s -> %s\n", d.Table.c_str(), d.IdText.c_str(), d.Name.c_str(), d.Key.c_str(),
                        d.ValueA.c_str(), d.ValueB.c_str());
        if (changes.empty())
            Print("no field changed since the original\n");
        return ExitDone;
    }
    const std::filesystem::path out = ArgumentPath(options.Arguments[1]);
    std::error_code error;
    for (const std::filesystem::path& own : {document->FileName(), JournalPathFor(document->FileName())})
        if (std::filesystem::weakly_canonical(out, error) == std::filesystem::weakly_canonical(own, error) ||
            std::filesystem::equivalent(out, own, error))
            return Say(options, "the change set would be written over " + own.string() + "; nothing was written",
                       ExitRefused);
    // A new file beside it, put in its place in one step: never written
    // through a link, and an old one stays whole until the new one is.
    const std::string text = ChangeSetCsv(changes);
    std::filesystem::path fresh = out;
    fresh += ".quarnel-new";
    static_cast<void>(RemoveFile(fresh));
    TStatus status;
    TFile file = TFile::Open(fresh, TOpenMode::CreateNew, &status);
    if (status)
        status = file.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (status)
        status = file.Close();
    if (status)
        status = RenameOver(fresh, out);
    if (!status) {
        file.Close();
        static_cast<void>(RemoveFile(fresh));
        return Say(options, "cannot write " + options.Arguments[1] + ": " + status.Reason());
    }
    PrintError("wrote %zu field(s) to %s\n", changes.size(), options.Arguments[1].c_str());
    return ExitDone;
}

}  // namespace

bool IsApplyCommand(const std::string& name) { return name == "apply" || name == "changes"; }

const std::vector<TApplyCommandHelp>& ApplyCommandsHelp() { return Help; }

int RunApplyCommand(const std::vector<std::string>& args)
{
    TApplyOptions options;
    options.Command = args.front();
    const bool apply = options.Command == "apply";
    bool preferOurs = false, preferMods = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--preview" && apply)
            options.Preview = true;
        else if (a == "--csv" && apply)
            options.Csv = true;
        else if (a == "--boot-bin")
            options.BootBin = true;
        else if (a == "--prefer" && apply && i + 1 < args.size()) {
            const std::string& side = args[++i];
            bool& given = side == "ours" || side == "theirs" ? preferOurs : preferMods;
            if (side != "ours" && side != "theirs" && side != "first" && side != "last")
                return Usage(options, "--prefer takes ours, theirs, first or last, not " + side);
            if (given)
                return Usage(options, "--prefer " + side + ": a side for this kind of conflict is chosen already");
            given = true;
            if (side == "ours" || side == "theirs")
                options.Prefer.Theirs = side == "theirs";
            else
                options.Prefer.Last = side == "last";
        } else if (a == "--names" && i + 1 < args.size())
            options.NamesDir = ArgumentPath(args[++i]);
        else if (a == "--edition" && i + 1 < args.size()) {
            const std::string& edition = args[++i];
            if (edition == "zh-Hans")
                options.Edition = TEdition::Simplified;
            else if (edition == "zh-Hant")
                options.Edition = TEdition::Traditional;
            else
                return Usage(options, "unknown edition " + edition + " (zh-Hans or zh-Hant)");
        } else if (a.starts_with("--"))
            return Usage(options, "unknown option " + a);
        else
            options.Arguments.push_back(a);
    }
    if (apply) {
        if (options.Arguments.size() < 2)
            return Usage(options, "takes a file and at least one mod");
        if (options.Csv && !options.Preview)
            return Usage(options, "--csv goes with --preview");
        return Apply(options);
    }
    if (options.Arguments.empty() || options.Arguments.size() > 2)
        return Usage(options, "takes a file and, optionally, the change set to write");
    return Changes(options);
}
