// Physical host keys (SDL scancodes) as PC keyboard make codes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace sdl {

std::optional<std::uint8_t> makeCodeFor(SDL_Scancode scancode);

}   // namespace sdl
