/*
 * Puts a fault into words for display, its offset in upper-case hex before the reason.
 */
#include "play/logs/RegisterLog.hpp"

#include <cstdio>

namespace logs {

std::string describeFault(const LogFault& fault) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "offset 0x%zX: ", fault.offset);
    return offset + fault.what;
}

}   // namespace logs
