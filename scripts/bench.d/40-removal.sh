# shellcheck shell=bash
# /remove with nothing to schedule, and how long /delete takes until the
# exe and its script are both gone (2000 ms of that is the fixed wait after
# starting the script).
removal_runs=${BENCH_RUNS:-31}
removal_ms=$(bench_median_ms "$removal_runs" nmb_wine "$startup_dir/NMBEnded.exe" /remove)

removal_dir_win='C:\nmb-bench-delete'
removal_dir_unix=$(nmb_unix_path "$removal_dir_win")
removal_delete_once() {
  mkdir -p "$removal_dir_unix"
  cp "$BIN/NMBEnded.exe" "$removal_dir_unix/"
  nmb_wine "$removal_dir_win\\NMBEnded.exe" /delete >/dev/null 2>&1 || true
  for _ in $(seq 300); do
    [ -e "$removal_dir_unix/NMBEnded.exe" ] || [ -e "$removal_dir_unix/NMBEnded.bat" ] || return 0
    sleep 0.05
  done
}
removal_delete_ms=$(bench_median_ms 3 removal_delete_once)
rm -rf "$removal_dir_unix"

echo
bench_print "/remove, nothing to schedule, median of $removal_runs (ms)" "$removal_ms"
bench_print "/delete until exe and script are gone, median of 3 (ms)" "$removal_delete_ms"
