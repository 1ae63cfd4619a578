// The release every program reports with --version.
#pragma once

namespace common {

constexpr const char* version = RETRACE_VERSION;

}  // namespace common
