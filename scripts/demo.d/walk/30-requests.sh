# shellcheck shell=bash
# install moves the machine-wide SuppInfo values into the user's key; the
# pages open in the "browser" (the URL recorder) and sendmail reaches the
# loopback dispatch server.
demo_run "install: SuppInfo becomes sid and the scrambled reseller values (code 12), the machine key and the old install folder go" /install
demo_run "fullprodupd opens the upgrade page (operation code 2)" /fullprodupd
demo_run "sendmail sends the address in the background (operation code 21)" /sendmail 'someone@mail.example'
demo_run "an address cannot add query keys: it is percent-encoded" /sendmail 'x@y.example&oc=2'

demo_prepare /sendmail
nmb_reg_set 'HKCU\Software\Quorbel' disp "$DISPATCH_URL/hang"
nmb_step "sendmail against a server that hangs after its headers: back within the 7000 ms wait, exit code 0" \
  /sendmail 'someone@mail.example'
demo_after /sendmail
