#!/usr/bin/env bash
# Lists a zelvane.vst3 bundle with Ardour's own VST3 scanner (from Debian's
# ardour package, unpacked into build/ardour by tools/setup.sh) and checks
# that it found all ten effects. The scanner exits 0 even when a plug-in
# fails, so its "Found Plugin" lines and its cache file are what count. It
# runs with a fresh home folder and --force: it trusts an old cache whenever
# the module is older than the cache, to the second.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(cd "${1:?usage: ardour-scan.sh <zelvane.vst3 bundle>}" && pwd)
ardour=$repo/build/ardour/root/usr/lib/ardour7
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# shellcheck source=tools/effect-names.sh
source "$repo/tools/effect-names.sh"

output=$(HOME=$home LD_LIBRARY_PATH=$ardour "$ardour/ardour-vst3-scanner" --force "$bundle" 2>&1)
found=$(sed -n 's/^.*Found Plugin: //p' <<<"$output")
caches=("$home"/.cache/ardour7/vst/*.v3i)
failed=false
for name in "${effect_names[@]}"; do
  if ! grep -qxF "$name" <<<"$found"; then
    echo "Ardour's scanner did not list \"$name\""
    failed=true
  fi
  if [ ! -f "${caches[0]}" ] || ! grep -qF "name=\"$name\"" "${caches[0]}"; then
    echo "Ardour's scanner cached no \"$name\""
    failed=true
  fi
done
if [ "$(grep -c . <<<"$found")" -ne ${#effect_names[@]} ]; then
  echo "Ardour's scanner listed $(grep -c . <<<"$found") plug-ins, not ${#effect_names[@]}"
  failed=true
fi
if $failed; then
  echo "$output" | tail -n 40
  exit 1
fi
echo "Ardour's VST3 scanner lists all ${#effect_names[@]} effects of $bundle"
