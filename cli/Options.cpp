// SPDX-License-Identifier: GPL-3.0-or-later
// The options after a command: each known by name, taken only by the
// commands whose table entry lists it.
#include "cli/CommandLine.h"
#include "cli/Tool.h"

namespace {

bool Takes(const TCommand& command, std::string_view option)
{
    std::string_view list = command.Options;
    while (!list.empty()) {
        const size_t space = list.find(' ');
        if (list.substr(0, space) == option)
            return true;
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
    }
    return false;
}

}  // namespace

std::optional<int> ParseOptions(const TCommand& command, std::span<const std::string> args, TOptions* options)
{
    const std::string& c = options->Command;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h")
            return Help({"help", c});
        if (!a.starts_with("--")) {
            options->Arguments.push_back(a);
            continue;
        }
        if (!Takes(command, a) || ((a == "--names" || a == "--edition") && !hasValue))
            return UsageError(c, "unknown option " + a);
        if (a == "--dry-run")
            options->DryRun = true;
        else if (a == "--csv")
            options->Csv = true;
        else if (a == "--boot-bin")
            options->BootBin = true;
        else if (a == "--executable")
            options->ExecutableOnly = true;
        else if (a == "--force")
            options->Force = true;
        else if (a == "--back-to")
            options->BackTo = true;
        else if (a == "--names")
            options->NamesDir = ArgumentPath(args[++i]);
        else if (a == "--edition") {
            const std::string& edition = args[++i];
            if (edition == "zh-Hans")
                options->Edition = TEdition::Simplified;
            else if (edition == "zh-Hant")
                options->Edition = TEdition::Traditional;
            else
                return UsageError(c, "unknown edition " + edition + " (zh-Hans or zh-Hant)");
            options->Language = LanguageOf(options->Edition);
        }
    }
    const int count = static_cast<int>(options->Arguments.size());
    if (count < command.MinArguments || count > command.MaxArguments)
        return UsageError(c, command.ArgumentsMessage);
    return std::nullopt;
}
