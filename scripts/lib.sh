# Shared by run.sh, test.sh and bench.sh: packages, builds, Xvfb, Wine.
# shellcheck shell=bash

NMB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
NMB_BUILD=${NMB_BUILD:-$NMB_ROOT/build}
NMB_WINE_TEMPLATE=${NMB_WINE_TEMPLATE:-$NMB_BUILD/wine-template}
source "$NMB_ROOT/scripts/wine.sh"

# Debian packages only; never wine32 or any :i386 package (it breaks wine
# on a 64-bit-only kernel). fonts-wine holds the Marlett font of the title
# bars' buttons that Wine draws itself.
NMB_PACKAGES=(cmake ninja-build g++ libgtest-dev googletest clang
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 fonts-wine xvfb x11-apps x11-utils imagemagick fonts-noto-cjk procps nsis osslsigncode openssl)

nmb_log() { printf '\n== %s\n' "$*" >&2; }

# nmb_install PACKAGE...: installs those of them that are missing.
nmb_install() {
  local -A installed=()
  local p missing=()
  while read -r p; do installed[$p]=1; done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null |
    sed -n 's/^installed //p')
  for p in "$@"; do [ -n "${installed[$p]:-}" ] || missing+=("$p"); done
  ((${#missing[@]})) || return 0
  nmb_log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

nmb_install_packages() {
  nmb_install "${NMB_PACKAGES[@]}"
  # The sanitizer and fuzzer runtimes of the clang that is installed.
  local clang_version
  clang_version=$(clang -dumpversion)
  nmb_install "libclang-rt-${clang_version%%.*}-dev"
}

# nmb_configure NAME [cmake args...]: configures build/NAME, again only when
# the arguments or the compilers asked for differ from the last time (then
# from a fresh cache, so that a setting left out takes its default again).
nmb_configure() {
  local name=$1
  shift
  local dir=$NMB_BUILD/$name wanted
  wanted=$(printf '%s\n' "CC=${CC:-}" "CXX=${CXX:-}" "$@")
  if [ -f "$dir/build.ninja" ] && [ "$(cat "$dir/.nmb-configure" 2>/dev/null)" = "$wanted" ]; then return 0; fi
  rm -f "$dir/CMakeCache.txt" "$dir/.nmb-configure"
  cmake -S "$NMB_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  printf '%s\n' "$wanted" >"$dir/.nmb-configure"
}

nmb_build_x86_64() {
  nmb_configure x86_64 -DCMAKE_TOOLCHAIN_FILE="$NMB_ROOT/cmake/toolchain-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DNMB_WINE_TEMPLATE="$NMB_WINE_TEMPLATE"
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

# Wine in the prefix named by WINEPREFIX, quiet (the environment is set by
# scripts/wine.sh).
nmb_wine() { wine "$@"; }

# nmb_prepare_prefix DIR: a ready prefix (a copy of the template when new)
# with a persistent server, stopped at exit.
nmb_prepare_prefix() {
  [ -f "$1/system.reg" ] || nmb_log "Wine prefix $1 (copied from $NMB_WINE_TEMPLATE)"
  nmb_wine_up "$1" "$NMB_WINE_TEMPLATE"
  on_exit "nmb_wine_down '$1'"
}

# Prefixes copied from the template have Wine manage their windows already
# (see scripts/wine.sh); this sets it in an older prefix, for the next start.
nmb_unmanaged_windows() {
  nmb_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}

# Unix path of a Windows path on drive C: of the current prefix.
nmb_unix_path() {
  local p=${1#?:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"
}
