#!/bin/sh
# Configures and builds into build/ (or $QUELMOR_BUILD_DIR). Extra arguments go to cmake.
# QUELMOR_BUILD_TARGETS names the targets to build (default: all of them).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELMOR_BUILD_DIR:-$root/build}
# ccache, where the machine has it, only speeds up rebuilds in several checkouts
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher "$@" >/dev/null
# shellcheck disable=SC2086 # the target list is split into words on purpose
cmake --build "$build" ${QUELMOR_BUILD_TARGETS:+--target $QUELMOR_BUILD_TARGETS}
