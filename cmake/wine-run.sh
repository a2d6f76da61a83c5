#!/bin/sh
# Runs a Windows program under 64-bit Wine, headless: ctest's emulator for the Windows build.
# scripts/test-windows.sh exports WINEPREFIX (a prefix of the build's own); the defaults serve a
# run by hand.
: "${WINEPREFIX:=$HOME/.wine-srvveltoifood}"; export WINEPREFIX
: "${WINEDEBUG:=-all}"; export WINEDEBUG
: "${WINEDLLOVERRIDES:=mscoree,mshtml=d}"; export WINEDLLOVERRIDES
# Wine names Unix files in the Unix locale's character set; the C locale holds no accents.
LC_ALL=C.UTF-8; export LC_ALL
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
