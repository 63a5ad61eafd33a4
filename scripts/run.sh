#!/usr/bin/env bash
# Starts the desktop window when it is built, else the dev server.
set -euo pipefail
build=${1:-build}
if [[ -x $build/src/shell/moravelle ]]; then
  exec "$build/src/shell/moravelle"
fi
exec "$build/src/devserver/moravelle-devserver"
