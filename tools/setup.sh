#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  libsndfile1-dev                              # the renderer's WAV, FLAC and AIFF files
  acl                                          # setfacl and getfacl, for its tests of files with an ACL
  libfftw3-dev libspeexdsp-dev                 # the benchmarks' peers: FFTW, Speex,
  librubberband-dev libsoundtouch-dev         # Rubber Band and SoundTouch
  clang libclang-rt-14-dev                     # libFuzzer for the fuzz targets
  clang-format                                 # the C++ format check
  nodejs                                       # the editor page's script tests
  libwebkit2gtk-4.1-dev libgtk-3-dev           # the Linux web view: headers only, never linked
  libwebkit2gtk-4.1-0 libgtk-3-0 libgl1-mesa-dri  # what the view loads when the editor opens
  xvfb libx11-dev libxtst-dev imagemagick      # its tests: a display, a host window, input, pictures,
  openbox                                      # a window manager on a second display,
  xsettingsd                                   # display settings that scale GTK by 2,
  dbus-x11                                     # dbus-launch, which autolaunches a session bus where
                                               # a display has none, as users' X sessions do,
  dbus-daemon dbus-bin                         # buses of the tests' own, and dbus-send to ask them,
  libgtk2.0-0 libgtk-4-1                       # and hosts that run another GTK
  libglibmm-2.4-1v5 libsigc++-2.0-0v5          # what Ardour's VST3 scanner links
)

# The Windows build: MinGW-w64 in its POSIX-threads variant, and Wine to run
# its console tests. Wine's recommended packages (graphics, sound, fonts) are
# left out; console programs need none of them.
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)

# What Qtractor's plug-in scanner links: Qt's core library alone (its
# recommended translations are not needed).
qtractor_scan_packages=(libqt6core6)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
updated=false

# Another package manager may hold apt's locks for a while (a freshly booted
# machine runs its automatic updates): apt-get waits up to ten minutes for
# dpkg's lock, and update_package_lists as long for the package lists' lock,
# which apt-get update takes without waiting.
apt_get=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600)
update_package_lists() {
  local output
  for _ in $(seq 600); do
    if output=$("${sudo_cmd[@]}" env LC_ALL=C apt-get update -qq 2>&1); then
      [ -z "$output" ] || printf '%s\n' "$output"
      return 0
    fi
    grep -q 'Could not get lock' <<<"$output" || break
    sleep 1
  done
  printf '%s\n' "$output" >&2
  return 1
}

install_missing() {  # apt-get options, then --, then packages
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  local missing=()
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  if ! $updated; then
    update_package_lists
    updated=true
  fi
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -qq "${options[@]}" "${missing[@]}"
}

install_missing -- "${packages[@]}"
install_missing --no-install-recommends -- "${windows_packages[@]}"
install_missing --no-install-recommends -- "${qtractor_scan_packages[@]}"

# The id D-Bus names this machine by, which a bus autolaunched on a display
# is announced under: Debian's own installs have it, a bare container may not.
# An /etc/machine-id that is there but empty is left so: it marks an image
# whose clones each make their own id as they first boot.
if [ ! -e /etc/machine-id ] && [ ! -s /var/lib/dbus/machine-id ]; then
  echo "This machine has no D-Bus machine id: writing one to /var/lib/dbus/machine-id"
  "${sudo_cmd[@]}" dbus-uuidgen --ensure
fi

# The browser tests (tests/browser/): Debian's Chromium, driven by the npm
# package playwright-core at the version pinned in the lock file; no browser
# is downloaded.
install_missing -- chromium
browser_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if ! (cd "$browser_tests" && node -e "
    const want = require('./package-lock.json').packages['node_modules/playwright-core'].version;
    process.exit(require('./node_modules/playwright-core/package.json').version === want ? 0 : 1);
  " 2>/dev/null); then
  (cd "$browser_tests" && npm ci --no-audit --no-fund)
fi

# The hosts' own plug-in scanners: a Debian package is downloaded, not
# installed (nothing of the DAW is needed, nor its dependencies), and unpacked
# into build/<package>, unless the scanner is there already.
unpack_package() {  # package, then the scanner's path inside the package
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/build/$1"
  [ -x "$dir/root/$2" ] && return 0
  mkdir -p "$dir"
  (cd "$dir" && rm -f "$1"_*.deb &&
    { apt-get download -qq "$1" || { update_package_lists && apt-get download -qq "$1"; }; } &&
    dpkg -x "$1"_*.deb root)
}
# Ardour's VST3 scanner, for tools/ardour-scan.sh.
unpack_package ardour usr/lib/ardour7/ardour-vst3-scanner
# Qtractor's CLAP scanner, for tools/qtractor-scan.sh.
unpack_package qtractor usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
