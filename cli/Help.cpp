// SPDX-License-Identifier: GPL-3.0-or-later
// The help: the usage of every command, each command's paragraph, and the
// options they share.
#include "cli/Output.h"
#include "cli/Tool.h"

#include <cstdio>

namespace {

constexpr const char* CommonHelp =
    "FILE is the game executable (EBOOT.BIN) or a disc image (*.iso) holding it.\n"
    "--edition  the names and captions to use (default zh-Hans); given, the messages about\n"
    "           table files and columns.csv's value descriptions are in its Chinese too\n"
    "           (English without it)\n"
    "--names DIR  the user's name files (default: the window's folder,\n"
    "           ~/.local/share/Quarnel/Zelk Static Editor/names/<edition> on Linux)\n"
    "--boot-bin use a disc image's BOOT.BIN when it has no suitable EBOOT.BIN\n"
    "Exit codes: 0 done, 1 refused input, 2 usage or file error.\n";

}  // namespace

std::string UsageText()
{
    std::string text;
    // An empty text marks the first command, which gets "usage: "; the others get seven spaces,
    // the same width, so the lines align.
    for (const TCommand* c : AllCommands())
        text += std::string(text.empty() ? "usage: " : "       ") + "quarnel-tables " + c->Usage + "\n";
    text += "       quarnel-tables help [COMMAND] | --help | --version\n\n";
    for (const TCommand* c : AllCommands()) {
        std::string body = c->Text;
        // Indents each further line of the paragraph by nine spaces. With a line break at 20 the
        // spaces fill 21 to 29, and the search goes on at 30, which is at + 10.
        for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 10))
            body.insert(at + 1, 9, ' ');
        // Pads the name to the same nine columns, so "apply" gets four spaces. The subtraction is
        // unsigned: a command name must not be longer than nine characters.
        text += std::string(c->Name) + std::string(9 - std::string(c->Name).size(), ' ') + body + "\n";
    }
    return text + "\n" + CommonHelp;
}

int Help(const std::vector<std::string>& args)
{
    // args[0] is "help" itself, so fewer than two means no command was named and the full usage is
    // printed.
    if (args.size() < 2) {
        Write(TStream::Out, UsageText());
        return ExitDone;
    }
    const TCommand* command = FindCommand(args[1]);
    if (!command)
        return UsageError("help", "no command " + args[1]);
    Print("usage: quarnel-tables %s\n\n%s\n\n%s", command->Usage, command->Text, CommonHelp);
    return ExitDone;
}
