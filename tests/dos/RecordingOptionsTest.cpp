// RETRACER.EXE's command line, parsed natively: the same plain code the DOS twin runs.
#include <gtest/gtest.h>

#include <string_view>

#include "dos/RecordingOptions.hpp"

namespace {

// The tail goes over as pointer and length, so nothing here relies on a terminating zero. A null
// result means the tail was accepted; otherwise the result is the error text.
const char* parse(std::string_view tail, dos::RecordingOptions& options) {
    return dos::parseRecordingOptions(tail.data(), static_cast<int>(tail.size()), options);
}

}   // namespace

TEST(RecordingOptions, KeysAreTheKeysOfThePcTableByName) {
    dos::RecordingOptions options;
    ASSERT_EQ(parse("/KEYS 0:up,3:ENTER,7:Esc,9:a,11:f1,12:f10,13:space /FRAMES 20", options), nullptr);
    struct Expected {
        std::uint32_t retrace;
        std::uint8_t ascii;
        std::uint8_t scan;
    };
    // Keys without a character have ascii 0 and are told apart by scan code alone. Names match in
    // either case, as ENTER and Esc show.
    const Expected expected[] = {{0, 0x00, 0x48},  {3, 0x0D, 0x1C},  {7, 0x1B, 0x01}, {9, 'a', 0x1E},
                                 {11, 0x00, 0x3B}, {12, 0x00, 0x44}, {13, ' ', 0x39}};
    // This must stop the test on a mismatch, since the loop below indexes expected by keyCount.
    ASSERT_EQ(options.keyCount, static_cast<int>(std::size(expected)));
    for (int i = 0; i < options.keyCount; ++i) {
        EXPECT_EQ(options.keys[i].retrace, expected[i].retrace) << i;
        EXPECT_EQ(options.keys[i].key.ascii, expected[i].ascii) << i;
        EXPECT_EQ(options.keys[i].key.scan, expected[i].scan) << i;
    }
    EXPECT_EQ(options.frames, 20u);
}

TEST(RecordingOptions, KeysThatQueueNothingOrAreUnknownAreRefused) {
    // A known name with something after it, such as upx, is refused too, so a matching prefix is
    // not enough.
    for (std::string_view tail : {"/KEYS 0:shift", "/KEYS 0:f13", "/KEYS 0:upx", "/KEYS 0:", "/KEYS 1:esc-port"}) {
        dos::RecordingOptions options;
        const char* error = parse(tail, options);
        ASSERT_NE(error, nullptr) << tail;
        EXPECT_NE(std::string_view(error).find("N:KEY"), std::string_view::npos) << tail;
    }
}
