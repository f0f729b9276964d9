#!/bin/sh
# Builds every libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ (or $QUELMOR_FUZZ_BUILD_DIR) and runs each for $QUELMOR_FUZZ_SECONDS
# seconds (default 60) from its seed corpus. Exits non-zero when any target finds a fault.
#   client: the reply path, the envelope and the row readers (tests/service/fuzz)
#   report engine: the template reader and the expression evaluator (tests/printing/fuzz)
#   service: the condition parser, the routing text and the row reader (server/fuzz)
#   sheets: the .xlsx, .xls and .csv readers of import (tests/sheets/fuzz)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUELMOR_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${QUELMOR_FUZZ_SECONDS:-60}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELMOR_FUZZ=ON -DQUELMOR_FUZZ_SERVICE=ON -DQUELMOR_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

# name | program below the build folder | seed corpus below the source folder [| options]
targets="
reply|tests/service/fuzz_reply|tests/service/fuzz/corpus/reply
envelope|tests/service/fuzz_envelope|tests/service/fuzz/corpus/envelope
rows|tests/service/fuzz_rows|tests/service/fuzz/corpus/rows
template|tests/printing/fuzz_template|tests/printing/fuzz/corpus/template
expression|tests/printing/fuzz_expression|tests/printing/fuzz/corpus/expression
service_condition|server/fuzz/fuzz_service_condition|server/fuzz/corpus/condition
service_routing|server/fuzz/fuzz_service_routing|server/fuzz/corpus/routing
service_rows|server/fuzz/fuzz_service_rows|server/fuzz/corpus/rows
sheets_xlsx|tests/sheets/fuzz_sheets_xlsx|tests/sheets/fuzz/corpus/xlsx|-max_len=16384
sheets_xls|tests/sheets/fuzz_sheets_xls|tests/sheets/fuzz/corpus/xls|-max_len=16384
sheets_csv|tests/sheets/fuzz_sheets_csv|tests/sheets/fuzz/corpus/csv
"
names=$(echo "$targets" | cut -d'|' -f1 | sed '/^$/d; s/^/fuzz_/')
# shellcheck disable=SC2086
cmake --build "$build" --target $names

passed=0
failed=0
newline='
'
IFS=$newline
for line in $targets; do
  IFS=' '
  name=${line%%|*}
  rest=${line#*|}
  program=$build/${rest%%|*}
  rest=${rest#*|}
  seeds=$root/${rest%%|*}
  options=-max_len=4096
  case $rest in *"|"*) options=${rest#*|} ;; esac
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  if ASAN_OPTIONS=detect_leaks=0 "$program" -max_total_time="$seconds" $options \
      -rss_limit_mb=2048 -artifact_prefix="$build/crash-$name-" "$corpus" "$seeds" \
      >"$build/fuzz_$name.log" 2>&1; then
    passed=$((passed + 1))
    echo "fuzz_$name: $(grep -o 'Done [0-9]* runs' "$build/fuzz_$name.log" || echo done), no fault"
  else
    failed=$((failed + 1))
    echo "fuzz_$name: FAULT"
    tail -40 "$build/fuzz_$name.log"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
