// The command lines of the headless programs: every option is one row of a table (name, value,
// help, how it is applied), parsed by one loop so that the programs agree on their rules:
// "--name value" or "--name=value", --help and --version anywhere, "--" ending the options, and
// a one-line error otherwise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

template <class Options>
struct OptionRow {
    std::string_view name;
    std::string_view valueName;   // empty: a switch without a value
    std::string help;             // built from the constants it cites, so that it cannot disagree with them
    // Applies the value; returns what is wrong with it, or nothing.
    std::string (*apply)(std::string_view value, Options& options);
    bool repeatable = false;
    std::string_view setting = {};   // another option whose setting this one shares (given once between them)
    std::string_view needs = {};     // options, space-separated, one of which this one is of no use without
};

enum class ParseAction { run, help, version, fail };

std::string quoted(std::string_view text);
// For help texts: a count as a word up to twelve ("nine"), in digits above.
std::string countText(std::uint64_t count);
// For help texts: a value with `places` decimals ("70.086").
std::string decimals(double value, int places);
// A whole decimal number no larger than `largest`.
std::optional<std::uint64_t> parseCount(std::string_view text, std::uint64_t largest);
// The comma-separated items of a list, empty ones too ("" is one empty item).
std::vector<std::string> listItems(std::string_view list);
// A decimal number of seconds from 0 to `largest`.
std::optional<double> parseSeconds(std::string_view text, double largest);
// --rate: a sample rate from 8000 to 384000 Hz.
std::string applySampleRate(std::string_view value, std::uint32_t& rateHz);
// How an output is written: as it comes (so "-" may name standard output), or whole at a point.
enum class OutputUse { stream, whole };
// Records an output path, refusing an empty one and "-" for an output that is not a stream;
// sets `field` to it. Whether two paths are one file is told when they are opened.
std::string claimOutput(std::vector<std::string>& outputs, std::string_view path, OutputUse use, std::string& field);
std::string claimOutput(std::vector<std::string>& outputs, std::string_view path, OutputUse use);

template <class Member>
struct MemberOf;
template <class Options, class Type>
struct MemberOf<Type Options::*> {
    using type = Options;
};

// The apply functions of the two common kinds of option, for the field they set: a switch, and an
// output file (recorded among the options' outputs, as claimOutput does).
template <auto field>
std::string applySwitch(std::string_view, typename MemberOf<decltype(field)>::type& options) {
    options.*field = true;
    return {};
}
template <auto field, OutputUse use>
std::string applyOutput(std::string_view path, typename MemberOf<decltype(field)>::type& options) {
    return claimOutput(options.outputs, path, use, options.*field);
}

// For an option given without any of the space-separated `needs` among `named`: the line saying so.
std::string missingCompanion(std::string_view name, std::string_view needs, const std::vector<std::string_view>& named);

struct ParseOutcome {
    ParseAction action = ParseAction::run;
    std::string error;   // for ParseAction::fail: one line naming the problem
};

// A program's parse of its command line: what it asks for and, to run, its options.
template <class Options>
struct ParsedCommandLine {
    ParseOutcome outcome;
    Options options;
};

// Applies `arguments` to `options` through the table. What does not start with "-" (and "-"
// itself, and everything after "--") is handed to `positional`, or refused when there is none.
template <class Options, std::size_t count>
ParseOutcome parseOptionTable(const OptionRow<Options> (&rows)[count], std::span<const std::string_view> arguments,
                              Options& options, std::string (*positional)(std::string_view, Options&) = nullptr) {
    struct Given {
        std::string_view setting, name;
    };
    std::vector<Given> given;
    std::vector<std::string_view> named;   // every option given
    auto fail = [](std::string error) { return ParseOutcome{ParseAction::fail, std::move(error)}; };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (argument == "--help" || argument == "-h")) return {ParseAction::help, {}};
        if (!optionsEnded && argument == "--version") return {ParseAction::version, {}};
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            if (positional == nullptr) return fail("unexpected argument " + quoted(argument));
            if (std::string error = positional(argument, options); !error.empty()) return fail(error);
            continue;
        }
        std::optional<std::string_view> value;
        if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != argument.npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        const OptionRow<Options>* row = nullptr;
        for (const OptionRow<Options>& candidate : rows) {
            if (candidate.name == argument) row = &candidate;
        }
        if (row == nullptr) return fail("unknown option " + quoted(argument));
        const std::string_view setting = row->setting.empty() ? row->name : row->setting;
        if (!row->repeatable) {
            for (const Given& earlier : given) {
                if (earlier.setting != setting) continue;
                return fail(std::string(row->name) +
                            (earlier.name == row->name ? " is given twice" : " sets what an earlier option set"));
            }
            given.push_back({setting, row->name});
        }
        if (row->valueName.empty()) {
            if (value) return fail(std::string(row->name) + " takes no value");
        } else if (!value) {
            if (i + 1 == arguments.size()) {
                return fail(std::string(row->name) + " needs a value (" + std::string(row->valueName) + ")");
            }
            value = arguments[++i];
        }
        if (std::string error = row->apply(value.value_or(""), options); !error.empty()) return fail(error);
        named.push_back(row->name);
    }
    for (const OptionRow<Options>& row : rows) {
        if (row.needs.empty() || std::find(named.begin(), named.end(), row.name) == named.end()) continue;
        if (std::string error = missingCompanion(row.name, row.needs, named); !error.empty()) return fail(error);
    }
    return {};
}

// The table's part of a --help text: each option with its value and its help, indented.
// " Needs --wav or --stems.": what an option's help adds for the options it is of no use without.
inline std::string companionsText(std::string_view needs) {
    if (needs.empty()) return {};
    std::string text = " Needs ";
    for (std::size_t start = 0; start < needs.size();) {
        const std::size_t end = std::min(needs.find(' ', start), needs.size());
        if (start != 0) text += end == needs.size() ? " or " : ", ";
        text += needs.substr(start, end - start);
        start = end + 1;
    }
    return text + ".";
}

template <class Options, std::size_t count>
std::string optionTableHelp(const OptionRow<Options> (&rows)[count]) {
    std::string text;
    for (const OptionRow<Options>& row : rows) {
        text += "  " + std::string(row.name) + (row.valueName.empty() ? "" : " " + std::string(row.valueName)) +
                "\n      " + std::string(row.help) + companionsText(row.needs) + "\n";
    }
    return text;
}

}   // namespace cli
