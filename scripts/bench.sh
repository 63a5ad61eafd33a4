#!/usr/bin/env bash
# Runs the benchmarks; docs/performance.md says what each figure means.
#   scripts/bench.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

"$build/bench/store_bench" --benchmark_filter='/100000' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
# In memory, so that the disk's commit cost stays out of the link's figures.
TMPDIR=/dev/shm "$build/bench/sync_bench"
