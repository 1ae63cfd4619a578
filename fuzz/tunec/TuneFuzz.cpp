// libFuzzer target: arbitrary bytes compiled as a tune source, as tunec compiles each one: parsed,
// checked for warnings (each described) and written as a module. A fault in the source is the
// compiler's answer; anything else it throws, a sanitizer's report, a run over the time limit or
// over the memory limit is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Parser.hpp"
#include "Warnings.hpp"
#include "Writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const tunec::Tune tune = tunec::parseTune("fuzz.tune", text);
        for (const auto& warning : tunec::checkTune(tune)) (void)tunec::describe(tune, warning);
        (void)tunec::writeModule(tune);
    } catch (const tunec::CompileError&) {}
    return 0;
}
