/*
 * Drives a bare host machine through its port, retrace, keyboard, video and DOS print calls and
 * checks what it records. Register writes and retraces reach the attached observers, which log
 * them as events in one sequence, so a single comparison covers both content and order. The other
 * tests read the machine's state back directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/HostMachine.hpp"
#include "common/OplLog.hpp"

namespace {

// One record serves all three kinds: a write fills only write, the others only retrace. The unused
// part stays zero, so the defaulted comparison works across the whole struct.
struct Event {
    char kind;   // 'w' write, 'r' retrace, 'e' end
    common::RegisterWrite write;
    std::uint64_t retrace;
    friend bool operator==(const Event&, const Event&) = default;
};

// The machine as a host has it, with nothing of a host's own.
class Machine final : public common::HostMachine {
public:
    using HostMachine::HostMachine;
};

struct Listener final : common::RegisterObserver {
    std::vector<Event> events;
    void onRegisterWrite(const common::RegisterWrite& write) override { events.push_back({'w', write, 0}); }
    void onRetrace(std::uint64_t retrace) override { events.push_back({'r', {}, retrace}); }
    void onEnd(std::uint64_t retraces) override { events.push_back({'e', {}, retraces}); }
};

// One register write as a program issues it: select the register at 388h, read the status port,
// then send the data to 389h.
void write(common::HostMachine& machine, std::uint8_t reg, std::uint8_t value) {
    machine.oplWriteAddress(0x388, reg);
    machine.oplReadStatus(0x388);
    machine.oplWriteData(0x389, value);
}

Event w(std::uint64_t retrace, std::uint32_t index, std::uint8_t reg, std::uint8_t value) {
    return {'w', {retrace, index, reg, value}, 0};
}
Event r(std::uint64_t retrace) { return {'r', {}, retrace}; }

}   // namespace

TEST(HostMachine, StampsEachRegisterWriteWithItsRetraceAndItsPlaceInIt) {
    Machine machine(nullptr);
    Listener first;
    Listener second;
    machine.attach(first);
    machine.attach(second);

    write(machine, 0x01, 0x20);
    write(machine, 0xBD, 0x00);
    machine.waitRetrace();
    machine.waitRetrace();
    write(machine, 0xA0, 0x41);
    machine.oplWriteAddress(0x388, 0x10);   // a selection never followed by data writes nothing
    write(machine, 0xB0, 0x32);
    // B0h is still selected, so this becomes the third write of retrace 2, with index 2.
    machine.oplWriteData(0x389, 0x12);   // data again goes to the register selected last
    machine.endRun();

    // The index restarts at 0 after a retrace: two writes at retrace 0 get 0 and 1, and A0h at
    // retrace 2 gets 0 again. The selection of 10h leaves no event.
    const std::vector<Event> expected{w(0, 0, 0x01, 0x20), w(0, 1, 0xBD, 0x00), r(1),        r(2), w(2, 0, 0xA0, 0x41),
                                      w(2, 1, 0xB0, 0x32), w(2, 2, 0xB0, 0x12), {'e', {}, 2}};
    EXPECT_EQ(first.events, expected);
    EXPECT_EQ(second.events, expected);
}

TEST(HostMachine, KeystrokeQueueHoldsFifteenInOrderAndLosesTheRest) {
    Machine machine(nullptr);
    EXPECT_FALSE(machine.keystrokeWaiting());
    // Go round the ring once so that order across the wrap is tested too.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 15; ++i) EXPECT_TRUE(machine.pushKeystroke({static_cast<std::uint8_t>(i), 0x1E}));
        // The sixteenth key is refused and must not displace a queued one: the loop below still
        // takes 0 to 14.
        EXPECT_FALSE(machine.pushKeystroke({99, 0x1E}));
        for (int i = 0; i < 15; ++i) {
            ASSERT_TRUE(machine.keystrokeWaiting());
            EXPECT_EQ(machine.takeKeystroke().ascii, i);
        }
        EXPECT_FALSE(machine.keystrokeWaiting());
    }
    machine.pushKeystroke({0, 0x48});
    machine.takeKeystroke();
    machine.pushKeystroke({0x0D, 0x1C});
    EXPECT_EQ(machine.takeKeystroke().scan, 0x1C);
}

TEST(HostMachine, ModeSetClearsAllDisplayMemoryAndTheDacKeepsSixBits) {
    Machine machine(nullptr);
    machine.frameBuffer().pixels[0] = 1;
    // The last byte of the 64K, far beyond the 64000 pixels of a 320x200 picture; the mode set
    // must clear it as well.
    machine.frameBuffer().pixels[65535] = 2;
    machine.setVideoMode(platform::videoModeGraphics);
    EXPECT_EQ(machine.videoMode(), platform::videoModeGraphics);
    for (std::uint8_t pixel : machine.screen().pixels) ASSERT_EQ(pixel, 0);

    // Only the low six bits survive: 64 (40h) becomes 0 and 7Fh becomes 63.
    const platform::Rgb6 colours[3] = {{63, 64, 0x7F}, {1, 2, 3}, {4, 5, 6}};
    machine.writeDac(254, colours, 3);   // the index runs on past 255 to 0
    EXPECT_EQ(machine.dac()[254], (platform::Rgb6{63, 0, 63}));
    EXPECT_EQ(machine.dac()[255], (platform::Rgb6{1, 2, 3}));
    EXPECT_EQ(machine.dac()[0], (platform::Rgb6{4, 5, 6}));
    // Three colours fill 254, 255 and 0, so entry 1 must keep its default.
    EXPECT_EQ(machine.dac()[1], (platform::Rgb6{}));
}

TEST(HostMachine, PrintsUpToTheDollarWithHostLineEnds) {
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    Machine machine(console);
    // The dollar ends the text and is not printed; each carriage return is dropped, leaving three
    // line feeds.
    machine.dosPrint("SEE YOU SOON    \n\r\n\r\n\r$not this");
    machine.dosTerminate(0);
    EXPECT_EQ(machine.printed(), "SEE YOU SOON    \n\n\n");
    EXPECT_TRUE(machine.terminated());
    // The stream was just written, so it must be repositioned before it is read.
    std::rewind(console);
    char text[64] = {};
    // 16 characters plus three line feeds make 19. Reading one byte less than the zeroed buffer
    // keeps the text terminated.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, console), 19u);
    EXPECT_STREQ(text, "SEE YOU SOON    \n\n\n");
    std::fclose(console);
}
