// Writes the fuzz corpus: small modules from the test builder that reach every part of the player.
// Run by hand after changing the builder's sample modules:
//   build/fuzz/player/retrace-make-player-corpus fuzz/player/corpus
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "SampleModules.hpp"

using namespace musictest;

namespace {

// Writes one module; a failure is reported with the file and the system's reason.
bool write(const std::string& directory, const char* name, const Bytes& bytes) {
    const std::string path = directory + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Each step records errno straight after it fails, before another call can change it.
    int error = file == nullptr ? errno : 0;
    if (file != nullptr) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno;
        // Buffered bytes may reach the disk only here, so a full disk can show up at the close
        // alone. An earlier write error is kept, being nearer the cause.
        if (std::fclose(file) != 0 && error == 0) error = errno;
    }
    if (error != 0)
        std::fprintf(stderr, "retrace-make-player-corpus: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    return error == 0;
}

constexpr const char* usage =
    "usage: retrace-make-player-corpus DIRECTORY\n"
    "Writes the player fuzz target's seed modules into DIRECTORY, which must exist.\n";

}   // namespace

int main(int argc, char** argv) {
    // Any argument count but one leaves this empty and so ends in the usage error below. Help is
    // tested first because the later check refuses whatever starts with '-'.
    const std::string directory = argc == 2 ? argv[1] : "";
    if (directory == "--help" || directory == "-h") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || directory.empty() || directory[0] == '-') {
        std::fputs(usage, stderr);
        // A wrong call exits with 2, apart from the 1 of a failed write.
        return 2;
    }
    ModuleBuilder breaks;
    breaks.speed(1)
        .orders({0, 1, 0x80})
        .pattern(0, {{3, {effect(0, 0xD, 5)}}, {4, {noteOn(1, 2, 3)}}})
        .pattern(1, {{0, {noteOn(2, 1, 1)}}, {2, {effect(3, 0x4, 9), noteOn(4, 3, 12)}}, {6, {effect(5, 0xD, 0)}}});
    ModuleBuilder jumps;
    jumps.speed(2).orders({0x83, 0x82, 0x81, 0x80, 40, 0x7F}).pattern(0, {{0, {noteOn(0, 4, 1)}}});
    ModuleBuilder slides;
    slides.speed(3)
        .instrument(1, instrumentWithBase(0x3F))
        .pattern(0, {{0, {noteOn(0, 0, 1, 1, 0x2, 120), noteOn(1, 7, 12, 1, 0x1, 127), noteOn(2, 4, 5, 1, 0x3, 200)}},
                     {1, {effect(2, 0x5, 99), effect(0, 0xA, 49), effect(1, 0x3, 0)}}});
    Bytes truncated = variedModule().build();
    // Gives a seed whose data stops seven bytes short. The module must be at least that long, or
    // the unsigned size would wrap.
    truncated.resize(truncated.size() - 7);
    // The chain stops at the first file that fails, so one message is printed and the later seeds
    // are not written.
    const bool ok = write(directory, "varied.rad", variedModule().build()) &&
                    write(directory, "busy.rad", busyModule().build()) &&
                    write(directory, "breaks.rad", breaks.build()) && write(directory, "jumps.rad", jumps.build()) &&
                    write(directory, "slides.rad", slides.build()) && write(directory, "truncated.rad", truncated);
    return ok ? 0 : 1;
}
