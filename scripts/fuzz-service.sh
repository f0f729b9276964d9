#!/bin/sh
# Builds the service's fuzz targets with clang (libFuzzer, ASan, UBSan) in their own build
# folder and runs each for QUELMOR_FUZZ_SECONDS (default 60) from the seed corpus.
# Exits non-zero when a target finds a crash.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELMOR_FUZZ_SERVICE_BUILD_DIR:-$root/build-fuzz-service}
seconds=${QUELMOR_FUZZ_SECONDS:-60}
CXX=clang++ CC=clang cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELMOR_FUZZ_SERVICE=ON -DQUELMOR_BUILD_TESTS=OFF -DQUELMOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_service_condition fuzz_service_routing fuzz_service_rows
for target in condition routing rows; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s" >&2
  (cd "$build" && "./server/fuzz/fuzz_service_$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 \
    -print_final_stats=1 "$corpus" "$root/server/fuzz/corpus/$target")
done
