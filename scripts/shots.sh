#!/usr/bin/env bash
# Screenshots of the program's dialogs under Xvfb, in English and Japanese:
#   scripts/shots.sh
# writes build/x86_64/shots/<name>-<lang>.png (NMB_BUILD moves build/).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap nmb_cleanup EXIT

nmb_install_packages
nmb_log "building"
nmb_build_x86_64 NMBEnded language dialogshot messengersvc sample_skin >/dev/null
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
cp "$BIN/NMBEnded.exe" "$BIN/language.dll" "$BIN/dialogshot.exe" "$INSTALL_DIR_UNIX/"
nmb_wine reg add 'HKCU\Software\Quorbel\NimBrel' /v id /t REG_SZ /d "$INSTALL_DIR_WIN" /f >/dev/null 2>&1

use_language() {
  nmb_wine reg add 'HKCU\Software\Quorbel\NimBrel' /v lang /t REG_SZ /d "$1" /f >/dev/null 2>&1
  rm -f "$INSTALL_DIR_UNIX/language.ini"
}

# take_screen FILE: the screen, cropped to what was drawn, as FILE.png.
take_screen() {
  xwd -root -silent -display "$DISPLAY" | convert xwd:- -trim +repage "$SHOTS/$1.png"
}

# shoot NAME LANG PROGRAM [ARGS...]: runs PROGRAM (a Windows path) with the
# language set, takes the screen after three seconds, crops it to what was
# drawn, and waits for the program to end (it must end by itself).
shoot() {
  local name=$1 lang=$2
  shift 2
  use_language "$lang"
  nmb_wine "$@" >/dev/null 2>&1 </dev/null &
  local pid=$!
  sleep 3
  take_screen "$name-$lang"
  wait "$pid" || true
  echo "$SHOTS/$name-$lang.png"
}

# The system's dialog font is Tahoma here, which has no Japanese letters; a
# Japanese system's dialog font has them, so the Japanese shots use the
# Noto CJK font (fonts-noto-cjk) in its place. A Japanese system also draws
# Japanese letters in Arial (with a Japanese font), which Wine does not: in
# the Japanese shots Arial is Noto CJK too.
system_fonts() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  local dialog=Tahoma
  [ "$1" = ja ] && dialog="Noto Sans CJK JP"
  nmb_wine reg add "$key" /v "MS Shell Dlg" /t REG_SZ /d "$dialog" /f >/dev/null 2>&1
  nmb_wine reg add "$key" /v "MS Shell Dlg 2" /t REG_SZ /d "$dialog" /f >/dev/null 2>&1
  if [ "$1" = ja ]; then
    nmb_wine reg add "$key" /v Arial /t REG_SZ /d "$dialog" /f >/dev/null 2>&1
  else
    nmb_wine reg delete "$key" /v Arial /f >/dev/null 2>&1 || true
  fi
}

for lang in en ja; do
  system_fonts "$lang"
  shoot messenger-question "$lang" "$INSTALL_DIR_WIN\\dialogshot.exe" question autoclose
  shoot plain-message "$lang" "$INSTALL_DIR_WIN\\dialogshot.exe" plain autoclose
done

# The wait form of /stopmessenger, with and without the sample skin. A helper
# answers the question before it Yes; the stand-in "Messenger" service then
# takes five seconds to stop, and the screen is taken meanwhile.
MESSENGER_TOOLS_WIN='C:\nmb-messenger-tools'
mkdir -p "$(nmb_unix_path "$MESSENGER_TOOLS_WIN")"
cp "$BIN/messengersvc.exe" "$BIN/messengerctl.exe" "$(nmb_unix_path "$MESSENGER_TOOLS_WIN")/"
messengerctl() { nmb_wine "$MESSENGER_TOOLS_WIN\\messengerctl.exe" "$@" </dev/null; }
# Whatever goes wrong, no service stays installed (it would start with the
# prefix) and nothing keeps running: the helper and the run are ended here,
# Wine's own processes with the server.
ANSWER_PID='' RUN_PID=''
# shellcheck disable=SC2016 # the ids as they are at exit
on_exit 'for p in $ANSWER_PID $RUN_PID; do kill "$p" 2>/dev/null; done; messengerctl remove >/dev/null 2>&1'
messengerctl remove >/dev/null 2>&1 || true

# answer_question LOCALE CODEPAGE TITLE YES: in the background, a helper
# clicks YES on the form titled TITLE; ANSWER_PID is its process. The helper
# looks the form up with ANSI letters, so it runs in the form's LOCALE (Wine
# takes the code page from it even when the system has no such locale). The
# letters cannot come on the command line: without the locale installed
# Wine reads the command line as ASCII. So they come from a batch file in the
# console CODEPAGE.
answer_question() {
  local locale=$1 codepage=$2 title=$3 yes=$4
  printf '@"%s\\messengerctl.exe" answer "%s" "%s" 15000\r\n@exit %%errorlevel%%\r\n' \
    "$MESSENGER_TOOLS_WIN" "$title" "$yes" | iconv -f UTF-8 -t "$codepage" \
    >"$(nmb_unix_path "$MESSENGER_TOOLS_WIN")/answer.bat"
  env LC_ALL="$locale" WINEDEBUG=-all wine cmd /c "$MESSENGER_TOOLS_WIN\\answer.bat" >/dev/null 2>&1 </dev/null &
  ANSWER_PID=$!
}

# shoot_wait NAME LANG LOCALE CODEPAGE TITLE YES: like shoot, for
# NMBEnded.exe /stopmessenger with the service running; the question (TITLE,
# YES: its title and Yes button in LANG) is answered Yes. Fails when it is
# not answered within 15 seconds, when the run does not end 30 seconds after
# the screen is taken, or when the service is not stopped.
shoot_wait() {
  local name=$1 lang=$2
  use_language "$lang"
  messengerctl install --mode stop --stop-ms 5000 --hint 500 --life-ms 60000
  answer_question "$3" "$4" "$5" "$6"
  nmb_wine "$INSTALL_DIR_WIN\\NMBEnded.exe" /stopmessenger >/dev/null 2>&1 </dev/null &
  RUN_PID=$!
  if ! wait "$ANSWER_PID"; then
    echo "shots: the question \"$5\" was not answered" >&2
    return 1
  fi
  ANSWER_PID=
  # The form shows at once after the answer and stays for the five seconds.
  sleep 1.5
  take_screen "$name-$lang"
  for _ in $(seq 300); do
    kill -0 "$RUN_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$RUN_PID" 2>/dev/null; then
    echo "shots: NMBEnded.exe /stopmessenger did not end" >&2
    return 1
  fi
  wait "$RUN_PID" || true
  RUN_PID=
  messengerctl query | grep -q "stopped, start type manual" || {
    echo "shots: the run did not stop the service" >&2
    return 1
  }
  messengerctl remove
  echo "$SHOTS/$name-$lang.png"
}

# question_of LANG: sets `question` to the LOCALE CODEPAGE TITLE YES that
# shoot_wait needs for LANG.
question_of() {
  if [ "$1" = ja ]; then
    question=(ja_JP.UTF-8 CP932 情報 'はい(&Y)')
  else
    question=(en_US.UTF-8 CP437 Information '&Yes')
  fi
}

for lang in en ja; do
  system_fonts "$lang"
  question_of "$lang"
  cp "$BIN/NMB_Wait.skn" "$INSTALL_DIR_UNIX/"
  shoot_wait wait-form-skinned "$lang" "${question[@]}"
  rm -f "$INSTALL_DIR_UNIX/NMB_Wait.skn"
  shoot_wait wait-form-unskinned "$lang" "${question[@]}"
done

# The built-in English texts, as a machine without language.dll and
# language.ini shows them: every title, caption and text is the program's
# own ("builtin" in the file names).
LANGUAGE_DLL=$INSTALL_DIR_UNIX/language.dll
on_exit 'if [ -f "$LANGUAGE_DLL.off" ]; then mv -f "$LANGUAGE_DLL.off" "$LANGUAGE_DLL"; fi'
mv "$LANGUAGE_DLL" "$LANGUAGE_DLL.off"
system_fonts en
question_of en
shoot messenger-question builtin "$INSTALL_DIR_WIN\\dialogshot.exe" question autoclose
shoot plain-message builtin "$INSTALL_DIR_WIN\\dialogshot.exe" plain autoclose
cp "$BIN/NMB_Wait.skn" "$INSTALL_DIR_UNIX/"
shoot_wait wait-form-skinned builtin "${question[@]}"
mv "$LANGUAGE_DLL.off" "$LANGUAGE_DLL"

# The question and the skinned wait form at 200 % (192 dpi). LogPixels sets
# the dpi of programs started after it; the program is per-monitor dpi
# aware, so it lays its windows out for that dpi itself.
screen_dpi() {
  if [ "$1" = 96 ]; then
    nmb_wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
  else
    nmb_wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  fi
}
on_exit 'screen_dpi 96'
screen_dpi 192
for lang in en ja; do
  system_fonts "$lang"
  question_of "$lang"
  shoot messenger-question-192dpi "$lang" "$INSTALL_DIR_WIN\\dialogshot.exe" question autoclose
  cp "$BIN/NMB_Wait.skn" "$INSTALL_DIR_UNIX/"
  shoot_wait wait-form-skinned-192dpi "$lang" "${question[@]}"
done
screen_dpi 96

# More shots go here, one shoot call each.
