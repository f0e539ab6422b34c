#!/usr/bin/env bash
# Cross-builds the engine tests for Debian arm64 and runs them under qemu-user: the scan
# kernels' tables (NEON among them) are checked against the line-read rule on the
# architecture they are for. GoogleTest is built for arm64 from Debian's sources
# (/usr/src/googletest, package libgtest-dev) with the same cross compiler; the header-only
# JSON library is the build machine's own (nlohmann-json3-dev), found outside the arm64 root.
# Usage: tools/cross-arm64.sh [build-dir]      (default: build-arm64)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm64}
export DEBIAN_FRONTEND=noninteractive

need=()
for tool in aarch64-linux-gnu-g++:g++-aarch64-linux-gnu qemu-aarch64:qemu-user file:file; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

toolchain=$PWD/cmake/aarch64-linux-gnu.cmake
gtest=$PWD/$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
    cmake --build "$build/googletest-build" --target install >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_WITH_QT=OFF \
    -DGTest_DIR="$gtest/lib/cmake/GTest" \
    -Dnlohmann_json_DIR=/usr/share/cmake/nlohmann_json >/dev/null
cmake --build "$build" --target engine_tests
file "$build/tests/engine_tests" | grep -q "ARM aarch64" ||
    { echo "cross-arm64: engine_tests is not an arm64 program" >&2; exit 1; }
# A package made from this build holds an arm64 program and says so.
grep -q 'CPACK_DEBIAN_PACKAGE_ARCHITECTURE "arm64"' "$build/CPackConfig.cmake" ||
    { echo "cross-arm64: the package would not be labelled arm64" >&2; exit 1; }
# Every engine test, the kernel tables among them (the processor's kernel is NEON, checked
# beside the plain one). Two cases start this test program again as another user (setpriv),
# which user-mode emulation cannot follow into the new program without binfmt_misc; they run
# on the build machine's own architecture in the other stages. The placeholders of the test
# programs not built here are left out too.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" \
    -E '_NOT_BUILT$|^FileByteSource\.UnreadableFileGivesThePermissionText$|^ReadMsgBaseTest\.UnreadableFileIsReported$'
