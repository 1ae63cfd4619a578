/*
 * Creates, writes and closes a file through DOS interrupt calls, passing registers in a
 * RealModeCall and reading the results back from it. ok_ carries the outcome between calls: after
 * a failure, writeLinear issues no more writes.
 */
#include "dos/DosFile.hpp"

namespace dos {

namespace {
constexpr std::uint32_t createFile = 0x3C00;   // CX attributes, DS:DX name; AX handle
constexpr std::uint32_t writeFile = 0x4000;    // BX handle, CX count, DS:DX data; AX written
constexpr std::uint32_t closeFile = 0x3E00;    // BX handle
constexpr std::uint32_t largestWrite = 0x8000;
}  // namespace

DosFile::DosFile(DosPlatform& machine, const char* name) : machine_(&machine) {
    const RealPointer text = realPointer(name);
    RealModeCall call;
    call.eax = createFile;
    call.ds = text.segment;
    call.edx = text.offset;
    machine_->callInterrupt(dosInterrupt, call);
    ok_ = (call.flags & carryFlag) == 0;
    handle_ = static_cast<std::uint16_t>(call.eax);
}

void DosFile::writeLinear(std::uint32_t linear, std::uint32_t count) {
    while (ok_ && count > 0) {
        const std::uint32_t part = count < largestWrite ? count : largestWrite;
        RealModeCall call;
        call.eax = writeFile;
        call.ebx = handle_;
        call.ecx = part;
        // Splits the address into segment and offset: 12345h becomes 1234h:5h. An offset of at
        // most 15 keeps a full 8000h-byte part inside one segment.
        call.ds = linear >> 4;
        call.edx = linear & 0xF;
        machine_->callInterrupt(dosInterrupt, call);
        // DOS reports a full disk as a short count without carry, so both are checked.
        ok_ = (call.flags & carryFlag) == 0 && (call.eax & 0xFFFF) == part;
        linear += part;
        count -= part;
    }
}

bool DosFile::close() {
    if (!ok_) return false;
    RealModeCall call;
    call.eax = closeFile;
    call.ebx = handle_;
    machine_->callInterrupt(dosInterrupt, call);
    ok_ = (call.flags & carryFlag) == 0;
    return ok_;
}

}  // namespace dos
