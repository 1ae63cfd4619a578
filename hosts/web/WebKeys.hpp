// The browser's key codes (KeyboardEvent.code, which names the key's place, not its character)
// as PC keyboard make codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web {

std::optional<std::uint8_t> makeCodeForDomCode(std::string_view code);

// Every browser key code that makeCodeForDomCode knows, separated by spaces: the page decides
// from it which keys are the show's and not the browser's.
std::string knownDomCodes();

}   // namespace web
