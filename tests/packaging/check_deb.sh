#!/usr/bin/env bash
# Packs the build tree into a .deb in a temporary folder, checks what the package installs
# and what it depends on, and runs lintian on it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/moravelle_*.deb)
[[ -f ${debs[0]} ]] || fail "no moravelle_*.deb was built"
deb=${debs[0]}

dpkg-deb --contents "$deb" >"$work/listing"
awk '{print $6}' "$work/listing" >"$work/paths"

app=app.moravelle.desktop
expected=(
  ./usr/bin/moravelle ./usr/bin/moravelle-devserver ./usr/bin/varnolite
  ./usr/share/applications/$app.desktop
  ./usr/share/metainfo/$app.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$app.svg
  ./usr/share/doc/moravelle/copyright ./usr/share/doc/moravelle/changelog.gz
  ./usr/share/doc/moravelle/examples/varnolite-sync.service
  ./usr/share/doc/moravelle/examples/varnolite-sync.timer
)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/paths" || fail "missing $path"
done

# Only the programs and their shared files: no test programs, libraries or headers.
if unexpected=$(grep -vxE '\./|\./usr/|\./usr/bin/|\./usr/bin/(moravelle|moravelle-devserver|varnolite)|\./usr/share/.*' "$work/paths"); then
  fail "unexpected entries: $unexpected"
fi
if grep -v ' root/root ' "$work/listing"; then fail "entries not owned by root"; fi
grep -E '^-rwxr-xr-x .* \./usr/bin/varnolite$' "$work/listing" >/dev/null || fail "varnolite is not executable"

depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
