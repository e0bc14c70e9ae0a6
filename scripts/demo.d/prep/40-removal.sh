# shellcheck shell=bash
# What remove and delete act on, and what they leave running: remove runs
# against the running product stand-in, the machine-wide maker key, the
# Start-menu group "Quorbel" and, unless DEMO_REMOVE_LAYOUT=plain, an
# install folder whose parent folder holds nothing but "Nim-Brel", so that
# nmb_rmdir.bat waits for it to empty.
RMDIR_SCRIPT_UNIX="$(nmb_unix_path "$TEMP_WIN")/nmb_rmdir.bat"
REMOVE_INSTALL_WIN='C:\Program Files\Quorbel Demo\Nim-Brel'
REMOVE_INSTALL_UNIX=$(nmb_unix_path "$REMOVE_INSTALL_WIN")
DEMO_REMOVE_LAYOUT=${DEMO_REMOVE_LAYOUT:-qualifying}

show_rmdir_script() {
  if [ -f "$RMDIR_SCRIPT_UNIX" ]; then
    echo "  $TEMP_WIN\\nmb_rmdir.bat is running:"
    tr -d '\r' <"$RMDIR_SCRIPT_UNIX" | sed 's/^/    | /'
  else
    echo "  no nmb_rmdir.bat in $TEMP_WIN"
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
  [ -f "$RMDIR_SCRIPT_UNIX" ] || return 0
  sleep 1.5
  echo "  after 1.5 s the script has deleted nothing:"
  (cd "$PROGRAM_FILES_UNIX" && find 'Quorbel Demo' -printf '%y Program Files/%p\n') |
    sed 's/^d /    folder: /; s/^f /    file: /'
  echo "  the uninstaller removes $REMOVE_INSTALL_WIN ..."
  rm -rf "$REMOVE_INSTALL_UNIX"
  wait_gone "$(dirname "$REMOVE_INSTALL_UNIX")" "$RMDIR_SCRIPT_UNIX"
  if [ -e "$(dirname "$REMOVE_INSTALL_UNIX")" ]; then
    echo "  C:\\Program Files\\Quorbel Demo is still there"
  else
    echo "  ... and the script removed C:\\Program Files\\Quorbel Demo, then itself"
  fi
}

after_delete() {
  wait_gone "$INSTALL_DIR_UNIX/NMBEnded.exe" "$INSTALL_DIR_UNIX/NMBEnded.bat"
  echo "  NMBEnded.bat deleted NMBEnded.exe, then itself; the install folder now holds:"
  ls -1 "$INSTALL_DIR_UNIX" | sed 's/^/    /'
}
