// The command line of a build tool: the options of its table, then one or more sources, which
// are gathered into options.sources. --help, --version and every fault are answered here, in
// the words every program uses.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/OptionTable.hpp"
#include "cli/OutputFile.hpp"
#include "cli/Version.hpp"

namespace cli {

// Applies `arguments` to `options`. Returns the exit status when the tool has nothing more to
// do (it has printed its help or version, or the fault with the usage line), or nothing.
template <class Options, std::size_t count>
std::optional<int> parseToolCommandLine(const char* program, const char* usage, const OptionRow<Options> (&rows)[count],
                                        std::span<const std::string_view> arguments, Options& options) {
    auto takeSource = [](std::string_view source, Options& into) {
        into.sources.emplace_back(source);
        return std::string();
    };
    const ParseOutcome parsed = parseOptionTable(rows, arguments, options, +takeSource);
    if (parsed.action == ParseAction::help) std::printf("%s\n%s", usage, optionTableHelp(rows).c_str());
    if (parsed.action == ParseAction::version) std::printf("%s %s\n", program, version);
    if (parsed.action == ParseAction::help || parsed.action == ParseAction::version) {
        return flushStandardOutput(program) ? 0 : 1;
    }
    if (parsed.action == ParseAction::fail || options.sources.empty()) {
        const std::string fault = parsed.error.empty() ? "no source given" : parsed.error;
        std::fprintf(stderr, "%s: %s\n%s\n", program, fault.c_str(), usage);
        return 2;
    }
    return std::nullopt;
}

}  // namespace cli
