#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap nmb_cleanup EXIT

nmb_install_packages

nmb_log "build: x86_64 (tested), i686 (compiled), native with sanitizers and fuzz targets"
nmb_build_x86_64
nmb_build_i686
nmb_build_native

status=0
nmb_log "native tests (AddressSanitizer, UBSan)"
ctest --test-dir "$NMB_BUILD/native" -j2 --output-on-failure || status=1

nmb_log "fuzz smoke run"
for fuzzer in "$NMB_BUILD"/native/bin/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  "$fuzzer" -max_total_time=15 -rss_limit_mb=2048 >"$fuzzer.log" 2>&1 || { cat "$fuzzer.log"; status=1; }
  echo "$(basename "$fuzzer"): $(grep -Eo 'Done [0-9]+ runs' "$fuzzer.log" || echo ran)"
done

nmb_log "reproducible release: two builds in different folders, compared"
"$NMB_ROOT/scripts/reproduce.sh" || status=1

nmb_log "Windows tests under Wine"
nmb_start_xvfb
ctest --test-dir "$NMB_BUILD/x86_64" -j2 --output-on-failure || status=1
exit $status
