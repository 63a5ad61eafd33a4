#!/usr/bin/env bash
# Builds the signed update package of a build and the release manifest that offers it.
#   packaging/release.sh BUILD_DIR SECRET_KEY BASE_URL OUT_DIR [NOTES]
# BUILD_DIR  a configured and built tree (its install rules make the package's contents)
# SECRET_KEY the minisign secret key of the release key pair (see docs/releasing.md)
# BASE_URL   the HTTPS folder the package will be served from
# OUT_DIR    receives the package, its .minisig and manifest.json
set -euo pipefail

if (($# < 4)); then
  sed -n 2,8p "$0" >&2
  exit 2
fi
build=$1 secret_key=$2 base_url=${3%/} out=$4 notes=${5:-}
[[ $base_url == https://* ]] || { echo "release: BASE_URL must be an https: address" >&2; exit 2; }

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
public_key=$(cache_value MORAVELLE_UPDATE_PUBKEY)
# The build's own processor, as its updater names it; not this machine's.
arch=$(cache_value MORAVELLE_ARCH)
[[ -n $version && -n $public_key && -n $arch ]] || { echo "release: $build is not a configured Moravelle build" >&2; exit 2; }
name="moravelle-$version-linux-$arch.tar.gz"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The package holds one version folder: bin/moravelle and whatever else the install rules add.
cmake --install "$build" --prefix "$work/stage" >/dev/null
[[ -x $work/stage/bin/moravelle ]] || { echo "release: the install tree has no bin/moravelle" >&2; exit 1; }
mkdir -p "$out"
tar --sort=name --owner=0 --group=0 --numeric-owner -czf "$out/$name" -C "$work/stage" .

# The updater installs the package only when this signed comment names the release it was
# offered and its own architecture, exactly in this form.
minisign -S -s "$secret_key" -m "$out/$name" -t "moravelle $version linux-$arch"
# Refuse to publish what this build's own updater would reject.
printf '%s' "$public_key" | base64 -d >"$work/release.pub"
minisign -V -q -p "$work/release.pub" -m "$out/$name"

jq -n --arg version "$version" --arg notes "$notes" --arg date "$(date -u +%Y-%m-%dT%H:%M:%SZ)" \
  --arg platform "linux-$arch-tarball" --arg url "$base_url/$name" \
  --arg signature "$(base64 -w0 "$out/$name.minisig")" \
  '{version: $version, notes: $notes, pub_date: $date,
    platforms: {($platform): {url: $url, signature: $signature}}}' >"$out/manifest.json"
echo "release: $out/$name, $out/$name.minisig, $out/manifest.json"
