// SPDX-License-Identifier: GPL-3.0-or-later
// The command table: every family's commands, in the order the help lists
// them. A new family declares its list in cli/Tool.h and adds a line here.
#include "cli/Tool.h"

#include "cli/ApplyCommands.h"

namespace {

using TFamily = std::span<const TCommand> (*)();

constexpr TFamily Families[] = {
    TableCommands,
    HistoryCommands,
    ApplyFamilyCommands,
};

// The apply family reads its own options; "--option=value" reaches it as
// "--option value", as everywhere.
int RunApplyFamily(const std::vector<std::string>& args)
{
    std::vector<std::string> split;
    for (const std::string& a : args) {
        const size_t equals = a.find('=');
        if (a.starts_with("--") && equals != std::string::npos) {
            split.push_back(a.substr(0, equals));
            split.push_back(a.substr(equals + 1));
        } else {
            split.push_back(a);
        }
    }
    return RunApplyCommand(split);
}

}  // namespace

std::span<const TCommand> ApplyFamilyCommands()
{
    static const std::vector<TCommand> commands = [] {
        std::vector<TCommand> all;
        for (const TApplyCommandHelp& c : ApplyCommandsHelp())
            all.push_back({c.Name, c.Usage, c.Text, {}, 0, 0, "", false, nullptr, RunApplyFamily});
        return all;
    }();
    return commands;
}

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
