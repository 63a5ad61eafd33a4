#!/usr/bin/env bash
# Runs every test suite of scripts/test-suite.sh over a built tree: the page's and the core's (with
# the packaging checks) in one lane; the browser's, the window's and the fuzzers' in another.
#   scripts/test.sh [build folder, default build]
# The browser and window suites mostly wait for the page and the virtual monitors, so their lane
# fills the cores the other leaves idle. Each suite's output is shown whole when it ends and kept
# in <build>/test-logs/SUITE.log; the whole run's in <build>/test.log, so a failure far up a long
# run stays readable.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

logs="$build/test-logs"
mkdir -p "$logs"
log="$PWD/$build/test.log"
exec > >(tee "$log") 2>&1

# Runs suites one after another; the lane goes on past a failure so that every suite reports.
lane() {
  local failed=0
  for suite; do
    local started=$SECONDS
    if ./scripts/test-suite.sh "$suite" "$build" >"$logs/$suite.log" 2>&1; then
      echo "$suite" >>"$logs/passed"
    else
      echo "$suite" >>"$logs/failed"
      failed=1
    fi
    { echo "=== $suite suite ($((SECONDS - started)) s) ==="; cat "$logs/$suite.log"; } | flock "$logs" cat
  done
  return "$failed"
}

rm -f "$logs/passed" "$logs/failed"
lane page core &
core_lane=$!
lane browser window fuzz &
browser_lane=$!
wait "$core_lane" || true
wait "$browser_lane" || true

count() { if [[ -f $1 ]]; then wc -l <"$1"; else echo 0; fi; }
passed=$(count "$logs/passed")
failed=$(count "$logs/failed")
if ((failed)); then
  echo "failed suites: $(paste -sd ' ' "$logs/failed"); the full log is $log"
fi
echo "suites: $passed passed, $failed failed"
((failed == 0))
