#!/usr/bin/env bash
# Runs a Windows console program under Wine, headless and quiet, in the
# project's own Wine prefix (build/wine unless WINEPREFIX says otherwise).
# The prefix is made on first use; a lock keeps parallel first runs from
# making it twice. Wine's server and services take seconds to start, so the
# server is started to outlive each program by a minute: a test run starts
# them once, not once per program.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$repo/build/wine}
export WINEDEBUG=-all
# No Mono or Gecko install prompts: console tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Made, and its first server gone, before any program runs in it.
  flock "$WINEPREFIX.lock" bash -c \
    '[ -f "$WINEPREFIX/system.reg" ] || { "$0" wineboot --init && "$1" --wait; } >/dev/null 2>&1' \
    "$wine" "$wineserver"
fi
# Fails harmlessly when a server for the prefix is already running.
"$wineserver" --persistent=60 2>/dev/null || true
exec "$wine" "$@"
