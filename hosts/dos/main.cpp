// RETRACE.EXE: the show on the machine it describes.
#include <new>

#include "dos/DosPlatform.hpp"
#include "show/Show.hpp"

namespace {
// Built at start-up in the cleared memory past the image: as initialised data it would double the file.
alignas(show::Core) std::uint8_t coreStorage[sizeof(show::Core)];
dos::DosPlatform machine;
}   // namespace

extern "C" [[noreturn]] void dosMain() {
    show::runShow(*new (coreStorage) show::Core(), machine);
    // runShow ends in the show's own terminate call, which does not come back; should a run ever
    // return here, it still ends as a DOS program must.
    machine.dosTerminate(0);
    for (;;) {}
}
