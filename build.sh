#!/usr/bin/env bash
# Set-up, build and run in one step on Debian 12.
#   bash build.sh run    build Calydor8n in the release tree and run it on examples/square_plate.pde
#   bash build.sh test   build the release tree and run every test (the desktop tests each
#                        on an X display of its own, tests/WxW/desktop_session.sh), then
#                        build the AddressSanitizer + UndefinedBehaviorSanitizer tree and
#                        run the unit tests
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ pkg-config ccache
          libgtest-dev libgmock-dev libbenchmark-dev
          libwxgtk3.2-dev liblapacke-dev libopenblas-dev
          libgl-dev libglu1-mesa-dev libpng-dev libjpeg-dev libtiff-dev zlib1g-dev
          ghostscript librsvg2-bin libxml2-utils x11-common python3 python3-meshio
          tmux netcdf-bin
          xvfb dbus-daemon at-spi2-core python3-pyatspi xdotool imagemagick xclip libgl1-mesa-dri
          fonts-dejavu-core)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them first:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc)

configure() {   # configure <folder> <extra cmake arguments...>
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

build_tree() {   # build_tree <folder> <extra cmake arguments...>: every target
    configure "$@"
    cmake --build "$1" -j "$jobs"
}

release_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)

case "${1:-}" in
    run)
        install_missing
        configure build/release "${release_options[@]}"
        cmake --build build/release -j "$jobs" --target Calydor8n
        ./build/release/src/batch/Calydor8n examples/square_plate.pde
        ;;
    test)
        install_missing
        build_tree build/release "${release_options[@]}"
        (cd build/release && ctest --output-on-failure -j "$jobs")
        build_tree build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
            -DCALYDOR_SANITIZE=ON -DCALYDOR_BENCH=OFF
        (cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --output-on-failure -j "$jobs" -L unit)
        ;;
    *)
        echo "usage: bash build.sh run|test" >&2
        exit 2
        ;;
esac
