#!/bin/bash
# Start-up time and resident memory of the client at its login window, as shipped (default
# settings, the X11 platform) on a virtual X display.
#   bench/bench_startup.sh [client program] [runs]     (defaults build/src/app/quelmor, 5)
# For each run: the time from starting the program until its main window (with the login
# window inside) is visible, then, two seconds later, the resident memory (RSS and PSS from
# /proc/PID/smaps_rollup). After the runs: where the last run's resident memory lies, by
# mapped file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
client=$(realpath "${1:-$root/build/src/app/quelmor}")
runs=${2:-5}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done

# a free display number, chosen by the server; kept up between the runs (-noreset)
display_file=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1600x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.05; done
display=":$(cat "$display_file")"
rm -f "$display_file"
client_pid=
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null && wait "$client_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$client_pid/smaps_rollup"; }

echo "client: $client"
for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$client" >/dev/null 2>"${TMPDIR:-/tmp}/bench_startup.client.log" &
  client_pid=$!
  until xdotool search --onlyvisible --pid "$client_pid" >/dev/null 2>&1; do
    kill -0 "$client_pid" 2>/dev/null || { echo "the client ended early" >&2; exit 1; }
    sleep 0.005
  done
  shown=$(date +%s%N)
  sleep 2
  printf 'run %d: login window after %d ms; resident %d MB (RSS), %d MB (PSS), %d MB anonymous\n' \
    "$run" $(((shown - start) / 1000000)) $(($(kb Rss) / 1024)) $(($(kb Pss) / 1024)) \
    $(($(kb Anonymous) / 1024))
  if [ "$run" = "$runs" ]; then
    echo "resident memory by mapping (last run, MB):"
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "[anonymous]") }
         $1 == "Rss:" { rss[name] += $2 }
         END { for (n in rss) if (rss[n] >= 512) printf "  %7.1f  %s\n", rss[n] / 1024, n }' \
      "/proc/$client_pid/smaps" | sort -rn | head -25
  fi
  kill "$client_pid"; wait "$client_pid" 2>/dev/null || true
  client_pid=
done
