#!/usr/bin/env bash
# Checks that each layer of the monitor links includes only the layers below it (src/omron/README.md,
# src/bp_profile/README.md, src/monitors/README.md): a layer's rank must be above that of every
# layer it includes, so siblings of one rank never include each other.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
  [monitor_store]=0
  [omron/protocol]=1 [bp_profile/codec]=1
  [omron/diagnostics]=2
  [omron/link]=3
  [omron/pairing]=4 [omron/sync]=4 [omron/clock]=4 [omron/dump]=4 [bp_profile]=4
  [monitors]=5
)

# The layer of a path below src/: a stage folder where the table names one, else the top folder.
layer_of() {
  local path=$1 top stage
  top=${path%%/*}
  stage=$(cut -d/ -f1-2 <<<"$path")
  if [[ -v rank[$stage] ]]; then echo "$stage"; elif [[ -v rank[$top] ]]; then echo "$top"; fi
}

status=0
while IFS= read -r file; do
  layer=$(layer_of "${file#src/}")
  [[ -n $layer ]] || continue
  while IFS= read -r included; do
    used=$(layer_of "$included")
    [[ -n $used && $used != "$layer" ]] || continue
    if ((rank[$used] >= rank[$layer])); then
      echo "$file: the $layer layer may not include $included"
      status=1
    fi
  done < <(sed -n 's#^\#include "\([a-z_]*/[a-z_/]*\.h\)".*#\1#p' "$file" | sort -u)
done < <(git ls-files 'src/monitor_store/*' 'src/omron/*' 'src/bp_profile/*' 'src/monitors/*' | grep -E '\.(h|cpp)$')
exit $status
