#!/usr/bin/env bash
# Runs one test suite over a built tree; `make test` runs them all.
#   scripts/test-suite.sh SUITE [build folder, default build]
# core     the core's tests and the packaging checks (CTest), the window tests left out
# window   the real window and web view under Xvfb (CTest label "window")
# page     the page's unit tests (Vitest)
# browser  headless Chromium against the dev server on virtual monitors
# fuzz     each fuzz target for 5 s (docs/fuzzing.md)
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:?usage: scripts/test-suite.sh core|window|page|browser|fuzz [build]}
build=${2:-build}

case $suite in
  core) ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 --label-exclude window ;;
  window) ctest --test-dir "$build" --output-on-failure --timeout 300 --label-regex window ;;
  page) npm --prefix ui test ;;
  browser) MORAVELLE_BUILD="$PWD/$build" npm --prefix tests/e2e test ;;
  fuzz) ./scripts/fuzz.sh 5 ;;
  *)
    echo "unknown suite: $suite" >&2
    exit 2
    ;;
esac
