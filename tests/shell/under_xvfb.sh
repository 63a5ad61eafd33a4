#!/usr/bin/env bash
# Runs a GUI test program on a virtual display with a throw-away home, so the web view's
# data never lands in the real one (nor GTK settings in dconf). Exit status 77 means skipped.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed (scripts/setup.sh installs it)"; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
GSETTINGS_BACKEND=memory HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
