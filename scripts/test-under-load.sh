#!/usr/bin/env bash
# Runs the core's test suite ROUNDS times (default 20) beside two CPU burners, stopping at the
# first failing round; shows whether the tests hold on a busy machine.
#   scripts/test-under-load.sh [build] [rounds]
# Each round's output is kept in <build>/load-rounds/round-N.log.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-20}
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
  if ctest --test-dir "$build" --output-on-failure -j 2 --timeout 300 >"$logs/round-$round.log" 2>&1; then
    echo "round $round of $rounds passed"
  else
    echo "round $round of $rounds FAILED; see $logs/round-$round.log"
    exit 1
  fi
done
echo "all $rounds rounds passed beside two CPU burners"
