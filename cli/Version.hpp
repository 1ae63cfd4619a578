// The release every program reports with --version.
#pragma once

namespace cli {

const char* programVersion();

}   // namespace cli
