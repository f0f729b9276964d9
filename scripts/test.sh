#!/bin/sh
# Sets everything up on a fresh Debian 12 machine, builds with warnings as errors and
# runs every test (benchmarks excluded). Exits non-zero on any failure.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export QUELMOR_BUILD_DIR=${QUELMOR_BUILD_DIR:-$root/build-test}
"$root/scripts/build.sh" -DQUELMOR_WERROR=ON
cd "$QUELMOR_BUILD_DIR"
"$root/scripts/with-postgres.sh" ctest --output-on-failure -LE bench -j "$(nproc)" "$@"
