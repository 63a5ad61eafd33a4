#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over every C++ file the build compiles;
# `make test` runs it after the build. Any finding fails the run.
#   scripts/tidy.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# clang 16 spells C++23 "c++2b"; the build's own database stays as GCC reads it.
mkdir -p "$build/tidy"
sed 's/-std=\(gnu\|c\)++23/-std=\1++2b/g' "$build/compile_commands.json" >"$build/tidy/compile_commands.json"

run-clang-tidy-16 -quiet -p "$build/tidy" -j "$(nproc)" \
  -extra-arg="-include$PWD/tools/clang-tidy/libstdcxx_compat.h" -extra-arg=-Wno-unknown-warning-option \
  "^$PWD/(src|tests|bench|tools)/"
