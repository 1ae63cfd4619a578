/*
 * Formats each register write as one text line and appends it to the output file.
 */
#include "common/OplLog.hpp"

#include <cinttypes>
#include <cstdio>

namespace common {

void OplLog::onRegisterWrite(const RegisterWrite& write) {
    if (!file_.ok()) return;
    // Twenty digits plus the rest is 27 characters, so nothing gets cut.
    char line[40];
    const int length = std::snprintf(line, sizeof line, "%" PRIu64 " %02X %02X\n", write.retrace / retracesPerUnit_,
                                     write.reg, write.value);
    file_.write({reinterpret_cast<const std::uint8_t*>(line), static_cast<std::size_t>(length)});
}

}   // namespace common
