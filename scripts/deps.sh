# Sourced by run.sh and test.sh: installs the Debian packages the build and the tests use.
packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev   # build and tests
          libsdl2-dev libx11-dev libpng-dev zlib1g-dev                                 # libraries
          clang libclang-rt-14-dev valgrind clang-tidy clang-format                   # fuzzing, checks
          xvfb xauth xdotool evilwm x11-apps imagemagick file                          # the window test
          sox ffmpeg                                                                   # sound and video
          libflac-dev libopusenc-dev libebur128-dev flac opus-tools                    # the album and its readers
          g++-multilib dosbox                                                          # the DOS build and its tests
          emscripten node-acorn chromium firefox-esr)                                  # the web page

install_deps() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    # npm comes with some builds of node and as a package of its own with Debian's.
    command -v npm >/dev/null || missing+=(npm)
    if [ ${#missing[@]} -gt 0 ]; then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        echo "Installing: ${missing[*]}"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
    # The web tests' npm packages (puppeteer-core, which drives the system's Firefox), as locked.
    [ -f tests/web/node_modules/puppeteer-core/package.json ] || npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
}
