// RETRACER.EXE: RETRACE.EXE with scripted keys, a register log, screen dumps and a frame limit,
// for the tests that compare it with retrace-record.
#include <new>

#include "dos/RecordingPlatform.hpp"
#include "show/Show.hpp"

namespace {
alignas(show::Core) std::uint8_t coreStorage[sizeof(show::Core)];
dos::RecordingOptions options;
alignas(dos::RecordingPlatform) std::uint8_t machineStorage[sizeof(dos::RecordingPlatform)];
constexpr std::uint8_t usageExitCode = 2;
}   // namespace

extern "C" [[noreturn]] void dosMain() {
    auto& machine = *new (machineStorage) dos::RecordingPlatform(options);
    const char* tail = reinterpret_cast<const char*>(commandTail + 1);
    if (const char* error = parseRecordingOptions(tail, commandTail[0], options)) {
        machine.dosPrint(error);
        machine.DosPlatform::dosTerminate(usageExitCode);
    }
    if (options.fault) asm volatile("ud2");
    if (!machine.begin()) machine.dosTerminate(1);
    show::runShow(*new (coreStorage) show::Core(), machine);
    machine.dosTerminate(0);
    for (;;) {}
}
