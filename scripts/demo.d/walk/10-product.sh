# closeapp and runapp against the product stand-in.
nmb_start_product
echo
echo "The product stand-in is running with its two windows:"
nmb_show_product_log
nmb_step "closeapp sends WM_CLOSE to \"Quorbel Nim-Brel\", then to \"Quorbel Nim Brel\"" /closeapp
nmb_show_product_log
rm -f "$PRODUCT_LOG"
nmb_step "runapp starts nimbrel.exe from the program's own folder" /runapp
for _ in $(seq 100); do grep -q started "$PRODUCT_LOG" 2>/dev/null && break; sleep 0.1; done
nmb_show_product_log
nmb_step "closeapp again, to leave nothing running" /closeapp
