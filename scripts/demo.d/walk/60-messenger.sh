# shellcheck shell=bash
# /stopmessenger: nothing without a running service; with one, the question
# (answered Yes here by a helper), the skinned wait form, then the service
# stopped and set to manual start.
# Earlier steps may have removed the sample install: put it back.
mkdir -p "$INSTALL_DIR_UNIX"
cp "$BIN/NMBEnded.exe" "$BIN/language.dll" "$BIN/NMB_Wait.skn" "$INSTALL_DIR_UNIX/"
nmb_reg_set 'HKCU\Software\Quorbel\NimBrel' id "$INSTALL_DIR_WIN"
messengerctl remove >/dev/null 2>&1 || true
nmb_step "no Messenger service: no question, only the pause" /stopmessenger

messengerctl install --mode stop --stop-ms 2000 --hint 300
echo "before: $(messengerctl query | tr -d '\r')"
messengerctl answer Information "&Yes" 30000 &
messenger_answer_pid=$!
nmb_step "Messenger running: the question is answered Yes, the wait form shows for about 2 s" /stopmessenger
wait "$messenger_answer_pid" || true
echo "  after: $(messengerctl query | tr -d '\r')"
messengerctl remove >/dev/null 2>&1 || true
