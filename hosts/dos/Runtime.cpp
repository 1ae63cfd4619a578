// What a freestanding C++ program needs that the compiler may call on its own: the four memory
// routines and the pure-virtual trap. No library stands behind the DOS build.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
    void* d = destination;
    const void* s = source;
    std::size_t words = count / 4;
    std::size_t bytes = count % 4;
    asm volatile("rep movsl\n\tmov %3, %%ecx\n\trep movsb" : "+D"(d), "+S"(s), "+c"(words) : "r"(bytes) : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    auto* d = static_cast<std::uint8_t*>(destination);
    const auto* s = static_cast<const std::uint8_t*>(source);
    if (d <= s || d >= s + count) return memcpy(destination, source, count);
    // Overlapping with the destination above: copy from the end down.
    const std::uint8_t* lastSource = s + count - 1;
    std::uint8_t* lastDestination = d + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(lastDestination), "+S"(lastSource), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, std::size_t count) {
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void* first, const void* second, std::size_t count) {
    const auto* a = static_cast<const std::uint8_t*>(first);
    const auto* b = static_cast<const std::uint8_t*>(second);
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// A call through a vtable slot that was never filled: a fault like any other.
void __cxa_pure_virtual() { asm volatile("ud2"); }

}   // extern "C"
