#!/usr/bin/env bash
# The Wine set-up of every prefix here (tests, demo, bench, screenshots), in
# one place. lib.sh sources it; the tests' CTest wrappers run it:
#   scripts/wine.sh PREFIX TEMPLATE up      ready prefix, persistent server
#   scripts/wine.sh PREFIX TEMPLATE down    stops that server
#   scripts/wine.sh PREFIX TEMPLATE run PROGRAM [ARGS...]
# shellcheck shell=bash

# Quiet; no Mono or Gecko installers; no menu entries on the host.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Program files and libraries of a prefix, which Wine only reads: copies of
# a prefix share them with the template.
NMB_WINE_SHARED_FILES=(-iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx'
  -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.ds' -o -iname '*.tlb' -o -iname '*.nls')

# nmb_wine_template TEMPLATE: a fresh prefix, made once. On Xvfb there is no
# window manager, and Wine waits about two seconds for one whenever a
# managed window is hidden: Wine draws and manages its windows itself here.
nmb_wine_template() {
  local template=$1
  mkdir -p "$(dirname "$template")"
  (
    flock 9
    [ -f "$template/system.reg" ] && exit 0
    echo "creating the Wine prefix template $template (once)" >&2
    rm -rf "$template.new"
    export WINEPREFIX=$template.new
    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null
    wineserver -w
    # The name of the server's socket folder: each prefix makes its own.
    rm -f "$WINEPREFIX/wineserver"
    mv "$template.new" "$template"
  ) 9>"$template.lock"
}

# nmb_wine_prefix PREFIX TEMPLATE: PREFIX, copied from the template when
# missing. Only the read-only program files are hard links; Wine rewrites
# the registry files in place, so everything else is a real copy.
nmb_wine_prefix() {
  local prefix=$1 template=$2
  [ -f "$prefix/system.reg" ] && return 0
  nmb_wine_template "$template"
  rm -rf "$prefix.new"
  if cp -al "$template" "$prefix.new" 2>/dev/null; then
    find "$prefix.new" -type f ! \( "${NMB_WINE_SHARED_FILES[@]}" \) \
      -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
  else
    rm -rf "$prefix.new"
    cp -a "$template" "$prefix.new"  # another file system: no links
  fi
  mv "$prefix.new" "$prefix"
}

# Wine draws the buttons of the title bars it draws itself with the Marlett
# font (fonts-wine); this Wine looks for it only in the prefix's Fonts folder.
nmb_wine_fonts() {
  local fonts=$1/drive_c/windows/Fonts
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$fonts/marlett.ttf" ]; then
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
}

# nmb_wine_up PREFIX TEMPLATE: the prefix with a persistent server and its
# system processes started.
nmb_wine_up() {
  export WINEPREFIX=$1
  nmb_wine_prefix "$1" "$2"
  nmb_wine_fonts "$1"
  # Fails harmlessly when a server for this prefix is running already.
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wine wineboot >/dev/null 2>&1 </dev/null
}

nmb_wine_down() {
  export WINEPREFIX=$1
  wineserver -k >/dev/null 2>&1 </dev/null || true
  wineserver -w
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  prefix=$1 template=$2 command=$3
  shift 3
  case "$command" in
    # No output: CTest would wait for a pipe that a Wine process keeps open.
    up) nmb_wine_up "$prefix" "$template" >/dev/null 2>&1 </dev/null ;;
    down) nmb_wine_down "$prefix" >/dev/null 2>&1 </dev/null ;;
    run) WINEPREFIX=$prefix exec wine "$@" ;;
    *) echo "usage: $0 PREFIX TEMPLATE up|down|run [PROGRAM ARGS...]" >&2; exit 2 ;;
  esac
fi
