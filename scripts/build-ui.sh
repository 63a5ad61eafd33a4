#!/usr/bin/env bash
# Builds the page into ui/dist, unless it was last built from the same sources: then the build tree
# keeps its embedded copy and nothing is compiled or linked again.
set -euo pipefail
cd "$(dirname "$0")/../ui"
stamp=node_modules/.moravelle-dist

sources=$(
  {
    find . \( -path ./node_modules -o -path ./dist \) -prune -o -type f -print0 | sort -z | xargs -0 sha256sum
    node --version
  } | sha256sum
)
if [[ -f dist/index.html && -f $stamp && $(<"$stamp") == "$sources" ]]; then
  echo "ui: the page is built from these sources already"
  exit 0
fi
npm run build
echo "$sources" >"$stamp"
