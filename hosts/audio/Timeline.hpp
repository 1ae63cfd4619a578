// The one clock that every piece of sound follows: register writes stamped with the retrace in
// which the show made them, placed on the chip's own sample grid.
// Both rates come from their crystals as exact integers, so positions never drift, however long
// a run lasts. Nothing here depends on a host API.
#pragma once

#include <cstdint>
#include <numeric>
#include "common/WideInt.hpp"

#include "opl2/Chip.hpp"
#include "platform/RetraceTiming.hpp"

namespace audio {

constexpr std::uint64_t chipMasterClockHz = opl2::masterClockHz;
constexpr std::uint64_t chipClocksPerSample = opl2::clocksPerSample;   // about 49,715.9 chip samples a second
// What a file says for the chip's own rate: the nearest whole number of hertz.
constexpr std::uint64_t nominalChipRateHz = (chipMasterClockHz + chipClocksPerSample / 2) / chipClocksPerSample;
static_assert(nominalChipRateHz == 49'716);

// Chip samples per retrace as a reduced fraction: 321443141 / 453150, about 709.3543.
namespace detail {
constexpr std::uint64_t perRetraceNumerator = chipMasterClockHz * platform::dotsPerRetrace;
constexpr std::uint64_t perRetraceDenominator = chipClocksPerSample * platform::dotClockHz;
constexpr std::uint64_t perRetraceGcd = std::gcd(perRetraceNumerator, perRetraceDenominator);
}   // namespace detail
constexpr std::uint64_t chipSamplesPerRetraceNumerator = detail::perRetraceNumerator / detail::perRetraceGcd;
constexpr std::uint64_t chipSamplesPerRetraceDenominator = detail::perRetraceDenominator / detail::perRetraceGcd;
static_assert(chipSamplesPerRetraceNumerator == 321'443'141 && chipSamplesPerRetraceDenominator == 453'150);

// The chip sample at which retrace n begins. Exact for any run shorter than several thousand years.
constexpr std::uint64_t chipSampleAtRetrace(std::uint64_t retrace) {
    return retrace * chipSamplesPerRetraceNumerator / chipSamplesPerRetraceDenominator;
}

// How many samples at rateHz lie before chip sample n: ceil(n * rate * 72 / 3,579,545), or of
// a chip run at another clock (a log's), ceil(n * rate * 72 / clock). The chip's own nominal
// rate is the chip's samples themselves, one for one.
constexpr std::uint64_t samplesAtRate(std::uint64_t chipSample, std::uint32_t rateHz,
                                      std::uint64_t clockHz = chipMasterClockHz) {
    if (rateHz == nominalChipRateHz && clockHz == chipMasterClockHz) return chipSample;
    const common::WideUnsigned product = static_cast<common::WideUnsigned>(chipSample) * rateHz * chipClocksPerSample;
    return static_cast<std::uint64_t>((product + clockHz - 1) / clockHz);
}

// Chip samples from one register write to the next. The chip needs 12 master clocks after the
// address and 84 after the data, more than one sample: writes a sample apart are partly taken a
// sample late. Two samples (about 40 us) is a pace a real card keeps, and the chip takes each
// write in the sample that follows it.
constexpr std::uint64_t samplesPerWrite = 2;

// Places register writes on the chip's sample grid. The first write of retrace n takes effect at
// chipSampleAtRetrace(n), each further one samplesPerWrite after the one before, and a retrace
// whose writes run long pushes the next retrace's back, never onto them. (The chip also drops a
// release followed in the same sample by a start, which the player relies on never happening.)
// A retrace holds chipSampleAtRetrace(1) / samplesPerWrite = 354 writes; the player's busiest
// tick and the 214 writes that silence the chip stay well inside that.
class WriteClock {
public:
    std::uint64_t place(std::uint64_t retrace, std::uint32_t indexInRetrace) {
        std::uint64_t sample = chipSampleAtRetrace(retrace) + samplesPerWrite * indexInRetrace;
        if (sample < next_) sample = next_;
        next_ = sample + samplesPerWrite;
        return sample;
    }
    // The first sample a further write could take: the stream must run at least this long.
    std::uint64_t nextFree() const { return next_; }

private:
    std::uint64_t next_ = 0;
};

}   // namespace audio
