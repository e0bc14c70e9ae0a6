# shellcheck shell=bash
# /sendmail against a loopback server that answers at once, and against
# one that hangs after its headers (bounded by the 7000 ms worker wait).
sendmail_tools_unix=$(nmb_unix_path 'C:\nmb-bench-tools')
mkdir -p "$sendmail_tools_unix"
cp "$BIN/dispatchserver.exe" "$sendmail_tools_unix/"
rm -f "$sendmail_tools_unix/port.txt"
nmb_wine 'C:\nmb-bench-tools\dispatchserver.exe' --port 0 --portfile 'C:\nmb-bench-tools\port.txt' \
  --lifetime-ms 1800000 >/dev/null 2>&1 </dev/null &
sendmail_server_pid=$!
on_exit "kill $sendmail_server_pid 2>/dev/null"
for _ in $(seq 100); do [ -s "$sendmail_tools_unix/port.txt" ] && break; sleep 0.1; done
sendmail_url="http://127.0.0.1:$(cat "$sendmail_tools_unix/port.txt")"

sendmail_disp() { nmb_wine reg add 'HKCU\Software\Quorbel' /v disp /t REG_SZ /d "$1" /f >/dev/null 2>&1; }
sendmail_runs=${BENCH_RUNS:-31}
sendmail_disp "$sendmail_url/php/disp0201.php"
nmb_wine "$startup_dir/NMBEnded.exe" /sendmail a@b.example || true
sendmail_fast=$(bench_median_ms "$sendmail_runs" nmb_wine "$startup_dir/NMBEnded.exe" /sendmail a@b.example)
sendmail_hang_runs=3
sendmail_disp "$sendmail_url/hang?ms=20000"
sendmail_hang=$(bench_median_ms "$sendmail_hang_runs" nmb_wine "$startup_dir/NMBEnded.exe" /sendmail a@b.example)
nmb_wine reg delete 'HKCU\Software\Quorbel' /v disp /f >/dev/null 2>&1 || true

echo
bench_print "/sendmail, server answering at once, median of $sendmail_runs (ms)" "$sendmail_fast"
bench_print "/sendmail cost over the no-switch start-up (ms)" \
  "$(awk -v a="$sendmail_fast" -v b="$nmb_ms" 'BEGIN{printf "%.1f", a-b}')" '<=' 50
bench_print "/sendmail, server hanging after headers, median of $sendmail_hang_runs (ms)" "$sendmail_hang" '<=' 7100
