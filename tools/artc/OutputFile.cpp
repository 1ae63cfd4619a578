/*
 * Passes the gathered text to the shared output set as a single write, and stops through failFile
 * when opening or finishing goes wrong.
 */
#include "OutputFile.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "AssetText.hpp"
#include "cli/OutputFile.hpp"

namespace artc {

void OutputFile::commit() {
    cli::OutputSet outputs;
    cli::OutputFile& file = outputs.open(path_);
    if (!outputs.ready()) failFile(path_, file.ok() ? outputs.problem() : file.error());
    const std::string text = text_.str();
    file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.complete();
    const std::vector<std::string> failures = outputs.finish(true);
    // The file's own error, if it has one, is reported before the set's.
    if (!failures.empty()) failFile(path_, file.ok() ? failures.front() : file.error());
}

}   // namespace artc
