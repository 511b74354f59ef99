#!/usr/bin/env bash
# Runs a Windows console program under Wine, headless and quiet, in the
# project's own Wine prefix (build/wine unless WINEPREFIX says otherwise).
# The prefix is made on first use; a lock keeps parallel runs from making it,
# or starting Wine, twice. Wine's server and services take seconds to start,
# so the server is started to outlive each program by a minute: a test run
# starts them once, not once per program.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$repo/build/wine}
export WINEDEBUG=-all
# No Mono or Gecko install prompts: console tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
mkdir -p "$(dirname "$WINEPREFIX")"
# Under the lock, which the server must not inherit, and with no output of
# ours held open: the server and Wine's services outlive this program, and
# whoever waits for the lock or reads our output to its end would wait for
# them too.
flock --close "$WINEPREFIX.lock" bash -c '
  wine=$0 wineserver=$1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init && "$wineserver" --wait
  fi
  # Succeeds only when no server was running: then start the services too.
  if "$wineserver" --persistent=60; then
    "$wine" wineboot
  fi' "$wine" "$wineserver" </dev/null >/dev/null 2>&1
exec "$wine" "$@"
