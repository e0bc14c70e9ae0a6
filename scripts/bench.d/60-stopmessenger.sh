# shellcheck shell=bash
# /stopmessenger answered Yes at once, against a stand-in service that stops
# t ms after the request and reports a wait hint of h ms.
stop_install_win='c:\Program Files\Quorbel\NimBrel'
stop_install_unix=$(nmb_unix_path "$stop_install_win")
mkdir -p "$stop_install_unix"
cp "$BIN/NMB_Wait.skn" "$BIN/language.dll" "$stop_install_unix/"
stop_ctl() { nmb_wine "$BIN/messengerctl.exe" "$@"; }
on_exit "WINEPREFIX='$BENCH_PREFIX' wine '$BIN/messengerctl.exe' remove >/dev/null 2>&1"
stop_runs=${BENCH_STOP_RUNS:-5}
for stop_case in "1000 250" "500 1000"; do
  read -r stop_t stop_h <<<"$stop_case"
  stop_times=()
  for _ in $(seq "$stop_runs"); do
    stop_ctl install --mode stop --stop-ms "$stop_t" --hint "$stop_h" >/dev/null 2>&1
    stop_ctl answer Information "&Yes" 30000 >/dev/null 2>&1 &
    stop_answer=$!
    s=$(date +%s%N)
    nmb_wine "$BIN/NMBEnded.exe" /stopmessenger >/dev/null 2>&1 || true
    e=$(date +%s%N)
    wait "$stop_answer" || true
    stop_times+=($(((e - s) / 1000000)))
  done
  stop_ctl remove >/dev/null 2>&1 || true
  stop_median=$(printf '%s\n' "${stop_times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo
  bench_print "/stopmessenger Yes, t=$stop_t h=$stop_h, median of $stop_runs (ms)" "$stop_median" '<=' \
    $((stop_t + stop_h + 300))
done
