// SPDX-License-Identifier: GPL-3.0-or-later
// The options after a command: each known by name, taken only by the
// commands whose table entry lists it; a value follows its option as the
// next argument or after "=" (--edition zh-Hant, --edition=zh-Hant).
#include "cli/CommandLine.h"
#include "cli/Tool.h"

#include <algorithm>
#include <cctype>

namespace {

// Turns the arguments after a command into a filled TOptions, or into an exit code when the run
// ends here. ParseOptions walks the arguments once: Takes checks an option against the command's
// own table entry, and TakesValue tells whether a value must come with it. Options take effect as
// they are met, so a repeated one overrides the earlier, and an error leaves those before it set.
// The number of plain arguments is checked last, because options may stand before, between or
// after them.
bool Takes(const TCommand& command, std::string_view option)
{
    std::string_view list = command.Options;
    while (!list.empty()) {
        const size_t space = list.find(' ');
        if (list.substr(0, space) == option)
            return true;
        // The last name has no space after it. It needs its own case: npos + 1 wraps to 0, which
        // would keep the same list and loop for ever.
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
    }
    return false;
}

bool TakesValue(std::string_view option) { return option == "--names" || option == "--edition" || option == "--last"; }

}  // namespace

std::optional<int> ParseOptions(const TCommand& command, std::span<const std::string> args, TOptions* options)
{
    // Only a reference for the messages: the caller has to set options->Command before parsing.
    const std::string& c = options->Command;
    bool optionsEnd = false;  // after "--" every argument is a file
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnd || !a.starts_with("-") || a == "-") {
            options->Arguments.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a == "--help" || a == "-h")
            return Help({"help", c});
        const size_t equals = a.find('=');
        // Without "=" the position is npos and the whole argument is the name. "--edition=zh-Hant"
        // splits at the first "=" into "--edition" and "zh-Hant".
        const std::string name = a.substr(0, equals);
        if (!a.starts_with("--") || !Takes(command, name))
            return UsageError(c, "unknown option " + name);
        std::optional<std::string> value;
        // "--names=" gives an empty value, not a missing one, so the next argument is not taken in
        // its place.
        if (equals != std::string::npos)
            value = a.substr(equals + 1);
        if (!TakesValue(name)) {
            if (value)
                return UsageError(c, name + " takes no value");
        } else if (!value) {
            if (i + 1 >= args.size())
                return UsageError(c, name + " needs a value");
            value = args[++i];
        }
        if (name == "--dry-run")
            options->DryRun = true;
        else if (name == "--csv")
            options->Csv = true;
        else if (name == "--boot-bin")
            options->BootBin = true;
        else if (name == "--executable")
            options->ExecutableOnly = true;
        else if (name == "--force")
            options->Force = true;
        else if (name == "--back-to")
            options->BackTo = true;
        else if (name == "--last") {
            // At most nine digits, so the largest number is 999999999, which fits a 32-bit
            // unsigned long and keeps std::stoul from throwing.
            if (value->empty() || value->size() > 9 || !std::all_of(value->begin(), value->end(), ::isdigit))
                return UsageError(c, "--last takes a number of changes");
            options->Last = static_cast<size_t>(std::stoul(*value));
        } else if (name == "--names")
            options->NamesDir = ArgumentPath(*value);
        else if (name == "--edition") {
            if (*value == "zh-Hans")
                options->Edition = TEdition::Simplified;
            else if (*value == "zh-Hant")
                options->Edition = TEdition::Traditional;
            else
                return UsageError(c, "unknown edition " + *value + " (zh-Hans or zh-Hant)");
            options->Language = LanguageOf(options->Edition);
        }
    }
    const int count = static_cast<int>(options->Arguments.size());
    if (count < command.MinArguments || count > command.MaxArguments)
        return UsageError(c, command.ArgumentsMessage);
    return std::nullopt;
}
