// What every program answers before it does any work: --help, --version and a fault on its command
// line, in the same words everywhere.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/OptionTable.hpp"
#include "cli/OutputFile.hpp"

namespace cli {

// Prints the help text or the version, or the fault as "PROGRAM: fault (see --help)". Returns the
// exit status when the program has nothing more to do, or nothing when it is to run.
std::optional<int> answerCommandLine(const char* program, const ParseOutcome& outcome, const std::string& help);

// The command line of a build tool: the options of its table, then one or more sources, which
// are gathered into options.sources.
template <class Options, std::size_t count>
std::optional<int> parseToolCommandLine(const char* program, const char* usage, const OptionRow<Options> (&rows)[count],
                                        std::span<const std::string_view> arguments, Options& options) {
    auto takeSource = [](std::string_view source, Options& into) {
        into.sources.emplace_back(source);
        return std::string();
    };
    ParseOutcome parsed = parseOptionTable(rows, arguments, options, +takeSource);
    if (parsed.action == ParseAction::run && options.sources.empty()) parsed = {ParseAction::fail, "no source given"};
    return answerCommandLine(program, parsed, std::string(usage) + "\n" + optionTableHelp(rows));
}

}   // namespace cli
