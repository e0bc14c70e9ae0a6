#!/usr/bin/env bash
# Screenshots of the program's dialogs under Xvfb, in English and Japanese:
#   scripts/shots.sh
# writes build/x86_64/shots/<name>-<lang>.png (NMB_BUILD moves build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap nmb_cleanup EXIT

nmb_install_packages
nmb_log "building"
nmb_build_x86_64 NMBEnded language dialogshot >/dev/null
BIN=$NMB_BUILD/x86_64/bin
SHOTS=$NMB_BUILD/x86_64/shots
mkdir -p "$SHOTS"

nmb_start_xvfb
nmb_prepare_prefix "$NMB_BUILD/shots-prefix"
# Unmanaged windows: with no window manager Wine then draws the title bar
# itself (and hiding a window does not wait for one).
nmb_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -k
wineserver -w
wineserver -p >/dev/null 2>&1 </dev/null

INSTALL_DIR_WIN='C:\Program Files\Quorbel\NimBrel'
INSTALL_DIR_UNIX=$(nmb_unix_path "$INSTALL_DIR_WIN")
mkdir -p "$INSTALL_DIR_UNIX"
cp "$BIN/language.dll" "$BIN/dialogshot.exe" "$INSTALL_DIR_UNIX/"
nmb_wine reg add 'HKCU\Software\Quorbel\NimBrel' /v id /t REG_SZ /d "$INSTALL_DIR_WIN" /f >/dev/null 2>&1

# shoot NAME LANG PROGRAM [ARGS...]: runs PROGRAM (a Windows path) with the
# language set, takes the screen after three seconds, crops it to what was
# drawn, and waits for the program to end (it must end by itself).
shoot() {
  local name=$1 lang=$2
  shift 2
  nmb_wine reg add 'HKCU\Software\Quorbel\NimBrel' /v lang /t REG_SZ /d "$lang" /f >/dev/null 2>&1
  rm -f "$INSTALL_DIR_UNIX/language.ini"
  nmb_wine "$@" >/dev/null 2>&1 </dev/null &
  local pid=$!
  sleep 3
  xwd -root -silent -display "$DISPLAY" | convert xwd:- -trim +repage "$SHOTS/$name-$lang.png"
  wait "$pid" || true
  echo "$SHOTS/$name-$lang.png"
}

# The system's dialog font is Tahoma here, which has no Japanese letters; a
# Japanese system's dialog font has them, so the Japanese shots use the
# Noto CJK font (fonts-noto-cjk) in its place.
dialog_font() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  nmb_wine reg add "$key" /v "MS Shell Dlg" /t REG_SZ /d "$1" /f >/dev/null 2>&1
  nmb_wine reg add "$key" /v "MS Shell Dlg 2" /t REG_SZ /d "$1" /f >/dev/null 2>&1
}

for lang in en ja; do
  if [ "$lang" = ja ]; then dialog_font "Noto Sans CJK JP"; else dialog_font Tahoma; fi
  shoot messenger-question "$lang" "$INSTALL_DIR_WIN\\dialogshot.exe" question autoclose
  shoot plain-message "$lang" "$INSTALL_DIR_WIN\\dialogshot.exe" plain autoclose
done

# More shots go here, one shoot call each (the wait form, for example).
