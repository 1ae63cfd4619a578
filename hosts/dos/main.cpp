// RETRACE.EXE: the show on the machine it describes.
#include <new>

#include "dos/DosPlatform.hpp"
#include "show/Show.hpp"

namespace {
// Built at start-up in the cleared memory past the image: as initialised data it would double the file.
alignas(show::Core) std::uint8_t coreStorage[sizeof(show::Core)];
dos::DosPlatform machine;
}  // namespace

extern "C" [[noreturn]] void dosMain() {
    show::runShow(*new (coreStorage) show::Core(), machine);
    machine.dosTerminate(0);   // the show terminates itself; this is never reached
    for (;;) {
    }
}
