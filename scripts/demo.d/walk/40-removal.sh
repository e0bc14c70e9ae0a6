# shellcheck shell=bash
# successful, remove and delete on the sample install: what each leaves
# behind, and the two batch scripts that finish after the program exits.
demo_run "successful: firsttime and regsvr32 = 1, the uninstall entry, the old Start-menu folder \"Nim Brel\" and the previous install folder go, then the post-install page (operation code 11)" /successful
DEMO_REMOVE_LAYOUT=plain demo_run "remove: product keys, the empty maker keys and the Start-menu group \"Quorbel\" go; C:\\Program Files\\Quorbel holds \"NimBrel\", not only \"Nim-Brel\", so it is left alone" /remove
demo_run "remove with id = $REMOVE_INSTALL_WIN: the folder above it holds only \"Nim-Brel\", so a script waits for it to empty" /remove
demo_run "delete: NMBEnded.bat beside the exe deletes NMBEnded.exe once the program has exited, then itself" /delete
