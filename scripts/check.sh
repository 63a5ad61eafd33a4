#!/usr/bin/env bash
# The gate CI runs: formatting and linters, clang-tidy, then every test.
#   scripts/check.sh [build folder, default build]
# The whole output is also kept in <build>/check.log.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mkdir -p "$build"
exec > >(tee "$PWD/$build/check.log") 2>&1
./scripts/lint.sh
./scripts/tidy.sh "$build"
./scripts/test.sh "$build"
