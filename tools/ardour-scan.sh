#!/usr/bin/env bash
# Lists a zelvane.vst3 bundle with Ardour's own VST3 scanner (from Debian's
# ardour package, unpacked into build/ardour by tools/setup.sh) and checks
# that it found all ten effects. The scanner exits 0 even when a plug-in
# fails, so its "Found Plugin" lines and its cache file are what count. It
# runs with a fresh home folder and --force: it trusts an old cache whenever
# the module is older than the cache, to the second. Each effect must be
# cached under its class id's text, the one projects keep, which is the same
# on Windows.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(cd "${1:?usage: ardour-scan.sh <zelvane.vst3 bundle>}" && pwd)
ardour=$repo/build/ardour/root/usr/lib/ardour7
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# shellcheck source=tools/effect-names.sh
source "$repo/tools/effect-names.sh"
# The effects' class ids as hosts print them, in effect_names' order.
class_ids=(
  66F94207CEA4595DBC4E066E483A4DBE E8CCD19E8B1355049CAA50E2F9D5FF78
  C09798FAC4425EDAB5D2BAEF40AC9953 8786100093A65F66968E6E83FF61E108
  4A8286EB40F85B25B0F47484140620E6 34E069DC12495ED39C74A0EA161C719A
  4DED2BB3870D5999841A4721B45A4EAF 165F2648ABE854EC8BD78D3A283FC595
  11EE29279FC859628CA03EC67A6D400D 65199670FC0D54E182DF2603127728EE
)

output=$(HOME=$home LD_LIBRARY_PATH=$ardour "$ardour/ardour-vst3-scanner" --force "$bundle" 2>&1)
found=$(sed -n 's/^.*Found Plugin: //p' <<<"$output")
caches=("$home"/.cache/ardour7/vst/*.v3i)
failed=false
for i in "${!effect_names[@]}"; do
  name=${effect_names[$i]}
  if ! grep -qxF "$name" <<<"$found"; then
    echo "Ardour's scanner did not list \"$name\""
    failed=true
  fi
  if [ ! -f "${caches[0]}" ] || ! grep -qF "name=\"$name\"" "${caches[0]}"; then
    echo "Ardour's scanner cached no \"$name\""
    failed=true
  elif ! grep -qF "uid=\"${class_ids[$i]}\" name=\"$name\"" "${caches[0]}"; then
    echo "Ardour's scanner cached \"$name\" under another id than ${class_ids[$i]}"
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
