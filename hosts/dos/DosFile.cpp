/*
 * Writes one file through DOS interrupts that the DosPlatform runs in real mode. The constructor
 * creates the file, writeLinear sends bytes in parts, and close gives back the handle and returns
 * the verdict. The first failure clears ok_ and leaves its text in reason_, which stops later
 * writes but not the close.
 */
#include "dos/DosFile.hpp"

namespace dos {

namespace {
constexpr std::uint32_t createFile = 0x3C00;   // CX attributes, DS:DX name; AX handle
constexpr std::uint32_t writeFile = 0x4000;    // BX handle, CX count, DS:DX data; AX written
constexpr std::uint32_t closeFile = 0x3E00;    // BX handle
constexpr std::uint32_t deleteFile = 0x4100;   // DS:DX name
constexpr std::uint32_t largestWrite = 0x8000;
constexpr std::uint16_t diskFull = 0;   // no DOS error: fewer bytes written than asked

void copyText(const char* from, char* to) {
    while ((*to++ = *from++) != '\0') {}
}
}   // namespace

DosFile::DosFile(DosPlatform& machine, const char* name) : machine_(&machine) {
    const RealPointer text = realPointer(name);
    RealModeCall call;
    call.eax = createFile;
    call.ds = text.segment;
    call.edx = text.offset;
    machine_->callInterrupt(dosInterrupt, call);
    open_ = ok_ = (call.flags & carryFlag) == 0;
    // AX holds the handle on success but the error code when carry is set, which is why handle_
    // goes to failWith.
    handle_ = static_cast<std::uint16_t>(call.eax);
    if (!ok_) failWith(handle_);
}

void DosFile::failWith(std::uint16_t dosError) {
    ok_ = false;
    if (dosError == diskFull) return copyText("the disk is full$", reason_);
    copyText("DOS error ", reason_);
    // "DOS error " is 10 characters, so the digits overwrite its terminator: code 5 gives "DOS
    // error 5$".
    char* digits = reason_ + 10;
    if (dosError >= 10) *digits++ = static_cast<char>('0' + dosError / 10 % 10);
    *digits++ = static_cast<char>('0' + dosError % 10);
    *digits = '$';
}

void DosFile::writeLinear(std::uint32_t linear, std::uint32_t count) {
    while (ok_ && count > 0) {
        const std::uint32_t part = count < largestWrite ? count : largestWrite;
        RealModeCall call;
        call.eax = writeFile;
        call.ebx = handle_;
        call.ecx = part;
        // The offset is only 0 to 15 (A0005h becomes A000:0005), so a part of at most 8000h bytes
        // stays inside one 64 KiB segment.
        call.ds = linear >> 4;
        call.edx = linear & 0xF;
        machine_->callInterrupt(dosInterrupt, call);
        if ((call.flags & carryFlag) != 0) {
            failWith(static_cast<std::uint16_t>(call.eax));
        } else if ((call.eax & 0xFFFF) != part) {
            failWith(diskFull);
        }
        linear += part;
        count -= part;
    }
}

bool DosFile::close() {
    if (!open_) return false;
    RealModeCall call;
    call.eax = closeFile;
    call.ebx = handle_;
    machine_->callInterrupt(dosInterrupt, call);
    open_ = false;
    // An earlier failure keeps its reason; a failing close counts only when all went well before.
    if (ok_ && (call.flags & carryFlag) != 0) failWith(static_cast<std::uint16_t>(call.eax));
    return ok_;
}

void DosFile::remove(DosPlatform& machine, const char* name) {
    const RealPointer text = realPointer(name);
    RealModeCall call;
    call.eax = deleteFile;
    call.ds = text.segment;
    call.edx = text.offset;
    machine.callInterrupt(dosInterrupt, call);
}

}   // namespace dos
