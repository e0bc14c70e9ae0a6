# shellcheck shell=bash
# A loopback dispatch server for the requests, and the URL recorder as the
# browser, so the demo shows every page and request a switch produces.
# Provides: DISPATCH_BASE, DISPATCH_URL (http://127.0.0.1:PORT), and the
# Unix paths RECORDED_URLS_UNIX and DISPATCH_LOG_UNIX.
cp "$BIN/recorder.exe" "$BIN/dispatchserver.exe" "$DEMO_TOOLS_UNIX/"
RECORDED_URLS_UNIX=$DEMO_TOOLS_UNIX/recorded-urls.txt
DISPATCH_LOG_UNIX=$DEMO_TOOLS_UNIX/requests.log
rm -f "$RECORDED_URLS_UNIX" "$DISPATCH_LOG_UNIX" "$DEMO_TOOLS_UNIX/port.txt"

# 127.0.0.1 only, any free port; it ends by itself after an hour at most.
nmb_wine "$DEMO_TOOLS_WIN\\dispatchserver.exe" --port 0 --portfile "$DEMO_TOOLS_WIN\\port.txt" \
  --log "$DEMO_TOOLS_WIN\\requests.log" --lifetime-ms 3600000 >/dev/null 2>&1 </dev/null &
on_exit "kill $! 2>/dev/null"
wait_for 10 test -s "$DEMO_TOOLS_UNIX/port.txt" || true
DISPATCH_URL="http://127.0.0.1:$(cat "$DEMO_TOOLS_UNIX/port.txt")"
DISPATCH_BASE="$DISPATCH_URL/php/disp0201.php"

dispatch_reset() {
  demo_reg_string 'HKCU\Software\Quorbel' disp "$DISPATCH_BASE"
  # ShellExecute finds the browser only through HKCR here.
  demo_reg_string 'HKCR\http\shell\open\command' '' \
    "\"$DEMO_TOOLS_WIN\\recorder.exe\" --out \"$DEMO_TOOLS_WIN\\recorded-urls.txt\" \"%1\""
}
DEMO_RESET_HOOKS+=(dispatch_reset)

# dispatch_show_new_urls [WAIT]: print the pages opened since the last call,
# waiting up to WAIT seconds for the first (the shell starts the browser
# after the program has gone on). dispatch_show_new_requests: the same for
# the requests the server got.
DISPATCH_URLS_SEEN=0
DISPATCH_REQUESTS_SEEN=0
dispatch_lines() { if [ -f "$1" ]; then tr -d '\r' <"$1" | sed '/^$/d'; fi; }
dispatch_more_urls() { (($(dispatch_lines "$RECORDED_URLS_UNIX" | wc -l) > DISPATCH_URLS_SEEN)); }
dispatch_show_new_urls() {
  wait_for "${1:-0}" dispatch_more_urls || true
  dispatch_lines "$RECORDED_URLS_UNIX" | tail -n +$((DISPATCH_URLS_SEEN + 1)) | sed 's/^/  browser opened: /'
  DISPATCH_URLS_SEEN=$(dispatch_lines "$RECORDED_URLS_UNIX" | wc -l)
}
dispatch_show_new_requests() {
  dispatch_lines "$DISPATCH_LOG_UNIX" | tail -n +$((DISPATCH_REQUESTS_SEEN + 1)) |
    sed 's/\t/   user agent: /; s/^/  dispatch server got: /'
  DISPATCH_REQUESTS_SEEN=$(dispatch_lines "$DISPATCH_LOG_UNIX" | wc -l)
}
# The page of successful and fullprodupd opens after the program has gone
# on; every other switch shows what has arrived so far.
after_successful() { dispatch_show_new_urls 5; }
after_fullprodupd() { dispatch_show_new_urls 5; }
dispatch_after() {
  dispatch_show_new_urls
  dispatch_show_new_requests
}
DEMO_AFTER_HOOKS+=(dispatch_after)
