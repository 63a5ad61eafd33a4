#!/usr/bin/env bash
# Runs every test: the linters, clang-tidy, the core's (CTest), the fuzzers, the page's unit tests,
# then the browser tests.
# The whole output is also kept in <build>/test.log, so a failure far up a long run stays readable.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mkdir -p "$build"
log="$PWD/$build/test.log"
exec > >(tee "$log") 2>&1
trap 'status=$?; if ((status != 0)); then echo "Tests failed; the full log is $log"; fi' EXIT

./scripts/lint.sh
./scripts/tidy.sh "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
./scripts/fuzz.sh 5
if [[ -f ui/package.json ]]; then
  npm --prefix ui test
fi
if [[ -f tests/e2e/package.json ]]; then
  MORAVELLE_BUILD="$PWD/$build" npm --prefix tests/e2e test
fi
