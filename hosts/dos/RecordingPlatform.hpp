// The DOS platform of RETRACER.EXE, the tests' twin of RETRACE.EXE: the same machine, plus
// scripted keys pushed into the BIOS buffer, every chip write logged as "N RR VV" (N retraces
// so far) to OPL.LOG, display memory and the DAC dumped to DN.BIN at chosen retraces, a frame
// limit, and the passes that overran a retrace counted on the timer into PASSES.TXT. A run that
// fails (a file not written, a dump never reached, a key the full buffer lost) says why, one line
// each, ends with errorlevel 1 and deletes its files.
#pragma once

#include "dos/DosFile.hpp"
#include "dos/DosPlatform.hpp"
#include "dos/RecordingOptions.hpp"

namespace dos {

// Programmable interval timer channel 2, free-running with its speaker output off: times passes.
class PassTimer {
public:
    void start();
    std::uint16_t now() const;
};

constexpr std::uint32_t listedOverruns = 16;

struct PassStatistics {
    std::uint32_t passes = 0;
    std::uint32_t missedRetraces = 0;   // retrace starts that came and went while a pass ran
    std::uint32_t overrunningPasses = 0;
    std::uint32_t longestPassTicks = 0;   // timer ticks from a retrace start to the next wait
    std::uint32_t longestPassRetrace = 0;
    std::uint32_t firstOverruns[listedOverruns] = {};   // the retraces the first overrunning passes began at
};

struct LoggedWrite {
    std::uint32_t retrace = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

constexpr int printsHeld = 512;
constexpr int logCapacity = 8192;
constexpr int logFlushMark = 6144;   // flushed between passes from here on; no pass writes 2048 registers
constexpr int logTextBytes = 16384;

class RecordingPlatform final : public DosPlatform {
public:
    explicit RecordingPlatform(const RecordingOptions& options) : options_(options) {}

    // Opens the log and pushes the keys for retrace 0; false if the log cannot be created.
    bool begin();

    void writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) override;
    void waitRetrace() override;
    void oplWriteAddress(std::uint16_t port, std::uint8_t reg) override;
    void oplWriteData(std::uint16_t port, std::uint8_t value) override;
    // What the show prints (its sign-off) is held, and printed as the run ends only if it did
    // not fail, as retrace-record prints it.
    void dosPrint(const char* dollarTerminated) override;
    void dosTerminate(std::uint8_t exitCode) override;

private:
    void clearKeyboard();
    void pushKeys(std::uint32_t retrace);
    void dump(std::uint32_t retrace);
    void failWrite(const char* name, const DosFile& file);
    void reportMissedDumps();
    void removeFiles();
    void flushLog();
    void appendLogText(const char* text, int length);
    void writeLogText();
    void timePass();
    void writeStatistics();
    [[noreturn]] void finish(std::uint8_t exitCode);
    void fail(const char* dollarTerminated);

    const RecordingOptions& options_;
    std::uint32_t retraces_ = 0;
    std::uint8_t oplAddress_ = 0;
    bool dacWritten_[platform::dacEntries] = {};
    bool dumped_[maxDumps] = {};   // its retrace came and its file was made
    bool holdingPrints_ = false;
    char held_[printsHeld + 1] = {};
    int heldLength_ = 0;
    bool failed_ = false;

    DosFile log_;
    LoggedWrite writes_[logCapacity] = {};
    int writeCount_ = 0;
    char logText_[logTextBytes] = {};
    int logTextLength_ = 0;

    PassTimer timer_;
    bool timing_ = false;
    std::uint16_t retraceStart_ = 0;
    PassStatistics statistics_;
};

}   // namespace dos
