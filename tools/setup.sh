#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  libfftw3-dev libspeexdsp-dev                 # the benchmarks' peers: FFTW, Speex,
  librubberband-dev libsoundtouch-dev         # Rubber Band and SoundTouch
  clang libclang-rt-14-dev                     # libFuzzer for the fuzz targets
  nodejs                                       # the editor page's script tests
)

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The browser tests (tests/browser/): Debian's Chromium, driven by the npm
# package playwright-core at the version pinned in the lock file; no browser
# is downloaded.
setup_browser_tests() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
  if ! dpkg -s chromium >/dev/null 2>&1; then
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq chromium
  fi
  if ! (cd "$dir" && node -e "
      const want = require('./package-lock.json').packages['node_modules/playwright-core'].version;
      process.exit(require('./node_modules/playwright-core/package.json').version === want ? 0 : 1);
    " 2>/dev/null); then
    (cd "$dir" && npm ci --no-audit --no-fund)
  fi
}
setup_browser_tests
