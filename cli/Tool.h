// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the commands of quarnel-tables share: the options of a run, the
// command table each command family adds its commands to, and the ways a
// command opens its file and speaks on standard error.
//
// Exit codes: 0 done, 1 refused input (the files hold errors, nothing to
// undo), 2 usage or file error. Messages go to standard error, each naming
// its command.

#include "data/Names.h"
#include "document/Document.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int ExitDone = 0;
inline constexpr int ExitRefused = 1;
inline constexpr int ExitError = 2;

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

// One command as the table lists it. Its family's file defines it; the
// help text, the option parser and the dispatch all read the table.
struct TCommand {
    const char* Name;
    const char* Usage;  // after "quarnel-tables "
    const char* Text;   // the help paragraph
    // The options it takes, by name ("--dry-run --edition"); --help always.
    std::string_view Options;
    int MinArguments;
    int MaxArguments;
    const char* ArgumentsMessage;  // when the count is wrong: "takes one file"
    bool UsesNames;                // the names in effect are loaded for it
    int (*Run)(const TOptions& options);
    // A command that reads its own options instead (apply, changes): the
    // arguments from its name on, each "--option=value" as two.
    int (*RunArguments)(const std::vector<std::string>& args);
};

// The command families, in the order the help lists them. A family adds its
// commands by a line in cli/Commands.cpp.
std::span<const TCommand> TableCommands();
std::span<const TCommand> HistoryCommands();
std::span<const TCommand> ApplyFamilyCommands();  // cli/ApplyCommands.h's, in the table

// Every command, in help order.
std::span<const TCommand* const> AllCommands();
const TCommand* FindCommand(std::string_view name);

// The whole usage, the help of one command, and the lines every help ends
// with (cli/Help.cpp).
std::string UsageText();
int Help(const std::vector<std::string>& args);

// The options after the command; no value to go on with the command, else
// the exit code of what it did instead (the help, a usage error)
// (cli/Options.cpp).
std::optional<int> ParseOptions(const TCommand& command, std::span<const std::string> args, TOptions* options);

// ---- speaking and opening (cli/Printing.cpp) ----

// "quarnel-tables import: ...", the command's usage line and where to find
// more on standard error; ExitError.
int UsageError(const std::string& command, const std::string& message);
// "quarnel-tables import: ..." on standard error; returns `code`.
int Say(const TOptions& options, const std::string& message, int code = ExitError);
// "1E0": at least two hexadecimal digits.
std::string Hex(int value);

// The names in effect, as the window has them: the user's good name files,
// else the built-in tables (a file that is not used is named on standard
// error).
TNameTables NamesInEffect(const TOptions& options);

// The document of a file, with the notes of what its open found and did on
// standard error; nullptr after saying why it did not open.
std::unique_ptr<TDocument> Open(const TOptions& options, const std::string& file, TFileStore::TAccess access,
                                TFileStore::TJournalling journalling = TFileStore::TJournalling::On);
// Opened for a change: nullptr after saying why it cannot be changed.
std::unique_ptr<TDocument> OpenForChange(const TOptions& options, int* code);
// Looking needs the journal only for what it says; writing needs it usable.
int JournalNotUsed(const TOptions& options, const TDocument& document);
// The exit code of a refused or failed change, after saying why.
int Failed(const TOptions& options, const TStatus& status);
