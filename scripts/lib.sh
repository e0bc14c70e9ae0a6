# Shared by run.sh, test.sh and bench.sh: packages, builds, Xvfb, Wine.
# shellcheck shell=bash

NMB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
NMB_BUILD=${NMB_BUILD:-$NMB_ROOT/build}

# Debian packages only; never wine32 or any :i386 package (it breaks wine
# on a 64-bit-only kernel).
NMB_PACKAGES=(cmake ninja-build g++ libgtest-dev googletest clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb x11-apps x11-utils imagemagick fonts-noto-cjk procps nsis osslsigncode openssl)

nmb_log() { printf '\n== %s\n' "$*" >&2; }

nmb_install_packages() {
  local missing=()
  for p in "${NMB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    nmb_log "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# nmb_configure NAME [cmake args...]: configure build/NAME once.
nmb_configure() {
  local name=$1
  shift
  if [ ! -f "$NMB_BUILD/$name/build.ninja" ]; then
    cmake -S "$NMB_ROOT" -B "$NMB_BUILD/$name" -G Ninja "$@" >/dev/null
  fi
}

nmb_build_x86_64() {
  nmb_configure x86_64 -DCMAKE_TOOLCHAIN_FILE="$NMB_ROOT/cmake/toolchain-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel
  ninja -C "$NMB_BUILD/x86_64" "$@"
}

nmb_build_i686() {
  nmb_configure i686 -DCMAKE_TOOLCHAIN_FILE="$NMB_ROOT/cmake/toolchain-i686.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DNMB_BUILD_TESTS=OFF
  ninja -C "$NMB_BUILD/i686"
}

# Portable code on Linux with clang: unit tests and libFuzzer targets, all
# under AddressSanitizer and UBSan.
nmb_build_native() {
  CC=clang CXX=clang++ nmb_configure native -DCMAKE_BUILD_TYPE=Debug -DNMB_SANITIZE=ON -DNMB_FUZZ=ON
  ninja -C "$NMB_BUILD/native"
}

# Starts Xvfb on a free display and exports DISPLAY; stopped by nmb_cleanup.
nmb_start_xvfb() {
  local n=${NMB_DISPLAY_START:-90}
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  NMB_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.05
  done
  echo "Xvfb did not start" >&2
  return 1
}

NMB_EXIT_HOOKS=()
on_exit() { NMB_EXIT_HOOKS+=("$1"); }
nmb_cleanup() {
  local i
  for ((i = ${#NMB_EXIT_HOOKS[@]} - 1; i >= 0; i--)); do eval "${NMB_EXIT_HOOKS[$i]}" || true; done
  NMB_EXIT_HOOKS=()
  [ -n "${NMB_XVFB_PID:-}" ] && kill "$NMB_XVFB_PID" 2>/dev/null || true
}

# Wine in the prefix named by WINEPREFIX, quiet.
nmb_wine() { WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" wine "$@"; }

# nmb_prepare_prefix DIR: a ready prefix with a persistent server, stopped
# at exit.
nmb_prepare_prefix() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    nmb_log "creating Wine prefix $WINEPREFIX"
    nmb_wine wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  # Fails harmlessly when a server for this prefix is running already.
  wineserver -p >/dev/null 2>&1 </dev/null || true
  on_exit "wineserver -k; wineserver -w"
  nmb_wine wineboot >/dev/null 2>&1 </dev/null
}

# On Xvfb there is no window manager, and Wine waits about two seconds for
# one whenever a managed window is hidden: let Wine draw and manage its
# windows itself (read by every process at its start).
nmb_unmanaged_windows() {
  nmb_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}

# Unix path of a Windows path on drive C: of the current prefix.
nmb_unix_path() {
  local p=${1#?:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"
}
