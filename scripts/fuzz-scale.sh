#!/usr/bin/env bash
# Fuzzes the scale's weight logic with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded time (not part of the test run).
#   bash scripts/fuzz-scale.sh [SECONDS]    (default 60)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
out="${VELMORA_FUZZ_DIR:-$here/build-fuzz}"
mkdir -p "$out/corpus-scale-poll"
cxx="${CXX_FUZZ:-clang++}"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DQT_NO_KEYWORDS -I"$here" $(pkg-config --cflags Qt6Core) \
  "$here/fuzz/scale_poll_fuzz.cpp" "$here/scale/weightlogic.cpp" \
  "$here/core/formats.cpp" "$here/core/textcodec.cpp" "$here/core/dialogs.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/scale_poll_fuzz"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1"
"$out/scale_poll_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$out/corpus-scale-poll" "$here/fuzz/corpus/scale_poll"
