#!/usr/bin/env bash
# Runs every test: the C++ format check, the Release build with warnings as
# errors (its GUI tests on a bare X display and again on one with a window
# manager), the editor page in a real browser against that build, a short
# bounded run of the fuzz targets, the tests of code shared between threads
# under ThreadSanitizer, the unit tests again built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

# Every C++ file is formatted as .clang-format says (a few seconds); the
# page's files under editor/html/ keep their own style.
git ls-files -z '*.cpp' '*.h' '*.c' '*.cc' ':!editor/html/' |
  xargs -0 -P "$jobs" -n 20 clang-format --dry-run --Werror

# The editor's own Linux view is tested in X11 windows (tests/gui/): Xvfb
# displays of our own, on numbers Xvfb itself finds free and reports (so a
# display another program starts at the same time is never taken), ended
# when this script ends. Every test sees a bare display; the GUI tests run
# again on a second one with a window manager (openbox), as users' displays
# have. The cases of a display whose own settings scale GTK (label
# scaled_display) serve those settings themselves, which would scale every
# editor started on that display: they run alone on a third, bare, display
# and a fourth with openbox.
scratch=$(mktemp -d)
pids=()
# When a process started, in clock ticks after the boot; fails once it is gone.
start_time() {  # pid
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${stat##*) }"
  echo "${fields[19]}"
}
run_started=$(start_time $$)
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
wait_for_file() {  # file, what it waits for
  for _ in $(seq 100); do
    [ -s "$1" ] && return
    sleep 0.1
  done
  echo "$2 did not start"
  exit 1
}
# -noreset: an X server resets when its last client leaves and refuses the
# connections that come while it does, and a bare display has no client
# between two tests, or between two connections of one test.
start_xvfb() {  # the file that receives the display's number
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$1" >/dev/null 2>&1 &
  pids+=($!)
  wait_for_file "$1" Xvfb
}
# openbox with the project's own settings and no session manager, so that a
# run from a desktop's terminal neither registers with that desktop's session
# nor takes the developer's own focus settings.
start_managed_xvfb() {  # the file that receives the display's number
  start_xvfb "$1"
  DISPLAY=":$(head -n 1 "$1")" openbox --sm-disable --config-file tools/openbox-rc.xml \
    --startup "sh -c 'echo started >$1.openbox'" >/dev/null 2>&1 &
  pids+=($!)
  wait_for_file "$1.openbox" openbox
}
start_xvfb "$scratch/bare"
export DISPLAY=":$(head -n 1 "$scratch/bare")"
start_managed_xvfb "$scratch/managed"
managed_display=":$(head -n 1 "$scratch/managed")"
start_xvfb "$scratch/scaled-bare"
start_managed_xvfb "$scratch/scaled-managed"
displays=("$DISPLAY" "$managed_display" ":$(head -n 1 "$scratch/scaled-bare")"
  ":$(head -n 1 "$scratch/scaled-managed")")
# The processes started since this script began on one of its displays,
# but the displays and their window managers and this shell: as "pid name".
started_on_our_displays() {
  local process pid started variable display
  for process in /proc/[0-9]*; do
    pid=${process#/proc/}
    [[ " ${pids[*]} $$ $BASHPID " == *" $pid "* ]] && continue
    started=$(start_time "$pid") && ((started >= run_started)) || continue
    while IFS= read -r -d '' variable; do
      for display in "${displays[@]}"; do
        if [ "$variable" = "DISPLAY=$display" ]; then
          echo "$pid $(cat "$process/comm" 2>/dev/null)"
          break 2
        fi
      done
    done 2>/dev/null <"$process/environ" || true
  done
}
# Nothing the tests started on those displays outlives them: no editor or
# WebKit process of a host that ended, no session bus or accessibility
# service started for one. What ends on its own does so within seconds.
expect_nothing_left_on_our_displays() {
  local left
  for _ in $(seq 30); do
    left=$(started_on_our_displays)
    [ -z "$left" ] && return
    sleep 1
  done
  echo "left running on this script's displays:"
  echo "$left"
  exit 1
}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVANE_WERROR=ON
cmake --build build/test
# Neither library links GTK or WebKitGTK: only the editor's own process
# loads them, when an editor opens.
for library in build/test/zelvane.clap build/test/zelvane.vst3/Contents/x86_64-linux/zelvane.so; do
  if readelf -d "$library" | grep -E 'NEEDED.*(gtk|gdk|webkit|javascriptcore|glib|gobject|X11)'; then
    echo "$library links GTK or WebKitGTK"
    exit 1
  fi
done
# A few renderer tests act as another user or bind-mount a folder, which
# takes root: run as root (as CI is), every test must find what it needs and
# fails rather than skips without it; run by a user, those tests skip in the
# suite and run again here through sudo, as tools/setup.sh installs through it.
if [ "$(id -u)" -eq 0 ]; then
  export ZELVANE_PRIVILEGED_TESTS=required
fi
ctest --test-dir build/test --output-on-failure -j "$jobs" -LE scaled_display
if [ "$(id -u)" -ne 0 ]; then
  sudo env ZELVANE_PRIVILEGED_TESTS=required build/test/tests/render_tests --gtest_filter='RendererFiles.*'
fi
DISPLAY=$managed_display ctest --test-dir build/test --output-on-failure -L gui
run_scaled_display_tests() {  # the build folder
  for scaled in scaled-bare scaled-managed; do
    DISPLAY=":$(head -n 1 "$scratch/$scaled")" ctest --test-dir "$1" --output-on-failure -L scaled_display
  done
}
run_scaled_display_tests build/test

# Each folder includes only what its row of the README's layout table allows.
tools/check-includes.sh

# An outside VST3 host's view of zelvane.vst3: Ardour's scanner lists all ten
# effects (well under a second).
tools/ardour-scan.sh build/test/zelvane.vst3
# An outside CLAP host's view of zelvane.clap: Qtractor's own scanner lists
# all ten effects, each with its editor ("GUI"), in about a second.
tools/qtractor-scan.sh build/test/zelvane.clap

# The editor page's scripts under Node: the CBOR codec against the same table
# of cases as the C++ writer, and the UI library's parts that need no browser.
node --test tests/editor/page/

# The editor page in headless Chromium, served by and talking to build/test's
# zelvane.clap through its bridge host; screenshots go to build/browser-artifacts.
(cd tests/browser && ZELVANE_BRIDGE_HOST="$PWD/../../build/test/webview_bridge_host" \
  ZELVANE_CLAP_PATH="$PWD/../../build/test/zelvane.clap" node --test --test-concurrency=2)

# The fuzz targets side by side, each on arbitrary bytes for a minute and a
# half (on two cores, as much processor time as a minute alone gives it),
# starting from the committed seed documents; inputs they discover stay in
# build/fuzz. A crash stops the script and leaves its input in build/fuzz/
# for a regression test.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZELVANE_WERROR=ON -DZELVANE_FUZZ=ON
cmake --build build/fuzz
start_fuzz() {  # target, then its seed directories
  local target=$1
  shift
  mkdir -p "build/fuzz/corpus/$target"
  "build/fuzz/tests/fuzz/${target}_fuzz" -max_total_time=90 -timeout=10 -artifact_prefix=build/fuzz/ \
    "build/fuzz/corpus/$target" "$@" >"build/fuzz/${target}_fuzz.log" 2>&1 &
  fuzzers+=("$!:$target")
}
# The CBOR reader, and the state readers of every effect (saved state and
# page edits, with the CBOR seeds as extra page messages); the renderer's
# reading of a pipe's header, on streams past 64 KiB too, so that a flood of
# chunks fits, and its walk over a file's chunks.
fuzzers=()
start_fuzz cbor tests/fuzz/corpus/cbor
start_fuzz state tests/fuzz/corpus/state tests/fuzz/corpus/cbor
start_fuzz piped_header tests/fuzz/corpus/piped_header -max_len=262144
fuzz_failed=0
for fuzzer in "${fuzzers[@]}"; do
  target=${fuzzer#*:}
  if wait "${fuzzer%%:*}"; then
    tail -n 2 "build/fuzz/${target}_fuzz.log"
  else
    tail -n 60 "build/fuzz/${target}_fuzz.log"
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" -eq 0 ] || exit 1

# The web message queue with two producer threads and the drain, and the
# editor's wake-up thread against the main thread.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVANE_WERROR=ON -DZELVANE_TSAN=ON
cmake --build build/tsan
ctest --test-dir build/tsan --output-on-failure

# Optimised as the sanitizers' own guides advise (-O1) and with the line
# tables their reports name lines from (-g1): it builds in about half the
# time -O2 with full debugging information takes.
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DZELVANE_WERROR=ON -DZELVANE_SANITIZE=ON -DZELVANE_BENCHMARKS=OFF
cmake --build build/sanitize
# AddressSanitizer returns null for a request it cannot serve, as malloc
# does, so the tests of refused memory run here too.
ASAN_OPTIONS=allocator_may_return_null=1 ctest --test-dir build/sanitize --output-on-failure -j "$jobs" \
  -LE scaled_display
ASAN_OPTIONS=allocator_may_return_null=1 run_scaled_display_tests build/sanitize
expect_nothing_left_on_our_displays

# A Windows DLL of ours imports no MinGW runtime DLL (those are all named
# lib*.dll; the runtime is linked in) and exports the CLAP entry and the
# engine's C interface alone, the VST3 bundle's library its module entry
# points besides.
check_windows_library() {
  local dump extra=${2:-}
  dump=$(x86_64-w64-mingw32-objdump -p "$1")
  if grep -E 'DLL Name: lib' <<<"$dump"; then
    echo "$1 needs MinGW's runtime DLLs"
    exit 1
  fi
  if sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk 'NR > 1 && NF { print $NF }' |
      grep -vE "^(clap_entry|brindlecove_zelvane_[A-Za-z_]+${extra:+|$extra})\$"; then
    echo "$1 exports more than it should"
    exit 1
  fi
}

# The Windows build under Wine. Every effect is rendered through the Windows
# zelvane.clap and held against the Linux one from build/test (the same
# effects, audio within float tolerance, saved state byte for byte); then the
# Windows unit tests run, the VST3 test host on the Windows zelvane.vst3
# among them.
windows_tests() {
  tools/build-windows.sh
  check_windows_library build/windows/zelvane.clap
  check_windows_library build/windows/zelvane.vst3/Contents/x86_64-win/zelvane.vst3 'GetPluginFactory|InitDll|ExitDll'
  build/test/tests/zelvane_render_effects build/test/effect_renders.txt
  tools/wine-run.sh build/windows/zelvane_render_effects.exe build/windows/effect_renders.txt
  build/test/tests/zelvane_compare_renders build/test/effect_renders.txt build/windows/effect_renders.txt
  ctest --test-dir build/windows --output-on-failure -j "$jobs"
}
windows_tests
