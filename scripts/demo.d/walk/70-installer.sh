# shellcheck shell=bash
# The sample setup (tools/installer) as the client: a silent install and a
# silent uninstall, what each changed, and what is left once the
# uninstaller and the helper's scripts are done.
SETUP_UNIX=$BIN/nimbrel-setup.exe
if [ -n "$DEMO_SETUP_MISSING" ]; then
  printf '\n--- the sample setup: not built, %s\n' "$DEMO_SETUP_MISSING"
  return 0
fi
SETUP_ENTRY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorbel Nim-Brel'
SETUP_TEMP_WIN=$(nmb_wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
SETUP_TEMP_UNIX=$(nmb_unix_path "$SETUP_TEMP_WIN")
SETUP_PROGRAM_FILES_UNIX=$(nmb_unix_path 'C:\Program Files')
SETUP_PRODUCT_UNIX=$SETUP_PROGRAM_FILES_UNIX/Quorbel/Nim-Brel

setup_snapshot() {
  nmb_wine "$BIN/regshow.exe" 'HKCU\Software\Quorbel' 'HKLM\Software\Quorbel' "$SETUP_ENTRY" \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimBrel' 2>/dev/null || true
  { (cd "$SETUP_PROGRAM_FILES_UNIX" && find Quorbel -printf '%y Program Files/%p\n' 2>/dev/null) || true; } |
    sed 's/^d /folder: /; s/^f /file: /'
  { (cd "$PROGRAMS_UNIX" && find . -mindepth 1 \( -path './Nim Brel*' -o -path './Quorbel*' \) \
    -printf '%y start menu/%P\n' 2>/dev/null) || true; } | sed 's/^d /folder: /; s/^f /file: /'
  { (cd "$SETUP_TEMP_UNIX" && find . -mindepth 1 \( -name 'nmb_rmdir.bat' -o -path './~nsu*' \) \
    -printf '%y temp/%P\n' 2>/dev/null) || true; } | sed 's/^d /folder: /; s/^f /file: /'
  # An elevated run's folder script, in a folder of its own.
  { (cd "$WINDOWS_TEMP_UNIX" && find . -path './nmb-*' -printf '%y windows temp/%P\n' 2>/dev/null) || true; } |
    sed 's/^d /folder: /; s/^f /file: /'
  # The product's windows, so its start and end show too.
  xwininfo -root -tree 2>/dev/null | grep -o '"Quorbel Nim[- ]Brel"' | sort | sed 's/^/window: /' || true
}
setup_diff() {
  diff <(printf '%s\n' "$1") <(printf '%s\n' "$2") | sed -n 's/^</  gone:/p; s/^>/  new: /p' || true
}

# A prefix without any of the product: the walk's sample install, its keys
# and the demo's dispatch address go first.
nmb_wine "$INSTALL_DIR_WIN\\NMBEnded.exe" /closeapp >/dev/null 2>&1 || true
# Earlier runs' uninstaller copies lose only their file at the prefix's
# restart, not their folder.
rm -rf "$(dirname "$INSTALL_DIR_UNIX")" "$PROGRAMS_UNIX/Quorbel" "$PROGRAMS_UNIX/Nim Brel" "$SETUP_TEMP_UNIX"/~nsu*.tmp \
  "$WINDOWS_TEMP_UNIX"/nmb-*
for key in 'HKCU\Software\Quorbel' 'HKLM\Software\Quorbel' "$SETUP_ENTRY"; do
  nmb_wine reg delete "$key" /f >/dev/null 2>&1 || true
done
# What an older setup of the product left: /successful removes both.
nmb_wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NimBrel' /v DisplayName /t REG_SZ \
  /d Nim-Brel /f >/dev/null 2>&1
mkdir -p "$PROGRAMS_UNIX/Nim Brel"
touch "$PROGRAMS_UNIX/Nim Brel/Nim-Brel.lnk"

printf '\n--- the sample setup, silent: files, SuppInfo, "id", the group, its own uninstall entry; then the helper (/install /successful) and the product\n'
printf '$ nimbrel-setup.exe /S\n'
before=$(setup_snapshot)
nmb_log_reset
start=$(date +%s%N)
code=0
nmb_wine "$SETUP_UNIX" /S || code=$?
end=$(date +%s%N)
sleep 0.5
after=$(setup_snapshot)
printf 'exit code %s after %d ms\n' "$code" $(((end - start) / 1000000))
setup_diff "$before" "$after"
nmb_show_log
type dispatch_show_new_urls >/dev/null 2>&1 && dispatch_show_new_urls
for _ in $(seq 50); do grep -q started "$SETUP_PRODUCT_UNIX/nimbrel.log" 2>/dev/null && break; sleep 0.1; done
[ -f "$SETUP_PRODUCT_UNIX/nimbrel.log" ] && tr -d '\r' <"$SETUP_PRODUCT_UNIX/nimbrel.log" | sed 's/^/  nimbrel.log: /'

uninstall=$(nmb_wine reg query "$SETUP_ENTRY" /v QuietUninstallString 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *QuietUninstallString *REG_SZ *//p')
printf '\n--- the uninstaller, silent, with the product still running: it runs "NMBEnded.exe /stopmessenger /remove", deletes its files and entry, starts "NMBEnded.exe /delete" and leaves the rest to the scripts\n'
printf '$ %s\n' "$uninstall"
before=$(setup_snapshot)
nmb_log_reset
start=$(date +%s%N)
code=0
eval "nmb_wine $uninstall" || code=$?
printf 'exit code %s after %d ms (its copy in %%TEMP%% goes on)\n' "$code" $((($(date +%s%N) - start) / 1000000))
# Every change as it happens, until the product's folders and the folder
# script are gone, for 30 s at most.
for _ in $(seq 60); do
  sleep 0.5
  after=$(setup_snapshot)
  if [ "$before" != "$after" ]; then
    printf '  after %d ms:\n' $((($(date +%s%N) - start) / 1000000))
    setup_diff "$before" "$after" | sed 's/^/  /'
    before=$after
  fi
  [ -e "$(dirname "$SETUP_PRODUCT_UNIX")" ] || rmdir_script_unix >/dev/null || break
done

printf '\nWhat the helper logged during the uninstall (its two runs):\n'
nmb_show_log

printf '\nLeft of the product:\n'
left=$(setup_snapshot)
if [ -z "$left" ]; then echo "  nothing"; else printf '%s\n' "$left" | sed 's/^/  /'; fi
if printf '%s\n' "$left" | grep -q '^folder: windows temp/nmb-'; then
  echo "  (the windows temp folder is the elevated helper's script folder, empty: Wine's cmd holds its script until"
  echo "  it exits, so the script cannot remove its own folder; Windows' cmd lets go and the script removes it)"
fi
printf 'Waiting for the next restart (the uninstaller cannot delete its own copy; "RMDir /REBOOTOK" on the folder the helper was still in):\n'
nmb_wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
  tr -d '\r' | sed -n 's/^ *PendingFileRenameOperations *REG_MULTI_SZ *//p' | sed 's/\\0\\0/\n/g; s/\\0$//' |
  sed '/^$/d; s/^/  delete: /'
