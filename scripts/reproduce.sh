#!/usr/bin/env bash
# Builds the unsigned release exes twice and compares them byte for byte:
# once from this tree, once from a copy of its sources in another folder,
# later, in another time zone and locale. Run by test.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

root=$NMB_BUILD/reproduce
rm -rf "$root"
mkdir -p "$root"
start=$SECONDS

# Both builds take the date of this tree's last commit; the copy has no
# history of its own.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$NMB_ROOT" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH

"$NMB_ROOT/scripts/release.sh" --unsigned --out "$root/first" --work "$root/first-trees" >"$root/first.log" 2>&1 ||
  { cat "$root/first.log"; exit 1; }

copy=$root/elsewhere/a/deeper/copy
mkdir -p "$copy"
tar -C "$NMB_ROOT" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
(
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  NMB_BUILD=$root/elsewhere/b "$copy/scripts/release.sh" --unsigned --out "$root/second" \
    --work "$root/elsewhere/b/trees" >"$root/second.log" 2>&1
) || { cat "$root/second.log"; exit 1; }

status=0
for file in "$root"/first/*.exe; do
  name=$(basename "$file")
  if cmp -s "$file" "$root/second/$name"; then
    echo "same: $(sha256sum "$file" | cut -d' ' -f1)  $name"
  else
    echo "DIFFERENT: $name (offset, byte in first, byte in second)"
    cmp -l "$file" "$root/second/$name" | head -20 || true
    status=1
  fi
done
echo "two release builds in $((SECONDS - start)) s"
exit $status
