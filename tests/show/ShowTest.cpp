#include <gtest/gtest.h>

#include <memory>

#include "fake/FakePlatform.hpp"
#include "show/Show.hpp"

TEST(Show, EscAtThePortEndsTheShowWithTheSignOff) {
    auto core = std::make_unique<show::Core>();
    fake::FakePlatform machine;
    machine.setPortFrom(3, 0x01);
    show::runShow(*core, machine);
    EXPECT_TRUE(machine.terminated());
    EXPECT_EQ(machine.videoMode(), platform::videoModeText);
}
