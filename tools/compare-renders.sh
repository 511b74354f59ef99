#!/usr/bin/env bash
# Renders the same inputs with two builds of zelvane-render side by side and
# lists every difference in exit status, words, samples, time and peak memory.
#
#   tools/compare-renders.sh OLD [NEW]     OLD, NEW: commits, or "worktree" for
#                                          the current tree (NEW's default)
#
# Each build is made in Release under build/compare-renders/<commit> (kept for
# the next run; the current tree's is brought up to date each time). The inputs,
# rendered through decay-scale by name and through a pipe into .wav and .aif
# (and into a pipe, once the renderer takes one), are the sound files under
# tests/, small files of every container and coding cut at every header byte and
# with every size field at 0, small, 0x7FFFFFFF, 0xFFFFFFFF and near 2^64, odd and
# repeated chunks, a few large ones (a 40 MiB tail, 300 chunks of 1 MiB) and what
# sox, ffmpeg and libsndfile write into files and pipes: all generated here, the
# same bytes every run. Time and memory count only past 10 % and 20 ms / 2 MB.
# The report and every run's figures (results.tsv) go to
# build/compare-renders/reports/OLD-NEW/. JOBS (default 2) renders side by side.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
cd "$(dirname "$0")/.."
old=${1:?usage: tools/compare-renders.sh OLD [NEW]}
new=${2:-worktree}
here=tools/compare-renders

missing=()
for program in sox ffmpeg /usr/bin/time cmake ninja gcc python3; do
  command -v "$program" >/dev/null || missing+=("$program")
done
[ -e /usr/include/sndfile.h ] || missing+=(libsndfile1-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "compare-renders: missing ${missing[*]} (Debian: sox ffmpeg time libsndfile1-dev cmake ninja-build gcc)" >&2
  exit 1
fi

name_of() { [ "$1" = worktree ] && echo worktree || git rev-parse --short "$1^{commit}"; }
old_build=$($here/build-renderer.sh "$old")
new_build=$($here/build-renderer.sh "$new")

work=$PWD/build/compare-renders
gcc -O1 -Wall -o $work/libsndfile-writer $here/libsndfile_writer.c -lsndfile
rm -rf $work/cases
python3 $here/make_cases.py "$PWD" $work/cases $work/libsndfile-writer

report_dir=$work/reports/$(name_of "$old")-$(name_of "$new")
mkdir -p "$report_dir"
python3 $here/compare.py "$old_build/zelvane-render" "$new_build/zelvane-render" \
  $work/cases/cases.tsv "$report_dir/report.txt" $work/libsndfile-writer "${JOBS:-2}"
if [ -s $work/cases/skipped.txt ]; then
  { echo; echo "not generated (the writer refused):"; cat $work/cases/skipped.txt; } >>"$report_dir/report.txt"
fi
