// Writes the fuzz corpus: small modules from the test builder that reach every part of the player.
// Run by hand after changing the builder's sample modules: retrace-make-player-corpus fuzz/player/corpus
#include <cstdio>
#include <string>

#include "SampleModules.hpp"

using namespace musictest;

namespace {

// The directory must already exist, since fopen creates only the file; a file of the same name is
// overwritten.
bool write(const std::string& directory, const char* name, const Bytes& bytes) {
    const std::string path = directory + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    ModuleBuilder breaks;
    breaks.speed(1).orders({0, 1, 0x80}).pattern(0, {{3, {effect(0, 0xD, 5)}}, {4, {noteOn(1, 2, 3)}}}).pattern(
        1, {{0, {noteOn(2, 1, 1)}}, {2, {effect(3, 0x4, 9), noteOn(4, 3, 12)}}, {6, {effect(5, 0xD, 0)}}});
    ModuleBuilder jumps;
    // No order entry is 0, the one pattern defined here: 40 and 0x7F have no pattern data, and the
    // other four have the high bit set.
    jumps.speed(2).orders({0x83, 0x82, 0x81, 0x80, 40, 0x7F}).pattern(0, {{0, {noteOn(0, 4, 1)}}});
    ModuleBuilder slides;
    slides.speed(3).instrument(1, instrumentWithBase(0x3F)).pattern(
        0, {{0, {noteOn(0, 0, 1, 1, 0x2, 120), noteOn(1, 7, 12, 1, 0x1, 127), noteOn(2, 4, 5, 1, 0x3, 200)}},
            {1, {effect(2, 0x5, 99), effect(0, 0xA, 49), effect(1, 0x3, 0)}}});
    Bytes truncated = variedModule().build();
    // Losing its last 7 bytes makes the image end early, and PlayerFuzz's exact-size heap block
    // exposes a read past that end.
    truncated.resize(truncated.size() - 7);
    // The && chain stops at the first failure, leaving the files already written in place.
    const bool ok = write(directory, "varied.rad", variedModule().build()) &&
                    write(directory, "busy.rad", busyModule().build()) && write(directory, "breaks.rad", breaks.build()) &&
                    write(directory, "jumps.rad", jumps.build()) && write(directory, "slides.rad", slides.build()) &&
                    write(directory, "truncated.rad", truncated);
    if (!ok) std::fprintf(stderr, "%s: cannot write the corpus\n", directory.c_str());
    return ok ? 0 : 1;
}
