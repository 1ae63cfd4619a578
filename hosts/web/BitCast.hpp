// Force-included into the web build: a toolchain whose <bit> lacks std::bit_cast gets it from
// the compiler's builtin, so the core compiles unchanged.
#pragma once

#include <bit>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}   // namespace std
#endif
