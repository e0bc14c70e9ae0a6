#!/usr/bin/env bash
# Builds the x86_64 and i686 release exes in fresh build trees, strips them,
# signs them with Authenticode, verifies the signatures and writes
# SHA256SUMS of the unsigned and the signed files.
#
#   scripts/release.sh [--unsigned] [--out DIR] [--work DIR]
#
# --unsigned stops after the unsigned files (what the reproducibility check
# compares). Output in build/release/, build trees in build/release-trees/.
#
# The signer comes from the environment, never from the tree:
#   NMB_SIGN_PKCS12=FILE                    a PKCS#12 file with the key and its chain, or
#   NMB_SIGN_CERT=FILE NMB_SIGN_KEY=FILE    a certificate chain and its key (PEM or DER)
#   NMB_SIGN_PASSWORD                       the password of the PKCS#12 file or the key, if any
#   NMB_SIGN_TIMESTAMP_URL                  RFC 3161 time-stamp servers, separated by spaces (optional)
#   NMB_SIGN_CAFILE                         roots the signature is verified against (default: the system's)
#   NMB_SIGN_TSA_CAFILE                     roots the time stamp is verified against (default: the system's)
# With none of these, a throw-away self-signed certificate signs, so the
# signing and verifying steps still run; its files are not for shipping.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap nmb_cleanup EXIT

unsigned_only=0
out=$NMB_BUILD/release
work=$NMB_BUILD/release-trees
while (($#)); do
  case $1 in
    --unsigned) unsigned_only=1 ;;
    --out) out=$2; shift ;;
    --work) work=$2; shift ;;
    *) echo "usage: $0 [--unsigned] [--out DIR] [--work DIR]" >&2; exit 2 ;;
  esac
  shift
done

nmb_install_packages

# Nothing from the caller's environment may change the exes.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS
umask 022
# git, only when this folder is a checkout of its own (not a copy inside
# another one).
nmb_git() {
  [ "$(git -C "$NMB_ROOT" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$NMB_ROOT" && pwd -P)" ] &&
    git -C "$NMB_ROOT" "$@"
}
# Tools that need a date take the last commit's, not the clock's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(nmb_git log -1 --format=%ct || echo 0)
fi
export SOURCE_DATE_EPOCH

rm -rf "$out" "$work"
mkdir -p "$out" "$work"
private=$(mktemp -d)
on_exit "rm -rf '$private'"

# The signer, checked before anything is built.
if ((!unsigned_only)); then
  sign=(-h sha256 -n "Nim-Brel housekeeping")
  cafile=${NMB_SIGN_CAFILE:-}
  for f in "${NMB_SIGN_PKCS12:-}" "${NMB_SIGN_CERT:-}" "${NMB_SIGN_KEY:-}"; do
    [ -n "$f" ] || continue
    [ -r "$f" ] || { echo "cannot read the signing file $f" >&2; exit 1; }
    case $(realpath "$f") in
      "$(cd "$NMB_ROOT" && pwd -P)"/*) echo "keep signing files out of the source tree: $f" >&2; exit 1 ;;
    esac
  done
  if [ -n "${NMB_SIGN_PKCS12:-}" ]; then
    sign+=(-pkcs12 "$NMB_SIGN_PKCS12")
    nmb_log "signing with the PKCS#12 file $NMB_SIGN_PKCS12"
  elif [ -n "${NMB_SIGN_CERT:-}" ] && [ -n "${NMB_SIGN_KEY:-}" ]; then
    sign+=(-certs "$NMB_SIGN_CERT" -key "$NMB_SIGN_KEY")
    nmb_log "signing with the certificate $NMB_SIGN_CERT"
  elif [ -n "${NMB_SIGN_CERT:-}${NMB_SIGN_KEY:-}" ]; then
    echo "NMB_SIGN_CERT and NMB_SIGN_KEY go together" >&2
    exit 1
  else
    # Self-signed, so it chains to no trusted root: it is verified against
    # itself. The key never leaves the private folder.
    nmb_log "no signer given: signing with a throw-away self-signed certificate"
    openssl req -x509 -newkey rsa:3072 -sha256 -nodes -days 7 \
      -subj "/CN=NMBEnded throw-away test signer/O=not for shipping" \
      -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
      -keyout "$private/key.pem" -out "$out/throwaway-signer.pem" 2>/dev/null
    sign+=(-certs "$out/throwaway-signer.pem" -key "$private/key.pem")
    cafile=$out/throwaway-signer.pem
  fi
  for url in ${NMB_SIGN_TIMESTAMP_URL:-}; do sign+=(-ts "$url"); done
  verify=()
  [ -z "$cafile" ] || verify+=(-CAfile "$cafile")
  [ -z "${NMB_SIGN_TSA_CAFILE:-}" ] || verify+=(-TSA-CAfile "$NMB_SIGN_TSA_CAFILE")
fi

# pe_time_stamp FILE: the time stamp of a PE file's header.
pe_time_stamp() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tu4 -j$((pe + 8)) -N4 "$1" | tr -d ' '
}

# pe_header_problems ARCH FILE: what the exe's header lacks of what Windows
# and binary checkers expect, one line each; nothing when all is there.
pe_header_problems() {
  local arch=$1 header
  header=$("$arch-w64-mingw32-objdump" -p "$2") || { echo "objdump cannot read it"; return; }
  # A field objdump does not show, or shows in another layout, reads as 0
  # and so fails its check: nothing passes unread.
  field() {
    local value
    value=$(sed -n "s/^$1[[:space:]]\{1,\}\([0-9a-fA-Fx]\{1,\}\).*/\1/p" <<<"$header" | head -1)
    echo "${value:-0}"
  }
  local chars dll relocs subsystem
  chars=$(($(field Characteristics)))
  dll=$((16#$(field DllCharacteristics)))
  subsystem=$((16#$(field Subsystem)))
  # The size of the base relocation directory: without relocations the
  # loader cannot move the image, whatever the flag says.
  relocs=$(sed -n 's/^Entry 5 [0-9a-f]* \([0-9a-f]\{1,\}\) Base Relocation Directory.*/\1/p' <<<"$header")
  relocs=$((16#${relocs:-0}))
  ((dll & 0x40)) || echo "no ASLR (DYNAMIC_BASE)"
  ((!(chars & 0x1) && relocs)) || echo "no base relocations, so ASLR cannot move it"
  [ "$arch" != x86_64 ] || ((dll & 0x20)) || echo "no high-entropy ASLR (HIGH_ENTROPY_VA)"
  ((dll & 0x100)) || echo "no DEP (NX_COMPAT)"
  ((dll & 0x8000)) || echo "not terminal-server aware (TERMINAL_SERVICE_AWARE)"
  ((subsystem == 2)) || echo "subsystem $subsystem, not Windows GUI (2)"
  local kind major minor
  for kind in Subsystem OSystem; do
    major=$(field "Major${kind}Version") minor=$(field "Minor${kind}Version")
    ((major * 100 + minor >= 601)) || echo "${kind/OSystem/OS} version $major.$minor, below 6.1"
  done
}

version=
for arch in x86_64 i686; do
  tree=$work/$arch
  nmb_log "building $arch in $tree"
  args=(-DCMAKE_TOOLCHAIN_FILE="$NMB_ROOT/cmake/toolchain-$arch.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel -DNMB_BUILD_TESTS=OFF)
  [ -z "${NMB_DISPATCH_HOST:-}" ] || args+=(-DNMB_DISPATCH_HOST="$NMB_DISPATCH_HOST")
  cmake -S "$NMB_ROOT" -B "$tree" -G Ninja "${args[@]}" >/dev/null
  ninja -C "$tree" NMBEnded >/dev/null
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
  # strip stamps the clock's time unless told a date: keep the link's.
  unsigned=$out/NMBEnded-$version-$arch-unsigned.exe
  SOURCE_DATE_EPOCH=$(pe_time_stamp "$tree/bin/NMBEnded.exe") \
    "$arch-w64-mingw32-strip" --strip-all -o "$unsigned" "$tree/bin/NMBEnded.exe"
  touch -d "@$SOURCE_DATE_EPOCH" "$unsigned"
done

# Both exes are checked, so one run names every problem.
header_ok=1
for arch in x86_64 i686; do
  problems=$(pe_header_problems "$arch" "$out/NMBEnded-$version-$arch-unsigned.exe")
  if [ -n "$problems" ]; then
    sed "s/^/$arch: header: /" <<<"$problems" >&2
    header_ok=0
  else
    echo "$arch: header checked"
  fi
done
((header_ok)) || { echo "the release exes lack header properties (README, Releasing)" >&2; exit 1; }

{
  echo "NMBEnded $version"
  echo "commit $(nmb_git describe --always --dirty --abbrev=40 || echo unknown)"
  echo "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
  echo "NMB_DISPATCH_HOST $(sed -n 's/^NMB_DISPATCH_HOST:STRING=//p' "$work/x86_64/CMakeCache.txt")"
  dpkg-query -W -f='${Package} ${Version}\n' cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-common osslsigncode 2>/dev/null || true
} >"$out/BUILDINFO"
if ! nmb_git rev-parse HEAD >/dev/null 2>&1; then
  nmb_log "warning: the source is no git checkout; this release names no commit"
elif nmb_git status --porcelain | grep -q .; then
  nmb_log "warning: the source has uncommitted changes; this release matches no commit"
fi

files=()
for arch in x86_64 i686; do files+=("NMBEnded-$version-$arch-unsigned.exe"); done

if ((!unsigned_only)); then
  for arch in x86_64 i686; do
    unsigned=$out/NMBEnded-$version-$arch-unsigned.exe
    signed=$out/NMBEnded-$version-$arch.exe
    log=$work/sign-$arch.log
    # The password goes through a pipe: never on a command line, in a file
    # or in the log.
    if [ -n "${NMB_SIGN_PASSWORD:-}" ]; then
      osslsigncode sign "${sign[@]}" -readpass <(printf '%s' "$NMB_SIGN_PASSWORD") -in "$unsigned" -out "$signed" >"$log" 2>&1 ||
        { cat "$log" >&2; exit 1; }
    else
      osslsigncode sign "${sign[@]}" -in "$unsigned" -out "$signed" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    fi
    osslsigncode verify "${verify[@]}" -in "$signed" >"$work/verify-$arch.log" 2>&1 ||
      { cat "$work/verify-$arch.log" >&2; exit 1; }
    chmod 755 "$signed"
    echo "$arch: signature verified$([ -z "$cafile" ] || echo " against $cafile")"
    # What the README promises: removing the signature gives back the
    # unsigned file, byte for byte.
    osslsigncode remove-signature -in "$signed" -out "$work/removed-$arch.exe" >/dev/null 2>&1
    cmp -s "$work/removed-$arch.exe" "$unsigned" || {
      echo "$arch: the signed file without its signature differs from the unsigned file" >&2
      exit 1
    }
    files+=("NMBEnded-$version-$arch.exe")
  done
fi

(cd "$out" && sha256sum "${files[@]}" >SHA256SUMS)
nmb_log "release $version in $out"
cat "$out/SHA256SUMS"
