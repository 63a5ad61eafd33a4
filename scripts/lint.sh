#!/usr/bin/env bash
# Checks formatting and lint rules of the whole tree; `make check` runs it first.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.cpp' '*.h' '*.h.in' | xargs -0 clang-format --dry-run --Werror
./scripts/check-layers.sh
npm --prefix ui run --silent lint
npm --prefix tests/e2e run --silent lint
