# shellcheck shell=bash
# What install and successful act on: the machine-wide SuppInfo values, a
# previous install folder named by "oldid" (holding the product's program,
# which is what marks it as one), the old uninstall entry and the old
# Start-menu folder "Nim Brel".
OLD_INSTALL_WIN='C:\Program Files\Quorbel\NimBrel-old'
seed_old_install() {
  mkdir -p "$(nmb_unix_path "$OLD_INSTALL_WIN")/bin"
  echo old >"$(nmb_unix_path "$OLD_INSTALL_WIN")/bin/old.txt"
  cp "$BIN/nimbrel.exe" "$(nmb_unix_path "$OLD_INSTALL_WIN")/NimBrel.exe"
  demo_reg_string 'HKCU\Software\Quorbel\NimBrel' oldid "$OLD_INSTALL_WIN"
}
seed_install() {
  demo_reg_string 'HKLM\Software\Quorbel\NimBrel\SuppInfo' sid_ ' S-1001 '
  demo_reg_string 'HKLM\Software\Quorbel\NimBrel\SuppInfo' aff_ ' 12 '
  seed_old_install
}
seed_successful() {
  demo_reg_string 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimBrel' DisplayName Nim-Brel
  mkdir -p "$PROGRAMS_UNIX/Nim Brel" "$PROGRAMS_UNIX/Quorbel/Nim-Brel"
  touch "$PROGRAMS_UNIX/Nim Brel/Nim-Brel.lnk" "$PROGRAMS_UNIX/Quorbel/Nim-Brel/Nim-Brel.lnk"
  seed_old_install
}
