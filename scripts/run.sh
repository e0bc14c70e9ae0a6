#!/usr/bin/env bash
# Demo: builds NMBEnded.exe, prepares a Wine prefix with a sample install
# and runs the program with the given switches, showing what changed.
#   scripts/run.sh [switches...]   e.g. scripts/run.sh /install /successful
# With no switches it walks through every switch in turn. Every run starts
# from the same sample install, seeded with what the switches act on.
#
# scripts/demo.d/prep/*.sh set up each area once per run and may add:
#   functions seed_SWITCH / after_SWITCH (name in lower case), called before
#   and after a run with that switch; functions named in DEMO_RESET_HOOKS
#   (add to the sample state) and DEMO_AFTER_HOOKS (show what any run did).
# scripts/demo.d/walk/*.sh are the walk's steps, in order.
# One demo runs at a time (the lock build/demo-prefix.lock); a second one
# says so and waits.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# One demo at a time: every run resets the one demo prefix and stops its
# Wine server at the end. The script runs again under the lock, which
# flock holds; what the demo starts never inherits it, so a program left
# running cannot keep the next demo waiting.
DEMO_LOCK=$NMB_BUILD/demo-prefix.lock
if [ "${NMB_DEMO_LOCK_HELD:-}" != "$DEMO_LOCK" ]; then
  mkdir -p "$NMB_BUILD"
  export NMB_DEMO_LOCK_HELD=$DEMO_LOCK
  code=0
  flock -n -E 200 -o "$DEMO_LOCK" "$BASH" "$0" "$@" || code=$?
  [ "$code" = 200 ] || exit "$code"
  nmb_log "another scripts/run.sh is using $NMB_BUILD/demo-prefix: waiting for it to finish"
  exec flock -o "$DEMO_LOCK" "$BASH" "$0" "$@"
fi
trap nmb_cleanup EXIT

nmb_install_packages
# The walk ends with the sample setup, which only a build that found
# makensis can make.
DEMO_TARGETS=(NMBEnded nimbrel language sample_skin recorder dispatchserver messengersvc messengerctl regshow)
DEMO_SETUP_MISSING=
if ((!$#)); then
  if command -v makensis >/dev/null; then
    # A tree configured before nsis was installed has no such target yet.
    nmb_build_x86_64 -t query installer >/dev/null 2>&1 || cmake "$NMB_BUILD/x86_64" >/dev/null
    DEMO_TARGETS+=(installer)
  else
    DEMO_SETUP_MISSING="makensis is not installed (Debian package nsis)"
  fi
fi
nmb_log "building"
nmb_build_x86_64 "${DEMO_TARGETS[@]}" >/dev/null
BIN=$NMB_BUILD/x86_64/bin

# Use the desktop if there is one, so the product stand-in's windows show.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then nmb_start_xvfb; fi
DEMO_PREFIX=$NMB_BUILD/demo-prefix
nmb_prepare_prefix "$DEMO_PREFIX"

INSTALL_DIR_WIN='C:\Program Files\Quorbel\NimBrel'
INSTALL_DIR_UNIX=$(nmb_unix_path "$INSTALL_DIR_WIN")
PROGRAM_FILES_UNIX=$(nmb_unix_path 'C:\Program Files')
PROGRAMS_UNIX=$(nmb_unix_path "C:\\users\\$(id -un)\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs")
TEMP_WIN="C:\\users\\$(id -un)\\Temp"
DEMO_TOOLS_WIN='C:\nmb-demo-tools'
DEMO_TOOLS_UNIX=$(nmb_unix_path "$DEMO_TOOLS_WIN")
mkdir -p "$DEMO_TOOLS_UNIX" "$PROGRAMS_UNIX" "$(nmb_unix_path "$TEMP_WIN")"

# ---- the sample state ------------------------------------------------------

# Registry changes gathered as one .reg file, imported by one process.
DEMO_REG=
demo_reg_key() { DEMO_REG+=$'\n'"[$(demo_reg_root "$1")]"$'\n'; }
demo_reg_delete_key() { DEMO_REG+=$'\n'"[-$(demo_reg_root "$1")]"$'\n'; }
# demo_reg_string KEY NAME TEXT (an empty NAME is the key's default value)
demo_reg_string() {
  local text=${3//\\/\\\\} name='@'
  [ -z "$2" ] || name="\"$2\""
  demo_reg_key "$1"
  DEMO_REG+="$name=\"${text//\"/\\\"}\""$'\n'
}
# nmb_reg_set KEY NAME TEXT: one string value at once, between steps.
nmb_reg_set() { nmb_wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1; }
demo_reg_root() { local k=${1/#HKCU\\/HKEY_CURRENT_USER\\}; k=${k/#HKLM\\/HKEY_LOCAL_MACHINE\\}; k=${k/#HKCR\\/HKEY_CLASSES_ROOT\\}; echo "$k"; }

DEMO_RESET_HOOKS=()
DEMO_AFTER_HOOKS=()
DEMO_PRODUCT_WANTED=

# The sample install, nothing else of the product's: the program and the
# product stand-in in the install folder, which "id" names; "lang" is set.
demo_reset() {
  rm -rf "$PROGRAM_FILES_UNIX"/Quorbel* "$PROGRAMS_UNIX/Nim Brel" "$PROGRAMS_UNIX/Quorbel" \
    "$(nmb_unix_path "$TEMP_WIN")/nmb_rmdir.bat" "$(nmb_unix_path 'C:\windows\temp')"/nmb-* "$PRODUCT_LOG"
  mkdir -p "$INSTALL_DIR_UNIX"
  cp "$BIN/NMBEnded.exe" "$BIN/nimbrel.exe" "$INSTALL_DIR_UNIX/"
  DEMO_REG=
  DEMO_PRODUCT_WANTED=
  demo_reg_delete_key 'HKCU\Software\Quorbel'
  demo_reg_delete_key 'HKLM\Software\Quorbel'
  demo_reg_delete_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimBrel'
  demo_reg_string 'HKCU\Software\Quorbel\NimBrel' id "$INSTALL_DIR_WIN"
  demo_reg_string 'HKCU\Software\Quorbel\NimBrel' lang en
  local hook
  for hook in "${DEMO_RESET_HOOKS[@]}"; do "$hook"; done
}

# Lower-case switch names of the parameters that are switches.
demo_switch_names() {
  local p
  for p in "$@"; do
    case "$p" in [-/]?*) printf '%s\n' "${p:1}" | tr '[:upper:]' '[:lower:]' ;; esac
  done
}

# demo_prepare SWITCH...: the sample state, seeded for those switches.
demo_prepare() {
  demo_reset
  local name
  for name in $(demo_switch_names "$@"); do
    if declare -F "seed_$name" >/dev/null; then "seed_$name"; fi
  done
  printf 'REGEDIT4\n%s' "$DEMO_REG" >"$DEMO_TOOLS_UNIX/state.reg"
  nmb_wine reg import "$DEMO_TOOLS_WIN\\state.reg" >/dev/null 2>&1
  if [ -n "$DEMO_PRODUCT_WANTED" ]; then
    nmb_start_product
    echo
    echo "The product stand-in is running with its windows \"Quorbel Nim-Brel\" and \"Quorbel Nim Brel\"."
  fi
}

# demo_after SWITCH...: what the run did beyond the keys and folders.
demo_after() {
  local name hook
  for name in $(demo_switch_names "$@"); do
    if declare -F "after_$name" >/dev/null; then "after_$name"; fi
  done
  for hook in "${DEMO_AFTER_HOOKS[@]}"; do "$hook"; done
}

# ---- showing a run ---------------------------------------------------------

# The program's diagnostic log: every run in the demo writes one (Wine
# passes the variable on), and each step shows its lines after the changes.
DEMO_LOG_UNIX=$DEMO_TOOLS_UNIX/nmbended.log
export NMB_LOG="$DEMO_TOOLS_WIN\\nmbended.log"
nmb_log_reset() { rm -f "$DEMO_LOG_UNIX"; }
# nmb_show_log: what the runs since the last reset logged.
nmb_show_log() {
  if [ ! -s "$DEMO_LOG_UNIX" ]; then
    echo "  (nothing in $NMB_LOG)"
    return 0
  fi
  echo "  $NMB_LOG:"
  tr -d '\r' <"$DEMO_LOG_UNIX" | sed 's/^/    /'
}

# The product's keys and folders, one line each. language.ini and
# nimbrel.log are written by the sample library and the stand-in, not by
# the program, and are left out.
snapshot() {
  nmb_wine "$BIN/regshow.exe" 'HKCU\Software\Quorbel' 'HKLM\Software\Quorbel' \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimBrel' 2>/dev/null || true
  { (cd "$PROGRAM_FILES_UNIX" && find Quorbel* -printf '%y Program Files/%p\n' 2>/dev/null) || true; } |
    grep -v -e '/language\.ini$' -e '/nimbrel\.log$' | sed 's/^d /folder: /; s/^f /file: /'
  { (cd "$PROGRAMS_UNIX" && find . -mindepth 1 \( -path './Nim Brel*' -o -path './Quorbel*' \) \
    -printf '%y start menu/%P\n' 2>/dev/null) || true; } | sed 's/^d /folder: /; s/^f /file: /'
}

# nmb_step "what it shows" switches...: runs the program and prints the
# difference in the product's keys and folders.
nmb_step() {
  local what=$1
  shift
  printf '\n--- %s\n$ NMBEnded.exe %s\n' "$what" "$*"
  local before after start end code=0
  before=$(snapshot)
  nmb_log_reset
  start=$(date +%s%N)
  nmb_wine "$INSTALL_DIR_WIN\\NMBEnded.exe" "$@" || code=$?
  end=$(date +%s%N)
  after=$(snapshot)
  printf 'exit code %s after %d ms\n' "$code" $(((end - start) / 1000000))
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | sed -n 's/^</  gone:/p; s/^>/  new: /p' || true
  [ "$before" != "$after" ] || echo "  (no change in the product's keys and folders)"
  nmb_show_log
}

# demo_run "what it shows" switches...: one run from the seeded sample state.
demo_run() {
  local what=$1
  shift
  demo_prepare "$@"
  nmb_step "$what" "$@"
  demo_after "$@"
}

# wait_for SECONDS COMMAND...: polls the command every 50 ms until it
# succeeds; false when the time is up.
wait_for() {
  local tries=$(($1 * 20))
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# The product stand-in logs to nimbrel.log in the install folder.
PRODUCT_LOG=$INSTALL_DIR_UNIX/nimbrel.log
product_logged() { grep -q "$1" "$PRODUCT_LOG" 2>/dev/null; }
nmb_start_product() {
  rm -f "$PRODUCT_LOG"
  nmb_wine start /unix "$INSTALL_DIR_UNIX/nimbrel.exe" >/dev/null 2>&1
  wait_for 10 product_logged started || true
}
# nmb_show_product_log [LINE]: the log, once it holds LINE (at most 3 s).
nmb_show_product_log() {
  [ -z "${1:-}" ] || wait_for 3 product_logged "$1" || true
  [ -f "$PRODUCT_LOG" ] && tr -d '\r' <"$PRODUCT_LOG" | sed 's/^/  nimbrel.log: /'
  return 0
}
# A run that starts from a fresh state while the stand-in runs: close it.
seed_closeapp() { DEMO_PRODUCT_WANTED=1; }
after_closeapp() { nmb_show_product_log exited; }
after_runapp() { nmb_show_product_log started; }

for f in "$NMB_ROOT"/scripts/demo.d/prep/*.sh; do [ -e "$f" ] && source "$f"; done

if (($#)); then
  nmb_log "sample install in $INSTALL_DIR_WIN, seeded for: $(demo_switch_names "$@" | tr '\n' ' ')"
  demo_run "your switches" "$@"
else
  for f in "$NMB_ROOT"/scripts/demo.d/walk/*.sh; do [ -e "$f" ] && source "$f"; done
fi
