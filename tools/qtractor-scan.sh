#!/usr/bin/env bash
# Lists a zelvane.clap with Qtractor's own plug-in scanner (from Debian's
# qtractor package, unpacked into build/qtractor by tools/setup.sh) and checks
# that it found all ten effects, each with "GUI" among its modes. Qtractor
# asks for the editor only while scanning, through a host that offers no
# extensions, and keeps that answer: an effect listed without "GUI" can never
# open its editor there. The scanner reads "CLAP:<file>" lines on its input
# and prints one line per plug-in: CLAP|name|audio|midi|params|MODES|file|...
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
library=$(realpath "${1:?usage: qtractor-scan.sh <zelvane.clap>}")
scanner=$repo/build/qtractor/root/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# shellcheck source=tools/effect-names.sh
source "$repo/tools/effect-names.sh"

# Bounded: a plug-in that hangs in its scan must not hang the test run.
output=$(echo "CLAP:$library" | HOME=$home timeout 60 "$scanner" 2>&1) || true
listed=$(grep '^CLAP|' <<<"$output" || true)
failed=false
for name in "${effect_names[@]}"; do
  modes=$(awk -F'|' -v name="$name" '$2 == name { print $6 }' <<<"$listed")
  if [ -z "$modes" ]; then
    echo "Qtractor's scanner did not list \"$name\""
    failed=true
  elif ! grep -qx GUI <<<"${modes//,/$'\n'}"; then
    echo "Qtractor's scanner lists \"$name\" without GUI (modes: $modes)"
    failed=true
  fi
done
if [ "$(grep -c . <<<"$listed")" -ne ${#effect_names[@]} ]; then
  echo "Qtractor's scanner listed $(grep -c . <<<"$listed") plug-ins, not ${#effect_names[@]}"
  failed=true
fi
if $failed; then
  echo "$output" | tail -n 40
  exit 1
fi
echo "Qtractor's CLAP scanner lists all ${#effect_names[@]} effects of $library, each with GUI"
