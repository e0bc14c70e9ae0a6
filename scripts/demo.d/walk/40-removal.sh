# shellcheck shell=bash
# successful, remove and delete on the sample install: what each leaves
# behind, and the two batch scripts that finish after the program exits.
TEMP_WIN=$(nmb_wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
RMDIR_SCRIPT_UNIX="$(nmb_unix_path "$TEMP_WIN")/nmb_rmdir.bat"
show_rmdir_script() {
  if [ -f "$RMDIR_SCRIPT_UNIX" ]; then
    echo "  $TEMP_WIN\\nmb_rmdir.bat is running:"
    tr -d '\r' <"$RMDIR_SCRIPT_UNIX" | sed 's/^/    | /'
  else
    echo "  no nmb_rmdir.bat in $TEMP_WIN"
  fi
}
# wait_gone PATH...: up to 20 s for every path to disappear.
wait_gone() {
  for _ in $(seq 200); do
    local left=0 p
    for p in "$@"; do [ -e "$p" ] && left=1; done
    ((left)) || return 0
    sleep 0.1
  done
}

nmb_wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimBrel' /v DisplayName /t REG_SZ \
  /d Nim-Brel /f >/dev/null 2>&1
mkdir -p "$PROGRAMS_UNIX/Nim Brel" "$PROGRAMS_UNIX/Quorbel/Nim-Brel"
touch "$PROGRAMS_UNIX/Nim Brel/Nim-Brel.lnk" "$PROGRAMS_UNIX/Quorbel/Nim-Brel/Nim-Brel.lnk"
nmb_step "successful: firsttime and regsvr32 = 1, the uninstall entry and the old Start-menu folder \"Nim Brel\" go, then the post-install page (operation code 11)" /successful
type dispatch_show_new_urls >/dev/null 2>&1 && dispatch_show_new_urls

nmb_reg_set 'HKLM\Software\Quorbel' mo 2
nmb_step "remove: product keys, the empty maker keys and the Start-menu group \"Quorbel\" go; C:\\Program Files\\Quorbel holds \"NimBrel\", not only \"Nim-Brel\", so it is left alone" /remove
show_rmdir_script

# A layout whose parent folder holds only the product's entry "Nim-Brel".
demo_install_win='C:\Program Files\Quorbel Demo\Nim-Brel'
demo_install_unix=$(nmb_unix_path "$demo_install_win")
mkdir -p "$demo_install_unix"
touch "$demo_install_unix/nimbrel.exe"
nmb_reg_set 'HKCU\Software\Quorbel\NimBrel' id "$demo_install_win"
nmb_step "remove with id = $demo_install_win: the folder above it holds only \"Nim-Brel\", so a script waits for it to empty" /remove
show_rmdir_script
sleep 1.5
echo "  after 1.5 s the script has deleted nothing:"
(cd "$(dirname "$(dirname "$demo_install_unix")")" && find 'Quorbel Demo' | sed 's/^/    folder: Program Files\//')
echo "  the uninstaller removes $demo_install_win ..."
rm -rf "$demo_install_unix"
wait_gone "$(dirname "$demo_install_unix")" "$RMDIR_SCRIPT_UNIX"
[ -e "$(dirname "$demo_install_unix")" ] && echo "  C:\\Program Files\\Quorbel Demo is still there" ||
  echo "  ... and the script removed C:\\Program Files\\Quorbel Demo, then itself"
show_rmdir_script

nmb_step "delete: NMBEnded.bat beside the exe deletes NMBEnded.exe once the program has exited, then itself" /delete
wait_gone "$INSTALL_DIR_UNIX/NMBEnded.exe" "$INSTALL_DIR_UNIX/NMBEnded.bat"
echo "  the install folder now holds:"
ls -1 "$INSTALL_DIR_UNIX" | sed 's/^/    /'
