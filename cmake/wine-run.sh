#!/bin/sh
# Runs a Windows program under 64-bit Wine, headless: ctest's emulator for the Windows build.
# scripts/test-windows.sh exports WINEPREFIX (a prefix of the build's own); the defaults serve a
# run by hand.
: "${WINEPREFIX:=$HOME/.wine-srvveltoifood}"; export WINEPREFIX
: "${WINEDEBUG:=-all,err+virtual,err+module}"; export WINEDEBUG
: "${WINEDLLOVERRIDES:=mscoree,mshtml=d}"; export WINEDLLOVERRIDES
# Wine names Unix files in the Unix locale's character set; the C locale holds no accents.
LC_ALL=C.UTF-8; export LC_ALL
# Wine gives every file to the one user it runs as: the folder checks trust that account in the
# tests only (scripts/test-windows.sh sets it for the whole prefix).
: "${SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO:=1}"; export SRVVELTOIFOOD_TESTE_CONFIAR_USUARIO
unset DISPLAY WAYLAND_DISPLAY
# Not exec'd: a program that Wine could not start at all prints nothing, and its status (Wine's
# own, or the Windows exit code's low byte) is then the only trace of what happened.
# The same address layout at every start (see scripts/test-windows.sh): no randomisation.
setarch "$(uname -m)" -R wine "$@"
status=$?
[ "$status" -eq 0 ] || echo "wine-run: $1 ended with status $status" >&2
exit "$status"
