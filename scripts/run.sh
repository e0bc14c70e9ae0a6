#!/usr/bin/env bash
# Demo: builds NMBEnded.exe, prepares a Wine prefix with a sample install
# and runs the program with the given switches, showing what changed.
#   scripts/run.sh [switches...]   e.g. scripts/run.sh /runapp
# With no switches it walks through every switch in turn.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap nmb_cleanup EXIT

nmb_install_packages
nmb_log "building"
nmb_build_x86_64 >/dev/null
BIN=$NMB_BUILD/x86_64/bin

# Use the desktop if there is one, so the product stand-in's windows show.
own_display=
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  nmb_start_xvfb
  own_display=1
fi
DEMO_PREFIX=$NMB_BUILD/demo-prefix
nmb_prepare_prefix "$DEMO_PREFIX"
[ -z "$own_display" ] || nmb_unmanaged_windows

INSTALL_DIR_WIN='C:\Program Files\Quorbel\NimBrel'
INSTALL_DIR_UNIX=$(nmb_unix_path "$INSTALL_DIR_WIN")
PROGRAMS_UNIX=$(nmb_unix_path "C:\\users\\$(id -un)\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs")

nmb_reg_set() { nmb_wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1; }

# The sample install: the program and the product stand-in in the install
# folder, which the product key names.
nmb_log "sample install in $INSTALL_DIR_WIN"
mkdir -p "$INSTALL_DIR_UNIX"
cp "$BIN/NMBEnded.exe" "$BIN/nimbrel.exe" "$INSTALL_DIR_UNIX/"
nmb_reg_set 'HKCU\Software\Quorbel\NimBrel' id "$INSTALL_DIR_WIN"

snapshot() {
  for key in 'HKCU\Software\Quorbel' 'HKLM\Software\Quorbel' \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimBrel'; do
    nmb_wine reg query "$key" /s 2>/dev/null | tr -d '\r' | sed '/^$/d; /^reg: /d' || true
  done
  (cd "$(dirname "$INSTALL_DIR_UNIX")/.." && find Quorbel -printf 'folder: Program Files/%p\n' 2>/dev/null || true)
  (cd "$PROGRAMS_UNIX" && find . -mindepth 1 \( -path './Nim Brel*' -o -path './Quorbel*' \) \
    -printf 'start menu: %P\n' 2>/dev/null || true)
}

# nmb_step "what it shows" switches...: runs the program and prints the
# difference in the product's keys and folders.
nmb_step() {
  local what=$1
  shift
  printf '\n--- %s\n$ NMBEnded.exe %s\n' "$what" "$*"
  local before after start end code=0
  before=$(snapshot)
  start=$(date +%s%N)
  nmb_wine "$INSTALL_DIR_WIN\\NMBEnded.exe" "$@" || code=$?
  end=$(date +%s%N)
  sleep 0.3
  after=$(snapshot)
  printf 'exit code %s after %d ms\n' "$code" $(((end - start) / 1000000))
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | sed -n 's/^</  gone:/p; s/^>/  new: /p' || true
  [ "$before" != "$after" ] || echo "  (no change in the product's keys and folders)"
}

# The product stand-in, running with its two windows, logs to nimbrel.log
# in the install folder.
PRODUCT_LOG=$INSTALL_DIR_UNIX/nimbrel.log
nmb_start_product() {
  rm -f "$PRODUCT_LOG"
  nmb_wine start /unix "$INSTALL_DIR_UNIX/nimbrel.exe" >/dev/null 2>&1
  for _ in $(seq 100); do grep -q started "$PRODUCT_LOG" 2>/dev/null && break; sleep 0.1; done
}
nmb_show_product_log() {
  sleep 0.5
  [ -f "$PRODUCT_LOG" ] && tr -d '\r' <"$PRODUCT_LOG" | sed 's/^/  nimbrel.log: /'
  return 0
}

for f in "$NMB_ROOT"/scripts/demo.d/prep/*.sh; do [ -e "$f" ] && source "$f"; done

if (($#)); then
  # Something for closeapp and remove to close.
  nmb_start_product
  echo
  echo "The product stand-in is running with its windows \"Quorbel Nim-Brel\" and \"Quorbel Nim Brel\"."
  nmb_step "your switches" "$@"
  nmb_show_product_log
  # Pages opened and requests sent, where the prep steps record them.
  if declare -F dispatch_show_new_urls >/dev/null; then
    dispatch_show_new_urls
    dispatch_show_new_requests
  fi
else
  for f in "$NMB_ROOT"/scripts/demo.d/walk/*.sh; do [ -e "$f" ] && source "$f"; done
fi
