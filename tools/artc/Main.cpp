// artc: compiles the show's artwork from assets/ into C++ at build time, and draws first cuts
// of the pictures and previews of the screen while the artwork is being made.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.hpp"

namespace {
// Yields 2 rather than printing alone, so that main can return the result directly and a mistyped
// build step ends with a non-zero status.
int usage() {
    std::fputs(
        "usage: artc logo IMAGE PALETTE OUT.cpp\n"
        "       artc sprite IMAGE PALETTE OUT.cpp\n"
        "       artc path PATH OUT.cpp\n"
        "       artc scroll TEXT OUT.cpp\n"
        "       artc draw-logo IMAGE PALETTE\n"
        "       artc draw-sprite IMAGE PALETTE\n"
        "       artc preview ASSETS-DIR OUT.png [FRAME [SCALE]]\n",
        stderr);
    return 2;
}
}   // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];
    // Counts the operands after the command, so args[n] is the last valid index. Each branch tests
    // n before it indexes, and a known command with the wrong number of operands falls through to
    // usage.
    const std::size_t n = args.size() - 1;
    if (command == "logo" && n == 3) {
        artc::compileLogo(args[1], args[2], args[3]);
    } else if (command == "sprite" && n == 3) {
        artc::compileSprite(args[1], args[2], args[3]);
    } else if (command == "path" && n == 2) {
        artc::compilePath(args[1], args[2]);
    } else if (command == "scroll" && n == 2) {
        artc::compileScroll(args[1], args[2]);
    } else if (command == "draw-logo" && n == 2) {
        artc::drawLogo(args[1], args[2]);
    } else if (command == "draw-sprite" && n == 2) {
        artc::drawSprite(args[1], args[2]);
    } else if (command == "preview" && n >= 2 && n <= 4) {
        // With n at 2 the frame is 200 and the scale 3; the scale is the last operand, so giving
        // it means giving the frame too.
        artc::preview(args[1], args[2], n >= 3 ? std::atoi(args[3].c_str()) : 200,
                      n >= 4 ? std::atoi(args[4].c_str()) : 3);
    } else {
        return usage();
    }
    return 0;
}
