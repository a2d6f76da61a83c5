#!/bin/sh
# Runs a Windows program under 64-bit Wine, headless: ctest's emulator for the Windows build.
# scripts/test-windows.sh exports WINEPREFIX (a prefix of the build's own); the defaults serve a
# run by hand.
: "${WINEPREFIX:=$HOME/.wine-srvveltoifood}"; export WINEPREFIX
: "${WINEDEBUG:=-all}"; export WINEDEBUG
: "${WINEDLLOVERRIDES:=mscoree,mshtml=d}"; export WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
