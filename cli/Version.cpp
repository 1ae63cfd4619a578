/*
 * Holds the release text in one translation unit.
 */
#include "cli/Version.hpp"

namespace cli {

// The build must define RETRACE_VERSION; the header doesn't.
const char* programVersion() { return RETRACE_VERSION; }

}   // namespace cli
