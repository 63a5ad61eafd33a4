#!/usr/bin/env bash
# Runs test suites ROUNDS times (default 20) beside two CPU burners, stopping at the first failing
# round; shows whether the tests hold on a busy machine.
#   scripts/test-under-load.sh [build] [rounds] [suite...]
# The suites are those of scripts/test-suite.sh; without any, the core's, the window's and the
# browser's run, one after another in each round. `all` runs every suite in its lanes, as
# `make test` does (scripts/test.sh). Each round's output is kept in
# <build>/load-rounds/round-N-SUITE.log.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-20}
suites=("${@:3}")
((${#suites[@]})) || suites=(core window browser)
logs="$build/load-rounds"
mkdir -p "$logs"

burners=()
stop_burners() { for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_burners EXIT
for _ in 1 2; do
  (while :; do :; done) &
  burners+=($!)
done

for ((round = 1; round <= rounds; round++)); do
  for suite in "${suites[@]}"; do
    log="$logs/round-$round-$suite.log"
    run=(./scripts/test-suite.sh "$suite" "$build")
    [[ $suite == all ]] && run=(./scripts/test.sh "$build")
    if "${run[@]}" >"$log" 2>&1; then
      echo "round $round of $rounds: $suite passed"
    else
      echo "round $round of $rounds: $suite FAILED; see $log"
      exit 1
    fi
  done
done
echo "all $rounds rounds of ${suites[*]} passed beside two CPU burners"
