# shellcheck shell=bash
# A loopback dispatch server for the requests, and the URL recorder as the
# browser, so the demo shows every page and request a switch produces.
# Provides: DISPATCH_BASE, DISPATCH_URL (http://127.0.0.1:PORT), and the
# Unix paths RECORDED_URLS_UNIX and DISPATCH_LOG_UNIX.
DEMO_TOOLS_WIN='C:\nmb-demo-tools'
DEMO_TOOLS_UNIX=$(nmb_unix_path "$DEMO_TOOLS_WIN")
mkdir -p "$DEMO_TOOLS_UNIX"
cp "$BIN/recorder.exe" "$BIN/dispatchserver.exe" "$DEMO_TOOLS_UNIX/"
RECORDED_URLS_UNIX=$DEMO_TOOLS_UNIX/recorded-urls.txt
DISPATCH_LOG_UNIX=$DEMO_TOOLS_UNIX/requests.log
rm -f "$RECORDED_URLS_UNIX" "$DISPATCH_LOG_UNIX" "$DEMO_TOOLS_UNIX/port.txt"

# ShellExecute finds the browser only through HKCR here.
nmb_wine reg add 'HKCR\http\shell\open\command' /ve /t REG_SZ \
  /d "\"$DEMO_TOOLS_WIN\\recorder.exe\" --out \"$DEMO_TOOLS_WIN\\recorded-urls.txt\" \"%1\"" /f >/dev/null 2>&1

# 127.0.0.1 only, any free port; it ends by itself after an hour at most.
nmb_wine "$DEMO_TOOLS_WIN\\dispatchserver.exe" --port 0 --portfile "$DEMO_TOOLS_WIN\\port.txt" \
  --log "$DEMO_TOOLS_WIN\\requests.log" --lifetime-ms 3600000 >/dev/null 2>&1 </dev/null &
DISPATCH_SERVER_PID=$!
on_exit "kill $DISPATCH_SERVER_PID 2>/dev/null"
for _ in $(seq 100); do [ -s "$DEMO_TOOLS_UNIX/port.txt" ] && break; sleep 0.1; done
DISPATCH_URL="http://127.0.0.1:$(cat "$DEMO_TOOLS_UNIX/port.txt")"
DISPATCH_BASE="$DISPATCH_URL/php/disp0201.php"
nmb_reg_set 'HKCU\Software\Quorbel' disp "$DISPATCH_BASE"

# dispatch_show_new_urls / dispatch_show_new_requests: print what arrived
# since the last call.
DISPATCH_URLS_SEEN=0
DISPATCH_REQUESTS_SEEN=0
dispatch_show_new_urls() {
  sleep 0.5
  local all
  all=$({ tr -d '\r' <"$RECORDED_URLS_UNIX"; } 2>/dev/null || true)
  printf '%s\n' "$all" | sed '/^$/d' | tail -n +$((DISPATCH_URLS_SEEN + 1)) | sed 's/^/  browser opened: /'
  DISPATCH_URLS_SEEN=$(printf '%s\n' "$all" | sed '/^$/d' | wc -l)
}
dispatch_show_new_requests() {
  local all
  all=$({ tr -d '\r' <"$DISPATCH_LOG_UNIX"; } 2>/dev/null || true)
  printf '%s\n' "$all" | sed '/^$/d' | tail -n +$((DISPATCH_REQUESTS_SEEN + 1)) |
    sed 's/\t/   user agent: /; s/^/  dispatch server got: /'
  DISPATCH_REQUESTS_SEEN=$(printf '%s\n' "$all" | sed '/^$/d' | wc -l)
}
