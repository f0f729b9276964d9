#!/bin/bash
# Sets everything up on a fresh Debian 12 machine, builds, starts the service on its
# embedded SQLite store with the demonstration unit "100", and runs the client against it.
# The service stops when the client ends.
#   QUELMOR_DEMO_USER / QUELMOR_DEMO_PASSWORD: the demonstration sign-in (default demo / 888888)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Only the two programs and what they load; the test command builds the rest.
QUELMOR_BUILD_TARGETS="quelmor quelmor-service" "$root/scripts/build.sh"
build=${QUELMOR_BUILD_DIR:-$root/build}
service="$build/server/quelmor-service"
client="$build/src/app/quelmor"
service_data="$build/service-data"
listen=127.0.0.1:8610
demo_user=${QUELMOR_DEMO_USER:-demo}
demo_password=${QUELMOR_DEMO_PASSWORD:-888888}

# Whenever this script ends (the client closed, Ctrl+C, an error), the service ends with it.
service_pid=
stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT

# Seeding is repeatable: a second run gives the demonstration user the password again.
"$service" --data-dir "$service_data" seed-demo "$demo_user" "$demo_password"
"$service" --data-dir "$service_data" --listen "$listen" 2>>"$build/service.log" &
service_pid=$!
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/${listen%:*}/${listen#*:}") 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { echo "the service did not start; see $build/service.log" >&2; exit 1; }
  sleep 0.1
done
echo "service listening on $listen (log: $build/service.log)"

# The client's cfg.ini names the service and the demonstration account, unless a person
# has already set its "Service" section.
cfg=$("$client" --check | sed -n 's/^configuration: //p')
if ! grep -q '^\[Service\]' "$cfg" 2>/dev/null; then
  printf '\n[Service]\nhost=%s\nscheme=http\ndemounit=100\ndemouser=%s\ndemopwd=%s\n' \
    "$listen" "$demo_user" "$demo_password" >>"$cfg"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # No screen: log in with the demonstration account offscreen and save pictures instead.
  shots="$build/screenshots"
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): the client cannot open its window."
  echo "Logging in to the demonstration unit offscreen and saving pictures of the windows instead..."
  QT_QPA_PLATFORM=offscreen "$client" --screenshots "$shots"
  echo "Pictures of the windows and pages: $shots"
else
  "$client"
fi
