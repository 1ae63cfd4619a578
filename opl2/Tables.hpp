// The chip's fixed tables: its two ROMs and what the engine derives from them and from the chip's rate rules.
// Everything here is constexpr data; no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace opl2 {

// Table positions are worked out in ints; this is where one becomes an index.
constexpr std::size_t tableIndex(int position) { return static_cast<std::size_t>(position); }

constexpr int maxLevel = 511;      // envelope/attenuation scale: 0.1875 dB per unit, 511 silent
constexpr int silentLevel = 504;   // outside attack, a level this high snaps to maxLevel and leaves the mix
constexpr int phaseBits = 19;
constexpr int phaseScale = 32 - phaseBits;   // the accumulator is kept in the top bits of 32
constexpr int phaseIndexShift = 32 - 10;     // the waveform is indexed by the top 10 phase bits
constexpr int waveLength = 1024;
constexpr int waveformCount = 4;

// Log-sine ROM: round(-log2(sin((x + 0.5) * pi / 512)) * 256), the rising quarter of a sine in 1/256 doublings.
constexpr std::array<std::uint16_t, 256> logSineRom{
    2137, 1731, 1543, 1419, 1326, 1252, 1190, 1137, 1091, 1050, 1013, 979, 949, 920, 894, 869, 846, 825, 804, 785,
    767,  749,  732,  717,  701,  687,  672,  659,  646,  633,  621,  609, 598, 587, 576, 566, 556, 546, 536, 527,
    518,  509,  501,  492,  484,  476,  468,  461,  453,  446,  439,  432, 425, 418, 411, 405, 399, 392, 386, 380,
    375,  369,  363,  358,  352,  347,  341,  336,  331,  326,  321,  316, 311, 307, 302, 297, 293, 289, 284, 280,
    276,  271,  267,  263,  259,  255,  251,  248,  244,  240,  236,  233, 229, 226, 222, 219, 215, 212, 209, 205,
    202,  199,  196,  193,  190,  187,  184,  181,  178,  175,  172,  169, 167, 164, 161, 159, 156, 153, 151, 148,
    146,  143,  141,  138,  136,  134,  131,  129,  127,  125,  122,  120, 118, 116, 114, 112, 110, 108, 106, 104,
    102,  100,  98,   96,   94,   92,   91,   89,   87,   85,   83,   82,  80,  78,  77,  75,  74,  72,  70,  69,
    67,   66,   64,   63,   62,   60,   59,   57,   56,   55,   53,   52,  51,  49,  48,  47,  46,  45,  43,  42,
    41,   40,   39,   38,   37,   36,   35,   34,   33,   32,   31,   30,  29,  28,  27,  26,  25,  24,  23,  23,
    22,   21,   20,   20,   19,   18,   17,   17,   16,   15,   15,   14,  13,  13,  12,  12,  11,  10,  10,  9,
    9,    8,    8,    7,    7,    7,    6,    6,    5,    5,    5,    4,   4,   4,   3,   3,   3,   2,   2,   2,
    2,    1,    1,    1,    1,    1,    1,    1,    0,    0,    0,    0,   0,   0,   0,   0,
};

// Exponent ROM: round((2^(x / 256) - 1) * 1024), the fractional part of the linear amplitude.
constexpr std::array<std::uint16_t, 256> exponentRom{
    0,   3,   6,   8,   11,  14,  17,  20,  22,  25,  28,   31,   34,   37,   40,  42,  45,  48,  51,  54,  57,  60,
    63,  66,  69,  72,  75,  78,  81,  84,  87,  90,  93,   96,   99,   102,  105, 108, 111, 114, 117, 120, 123, 126,
    130, 133, 136, 139, 142, 145, 148, 152, 155, 158, 161,  164,  168,  171,  174, 177, 181, 184, 187, 190, 194, 197,
    200, 204, 207, 210, 214, 217, 220, 224, 227, 231, 234,  237,  241,  244,  248, 251, 255, 258, 262, 265, 268, 272,
    276, 279, 283, 286, 290, 293, 297, 300, 304, 308, 311,  315,  318,  322,  326, 329, 333, 337, 340, 344, 348, 352,
    355, 359, 363, 367, 370, 374, 378, 382, 385, 389, 393,  397,  401,  405,  409, 412, 416, 420, 424, 428, 432, 436,
    440, 444, 448, 452, 456, 460, 464, 468, 472, 476, 480,  484,  488,  492,  496, 501, 505, 509, 513, 517, 521, 526,
    530, 534, 538, 542, 547, 551, 555, 560, 564, 568, 572,  577,  581,  585,  590, 594, 599, 603, 607, 612, 616, 621,
    625, 630, 634, 639, 643, 648, 652, 657, 661, 666, 670,  675,  680,  684,  689, 693, 698, 703, 708, 712, 717, 722,
    726, 731, 736, 741, 745, 750, 755, 760, 765, 770, 774,  779,  784,  789,  794, 799, 804, 809, 814, 819, 824, 829,
    834, 839, 844, 849, 854, 859, 864, 869, 874, 880, 885,  890,  895,  900,  906, 911, 916, 921, 927, 932, 937, 942,
    948, 953, 959, 964, 969, 975, 980, 986, 991, 996, 1002, 1007, 1013, 1018,
};

constexpr int romSum(const std::array<std::uint16_t, 256>& rom) {
    int sum = 0;
    for (const auto value : rom) sum += value;
    return sum;
}
// Check sums of the die's contents: a mistyped entry fails the build.
static_assert(romSum(logSineRom) == 65406 && romSum(exponentRom) == 115543);

// A wave entry is a log-sine value (or silenceLog for a true zero), plus negativeHalf for the negative half
// of the sine. Entry plus 8 × attenuation indexes linearTable directly: its upper half holds the one's
// complements, so one lookup in each table turns phase and attenuation into an output.
constexpr std::uint16_t silenceLog = 0x1000;   // large enough that any attenuation gives exactly 0
constexpr int linearHalfSize = 0x2000;         // log values 0..8191: any entry plus any attenuation
constexpr std::uint16_t negativeHalf = linearHalfSize;
static_assert(silenceLog + 8 * maxLevel < linearHalfSize);

constexpr std::array<std::uint16_t, waveformCount * waveLength> makeWaveTable() {
    std::array<std::uint16_t, waveformCount * waveLength> table{};
    for (int phase = 0; phase < waveLength; ++phase) {
        const bool mirrored = (phase & 0x100) != 0;
        const bool secondHalf = (phase & 0x200) != 0;
        const std::uint16_t quarter = logSineRom[tableIndex(mirrored ? 255 - (phase & 0xFF) : phase & 0xFF)];
        table[tableIndex(0 * waveLength + phase)] = secondHalf ? quarter + negativeHalf : quarter;   // sine
        table[tableIndex(1 * waveLength + phase)] = secondHalf ? silenceLog : quarter;               // half sine
        table[tableIndex(2 * waveLength + phase)] = quarter;                                         // absolute sine
        table[tableIndex(3 * waveLength + phase)] =
            mirrored ? silenceLog : logSineRom[tableIndex(phase & 0xFF)];   // quarter pulses
    }
    return table;
}
constexpr auto waveTable = makeWaveTable();

// Linear output for a log value (log-sine plus 8 × attenuation): the exponent ROM with the implied leading
// one, doubled, shifted right by the whole doublings; then the same negated as the chip does it, -M - 1.
constexpr std::array<std::int16_t, 2 * linearHalfSize> makeLinearTable() {
    std::array<std::int16_t, 2 * linearHalfSize> table{};
    for (int value = 0; value < linearHalfSize; ++value) {
        const int shift = value >> 8;
        const int magnitude = shift > 15 ? 0 : ((1024 + exponentRom[tableIndex(255 - (value & 0xFF))]) * 2) >> shift;
        table[tableIndex(value)] = static_cast<std::int16_t>(magnitude);
        table[tableIndex(negativeHalf + value)] = static_cast<std::int16_t>(~magnitude);
    }
    return table;
}
constexpr auto linearTable = makeLinearTable();
static_assert(linearTable[0] == 4084 && linearTable[negativeHalf] == -4085);

// Phase increment factor per MULT value, doubled so that MULT 0 (one half) stays an integer.
constexpr std::array<std::uint8_t, 16> doubledMultiplier{1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level base by F-number bits 9..6, in units of 0.75 dB; the slope is 6 dB per octave below block 8.
constexpr std::array<std::uint8_t, 16> keyScaleLevelBase{0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// KSL field 0..3 selects no slope, 3, 1.5 or 6 dB per octave: a right shift of the full 6 dB amount.
constexpr std::array<std::uint8_t, 4> keyScaleLevelShift{8, 1, 2, 0};

// Envelope schedule. The envelope counter advances every second sample; whether an operator's level moves in
// a sample depends on its effective rate (4 × rate + key scale, as rate_hi = min(15, rate + ks / 4) and
// rate_lo = ks mod 4), on whether this is a counter tick sample, on how many trailing zeros the counter value
// has (z, 0 when its low 13 bits are all zero) and on the counter's two low bits. Each entry is a step code:
// 0 no step, 1..3 a decay step of 1, 2 or 4 units, or an attack step that removes 1/8, 1/4 or 1/2 of (level + 1).
constexpr int rateCount = 64;
constexpr int pendingColumn = rateCount;   // a column that asks for the envelope's full evaluation
constexpr std::uint8_t pendingCode = 0x80;
constexpr int envelopeZeroCounts = 14;
constexpr int envelopeRowCount = 2 * envelopeZeroCounts * 4;
constexpr int envelopeRowIndex(bool tick, int zeros, int counterLow) {
    return ((tick ? envelopeZeroCounts : 0) + zeros) * 4 + counterLow;
}

// Extra step pattern for the rate_lo fractions of rates 12 and up, by rate_lo and the counter's two low bits.
constexpr std::array<std::array<std::uint8_t, 4>, 4> fractionalStep{
    {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}}};

constexpr std::uint8_t envelopeStepCode(int rate, bool tick, int zeros, int counterLow) {
    const int high = rate >> 2;
    const int low = rate & 3;
    if (high == 0) return 0;
    if (high < 12) {
        if (!tick) return 0;
        switch (high + zeros) {
        case 12: return 1;
        case 13: return (low >> 1) & 1;
        case 14: return low & 1;
        default: return 0;
        }
    }
    int code = (high & 3) + fractionalStep[tableIndex(low)][tableIndex(counterLow)];
    if (code > 3) code = 3;
    if (code == 0) code = tick ? 1 : 0;
    return static_cast<std::uint8_t>(code);
}

constexpr std::array<std::array<std::uint8_t, rateCount + 1>, envelopeRowCount> makeEnvelopeSchedule() {
    std::array<std::array<std::uint8_t, rateCount + 1>, envelopeRowCount> table{};
    for (int tick = 0; tick < 2; ++tick) {
        for (int zeros = 0; zeros < envelopeZeroCounts; ++zeros) {
            for (int counterLow = 0; counterLow < 4; ++counterLow) {
                auto& row = table[tableIndex(envelopeRowIndex(tick != 0, zeros, counterLow))];
                for (int rate = 0; rate < rateCount; ++rate)
                    row[tableIndex(rate)] = envelopeStepCode(rate, tick != 0, zeros, counterLow);
                row[pendingColumn] = pendingCode;
            }
        }
    }
    return table;
}
constexpr auto envelopeSchedule = makeEnvelopeSchedule();

// Per row, the lowest rate whose level can step there (pendingColumn where none can): a sample in which
// every operator's column is below it leaves every envelope as it is.
constexpr std::array<std::uint8_t, envelopeRowCount> makeFirstSteppingRate() {
    std::array<std::uint8_t, envelopeRowCount> first{};
    for (std::size_t row = 0; row < first.size(); ++row) {
        std::size_t rate = 1;
        while (rate < rateCount && envelopeSchedule[row][rate] == 0) ++rate;
        first[row] = static_cast<std::uint8_t>(rate);
    }
    return first;
}
constexpr auto firstSteppingRate = makeFirstSteppingRate();

constexpr int tremoloPositions = 210;   // the triangle rises 0..105 and falls back, one step per 64 samples
constexpr int tremoloStepSamples = 64;
constexpr int vibratoPositions = 8;
constexpr int vibratoStepSamples = 1024;

}   // namespace opl2
