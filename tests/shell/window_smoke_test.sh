#!/usr/bin/env bash
# Starts the real window on a virtual display with the simulated monitors, waits until the
# page's first call has created the database, checks the window and takes a screenshot.
# Usage: window_smoke_test.sh MORAVELLE_BINARY OUTPUT_DIR [SIM_SCENARIO]
# Exit status 77 means skipped, with the reason on standard output.
set -euo pipefail
binary=$1
out=$2
scenario=${3:-}
readonly skipped=77

if [[ -z ${MORAVELLE_SMOKE_DISPLAY:-} ]]; then
  for tool in xvfb-run xwininfo import identify; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit $skipped; }
  done
  # Until the page is built, the binary carries a placeholder that makes no calls.
  if grep -aq "the page has not been built" "$binary"; then
    echo "SKIP: the embedded page is the placeholder; run 'npm --prefix ui run build' and rebuild"
    exit $skipped
  fi
  MORAVELLE_SMOKE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

fail() { echo "FAIL: $*"; [[ -f $out/shell-smoke.log ]] && tail -n 20 "$out/shell-smoke.log"; exit 1; }

home=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

[[ -f $scenario ]] || scenario=
start=$(date +%s%N)
env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
  MORAVELLE_BLE_BACKEND=sim MORAVELLE_SIM_SCENARIO="$scenario" MORAVELLE_LOG=info \
  "$binary" >"$out/shell-smoke.log" 2>&1 &
pid=$!

db=$home/data/Moravelle/moravelle.sqlite
for ((i = 0; i < 600; i++)); do
  [[ -f $db ]] && break
  kill -0 "$pid" 2>/dev/null || { pid=; fail "the application exited before the page's first call"; }
  sleep 0.1
done
[[ -f $db ]] || fail "the page's first call did not create $db within 60 s"
echo "launch to the page's first command: $(( ($(date +%s%N) - start) / 1000000 )) ms"

# GTK adds a small hidden leader window with the same title; the visible one must be 1200x800.
listing=$(xwininfo -root -tree)
sizes=$(grep -F '"Moravelle": (' <<<"$listing" | grep -oE ' [0-9]+x[0-9]+\+' | tr -d ' +' | xargs || true)
[[ -n $sizes ]] || fail "no window titled Moravelle"
[[ " $sizes " == *" 1200x800 "* ]] || fail "window sizes are '$sizes', expected one of 1200x800"

main_rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
web_rss=$(ps -o rss= --ppid "$pid" | awk '{sum += $1} END {print sum + 0}')
echo "resident memory: $((main_rss / 1024)) MiB in the application, $(((main_rss + web_rss) / 1024)) MiB with its web processes"

# The page has drawn once the screen shows more than its background colours.
shot=$out/shell-smoke.png
for ((i = 0; i < 30; i++)); do
  import -window root "$shot" || fail "screenshot failed"
  (($(identify -format %k "$shot") > 16)) && break
  sleep 0.5
done
(($(identify -format %k "$shot") > 16)) || fail "the page drew nothing within 15 s (see $shot)"
echo "screenshot: $shot"

kill "$pid"
for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the application did not end within 5 s of SIGTERM"
pid=
echo "PASS"
