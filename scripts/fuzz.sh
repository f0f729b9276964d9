#!/bin/sh
# Builds the protocol fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ (or $QUELMOR_FUZZ_BUILD_DIR) and runs each for $QUELMOR_FUZZ_SECONDS
# seconds (default 60) from its seed corpus. Exits non-zero when any target finds a fault.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELMOR_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${QUELMOR_FUZZ_SECONDS:-60}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELMOR_FUZZ=ON -DQUELMOR_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets="reply envelope rows"
for t in $targets; do cmake --build "$build" --target "fuzz_$t"; done
passed=0
failed=0
for t in $targets; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  cp "$root"/tests/service/fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  if ASAN_OPTIONS=detect_leaks=0 "$build/tests/service/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=4096 \
      -artifact_prefix="$build/crash-$t-" "$corpus" >"$build/fuzz_$t.log" 2>&1; then
    passed=$((passed + 1))
    echo "fuzz_$t: $(grep -c '' "$build/fuzz_$t.log") log lines, no fault"
  else
    failed=$((failed + 1))
    echo "fuzz_$t: FAULT"
    tail -40 "$build/fuzz_$t.log"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
