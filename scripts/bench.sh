#!/usr/bin/env bash
# Prints start-up, size and per-switch timing figures, each against its
# target where it has one ("met" or "MISSED"). Figures only: it never fails
# on a missed target.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap nmb_cleanup EXIT
# Figures are of runs without the diagnostic log unless a line says so.
unset NMB_LOG

nmb_install_packages
nmb_build_x86_64 NMBEnded empty startupbase dispatchserver language sample_skin messengersvc messengerctl >/dev/null
BIN=$NMB_BUILD/x86_64/bin
nmb_start_xvfb
BENCH_PREFIX=$NMB_BUILD/bench-prefix
nmb_prepare_prefix "$BENCH_PREFIX"

# bench_ms COMMAND...: wall time of one run, in ms with 0.01 ms.
bench_ms() {
  local s=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  local e=$EPOCHREALTIME
  awk -v s="$s" -v e="$e" 'BEGIN {printf "%.2f\n", (e - s) * 1000}'
}
bench_median() { sort -g | awk '{a[NR]=$1} END {m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.3f\n", m}'; }

# bench_median_ms RUNS COMMAND...: median wall time of the command, in ms.
bench_median_ms() {
  local runs=$1
  shift
  for _ in $(seq "$runs"); do bench_ms "$@"; done | bench_median
}

# bench_print NAME VALUE [OP LIMIT]: one figure, and whether it meets its
# target (OP is <= or >=).
bench_print() {
  if (($# < 4)); then
    printf '%-60s %12s\n' "$1" "$2"
    return
  fi
  local verdict
  verdict=$(awk -v v="$2" -v op="$3" -v l="$4" 'BEGIN {ok = (op == "<=") ? v <= l : v >= l; print ok ? "met" : "MISSED"}')
  printf '%-60s %12s   target %s %-9s %s\n' "$1" "$2" "$3" "$4" "$verdict"
}

# Start-up: the empty program, the baseline doing only the start-up's
# mandatory work (startupbase) and NMBEnded.exe, all alone in one folder
# that the product key names (no language library there), run in turn and
# in a rotating order so that a drifting load hits all three alike; the
# ratios are taken within each round.
startup_win='C:\nmb-bench'
startup_dir=$(nmb_unix_path "$startup_win")
rm -rf "$startup_dir"
mkdir -p "$startup_dir"
cp "$BIN/empty.exe" "$BIN/startupbase.exe" "$BIN/NMBEnded.exe" "$startup_dir/"
# A product key as an install leaves it: "id" and the scrambled "rc".
nmb_wine reg add 'HKCU\Software\Quorbel\NimBrel' /v id /t REG_SZ /d "$startup_win" /f >/dev/null 2>&1
nmb_wine reg add 'HKLM\Software\Quorbel\NimBrel\SuppInfo' /v aff_ /t REG_SZ /d 12 /f >/dev/null 2>&1
nmb_wine "$startup_dir/NMBEnded.exe" /install || true
runs=${BENCH_STARTUP_RUNS:-101}
# The same start-up with the diagnostic log on: NMB_LOG reaches the program
# through Wine, which passes the Unix environment on.
startup_log_win="$startup_win\\startup.log"
nmb_wine_logged() { NMB_LOG="$startup_log_win" wine "$@"; }
programs=(empty startupbase NMBEnded NMBEnded+log)
startup_run() {
  case $1 in
    NMBEnded+log) bench_ms nmb_wine_logged "$startup_dir/NMBEnded.exe" ;;
    *) bench_ms nmb_wine "$startup_dir/$1.exe" ;;
  esac
}
for p in "${programs[@]}"; do startup_run "$p" >/dev/null; done # warm the server and page cache
rm -f "$startup_dir/startup.log"
declare -A startup_times=()
for ((round = 0; round < runs; round++)); do
  for ((i = 0; i < ${#programs[@]}; i++)); do
    p=${programs[$(((round + i) % ${#programs[@]}))]}
    startup_times[$p]+="$(startup_run "$p")"$'\n'
  done
done
startup_log_lines=$(grep -c '' "$startup_dir/startup.log" 2>/dev/null || echo 0)
# startup_ratios A B: the per-round ratios A / B.
startup_ratios() {
  paste <(printf '%s' "${startup_times[$1]}") <(printf '%s' "${startup_times[$2]}") | awk '{printf "%.4f\n", $1 / $2}'
}
empty_ms=$(printf '%s' "${startup_times[empty]}" | bench_median)
base_ms=$(printf '%s' "${startup_times[startupbase]}" | bench_median)
nmb_ms=$(printf '%s' "${startup_times[NMBEnded]}" | bench_median)
nmb_log_ms=$(printf '%s' "${startup_times[NMBEnded+log]}" | bench_median)
echo
bench_print "empty Win32 program, median of $runs runs (ms)" "$empty_ms"
bench_print "startupbase (mandatory work only), median of $runs (ms)" "$base_ms"
bench_print "NMBEnded.exe with no switch, median of $runs (ms)" "$nmb_ms"
bench_print "NMBEnded.exe with no switch, NMB_LOG set, median of $runs (ms)" "$nmb_log_ms"
bench_print "start-up startupbase / empty, median of $runs paired ratios" "$(startup_ratios startupbase empty | bench_median)"
bench_print "start-up NMBEnded / empty, median of $runs paired ratios" "$(startup_ratios NMBEnded empty | bench_median)"
bench_print "start-up NMBEnded / startupbase, median of $runs paired ratios" \
  "$(startup_ratios NMBEnded startupbase | bench_median)" '<=' 1.05
bench_print "start-up with NMB_LOG / without, median of $runs paired ratios" \
  "$(startup_ratios NMBEnded+log NMBEnded | bench_median)"
bench_print "log lines a run with no switch writes" "$((startup_log_lines / runs))"
# 300 KB until elevated runs got the handle-based tree walk, the guard's
# system lists, the desktop shell's page route and the checked log open
# (about 28 KB together).
bench_print "stripped size NMBEnded.exe (bytes)" "$(stat -c %s "$BIN/NMBEnded.exe")" '<=' $((340 * 1024))
bench_print "stripped size startupbase.exe (bytes)" "$(stat -c %s "$BIN/startupbase.exe")"
bench_print "stripped size empty.exe (bytes)" "$(stat -c %s "$BIN/empty.exe")"
nmb_wine reg delete 'HKCU\Software\Quorbel' /f >/dev/null 2>&1 || true
nmb_wine reg delete 'HKLM\Software\Quorbel' /f >/dev/null 2>&1 || true

for f in "$NMB_ROOT"/scripts/bench.d/*.sh; do [ -e "$f" ] && source "$f"; done
