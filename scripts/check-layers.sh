#!/usr/bin/env bash
# Checks that each stage of the monitor link includes only the stages below it
# (src/omron/README.md): a stage's rank must not be lower than any stage it includes.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=([protocol]=0 [diagnostics]=1 [link]=2 [pairing]=3 [sync]=4 [clock]=4 [dump]=4)
status=0
while IFS= read -r file; do
  stage=$(cut -d/ -f3 <<<"$file")
  [[ -v rank[$stage] ]] || continue
  while IFS= read -r used; do
    if [[ $used != "$stage" ]] && ((rank[$used] >= rank[$stage])); then
      echo "$file: the $stage stage may not include omron/$used/"
      status=1
    fi
  done < <(sed -n 's#^\#include "omron/\([a-z_]*\)/.*#\1#p' "$file" | sort -u)
done < <(git ls-files 'src/omron/*/*.h' 'src/omron/*/*.cpp')
exit $status
