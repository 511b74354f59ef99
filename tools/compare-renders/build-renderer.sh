#!/usr/bin/env bash
# Builds one commit's zelvane-render and zelvane.clap in Release, or the
# current tree's for "worktree", and prints the folder that holds them. A
# commit's build is kept under build/compare-renders/<commit>, so a second
# comparison with it builds nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
revision=${1:?usage: build-renderer.sh COMMIT|worktree}
cache=build/compare-renders

if [ "$revision" = worktree ]; then
  source_dir=.
  build_dir=$cache/worktree
else
  commit=$(git rev-parse --verify "$revision^{commit}")
  source_dir=$cache/$commit/source
  build_dir=$cache/$commit/build
  if [ -e "$cache/$commit/built" ]; then
    echo "$PWD/$build_dir"
    exit 0
  fi
  rm -rf "$cache/$commit"
  mkdir -p "$source_dir"
  git archive "$commit" | tar -x -C "$source_dir"
fi

{
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELVANE_TESTS=OFF -DZELVANE_BENCHMARKS=OFF
  cmake --build "$build_dir" -j 4 --target zelvane-render zelvane_clap
} >&2
[ "$revision" = worktree ] || touch "$cache/$commit/built"
echo "$PWD/$build_dir"
