#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over every C++ file the build compiles; `make check`
# runs it after the build. Any finding fails the run. A file is skipped when nothing it reads has
# changed since it last passed (see scripts/tidy.py); --all checks every file again.
#   scripts/tidy.sh [build folder, default build] [--all]
# The results are kept in $MORAVELLE_TIDY_CACHE, by default ~/.cache/moravelle-tidy. The headers a
# file includes come from the build's dependency files, so build before checking.
set -euo pipefail
exec python3 "$(dirname "$0")/tidy.py" "$@"
