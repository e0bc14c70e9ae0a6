# shellcheck shell=bash
# closeapp and runapp against the product stand-in.
demo_run "closeapp sends WM_CLOSE to \"Quorbel Nim-Brel\", then to \"Quorbel Nim Brel\"" /closeapp
demo_run "runapp starts nimbrel.exe from the program's own folder" /runapp
nmb_step "closeapp again, to leave nothing running" /closeapp
nmb_show_product_log exited
