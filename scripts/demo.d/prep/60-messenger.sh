# shellcheck shell=bash
# The wait form's sample skin in the install folder, and the stand-in
# "Messenger" service. A run with stopmessenger finds the service running
# (it stops 2 s after the request, hinting 300 ms) and a helper that
# answers the question Yes. Provides MESSENGER_TOOLS_WIN and messengerctl.
MESSENGER_TOOLS_WIN='C:\nmb-messenger-tools'
mkdir -p "$(nmb_unix_path "$MESSENGER_TOOLS_WIN")"
cp "$BIN/messengersvc.exe" "$BIN/messengerctl.exe" "$(nmb_unix_path "$MESSENGER_TOOLS_WIN")/"
messengerctl() { nmb_wine "$MESSENGER_TOOLS_WIN\\messengerctl.exe" "$@"; }
messenger_reset() { cp "$BIN/NMB_Wait.skn" "$INSTALL_DIR_UNIX/"; }
DEMO_RESET_HOOKS+=(messenger_reset)

MESSENGER_INSTALLED=
seed_stopmessenger() {
  if [ -z "$MESSENGER_INSTALLED" ]; then
    on_exit "messengerctl remove >/dev/null 2>&1"
    MESSENGER_INSTALLED=1
  fi
  messengerctl remove >/dev/null 2>&1 || true
  messengerctl install --mode stop --stop-ms 2000 --hint 300
  echo
  echo "$(messengerctl query | tr -d '\r'); a helper will answer the question Yes."
  messengerctl answer Information "&Yes" 30000 >/dev/null 2>&1 &
  MESSENGER_ANSWER_PID=$!
}
after_stopmessenger() {
  wait "$MESSENGER_ANSWER_PID" || true
  echo "  now: $(messengerctl query | tr -d '\r')"
}
