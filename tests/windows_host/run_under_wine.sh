#!/usr/bin/env bash
# Runs one Windows test program under Wine on a private Xvfb display.
# usage: run_under_wine.sh <wine prefix> <folder of the Windows binaries> <program.exe> [args...]
# The prefix is created on first use (wineboot, quietly); the Wine server is stopped afterwards so
# that no Wine process outlives the test.
set -uo pipefail
export WINEPREFIX=$1 bin=$2
shift 2
export WINEDEBUG=-all
# No Mono or Gecko installers, no crash debugger, and the tests' own dwmapi.dll beside the program.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;dwmapi=n,b"
export WINEARCH=win64

body='
  if [ ! -f "$WINEPREFIX/.kivora-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.kivora-ready"
  fi
  cd "$bin" || exit 1
  wine "$@"
  status=$?
  wineserver -k >/dev/null 2>&1
  exit $status
'
exec xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" bash -c "$body" run_under_wine "$@"
