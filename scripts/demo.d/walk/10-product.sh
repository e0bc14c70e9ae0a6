# closeapp and runapp against the product stand-in.
log_unix="$INSTALL_DIR_UNIX/nimbrel.log"
rm -f "$log_unix"
nmb_wine start /unix "$INSTALL_DIR_UNIX/nimbrel.exe" >/dev/null 2>&1
for _ in $(seq 100); do grep -q started "$log_unix" 2>/dev/null && break; sleep 0.1; done
echo
echo "The product stand-in is running with its two windows:"
tr -d '\r' <"$log_unix" | sed 's/^/  nimbrel.log: /'
nmb_step "closeapp sends WM_CLOSE to \"Quorbel Nim-Brel\", then to \"Quorbel Nim Brel\"" /closeapp
sleep 0.5
tr -d '\r' <"$log_unix" | sed 's/^/  nimbrel.log: /'
rm -f "$log_unix"
nmb_step "runapp starts nimbrel.exe from the program's own folder" /runapp
for _ in $(seq 100); do grep -q started "$log_unix" 2>/dev/null && break; sleep 0.1; done
tr -d '\r' <"$log_unix" | sed 's/^/  nimbrel.log: /'
nmb_step "closeapp again, to leave nothing running" /closeapp
