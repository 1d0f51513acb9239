// SPDX-License-Identifier: GPL-3.0-or-later
// How the commands speak on standard error, and open their files with the
// notes of what an open found.
#include "cli/Output.h"
#include "cli/Tool.h"

#include "cli/CommandLine.h"

#include "base/FileIO.h"

#include <cstdio>

// Gives commands their document and puts what they have to say on standard error. Open loads the
// document, hands it the names of the run and reports what the open found; OpenForChange goes
// through Open and then asks whether the document may be written. UsageError, Say, JournalNotUsed
// and Failed print a message and return an exit code, so a command can return their result
// directly. Open passes on options.Names as it stands, so the names have to be in the options
// before a file is opened.
TNameTables NamesInEffect(const TOptions& options)
{
    const std::filesystem::path dir = options.NamesDir ? *options.NamesDir : DefaultUserNamesFolder(options.Edition);
    // A folder named with --names that is not there (a typing error) would
    // give the built-in names without a word.
    std::vector<std::filesystem::path> listed;
    // Only the status of the listing counts; the list itself is not used. The default folder is
    // not tried here, so its absence causes no message from this check.
    if (TStatus folder = options.NamesDir ? ListFiles(dir, &listed) : TStatus::Success(); !folder)
        PrintError("quarnel-tables: cannot read the names folder %s: %s; the built-in names are used\n",
                   dir.string().c_str(), folder.Reason().c_str());
    std::vector<TNameProblem> problems;
    TNameTables names = LoadNameTables(options.Edition, dir, &problems);
    for (const TNameProblem& p : problems)
        PrintError("quarnel-tables: %s line %zu: not a usable name file; the built-in names are used\n",
                   (dir / p.File).string().c_str(), p.Line);
    return names;
}

int UsageError(const std::string& command, const std::string& message)
{
    // An unknown or empty command has no usage line, and the hint then names the general help:
    // "quarnel-tables --help" instead of "quarnel-tables import --help".
    const TCommand* known = FindCommand(command);
    // The joined string is a temporary that lives until the end of this statement, so its c_str()
    // holds for the call.
    PrintError("quarnel-tables%s: %s\n", command.empty() ? "" : (" " + command).c_str(), message.c_str());
    if (known)
        PrintError("usage: quarnel-tables %s\n", known->Usage);
    PrintError("Try \"quarnel-tables %s--help\" for more information.\n", known ? (command + " ").c_str() : "");
    return ExitError;
}

int Say(const TOptions& options, const std::string& message, int code)
{
    PrintError("quarnel-tables %s: %s\n", options.Command.c_str(), message.c_str());
    return code;
}

void TellWritten(uint64_t sequence)
{
    // Sequence 0 stands for no recorded change, so there is nothing to undo and nothing is said.
    if (sequence != 0)
        PrintError("written as change #%llu; \"quarnel-tables undo\" takes it back\n",
                   static_cast<unsigned long long>(sequence));
}

std::string Hex(int value)
{
    char text[16];
    // Pads to two digits but cuts nothing: 5 gives "05" and 480 gives "1E0". A negative value
    // prints as its unsigned form, eight digits for a 32-bit int, which the buffer holds.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

namespace {

// What an open found and did, as notes on standard error.
void TellFindings(const TOptions& options, const TDocument& document)
{
    const TOpenFindings& found = document.Findings();
    // Picks the wording: a document opened for reading tells how the change is shown, one opened
    // for writing tells what was done to the file or the journal.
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
    // Differs from the next case in its outcome: here the change is taken back, there it stands.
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
    // Outside the switch, because these two notes can come in addition to whatever was settled
    // above.
    if (found.JournalUpgraded)
        Say(options, "note: the journal was rewritten in the current format");
    if (found.ConvertedNow)
        Say(options, "note: the first open converted the poach table (change #" +
                         std::to_string(document.TransactionCount()) + ")");
}

}  // namespace

std::unique_ptr<TDocument> Open(const TOptions& options, const std::string& file, TFileStore::TAccess access,
                                TFileStore::TJournalling journalling)
{
    TOpenRequest request;
    request.Path = ArgumentPath(file);
    request.Access = access;
    request.AllowBootBin = options.BootBin;
    request.Journalling = journalling;
    TStatus status;
    std::unique_ptr<TDocument> document = TDocument::Open(request, &status);
    if (!document) {
        // A file that opens for looking but not for writing was not loaded
        // for a change: that is what failed.
        if (access == TFileStore::TAccess::ReadWrite &&
            (status.Code() == TReason::PermissionDenied || status.Code() == TReason::ReadOnlyFileSystem))
            Say(options, "cannot write " + file + ": " + status.Reason() + "; nothing was written");
        else
            Say(options, "cannot load " + file + ": " + status.Reason());
        // The reason is already printed, so a caller that gets nullptr only has to return its exit
        // code.
        return nullptr;
    }
    document->SetNames(options.Names);
    TellFindings(options, *document);
    return document;
}

int JournalNotUsed(const TOptions& options, const TDocument& document)
{
    return Say(options, document.Journal().Unusable() + "; it is not used, and nothing is changed while it is there");
}

int Failed(const TOptions& options, const TStatus& status)
{
    // A file that changed on disk counts as refused input and exits with 1, like a status that
    // says so itself; everything else exits with 2.
    const bool refused = status.Refused() || status.Code() == TReason::ChangedOnDisk;
    return Say(options, status.Reason(), refused ? ExitRefused : ExitError);
}

std::unique_ptr<TDocument> OpenForChange(const TOptions& options, int* code)
{
    // The first argument must exist: a command that calls this needs a MinArguments of at least 1,
    // which ParseOptions enforces.
    std::unique_ptr<TDocument> document = Open(options, options.Arguments[0], TFileStore::TAccess::ReadWrite);
    *code = ExitError;
    // The code is already ExitError by now and stays so on success too, so it means something only
    // when nullptr is returned.
    if (!document)
        return nullptr;
    // An open for writing can succeed and still give a document that may not be changed, so this
    // is asked separately.
    if (TStatus writable = document->Writable(); !writable) {
        if (writable.Code() == TReason::JournalUnusable)
            JournalNotUsed(options, *document);
        else
            Say(options, writable.Reason());
        return nullptr;
    }
    return document;
}
