// Modules that exercise the whole player, shared by the tests, the benchmark and the fuzz corpus.
#pragma once

#include "ModuleBuilder.hpp"

namespace musictest {

// Every effect, breaks, jumps, key-offs, undefined instruments and a description, in a few patterns.
inline ModuleBuilder variedModule() {
    ModuleBuilder m;
    m.speed(2)
        .description("VARIED")
        .instrument(1, instrumentWithBase(0x21))
        .instrument(17, instrumentWithBase(0x41))
        .instrument(3, instrumentWithBase(0x05))
        .orders({0, 1, 0x84, 9, 2, 3, 0x81});
    m.pattern(0, {{0, {noteOn(0, 4, 1, 1), noteOn(1, 3, 5, 17, 0xA, 3), noteOn(8, 2, 12, 3, 0x1, 9)}},
                  {2, {noteOn(0, 4, 3, 0, 0x3, 6), effect(1, 0xC, 40), keyOff(8)}},
                  {3, {effect(0, 0x5, 52), noteOn(4, 7, 12, 2, 0x2, 200)}},
                  {5, {effect(2, 0xF, 3), noteOn(5, 0, 1, 1, 0x3, 0)}},
                  {9, {noteOn(6, 5, 7, 1, 0xD, 4), noteOn(7, 1, 1, 1)}}});
    m.pattern(1, {{0, {noteOn(3, 3, 3, 3, 0x1, 128)}},
                  {4, {raw(2, 0x4D, 0x37, 0x11), raw(11, 0x41, 0x1D, 2)}},
                  {6, {effect(3, 0x8, 1), noteOn(2, 6, 6, 31)}},
                  {63, {effect(0, 0xD, 70)}}});
    m.pattern(2, {{1, {noteOn(0, 4, 9, 1, 0xA, 60), effect(1, 0xD, 63)}}});
    m.pattern(3, {{0, {effect(0, 0xF, 0), noteOn(4, 2, 2, 17, 0x5, 1)}}, {1, {effect(0, 0xF, 1)}}});
    return m;
}

// All nine channels busy on every line: notes with instruments and all three slides at once.
inline ModuleBuilder busyModule() {
    ModuleBuilder m;
    m.speed(1);
    for (int i = 1; i <= 9; ++i) m.instrument(i, instrumentWithBase(static_cast<std::uint8_t>(16 * i)));
    Pattern lines;
    for (int l = 0; l < 64; ++l) {
        Line line{l, {}};
        for (int c = 0; c < 9; ++c) {
            if ((l + c) % 4 == 0)
                line.entries.push_back(noteOn(c, 1 + (l + c) % 6, 1 + (l * 5 + c) % 12, 1 + c, 0x1, 3));
            else if ((l + c) % 4 == 1)
                line.entries.push_back(noteOn(c, 2 + c % 5, 1 + (l + c) % 12, 0, 0x3, 5));
            else if ((l + c) % 4 == 2)
                line.entries.push_back(effect(c, 0x5, 53));
            else
                line.entries.push_back(effect(c, 0x2, 7));
        }
        lines.push_back(line);
    }
    m.pattern(0, lines).orders({0});
    return m;
}

}   // namespace musictest
