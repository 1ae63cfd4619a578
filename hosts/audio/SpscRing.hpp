// Single-producer, single-consumer rings between the show's thread and an audio device's
// callback. Neither side ever waits for the other: the producer learns how much fitted, the
// consumer how much was there.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace audio {

template <class Item>
class SpscRing {
public:
    // Capacity is rounded up to a power of two.
    explicit SpscRing(std::size_t capacity)
        : data_(std::bit_ceil(std::max<std::size_t>(capacity, 2))), mask_(data_.size() - 1) {}

    // Producer side: appends as many items as fit; returns how many.
    std::size_t push(std::span<const Item> items) {
        const std::uint64_t written = written_.load(std::memory_order_relaxed);
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        const std::size_t count = std::min(items.size(), data_.size() - static_cast<std::size_t>(written - read));
        for (std::size_t i = 0; i < count; ++i) data_[static_cast<std::size_t>(written + i) & mask_] = items[i];
        written_.store(written + count, std::memory_order_release);
        return count;
    }
    // Consumer side: takes up to out.size() items; returns how many.
    std::size_t pop(std::span<Item> out) {
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        const std::uint64_t written = written_.load(std::memory_order_acquire);
        const std::size_t count = std::min(out.size(), static_cast<std::size_t>(written - read));
        for (std::size_t i = 0; i < count; ++i) out[i] = data_[static_cast<std::size_t>(read + i) & mask_];
        read_.store(read + count, std::memory_order_release);
        return count;
    }
    // Consumer side: the oldest item without taking it, if there is one.
    const Item* front() const {
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        return written_.load(std::memory_order_acquire) == read ? nullptr
                                                                : &data_[static_cast<std::size_t>(read) & mask_];
    }
    void dropFront() { read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // Either side: how many items are waiting now.
    std::size_t available() const {
        return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                        read_.load(std::memory_order_acquire));
    }
    std::size_t capacity() const { return data_.size(); }
    // Items ever pushed and ever taken, for reckoning where in the stream the consumer is.
    std::uint64_t written() const { return written_.load(std::memory_order_acquire); }
    std::uint64_t read() const { return read_.load(std::memory_order_acquire); }

private:
    std::vector<Item> data_;
    std::size_t mask_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

using SampleRing = SpscRing<std::int16_t>;

}   // namespace audio
