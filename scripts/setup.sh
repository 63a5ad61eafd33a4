#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Idempotent:
# packages already installed are skipped, and npm ci runs only when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config ccache
  libsqlite3-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libcurl4-openssl-dev
  libsodium-dev libarchive-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libsdbus-c++-dev libsystemd-dev libcpp-httplib-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth x11-utils imagemagick poppler-utils minisign jq openssl dbus python3-bleak
  clang libclang-rt-14-dev clang-22 libclang-rt-22-dev clang-tidy-22 clang-format lld python3
  librsvg2-bin desktop-file-utils appstream lintian dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
# Node may come from elsewhere than Debian (its npm then conflicts with Debian's).
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for lock in ui/package-lock.json tests/e2e/package-lock.json; do
  [[ -f $lock ]] || continue
  dir=$(dirname "$lock")
  stamp="$dir/node_modules/.moravelle-lock"
  if [[ ! -f $stamp ]] || ! cmp -s "$lock" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund)
    cp "$lock" "$stamp"
  fi
done
