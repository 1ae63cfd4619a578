/*
 * Checks that a bounded ring hands items over in order, first on one thread and then between two.
 * Both tests send consecutive integers, so a lost, repeated or reordered item shows up as a wrong
 * value at the reader. The writer moves on only by the count push returns and offers the rest
 * again, while the reader uses only as many items as pop reports.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "audio/SpscRing.hpp"

namespace {

using audio::SpscRing;

TEST(SpscRing, KeepsOrderAndReportsFullAndEmptyAcrossTheWrap) {
    SpscRing<int> ring(6);   // rounded up to 8
    ASSERT_EQ(ring.capacity(), 8u);
    std::vector<int> out(8);
    EXPECT_EQ(ring.pop(out), 0u);
    EXPECT_EQ(ring.front(), nullptr);
    int pushed = 0, popped = 0;
    // Advances by what was taken, not by what was offered, so refused numbers come first in the
    // next call and the sequence has no gap.
    auto offer = [&](int count) {   // the next `count` numbers; the ring takes what fits
        std::vector<int> in(static_cast<std::size_t>(count));
        std::iota(in.begin(), in.end(), pushed);
        const auto taken = static_cast<int>(ring.push(in));
        pushed += taken;
        return taken;
    };
    EXPECT_EQ(offer(7), 7);
    EXPECT_EQ(offer(3), 1);   // full
    EXPECT_EQ(offer(1), 0);
    for (int round = 0; round < 6; ++round) {   // every round crosses the end of the storage
        const std::size_t taken = ring.pop(std::span(out).first(5));
        ASSERT_EQ(taken, 5u);
        for (std::size_t i = 0; i < taken; ++i) ASSERT_EQ(out[i], popped++) << round;
        ASSERT_EQ(*ring.front(), popped);
        EXPECT_EQ(ring.available(), 3u);
        EXPECT_EQ(offer(6), 5) << round;
    }
    EXPECT_EQ(ring.pop(out), 8u);
    for (int value : out) EXPECT_EQ(value, popped++);
    EXPECT_EQ(ring.available(), 0u);
    EXPECT_EQ(ring.front(), nullptr);
}

TEST(SpscRing, TwoThreadsSeeEveryItemOnceInOrder) {
    SpscRing<std::uint32_t> ring(64);
    constexpr std::uint32_t total = 200'000;
    std::thread producer([&ring] {
        std::uint32_t next = 0;
        while (next < total) {
            // Neither 7 nor the reader's 5 divides the 64 slots, so blocks meet the end of the
            // storage at changing places.
            std::uint32_t block[7];
            const std::uint32_t count = std::min<std::uint32_t>(7, total - next);
            for (std::uint32_t i = 0; i < count; ++i) block[i] = next + i;
            next += static_cast<std::uint32_t>(ring.push(std::span(block, count)));
        }
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    std::uint32_t block[5];
    while (expected < total) {
        const std::size_t got = ring.pop(block);
        for (std::size_t i = 0; i < got; ++i) inOrder = inOrder && block[i] == expected++;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.available(), 0u);
    // Both counters cover the whole transfer and do not wrap with the storage.
    EXPECT_EQ(ring.written(), total);
    EXPECT_EQ(ring.read(), total);
}

}   // namespace
