#!/usr/bin/env bash
# Runs a real Linux host on a display of its own, for opening the editor by
# hand; not part of the test run.
#
#   tools/hosts/run-host.sh qtractor|ardour DISPLAY_NUMBER [BUILD_DIR] [MINUTES]
#
# Needs Debian's qtractor or ardour, openbox and xdotool (apt-get install
# --no-install-recommends). Starts Xvfb on :DISPLAY_NUMBER (1600x1200),
# openbox, a JACK server on its dummy driver, and the host, with a home folder
# of its own whose ~/.clap and ~/.vst3 hold BUILD_DIR's zelvane.clap and
# zelvane.vst3 (default build/test). Qtractor gets an empty ALSA sequencer
# preloaded (empty_alsa_sequencer.cpp, built here): a container has no
# /dev/snd/seq. Everything ends when the host exits, after MINUTES (default
# 20), or when this script is ended. The host's output and its home are in
# the folder this prints.
#
# Drive it from another shell with DISPLAY=:N xdotool, and take pictures with
# DISPLAY=:N import -window root shot.png (xwd draws Qt's translucent popups
# black). The way to an effect's editor:
# - Qtractor: Track > Add Track, Audio, tab Plugins, Add, CLAP in the type
#   list, double-click the effect (its editor opens), OK. Until OK the track
#   does not run, so host-side changes reach the effect only after it. Then
#   right-click the effect in the track's header: Edit, Properties.
# - Ardour: Audio System JACK, Connect to JACK; Track > Add Track, Bus or
#   VCA, Add and Close; Mix; double-click the strip's empty plug-in box
#   (answer Yes to the VST3 scan), search "Zelvane", double-click the effect,
#   Insert Plugin(s); double-click it in the strip to open its editor.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
host=${1:?usage: run-host.sh qtractor|ardour DISPLAY_NUMBER [BUILD_DIR] [MINUTES]}
display=:${2:?usage: run-host.sh qtractor|ardour DISPLAY_NUMBER [BUILD_DIR] [MINUTES]}
build=$(realpath "${3:-$repo/build/test}")
minutes=${4:-20}
case $host in
qtractor | ardour) ;;
*)
  echo "unknown host $host" >&2
  exit 2
  ;;
esac

if [ -e "/tmp/.X${display#:}-lock" ]; then
  echo "display $display is taken" >&2
  exit 1
fi

work=$(mktemp -d /tmp/zelvane-host.XXXXXX)
echo "$host on $display, output and home in $work"
pids=()
stop() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM

Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME/.clap" "$HOME/.vst3" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ln -s "$build/zelvane.clap" "$HOME/.clap/"
ln -s "$build/zelvane.vst3" "$HOME/.vst3/"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# A JACK server named after the display, so that two runs never meet and no
# client starts a server of its own. Its dummy driver reports xruns all the
# time; they do no harm.
export JACK_DEFAULT_SERVER=zelvane${display#:} JACK_NO_START_SERVER=1
JACK_NO_AUDIO_RESERVATION=1 jackd -r -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
kill -0 "${pids[-1]}" 2>/dev/null || { echo "jackd did not start, see $work/jackd.log" >&2; exit 1; }

# Hosts save autosaves and sessions into their working folder.
cd "$work"
case $host in
qtractor)
  g++ -std=c++20 -O2 -shared -fPIC -o "$work/empty_alsa_sequencer.so" "$repo/tools/hosts/empty_alsa_sequencer.cpp"
  LD_PRELOAD=$work/empty_alsa_sequencer.so timeout "${minutes}m" qtractor >"$work/host.log" 2>&1 &
  ;;
ardour)
  # Ardour's first-run wizard is skipped when this mark is there.
  mkdir -p "$XDG_CONFIG_HOME/ardour7"
  touch "$XDG_CONFIG_HOME/ardour7/.a7"
  timeout "${minutes}m" ardour --no-announcements --no-splash --new "$work/session" >"$work/host.log" 2>&1 &
  ;;
esac
pids+=($!)
wait "${pids[-1]}" || true
