/*
 * Checks and converts option values, words their errors and formats numbers for help texts. The
 * parsers return an empty optional for text they refuse, while the functions that apply a value
 * return an error line, empty on success, which parseOptionTable turns into a failed outcome.
 * Nothing is remembered between calls: results go into the fields and lists the caller passes in.
 */
#include "cli/OptionTable.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace cli {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string countText(std::uint64_t count) {
    constexpr std::array<std::string_view, 13> words{"no",    "one",   "two",  "three", "four",   "five",  "six",
                                                     "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return count < words.size() ? std::string(words[count]) : std::to_string(count);
}

std::string decimals(double value, int places) {
    char text[32];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
    return std::string(text, written.ptr);
}

std::optional<std::uint64_t> parseCount(std::string_view text, std::uint64_t largest) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned type from_chars takes no sign or leading space and stops at the first
    // character that is not a digit, so "12x" leaves end short of the text and is refused.
    // Overflow shows in error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > largest)
        return std::nullopt;
    return value;
}

std::vector<std::string> listItems(std::string_view list) {
    std::vector<std::string> items;
    for (std::size_t from = 0;;) {
        const std::size_t comma = list.find(',', from);
        // After a trailing comma from equals the list's size, which substr still accepts, so "a,"
        // gives "a" and an empty item.
        items.emplace_back(list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) return items;
        from = comma + 1;
    }
}

std::optional<double> parseSeconds(std::string_view text, double largest) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as !(value >= 0) to refuse NaN too, which from_chars can read and which value < 0
    // would let through.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(value >= 0) || value > largest) {
        return std::nullopt;
    }
    return value;
}

std::string applySampleRate(std::string_view value, std::uint32_t& rateHz) {
    constexpr std::uint64_t lowest = 8'000, highest = 384'000;
    const std::optional<std::uint64_t> rate = parseCount(value, highest);
    if (!rate || *rate < lowest) {
        return "--rate needs a sample rate from " + std::to_string(lowest) + " to " + std::to_string(highest) +
               " Hz, not " + quoted(value);
    }
    rateHz = static_cast<std::uint32_t>(*rate);
    return {};
}

std::string claimOutput(std::vector<std::string>& outputs, std::string_view path, OutputUse use) {
    if (path.empty()) return "an output file name is empty";
    if (path == "-" && use == OutputUse::whole) {
        return "'-' (standard output) is only for the outputs that stream, not for one written whole";
    }
    outputs.emplace_back(path);
    return {};
}

std::string claimOutput(std::vector<std::string>& outputs, std::string_view path, OutputUse use, std::string& field) {
    std::string error = claimOutput(outputs, path, use);
    // A refused path leaves field as it was.
    if (error.empty()) field = path;
    return error;
}

std::string missingCompanion(std::string_view name, std::string_view needs,
                             const std::vector<std::string_view>& named) {
    std::string alternatives;
    for (std::size_t start = 0; start < needs.size();) {
        // After the last name find gives npos, which min cuts to the size; start then passes the
        // size and the loop ends.
        const std::size_t end = std::min(needs.find(' ', start), needs.size());
        const std::string_view companion = needs.substr(start, end - start);
        if (std::find(named.begin(), named.end(), companion) != named.end()) return {};
        alternatives += (alternatives.empty() ? "" : " or ") + std::string(companion);
        start = end + 1;
    }
    return std::string(name) + " has no use without " + alternatives;
}

}   // namespace cli
