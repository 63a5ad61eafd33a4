#!/usr/bin/env bash
# Runs a GUI test program on a virtual display with a throw-away home, so the web view's
# data never lands in the real one (nor GTK settings in dconf). Exit status 77 means skipped.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed (scripts/setup.sh installs it)"; exit 77; }
home=$(mktemp -d)
# The web view's helper processes can still be writing their caches for a moment after the
# test ends; a home that outlives them must not turn a passing test into a failing one.
remove_home() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$home" 2>/dev/null && return
    sleep 0.5
  done
  echo "note: could not remove $home" >&2
}
trap remove_home EXIT
GSETTINGS_BACKEND=memory HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
