#!/usr/bin/env bash
# Restores thousands of damaged station backups (cut short, bits flipped,
# blocks spliced) with velmora-tool built under AddressSanitizer: every run
# must end by itself with its status and message, leave nothing behind on a
# failure, and give a database that passes gfix -v -full on a success. Not
# part of the test run (the suite runs a few cases of the same test).
#
#   bash scripts/restore-fuzz.sh [CASES]     (default 3000; about a second each)
#
# VELMORA_RESTORE_FUZZ_SEED sets the seed; the build goes to build-asan/
# (VELMORA_ASAN_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cases="${1:-3000}"
build="${VELMORA_ASAN_BUILD_DIR:-$here/build-asan}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" >/dev/null
cmake --build "$build" -j"${VELMORA_JOBS:-3}" --target velmora-tool store_restore_fuzz_test
# Leaks at exit are the libraries' (Qt, the engine), not a restore's fault;
# any other report ends the tool with status 86, which the test counts as a crash.
export ASAN_OPTIONS="detect_leaks=0:exitcode=86:abort_on_error=0"
export QT_QPA_PLATFORM=offscreen
export VELMORA_RESTORE_FUZZ_CASES="$cases"
"$build/tests/store/store_restore_fuzz_test" | grep -E '^restore of damaged|Failure|FAILED|PASSED'
