#!/bin/sh
# Sets everything up on a fresh Debian 12 machine, builds and runs the program.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${QUELMOR_BUILD_DIR:-$root/build}
client="$build/src/app/quelmor"

# Without a display the client runs its start-up checks and reports what it found.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$client" --check
fi
exec "$client"
