# shellcheck shell=bash
# What remove and delete act on, and what they leave running: remove runs
# against the running product stand-in, the machine-wide maker key, the
# Start-menu group "Quorbel" and, unless DEMO_REMOVE_LAYOUT=plain, an
# install folder whose parent folder holds nothing but "Nim-Brel", so that
# nmb_rmdir.bat waits for it to empty. An elevated run (under Wine every
# run is one) writes that script into a new folder of its own under the
# Windows folder's Temp, an unelevated one into %TEMP%.
WINDOWS_TEMP_UNIX=$(nmb_unix_path 'C:\windows\temp')
# The folder script that exists now, as a Unix path; none: fails.
rmdir_script_unix() {
  local f
  for f in "$WINDOWS_TEMP_UNIX"/nmb-*/nmb_rmdir.bat "$(nmb_unix_path "$TEMP_WIN")/nmb_rmdir.bat"; do
    [ -f "$f" ] && { printf '%s\n' "$f"; return 0; }
  done
  return 1
}
# The Windows form of a path on drive C: of the demo prefix.
windows_path() { local p=${1#"$WINEPREFIX/drive_c/"}; printf 'C:\\%s' "${p//\//\\}"; }
REMOVE_INSTALL_WIN='C:\Program Files\Quorbel Demo\Nim-Brel'
REMOVE_INSTALL_UNIX=$(nmb_unix_path "$REMOVE_INSTALL_WIN")
DEMO_REMOVE_LAYOUT=${DEMO_REMOVE_LAYOUT:-qualifying}

show_rmdir_script() {
  local script
  if script=$(rmdir_script_unix); then
    echo "  $(windows_path "$script") is running:"
    tr -d '\r' <"$script" | sed 's/^/    | /'
  else
    echo "  no nmb_rmdir.bat is running"
  fi
}
any_exists() {
  local p
  for p in "$@"; do [ -e "$p" ] && return 0; done
  return 1
}
# wait_gone PATH...: up to 20 s for every path to disappear.
wait_gone() {
  local tries=400
  while any_exists "$@" && ((tries-- > 0)); do sleep 0.05; done
}

seed_remove() {
  DEMO_PRODUCT_WANTED=1
  demo_reg_string 'HKLM\Software\Quorbel' mo 2
  mkdir -p "$PROGRAMS_UNIX/Quorbel/Nim-Brel"
  touch "$PROGRAMS_UNIX/Quorbel/Nim-Brel/Nim-Brel.lnk"
  if [ "$DEMO_REMOVE_LAYOUT" != plain ]; then
    mkdir -p "$REMOVE_INSTALL_UNIX"
    touch "$REMOVE_INSTALL_UNIX/nimbrel.exe"
    demo_reg_string 'HKCU\Software\Quorbel\NimBrel' id "$REMOVE_INSTALL_WIN"
  fi
}
after_remove() {
  nmb_show_product_log exited
  show_rmdir_script
  local script
  script=$(rmdir_script_unix) || return 0
  sleep 1.5
  echo "  after 1.5 s the script has deleted nothing:"
  (cd "$PROGRAM_FILES_UNIX" && find 'Quorbel Demo' -printf '%y Program Files/%p\n') |
    sed 's/^d /    folder: /; s/^f /    file: /'
  echo "  the uninstaller removes $REMOVE_INSTALL_WIN ..."
  rm -rf "$REMOVE_INSTALL_UNIX"
  wait_gone "$(dirname "$REMOVE_INSTALL_UNIX")" "$script"
  if [ -e "$(dirname "$REMOVE_INSTALL_UNIX")" ]; then
    echo "  C:\\Program Files\\Quorbel Demo is still there"
  else
    echo "  ... and the script removed C:\\Program Files\\Quorbel Demo, then itself"
    # Wine's cmd holds its script until it exits, so the script's own folder
    # stays, empty (Windows' cmd lets go and the script removes it too).
    if [ -d "$(dirname "$script")" ]; then
      echo "  its folder $(windows_path "$(dirname "$script")") stays, empty: Wine's cmd holds the script until it exits"
    fi
  fi
}

after_delete() {
  wait_gone "$INSTALL_DIR_UNIX/NMBEnded.exe" "$INSTALL_DIR_UNIX/NMBEnded.bat"
  echo "  NMBEnded.bat deleted NMBEnded.exe, then itself; the install folder now holds:"
  ls -1 "$INSTALL_DIR_UNIX" | sed 's/^/    /'
}
