#!/usr/bin/env bash
# Installs what is missing, configures, builds everything into build/ with the
# sanitizers on, runs each fuzz target for a short while (tools/run-fuzz.sh;
# PELLOW_FUZZ_SECONDS each, default 15, 0 leaves them out), then every test,
# then the tests once more as a machine elsewhere has them: in German
# (de_DE.UTF-8, no LC_ variable set), in the time zone Pacific/Chatham (UTC
# +12:45 or +13:45, so the date is mostly not UTC's) and with a long private
# TMPDIR two folders deep, and last Murmel's and the sound device's tests under
# ThreadSanitizer. Each stage runs whatever the stages before it found; the
# script names every stage that failed and fails at its end. Builds and
# tests use PELLOW_JOBS jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PELLOW_JOBS:-$(nproc)}
tools/install-deps.sh
cmake -S . -B build -DPELLOW_SANITIZE=ON -DPELLOW_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

failed=()
stage() {  # stage NAME COMMAND...: runs the command, noting NAME when it fails
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  if "$@"; then
    echo "=== $name: passed ($((SECONDS - start)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

fuzz_seconds=${PELLOW_FUZZ_SECONDS:-15}
[ "$fuzz_seconds" -eq 0 ] || stage "fuzz targets" tools/run-fuzz.sh --time "$fuzz_seconds"
stage "tests" ctest --test-dir build --output-on-failure -j"$jobs"

# The second run: the machine's locale, time zone and temporary folder must
# not matter. Every LC_ variable goes, so LANG decides. It leaves out the
# fault and line-speed matrices (Faults/..., Lines/MainSimSlowLine/...):
# each cell repeats a run of a program or a worker against one fault or one
# speed of the line, whose texts, dates and files the rest of the suite
# reads as well, and together they take over half the suite's time and its
# slowest test, where CI has twenty minutes for everything.
elsewhere=$(mktemp -d "${TMPDIR:-/tmp}/pellow-tests-in-a-rather-long-temporary-folder-name-XXXXXX")
mkdir "$elsewhere/and-one-more-level"
unset_lc=()
for v in $(compgen -e); do [[ $v = LC_* || $v = LANGUAGE ]] && unset_lc+=(-u "$v"); done
stage "tests in German, time zone Pacific/Chatham, TMPDIR $elsewhere/and-one-more-level" \
  env "${unset_lc[@]}" LANG=de_DE.UTF-8 TZ=Pacific/Chatham TMPDIR="$elsewhere/and-one-more-level" \
  ctest --test-dir build --output-on-failure -j"$jobs" -E '^(Faults/|Lines/MainSimSlowLine)'
rm -rf "$elsewhere"

# Murmel's tests, the sound device's, the registry's stress test and the
# application filters' (which see the events other threads post), whose
# threads meet the GUI thread, once more under ThreadSanitizer, in a build
# folder of their own; tests that are not built there have no label and are
# left out.
tsan_targets=(modemsim test_platform_AudioOut_test test_platform_RegistryThreads_test test_platform_AppFilters_test)
for t in tests/murmel/*_test.cpp; do tsan_targets+=("test_murmel_$(basename "$t" .cpp)"); done
tsan() {
  cmake -S . -B build-tsan -DPELLOW_TSAN=ON -DPELLOW_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build-tsan -j"$jobs" --target "${tsan_targets[@]}" &&
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L 'murmel|platform'
}
stage "ThreadSanitizer" tsan

if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "all stages passed"
