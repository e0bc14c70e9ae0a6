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

# /install deleting an old install folder: the guard's first decision of a
# run lists and resolves the system's known folders, profiles and program
# folders once (under Wine the known-folder manager alone takes about
# 350 ms); the same run without a folder to delete, for comparison.
removal_old_win='C:\nmb-bench-old'
removal_old_unix=$(nmb_unix_path "$removal_old_win")
removal_install_once() {
  mkdir -p "$removal_old_unix/bin"
  touch "$removal_old_unix/NimBrel.exe" "$removal_old_unix/bin/old.txt"
  nmb_wine reg add 'HKCU\Software\Quorbel\NimBrel' /v oldid /t REG_SZ /d "$1" /f >/dev/null 2>&1
  bench_ms nmb_wine "$startup_dir/NMBEnded.exe" /install
}
removal_old_ms=$(for _ in $(seq 7); do removal_install_once "$removal_old_win"; done | bench_median)
removal_none_ms=$(for _ in $(seq 7); do removal_install_once 'C:\nmb-bench-no-such-folder'; done | bench_median)
rm -rf "$removal_old_unix"

echo
bench_print "/remove, nothing to schedule, median of $removal_runs (ms)" "$removal_ms"
bench_print "/install deleting an old install folder, median of 7 (ms)" "$removal_old_ms"
bench_print "/install with an oldid that does not exist, median of 7 (ms)" "$removal_none_ms"
bench_print "/delete until exe and script are gone, median of 3 (ms)" "$removal_delete_ms"
