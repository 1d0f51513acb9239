// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// quarnel-tables apply and changes: other people's patches and change sets
// taken in, and the net change since the original as a change set.

#include <optional>
#include <string>
#include <vector>

bool IsApplyCommand(const std::string& name);
// The usage lines ("apply FILE MOD... ...") and the help of each command, as
// the dispatcher's table has them.
struct TApplyCommandHelp {
    const char* Name;
    const char* Usage;
    const char* Text;
};
const std::vector<TApplyCommandHelp>& ApplyCommandsHelp();
// Runs `args` (the command's name first); the exit code.
int RunApplyCommand(const std::vector<std::string>& args);
