#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 22, AddressSanitizer and UBSan) and runs each for a fixed
# time over its corpus in tests/fuzz-corpus/<target>.
#   scripts/fuzz.sh [seconds per target, default 5] [build folder, default build-fuzz]
# New inputs a run finds are kept in <build>/fuzz-found/<target>, crashes in <build>/fuzz-crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
build=${2:-build-fuzz}
targets=(codec_fuzz scenario_fuzz args_fuzz bridge_message_fuzz update_fuzz)

# A folder configured with another clang is configured again; the inputs it found are kept.
if [[ -f $build/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-22$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
CC=clang-22 CXX=clang++-22 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORAVELLE_FUZZ=ON \
  -DMORAVELLE_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" -j 2 --target "${targets[@]}"

mkdir -p "$build/fuzz-crashes"
for target in "${targets[@]}"; do
  binary=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
  mkdir -p "$build/fuzz-found/$target"
  echo "fuzzing $target for ${seconds}s"
  # The first folder receives new inputs; the tree's corpus is only read.
  "$binary" -max_total_time="$seconds" -artifact_prefix="$build/fuzz-crashes/$target-" \
    "$build/fuzz-found/$target" "tests/fuzz-corpus/$target"
done
