#!/usr/bin/env bash
# Times the inner loop on this machine, for docs/performance.md:
#   1. `make test` after a one-line change to one core file (the tree built before);
#   2. `make check` in a fresh clone at another path (the machine built this tree before).
#   scripts/measure-loop.sh
# The load average is printed beside each figure: other builds on the machine inflate them.
set -euo pipefail
cd "$(dirname "$0")/.."
core_file=src/db/readings.cpp

make build >/dev/null
saved=$(mktemp)
cp "$core_file" "$saved"
restore() { cp "$saved" "$core_file"; rm -f "$saved"; }
trap restore EXIT
# A declaration, not a comment: the compiler must see a change, as ccache would otherwise hit.
echo "namespace { [[maybe_unused]] constexpr int loop_probe = $(date +%s); }" >>"$core_file"
echo "load before: $(uptime)"
started=$SECONDS
make test >/tmp/moravelle-measure-test.log 2>&1
echo "make test after a one-line change: $((SECONDS - started)) s (log /tmp/moravelle-measure-test.log)"
restore
trap - EXIT

clone=$(mktemp -d)
git clone -q . "$clone/moravelle"
echo "load before: $(uptime)"
started=$SECONDS
make -C "$clone/moravelle" check >/tmp/moravelle-measure-check.log 2>&1
echo "make check in a fresh clone: $((SECONDS - started)) s (log /tmp/moravelle-measure-check.log)"
rm -rf "$clone"
