#!/bin/sh
# Sets everything up on a fresh Debian 12 machine, builds and runs the program.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${QUELMOR_BUILD_DIR:-$root/build}
echo "Built into $build:"
find "$build" -maxdepth 3 -type f -name '*.a' -o -maxdepth 3 -type f -perm -u+x -name 'quelmor*' | sort
