// RETRACER.EXE's command-line parser under libFuzzer: any tail DOS can hand over is either taken,
// with every count inside its table and every value in range, or refused with one line ending in
// CR LF and "$", the form DOS prints.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos/RecordingOptions.hpp"

namespace {

constexpr std::size_t longestTail = 126;
constexpr std::uint32_t largestNumber = 99'999'999;

void check(bool holds) {
    if (!holds) std::abort();
}

void checkRefusal(const char* message) {
    const char* end = std::strchr(message, '$');
    check(end != nullptr && end - message >= 2 && end[-2] == '\r' && end[-1] == '\n');
    for (const char* c = message; c < end - 2; ++c) check(*c >= ' ' && *c <= '~');
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > longestTail) return -1;
    // A buffer of exactly the tail's length, so a read past its end is caught.
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(text.get(), data, size);
    dos::RecordingOptions options;
    const char* refusal = dos::parseRecordingOptions(text.get(), static_cast<int>(size), options);
    if (refusal != nullptr) {
        checkRefusal(refusal);
        return 0;
    }
    check(options.keyCount >= 0 && options.keyCount <= dos::maxScriptedKeys);
    check(options.dumpCount >= 0 && options.dumpCount <= dos::maxDumps);
    check(options.frames <= largestNumber);
    for (int k = 0; k < options.keyCount; ++k) check(options.keys[k].retrace <= largestNumber);
    for (int k = 0; k < options.dumpCount; ++k) check(options.dumps[k] <= largestNumber);
    return 0;
}
