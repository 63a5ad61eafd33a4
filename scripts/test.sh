#!/usr/bin/env bash
# Runs every test: the linters, the core's (CTest), the page's unit tests, then the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

./scripts/lint.sh
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
if [[ -f ui/package.json ]]; then
  npm --prefix ui test
fi
if [[ -f tests/e2e/package.json ]]; then
  MORAVELLE_BUILD="$PWD/$build" npm --prefix tests/e2e test
fi
