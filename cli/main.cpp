// SPDX-License-Identifier: GPL-3.0-or-later
// quarnel-tables: export the tables of a game file to CSV files or an .xlsx
// workbook, import edited ones into it, list what differs between two
// files; and from the file's change journal, its history, undo, redo, the
// return to the original, and the changes as an xdelta3 patch. Everything
// goes through the document of the core (document/Document.h), as in the window.
// The commands are in cli/Commands.cpp's table, one file per family.

#include "cli/CommandLine.h"
#include "cli/Output.h"
#include "cli/Tool.h"

#include <cstdio>
#include <exception>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>
#include <span>
#include <string>
#include <vector>

#ifndef QUARNEL_VERSION
#define QUARNEL_VERSION "unknown"
#endif

namespace {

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
        Print(
            "quarnel-tables (Quarnel) %s\n"
            "Copyright 2026 Quarnel developers\n"
            "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n",
            QUARNEL_VERSION);
        return ExitDone;
    }
    TOptions options;
    options.Command = args[0];
    const TCommand* command = FindCommand(options.Command);
    if (!command)
        return UsageError(
            "", (options.Command.starts_with("-") ? "unknown option " : "unknown command ") + options.Command);
    if (const std::optional<int> code = ParseOptions(*command, std::span(args).subspan(1), &options))
        return *code;
    if (command->UsesNames)
        options.Names = NamesInEffect(options);
    return command->Run(options);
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
