#!/usr/bin/env bash
# The gate CI runs: formatting and linters, then every test with clang-tidy beside them.
#   scripts/check.sh [build folder, default build]
# clang-tidy only computes, while the suites mostly wait on pages and monitors; run at a lower
# priority, it takes the cores the suites leave idle rather than slowing them. Its report follows
# theirs. The whole output is also kept in <build>/check.log.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mkdir -p "$build"
exec > >(tee "$PWD/$build/check.log") 2>&1
./scripts/lint.sh

nice -n 10 ./scripts/tidy.sh "$build" >"$build/tidy.log" 2>&1 &
tidy=$!
failed=()
./scripts/test.sh "$build" || failed+=(tests)
wait "$tidy" || failed+=(clang-tidy)
echo "=== clang-tidy ==="
cat "$build/tidy.log"
if ((${#failed[@]})); then
  echo "check failed: ${failed[*]}"
  exit 1
fi
