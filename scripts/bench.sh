#!/usr/bin/env bash
# Prints start-up, size and per-switch timing figures. Figures only: no
# pass or fail.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap nmb_cleanup EXIT

nmb_install_packages
nmb_build_x86_64 >/dev/null
BIN=$NMB_BUILD/x86_64/bin
nmb_start_xvfb
BENCH_PREFIX=$NMB_BUILD/bench-prefix
nmb_prepare_prefix "$BENCH_PREFIX"
nmb_unmanaged_windows

# bench_median_ms RUNS COMMAND...: median wall time of the command, in ms.
bench_median_ms() {
  local runs=$1
  shift
  local times=() s e
  for _ in $(seq "$runs"); do
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    e=$(date +%s%N)
    times+=($(((e - s) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f\n", m / 1000}'
}

bench_print() { printf '%-58s %14s   (target %s)\n' "$1" "$2" "$3"; }

# Both programs alone in one folder: beside the build's nimbrel.exe and
# language.dll, NMBEnded.exe would take the folder for an install and run
# the language library at every start.
startup_dir=$(nmb_unix_path 'C:\nmb-bench')
rm -rf "$startup_dir"
mkdir -p "$startup_dir"
cp "$BIN/empty.exe" "$BIN/NMBEnded.exe" "$startup_dir/"
runs=${BENCH_RUNS:-31}
nmb_wine "$startup_dir/empty.exe" || true  # warm the server and page cache
nmb_wine "$startup_dir/NMBEnded.exe" || true
empty_ms=$(bench_median_ms "$runs" nmb_wine "$startup_dir/empty.exe")
nmb_ms=$(bench_median_ms "$runs" nmb_wine "$startup_dir/NMBEnded.exe")
echo
bench_print "empty Win32 program, median of $runs runs (ms)" "$empty_ms" "-"
bench_print "NMBEnded.exe with no switch, median of $runs runs (ms)" "$nmb_ms" "-"
bench_print "start-up ratio NMBEnded / empty" "$(awk -v a="$nmb_ms" -v b="$empty_ms" 'BEGIN{printf "%.3f", a/b}')" "<= 1.10"
nmb_size=$(stat -c %s "$BIN/NMBEnded.exe")
empty_size=$(stat -c %s "$BIN/empty.exe")
bench_print "stripped size NMBEnded.exe (bytes)" "$nmb_size" "-"
bench_print "stripped size empty.exe (bytes)" "$empty_size" "-"
bench_print "size ratio NMBEnded / empty" "$(awk -v a="$nmb_size" -v b="$empty_size" 'BEGIN{printf "%.2f", a/b}')" "<= 1.5"

for f in "$NMB_ROOT"/scripts/bench.d/*.sh; do [ -e "$f" ] && source "$f"; done
