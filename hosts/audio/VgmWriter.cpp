/*
 * Converts register writes timed in chip samples into VGM commands, each preceded by the wait
 * since the one before. The write method maps the time to the 44,100 Hz timebase, lets the key
 * bookkeeping push it later, then adds wait and command to a batch in memory. Full batches go
 * straight to a seekable output, or else to a spool file. The finish method comes last: it closes
 * the commands, appends the tag, and builds the header from the byte and sample counts kept along
 * the way. Those counts and the current position are the state that the steps share.
 */
#include "audio/VgmWriter.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/Timeline.hpp"
#include "common/WideInt.hpp"

namespace audio {

namespace {

constexpr std::uint8_t commandWrite = 0x5A;
constexpr std::uint8_t commandWaitLong = 0x61;
constexpr std::uint8_t commandWait60th = 0x62;
constexpr std::uint8_t commandWait50th = 0x63;
constexpr std::uint8_t commandWaitShort = 0x70;   // low nibble + 1 samples
constexpr std::uint8_t commandEnd = 0x66;
constexpr std::uint64_t longestWait = 0xFFFF;
// These are 44,100 / 60 and 44,100 / 50, the two longer waits that have a one-byte command of
// their own.
constexpr std::uint64_t wait60thSamples = 735;
constexpr std::uint64_t wait50thSamples = 882;
constexpr std::uint64_t shortestWaitsUpTo = 16;

constexpr std::size_t headerBytes = 0x80;
constexpr std::size_t offsetEof = 0x04, offsetVersion = 0x08, offsetGd3 = 0x14, offsetTotal = 0x18, offsetData = 0x34,
                      offsetYm3812Clock = 0x50;

// A threshold, not a cap: a batch is handed on after the write that reaches it, so it can run
// slightly over.
constexpr std::size_t commandBatchBytes = 64 * 1024;
constexpr std::uint64_t largestFile = 0xFFFFFFFF;   // the header's offsets are 32-bit

constexpr std::uint8_t rhythmKeyBits = oplregs::rhythmKeys.mask();

// Stores the low byte first whatever the host's byte order; the four bytes at `at` must already
// exist.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void append32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    put32(bytes, bytes.size() - 4, value);
}

// UTF-8 to UTF-16LE with its terminator; bytes that are not UTF-8 stand for themselves.
void appendUtf16(std::vector<std::uint8_t>& out, const std::string& text) {
    auto unit = [&out](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        // A stray continuation byte (80h to BFh) also gets 0 here, so it passes through as its own
        // value. For C3 A9, extra is 1 and the lead keeps its low five bits: (3 << 6) | 29h = E9h,
        // written as E9 00.
        std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        std::uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const bool continuation = i + k < text.size() && (static_cast<std::uint8_t>(text[i + k]) & 0xC0) == 0x80;
            if (!continuation) {
                // Zeroing extra makes the outer loop advance by one byte, so whatever follows the
                // broken lead is decoded afresh instead of being swallowed.
                extra = 0, code = lead;
                break;
            }
            code = (code << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        }
        // Codes beyond 16 bits become a surrogate pair: 1F3B5h less 10000h is F3B5h, which gives
        // D83Ch and DFB5h.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
        i += 1 + extra;
    }
    unit(0);
}

}   // namespace

// Multiplies before the single division, so only the final result is rounded down; the wide type
// keeps the product from overflowing 64 bits.
std::uint64_t vgmSampleAt(std::uint64_t chipSample, std::uint64_t clockHz) {
    const common::WideUnsigned product =
        static_cast<common::WideUnsigned>(chipSample) * vgmRateHz * chipClocksPerSample;
    return static_cast<std::uint64_t>(product / clockHz);
}

// A wait of 70,000 becomes 61 FF FF and then 4,465 (1171h) as 61 71 11. Exactly 65,535 skips the
// loop and takes one long command, and zero emits nothing.
void appendVgmWait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
    for (; samples > longestWait; samples -= longestWait) out.insert(out.end(), {commandWaitLong, 0xFF, 0xFF});
    if (samples == 0) return;
    if (samples <= shortestWaitsUpTo) {
        out.push_back(static_cast<std::uint8_t>(commandWaitShort + samples - 1));
    } else if (samples == wait60thSamples) {
        out.push_back(commandWait60th);
    } else if (samples == wait50thSamples) {
        out.push_back(commandWait50th);
    } else {
        out.insert(out.end(),
                   {commandWaitLong, static_cast<std::uint8_t>(samples), static_cast<std::uint8_t>(samples >> 8)});
    }
}

// A start that follows a release in the same VGM sample would reach a player's chip with no
// sample between them and be lost, so it waits one sample.
void VgmWriter::key(int index, bool on, std::uint64_t& position) {
    // Rewriting a register without changing its key bit is neither a start nor a release, so it
    // must not move the time.
    if (on == keyOn_[index]) return;
    keyOn_[index] = on;
    if (!on) {
        releasedAt_[index] = position;
    } else if (releasedAt_[index] == position) {
        ++position;
    }
}

void VgmWriter::write(std::uint64_t chipSample, std::uint8_t reg, std::uint8_t value) {
    // A delayed start can leave position_ ahead of the time asked for. If a release and a start
    // both fall on sample 100, the start goes out at 101, and a further write for 100 is lifted to
    // 101 too; without the maximum, the unsigned subtraction below would wrap.
    std::uint64_t position = std::max(vgmSampleAt(chipSample, clockHz_), position_);
    if (reg >= oplregs::keyBlockBase && reg < oplregs::keyBlockBase + oplregs::channelCount) {
        key(reg - oplregs::keyBlockBase, oplregs::keyOn.of(value) != 0, position);
    } else if (reg == oplregs::rhythmRegister) {
        // One write can change several rhythm keys, so each bit is compared with its own slot, 9
        // to 13, after the channels' slots.
        for (int bit = 0; bit < 5; ++bit) key(9 + bit, (value & rhythmKeyBits & (1 << bit)) != 0, position);
    }
    appendVgmWait(commands_, position - position_);
    position_ = position;
    commands_.insert(commands_.end(), {commandWrite, reg, value});
    if (commands_.size() >= commandBatchBytes) flushCommands();
}

VgmWriter::VgmWriter(cli::OutputFile& file, std::uint64_t clockHz) : file_(file), clockHz_(clockHz) {
    if (file_.seekable()) {
        // Reserves the header's space so that the commands land at their final offsets.
        file_.write(std::vector<std::uint8_t>(headerBytes, 0));   // completed at the end
    } else if ((spool_ = cli::unnamedTemporaryFile()) == nullptr) {
        file_.fail("cannot make a temporary file in " + cli::printablePath(cli::temporaryDirectory()) + ": " +
                   std::strerror(errno));
    }
}

VgmWriter::~VgmWriter() {
    if (spool_ != nullptr) std::fclose(spool_);
}

// Empties the batch into the spool or the output. The byte count grows here, so at any moment
// commandBytes_ plus the batch size is the length of everything after the header.
void VgmWriter::flushCommands() {
    if (commands_.empty()) return;
    commandBytes_ += commands_.size();
    if (spool_ == nullptr) {
        file_.write(commands_);
    } else if (std::fwrite(commands_.data(), 1, commands_.size(), spool_) != commands_.size()) {
        file_.fail(std::string("cannot write a temporary file: ") + std::strerror(errno));
    }
    commands_.clear();
}

bool VgmWriter::copySpool() {
    std::vector<std::uint8_t> buffer(commandBatchBytes);
    // Going back to the start is also what allows the stream to switch from writing to reading.
    if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) {
        file_.fail(std::string("cannot read a temporary file: ") + std::strerror(errno));
        return false;
    }
    std::size_t got = 0;
    while (file_.ok() && (got = std::fread(buffer.data(), 1, buffer.size(), spool_)) > 0) {
        file_.write(std::span(buffer).first(got));
    }
    // A zero read ends the loop at the end of the file and on an error alike; only this check
    // tells them apart.
    if (std::ferror(spool_)) file_.fail(std::string("cannot read a temporary file: ") + std::strerror(errno));
    return file_.ok();
}

bool VgmWriter::finish(std::uint64_t endChipSample, const Gd3Tag& tag) {
    const std::uint64_t end = std::max(vgmSampleAt(endChipSample, clockHz_), position_);
    // Checked before the wait is appended, since a huge end would first fill memory with long
    // waits and then be truncated in the header.
    if (end > longestVgmSamples) {
        file_.fail("the log is too long for a VGM file's 32-bit sample count");
        return false;
    }
    appendVgmWait(commands_, end - position_);
    commands_.push_back(commandEnd);
    // Taken after the end command and before the tag is added, so it is the tag's absolute
    // position.
    const std::uint64_t gd3At = headerBytes + commandBytes_ + commands_.size();

    // The strings are built apart because their byte length has to precede them in the tag.
    std::vector<std::uint8_t> strings;
    // The original-language fields stay empty: the tunes' texts have only the one language.
    const std::string none;
    for (const std::string* text : {&tag.title, &none, &tag.game, &none, &tag.system, &none, &tag.author, &none,
                                    &tag.date, &tag.creator, &tag.notes}) {
        appendUtf16(strings, *text);
    }
    commands_.insert(commands_.end(), {'G', 'd', '3', ' ', 0x00, 0x01, 0x00, 0x00});
    append32(commands_, static_cast<std::uint32_t>(strings.size()));
    commands_.insert(commands_.end(), strings.begin(), strings.end());
    const std::uint64_t fileBytes = headerBytes + commandBytes_ + commands_.size();
    if (fileBytes > largestFile) {
        file_.fail("the log is too long for a VGM file's 32-bit offsets");
        return false;
    }

    std::vector<std::uint8_t> header(headerBytes, 0);
    header[0] = 'V', header[1] = 'g', header[2] = 'm', header[3] = ' ';
    // Each offset in the header counts from its own field, not from the start of the file: the
    // data offset is 80h - 34h = 4Ch.
    put32(header, offsetEof, static_cast<std::uint32_t>(fileBytes - offsetEof));
    put32(header, offsetVersion, vgmVersion);
    put32(header, offsetGd3, static_cast<std::uint32_t>(gd3At - offsetGd3));
    put32(header, offsetTotal, static_cast<std::uint32_t>(end));
    put32(header, offsetData, static_cast<std::uint32_t>(headerBytes - offsetData));
    put32(header, offsetYm3812Clock, static_cast<std::uint32_t>(clockHz_));
    // The last batch, tag included, must be out before the spool is copied. It also changes
    // commandBytes_, so the sizes above are computed first.
    flushCommands();
    if (spool_ == nullptr) return file_.writeAt(0, header);
    return file_.write(header) && copySpool();
}

}   // namespace audio
