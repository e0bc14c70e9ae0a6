# shellcheck shell=bash
# install moves the machine-wide SuppInfo values into the user's key; the
# pages open in the "browser" (the URL recorder) and sendmail reaches the
# loopback dispatch server.
nmb_reg_set 'HKLM\Software\Quorbel\NimBrel\SuppInfo' sid_ ' S-1001 '
nmb_reg_set 'HKLM\Software\Quorbel\NimBrel\SuppInfo' aff_ ' 12 '
old_install_win='C:\Program Files\Quorbel\NimBrel-old'
mkdir -p "$(nmb_unix_path "$old_install_win")/bin"
echo old >"$(nmb_unix_path "$old_install_win")/bin/old.txt"
nmb_reg_set 'HKCU\Software\Quorbel\NimBrel' oldid "$old_install_win"
nmb_step "install: SuppInfo becomes sid and the scrambled reseller values (code 12), the machine key and the old install folder go" /install

nmb_step "fullprodupd opens the upgrade page (operation code 2)" /fullprodupd
dispatch_show_new_urls

nmb_step "sendmail sends the address in the background (operation code 21)" /sendmail 'someone@mail.example'
dispatch_show_new_requests

nmb_step "an address cannot add query keys: it is percent-encoded" /sendmail 'x@y.example&oc=2'
dispatch_show_new_requests

nmb_reg_set 'HKCU\Software\Quorbel' disp "$DISPATCH_URL/hang"
nmb_step "sendmail against a server that hangs after its headers: back within the 7000 ms wait, exit code 0" \
  /sendmail 'someone@mail.example'
dispatch_show_new_requests
nmb_reg_set 'HKCU\Software\Quorbel' disp "$DISPATCH_BASE"
