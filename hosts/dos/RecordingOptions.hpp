// RETRACER.EXE's command line, as DOS hands over the tail (at most 126 characters):
//   /KEYS N:KEY,...   the keystroke enters the BIOS buffer at retrace N (0: before the first);
//                     KEY names a key of platform/KeyTable.hpp: up, down, enter, esc, space, a
//                     letter (its lower case), a digit, f1 ...
//   /DUMP N,...       display memory and the DAC as retrace N shows them, to DN.BIN
//   /FRAMES N         stop after retrace N
//   /FAULT            raise an invalid-opcode fault at once (the fault handler's test)
#pragma once

#include <cstdint>

#include "platform/Platform.hpp"

namespace dos {

constexpr int maxScriptedKeys = 24;
constexpr int maxDumps = 8;

struct ScriptedKey {
    std::uint32_t retrace = 0;
    platform::Keystroke key;
};

struct RecordingOptions {
    ScriptedKey keys[maxScriptedKeys] = {};
    int keyCount = 0;
    std::uint32_t dumps[maxDumps] = {};
    int dumpCount = 0;
    std::uint32_t frames = 0;   // 0: until the show ends
    bool fault = false;
};

// Null on success; otherwise a "$"-terminated line saying what is wrong.
const char* parseRecordingOptions(const char* text, int length, RecordingOptions& options);

}   // namespace dos
