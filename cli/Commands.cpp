// SPDX-License-Identifier: GPL-3.0-or-later
// The command table: every family's commands, in the order the help lists
// them. A new family declares its list in cli/Tool.h and adds a line here.
#include "cli/Tool.h"

namespace {

using TFamily = std::span<const TCommand> (*)();

constexpr TFamily Families[] = {
    TableCommands,
    HistoryCommands,
    ApplyCommands,
};

}  // namespace

std::span<const TCommand* const> AllCommands()
{
    static const std::vector<const TCommand*> commands = [] {
        std::vector<const TCommand*> all;
        for (TFamily family : Families)
            for (const TCommand& command : family())
                all.push_back(&command);
        return all;
    }();
    return commands;
}

const TCommand* FindCommand(std::string_view name)
{
    for (const TCommand* c : AllCommands())
        if (name == c->Name)
            return c;
    return nullptr;
}
