#!/usr/bin/env bash
# Checks that each layer of the monitor links includes only the layers below it (src/monitor_link,
# src/omron, src/standard_bp and src/monitors each say so in their README): a layer's rank must be
# above that of every layer it includes, so siblings of one rank never include each other. The two
# protocols never include each other, and only the layers above both include either.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
  [monitor_store]=0
  [monitor_link/diagnostics]=1 [omron/protocol]=1 [standard_bp/codec]=1
  [monitor_link]=2
  [omron/transport]=3
  [omron/pairing]=4 [omron/sync]=4 [omron/clock]=4 [omron/dump]=4 [standard_bp]=4
  [monitors]=5
)
protocols=(omron standard_bp)

# The layer of a path below src/: a stage folder where the table names one, else the top folder.
layer_of() {
  local path=$1 top stage
  top=${path%%/*}
  stage=$(cut -d/ -f1-2 <<<"$path")
  if [[ -v rank[$stage] ]]; then echo "$stage"; elif [[ -v rank[$top] ]]; then echo "$top"; fi
}

is_protocol() {
  local top=${1%%/*} protocol
  for protocol in "${protocols[@]}"; do [[ $top == "$protocol" ]] && return 0; done
  return 1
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
    elif is_protocol "$used" && [[ ${layer%%/*} != "${used%%/*}" ]] && ((rank[$layer] < rank[monitors])); then
      echo "$file: the $layer layer may not include the ${used%%/*} protocol ($included)"
      status=1
    fi
  done < <(sed -n 's#^\#include "\([a-z_]*/[a-z_/]*\.h\)".*#\1#p' "$file" | sort -u)
done < <(git ls-files 'src/monitor_store/*' 'src/monitor_link/*' 'src/omron/*' 'src/standard_bp/*' 'src/monitors/*' |
  grep -E '\.(h|cpp)$')
exit $status
