# shellcheck shell=bash
# The wait form's sample skin in the install folder, and the stand-in
# "Messenger" service tools. Provides MESSENGER_TOOLS_WIN and messengerctl.
cp "$BIN/NMB_Wait.skn" "$INSTALL_DIR_UNIX/"
MESSENGER_TOOLS_WIN='C:\nmb-messenger-tools'
mkdir -p "$(nmb_unix_path "$MESSENGER_TOOLS_WIN")"
cp "$BIN/messengersvc.exe" "$BIN/messengerctl.exe" "$(nmb_unix_path "$MESSENGER_TOOLS_WIN")/"
messengerctl() { nmb_wine "$MESSENGER_TOOLS_WIN\\messengerctl.exe" "$@"; }
on_exit "WINEPREFIX='$DEMO_PREFIX' wine '$MESSENGER_TOOLS_WIN\\messengerctl.exe' remove >/dev/null 2>&1"
