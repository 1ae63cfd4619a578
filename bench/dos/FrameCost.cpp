// The show's passes compiled as for the 386 (32-bit, -march=i386) but hosted, for callgrind to count
// their instructions: a machine that does nothing but hold display memory, a Down and an Enter for
// one tune switch, and an exit after the given number of retraces. DOSBox's normal core spends one
// cycle per instruction, so the counts say what a DOSBox cycles setting has to cover.
#include <cstdlib>

#include "platform/QuietPlatform.hpp"
#include "show/Show.hpp"

namespace {

constexpr platform::Keystroke down{0x00, 0x50};
constexpr platform::Keystroke enter{0x0D, 0x1C};
constexpr int downRetrace = 100;
constexpr int enterRetrace = 200;

class CountingMachine final : public platform::QuietPlatform {
public:
    explicit CountingMachine(int retraces) : limit_(retraces) {}
    void waitRetrace() override {
        if (++retraces_ > limit_) std::exit(0);
        if (retraces_ == downRetrace) key_ = down, waiting_ = true;
        if (retraces_ == enterRetrace) key_ = enter, waiting_ = true;
    }
    bool keystrokeWaiting() override { return waiting_; }
    platform::Keystroke takeKeystroke() override {
        waiting_ = false;
        return key_;
    }

private:
    int limit_;
    int retraces_ = 0;
    platform::Keystroke key_;
    bool waiting_ = false;
};

show::Core core;

}   // namespace

int main(int argc, char** argv) {
    static CountingMachine machine(argc > 1 ? std::atoi(argv[1]) : 1000);
    show::runShow(core, machine);
}
