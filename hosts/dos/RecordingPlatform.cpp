/*
 * Runs the show on the DOS machine and records it on the way. The overrides note what passes
 * through them and hand it on to DosPlatform, while waitRetrace does the periodic work: it closes
 * the timing of the pass, checks the frame limit, writes the log and the dumps that are due,
 * waits, and pushes the next keys. begin has to run before the show. retraces_ is the common clock
 * that stamps register writes and selects keys and dumps. The frame limit and dosTerminate both
 * end in finish, where failed_ decides the exit code and whether the files stay.
 */
#include "dos/RecordingPlatform.hpp"

#include "platform/RetraceTiming.hpp"

namespace dos {

namespace {

constexpr std::uint16_t timerCommandPort = 0x43;
constexpr std::uint16_t timerChannel2Port = 0x42;
constexpr std::uint16_t speakerControlPort = 0x61;
constexpr std::uint8_t speakerGateBit = 0x01;
constexpr std::uint8_t speakerDataBit = 0x02;
constexpr std::uint8_t channel2RateGenerator = 0xB4;   // channel 2, low then high byte, mode 2, binary
constexpr std::uint8_t channel2Latch = 0x80;
constexpr std::uint64_t timerClockHz = 1'193'182;   // 14.31818 MHz / 12
constexpr std::uint32_t timerTicksPerRetrace =
    static_cast<std::uint32_t>(timerClockHz * platform::dotsPerRetrace / platform::dotClockHz);   // 17024

constexpr int dacBytes = platform::dacEntries * 3;

constexpr std::uint32_t pushKeystroke = 0x0500;   // int 16h AH=05h: CL character, CH scan; AL=1 when full

constexpr int longestLogLine = 16;   // "99999999 RR VV\n"
constexpr char logName[] = "OPL.LOG";
constexpr char statisticsName[] = "PASSES.TXT";

// Decimal digits of value at text, returning the count.
int formatDecimal(std::uint32_t value, char* text) {
    // Ten digits hold the largest 32-bit value. They come out lowest first, 305 as 5, 0, 3, and
    // are turned round below; no NUL is added.
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i) text[i] = reversed[count - 1 - i];
    return count;
}

void formatHexByte(std::uint8_t value, char* text) {
    constexpr char digits[] = "0123456789ABCDEF";
    text[0] = digits[value >> 4];
    text[1] = digits[value & 0xF];
}

// "DN.BIN" for retrace N.
void dumpName(std::uint32_t retrace, char* name) {
    // The longest name takes 1 + 10 + 4 + 1 = 16 bytes with its NUL, the size of the callers'
    // buffers.
    name[0] = 'D';
    int length = 1 + formatDecimal(retrace, name + 1);
    for (const char* c = ".BIN"; *c != '\0'; ++c) name[length++] = *c;
    name[length] = '\0';
}

// One line for DOS to print, put together from texts (up to a NUL or "$") and numbers.
class Line {
public:
    Line& operator<<(const char* text) {
        while (*text != '\0' && *text != '$' && length_ < capacity) text_[length_++] = *text++;
        return *this;
    }
    Line& operator<<(std::uint32_t value) {
        // A number goes in whole or not at all: it needs room for ten digits, however short it is.
        if (length_ + 10 <= capacity) length_ += formatDecimal(value, text_ + length_);
        return *this;
    }
    // The array has one byte beyond capacity, so the "$" fits even on a full line. The pointer
    // leads into this object and must be used before the Line goes away.
    const char* ended() {
        *this << "\r\n";
        text_[length_] = '$';
        return text_;
    }

private:
    static constexpr int capacity = 120;
    char text_[capacity + 1] = {};
    int length_ = 0;
};

}   // namespace

// Channel 2 counts only while its gate is on; the data bit is cleared to keep the speaker quiet,
// and the port's other bits are written back as read.
void PassTimer::start() {
    portOut(speakerControlPort,
            static_cast<std::uint8_t>((portIn(speakerControlPort) & ~speakerDataBit) | speakerGateBit));
    portOut(timerCommandPort, channel2RateGenerator);
    portOut(timerChannel2Port, 0);   // a count of 0 is 65536: one wrap every 55 ms
    portOut(timerChannel2Port, 0);
}

// The latch freezes one count for both reads. Without it the counter could move between the low
// and the high byte and give a mixed value.
std::uint16_t PassTimer::now() const {
    portOut(timerCommandPort, channel2Latch);
    const std::uint8_t low = portIn(timerChannel2Port);
    const std::uint8_t high = portIn(timerChannel2Port);
    return static_cast<std::uint16_t>(low | high << 8);
}

bool RecordingPlatform::begin() {
    // Each run starts with an empty keyboard buffer and leaves one, as retrace-record's does.
    clearKeyboard();
    log_ = DosFile(*this, logName);
    timer_.start();
    pushKeys(0);
    // Until here prints go straight to DOS, as dosMain needs for its message about bad options.
    holdingPrints_ = true;
    return !failed_;
}

// Held prints are joined end to end without their "$"; text beyond printsHeld characters is
// dropped.
void RecordingPlatform::dosPrint(const char* dollarTerminated) {
    if (!holdingPrints_) return DosPlatform::dosPrint(dollarTerminated);
    for (const char* c = dollarTerminated; *c != '$' && heldLength_ < printsHeld; ++c) held_[heldLength_++] = *c;
}

void RecordingPlatform::clearKeyboard() {
    while (keystrokeWaiting()) takeKeystroke();
}

void RecordingPlatform::writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) {
    // The index wraps at the end of the table: with 256 entries, four colours from 254 mark 254,
    // 255, 0 and 1.
    for (std::size_t i = 0; i < count; ++i) dacWritten_[(first + i) % platform::dacEntries] = true;
    DosPlatform::writeDac(first, colours, count);
}

void RecordingPlatform::oplWriteAddress(std::uint16_t port, std::uint8_t reg) {
    // A data write does not say which register it is for, so the last address is kept for the log.
    oplAddress_ = reg;
    DosPlatform::oplWriteAddress(port, reg);
}

void RecordingPlatform::oplWriteData(std::uint16_t port, std::uint8_t value) {
    // Reached only if a pass fills what logFlushMark leaves free; the file writing then counts
    // into that pass's time.
    if (writeCount_ == logCapacity) flushLog();
    writes_[writeCount_++] = {retraces_, oplAddress_, value};
    DosPlatform::oplWriteData(port, value);
}

void RecordingPlatform::waitRetrace() {
    timePass();
    const std::uint32_t next = retraces_ + 1;
    // With a limit of 100 the 101st call ends the run, so the pass that follows retrace 100 is
    // still logged in full.
    if (options_.frames != 0 && next > options_.frames) {
        setVideoMode(platform::videoModeText);
        finish(0);
    }
    // What the core left in display memory and the DAC stays there while it waits, so the dumps
    // and the log's writing happen before the wait and stay out of the timed passes.
    if (writeCount_ >= logFlushMark) flushLog();
    for (int i = 0; i < options_.dumpCount; ++i) {
        if (options_.dumps[i] == next) {
            // Set before the dump is written, so that removeFiles also covers a file whose writing
            // failed.
            dumped_[i] = true;
            dump(next);
        }
    }
    DosPlatform::waitRetrace();
    retraceStart_ = timer_.now();
    timing_ = true;
    // Raised after the wait, so register writes carry the number of the retrace they follow, and 0
    // before the first.
    retraces_ = next;
    pushKeys(next);
}

void RecordingPlatform::timePass() {
    // The work before the first retrace has no start to measure from and is not counted.
    if (!timing_) return;
    // The timer counts down; a pass longer than one wrap (3.8 retraces) reads short.
    const std::uint32_t ticks = static_cast<std::uint16_t>(retraceStart_ - timer_.now());
    // The count runs down, so start minus now is the time elapsed, and the 16-bit cast carries it
    // across a wrap: start 1000 and now 65000 give 1536 ticks, no retrace missed. 20000 ticks
    // would be one missed.
    const std::uint32_t missed = ticks / timerTicksPerRetrace;
    ++statistics_.passes;
    statistics_.missedRetraces += missed;
    if (missed != 0) {
        if (statistics_.overrunningPasses < listedOverruns)
            statistics_.firstOverruns[statistics_.overrunningPasses] = retraces_;
        ++statistics_.overrunningPasses;
    }
    if (ticks > statistics_.longestPassTicks) {
        statistics_.longestPassTicks = ticks;
        statistics_.longestPassRetrace = retraces_;
    }
    timing_ = false;
}

void RecordingPlatform::dosTerminate(std::uint8_t exitCode) { finish(exitCode); }

void RecordingPlatform::pushKeys(std::uint32_t retrace) {
    for (int i = 0; i < options_.keyCount; ++i) {
        const ScriptedKey& scripted = options_.keys[i];
        if (scripted.retrace != retrace) continue;
        RealModeCall call;
        call.eax = pushKeystroke;
        // Scan code in the high byte, character in the low: Enter, scan 1Ch and character 0Dh, is
        // 1C0Dh.
        call.ecx = static_cast<std::uint32_t>(scripted.key.scan << 8 | scripted.key.ascii);
        callInterrupt(keyboardInterrupt, call);
        // A lost key does not stop the run; it goes on and is failed when it ends.
        if ((call.eax & 0xFF) != 0) {
            fail((Line() << "RETRACER: retrace " << retrace << ": the keyboard buffer is full, a key is lost").ended());
        }
    }
}

void RecordingPlatform::dump(std::uint32_t retrace) {
    // Entries the show never wrote still hold what the BIOS left there; they dump as zero, as the
    // hosts' DAC starts.
    std::uint8_t dac[dacBytes];
    portOut(dacReadIndexPort, 0);
    for (int i = 0; i < dacBytes; ++i) {
        // Read even for entries that dump as zero, because the reads are what move the DAC on to
        // the next level.
        const std::uint8_t level = portIn(dacDataPort);
        dac[i] = dacWritten_[i / 3] ? level : 0;
    }
    char name[16];
    dumpName(retrace, name);
    DosFile file(*this, name);
    file.writeLinear(displayMemoryLinear, platform::visiblePixels);
    file.write(dac, dacBytes);
    if (!file.close()) failWrite(name, file);
}

void RecordingPlatform::failWrite(const char* name, const DosFile& file) {
    fail((Line() << "RETRACER: cannot write " << name << ": " << file.reason()).ended());
}

void RecordingPlatform::reportMissedDumps() {
    for (int i = 0; i < options_.dumpCount; ++i) {
        if (dumped_[i]) continue;
        char name[16];
        dumpName(options_.dumps[i], name);
        fail((Line() << "RETRACER: " << name << " not written: the show ended after " << retraces_
                     << " retraces, before retrace " << options_.dumps[i])
                 .ended());
    }
}

void RecordingPlatform::removeFiles() {
    DosFile::remove(*this, logName);
    DosFile::remove(*this, statisticsName);
    for (int i = 0; i < options_.dumpCount; ++i) {
        // A dump that was never reached is left alone: a file of that name is not from this run.
        if (!dumped_[i]) continue;
        char name[16];
        dumpName(options_.dumps[i], name);
        DosFile::remove(*this, name);
    }
}

void RecordingPlatform::flushLog() {
    for (int i = 0; i < writeCount_; ++i) {
        const LoggedWrite& write = writes_[i];
        char line[longestLogLine];
        int length = formatDecimal(write.retrace, line);
        line[length++] = ' ';
        formatHexByte(write.reg, line + length);
        length += 2;
        line[length++] = ' ';
        formatHexByte(write.value, line + length);
        length += 2;
        line[length++] = '\n';
        appendLogText(line, length);
    }
    writeCount_ = 0;
    writeLogText();
}

void RecordingPlatform::appendLogText(const char* text, int length) {
    // Written out before a line that would not fit, so the copy below stays inside the buffer.
    if (logTextLength_ + length > logTextBytes) writeLogText();
    for (int i = 0; i < length; ++i) logText_[logTextLength_++] = text[i];
}

void RecordingPlatform::writeLogText() {
    log_.write(logText_, static_cast<std::uint32_t>(logTextLength_));
    logTextLength_ = 0;
}

void RecordingPlatform::writeStatistics() {
    // With ten digits for each number the text comes to 374 bytes. Nothing checks the bound, so a
    // new line or a larger listedOverruns needs the sum done again.
    char text[400];
    int length = 0;
    const auto appendText = [&](const char* part) {
        while (*part != '\0') text[length++] = *part++;
    };
    const auto appendLine = [&](const char* label, std::uint32_t value) {
        appendText(label);
        length += formatDecimal(value, text + length);
        text[length++] = '\n';
    };
    appendLine("passes ", statistics_.passes);
    appendLine("missed retraces ", statistics_.missedRetraces);
    appendLine("overrunning passes ", statistics_.overrunningPasses);
    // 25536 ticks, one and a half retraces, give 150.
    appendLine("longest pass percent of a retrace ", statistics_.longestPassTicks * 100 / timerTicksPerRetrace);
    appendLine("longest pass after retrace ", statistics_.longestPassRetrace);
    appendText("first overrunning passes after retraces");
    for (std::uint32_t i = 0; i < statistics_.overrunningPasses && i < listedOverruns; ++i) {
        text[length++] = ' ';
        length += formatDecimal(statistics_.firstOverruns[i], text + length);
    }
    text[length++] = '\n';
    DosFile file(*this, statisticsName);
    file.write(text, static_cast<std::uint32_t>(length));
    if (!file.close()) failWrite(statisticsName, file);
}

// The order matters: closing the log and looking for missed dumps can both set failed_, which the
// later steps test. Writing the statistics can set it too, so it is tested again after that.
void RecordingPlatform::finish(std::uint8_t exitCode) {
    flushLog();
    if (!log_.close()) failWrite(logName, log_);
    reportMissedDumps();
    if (!failed_) writeStatistics();
    // Before the keyboard is cleared, so that a key press still pending can reach the buffer and
    // be removed with the rest.
    enableInterrupts();
    clearKeyboard();
    // A run that failed leaves none of its files, as a failed retrace-record run keeps none.
    if (failed_) removeFiles();
    if (!failed_ && heldLength_ > 0) {
        held_[heldLength_] = '$';
        DosPlatform::dosPrint(held_);
    }
    // Named with its class, since the plain call would come back into finish.
    DosPlatform::dosTerminate(failed_ ? 1 : exitCode);
    for (;;) {}
}

// Goes round the held prints, so the reason appears even though a failed run drops what it held.
void RecordingPlatform::fail(const char* dollarTerminated) {
    DosPlatform::dosPrint(dollarTerminated);
    failed_ = true;
}

}   // namespace dos
