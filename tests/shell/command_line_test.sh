#!/usr/bin/env bash
# moravelle's own options: answered and done before any display is opened.
set -uo pipefail
program=$1 version=$2
fail() { echo "shell_command_line: $*" >&2; exit 1; }
headless() { env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@"; }

out=$(headless --version) || fail "--version exited $?"
[[ $out == "moravelle $version" ]] || fail "--version said: $out"
out=$(headless --help) || fail "--help exited $?"
[[ $out == *"Usage: moravelle [OPTIONS]"* && $out == *varnolite* ]] || fail "--help said: $out"
headless --bogus >/dev/null 2>&1
status=$?
[[ $status -eq 2 ]] || fail "an unknown option exited $status, not 2"
