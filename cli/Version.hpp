// The release every program reports with --version.
#pragma once

namespace cli {

constexpr const char* version = RETRACE_VERSION;

}  // namespace cli
